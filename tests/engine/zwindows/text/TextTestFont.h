// A font made in the test: glyphs and kerning pairs in maps, looked up as a font blob is (a
// missing code point answers with the space, else the first glyph).
#pragma once

#include <cstdint>
#include <map>

#include "engine/zwindows/text/ZTextLayout.h"

namespace vq::testing_text {

class ZTableFont : public ZTextFontSource {
 public:
  // Letters and digits: width 6, height 10, x offset 1, y offset 2, advance 8, on texture 1;
  // the space advances 5 with a line-height base of 10 (lines of 15 pixels).
  static ZTableFont Standard() {
    ZTableFont font;
    font.Add(' ', ZGlyph(0, 0, 5, 1)).lineBase = 10;
    for (std::uint32_t c = '0'; c <= 'z'; ++c) {
      if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) font.Add(c, ZGlyph(6, 10, 8, 1));
    }
    return font;
  }

  static ZFontGlyph ZGlyph(std::uint8_t width, std::uint8_t height, std::int8_t advance, std::uint32_t texture) {
    ZFontGlyph g;
    g.texture = texture;
    g.width = width;
    g.height = height;
    g.xOffset = 1;
    g.yOffset = 2;
    g.advance = advance;
    g.uLeft = 16;
    g.vBottom = 32;
    g.uRight = 48;
    g.vTop = 64;
    return g;
  }

  ZFontGlyph& Add(std::uint32_t cp, ZFontGlyph g) {
    g.codePoint = cp;
    return m_glyphs[cp] = g;
  }
  void Kern(std::uint32_t first, std::uint32_t second, std::int32_t amount) { m_kerning[{first, second}] = amount; }

  const ZFontGlyph* Glyph(std::uint32_t cp) const override {
    auto it = m_glyphs.find(cp);
    if (it == m_glyphs.end()) it = m_glyphs.find(32);
    if (it == m_glyphs.end()) it = m_glyphs.begin();
    return it == m_glyphs.end() ? nullptr : &it->second;
  }
  std::int32_t Kerning(std::uint32_t first, std::uint32_t second) const override {
    auto it = m_kerning.find({first, second});
    return it == m_kerning.end() ? 0 : it->second;
  }

 private:
  std::map<std::uint32_t, ZFontGlyph> m_glyphs;
  std::map<std::pair<std::uint32_t, std::uint32_t>, std::int32_t> m_kerning;
};

}  // namespace vq::testing_text
