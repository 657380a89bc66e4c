/*
 * Reads a menu file whole and turns its elements into objects while the text is parsed.
 * OnStartElement creates an object, gives it its attributes and pushes it; OnEndElement hands the
 * finished object to the one below it on the stack and pops it. Condition elements create nothing
 * but switch m_bActive, which makes both callbacks skip what lies inside a condition that fails.
 * Templates belong to the reader and outlast a single load, so a later file can refer to those of
 * an earlier one. Their attributes are merged behind an element's own before the object reads
 * them.
 */
#include "engine/zwindows/xmlinterface/system/ZGUIXMLReader2.h"

#include <bit>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "common/basic/ZLog.h"
#include "engine/system/files/ZSysFile.h"
#include "engine/system/interface/ZSysInterface.h"
#include "engine/zwindows/xmlinterface/system/ZMenuElements.h"
#include "engine/zwindows/xmlinterface/system/ZXMLAttributes.h"

namespace vq {

namespace {

// A menu file is read whole into memory; past this it is refused rather than allocated.
constexpr std::int64_t kMaxFileBytes = std::int64_t(1) << 30;

// IndexTemplate stores slot + 1 in a byte and 0 stands for no entry, so the highest slot has to
// stay below 255.
static_assert(ZGUIXMLReader2::kMaxTemplates < 255, "template slots + 1 are kept in bytes");

enum class Condition { kNone, kPlatform, kIniOption };

Condition ConditionOf(const char* name) {
  switch (name[0]) {
    case 'P':
      return XMLNameEquals(name, "Platform") ? Condition::kPlatform : Condition::kNone;
    case 'B':
      return XMLNameEquals(name, "BuildTag") ? Condition::kPlatform : Condition::kNone;
    case 'M':
      return XMLNameEquals(name, "MainIniOption") ? Condition::kIniOption : Condition::kNone;
    default:
      return Condition::kNone;
  }
}

// The first `length` characters of both are the same (inline: template names are short).
bool SamePrefix(const char* a, const char* b, std::size_t length) {
  for (std::size_t i = 0; i < length; ++i) {
    if (a[i] != b[i]) return false;
  }
  return true;
}

// A template name's hash: each byte folded in by a rotation and an exclusive or, a short chain
// per byte of every reference; the bucket mixes the bits once, by a multiplication.
constexpr std::uint32_t kHashStart = 0;
inline std::uint32_t HashStep(std::uint32_t hash, char c) {
  return std::rotl(hash, 5) ^ static_cast<unsigned char>(c);
}
// Has to produce the same value as the hash FindTemplate builds up inline, from the same start and
// step; otherwise an indexed template could not be found.
std::uint32_t TemplateHashOf(const char* name, std::size_t length) {
  std::uint32_t hash = kHashStart;
  for (std::size_t i = 0; i < length; ++i) hash = HashStep(hash, name[i]);
  return hash;
}
unsigned TemplateBucketOf(std::uint32_t hash) { return (hash * 0x9E3779B1u) >> 24; }

// The name without folder and extension.
std::string FileKeyOf(const char* fileName) {
  const char* start = fileName;
  for (const char* p = fileName; *p; ++p) {
    if (*p == '/' || *p == '\\') start = p + 1;
  }
  // Searched from the start of the bare name, so a dot in a folder does not count. Only the last
  // extension goes: "menus/main.v2.xml" gives "main.v2".
  const char* dot = std::strrchr(start, '.');
  return dot ? std::string(start, dot) : std::string(start);
}

}  // namespace

// ---- templates ----

void ZGUIXMLReader2::ZGUITemplate::ReadAttributes(const char** attributes, ZMenuElements* /*registry*/) {
  bool named = false;
  bool poolFull = false;
  for (const char** pair = attributes; pair && pair[0] && pair[1]; pair += 2) {
    // The first "Name" names the template and stays out of the pair list, so elements that use the
    // template do not inherit it. A second "Name" is kept as an ordinary pair.
    const bool isName = !named && XMLNameEquals(pair[0], "Name");
    if (!isName && m_nPairCount >= kMaxPairs) {
      Log("Menu: file \"%s\", template \"%s\": more than %d attributes; \"%s\" and those after it are dropped",
          m_File.c_str(), m_pName, kMaxPairs, pair[0]);
      break;
    }
    const std::size_t nameBytes = isName ? 0 : std::strlen(pair[0]) + 1;
    const std::size_t valueBytes = std::strlen(pair[1]) + 1;
    if (static_cast<std::size_t>(m_nPoolUsed) + nameBytes + valueBytes > sizeof(m_Pool)) {
      if (!poolFull) {
        Log("Menu: file \"%s\", template \"%s\": its text passes %d characters; \"%s\" is dropped",
            m_File.c_str(), m_pName, kTemplatePoolSize - 1, pair[0]);
      }
      poolFull = true;
      continue;
    }
    // Both strings are copied because the attribute text belongs to the loaded file, whose buffer
    // Load frees on return, while the template lives on. For the template's own name nameBytes is
    // 0 and only the value is stored.
    char* name = m_Pool + m_nPoolUsed;
    std::memcpy(name, pair[0], nameBytes);
    char* value = name + nameBytes;
    std::memcpy(value, pair[1], valueBytes);
    m_nPoolUsed += static_cast<std::int32_t>(nameBytes + valueBytes);
    if (isName) {
      m_pName = value;
      m_nNameLength = valueBytes - 1;
      named = true;
      continue;
    }
    m_apAttributes[m_nPairCount * 2] = name;
    m_apAttributes[m_nPairCount * 2 + 1] = value;
    m_aHeads[m_nPairCount] = NameHead(name);
    ++m_nPairCount;
    m_apAttributes[m_nPairCount * 2] = nullptr;
  }
}

void ZGUIXMLReader2::ZGUITemplate::ReadChild(const char* tag, ZGUIBase* child) {
  if (m_nChildCount >= kMaxTemplateChildren) {
    Log("Menu: file \"%s\", template \"%s\": more than %d children; a \"%s\" is dropped", m_File.c_str(), m_pName,
        kMaxTemplateChildren, tag);
    return;
  }
  Child& entry = m_aChildren[m_nChildCount++];
  if (std::strlen(tag) >= sizeof(entry.tag)) {
    Log("Menu: file \"%s\", template \"%s\": the child tag \"%.63s...\" is cut to %d characters", m_File.c_str(),
        m_pName, tag, kNameSize - 1);
  }
  std::snprintf(entry.tag, sizeof(entry.tag), "%s", tag);
  // Only the pointer is kept: elements that refer to this template all hand the same child object
  // to their own parents.
  entry.object = child;
}

// ---- loading ----

ZGUIXMLReader2::ZGUIXMLReader2() = default;
ZGUIXMLReader2::~ZGUIXMLReader2() = default;

bool ZGUIXMLReader2::Load(const char* fileName, ZMenuElements* registry) {
  if (!fileName || !registry) return false;
  if (!g_pSysFile) {
    Log("Menu: no file system to read \"%s\"", fileName);
    return false;
  }
  const std::int64_t size = g_pSysFile->GetFileSize(fileName, false);
  if (size < 1) {
    Log("Menu: menu file \"%s\" is missing or empty", fileName);
    return false;
  }
  if (size > kMaxFileBytes) {
    Log("Menu: menu file \"%s\" is %lld bytes, more than a menu file may be", fileName, static_cast<long long>(size));
    return false;
  }
  std::vector<char> text(static_cast<std::size_t>(size));
  const std::int64_t got = g_pSysFile->ReadFile(fileName, text.data(), static_cast<std::uint32_t>(size), 0, false);
  if (got != size) {
    Log("Menu: menu file \"%s\" could not be read whole", fileName);
    return false;
  }
  return LoadText(fileName, text.data(), text.size(), registry);
}

bool ZGUIXMLReader2::LoadText(const char* fileName, char* text, std::size_t length, ZMenuElements* registry) {
  if (!fileName || !text || length < 1 || !registry) return false;
  m_File = fileName;
  m_FileKey = FileKeyOf(fileName);
  // The key's index identifies the file in template lookups. Files with the same bare name share
  // one index, so "a/main.xml" and "b/main.xml" see each other's templates without a prefix.
  m_nFileKey = -1;
  for (std::size_t i = 0; i < m_FileKeys.size() && m_nFileKey < 0; ++i) {
    if (m_FileKeys[i] == m_FileKey) m_nFileKey = static_cast<std::int32_t>(i);
  }
  if (m_nFileKey < 0) {
    m_nFileKey = static_cast<std::int32_t>(m_FileKeys.size());
    m_FileKeys.push_back(m_FileKey);
  }
  m_PlatformName = IsConsolePlatform() ? "PS2" : "PC";
  const char* buildTag = nullptr;
  m_BuildTag = g_pSys && g_pSys->GetVariable("BuildTag", &buildTag) && buildTag ? buildTag : "Default";
  m_pRegistry = registry;
  // Another file may go to another registry, or to this one cleared since.
  for (std::int32_t i = 0; i < m_nTemplateCount; ++i) {
    m_apTemplates[i]->m_ElementValues = ZGUIElementTemplateValues{};
  }
  m_bActive = true;
  m_nConditionCount = 0;
  m_nConditionOverflow = 0;
  m_nObjectDepth = 0;
  // A markup error or unclosed elements are logged but do not fail the load: the objects already
  // made stay, and the result is true.
  if (!Parse(text, length)) Log("Menu: file \"%s\": a markup error stops the reading", fileName);
  if (m_nObjectDepth != 0 || m_nConditionCount != 0 || m_nConditionOverflow != 0) {
    Log("Menu: file \"%s\" ends with %d elements and %d conditions open", fileName, m_nObjectDepth,
        m_nConditionCount + m_nConditionOverflow);
  }
  m_nObjectDepth = 0;
  m_nConditionCount = 0;
  m_nConditionOverflow = 0;
  return true;
}

// ---- conditions ----

void ZGUIXMLReader2::PushCondition(bool holds, const char* element) {
  // Past the limit conditions are only counted. The state from before the first excess one is
  // saved once and comes back when the count returns to 0, so the end tags still pair up.
  if (m_nConditionOverflow > 0 || m_nConditionCount >= kMaxConditions) {
    if (m_nConditionOverflow == 0) {
      Log("Menu: file \"%s\", element \"%s\": conditions nest deeper than %d; its content is skipped",
          m_File.c_str(), element, kMaxConditions);
      m_bOverflowSaved = m_bActive;
    }
    ++m_nConditionOverflow;
    m_bActive = false;
    return;
  }
  // The outer state is what gets saved, and the new one needs both: inside a failed condition a
  // nested one that holds does not switch the reading on again.
  m_abConditions[m_nConditionCount++] = m_bActive;
  m_bActive = holds && m_bActive;
}

void ZGUIXMLReader2::PopCondition(const char* element) {
  if (m_nConditionOverflow > 0) {
    if (--m_nConditionOverflow == 0) m_bActive = m_bOverflowSaved;
    return;
  }
  if (m_nConditionCount == 0) {
    Log("Menu: file \"%s\": an end of \"%s\" without its start is ignored", m_File.c_str(), element);
    return;
  }
  m_bActive = m_abConditions[--m_nConditionCount];
}

// ---- elements ----

const ZGUIXMLReader2::ZGUITemplate* ZGUIXMLReader2::FindTemplate(const char* reference) const {
  // Tries the candidates separated by '|' from left to right. For "main:Big|Small" it looks for
  // "Big" in files whose key starts with "main", then for "Small" in the current file only; the
  // result is null when none fits.
  if (!reference) return nullptr;
  const char* candidate = reference;
  while (true) {
    // One pass over the candidate: its end ('|' or the terminator), its first ':' and the hash
    // of the name after the ':'s that follow it (of the whole candidate when it has none).
    const char* colon = nullptr;
    const char* name = candidate;
    std::uint32_t hash = kHashStart;
    const char* p = candidate;
    for (; *p && *p != '|'; ++p) {
      // Only the first ':' splits file from name: the hash starts again after it and after any ':'
      // directly following, so "a::b:c" means file "a", name "b:c".
      if (*p == ':' && !colon) {
        colon = p;
        while (p[1] == ':') ++p;
        name = p + 1;
        hash = kHashStart;
        continue;
      }
      hash = HashStep(hash, *p);
    }
    const std::size_t nameLength = static_cast<std::size_t>(p - name);
    const std::size_t keyLength = colon ? static_cast<std::size_t>(colon - candidate) : 0;
    // Entries are slot + 1 and 0 ends the chain. The stored hash and length are compared first, so
    // the text is touched only on a likely match.
    for (unsigned at = m_aTemplateHead[TemplateBucketOf(hash)]; at; at = m_aTemplateNext[at - 1]) {
      const TemplateKey& key = m_aTemplateKeys[at - 1];
      if (key.hash != hash || key.nameLength != nameLength) continue;
      if (!colon && key.fileKey != m_nFileKey) continue;
      const ZGUITemplate& t = *m_apTemplates[at - 1];
      if (!SamePrefix(t.m_pName, name, nameLength)) continue;
      if (colon) {
        const std::string& fileKey = m_FileKeys[static_cast<std::size_t>(key.fileKey)];
        // The file part is a prefix, not a whole key: "opt:Big" also finds "Big" of "options".
        if (fileKey.size() < keyLength || !SamePrefix(fileKey.c_str(), candidate, keyLength)) continue;
      }
      return &t;
    }
    if (*p != '|') return nullptr;
    candidate = p + 1;
  }
}

void ZGUIXMLReader2::IndexTemplate(std::int32_t slot) {
  const ZGUITemplate& t = *m_apTemplates[slot];
  TemplateKey& key = m_aTemplateKeys[slot];
  key.hash = TemplateHashOf(t.m_pName, t.m_nNameLength);
  key.nameLength = static_cast<std::uint32_t>(t.m_nNameLength);
  key.fileKey = m_nFileKey;
  const unsigned bucket = TemplateBucketOf(key.hash);
  const auto entry = static_cast<std::uint8_t>(slot + 1);
  // Appending at the tail keeps the chain in loading order, so of two templates that fit a
  // reference the earlier one wins. Each slot may be entered only once; a second time would close
  // the chain into a loop.
  if (m_aTemplateTail[bucket]) {
    m_aTemplateNext[m_aTemplateTail[bucket] - 1] = entry;
  } else {
    m_aTemplateHead[bucket] = entry;
  }
  m_aTemplateTail[bucket] = entry;
}

void ZGUIXMLReader2::PushObject(ZGUIBase* object) {
  // Null is pushed too, and the depth goes on counting past the array, because each end tag takes
  // one level off. The log line appears when the limit is first crossed, since deeper levels no
  // longer equal it.
  if (m_nObjectDepth < kMaxObjectDepth) {
    m_apObjects[m_nObjectDepth] = object;
  } else if (m_nObjectDepth == kMaxObjectDepth) {
    Log("Menu: file \"%s\": elements nest deeper than %d; the deeper ones are not attached", m_File.c_str(),
        kMaxObjectDepth);
  }
  ++m_nObjectDepth;
}

ZGUIBase* ZGUIXMLReader2::CreateObject(const char* name, const char* type) {
  if (!XMLNameEquals(name, "Template")) {
    return m_pRegistry->CreateObjectByTag(name, type);
  }
  if (m_nTemplateCount >= kMaxTemplates) {
    Log("Menu: %s: more than %d templates; this one is ignored", ZXMLAttrScope::Describe().c_str(), kMaxTemplates);
    return nullptr;
  }
  auto made = std::make_unique<ZGUITemplate>();
  made->m_FileKey = m_FileKey;
  made->m_File = m_File;
  m_apTemplates[m_nTemplateCount] = std::move(made);
  return m_apTemplates[m_nTemplateCount++].get();
}

void ZGUIXMLReader2::OnStartElement(const char* name, const char** attributes) {
  // Conditions are handled before the m_bActive test, even inside skipped content, so that each
  // end tag finds the entry its start pushed.
  const Condition condition = ConditionOf(name);
  if (condition == Condition::kPlatform) {
    bool holds = false;
    if (!ReadXMLAttrBool(holds, attributes, m_PlatformName)) ReadXMLAttrBool(holds, attributes, m_BuildTag.c_str(), true);
    PushCondition(holds, name);
    return;
  }
  if (condition == Condition::kIniOption) {
    // An undefined variable counts as 0, a defined one without text as 1, and "Value" defaults to
    // 1. So Value="0" holds when the variable is undefined, and a missing "Value" holds for a text
    // of "1".
    std::int32_t wanted = 1;
    ReadXMLAttrInt(wanted, attributes, "Value");
    std::int32_t value = 0;
    const char* text = nullptr;
    const char* variable = FindXMLAttribute(attributes, "Name");
    if (variable && g_pSys && g_pSys->GetVariable(variable, &text)) value = text && *text ? std::atoi(text) : 1;
    PushCondition(value == wanted, name);
    return;
  }
  if (!m_bActive) return;

  // One pass over the element's own pairs: they go first into the merged list, so that a name
  // found first is the element's own value, and its own "Name", "Template" and "Type" are
  // picked out on the way.
  static constexpr ZXMLName kName = "Name";
  static constexpr ZXMLName kTemplate = "Template";
  static constexpr ZXMLName kType = "Type";
  const char* merged[kMaxPairs * 2 + 1];
  std::uint64_t heads[kMaxPairs];
  std::int32_t pairs = 0;
  bool dropped = false;
  const char* ownName = nullptr;
  const char* reference = nullptr;
  const char* type = nullptr;
  const std::uint64_t* ownHeads = NameHeadsOf(attributes);
  for (const char* const* pair = attributes; pair && pair[0] && pair[1]; pair += 2) {
    if (pairs >= kMaxPairs) {
      dropped = true;
      break;
    }
    const char* key = pair[0];
    const std::uint64_t head = ownHeads ? ownHeads[pairs] : NameHead(key);
    if (!ownName && kName.Is(key, head)) ownName = pair[1];
    if (!reference && kTemplate.Is(key, head)) reference = pair[1];
    if (!type && kType.Is(key, head)) type = pair[1];
    merged[pairs * 2] = key;
    merged[pairs * 2 + 1] = pair[1];
    heads[pairs] = head;
    ++pairs;
  }
  ZXMLAttrScope scope(m_File.c_str(), name, ownName);
  const ZGUITemplate* base = nullptr;
  if (reference) {
    base = FindTemplate(reference);
    if (!base) Log("Menu: %s: no template \"%s\"", ZXMLAttrScope::Describe().c_str(), reference);
  }
  // A template with children stands for them: they go straight to the enclosing object, and the
  // referring element gets no object of its own, its other attributes being unused. The null
  // pushed keeps the depth right for its end tag.
  if (base && base->m_nChildCount > 0) {
    ZGUIBase* parent = m_nObjectDepth > 0 && m_nObjectDepth <= kMaxObjectDepth ? m_apObjects[m_nObjectDepth - 1] : nullptr;
    if (parent) {
      for (std::int32_t i = 0; i < base->m_nChildCount; ++i) parent->ReadChild(base->m_aChildren[i].tag, base->m_aChildren[i].object);
    }
    PushObject(nullptr);
    return;
  }

  // The template's pairs after the element's own, as many as there is room for.
  const std::int32_t ownPairs = pairs;
  // With Width="10" on the element and Width="20" in the template, both pairs end up in the list
  // and a first-match search gives 10. If the element's own pairs already overflowed, nothing of
  // the template is added.
  if (base && !dropped) {
    const std::int32_t room = kMaxPairs - pairs;
    const std::int32_t taken = base->m_nPairCount < room ? base->m_nPairCount : room;
    dropped = taken < base->m_nPairCount;
    for (std::int32_t i = 0; i < taken; ++i, ++pairs) {
      merged[pairs * 2] = base->m_apAttributes[i * 2];
      merged[pairs * 2 + 1] = base->m_apAttributes[i * 2 + 1];
      heads[pairs] = base->m_aHeads[i];
    }
  }
  merged[pairs * 2] = nullptr;
  if (dropped) {
    Log("Menu: %s: more than %d attributes with its template's; the template's last ones are dropped",
        ZXMLAttrScope::Describe().c_str(), kMaxPairs);
  }
  // The element's own type wins; else the template's.
  if (!type && base) type = FindXMLAttribute(const_cast<const char**>(base->m_apAttributes), kType);
  const std::int32_t templatesBefore = m_nTemplateCount;
  ZGUIBase* object = CreateObject(name, type);
  PushObject(object);
  if (object) {
    // What the template's values resolve to is shared only by elements that see all of them.
    const ZXMLAttrIndex index(merged, heads, pairs, ownPairs,
                              base && !dropped ? &base->m_ElementValues : nullptr);
    // A template that refers to another template takes in the merged pairs here, so its own list
    // already holds the inherited ones and a later use has one level to look at.
    object->ReadAttributes(merged, m_pRegistry);
    // A new template has its name only now.
    if (m_nTemplateCount > templatesBefore) IndexTemplate(m_nTemplateCount - 1);
  }
}

void ZGUIXMLReader2::OnEndElement(const char* name) {
  if (ConditionOf(name) != Condition::kNone) {
    PopCondition(name);
    return;
  }
  if (!m_bActive) return;
  if (m_nObjectDepth == 0) {
    Log("Menu: file \"%s\": an end of \"%s\" without an open element is ignored", m_File.c_str(), name);
    return;
  }
  // The object is handed over at its end tag, when its attributes and its own children are already
  // in. Levels beyond the array were not stored, and a null on either side means there is nothing
  // to attach.
  if (m_nObjectDepth >= 2 && m_nObjectDepth <= kMaxObjectDepth) {
    ZGUIBase* child = m_apObjects[m_nObjectDepth - 1];
    ZGUIBase* parent = m_apObjects[m_nObjectDepth - 2];
    if (child && parent) {
      // What a parent refuses of its children is logged with the file and the child.
      ZXMLAttrScope scope(m_File.c_str(), name, child->m_Name);
      parent->ReadChild(name, child);
    }
  }
  --m_nObjectDepth;
}

}  // namespace vq
