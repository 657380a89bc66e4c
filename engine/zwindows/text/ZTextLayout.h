// Text layout: UTF-8 text to glyph sprites of a font, the pure part of the text objects.
//
// The pen moves in whole pixels: x to the right from 0, the line top y downwards from 0. A
// sprite's centre is (pen x + glyph x offset + width / 2, -(glyph y offset + line top +
// height / 2)): screen y grows downwards, the sprite's y upwards. Tabs, line feeds, carriage
// returns and spaces move the pen and make no sprite; every other code point makes one, up to
// kMaxTextGlyphs (the rest of a longer text is dropped). Kerning applies between consecutive
// glyphs of proportional text; a tab, line feed, carriage return or space breaks the pair.
// A line is 1.5 times the line-height base of the font's space glyph, truncated, plus the
// extra line spacing.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/drawing/prim/ZPrimSprites.h"
#include "engine/zwindows/font/ZFontData.h"

namespace vq {

// The most glyph sprites one text object holds.
constexpr int kMaxTextGlyphs = 4999;
// Fixed advance meaning proportional text.
constexpr std::uint8_t kProportionalAdvance = 255;

// What the layout asks of a font.
class ZTextFontSource {
 public:
  virtual ~ZTextFontSource() = default;
  // The glyph of a code point; a font answers with a stand-in glyph (its space, else its first)
  // for a code point it lacks, and null only when it has no glyphs at all.
  virtual const ZFontGlyph* Glyph(std::uint32_t codePoint) const = 0;
  // Pixels the pen moves back between the two glyphs (0 for an unkerned pair).
  virtual std::int32_t Kerning(std::uint32_t first, std::uint32_t second) const = 0;
};

struct ZTextStyle {
  std::uint32_t colour = 0xFFFFFFFF;  // ARGB of ordinary glyphs
  std::uint8_t alignment = 0x11;      // low nibble: 1 left, 2 right, 4 centre
  std::uint8_t tabWidth = 64;         // tab stop spacing; 0 = tabs do not move the pen
  std::uint8_t fixedAdvance = kProportionalAdvance;  // else the width of every cell
  std::int8_t letterSpacing = 0;      // after every glyph of proportional text
  std::int8_t lineSpacing = 0;        // added to every line advance
};

struct ZTextLayoutResult {
  int glyphs = 0;                     // sprites written
  std::int64_t iconTexture = -1;      // page texture of the icon glyph laid out last, -1 none
};

// The number of sprites the text makes: its code points other than tab, line feed, carriage
// return and space, at most kMaxTextGlyphs.
int CountVisibleGlyphs(const char* utf8);

// Lays the text out into sprites[0..capacity) and the glyph page texture of each sprite into
// textures[]; stops after capacity sprites. Without a font glyph (an empty font) nothing is
// laid out.
ZTextLayoutResult LayoutText(const ZTextFontSource& font, const char* utf8, const ZTextStyle& style,
                             primsprite::ZSprite2DRecord* sprites, std::uint32_t* textures, int capacity);

// A run of sprites sharing one glyph page texture.
struct ZTextRun {
  std::uint32_t texture = 0;
  int first = 0;
  int count = 0;
};

// Puts the sprites in the order of their textures (stable: the text's order within one
// texture), the textures with them, and lists the runs in texture order.
void SortSpritesByTexture(primsprite::ZSprite2DRecord* sprites, std::uint32_t* textures, int count,
                          std::vector<ZTextRun>& runs);

// trunc(1.5 x the space glyph's line-height base) + lineSpacing; lineSpacing without glyphs.
std::int32_t TextLineHeight(const ZTextFontSource& font, std::int32_t lineSpacing);
// The advances of the first n code points summed, without kerning or letter spacing.
std::int32_t MeasureChars(const ZTextFontSource& font, const char* utf8, int n);
// The advances of the first n code points less the kerning of each pair (a space ends a pair),
// without letter spacing.
std::int32_t MeasurePrefix(const ZTextFontSource& font, const char* utf8, int n);

}  // namespace vq
