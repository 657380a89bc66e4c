// ZFontData: the font data block a font prim carries: the metrics of every glyph the font draws
// and the kerning of glyph pairs, read by the font geoms and the text objects that lay text
// out with them. Little-endian, fields at fixed offsets, records packed:
//
//   header, 24 bytes: 0-7 the writer's own two words (not read for drawing), 8 glyph count G,
//     12 font height in pixels (one text line of the menu layout), 16 kerning pair count K,
//     20 a further metric the font hands out (the tool writes the ascent)
//   G glyph records of 20 bytes, in increasing code point order:
//     0 code point, 4 texture id of the glyph's page, 8 u of its left edge, 9 v of its bottom
//     edge, 10 u of its right edge, 11 v of its top edge (signed bytes in 1/128 of the page;
//     v counts rows from the page's first row), 12 width, 13 height (unsigned pixels),
//     14 x offset from the pen, 15 y offset from the line top, 16 advance, 17 line height
//     base (signed pixels; the space glyph's gives the line height: 1.5 times it), 18 icon flag
//     (non-zero: a picture drawn untinted), 19 reserved
//   K kerning records of 8 bytes {key, signed amount}, in increasing unsigned key order, where
//     key = rotl32(first code point, 16) XOR second code point.
//
// The block is outside data: Bind checks both counts against the block's size and the order
// of both tables before it keeps anything, and a refused block leaves the font empty. Keys are
// compared as unsigned words: keys of code points at or above 0x8000 set the top bit, so a
// signed difference of two keys far apart would overflow and lose those pairs. Records are
// decoded into arrays of their own; the block itself is never cast.
//
// Look-ups bisect the sorted arrays. Text is mostly Latin, so each table also keeps where the
// keys of each of its first 256 buckets begin (a glyph's bucket is its code point, a pair's its
// key's top 16 bits, the first code point of a pair of the Basic Multilingual Plane): a key in
// one of them is bisected within its bucket alone, any other over the whole array. The result
// is the same record either way.
#pragma once

#include <bit>
#include <cstdint>
#include <string>
#include <vector>

namespace vq {

struct ZFontGlyph {
  std::uint32_t codePoint = 0;
  std::uint32_t texture = 0;  // texture id of the glyph's page
  std::int8_t uLeft = 0, vBottom = 0, uRight = 0, vTop = 0;  // 1/128 of the page
  std::uint8_t width = 0, height = 0;                        // pixels
  std::int8_t xOffset = 0;   // from the pen, pixels
  std::int8_t yOffset = 0;   // from the line top, pixels
  std::int8_t advance = 0;   // pixels
  std::int8_t lineBase = 0;  // pixels; a line is 1.5 times the space glyph's
  std::uint8_t icon = 0;     // non-zero: drawn untinted (white)
  std::uint8_t reserved = 0;
};

// Index of `key` in the ascending array, or -1 (defined below).
inline int FindSortedKey(const std::uint32_t* keys, std::uint32_t count, std::uint32_t key);

// Where the keys of each bucket (key >> shift) below kBuckets begin in an ascending array, so
// that a key of such a bucket is searched among its bucket's keys only.
class ZSortedKeyBuckets {
 public:
  static constexpr std::uint32_t kBuckets = 256;

  // Over `count` ascending keys, with buckets of key >> shift (shift 0..24).
  void Build(const std::uint32_t* keys, std::uint32_t count, unsigned shift);
  // Index of `key` in those keys, or -1; as FindSortedKey over the whole array.
  int Find(const std::uint32_t* keys, std::uint32_t count, std::uint32_t key) const {
    const std::uint32_t bucket = key >> m_nShift;
    if (bucket >= kBuckets) return FindSortedKey(keys, count, key);
    const std::uint32_t first = m_nStart[bucket];
    const int i = FindSortedKey(keys + first, m_nStart[bucket + 1] - first, key);
    return i < 0 ? -1 : int(first) + i;
  }

 private:
  unsigned m_nShift = 0;
  std::uint32_t m_nStart[kBuckets + 1] = {};  // all 0 (empty buckets) until built
};

inline std::uint32_t FontKerningKey(std::uint32_t first, std::uint32_t second) {
  return std::rotl(first, 16) ^ second;
}

class ZFontData {
 public:
  static constexpr std::uint32_t kHeaderSize = 24;
  static constexpr std::uint32_t kGlyphSize = 20;
  static constexpr std::uint32_t kKerningSize = 8;
  static constexpr std::uint32_t kSpace = 32;

  // Takes the block of `size` bytes; false with `error` saying what is wrong, and the font
  // is then empty. The block is copied out: it need not outlive the call.
  bool Bind(const std::uint8_t* data, std::uint32_t size, std::string& error);
  void Clear();
  bool IsBound() const { return m_bBound; }

  // Header words (0 while unbound).
  std::uint32_t HeaderWord0() const { return m_nHeader[0]; }
  std::uint32_t HeaderWord1() const { return m_nHeader[1]; }
  std::uint32_t FontHeight() const { return m_nFontHeight; }
  std::uint32_t FontMetric() const { return m_nFontMetric; }
  std::uint32_t GlyphCount() const { return std::uint32_t(m_Glyphs.size()); }
  std::uint32_t KerningCount() const { return std::uint32_t(m_KerningKeys.size()); }

  // The record of exactly this code point; null when the font has none.
  const ZFontGlyph* FindGlyph(std::uint32_t codePoint) const;
  // The record of the code point, else the space's, else the first record; null only for a
  // font without glyphs.
  const ZFontGlyph* GetGlyph(std::uint32_t codePoint) const;
  // The amount of the pair (first, second); false (amount 0) when the pair is not listed.
  bool FindKerning(std::uint32_t first, std::uint32_t second, std::int32_t& amount) const;

  // The decoded tables, in stored order.
  const std::vector<ZFontGlyph>& Glyphs() const { return m_Glyphs; }
  const std::vector<std::uint32_t>& GlyphCodes() const { return m_GlyphCodes; }
  const std::vector<std::uint32_t>& KerningKeys() const { return m_KerningKeys; }
  const std::vector<std::int32_t>& KerningAmounts() const { return m_KerningAmounts; }

 private:
  bool m_bBound = false;
  std::uint32_t m_nHeader[2] = {0, 0};
  std::uint32_t m_nFontHeight = 0;
  std::uint32_t m_nFontMetric = 0;
  std::vector<std::uint32_t> m_GlyphCodes;  // search keys, parallel to m_Glyphs
  std::vector<ZFontGlyph> m_Glyphs;
  std::vector<std::uint32_t> m_KerningKeys;
  std::vector<std::int32_t> m_KerningAmounts;
  int m_nFallback = -1;  // index of the space's record, else 0; -1 for a font without glyphs
  ZSortedKeyBuckets m_GlyphBuckets;    // by code point
  ZSortedKeyBuckets m_KerningBuckets;  // by the key's top 16 bits
};

// Index of `key` in the ascending array, or -1: a bisection comparing unsigned words. It
// narrows [base, base + n) to one candidate without a branch on the data (the top bit of a key
// orders it like any other bit); inline, as text layout calls it for every glyph and pair.
inline int FindSortedKey(const std::uint32_t* keys, std::uint32_t count, std::uint32_t key) {
  if (count == 0) return -1;
  const std::uint32_t* base = keys;
  std::uint32_t n = count;
  while (n > 1) {
    const std::uint32_t half = n / 2;
    base = base[half] <= key ? base + half : base;
    n -= half;
  }
  return *base == key ? int(base - keys) : -1;
}

inline const ZFontGlyph* ZFontData::FindGlyph(std::uint32_t codePoint) const {
  const int i = m_GlyphBuckets.Find(m_GlyphCodes.data(), std::uint32_t(m_GlyphCodes.size()), codePoint);
  return i < 0 ? nullptr : &m_Glyphs[std::size_t(i)];
}

inline const ZFontGlyph* ZFontData::GetGlyph(std::uint32_t codePoint) const {
  if (const ZFontGlyph* g = FindGlyph(codePoint)) return g;
  return m_nFallback < 0 ? nullptr : &m_Glyphs[std::size_t(m_nFallback)];
}

inline bool ZFontData::FindKerning(std::uint32_t first, std::uint32_t second, std::int32_t& amount) const {
  const int i = m_KerningBuckets.Find(m_KerningKeys.data(), std::uint32_t(m_KerningKeys.size()),
                                      FontKerningKey(first, second));
  amount = i < 0 ? 0 : m_KerningAmounts[std::size_t(i)];
  return i >= 0;
}

}  // namespace vq
