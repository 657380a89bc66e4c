/*
 * Checks WrapText, which copies a text into a string with line feeds put in where the next glyph
 * would pass the width, and reports the number of lines. The font has round advances, so each
 * expected break follows from adding tens and fives.
 */
#include <gtest/gtest.h>

#include <string>

#include "engine/zwindows/text/ZTextWrap.h"
#include "tests/engine/zwindows/text/TextTestFont.h"

namespace vq {
namespace {

using testing_text::ZTableFont;

// Letters advance 10 and spaces 5 in this font.
ZTableFont WrapFont() {
  ZTableFont font;
  font.Add(' ', ZTableFont::ZGlyph(0, 0, 5, 1)).lineBase = 10;
  for (std::uint32_t c = 'a'; c <= 'z'; ++c) font.Add(c, ZTableFont::ZGlyph(8, 10, 10, 1));
  font.Add(0xE9, ZTableFont::ZGlyph(8, 10, 10, 1));  // é, two bytes of UTF-8
  return font;
}

TEST(ZTextWrap, BreaksLinesAtWordsOrHardAtTheWidth) {
  const ZTableFont font = WrapFont();
  const std::string b24(24, 'b'), b25(25, 'b');
  struct Case {
    const char* name;
    std::string text;
    std::int32_t width;
    float scale;
    std::string expected;
    std::int32_t lines;
  };
  // In a width of 60, hello and the space take 55 and the w would reach 65, so the line breaks at
  // the space. The scale multiplies the width: 30 at scale 2 gives the same 60. With 24 letters
  // after "x " the last one overflows at 15 + 240 = 255 against 245.
  const Case cases[] = {
      {"fits", "hello world", 200, 1.0f, "hello world", 1},
      {"breaks at the space before", "hello world", 60, 1.0f, "hello\nworld", 2},
      {"breaks at the overflowing space", "hello world", 50, 1.0f, "hello\nworld", 2},
      {"scaled budget", "hello world", 30, 2.0f, "hello\nworld", 2},
      {"hard break", "abcdefghij", 35, 1.0f, "abc\ndef\nghi\nj", 4},
      {"line feeds kept", "ab\ncd\n\nef", 100, 1.0f, "ab\ncd\n\nef", 4},
      {"carriage return and line feed", "ab\r\ncd", 100, 1.0f, "ab\ncd", 2},
      {"line feed after the break taken", "hello \nworld", 50, 1.0f, "hello\nworld", 2},
      {"tab breaks", "ab\tcd", 25, 1.0f, "ab\ncd", 2},
      {"code points, not bytes", "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9", 25, 1.0f, "\xC3\xA9\xC3\xA9\n\xC3\xA9\xC3\xA9", 2},
      // The space 24 code points back from the overflow is still found; 25 back is not.
      {"word of 24 after a space", "x " + b24, 5 + 10 * 24, 1.0f, "x\n" + b24, 2},
      {"word of 25 after a space", "x " + b25, 5 + 10 * 25, 1.0f, "x " + b24 + "\nb", 2},
  };
  for (const Case& c : cases) {
    // Both outputs start with values no case expects, so a call that leaves either untouched is
    // noticed.
    std::string out = "old";
    std::int32_t lines = -1;
    EXPECT_TRUE(WrapText(out, c.text.c_str(), lines, font, c.width, c.scale)) << c.name;
    EXPECT_EQ(out, c.expected) << c.name;
    EXPECT_EQ(lines, c.lines) << c.name;
  }
}

TEST(ZTextWrap, FailsWhenNothingFitsAndLeavesTextAloneWithoutAWidth) {
  const ZTableFont font = WrapFont();
  std::string out = "old";
  std::int32_t lines = 7;
  // One letter needs 10, so a width of 9 can hold nothing: the call fails and the old text is
  // cleared.
  EXPECT_FALSE(WrapText(out, "abc", lines, font, 9, 1.0f));
  EXPECT_EQ(out, "");
  // A line end where nothing fits is no failure.
  EXPECT_TRUE(WrapText(out, "\nab", lines, font, 20, 1.0f));
  EXPECT_EQ(out, "\nab");

  // With no width or a null text the call returns true yet writes neither output, so true does not
  // mean that out was filled.
  out = "old";
  lines = 7;
  EXPECT_TRUE(WrapText(out, "abc", lines, font, 0, 1.0f));
  EXPECT_TRUE(WrapText(out, nullptr, lines, font, 100, 1.0f));
  EXPECT_EQ(out, "old");
  EXPECT_EQ(lines, 7);
}

}  // namespace
}  // namespace vq
