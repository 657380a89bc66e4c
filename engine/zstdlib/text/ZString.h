// MYSTR: the engine's text value, and the free text helpers the whole program uses.
//
// A MYSTR keeps texts of up to 123 characters in its own 124-byte buffer, so the many small
// names of the engine cost no allocation; a longer text lives in a heap block of exactly
// length + 1 bytes. The string is on the heap exactly when the text pointer differs from the
// address of the inline buffer. There is no stored length and no spare capacity: a heap text
// that grows is copied into a new block of the exact size.
//
// ZPath is a fixed 260-byte path buffer that always uses '/' as separator. A text that would
// not fit is refused (the path keeps its previous value, or becomes empty on assignment) and
// the refusal is logged; nothing is ever written past the buffer.
#pragma once

#include <cstdint>

namespace vq {

class MYSTR {
 public:
  static constexpr int kInlineSize = 124;  // bytes of the inline buffer, terminator included

  MYSTR();
  MYSTR(const char* text);  // null is taken as ""
  MYSTR(const MYSTR& other);
  ~MYSTR();

  MYSTR& operator=(const MYSTR& other);
  MYSTR& operator=(const char* text);  // null is taken as ""
  MYSTR& operator=(int value);         // decimal text
  MYSTR& operator=(float value);       // "%f" (six decimals), cut to 127 characters; NaN -> "NAN"

  // Appends the other text in place. Appending the string to itself, or an absent string,
  // leaves it unchanged.
  void Append(const MYSTR* other);
  void Append(const MYSTR& other) { Append(&other); }
  void Append(const char* text);

  // A new string: this text followed by the other's. With the other absent or this very
  // string, the result is a copy of this string.
  MYSTR operator+(const MYSTR& other) const;
  MYSTR operator+(const MYSTR* other) const;
  friend MYSTR operator+(const char* text, const MYSTR& str);

  int Length() const;
  void ToLower();  // ASCII A-Z only
  const char* c_str() const { return m_pText; }

  bool IsOnHeap() const { return m_pText != m_aBuffer; }

 private:
  void SetText(const char* text, int length);
  void FreeHeap();
  static MYSTR Join(const char* a, const char* b);

  char* m_pText;                // never null; points at m_aBuffer or an owned heap block
  char m_aBuffer[kInlineSize];  // inline text while length + 1 <= 124
};

MYSTR operator+(const char* text, const MYSTR& str);

// Case-blind comparison of at most n characters, A-Z folded to a-z, bytes compared unsigned.
int CompareNoCase(const char* a, const char* b);
int CompareNoCaseN(const char* a, const char* b, int n);

// A-Z to a-z, every other byte unchanged: the fold behind every case-blind name here.
inline char FoldCase(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + ('a' - 'A')) : c; }
// A path character as compared case-blind, '\' taken as '/'.
inline char FoldPathChar(char c) { return c == '\\' ? '/' : FoldCase(c); }

// First position in text where part matches ignoring case, or null (also when part is longer
// than text). An empty part matches at the start.
const char* FindNoCase(const char* text, const char* part);
inline char* FindNoCase(char* text, const char* part) {
  return const_cast<char*>(FindNoCase(static_cast<const char*>(text), part));
}

// 0 when text ends with suffix (case-blind); 1 when suffix is longer than text; otherwise the
// case-blind comparison of text's tail with suffix (negative when the tail sorts first).
int EndsWithNoCase(const char* text, const char* suffix);

// 0 when text matches the pattern ('*' is the only special character, letters compared
// case-blind), non-zero otherwise. An empty pattern matches everything; "**" matches anything
// from where it stands.
int WildcardCompare(const char* text, const char* pattern);

// qsort-style comparators. StrPtrCompareNoCase takes pointers to C-string pointers and answers
// 1 when the first comes after the second in case-blind order, else -1 (never 0, equal texts
// give -1); characters count as signed bytes, so 0x80-0xFF sort before ASCII.
// StrPtrCompare takes objects whose first member is a C-string pointer: -1, 0, 1 as strcmp.
int StrPtrCompareNoCase(const void* a, const void* b);
int StrPtrCompare(const void* a, const void* b);

// Writes the UTF-8 form of a code point (1 to 4 bytes) followed by a NUL into buffer (room for
// 5 bytes); returns the number of bytes of the character.
int Utf8Encode(char* buffer, std::uint32_t codePoint);
// The code point at *cursor, moving the cursor past it; 0 with the cursor unmoved at the
// terminator. A sequence cut short by the terminator ends at the terminator.
std::uint32_t Utf8DecodeNext(const char** cursor);
// First byte of the character holding *p, looking back at most `back` bytes (no limit when
// back <= 0).
const char* Utf8FindLeadByte(const char* p, int back);
// 8-bit text (bytes as code points 0-255) to UTF-8, always terminated within size bytes; the
// last byte of the destination is never used for text.
void Utf8EncodeString(char* dst, const char* src, int size);
// UTF-8 to 8-bit text; code points above 255 are dropped. Always terminated within size.
void Utf8DecodeString(char* dst, const char* src, int size);

class ZPath {
 public:
  static constexpr int kCapacity = 260;  // bytes, terminator included

  ZPath();
  explicit ZPath(const char* text);  // null is a caller error

  // Copies text with '\' turned into '/'. A text of 260 characters or more is refused: the
  // path becomes empty and false is returned.
  bool Assign(const char* text);
  void Clear();
  // Joins other with one '/' between; an empty other changes nothing. When the joined path
  // would not fit, this path is left unchanged and false is returned.
  bool Append(const ZPath& other);
  // Last component into out; with requireExtension set and no '.' in it, out becomes empty.
  void GetFileName(ZPath& out, bool requireExtension) const;
  // This path without the extension of its last component into out.
  void StripExtension(ZPath& out) const;

  const char* c_str() const { return m_acText; }
  int Length() const { return m_iLength; }

 private:
  char m_acText[kCapacity];  // NUL-terminated, '/' separators
  std::int32_t m_iLength;    // characters before the terminator
};

}  // namespace vq
