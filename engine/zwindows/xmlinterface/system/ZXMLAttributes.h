// The attribute readers of the menu files: every element and window type reads its attributes
// through them. An attribute list is the tokenizer's null-terminated name, value, name, value,
// ... list. Each reader returns true when the attribute is present and its value was taken;
// an absent attribute or a value the reader does not know leaves the output unchanged.
//
// A value too long for a fixed string is cut and logged; while a ZXMLAttrScope is alive, such
// log lines name the file and element being read.
#pragma once

#include <cstdint>
#include <string>

#include "engine/zstdlib/text/SimpleXML.h"

namespace vq {

struct ZGUIElementTemplateValues;

constexpr int kXMLFixedStringSize = 64;  // 63 characters and the terminator

// Names the file and element that the readers' log lines speak of, for as long as it lives.
// Scopes nest; the innermost one is named.
class ZXMLAttrScope {
 public:
  // `name` is the element's "Name", or null.
  ZXMLAttrScope(const char* file, const char* element, const char* name = nullptr);
  ~ZXMLAttrScope();
  ZXMLAttrScope(const ZXMLAttrScope&) = delete;
  ZXMLAttrScope& operator=(const ZXMLAttrScope&) = delete;

  // 'file "F", element "E" named "N"' of the innermost scope, or "" outside any.
  static std::string Describe();

 private:
  const char* m_file;
  const char* m_element;
  const char* m_name;
  const ZXMLAttrScope* m_outer;
};

// A name to look up: its text, its length and its head (SimpleXML::NameHead). The reading
// code asks for literal names, and the compiler works out their length and head where they
// are written (tables of names hold them ready made); any other text costs one pass here.
// Implicit, so that every reader takes a plain C string.
struct ZXMLName {
  constexpr ZXMLName(const char* name)
      : text(name),
        length(name ? static_cast<std::uint32_t>(std::char_traits<char>::length(name)) : 0u),
        head(SimpleXML::NameHead(name)) {}

  // True when `other`, whose NameHead is `otherHead`, is this name. Past the head only the
  // bytes up to the first difference are read.
  bool Is(const char* other, std::uint64_t otherHead) const {
    if (otherHead != head) return false;
    for (std::uint32_t i = 8; i <= length; ++i) {
      if (other[i] != text[i]) return false;
    }
    return true;
  }

  // The same for text whose head is not known yet.
  bool Is(const char* other) const { return Is(other, SimpleXML::NameHead(other)); }

  const char* text;      // null: no name, found nowhere
  std::uint32_t length;  // bytes before the terminator
  std::uint64_t head;    // SimpleXML::NameHead(text)
};

// Exact text equality, inline: names of tags and attributes are short, and a call to strcmp
// costs more than the compare. `a` is read only up to its first difference from `b`.
inline bool XMLNameEquals(const char* a, const ZXMLName& b) {
  for (std::uint32_t i = 0; i < b.length; ++i) {
    if (a[i] != b.text[i]) return false;
  }
  return a[b.length] == '\0';
}
// The same against a name written in the code: the compare is laid out byte by byte against
// its known bytes, up to its terminator.
template <std::size_t N>
inline bool XMLNameEquals(const char* a, const char (&b)[N]) {
#pragma GCC unroll 64
  for (std::size_t i = 0; i < N; ++i) {
    if (a[i] != b[i]) return false;
    if (!b[i]) return true;
  }
  return false;
}

// While it lives, FindXMLAttribute answers for exactly this list (the same pointer) from an
// index built once instead of rescanning every pair for every name: an element type asks for
// dozens of names, most of them absent, and an absent name is told by one bit. The answers
// are those of the plain scan (the first pair of that name). The list and its text must not
// change while the index lives; indexes nest, the innermost one serves, and any other list is
// scanned as before.
class ZXMLAttrIndex {
 public:
  static constexpr int kMaxPairs = 128;  // a longer list is not indexed (scanned instead)

  explicit ZXMLAttrIndex(const char** list);
  // The same over the first `count` pairs of `list` (which ends after them), with the NameHead
  // of each pair's name given (entry i for pair i; kept, not copied: it must outlive the index).
  // The first `ownPairs` pairs are the element's own; the rest are its template's, and
  // `templateValues` (or null) keeps what elements resolved from that template's pairs.
  ZXMLAttrIndex(const char** list, const std::uint64_t* heads, int count, int ownPairs = -1,
                ZGUIElementTemplateValues* templateValues = nullptr);
  ~ZXMLAttrIndex();
  ZXMLAttrIndex(const ZXMLAttrIndex&) = delete;
  ZXMLAttrIndex& operator=(const ZXMLAttrIndex&) = delete;

  // The index serving `list`, or null.
  static const ZXMLAttrIndex* For(const char** list) {
    return s_pInnermost && list && s_pInnermost->m_list == list ? s_pInnermost : nullptr;
  }
  // False when no pair has that name; true when one may have it (Find tells).
  bool MayHold(const ZXMLName& name) const { return (m_nBuckets >> BucketOf(name.head)) & 1u; }
  // The bucket bit of a name: names whose bits are or-ed together make a mask for OwnMayHoldAny.
  static constexpr std::uint64_t BucketBit(const ZXMLName& name) {
    return std::uint64_t(1) << BucketOf(name.head);
  }
  // False when none of the element's own pairs has a name of the mask; true when one may.
  bool OwnMayHoldAny(std::uint64_t mask) const { return (m_nOwnBuckets & mask) != 0; }
  // What elements resolved from the template's pairs, or null when the list has no template
  // (or was not indexed).
  ZGUIElementTemplateValues* GetTemplateValues() const { return m_list ? m_pTemplateValues : nullptr; }
  // The value of the first pair named exactly `name`, or null.
  const char* Find(const ZXMLName& name) const {
    for (unsigned at = m_head[BucketOf(name.head)]; at; at = m_next[at - 1]) {
      if (name.Is(m_list[(at - 1) * 2], m_pHeads[at - 1])) return m_list[(at - 1) * 2 + 1];
    }
    return nullptr;
  }

 private:
  static constexpr int kBuckets = 64;
  static constexpr unsigned BucketOf(std::uint64_t head) {
    return static_cast<unsigned>((head * 0x9E3779B97F4A7C15u) >> 58);
  }
  void Link(int count, int ownPairs);

  friend const char* FindXMLAttribute(const char** list, const ZXMLName& name, bool ignoreCase);

  static const ZXMLAttrIndex* s_pInnermost;  // main thread only
  // The list the innermost index serves; while none does, a list no caller has, so that a
  // look-up tells with one compare whether an index serves its list.
  static const char* const* s_pServed;
  static const char* const s_aNoList[1];
  const char** m_list;  // null when the list was too long to index
  const ZXMLAttrIndex* m_outer;
  const char* const* m_pServedBefore;
  const std::uint64_t* m_pHeads;      // of each pair's name: m_aOwnHeads or the caller's
  std::uint64_t m_nBuckets = 0;       // bit b set when bucket b holds a pair
  std::uint64_t m_nOwnBuckets = 0;    // the same for the element's own pairs only
  ZGUIElementTemplateValues* m_pTemplateValues = nullptr;
  std::uint8_t m_head[kBuckets];      // first pair of the bucket + 1; 0: none
  std::uint8_t m_next[kMaxPairs];     // next pair of the same bucket + 1, in list order; 0: none
  std::uint64_t m_aOwnHeads[kMaxPairs];
};

// FindXMLAttribute without an index: every pair in turn.
const char* ScanXMLAttribute(const char** list, ZXMLName name, bool ignoreCase);

// The value of the first pair named `name` (compared without regard to ASCII case when
// ignoreCase), or null.
inline const char* FindXMLAttribute(const char** list, const ZXMLName& name, bool ignoreCase = false) {
  if (list == ZXMLAttrIndex::s_pServed && name.text && !ignoreCase) {
    const ZXMLAttrIndex& index = *ZXMLAttrIndex::s_pInnermost;
    return index.MayHold(name) ? index.Find(name) : nullptr;
  }
  return ScanXMLAttribute(list, name, ignoreCase);
}

// What the readers below make of a value they found (the name only for log lines).
namespace xmlattr {
bool TakeInt(std::int32_t& out, const char* value);
bool TakeFloat(float& out, const char* value);
bool TakeScannedInt(std::int32_t& out, const char* value);
bool TakeBool(bool& out, const char* value);
bool TakeFixedString(char* out, const char* value, const char* name);
bool TakeString(std::string& out, const char* value);
bool TakeDirection(std::int32_t& out, const char* value);
bool TakeButton(std::int32_t& out, const char* value);
}  // namespace xmlattr

// The readers are inline: the look-up of a name that is absent, the common case, then costs a
// few instructions where it is asked for.

// Decimal, as atoi reads it.
inline bool ReadXMLAttrInt(std::int32_t& out, const char** list, const ZXMLName& name, bool ignoreCase = false) {
  const char* value = FindXMLAttribute(list, name, ignoreCase);
  return value && xmlattr::TakeInt(out, value);
}
// As atof reads it.
inline bool ReadXMLAttrFloat(float& out, const char** list, const ZXMLName& name, bool ignoreCase = false) {
  const char* value = FindXMLAttribute(list, name, ignoreCase);
  return value && xmlattr::TakeFloat(out, value);
}
// Decimal, octal with a leading 0, hexadecimal with 0x; false when no number starts the text.
inline bool ScanXMLAttrInt(std::int32_t& out, const char** list, const ZXMLName& name, bool ignoreCase = false) {
  const char* value = FindXMLAttribute(list, name, ignoreCase);
  return value && xmlattr::TakeScannedInt(out, value);
}
// Exactly "True" or "False".
inline bool ReadXMLAttrBool(bool& out, const char** list, const ZXMLName& name, bool ignoreCase = false) {
  const char* value = FindXMLAttribute(list, name, ignoreCase);
  return value && xmlattr::TakeBool(out, value);
}
// Into a kXMLFixedStringSize buffer; a longer value is cut to 63 characters and logged.
inline bool ReadXMLAttrFixedString(char* out, const char** list, const ZXMLName& name, bool ignoreCase = false) {
  const char* value = FindXMLAttribute(list, name, ignoreCase);
  return value && xmlattr::TakeFixedString(out, value, name.text);
}
inline bool ReadXMLAttrString(std::string& out, const char** list, const ZXMLName& name, bool ignoreCase = false) {
  const char* value = FindXMLAttribute(list, name, ignoreCase);
  return value && xmlattr::TakeString(out, value);
}
// prefix + "X" into x and prefix + "Y" into y ("X" and "Y" for a null or empty prefix); true
// when either was present.
bool ReadXMLAttrXY(float& x, float& y, const char** list, const char* prefix);
// "AlignH" (Left 1, Right 2, Center 4 in the low nibble), "AlignV" (Top 0x10, Bottom 0x20,
// Center 0x40), then "AlignMode" (Border sets 0x100, Position clears it). Setting the
// horizontal part keeps only bits 0xF0 of the word, the vertical part only bits 0x0F. True
// when any of the three was recognised.
bool ReadXMLAttrAlignment(std::int32_t& flags, const char** list);
// "Up" 124, "Down" 123, "Left" 125, "Right" 126: window-system action codes.
inline bool ReadXMLAttrDirection(std::int32_t& out, const char** list, const ZXMLName& name) {
  const char* value = FindXMLAttribute(list, name);
  return value && xmlattr::TakeDirection(out, value);
}
// Pad button names as window-system action codes; only on the console platform (false on the
// PC): "ZW_SELECT" 127, "ZW_SELECT2" 128, "ZW_SELECT3" 129, "ZW_SELECT4" 130, "ZW_CANCEL" 134,
// "Cross" 127, "Circle" 128, "Triangle" 129, "Square" 130, "Start" 131.
inline bool ReadXMLAttrButton(std::int32_t& out, const char** list, const ZXMLName& name) {
  const char* value = FindXMLAttribute(list, name);
  return value && xmlattr::TakeButton(out, value);
}

// True when the system interface says the game runs on the console platform.
bool IsConsolePlatform();

}  // namespace vq
