#include "engine/zwindows/xmlinterface/system/ZXMLAttributes.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common/basic/ZLog.h"
#include "engine/system/interface/ZSysInterface.h"

namespace vq {

namespace {

// The innermost live scope; everything runs on the main thread.
const ZXMLAttrScope* g_pInnermostScope = nullptr;

bool EqualsNoCase(const char* a, const char* b) {
  for (;; ++a, ++b) {
    unsigned char ca = static_cast<unsigned char>(*a);
    unsigned char cb = static_cast<unsigned char>(*b);
    if (ca >= 'A' && ca <= 'Z') ca = static_cast<unsigned char>(ca - 'A' + 'a');
    if (cb >= 'A' && cb <= 'Z') cb = static_cast<unsigned char>(cb - 'A' + 'a');
    if (ca != cb) return false;
    if (!ca) return true;
  }
}

struct NamedCode {
  ZXMLName name;
  std::int32_t code;
};

bool TakeNamedCode(std::int32_t& out, const char* value, const NamedCode* table, std::size_t count) {
  const std::uint64_t head = SimpleXML::NameHead(value);
  for (std::size_t i = 0; i < count; ++i) {
    if (table[i].name.Is(value, head)) {
      out = table[i].code;
      return true;
    }
  }
  return false;
}

}  // namespace

ZXMLAttrScope::ZXMLAttrScope(const char* file, const char* element, const char* name)
    : m_file(file), m_element(element), m_name(name), m_outer(g_pInnermostScope) {
  g_pInnermostScope = this;
}

ZXMLAttrScope::~ZXMLAttrScope() { g_pInnermostScope = m_outer; }

std::string ZXMLAttrScope::Describe() {
  const ZXMLAttrScope* scope = g_pInnermostScope;
  if (!scope) return std::string();
  std::string text = "file \"";
  text += scope->m_file ? scope->m_file : "";
  text += "\", element \"";
  text += scope->m_element ? scope->m_element : "";
  text += "\"";
  if (scope->m_name) {
    text += " named \"";
    text.append(scope->m_name, std::min<std::size_t>(std::strlen(scope->m_name), kXMLFixedStringSize - 1));
    text += "\"";
  }
  return text;
}

const ZXMLAttrIndex* ZXMLAttrIndex::s_pInnermost = nullptr;
const char* const ZXMLAttrIndex::s_aNoList[1] = {nullptr};
const char* const* ZXMLAttrIndex::s_pServed = ZXMLAttrIndex::s_aNoList;

ZXMLAttrIndex::ZXMLAttrIndex(const char** list)
    : m_list(list), m_outer(s_pInnermost), m_pServedBefore(s_pServed), m_pHeads(m_aOwnHeads) {
  s_pInnermost = this;
  s_pServed = s_aNoList;
  if (!list) return;
  int count = 0;
  for (; list[count * 2] && list[count * 2 + 1]; ++count) {
    if (count == kMaxPairs) {
      m_list = nullptr;
      return;
    }
    m_aOwnHeads[count] = SimpleXML::NameHead(list[count * 2]);
  }
  Link(count, count);
}

ZXMLAttrIndex::ZXMLAttrIndex(const char** list, const std::uint64_t* heads, int count, int ownPairs,
                             ZGUIElementTemplateValues* templateValues)
    : m_list(list), m_outer(s_pInnermost), m_pServedBefore(s_pServed), m_pHeads(heads) {
  s_pInnermost = this;
  s_pServed = s_aNoList;
  if (!list || count > kMaxPairs) {
    m_list = nullptr;
    return;
  }
  if (ownPairs < 0 || ownPairs >= count) {
    ownPairs = count;  // no template pairs: nothing of a template to keep
  } else {
    m_pTemplateValues = templateValues;
  }
  Link(count, ownPairs);
}

ZXMLAttrIndex::~ZXMLAttrIndex() {
  s_pInnermost = m_outer;
  s_pServed = m_pServedBefore;
}

void ZXMLAttrIndex::Link(int count, int ownPairs) {
  s_pServed = m_list;
  std::memset(m_head, 0, sizeof(m_head));
  // Filled from the back, each pair put in front of its bucket: the chains keep list order, so
  // the first pair of a name is found first, as by the scan. The template's pairs first, then
  // the element's own; the bits are gathered in locals, which the byte stores cannot alias.
  std::uint64_t templateBuckets = 0;
  std::uint64_t ownBuckets = 0;
  auto link = [&](int i) {
    const unsigned bucket = BucketOf(m_pHeads[i]);
    m_next[i] = m_head[bucket];
    m_head[bucket] = static_cast<std::uint8_t>(i + 1);
    return std::uint64_t(1) << bucket;
  };
  for (int i = count - 1; i >= ownPairs; --i) templateBuckets |= link(i);
  for (int i = ownPairs - 1; i >= 0; --i) ownBuckets |= link(i);
  m_nBuckets = templateBuckets | ownBuckets;
  m_nOwnBuckets = ownBuckets;
}

const char* ScanXMLAttribute(const char** list, ZXMLName name, bool ignoreCase) {
  if (!list || !name.text) return nullptr;
  if (ignoreCase) {
    for (const char** pair = list; pair[0] && pair[1]; pair += 2) {
      if (EqualsNoCase(pair[0], name.text)) return pair[1];
    }
    return nullptr;
  }
  for (const char** pair = list; pair[0] && pair[1]; pair += 2) {
    if (XMLNameEquals(pair[0], name)) return pair[1];
  }
  return nullptr;
}

namespace xmlattr {

bool TakeInt(std::int32_t& out, const char* value) {
  // strtol rather than atoi: the same digits, but a number past the int range clamps instead
  // of being undefined.
  const long number = std::strtol(value, nullptr, 10);
  out = number > INT32_MAX ? INT32_MAX : number < INT32_MIN ? INT32_MIN : static_cast<std::int32_t>(number);
  return true;
}

// atof's value; a plain whole number of up to 7 digits (positions and sizes, mostly) is read
// directly: it is exact in a float, so the result is the same.
bool TakeFloat(float& out, const char* value) {
  const char* p = value;
  const bool negative = *p == '-';
  if (negative) ++p;
  std::int32_t whole = 0;
  int digits = 0;
  for (; *p >= '0' && *p <= '9' && digits < 8; ++p, ++digits) whole = whole * 10 + (*p - '0');
  if (*p == '\0' && digits > 0 && digits <= 7) {
    out = negative ? -static_cast<float>(whole) : static_cast<float>(whole);
  } else {
    out = static_cast<float>(std::atof(value));
  }
  return true;
}

bool TakeScannedInt(std::int32_t& out, const char* value) {
  char* end = nullptr;
  // "%i" without its undefined overflow: base 0 reads decimal, 0 octal and 0x hexadecimal.
  const long long number = std::strtoll(value, &end, 0);
  if (end == value) return false;
  out = static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<unsigned long long>(number)));
  return true;
}

bool TakeBool(bool& out, const char* value) {
  if (XMLNameEquals(value, "True")) {
    out = true;
    return true;
  }
  if (XMLNameEquals(value, "False")) {
    out = false;
    return true;
  }
  return false;
}

bool TakeFixedString(char* out, const char* value, const char* name) {
  const std::size_t length = std::strlen(value);
  if (length >= static_cast<std::size_t>(kXMLFixedStringSize)) {
    Log("Menu: %s: attribute \"%s\" is longer than %d characters and is cut: \"%.63s...\"",
        ZXMLAttrScope::Describe().c_str(), name, kXMLFixedStringSize - 1, value);
  }
  const std::size_t kept = length < std::size_t(kXMLFixedStringSize) ? length : std::size_t(kXMLFixedStringSize) - 1;
  std::memcpy(out, value, kept);
  out[kept] = '\0';
  return true;
}

bool TakeString(std::string& out, const char* value) {
  // Emptied and appended to rather than assigned: the value never lies inside `out`, and the
  // append skips the assignment's handling of text that overlaps its target.
  out.clear();
  out.append(value);
  return true;
}

bool TakeDirection(std::int32_t& out, const char* value) {
  static constexpr NamedCode kDirections[] = {{"Up", 124}, {"Down", 123}, {"Left", 125}, {"Right", 126}};
  return TakeNamedCode(out, value, kDirections, std::size(kDirections));
}

bool TakeButton(std::int32_t& out, const char* value) {
  static constexpr NamedCode kButtons[] = {{"ZW_SELECT", 127}, {"ZW_SELECT2", 128}, {"ZW_SELECT3", 129},
                                           {"ZW_SELECT4", 130}, {"ZW_CANCEL", 134},  {"Cross", 127},
                                           {"Circle", 128},     {"Triangle", 129},   {"Square", 130},
                                           {"Start", 131}};
  if (!IsConsolePlatform()) return false;
  return TakeNamedCode(out, value, kButtons, std::size(kButtons));
}

}  // namespace xmlattr

bool ReadXMLAttrXY(float& x, float& y, const char** list, const char* prefix) {
  if (!prefix || !*prefix) {
    const bool readX = ReadXMLAttrFloat(x, list, "X");
    const bool readY = ReadXMLAttrFloat(y, list, "Y");
    return readX || readY;
  }
  // Prefixes are our own short constants; the names are built on the stack, as every object
  // reads its position through here.
  char nameX[kXMLFixedStringSize];
  char nameY[kXMLFixedStringSize];
  const std::size_t length = std::min(std::strlen(prefix), sizeof(nameX) - 2);
  std::memcpy(nameX, prefix, length);
  std::memcpy(nameY, prefix, length);
  nameX[length] = 'X';
  nameY[length] = 'Y';
  nameX[length + 1] = nameY[length + 1] = '\0';
  const bool readX = ReadXMLAttrFloat(x, list, nameX);
  const bool readY = ReadXMLAttrFloat(y, list, nameY);
  return readX || readY;
}

bool ReadXMLAttrAlignment(std::int32_t& flags, const char** list) {
  static constexpr NamedCode kHorizontal[] = {{"Left", 0x1}, {"Right", 0x2}, {"Center", 0x4}};
  static constexpr NamedCode kVertical[] = {{"Top", 0x10}, {"Bottom", 0x20}, {"Center", 0x40}};
  bool any = false;
  std::int32_t code = 0;
  const char* horizontal = FindXMLAttribute(list, "AlignH");
  if (horizontal && TakeNamedCode(code, horizontal, kHorizontal, std::size(kHorizontal))) {
    flags = (flags & 0xF0) | code;
    any = true;
  }
  const char* vertical = FindXMLAttribute(list, "AlignV");
  if (vertical && TakeNamedCode(code, vertical, kVertical, std::size(kVertical))) {
    flags = (flags & 0x0F) | code;
    any = true;
  }
  if (const char* mode = FindXMLAttribute(list, "AlignMode")) {
    if (XMLNameEquals(mode, "Border")) {
      flags |= 0x100;
      any = true;
    } else if (XMLNameEquals(mode, "Position")) {
      flags &= ~0x100;
      any = true;
    }
  }
  return any;
}

bool IsConsolePlatform() { return g_pSys && g_pSys->m_bConsolePlatform; }

}  // namespace vq
