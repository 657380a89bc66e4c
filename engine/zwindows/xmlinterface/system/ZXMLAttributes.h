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

namespace vq {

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

// While it lives, FindXMLAttribute answers for exactly this list (the same pointer) from an
// index built once instead of rescanning every pair for every name: an element type asks for
// dozens of names, most of them absent. The answers are those of the plain scan (the first
// pair of that name). The list and its text must not change while the index lives; indexes
// nest, the innermost one serves, and any other list is scanned as before.
class ZXMLAttrIndex {
 public:
  static constexpr int kMaxPairs = 128;  // a longer list is not indexed (scanned instead)

  explicit ZXMLAttrIndex(const char** list);
  ~ZXMLAttrIndex();
  ZXMLAttrIndex(const ZXMLAttrIndex&) = delete;
  ZXMLAttrIndex& operator=(const ZXMLAttrIndex&) = delete;

  // The index serving `list`, or null.
  static const ZXMLAttrIndex* For(const char** list) {
    return s_pInnermost && list && s_pInnermost->m_list == list ? s_pInnermost : nullptr;
  }
  // The value of the first pair named exactly `name`, or null.
  inline const char* Find(const char* name) const;

 private:
  static constexpr int kBuckets = 64;
  static unsigned BucketOf(const char* name) {
    const auto first = static_cast<unsigned char>(name[0]);
    const auto second = first ? static_cast<unsigned char>(name[1]) : 0u;
    return (first * 7u + second) & (kBuckets - 1);
  }

  static const ZXMLAttrIndex* s_pInnermost;  // main thread only
  const char** m_list;  // null when the list was too long to index
  const ZXMLAttrIndex* m_outer;
  std::uint8_t m_head[kBuckets];   // first pair of the bucket + 1; 0: none
  std::uint8_t m_next[kMaxPairs];  // next pair of the same bucket + 1, in list order; 0: none
};

// Exact text equality, inline: names of tags and attributes are short, and a call to strcmp
// costs more than the compare.
inline bool XMLNameEquals(const char* a, const char* b) {
  while (*a && *a == *b) ++a, ++b;
  return *a == *b;
}

const char* ZXMLAttrIndex::Find(const char* name) const {
  for (unsigned at = m_head[BucketOf(name)]; at; at = m_next[at - 1]) {
    if (XMLNameEquals(m_list[(at - 1) * 2], name)) return m_list[(at - 1) * 2 + 1];
  }
  return nullptr;
}

// FindXMLAttribute without an index: every pair in turn.
const char* ScanXMLAttribute(const char** list, const char* name, bool ignoreCase);

// The value of the first pair named `name` (compared without regard to ASCII case when
// ignoreCase), or null.
inline const char* FindXMLAttribute(const char** list, const char* name, bool ignoreCase = false) {
  if (name && !ignoreCase) {
    if (const ZXMLAttrIndex* index = ZXMLAttrIndex::For(list)) return index->Find(name);
  }
  return ScanXMLAttribute(list, name, ignoreCase);
}

// Decimal, as atoi reads it.
bool ReadXMLAttrInt(std::int32_t& out, const char** list, const char* name, bool ignoreCase = false);
// As atof reads it.
bool ReadXMLAttrFloat(float& out, const char** list, const char* name, bool ignoreCase = false);
// Decimal, octal with a leading 0, hexadecimal with 0x; false when no number starts the text.
bool ScanXMLAttrInt(std::int32_t& out, const char** list, const char* name, bool ignoreCase = false);
// Exactly "True" or "False".
bool ReadXMLAttrBool(bool& out, const char** list, const char* name, bool ignoreCase = false);
// Into a kXMLFixedStringSize buffer; a longer value is cut to 63 characters and logged.
bool ReadXMLAttrFixedString(char* out, const char** list, const char* name, bool ignoreCase = false);
bool ReadXMLAttrString(std::string& out, const char** list, const char* name, bool ignoreCase = false);
// prefix + "X" into x and prefix + "Y" into y ("X" and "Y" for a null or empty prefix); true
// when either was present.
bool ReadXMLAttrXY(float& x, float& y, const char** list, const char* prefix);
// "AlignH" (Left 1, Right 2, Center 4 in the low nibble), "AlignV" (Top 0x10, Bottom 0x20,
// Center 0x40), then "AlignMode" (Border sets 0x100, Position clears it). Setting the
// horizontal part keeps only bits 0xF0 of the word, the vertical part only bits 0x0F. True
// when any of the three was recognised.
bool ReadXMLAttrAlignment(std::int32_t& flags, const char** list);
// "Up" 124, "Down" 123, "Left" 125, "Right" 126: window-system action codes.
bool ReadXMLAttrDirection(std::int32_t& out, const char** list, const char* name);
// Pad button names as window-system action codes; only on the console platform (false on the
// PC): "ZW_SELECT" 127, "ZW_SELECT2" 128, "ZW_SELECT3" 129, "ZW_SELECT4" 130, "ZW_CANCEL" 134,
// "Cross" 127, "Circle" 128, "Triangle" 129, "Square" 130, "Start" 131.
bool ReadXMLAttrButton(std::int32_t& out, const char** list, const char* name);

// True when the system interface says the game runs on the console platform.
bool IsConsolePlatform();

}  // namespace vq
