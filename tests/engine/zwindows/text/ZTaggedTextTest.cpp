#include "engine/zwindows/text/ZTaggedText.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/engine/zwindows/text/TextTestFont.h"

namespace vq {
namespace {

using testing_text::ZTableFont;

// The standard table font with lines of 30 pixels (the default line adjustment of -10 makes
// the line advance 20): letters advance 8, the space 5, (a, b) kerned by 2. The second font
// advances its letters 12 and draws Latin-1 letters too.
struct TaggedFonts {
  TaggedFonts() {
    first = ZTableFont::Standard();
    first.Add(' ', ZTableFont::ZGlyph(0, 0, 5, 1)).lineBase = 20;
    first.Kern('a', 'b', 2);
    second = ZTableFont::Standard();
    second.Add(' ', ZTableFont::ZGlyph(0, 0, 5, 1)).lineBase = 20;
    for (std::uint32_t c = 'a'; c <= 'z'; ++c) second.Add(c, ZTableFont::ZGlyph(6, 10, 12, 2));
    for (std::uint32_t c = 0xC0; c <= 0xFF; ++c) {
      first.Add(c, ZTableFont::ZGlyph(6, 10, 8, 1));
      second.Add(c, ZTableFont::ZGlyph(6, 10, 12, 2));
    }
    first.Add(0x178, ZTableFont::ZGlyph(6, 10, 8, 1));
  }
  ZTableFont first, second;
};

class RecordingTaggedPictures : public ZTaggedPictureSource {
 public:
  bool Find(const char* path, float& width, float& height) override {
    if (std::string(path) != "pics/photo") return false;
    width = 20.0f;
    height = pictureHeight;
    return true;
  }
  void Place(const char* path, float left, float top) override {
    placed = path;
    x = left;
    y = top;
  }
  float pictureHeight = 20.0f;
  std::string placed;
  float x = -1.0f, y = -1.0f;
};

struct TaggedLaid {
  bool ok = false;
  ZTaggedTextLayout layout;
  // The code points as text (0xFFFFFFFF as '?', others above 0xFF as '#').
  std::string Codes() const {
    std::string s;
    for (const ZTaggedGlyph& g : layout.glyphs) {
      s += g.codePoint == kTaggedBadTag ? '?' : g.codePoint > 0xFF ? '#' : char(g.codePoint);
    }
    return s;
  }
  std::vector<float> Xs() const {
    std::vector<float> xs;
    for (const ZTaggedGlyph& g : layout.glyphs) xs.push_back(g.x);
    return xs;
  }
  std::vector<float> Ys() const {
    std::vector<float> ys;
    for (const ZTaggedGlyph& g : layout.glyphs) ys.push_back(g.y);
    return ys;
  }
};

TaggedLaid LayTagged(const std::string& text, ZTaggedPictureSource* pictures = nullptr, int fontCount = 2) {
  static const TaggedFonts fonts;
  const ZTextFontSource* set[2] = {&fonts.first, &fonts.second};
  TaggedLaid laid;
  laid.ok = LayoutTaggedText(set, fontCount, text.c_str(), pictures, laid.layout);
  return laid;
}

TEST(TaggedTextTest, TagsPlaceGlyphsWhereWorkedOut) {
  const struct {
    const char* text;
    const char* codes;
    std::vector<float> xs;
    std::vector<float> ys;
  } kCases[] = {
      // Blanks collapse into one space of 5; kerning (a, b) takes 2 off.
      {"ab \n\t c", "abc", {0, 6, 19}, {0, 0, 0}},
      {"<KERN 10>ab", "ab", {0, 7}, {0, 0}},
      {"<KERN 10><KERN=-20></KER>ab", "ab", {0, 7}, {0, 0}},
      {"<KERN 10></KER>ab", "ab", {0, 6}, {0, 0}},
      // A break advances 30 - 10; an empty line advances the space's line height too.
      {"cd<BR>e", "cde", {0, 8, 0}, {0, 0, 20}},
      {"c<br><BR>e", "ce", {0, 0}, {0, 40}},
      {"<LINE 0>c<BR>e", "ce", {0, 0}, {0, 30}},
      {"c<TAB>d", "cd", {0, 50}, {0, 0}},
      {"<TABS 30>c<TAB>d<TAB>e", "cde", {0, 30, 60}, {0, 0, 0}},
      {"<LT>c<GT>", "<c>", {0, 5, 13}, {0, 0, 0}},
      // A blank before a comma or full stop takes no room; a line may break after them.
      {"c ,d .e", "c,d.e", {0, 8, 13, 21, 26}, {0, 0, 0, 0, 0}},
      {"c<!-- d <COLO 0> -->e", "ce", {0, 8}, {0, 0}},
      {"<FONT 2>cd</FON>c", "cdc", {0, 12, 24}, {0, 0, 0}},
      {"<INDE 7>c<BR>d</IND><BR>e", "cde", {7, 7, 0}, {0, 20, 40}},
      // Conditional text: dropped once the line counter passes n.
      {"<BEFO 1>c</BEF>d<BR><BEFO 1>e</BEF>f", "cdf", {0, 8, 0}, {0, 0, 20}},
      // Unknown and unterminated tags yield the stand-in character and go on.
      {"c<ZORK>d", "c?d", {0, 8, 13}, {0, 0, 0}},
      {"c<CO", "c?CO", {0, 8, 13, 21}, {0, 0, 0, 0}},
      {"c<!-- d", "cNon-terminated<!--", {}, {}},
      {" \n\t ", "", {}, {}},
      // Justification: right and centre of the last line, against a width of 100.
      {"<WIDT 100><JUST right>cd", "cd", {84, 92}, {0, 0}},
      {"<WIDT 100><JUST=\"Center\">cd", "cd", {42, 50}, {0, 0}},
      {"<WIDT 100><JUST bogus>cd", "cd", {0, 8}, {0, 0}},
      // Wrapping: the word that passes the edge moves to the next line's margin.
      {"<WIDT 40>ccc ddd", "cccddd", {0, 8, 16, 0, 8, 16}, {0, 0, 0, 20, 20, 20}},
      {"<WIDT 40><INDE 4>ccc ddd", "cccddd", {4, 12, 20, 4, 12, 20}, {0, 0, 0, 20, 20, 20}},
      {"<WIDT 40>ccc-ddd", "ccc-ddd", {0, 8, 16, 24, 0, 8, 16}, {0, 0, 0, 0, 20, 20, 20}},
      // A column block of 50: the third line starts a column right of the first, 30 + 10 on.
      {"<WIDT 40><AUTO 50>cc<BR>dd<BR>ee</AUT>f", "ccddeef", {0, 8, 0, 8, 40, 48, 0}, {0, 0, 20, 20, 0, 0, 50}},
      {"<WIDT 40><GUTT 0><AUTO 50>c<BR>d<BR>e</AUT>", "cde", {0, 0, 40}, {0, 20, 0}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.text);
    const TaggedLaid laid = LayTagged(c.text);
    ASSERT_TRUE(laid.ok) << laid.layout.error;
    EXPECT_EQ(laid.Codes(), c.codes);
    if (!c.xs.empty()) {
      EXPECT_EQ(laid.Xs(), c.xs);
      EXPECT_EQ(laid.Ys(), c.ys);
    }
  }
}

TEST(TaggedTextTest, ColourTagsPushAndPop) {
  const struct {
    const char* text;
    std::vector<std::uint32_t> colours;
  } kCases[] = {
      {"c<COLO FF0000>d</COL>e", {0xFF000000u, 0xFFFF0000u, 0xFF000000u}},
      {"<COLO=FF0000>c", {0xFFFF0000u}},
      {"<COLO 80FF0000>c", {0x80FF0000u}},
      {"<COLO  FF0000>c", {0x00FF0000u}},  // the second blank counts as a seventh character
      {"<COLO 1><COLO 2></COL>c</COL></COL></COL>d", {0xFF000001u, 0xFF000000u}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.text);
    const TaggedLaid laid = LayTagged(c.text);
    ASSERT_TRUE(laid.ok) << laid.layout.error;
    std::vector<std::uint32_t> colours;
    for (const ZTaggedGlyph& g : laid.layout.glyphs) colours.push_back(g.colour);
    EXPECT_EQ(colours, c.colours);
  }
}

TEST(TaggedTextTest, CapitalsFollowTheirModeThroughOurOwnTable) {
  const struct {
    const char* text;
    const char* codes;
  } kCases[] = {
      {"<CAPS all>ab</CAP>c", "ABc"},
      {"<CAPS word>ab cd", "AbCd"},
      {"<CAPS next>ab cd", "Abcd"},
      {"<CAPS line>ab cd<BR>ef", "AbcdEf"},
      {"<CAPS nonsense>ab", "ab"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.text);
    const TaggedLaid laid = LayTagged(c.text);
    ASSERT_TRUE(laid.ok) << laid.layout.error;
    EXPECT_EQ(laid.Codes(), c.codes);
  }
  const TaggedLaid latin = LayTagged("<CAPS all>\xC3\xA9\xC3\xBF\xC3\xB7");
  ASSERT_EQ(latin.layout.glyphs.size(), 3u);
  EXPECT_EQ(latin.layout.glyphs[0].codePoint, 0xC9u);
  EXPECT_EQ(latin.layout.glyphs[1].codePoint, 0x178u);
  EXPECT_EQ(latin.layout.glyphs[2].codePoint, 0xF7u) << "the division sign has no capital";
}

TEST(TaggedTextTest, FillSpreadsTheFreeSpaceOverGapsAndGlyphs) {
  const TaggedLaid laid = LayTagged("<WIDT 40><JUST fill>cc cc cc");
  ASSERT_TRUE(laid.ok) << laid.layout.error;
  ASSERT_EQ(laid.Codes(), "cccccc");
  // The first line holds 37 pixels of content: 3 free, 2.4 to the one gap and 0.6 stretched.
  const float stretch = 1.0f + 0.6f / 37.0f;
  const float expected[] = {0.0f, 8.0f * stretch, 21.0f * stretch + 2.4f, 29.0f * stretch + 2.4f, 0.0f, 8.0f};
  for (int i = 0; i < 6; ++i) EXPECT_NEAR(laid.layout.glyphs[std::size_t(i)].x, expected[i], 1e-3f) << i;
  // Fill leaves the last line alone.
  EXPECT_EQ(laid.layout.glyphs[4].y, 20.0f);
}

TEST(TaggedTextTest, PicturesArePlacedAndTextFlowsAroundThem) {
  const struct {
    const char* text;
    float x, y;              // where the picture goes
    const char* codes;
    std::vector<float> xs;   // of the text
    std::vector<float> ys;
  } kCases[] = {
      // Left: the lines beside it start past its width and borders.
      {"<WIDT 100><IMG SRC=pics/photo ALIGN=Left BORDER=2>c<BR>d<BR>e", 2, 2, "cde", {24, 24, 0}, {0, 20, 40}},
      {"<WIDT 100><IMG SRC=\"pics/photo\" ALIGN=left BORDER=1,2,3>c", 1, 3, "c", {23}, {0}},
      // Right (the default): the lines beside it end before it.
      {"<WIDT 100><IMG SRC=pics/photo BORDER=1,2>cc", 78, 2, "cc", {0, 8}, {0, 0}},
      {"<WIDT 60><IMG SRC=pics/photo BORDER=5>ccc dd", 35, 5, "cccdd", {0, 8, 16, 0, 8}, {0, 0, 0, 20, 20}},
      {"<WIDT 100><IMG SRC=pics/photo BORDER>c", 72, 8, "c", {0}, {0}},
      {"<WIDT 100><IMG SRC=pics/photo BORDER=\"\">c", 80, 0, "c", {0}, {0}},
      // Column: centred, and the next line goes below it.
      {"<WIDT 100><IMG SRC=pics/photo ALIGN=Column>c<BR>d", 40, 0, "cd", {0, 0}, {0, 20}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.text);
    RecordingTaggedPictures pictures;
    const TaggedLaid laid = LayTagged(c.text, &pictures);
    ASSERT_TRUE(laid.ok) << laid.layout.error;
    EXPECT_EQ(pictures.placed, "pics/photo");
    EXPECT_EQ(pictures.x, c.x);
    EXPECT_EQ(pictures.y, c.y);
    EXPECT_EQ(laid.Codes(), c.codes);
    EXPECT_EQ(laid.Xs(), c.xs);
    EXPECT_EQ(laid.Ys(), c.ys);
  }
  // A tall column picture: the line after it starts at its bottom.
  RecordingTaggedPictures tall;
  tall.pictureHeight = 50.0f;
  const TaggedLaid below = LayTagged("<IMG SRC=pics/photo ALIGN=Column>c<BR>d", &tall);
  ASSERT_TRUE(below.ok);
  EXPECT_EQ(below.Ys(), (std::vector<float>{0, 50}));
  // An unknown picture places nothing.
  RecordingTaggedPictures none;
  EXPECT_TRUE(LayTagged("<IMG SRC=nothing>c", &none).ok);
  EXPECT_EQ(none.placed, "");
}

std::string RepeatPiece(const std::string& piece, int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += piece;
  return s;
}

TEST(TaggedTextTest, BadMarkupEndsTheLayoutWithItsMessage) {
  const struct {
    std::string text;
    const char* message;
  } kCases[] = {
      {"<FONT 7>c", "Trying to use font no. 7, which doesn't exist"},
      {"<FONT 3>c", "Trying to use font no. 3, which doesn't exist"},
      {"<FONT 0>c", "Trying to use font no. 0, which doesn't exist"},
      {"\xFF\xFE" "c", "Text is unicode (must be UTF-8)"},
      {RepeatPiece("<COLO 1>", 16) + "c", "Too many nested <COLO> tags (at most 16)"},
      {RepeatPiece("<AUTO 9>", 16) + "c", "Too many nested <AUTO> tags (at most 16)"},
      {"<WIDT 100000>" + RepeatPiece("c ", 129), "Too many words on a line (at most 128)"},
      {"<WIDT 100000>" + std::string(255, 'c'), "Line longer than 254 characters"},
      {"<TABS 0>c", "Tab spacing 0 is not allowed"},
      {"<TABS -5>c", "Tab spacing -5 is not allowed"},
      {"<WIDT abc>c", "Tag <WIDT> needs a number"},
      {"<WIDT 99999999999>c", "Tag <WIDT> has a damaged number"},
      {"<COLO 1FFFFFFFF>c", "Tag <COLO> has a damaged number"},
      {"<AUTO -4>c", "Column height -4 is not allowed"},
      {"<" + std::string(127, 'X') + ">c", "Internal error: tag word longer than 126 characters"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.text.substr(0, 40));
    const TaggedLaid laid = LayTagged(c.text);
    EXPECT_FALSE(laid.ok);
    EXPECT_EQ(laid.layout.error, c.message);
    EXPECT_TRUE(laid.layout.glyphs.empty());
  }
  // Just within the limits: 15 pushes on the bottom entry, 128 words, 254 characters.
  EXPECT_TRUE(LayTagged(RepeatPiece("<COLO 1>", 15) + "c").ok);
  EXPECT_TRUE(LayTagged("<WIDT 100000>" + RepeatPiece("c ", 128)).ok);
  EXPECT_TRUE(LayTagged("<WIDT 100000>" + std::string(254, 'c')).ok);
  EXPECT_TRUE(LayTagged("<" + std::string(126, 'X') + ">c").ok);
  // Font 2 exists only in a set of two.
  EXPECT_FALSE(LayTagged("<FONT 2>c", nullptr, 1).ok);
}

}  // namespace
}  // namespace vq
