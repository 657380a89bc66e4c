/*
 * Serialises a font description into the block that ZFontData::Bind reads. Glyphs and kerning
 * pairs are copied and sorted first, so the caller may list them in any order, and duplicates are
 * refused before the output is touched.
 */
#include "engine/zwindows/font/ZFontDataWriter.h"

#include <algorithm>

#include "common/basic/ZByteOrder.h"

namespace vq {

bool WriteFontData(const ZFontDataDesc& desc, std::vector<std::uint8_t>& out, std::string& error) {
  std::vector<ZFontGlyph> glyphs = desc.glyphs;
  std::sort(glyphs.begin(), glyphs.end(),
            [](const ZFontGlyph& a, const ZFontGlyph& b) { return a.codePoint < b.codePoint; });
  for (std::size_t i = 1; i < glyphs.size(); ++i)
    if (glyphs[i - 1].codePoint == glyphs[i].codePoint) {
      error = "the code point " + std::to_string(glyphs[i].codePoint) + " has two glyphs";
      return false;
    }
  struct Keyed {
    std::uint32_t key;
    std::int32_t amount;
  };
  std::vector<Keyed> pairs;
  pairs.reserve(desc.kerning.size());
  // Sorting and searching go by this combined key: code points 65 and 86 give 0x00410056.
  for (const ZFontKerningPair& k : desc.kerning) pairs.push_back({FontKerningKey(k.first, k.second), k.amount});
  std::sort(pairs.begin(), pairs.end(), [](const Keyed& a, const Keyed& b) { return a.key < b.key; });
  // Different pairs can collide once a code point exceeds 16 bits: (1, 0) and (0, 0x10000) both
  // give 0x10000. Bind would reject equal keys.
  for (std::size_t i = 1; i < pairs.size(); ++i)
    if (pairs[i - 1].key == pairs[i].key) {
      error = "two kerning pairs share the key " + std::to_string(pairs[i].key);
      return false;
    }

  // The full size is set once, so the write pointer stays valid throughout.
  out.assign(ZFontData::kHeaderSize + glyphs.size() * ZFontData::kGlyphSize + pairs.size() * ZFontData::kKerningSize,
             0);
  std::uint8_t* p = out.data();
  StoreLE32(p, desc.headerWords[0]);
  StoreLE32(p + 4, desc.headerWords[1]);
  StoreLE32(p + 8, std::uint32_t(glyphs.size()));
  StoreLE32(p + 12, desc.fontHeight);
  StoreLE32(p + 16, std::uint32_t(pairs.size()));
  StoreLE32(p + 20, desc.fontMetric);
  p += ZFontData::kHeaderSize;
  for (const ZFontGlyph& g : glyphs) {
    StoreLE32(p, g.codePoint);
    StoreLE32(p + 4, g.texture);
    p[8] = std::uint8_t(g.uLeft);
    p[9] = std::uint8_t(g.vBottom);
    p[10] = std::uint8_t(g.uRight);
    p[11] = std::uint8_t(g.vTop);
    p[12] = g.width;
    p[13] = g.height;
    p[14] = std::uint8_t(g.xOffset);
    p[15] = std::uint8_t(g.yOffset);
    p[16] = std::uint8_t(g.advance);
    p[17] = std::uint8_t(g.lineBase);
    p[18] = g.icon;
    p[19] = g.reserved;
    p += ZFontData::kGlyphSize;
  }
  for (const Keyed& k : pairs) {
    StoreLE32(p, k.key);
    // A negative amount keeps its bits: -2 is stored as 0xFFFFFFFE and Bind's cast restores it.
    StoreLE32(p + 4, std::uint32_t(k.amount));
    p += ZFontData::kKerningSize;
  }
  return true;
}

}  // namespace vq
