#include "engine/zstdlib/text/SimpleXML.h"

#include <cstring>

namespace vq {

namespace {

// Character classes, looked up in one table: the tokenizer's inner loops run once per byte.
constexpr unsigned char kSeparator = 1;
constexpr unsigned char kNameChar = 2;
constexpr unsigned char kLetter = 4;

struct CharClasses {
  unsigned char of[256];
  constexpr CharClasses() : of() {
    for (int c = 0; c < 256; ++c) {
      const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
      const bool punct = c == '.' || c == '-' || c == '_' || c == ':';
      unsigned char bits = 0;
      if (c <= 32 || c >= 128 || punct) bits |= kSeparator;
      if (letter || (c >= '0' && c <= '9') || punct) bits |= kNameChar;
      if (letter) bits |= kLetter;
      of[c] = bits;
    }
  }
};
constexpr CharClasses kClasses;

inline bool Is(char c, unsigned char bits) { return (kClasses.of[static_cast<unsigned char>(c)] & bits) != 0; }
inline bool IsLetter(char c) { return Is(c, kLetter); }

// The scans work on local pointers: a store of a terminator through a char pointer could
// otherwise be taken to change the cursor member, reloading it on every byte.
inline char* SkipSeparators(char* p, char* end) {
  while (p < end && Is(*p, kSeparator)) ++p;
  return p;
}

inline char* SkipNameChars(char* p, char* end) {
  while (p < end && Is(*p, kNameChar)) ++p;
  return p;
}

// A name or value at p < end: quoted, it runs to the closing quote and `at` is left on that
// quote (null when there is none); bare, its first byte is taken whatever it is and the name
// characters after it, `at` left on the first byte past them.
inline char* ReadName(char* p, char* end, char** at) {
  if (*p == '"') {
    // Most values are a few characters: looked at here first, a long one handed to memchr.
    char* close = p + 1;
    char* const shortEnd = end - close > 24 ? close + 24 : end;
    while (close < shortEnd && *close != '"') ++close;
    if (close == shortEnd) {
      close = close < end ? static_cast<char*>(std::memchr(close, '"', static_cast<std::size_t>(end - close))) : nullptr;
    }
    *at = close;
    return close ? p + 1 : nullptr;
  }
  *at = SkipNameChars(p + 1, end);
  return p;
}

}  // namespace

SimpleXML::SimpleXML() : m_attributes(m_attributeSlots) { m_attributeSlots[0] = nullptr; }

int SimpleXML::NextToken() {
  m_used = 0;
  m_attributes[0] = nullptr;
  m_element = nullptr;
  if (!m_cursor) return kEndOfText;
  char* const end = m_end;
  char* p = SkipSeparators(m_cursor, end);
  if (p >= end) {
    m_cursor = nullptr;
    return kEndOfText;
  }
  m_cursor = p;
  if (*p != '<') return kError;

  const std::size_t left = static_cast<std::size_t>(end - p);
  if (left >= 4 && p[1] == '!' && p[2] == '-' && p[3] == '-') {
    // The comment ends at the first '>' preceded by two '-'; the search starts past "<!",
    // so the two bytes looked at always lie inside the text.
    for (char* q = p + 4; q < end;) {
      q = static_cast<char*>(std::memchr(q, '>', static_cast<std::size_t>(end - q)));
      if (!q) break;
      if (q[-1] == '-' && q[-2] == '-') {
        m_cursor = q + 1;
        return kComment;
      }
      ++q;
    }
    return kError;
  }

  if (left >= 2 && p[1] == '/') {
    p += 2;
    if (p >= end) return kError;
    const bool quoted = *p == '"';
    char* at = nullptr;
    char* name = ReadName(p, end, &at);
    if (!name) return kError;
    if (quoted) *at++ = '\0';  // on the closing quote: step over it
    m_cursor = at;
    if (at >= end || *at != '>') return kError;
    *at++ = '\0';
    m_cursor = at;
    m_element = name;
    return kEnd;
  }

  ++p;
  if (p >= end) return kError;
  char* name = ReadName(p, end, &p);
  if (!name || p >= end) return kError;
  m_element = name;
  const char after = *p;
  *p++ = '\0';
  if (after == '>') {
    m_cursor = p;
    return kStart;
  }
  if (after == '/') {
    m_cursor = p;
    if (p >= end || *p != '>') return kError;
    m_cursor = p + 1;
    return kEmpty;
  }

  char pending = '\0';  // a '>' or '/' that ended a bare value
  for (;;) {
    p = SkipSeparators(p, end);
    if (p >= end) return kError;
    if (!IsLetter(*p)) break;
    char* attrEnd = SkipNameChars(p + 1, end);
    char* attr = p;
    p = SkipSeparators(attrEnd, end);
    if (p >= end || *p != '=') return kError;
    *p++ = '\0';
    *attrEnd = '\0';
    if (p >= end) return kError;
    char* value = ReadName(p, end, &p);
    if (!value || p >= end) return kError;
    const char closing = *p;
    *p++ = '\0';
    if (value[-1] != '"' && (closing == '>' || closing == '/')) pending = closing;
    if (m_used >= kAttributeSlots - 2) return kError;  // 50 pairs at most
    m_attributes[m_used++] = attr;
    m_attributes[m_used++] = value;
    m_attributes[m_used] = nullptr;
    if (pending) break;
  }

  const char c = pending ? pending : *p++;
  m_cursor = p;
  if (c == '>') return kStart;
  if (c == '/') {
    if (p >= end || *p != '>') return kError;
    m_cursor = p + 1;
    return kEmpty;
  }
  return kError;
}

bool SimpleXML::Parse(char* text, std::size_t length) {
  m_start = text;
  m_end = text + length;
  m_cursor = text;
  if (!text) m_cursor = nullptr;
  int token;
  while ((token = NextToken()) < kError) {
    if (token == kStart || token == kEmpty) OnStartElement(m_element, m_attributes);
    if (token == kEnd || token == kEmpty) OnEndElement(m_element);
  }
  return token == kEndOfText;
}

const char* SimpleXML::FindAttribute(const char** attributes, const char* name) {
  if (!attributes || !name) return nullptr;
  for (int i = 0; attributes[i]; i += 2) {
    if (std::strcmp(attributes[i], name) == 0) return attributes[i + 1];
  }
  return nullptr;
}

}  // namespace vq
