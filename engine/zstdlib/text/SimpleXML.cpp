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

bool Is(char c, unsigned char bits) { return (kClasses.of[static_cast<unsigned char>(c)] & bits) != 0; }
bool IsSeparator(char c) { return Is(c, kSeparator); }
bool IsLetter(char c) { return Is(c, kLetter); }
bool IsNameChar(char c) { return Is(c, kNameChar); }

}  // namespace

SimpleXML::SimpleXML() : m_attributes(m_attributeSlots) { m_attributeSlots[0] = nullptr; }

void SimpleXML::SkipSeparators() {
  if (!m_cursor) return;
  while (m_cursor < m_end && IsSeparator(*m_cursor)) ++m_cursor;
  if (m_cursor >= m_end) m_cursor = nullptr;
}

char* SimpleXML::ReadName(char** end) {
  if (!m_cursor || m_cursor >= m_end) return nullptr;
  if (*m_cursor == '"') {
    char* start = m_cursor + 1;
    char* close = start;
    while (close < m_end && *close != '"') ++close;
    if (close >= m_end) return nullptr;
    m_cursor = close;  // on the closing quote
    *end = close;
    return start;
  }
  char* start = m_cursor++;
  while (m_cursor < m_end && IsNameChar(*m_cursor)) ++m_cursor;
  *end = m_cursor;
  return start;
}

int SimpleXML::NextToken() {
  m_used = 0;
  m_attributes[0] = nullptr;
  m_element = nullptr;
  SkipSeparators();
  if (!m_cursor) return kEndOfText;
  if (*m_cursor != '<') return kError;

  const std::size_t left = static_cast<std::size_t>(m_end - m_cursor);
  if (left >= 4 && m_cursor[1] == '!' && m_cursor[2] == '-' && m_cursor[3] == '-') {
    // The comment ends at the first '>' preceded by two '-'; the search starts past "<!",
    // so the two bytes looked at always lie inside the text.
    for (char* p = m_cursor + 4; p < m_end; ++p) {
      if (*p == '>' && p[-1] == '-' && p[-2] == '-') {
        m_cursor = p + 1;
        return kComment;
      }
    }
    return kError;
  }

  if (left >= 2 && m_cursor[1] == '/') {
    m_cursor += 2;
    const bool quoted = m_cursor < m_end && *m_cursor == '"';
    char* nameEnd = nullptr;
    char* name = ReadName(&nameEnd);
    if (!name) return kError;
    if (quoted) *m_cursor++ = '\0';  // the cursor sits on the closing quote: step over it
    if (m_cursor >= m_end || *m_cursor != '>') return kError;
    *m_cursor++ = '\0';
    m_element = name;
    return kEnd;
  }

  ++m_cursor;
  char* nameEnd = nullptr;
  char* name = ReadName(&nameEnd);
  if (!name || m_cursor >= m_end) return kError;
  m_element = name;
  char after = *m_cursor;
  *m_cursor++ = '\0';
  if (after == '>') return kStart;
  if (after == '/') {
    if (m_cursor >= m_end || *m_cursor != '>') return kError;
    ++m_cursor;
    return kEmpty;
  }

  char pending = '\0';  // a '>' or '/' that ended a bare value
  for (;;) {
    if (pending) break;
    SkipSeparators();
    if (!m_cursor) return kError;
    if (!IsLetter(*m_cursor)) break;
    char* attrEnd = nullptr;
    char* attr = ReadName(&attrEnd);
    SkipSeparators();
    if (!m_cursor || *m_cursor != '=') return kError;
    *m_cursor++ = '\0';
    *attrEnd = '\0';
    if (m_cursor >= m_end) return kError;
    char* valueEnd = nullptr;
    char* value = ReadName(&valueEnd);
    if (!value || m_cursor >= m_end) return kError;
    const char closing = *m_cursor;
    *m_cursor++ = '\0';
    if (value[-1] != '"' && (closing == '>' || closing == '/')) pending = closing;
    if (m_used >= kAttributeSlots - 2) return kError;  // 50 pairs at most
    m_attributes[m_used++] = attr;
    m_attributes[m_used++] = value;
    m_attributes[m_used] = nullptr;
  }

  char c;
  if (pending) {
    c = pending;
  } else {
    c = *m_cursor++;
  }
  if (c == '>') return kStart;
  if (c == '/') {
    if (!m_cursor || m_cursor >= m_end || *m_cursor != '>') return kError;
    ++m_cursor;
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
