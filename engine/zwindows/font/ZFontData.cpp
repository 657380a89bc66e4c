/*
 * Decodes a font block into sorted arrays and builds the bucket indexes that narrow later
 * look-ups. Bind empties the font, checks sizes, decodes into local arrays while checking order,
 * and moves them into the members once everything has passed. A failure at any check therefore
 * leaves the cleared state.
 */
#include "engine/zwindows/font/ZFontData.h"

#include <algorithm>

#include "common/basic/ZByteOrder.h"

namespace vq {

void ZSortedKeyBuckets::Build(const std::uint32_t* keys, std::uint32_t count, unsigned shift) {
  m_nShift = std::min(shift, 24u);
  // Bucket b begins at the first key of a bucket b or above.
  std::uint32_t i = 0;
  // One entry past the last bucket is filled, as Find takes a bucket's end from the next start.
  // Keys 65, 66, 300 with shift 0 give start[65] = 0, start[66] = 1 and start[67] = 2, so key 66
  // is sought in [1, 2).
  for (std::uint32_t b = 0; b <= kBuckets; ++b) {
    // Needs 64 bits: bucket 256 at shift 24 begins at 2^32.
    const std::uint64_t lowest = std::uint64_t(b) << m_nShift;
    while (i < count && keys[i] < lowest) ++i;
    m_nStart[b] = i;
  }
}

void ZFontData::Clear() {
  m_bBound = false;
  m_nHeader[0] = m_nHeader[1] = 0;
  m_nFontHeight = m_nFontMetric = 0;
  m_GlyphCodes.clear();
  m_Glyphs.clear();
  m_KerningKeys.clear();
  m_KerningAmounts.clear();
  m_nFallback = -1;
  // Rebuilding over no keys zeroes the starts, so a look-up in an empty font never indexes with
  // old positions.
  m_GlyphBuckets.Build(nullptr, 0, 0);
  m_KerningBuckets.Build(nullptr, 0, 16);
}

bool ZFontData::Bind(const std::uint8_t* data, std::uint32_t size, std::string& error) {
  Clear();
  if (!data || size < kHeaderSize) {
    error = "the font data holds " + std::to_string(data ? size : 0) + " bytes, less than its " +
            std::to_string(kHeaderSize) + "-byte header";
    return false;
  }
  const std::uint32_t glyphs = LoadLE32(data + 8);
  const std::uint32_t pairs = LoadLE32(data + 16);
  // Summed in 64 bits because 0x10000000 glyphs of 20 bytes would wrap to 0x40000000 in 32. It
  // also precedes the allocations sized by these counts.
  const std::uint64_t need =
      std::uint64_t(kHeaderSize) + std::uint64_t(glyphs) * kGlyphSize + std::uint64_t(pairs) * kKerningSize;
  if (need > size) {
    error = "the font data holds " + std::to_string(size) + " bytes, too few for its " + std::to_string(glyphs) +
            " glyphs and " + std::to_string(pairs) + " kerning pairs (" + std::to_string(need) + " bytes)";
    return false;
  }
  std::vector<std::uint32_t> codes(glyphs);
  std::vector<ZFontGlyph> records(glyphs);
  const std::uint8_t* p = data + kHeaderSize;
  for (std::uint32_t i = 0; i < glyphs; ++i, p += kGlyphSize) {
    ZFontGlyph& g = records[i];
    g.codePoint = LoadLE32(p);
    g.texture = LoadLE32(p + 4);
    g.uLeft = std::int8_t(p[8]);
    g.vBottom = std::int8_t(p[9]);
    g.uRight = std::int8_t(p[10]);
    g.vTop = std::int8_t(p[11]);
    g.width = p[12];
    g.height = p[13];
    g.xOffset = std::int8_t(p[14]);
    g.yOffset = std::int8_t(p[15]);
    g.advance = std::int8_t(p[16]);
    g.lineBase = std::int8_t(p[17]);
    g.icon = p[18];
    g.reserved = p[19];
    codes[i] = g.codePoint;
    // Equal neighbours are refused too, so a code point has one record.
    if (i > 0 && codes[i - 1] >= codes[i]) {
      error = "the font's glyph " + std::to_string(i) + " (code point " + std::to_string(codes[i]) +
              ") is out of code point order";
      return false;
    }
  }
  std::vector<std::uint32_t> keys(pairs);
  std::vector<std::int32_t> amounts(pairs);
  for (std::uint32_t i = 0; i < pairs; ++i, p += kKerningSize) {
    keys[i] = LoadLE32(p);
    amounts[i] = std::int32_t(LoadLE32(p + 4));
    if (i > 0 && keys[i - 1] >= keys[i]) {
      error = "the font's kerning pair " + std::to_string(i) + " is out of key order";
      return false;
    }
  }
  m_nHeader[0] = LoadLE32(data);
  m_nHeader[1] = LoadLE32(data + 4);
  m_nFontHeight = LoadLE32(data + 12);
  m_nFontMetric = LoadLE32(data + 20);
  m_GlyphCodes = std::move(codes);
  m_Glyphs = std::move(records);
  m_KerningKeys = std::move(keys);
  m_KerningAmounts = std::move(amounts);
  m_GlyphBuckets.Build(m_GlyphCodes.data(), glyphs, 0);
  m_KerningBuckets.Build(m_KerningKeys.data(), pairs, 16);
  // A missing space gives -1, which max turns into the first record.
  if (!m_Glyphs.empty()) m_nFallback = std::max(0, FindSortedKey(m_GlyphCodes.data(), glyphs, kSpace));
  m_bBound = true;
  return true;
}

}  // namespace vq
