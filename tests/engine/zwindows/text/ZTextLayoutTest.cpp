/*
 * Checks how a string becomes drawable sprites, using a table font whose metrics are known so that
 * positions can be worked out by hand. CountVisibleGlyphs gives the buffer size, and LayoutText
 * fills a sprite array and a texture array in which one index stands for the same glyph.
 * SortSpritesByTexture is tested on arrays of that shape, since it must move both together. The
 * measuring functions are compared with the same advances, with and without kerning.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/zwindows/text/ZTextLayout.h"
#include "tests/engine/zwindows/text/TextTestFont.h"

namespace vq {
namespace {

using primsprite::ZSprite2DRecord;
using testing_text::ZTableFont;

struct Laid {
  std::vector<ZSprite2DRecord> sprites;
  std::vector<std::uint32_t> textures;
  ZTextLayoutResult result;
};

Laid Lay(const ZTextFontSource& font, const char* text, const ZTextStyle& style) {
  Laid laid;
  // Blanks, tabs and line ends take no slot, so n is both the size of the two arrays and the limit
  // handed to LayoutText. For a text of blanks alone it is 0.
  const int n = CountVisibleGlyphs(text);
  laid.sprites.resize(std::size_t(n));
  laid.textures.resize(std::size_t(n));
  laid.result = LayoutText(font, text, style, laid.sprites.data(), laid.textures.data(), n);
  return laid;
}

// Glyph centres: pen x + x offset 1 + width 6 / 2; y: -(y offset 2 + line top + height 10 / 2).
TEST(ZTextLayout, PlacesGlyphsByTabsLinesKerningCellsAndAlignment) {
  ZTableFont font = ZTableFont::Standard();
  font.Kern('A', 'V', 3);
  font.Add('i', ZTableFont::ZGlyph(2, 10, 3, 1));  // odd widths for centring
  struct Case {
    const char* name;
    const char* text;
    ZTextStyle style;
    std::vector<float> x;
    std::vector<float> y;
  };
  // Each case starts from a default style and changes only the fields it is about.
  auto style = [](auto change) {
    ZTextStyle s;
    change(s);
    return s;
  };
  const ZTextStyle plain;
  const Case cases[] = {
      {"tab after one char", "a\tb", plain, {4, 68}, {-7, -7}},
      {"tab at a stop", "aaaaaaaa\tb", plain, {4, 12, 20, 28, 36, 44, 52, 60, 132}, {-7, -7, -7, -7, -7, -7, -7, -7, -7}},
      {"tab width 0 stays", "a\tb", style([](ZTextStyle& s) { s.tabWidth = 0; }), {4, 12}, {-7, -7}},
      {"tab width 10", "a\tb", style([](ZTextStyle& s) { s.tabWidth = 10; }), {4, 14}, {-7, -7}},
      {"kerning subtracted", "AVa", plain, {4, 9, 17}, {-7, -7, -7}},
      {"space breaks the pair", "A V", plain, {4, 17}, {-7, -7}},
      {"return breaks the pair", "A\rV", plain, {4, 12}, {-7, -7}},
      {"letter spacing", "ab", style([](ZTextStyle& s) { s.letterSpacing = 2; }), {4, 14}, {-7, -7}},
      // Cells of 10: a glyph advancing 8 sits 1 pixel further right; no kerning or spacing.
      {"fixed cells", "AV i", style([](ZTextStyle& s) { s.fixedAdvance = 10; s.letterSpacing = 5; }),
       {5, 15, 35.5f}, {-7, -7, -7}},
      {"line feed", "a\nb", plain, {4, 4}, {-7, -22}},
      {"line spacing", "a\nb\nc", style([](ZTextStyle& s) { s.lineSpacing = 3; }), {4, 4, 4}, {-7, -25, -43}},
      // Each line moves by its own width: 16 and 8; centre by half, truncated (11 >> 1 = 5).
      {"right per line", "ab\nc", style([](ZTextStyle& s) { s.alignment = 0x12; }), {-12, -4, -4}, {-7, -7, -22}},
      {"centre per line", "ai\nab", style([](ZTextStyle& s) { s.alignment = 0x14; }), {-1, 5, -4, 4},
       {-7, -7, -22, -22}},
      {"left wins", "ab", style([](ZTextStyle& s) { s.alignment = 0x13; }), {4, 12}, {-7, -7}},
      {"trailing space counts in the width", "a ", style([](ZTextStyle& s) { s.alignment = 0x02; }), {-9}, {-7}},
  };
  for (const Case& c : cases) {
    const Laid laid = Lay(font, c.text, c.style);
    // The count is asserted first because the loop below indexes the sprites by the expected
    // positions.
    ASSERT_EQ(laid.result.glyphs, int(c.x.size())) << c.name;
    for (std::size_t i = 0; i < c.x.size(); ++i) {
      EXPECT_EQ(laid.sprites[i].position.x, c.x[i]) << c.name << " glyph " << i;
      EXPECT_EQ(laid.sprites[i].position.y, c.y[i]) << c.name << " glyph " << i;
      EXPECT_EQ(laid.sprites[i].position.z, 0.0f);
    }
  }
}

TEST(ZTextLayout, SpritesCarryTheGlyphsSizeTexCoordsAndColour) {
  ZTableFont font = ZTableFont::Standard();
  ZFontGlyph icon = ZTableFont::ZGlyph(12, 12, 14, 7);
  icon.icon = 1;
  font.Add(0xE000, icon);
  ZTextStyle style;
  style.colour = 0x80FF0000;
  // The literal is split before b because b is a hex digit and would otherwise be read as part of
  // the last escape.
  const Laid laid = Lay(font, "a\xEE\x80\x80" "b", style);  // a, U+E000, b
  ASSERT_EQ(laid.result.glyphs, 3);
  const ZSprite2DRecord& a = laid.sprites[0];
  EXPECT_EQ(a.width, 6.0f);
  EXPECT_EQ(a.height, 10.0f);
  // Bytes u0 16, v0 32, u1 48, v1 64 in 1/128.
  EXPECT_EQ(a.uLeft, 0.125f);
  EXPECT_EQ(a.uRight, 0.375f);
  // The v pair is exchanged: the top takes v1, 64 / 128, and the bottom v0, 32 / 128.
  EXPECT_EQ(a.vTop, 0.5f);
  EXPECT_EQ(a.vBottom, 0.25f);
  EXPECT_EQ(a.colour, 0x80FF0000u);
  EXPECT_EQ(laid.sprites[1].colour, 0xFFFFFFFFu) << "an icon is drawn untinted";
  EXPECT_EQ(laid.sprites[1].width, 12.0f);
  EXPECT_EQ(laid.sprites[2].colour, 0x80FF0000u);
  // The pen has passed the advance of a, 8, and of the icon, 14; the 4 is b's x offset plus half
  // its width.
  EXPECT_EQ(laid.sprites[2].position.x, 8 + 14 + 4);
  // The result names the texture of the icon glyph, or -1 when the text holds no icon, as checked
  // last.
  EXPECT_EQ(laid.result.iconTexture, 7);
  EXPECT_EQ((std::vector<std::uint32_t>{1, 7, 1}), laid.textures);
  EXPECT_EQ(Lay(font, "ab", style).result.iconTexture, -1);
}

TEST(ZTextLayout, TextsWithoutVisibleGlyphsOrFontLayNothing) {
  const ZTableFont font = ZTableFont::Standard();
  for (const char* text : {"", "   ", "\n\n", " \t \r\n "}) {
    EXPECT_EQ(CountVisibleGlyphs(text), 0) << '"' << text << '"';
    EXPECT_EQ(Lay(font, text, ZTextStyle{}).result.glyphs, 0);
  }
  EXPECT_EQ(CountVisibleGlyphs(nullptr), 0);
  const ZTableFont empty;
  // There is room for one sprite here, so the count of 0 comes from the empty font and not from a
  // full buffer.
  ZSprite2DRecord sprite{};
  std::uint32_t texture = 0;
  EXPECT_EQ(LayoutText(empty, "a", ZTextStyle{}, &sprite, &texture, 1).glyphs, 0) << "a font without glyphs";
}

TEST(ZTextLayout, ALongTextIsCutAtTheGlyphLimit) {
  const ZTableFont font = ZTableFont::Standard();
  std::string text;
  // Every 80th step adds a line feed, which is not counted as a glyph. The text passes the limit
  // only while those line feeds number fewer than the 100 extra steps.
  for (int i = 0; i < kMaxTextGlyphs + 100; ++i) text += (i % 80 == 79) ? "\n" : "a ";
  EXPECT_EQ(CountVisibleGlyphs(text.c_str()), kMaxTextGlyphs);
  const Laid laid = Lay(font, text.c_str(), ZTextStyle{});
  EXPECT_EQ(laid.result.glyphs, kMaxTextGlyphs);
  // A buffer smaller than the text is never overrun.
  std::vector<ZSprite2DRecord> sprites(3);
  std::vector<std::uint32_t> textures(3);
  EXPECT_EQ(LayoutText(font, "abcdef", ZTextStyle{}, sprites.data(), textures.data(), 3).glyphs, 3);
}

TEST(ZTextLayout, SortsSpritesIntoOneRunPerTexture) {
  std::vector<ZSprite2DRecord> sprites(6);
  std::vector<std::uint32_t> textures = {2, 1, 2, 3, 1, 2};
  // The x position records each sprite's starting index, so the order after sorting can be read
  // back from it.
  for (std::size_t i = 0; i < sprites.size(); ++i) sprites[i].position.x = float(i);
  std::vector<ZTextRun> runs;
  SortSpritesByTexture(sprites.data(), textures.data(), 6, runs);
  ASSERT_EQ(runs.size(), 3u);
  // Each row is texture, first index and count. Texture 2 stood at indices 0, 2 and 5, and its run
  // begins at 2, after the two sprites of texture 1.
  const int expected[][3] = {{1, 0, 2}, {2, 2, 3}, {3, 5, 1}};
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(runs[i].texture, std::uint32_t(expected[i][0]));
    EXPECT_EQ(runs[i].first, expected[i][1]);
    EXPECT_EQ(runs[i].count, expected[i][2]);
  }
  // The records move with their textures, in text order within a texture.
  std::vector<float> order;
  for (const ZSprite2DRecord& s : sprites) order.push_back(s.position.x);
  EXPECT_EQ(order, (std::vector<float>{1, 4, 0, 2, 5, 3}));
  EXPECT_EQ(textures, (std::vector<std::uint32_t>{1, 1, 2, 2, 2, 3}));

  // The vector still holds three runs from the call above, so a sort of nothing has to clear it.
  SortSpritesByTexture(sprites.data(), textures.data(), 0, runs);
  EXPECT_TRUE(runs.empty());
}

TEST(ZTextLayout, MeasuresAdvancesAndLineHeight) {
  ZTableFont font = ZTableFont::Standard();
  font.Kern('A', 'V', 3);
  EXPECT_EQ(MeasureChars(font, "AV a", 4), 8 + 8 + 5 + 8);
  EXPECT_EQ(MeasureChars(font, "AV a", 2), 16);
  EXPECT_EQ(MeasureChars(font, "AV", 10), 16) << "stops at the end of the text";
  // MeasurePrefix takes the kerning of 3 off the pair A, V, while MeasureChars above adds plain
  // advances.
  EXPECT_EQ(MeasurePrefix(font, "AV a", 4), 8 + 8 - 3 + 5 + 8);
  EXPECT_EQ(MeasurePrefix(font, "A VA", 4), 8 + 5 + 8 + 8) << "the space ends the pair";
  EXPECT_EQ(MeasurePrefix(font, "AV", 1), 8);
  EXPECT_EQ(TextLineHeight(font, 0), 15);
  EXPECT_EQ(TextLineHeight(font, -2), 13);
  // The line height follows the line base of the space glyph, so replacing that one entry changes
  // it for the whole font.
  font.Add(' ', ZTableFont::ZGlyph(0, 0, 5, 1)).lineBase = 11;
  EXPECT_EQ(TextLineHeight(font, 0), 16) << "1.5 x 11 truncated";
}

}  // namespace
}  // namespace vq
