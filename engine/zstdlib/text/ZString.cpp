/*
 * Implements a string value with an inline buffer, text comparison and search, UTF-8 conversion
 * and a bounded path buffer. Assignment goes through SetText; both it and Append write the new
 * text before releasing the old heap block, so a source inside the string's own text stays
 * readable. The case-blind functions share one ASCII fold, and the two whole-string UTF-8
 * conversions loop over the single-character encoder and decoder. Paths keep an explicit length
 * that has to agree with the terminator after each change.
 */
#include "engine/zstdlib/text/ZString.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "common/basic/ZAssert.h"
#include "common/basic/ZLog.h"
#include "common/basic/ZMemory.h"

namespace vq {

// The result goes back to unsigned char so that bytes from 0x80 up compare as 128 to 255 rather
// than as negative numbers.
static inline unsigned char FoldLower(unsigned char c) {
  return static_cast<unsigned char>(FoldCase(static_cast<char>(c)));
}

static char* AllocText(int bytes) {
  return static_cast<char*>(DebugNew(static_cast<std::size_t>(bytes), __FILE__, __LINE__));
}

// ---------------------------------------------------------------------------------------------
// MYSTR

MYSTR::MYSTR() : m_pText(m_aBuffer) { m_aBuffer[0] = '\0'; }

// Construction copies straight into the fresh object: no aliasing and nothing to free.
static inline char* ConstructText(char* inlineBuffer, const char* text) {
  std::size_t length = std::strlen(text);
  char* out = inlineBuffer;
  // The terminator counts: 123 characters need 124 bytes and stay inline, 124 characters need 125
  // and get a block.
  if (length + 1 > static_cast<std::size_t>(MYSTR::kInlineSize))
    out = AllocText(static_cast<int>(length + 1));
  std::memcpy(out, text, length + 1);
  return out;
}

MYSTR::MYSTR(const char* text) : m_pText(m_aBuffer) {
  m_aBuffer[0] = '\0';
  if (text) m_pText = ConstructText(m_aBuffer, text);
}

MYSTR::MYSTR(const MYSTR& other) : m_pText(m_aBuffer) {
  // The text is duplicated, never the pointer: other's pointer may refer to its own inline buffer,
  // and a shared heap block would be freed twice.
  m_pText = ConstructText(m_aBuffer, other.m_pText ? other.m_pText : "");
}

MYSTR::~MYSTR() { FreeHeap(); }

// Leaves the inline bytes alone, because SetText has already stored the new text there when it
// calls this. Resetting the pointer makes a second call harmless.
void MYSTR::FreeHeap() {
  if (IsOnHeap()) {
    SysFree(m_pText);
    m_pText = m_aBuffer;
  }
}

// Replaces the text. `text` may point into this string's own text.
void MYSTR::SetText(const char* text, int length) {
  if (length + 1 <= kInlineSize) {
    // The copy comes before FreeHeap because text may lie in the heap block about to be freed. It
    // is a memmove because text may equally overlap the inline buffer.
    std::memmove(m_aBuffer, text, static_cast<std::size_t>(length));
    m_aBuffer[length] = '\0';
    FreeHeap();
    m_pText = m_aBuffer;
    return;
  }
  // The new block is filled while the old text still exists, since text may point into it; only
  // then is the old block released.
  char* block = AllocText(length + 1);
  std::memcpy(block, text, static_cast<std::size_t>(length));
  block[length] = '\0';
  FreeHeap();
  m_pText = block;
}

MYSTR& MYSTR::operator=(const MYSTR& other) {
  if (&other == this) return *this;
  const char* text = other.m_pText ? other.m_pText : "";
  SetText(text, static_cast<int>(std::strlen(text)));
  return *this;
}

MYSTR& MYSTR::operator=(const char* text) {
  // Assigning the string its own c_str() ends here. A null never matches, as m_pText is never
  // null, and becomes "" on the next line.
  if (text == m_pText) return *this;
  if (!text) text = "";
  SetText(text, static_cast<int>(std::strlen(text)));
  return *this;
}

MYSTR& MYSTR::operator=(int value) {
  // The longest 32-bit value, -2147483648, takes 11 characters and a terminator, so 16 bytes
  // suffice.
  char buffer[16];
  int n = std::snprintf(buffer, sizeof buffer, "%d", value);
  SetText(buffer, n);
  return *this;
}

MYSTR& MYSTR::operator=(float value) {
  // NaN is handled apart because printf spells it differently between C libraries, sometimes with
  // a sign.
  if (std::isnan(value)) {
    SetText("NAN", 3);
    return *this;
  }
  char buffer[128];
  std::snprintf(buffer, sizeof buffer, "%f", static_cast<double>(value));
  SetText(buffer, static_cast<int>(std::strlen(buffer)));
  return *this;
}

void MYSTR::Append(const MYSTR* other) {
  if (!other || other == this) return;
  Append(other->m_pText);
}

void MYSTR::Append(const char* text) {
  if (!text || text == m_pText) return;
  int length = Length();
  int extra = static_cast<int>(std::strlen(text));
  int joined = length + extra;
  // Appending stays inline only while joined + 1 is below the buffer size, one character
  // stricter than assignment.
  if (!IsOnHeap() && joined + 1 < kInlineSize) {
    // memmove, because text may be a tail of this same buffer. A joined length of 122 is the
    // longest handled here; 123 already goes to a heap block.
    std::memmove(m_aBuffer + length, text, static_cast<std::size_t>(extra));
    m_aBuffer[joined] = '\0';
    return;
  }
  // A string already on the heap comes here on every append, even for one character. The old block
  // is freed last because text may point into it.
  char* block = AllocText(joined + 1);
  std::memcpy(block, m_pText, static_cast<std::size_t>(length));
  std::memcpy(block + length, text, static_cast<std::size_t>(extra));
  block[joined] = '\0';
  FreeHeap();
  m_pText = block;
}

// Builds into a fresh object, so a and b may be texts of any existing strings, including the same
// one. Neither may be null; the operators replace null texts with "" where they can occur.
MYSTR MYSTR::Join(const char* a, const char* b) {
  std::size_t la = std::strlen(a);
  std::size_t lb = std::strlen(b);
  MYSTR result;
  char* out = result.m_aBuffer;
  if (la + lb + 1 > static_cast<std::size_t>(kInlineSize)) {
    out = AllocText(static_cast<int>(la + lb + 1));
    result.m_pText = out;
  }
  std::memcpy(out, a, la);
  std::memcpy(out + la, b, lb);
  out[la + lb] = '\0';
  return result;
}

MYSTR MYSTR::operator+(const MYSTR& other) const {
  if (&other == this) return MYSTR(*this);
  return Join(m_pText, other.m_pText ? other.m_pText : "");
}

MYSTR MYSTR::operator+(const MYSTR* other) const {
  if (!other) return MYSTR(*this);
  return *this + *other;
}

MYSTR operator+(const char* text, const MYSTR& str) { return MYSTR::Join(text ? text : "", str.c_str()); }

int MYSTR::Length() const { return static_cast<int>(std::strlen(m_pText)); }

void MYSTR::ToLower() {
  for (char* p = m_pText; *p; ++p) {
    if (*p >= 'A' && *p <= 'Z') *p = static_cast<char>(*p + ('a' - 'A'));
  }
}

// ---------------------------------------------------------------------------------------------
// Case-blind helpers

int CompareNoCase(const char* a, const char* b) {
  const unsigned char* pa = reinterpret_cast<const unsigned char*>(a);
  const unsigned char* pb = reinterpret_cast<const unsigned char*>(b);
  for (;; ++pa, ++pb) {
    int ca = FoldLower(*pa);
    int cb = FoldLower(*pb);
    // When one text ends first, its 0 differs from the other's byte, so the shorter text sorts
    // first. "abc" against "ABD" gives 99 - 100 = -1.
    if (ca != cb) return ca - cb;
    if (ca == 0) return 0;
  }
}

int CompareNoCaseN(const char* a, const char* b, int n) {
  const unsigned char* pa = reinterpret_cast<const unsigned char*>(a);
  const unsigned char* pb = reinterpret_cast<const unsigned char*>(b);
  for (int i = 0; i < n; ++i) {
    int ca = FoldLower(pa[i]);
    int cb = FoldLower(pb[i]);
    if (ca != cb) return ca - cb;
    // Both texts ended together before n characters, so the loop must stop here or it would read
    // past the terminators.
    if (ca == 0) return 0;
  }
  return 0;
}

const char* FindNoCase(const char* text, const char* part) {
  if (!text || !part) return nullptr;
  std::size_t lt = std::strlen(text);
  std::size_t lp = std::strlen(part);
  if (lp > lt) return nullptr;
  if (lp == 0) return text;
  // The folded first character is compared on its own to skip most positions without a full
  // comparison.
  unsigned char first = FoldLower(static_cast<unsigned char>(part[0]));
  for (std::size_t i = 0; i + lp <= lt; ++i) {
    if (FoldLower(static_cast<unsigned char>(text[i])) != first) continue;
    if (CompareNoCaseN(text + i, part, static_cast<int>(lp)) == 0) return text + i;
  }
  return nullptr;
}

int EndsWithNoCase(const char* text, const char* suffix) {
  std::size_t lt = std::strlen(text);
  std::size_t ls = std::strlen(suffix);
  if (lt < ls) return 1;
  return CompareNoCaseN(text + (lt - ls), suffix, static_cast<int>(ls));
}

// Works through the pattern one star at a time. Only the first round can see literal text at p;
// afterwards p always stands on a '*'. For "House_Door" and "ho*door", the prefix "ho" is
// consumed, leaving "use_Door", and the last segment "door" is then checked against the end of
// that rest.
int WildcardCompare(const char* text, const char* pattern) {
  if (!*pattern) return 0;
  const char* t = text;
  const char* p = pattern;
  for (;;) {
    if (*p != '*') {
      const char* star = std::strchr(p, '*');
      // No star at all, so the whole text has to equal the pattern.
      if (!star) return CompareNoCase(p, t);
      int n = static_cast<int>(star - p);
      if (CompareNoCaseN(p, t, n) != 0) return -1;
      // CompareNoCaseN only matches n characters when t has at least n of them.
      t += n;
      p = star;
      continue;
    }
    const char* segment = p + 1;
    const char* next = std::strchr(segment, '*');
    // The last segment is anchored to the end of the text. If the pattern ends in '*', the segment
    // is empty and any rest matches.
    if (!next) return EndsWithNoCase(t, segment);
    if (next == segment) return 0;
    std::size_t n = static_cast<std::size_t>(next - segment);
    std::size_t rest = std::strlen(t);
    if (n > rest) return -1;
    const char* found = nullptr;
    for (std::size_t i = 0; i + n <= rest; ++i) {
      if (CompareNoCaseN(t + i, segment, static_cast<int>(n)) == 0) {
        found = t + i;
        break;
      }
    }
    if (!found) return -1;
    // The text position stays at the start of the occurrence: the next segment is searched
    // from there.
    t = found;
    p = next;
  }
}

int StrPtrCompareNoCase(const void* a, const void* b) {
  // The arguments are addresses of array elements, each element being a char pointer, hence the
  // extra indirection.
  const char* sa = *static_cast<const char* const*>(a);
  const char* sb = *static_cast<const char* const*>(b);
  for (std::size_t i = 0;; ++i) {
    // Signed values decide the order here: 0xE4 becomes -28 and sorts before 'a' (97), whereas
    // CompareNoCase would see 228 and put it after.
    signed char ca = static_cast<signed char>(FoldLower(static_cast<unsigned char>(sa[i])));
    signed char cb = static_cast<signed char>(FoldLower(static_cast<unsigned char>(sb[i])));
    if (ca == 0 && cb == 0) return -1;  // equal texts
    if (ca == 0) return -1;             // a is a prefix of b
    if (cb == 0) return 1;
    if (ca != cb) return ca > cb ? 1 : -1;
  }
}

int StrPtrCompare(const void* a, const void* b) {
  const char* sa = *static_cast<const char* const*>(a);
  const char* sb = *static_cast<const char* const*>(b);
  int r = std::strcmp(sa, sb);
  return r < 0 ? -1 : (r > 0 ? 1 : 0);
}

// ---------------------------------------------------------------------------------------------
// UTF-8

int Utf8Encode(char* buffer, std::uint32_t cp) {
  unsigned char* out = reinterpret_cast<unsigned char*>(buffer);
  int n;
  if (cp <= 0x7F) {
    out[0] = static_cast<unsigned char>(cp);
    n = 1;
  } else if (cp <= 0x7FF) {
    // The lead byte holds the top bits and each following byte six more. For 0xE9, 0xE9 >> 6 is 3,
    // giving 0xC3, and the low six bits 0x29 give 0xA9.
    out[0] = static_cast<unsigned char>(0xC0 | (cp >> 6));
    out[1] = static_cast<unsigned char>(0x80 | (cp & 0x3F));
    n = 2;
  } else if (cp <= 0xFFFF) {
    out[0] = static_cast<unsigned char>(0xE0 | (cp >> 12));
    out[1] = static_cast<unsigned char>(0x80 | ((cp >> 6) & 0x3F));
    out[2] = static_cast<unsigned char>(0x80 | (cp & 0x3F));
    n = 3;
  } else {
    out[0] = static_cast<unsigned char>(0xF0 | ((cp >> 18) & 0x07));
    out[1] = static_cast<unsigned char>(0x80 | ((cp >> 12) & 0x3F));
    out[2] = static_cast<unsigned char>(0x80 | ((cp >> 6) & 0x3F));
    out[3] = static_cast<unsigned char>(0x80 | (cp & 0x3F));
    n = 4;
  }
  out[n] = 0;
  return n;
}

std::uint32_t Utf8DecodeNext(const char** cursor) {
  const unsigned char* s = reinterpret_cast<const unsigned char*>(*cursor);
  unsigned c = s[0];
  if (c == 0) return 0;
  // The number of leading one bits in the first byte is the announced sequence length; none means
  // plain ASCII, exactly one a continuation byte.
  int ones = 0;
  while (ones < 8 && (c & (0x80u >> ones))) ++ones;
  if (ones == 0) {
    *cursor += 1;
    return c;
  }
  if (ones == 1) {  // stray continuation byte
    *cursor += 1;
    return c & 0x3F;
  }
  // Keeps the payload bits of the lead byte. For C3 A9, ones is 2, the mask is 0x1F and value
  // starts at 3; the next byte makes it (3 << 6) | 0x29 = 0xE9. From 7 ones on no payload is left,
  // and for 8 the shift count would be negative.
  std::uint32_t value = ones >= 7 ? 0 : (c & ((1u << (7 - ones)) - 1));
  int i = 1;
  // Malformed text may announce more bytes than it has: never read past the terminator.
  for (; i < ones && s[i] != 0; ++i) value = (value << 6) | (s[i] & 0x3Fu);
  *cursor += i;
  return value;
}

// With no limit the walk ends only at a byte that is not a continuation byte, so one must exist at
// or before p. With a limit the result may still be a continuation byte: in E2 82 AC, starting at
// AC with back 1 stops on 82.
const char* Utf8FindLeadByte(const char* p, int back) {
  const char* start = p;
  while ((static_cast<unsigned char>(*p) & 0xC0) == 0x80 && (back <= 0 || start - p < back)) --p;
  return p;
}

void Utf8EncodeString(char* dst, const char* src, int size) {
  if (size <= 0) return;
  int written = 0;
  for (const unsigned char* s = reinterpret_cast<const unsigned char*>(src); s && *s; ++s) {
    char bytes[5];
    int n = Utf8Encode(bytes, *s);
    // Tested before copying, so a character is written whole or not at all. With size 4, a
    // two-byte character fits (2 + 1 < 4), but a further ASCII character does not (3 + 1 >= 4).
    if (written + n + 1 >= size) break;
    std::memcpy(dst + written, bytes, static_cast<std::size_t>(n));
    written += n;
  }
  dst[written] = '\0';
}

void Utf8DecodeString(char* dst, const char* src, int size) {
  if (size <= 0) return;
  int written = 0;
  const char* cursor = src ? src : "";
  while (written < size - 1) {
    // Utf8DecodeNext does not move at the terminator, so the end must be caught here; otherwise
    // the rest of dst would fill with zeros.
    if (*cursor == '\0') break;
    std::uint32_t cp = Utf8DecodeNext(&cursor);
    if (cp <= 255) dst[written++] = static_cast<char>(cp);
  }
  dst[written] = '\0';
}

// ---------------------------------------------------------------------------------------------
// ZPath

// Copies n characters of text into out with '\' turned into '/'.
static void CopySlashed(char* out, const char* text, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) out[i] = text[i] == '\\' ? '/' : text[i];
}

ZPath::ZPath() : m_iLength(0) { m_acText[0] = '\0'; }

ZPath::ZPath(const char* text) : m_iLength(0) {
  m_acText[0] = '\0';
  VQ_ASSERT_MSG(text != nullptr, "ZPath built from a null text");
  Assign(text);
}

bool ZPath::Assign(const char* text) {
  if (!text) text = "";
  std::size_t n = std::strlen(text);
  // Checked before anything is copied, as both buffers hold kCapacity bytes; 259 characters is the
  // longest accepted path.
  if (n >= static_cast<std::size_t>(kCapacity)) {
    Log("ZPath: path of %zu characters is longer than %d, refused: %.64s...", n, kCapacity - 1, text);
    Clear();
    return false;
  }
  char copy[kCapacity];  // text may point into this path
  CopySlashed(copy, text, n);
  std::memcpy(m_acText, copy, n);
  m_acText[n] = '\0';
  m_iLength = static_cast<std::int32_t>(n);
  return true;
}

void ZPath::Clear() {
  m_acText[0] = '\0';
  m_iLength = 0;
}

bool ZPath::Append(const ZPath& other) {
  if (other.m_iLength == 0) return true;
  const char* src = other.m_acText;
  std::size_t n = static_cast<std::size_t>(other.m_iLength);
  // One leading slash of other is dropped, so "data/" and "/textures" join as "data/textures". An
  // empty path joined with "/textures" becomes "textures", without the slash.
  if (src[0] == '/') {
    ++src;
    --n;
  }
  bool separator = m_iLength > 0 && m_acText[m_iLength - 1] != '/';
  // The full length is computed before any write, which is what leaves the path untouched on
  // refusal. "data" and "textures" give 4 + 1 + 8 = 13.
  std::size_t joined = static_cast<std::size_t>(m_iLength) + (separator ? 1 : 0) + n;
  if (joined >= static_cast<std::size_t>(kCapacity)) {
    Log("ZPath: joining '%.64s' and '%.64s' exceeds %d characters, refused", m_acText, other.m_acText,
        kCapacity - 1);
    return false;
  }
  char tail[kCapacity];  // other may be this path
  std::memcpy(tail, src, n);
  if (separator) m_acText[m_iLength++] = '/';
  CopySlashed(m_acText + m_iLength, tail, n);
  m_iLength = static_cast<std::int32_t>(joined);
  m_acText[m_iLength] = '\0';
  return true;
}

void ZPath::GetFileName(ZPath& out, bool requireExtension) const {
  int start = m_iLength;
  bool dot = false;
  // Walks back to the character after the last '/', noting any '.' on the way. A path ending in
  // '/' yields an empty name.
  while (start > 0 && m_acText[start - 1] != '/') {
    if (m_acText[start - 1] == '.') dot = true;
    --start;
  }
  if (!dot && requireExtension) {
    out.Clear();
    return;
  }
  out.Assign(m_acText + start);
}

void ZPath::StripExtension(ZPath& out) const {
  // The cut is made in a copy because this path is const; out may still be this very path.
  char copy[kCapacity];
  std::memcpy(copy, m_acText, static_cast<std::size_t>(m_iLength) + 1);
  for (int i = m_iLength - 1; i >= 0; --i) {
    // Stops at the separator so that a dot in a directory name is kept: "maps.v2/town" stays
    // whole, while "maps/town.tar.gz" loses only ".gz".
    if (copy[i] == '/') break;
    if (copy[i] == '.') {
      copy[i] = '\0';
      break;
    }
  }
  out.Assign(copy);
}

}  // namespace vq
