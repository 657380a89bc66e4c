#include "engine/zstdlib/text/SimpleXML.h"

#include <emmintrin.h>

#include <bit>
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

// Bit i set when byte i of the sixteen is a name character: a letter (its lower case in a..z),
// a digit or ':' (0x30..0x3A), '-' or '.' (0x2D, 0x2E), or '_'; the signed compares leave every
// byte from 128 up outside all the ranges.
inline unsigned NameCharBits(__m128i bytes) {
  const __m128i lower = _mm_or_si128(bytes, _mm_set1_epi8(0x20));
  const __m128i letter =
      _mm_and_si128(_mm_cmpgt_epi8(lower, _mm_set1_epi8('a' - 1)), _mm_cmplt_epi8(lower, _mm_set1_epi8('z' + 1)));
  const __m128i digit =
      _mm_and_si128(_mm_cmpgt_epi8(bytes, _mm_set1_epi8('0' - 1)), _mm_cmplt_epi8(bytes, _mm_set1_epi8(':' + 1)));
  const __m128i dash =
      _mm_and_si128(_mm_cmpgt_epi8(bytes, _mm_set1_epi8('-' - 1)), _mm_cmplt_epi8(bytes, _mm_set1_epi8('.' + 1)));
  const __m128i name =
      _mm_or_si128(_mm_or_si128(letter, digit), _mm_or_si128(dash, _mm_cmpeq_epi8(bytes, _mm_set1_epi8('_'))));
  return static_cast<unsigned>(_mm_movemask_epi8(name));
}

// Bit i set when byte i of the sixteen is `c`.
inline unsigned BitsOf(__m128i bytes, char c) {
  return static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, _mm_set1_epi8(c))));
}

// Sixteen bytes at a time while sixteen remain, the rest one by one.
inline char* SkipNameChars(char* p, char* end) {
  while (end - p >= 16) {
    const unsigned others = ~NameCharBits(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p))) & 0xFFFFu;
    if (others) return p + std::countr_zero(others);
    p += 16;
  }
  while (p < end && Is(*p, kNameChar)) ++p;
  return p;
}

// An attribute written name="value", its name shorter than sixteen bytes and its value ending
// inside the 32 bytes from `attr` (a letter, with at least 32 bytes of text from it): where the
// name ends (on the '='), where the value's closing quote is and the name's NameHead, all from
// one look at the 32 bytes. The ends of the name and of the value are then found side by side,
// where scans one after the other wait each for the last. False, with nothing set, for a pair
// written any other way: the scans take it.
inline bool QuotedPairAt(char* attr, char** nameEnd, char** close, std::uint64_t* head) {
  const __m128i first = _mm_loadu_si128(reinterpret_cast<const __m128i*>(attr));
  const __m128i second = _mm_loadu_si128(reinterpret_cast<const __m128i*>(attr + 16));
  const std::uint32_t names = NameCharBits(first);
  const std::uint64_t equals = BitsOf(first, '=');
  const std::uint64_t quotes = BitsOf(first, '"') | BitsOf(second, '"') << 16;
  const unsigned length = static_cast<unsigned>(std::countr_zero(~names));  // 1 to 16
  // The '=' right after the name, the opening quote right after it, a closing one further on.
  const std::uint64_t closing = quotes >> (length + 2);
  if (!((equals >> length) & (quotes >> (length + 1)) & 1u) || !closing) return false;
  *nameEnd = attr + length;
  *close = attr + length + 2 + std::countr_zero(closing);
  const unsigned kept = length < 8 ? length : 8u;
  *head = static_cast<std::uint64_t>(_mm_cvtsi128_si64(first)) & (~std::uint64_t(0) >> (64u - 8u * kept));
  return true;
}

// The first '"' in [p, end), or null.
inline char* FindQuote(char* p, char* end) {
  const __m128i quote = _mm_set1_epi8('"');
  while (end - p >= 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const unsigned found = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, quote)));
    if (found) return p + std::countr_zero(found);
    p += 16;
  }
  while (p < end && *p != '"') ++p;
  return p < end ? p : nullptr;
}

// A name or value at p < end: quoted, it runs to the closing quote and `at` is left on that
// quote (null when there is none); bare, its first byte is taken whatever it is and the name
// characters after it, `at` left on the first byte past them.
inline char* ReadName(char* p, char* end, char** at) {
  if (*p == '"') {
    char* const close = FindQuote(p + 1, end);
    *at = close;
    return close ? p + 1 : nullptr;
  }
  *at = SkipNameChars(p + 1, end);
  return p;
}

// NameHead of a terminated attribute name of `length` >= 1 bytes, read four bytes at a time: a
// name is followed by at least its terminator (on the '=' or a separator), the byte that starts
// its value and the byte that ends it, all inside the text, so the first four bytes can be read
// whatever the length, the next four once the name has five. No branch on the length (names of
// every length follow each other, and a jump on it would often go the wrong way): a name of up
// to four bytes reads its first four twice, and a mask keeps the name's own bytes.
inline std::uint64_t HeadOf(const char* name, std::size_t length) {
  if constexpr (std::endian::native != std::endian::little) return SimpleXML::NameHead(name);
  std::uint32_t low;
  std::uint32_t high;
  std::memcpy(&low, name, sizeof(low));
  // The offset and the mask are worked out by arithmetic: written as choices, the compiler
  // made a jump of the first.
  std::memcpy(&high, name + 4 * std::size_t(length > 4), sizeof(high));
  const std::size_t kept = length < 8 ? length : 8;  // 1 to 8: a name has a byte
  return (low | std::uint64_t(high) << 32) & (~std::uint64_t(0) >> (64u - 8u * unsigned(kept)));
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
  // The list is filled through locals: the terminators stored through char pointers could
  // otherwise be taken to change the members, reloading them for every pair.
  int used = 0;
  const char** const attributes = m_attributes;
  std::uint64_t* const heads = m_nameHeads;
  for (;;) {
    // Pairs are mostly parted by one space and written name="value": those take no scan of
    // separators.
    if (end - p >= 2 && *p == ' ' && IsLetter(p[1])) {
      ++p;
    } else {
      p = SkipSeparators(p, end);
      if (p >= end) return kError;
      if (!IsLetter(*p)) break;
    }
    char* const attr = p;
    char* attrEnd;
    char* value;
    std::uint64_t head;
    if (end - attr >= 32 && QuotedPairAt(attr, &attrEnd, &p, &head)) {
      value = attrEnd + 2;
      *attrEnd = '\0';
      *p++ = '\0';
    } else {
      attrEnd = SkipNameChars(p + 1, end);
      p = attrEnd < end && *attrEnd == '=' ? attrEnd : SkipSeparators(attrEnd, end);
      if (p >= end || *p != '=') return kError;
      char* const equals = p++;
      if (p >= end) return kError;
      value = ReadName(p, end, &p);
      if (!value || p >= end) return kError;
      // The head is read before the terminators are stored: a wide load over a byte stored
      // just before waits until the store is done.
      head = HeadOf(attr, static_cast<std::size_t>(attrEnd - attr));
      *equals = '\0';
      *attrEnd = '\0';
      const char closing = *p;
      *p++ = '\0';
      if (value[-1] != '"' && (closing == '>' || closing == '/')) pending = closing;
    }
    if (used >= kAttributeSlots - 2) return kError;  // 50 pairs at most
    heads[used / 2] = head;
    attributes[used] = attr;
    attributes[used + 1] = value;
    used += 2;
    if (pending) break;
  }
  attributes[used] = nullptr;
  m_used = used;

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
