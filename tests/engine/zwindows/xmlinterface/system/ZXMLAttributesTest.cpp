/*
 * Pins down how typed values are read out of an attribute list, a flat array of name and value
 * pointers closed by a null. A reader finds the value by name, converts it, and reports whether it
 * took it; a missing name or a refused word leaves the caller's variable as it was. ZXMLAttrIndex
 * speeds up the search: while one lives, lookups on its own list may go through it, and they must
 * give the same pointers as a plain scan. Alignment, directions, buttons, coordinate pairs and
 * strings build on the same lookup.
 */
#include "engine/zwindows/xmlinterface/system/ZXMLAttributes.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/system/interface/ZSysInterface.h"
#include "tests/support/VqTestSupport.h"

namespace vq {
namespace {

TEST(ZXMLAttributesTest, NumbersAndBooleansAreTakenOnlyInTheirForm) {
  const char* list[] = {"I", "42x",  "F",     "2.5",  "Dec", "12",   "Oct",  "010",   "Hex",  "0x1F",
                        "Big", "0xFFFFFFFF", "Junk", "abc", "T", "True", "Fl", "False", "Low", "true",
                        nullptr};
  // The start value differs from the expected 42, so a call that stores nothing is noticed. Text
  // after the digits does not spoil the read: "42x" gives 42.
  std::int32_t i = -1;
  EXPECT_TRUE(ReadXMLAttrInt(i, list, "I"));
  EXPECT_EQ(i, 42);
  float f = 0;
  EXPECT_TRUE(ReadXMLAttrFloat(f, list, "F"));
  EXPECT_EQ(f, 2.5f);

  // The prefix picks the base: "010" is octal 8 and "0x1F" is 31. "0xFFFFFFFF" fills all 32 bits
  // and comes out as -1. The 7 marks a variable that was not written.
  const struct {
    const char* name;
    bool taken;
    std::int32_t value;
  } scans[] = {{"Dec", true, 12}, {"Oct", true, 8}, {"Hex", true, 31}, {"Big", true, -1}, {"Junk", false, 7},
               {"Missing", false, 7}};
  for (const auto& c : scans) {
    std::int32_t v = 7;
    EXPECT_EQ(ScanXMLAttrInt(v, list, c.name), c.taken) << c.name;
    EXPECT_EQ(v, c.value) << c.name;
  }

  // "true" in lower case is refused. It is tried from both start values, because a reader that
  // stored false on refusal would pass with a false start alone.
  const struct {
    const char* name;
    bool start;
    bool taken;
    bool value;
  } bools[] = {{"T", false, true, true}, {"Fl", true, true, false}, {"Low", false, false, false},
               {"Low", true, false, true}, {"Missing", true, false, true}};
  for (const auto& c : bools) {
    bool v = c.start;
    EXPECT_EQ(ReadXMLAttrBool(v, list, c.name), c.taken) << c.name;
    EXPECT_EQ(v, c.value) << c.name;
  }
}

TEST(ZXMLAttributesTest, FloatsReadAsTheCLibraryReadsThem) {
  // Texts without a number, such as "-", "" and "x", still count as read and give 0, as atof does;
  // trailing text as in "5x" is ignored.
  for (const char* text : {"12", "-7", "-0", "0", "0012", "1234567", "12345678", "-9999999", "2.5", "1e3", " 5", "+3",
                           "5x", "-", "", "x"}) {
    const char* list[] = {"V", text, nullptr};
    float read = 99.0f;
    ASSERT_TRUE(ReadXMLAttrFloat(read, list, "V")) << text;
    const float expected = static_cast<float>(std::atof(text));
    // The bytes are compared because -0.0f equals 0.0f under ==, and "-0" has to keep its sign
    // bit.
    EXPECT_EQ(std::memcmp(&read, &expected, sizeof(float)), 0) << text << ": " << read << " for " << expected;
  }
}

TEST(ZXMLAttributesTest, NamesMatchExactlyUnlessCaseIsIgnored) {
  // "Name" stands twice and "name" once, so the answers show both that the first pair wins and
  // that case matters unless the third argument lifts it.
  const char* list[] = {"Name", "first", "name", "second", "Name", "third", nullptr};
  EXPECT_STREQ(FindXMLAttribute(list, "Name"), "first");
  EXPECT_STREQ(FindXMLAttribute(list, "name"), "second");
  EXPECT_STREQ(FindXMLAttribute(list, "NAME", true), "first");
  EXPECT_EQ(FindXMLAttribute(list, "NAME"), nullptr);
  EXPECT_EQ(FindXMLAttribute(nullptr, "Name"), nullptr);
}

// An indexed list must answer every name as the plain scan does: the first pair of that name,
// names sharing a bucket, a prefix or their first eight bytes kept apart, absent names null;
// whether the index works out the names' heads or is given them, as the reader gives them.
TEST(ZXMLAttributesTest, AnIndexedListAnswersAsTheScan) {
  // "TextAlignment" and "TextAligXment" have 13 characters each and the same first eight, so they
  // differ only past the eighth byte. "TextAlig" is exactly those eight and "TextAli" one less.
  // The last name holds bytes above 0x7F, which are negative where char is signed.
  const char* list[] = {"AlignH",   "a1", "AlignV",    "a2", "AlignMode",     "a3", "X",        "x1", "Y",    "y1",
                        "X",        "x2", "Text",      "t1", "TextColor",     "t2", "",         "e1", "Name", "n1",
                        "Type",     "ty", "Name",      "n2", "Ab",            "b1", "Ba",       "b2", "Zz9",  "z1",
                        "TextAlig", "h8", "TextAligXment", "x13", "TextAlignment", "h13", "TextAlignmentX", "h14", "TextAli", "h7",
                        "\xC3\xA9t\xC3\xA9", "u1", nullptr};
  const char* asked[] = {"AlignH",   "AlignV", "AlignMode", "Align",  "X",       "Y",        "XY",
                         "Text",     "TextColor", "Tex",    "",       "Name",    "Type",     "Ab",
                         "Ba",       "Zz9",    "Zz",        "W",      "name",    "TextAlig", "TextAlignment",
                         "TextAlignmentX", "TextAli", "TextAlign", "TextAlignmentY", "TextAlignmen", "TextA", "\xC3\xA9t\xC3\xA9",
                         "\xC3\xA9t", "TextAligXment"};
  // The plain scan supplies the reference. Later comparisons are of pointers, so an index must
  // return the very value of the first matching pair, not just equal text.
  std::vector<const char*> expected;
  for (const char* name : asked) expected.push_back(ScanXMLAttribute(list, name, false));
  // The scan itself, against what the list holds.
  EXPECT_STREQ(expected[0], "a1");
  // Positions count through asked: 4 is "X", where "x1" must win over the later "x2", and 23 is
  // "TextAlign", a prefix of listed names but not itself listed.
  EXPECT_STREQ(expected[4], "x1");
  EXPECT_STREQ(expected[11], "n1");
  EXPECT_STREQ(expected[19], "h8");
  EXPECT_STREQ(expected[20], "h13");
  EXPECT_STREQ(expected[21], "h14");
  EXPECT_STREQ(expected[22], "h7");
  EXPECT_EQ(expected[23], nullptr);
  EXPECT_EQ(expected[25], nullptr);
  EXPECT_STREQ(expected[29], "x13");
  // The closing null makes the array's length odd, 43 entries here, and the integer division drops
  // it to leave 21 pairs.
  const int pairs = static_cast<int>(std::size(list) / 2);
  std::vector<std::uint64_t> heads;
  for (int i = 0; i < pairs; ++i) heads.push_back(SimpleXML::NameHead(list[i * 2]));
  {
    // The block ends this index's life before another is made for the same list, so the second one
    // is tested alone.
    const ZXMLAttrIndex given(list, heads.data(), pairs);
    for (std::size_t i = 0; i < std::size(asked); ++i) {
      EXPECT_EQ(FindXMLAttribute(list, asked[i]), expected[i]) << asked[i];
      EXPECT_EQ(given.Find(asked[i]), expected[i]) << asked[i];
    }
  }
  {
    const ZXMLAttrIndex index(list);
    ASSERT_EQ(ZXMLAttrIndex::For(list), &index);
    for (std::size_t i = 0; i < std::size(asked); ++i) {
      EXPECT_EQ(FindXMLAttribute(list, asked[i]), expected[i]) << asked[i];
      EXPECT_EQ(index.Find(asked[i]), expected[i]) << asked[i];
      // Ignoring case, only found or not found is compared, not which pair was chosen.
      EXPECT_EQ(FindXMLAttribute(list, asked[i], true) != nullptr, ScanXMLAttribute(list, asked[i], true) != nullptr);
    }
    // Another list is scanned, and an inner index serves only its own list.
    const char* other[] = {"X", "other", nullptr};
    EXPECT_STREQ(FindXMLAttribute(other, "X"), "other");
    {
      // Indexes nest. While the inner one lives, the outer list must still be answered, and after
      // it goes the outer index must still be the one registered for its list.
      const ZXMLAttrIndex inner(other);
      EXPECT_STREQ(FindXMLAttribute(other, "X"), "other");
      EXPECT_STREQ(FindXMLAttribute(list, "X"), "x1");
    }
    EXPECT_EQ(ZXMLAttrIndex::For(list), &index);
  }
  // Destroying the index ends its registration; a later lookup must not reach the dead object.
  EXPECT_EQ(ZXMLAttrIndex::For(list), nullptr);

  // A list past the index's size is scanned, with the same answers.
  std::vector<std::string> names;
  for (int i = 0; i < ZXMLAttrIndex::kMaxPairs + 5; ++i) names.push_back("N" + std::to_string(i));
  std::vector<const char*> longList;
  // The pointers are taken once names has stopped growing. A growing vector moves its strings, and
  // a short string can keep its text inside the object, so earlier pointers would dangle.
  for (const std::string& name : names) longList.insert(longList.end(), {name.c_str(), name.c_str()});
  longList.push_back(nullptr);
  const ZXMLAttrIndex index(longList.data());
  // An index that cannot hold the whole list does not register at all. The last name lies beyond
  // kMaxPairs, so an index of just the leading pairs would miss it.
  EXPECT_EQ(ZXMLAttrIndex::For(longList.data()), nullptr);
  EXPECT_STREQ(FindXMLAttribute(longList.data(), names.back().c_str()), names.back().c_str());
}

// Names written in the code and names known only at run time compare the same way: exactly,
// never reading the other text past its terminator.
TEST(ZXMLAttributesTest, NamesCompareExactlyWrittenInTheCodeOrNot) {
  const struct {
    const char* text;
    bool isGuiElement;
  } cases[] = {{"GuiElement", true},  {"GuiElement2", false}, {"GuiElemen", false}, {"guiElement", false},
               {"GuiElemenT", false}, {"", false},            {"G", false}};
  for (const auto& c : cases) {
    const std::string exact(c.text);  // a buffer of exactly the text and its terminator
    EXPECT_EQ(XMLNameEquals(exact.c_str(), "GuiElement"), c.isGuiElement) << c.text;
    // A plain pointer carries no length in its type, unlike the literal passed above.
    const char* runtime = "GuiElement";
    EXPECT_EQ(XMLNameEquals(exact.c_str(), runtime), c.isGuiElement) << c.text;
    const ZXMLName name("GuiElement");
    EXPECT_EQ(name.Is(exact.c_str()), c.isGuiElement) << c.text;
  }
  EXPECT_TRUE(XMLNameEquals("", ""));
  EXPECT_FALSE(XMLNameEquals("a", ""));
}

TEST(ZXMLAttributesTest, AlignmentSetsItsPartsOfTheWord) {
  // As the rows show, the low four bits are horizontal (Left 1, Right 2, Center 4), the next four
  // vertical (Top 0x10, Bottom 0x20, Center 0x40), and 0x100 is the border. 0x1F3 with a
  // horizontal Center keeps 0x0F0 and adds 4, giving 0x0F4. Unknown words change nothing.
  const struct {
    std::int32_t start;
    const char* h;
    const char* v;
    const char* mode;
    bool taken;
    std::int32_t result;
  } cases[] = {
      // The horizontal part keeps only the vertical bits, so the border bit goes too.
      {0x100, "Left", nullptr, nullptr, true, 0x001},
      {0x100, "Left", nullptr, "Border", true, 0x101},
      {0x042, "Right", nullptr, nullptr, true, 0x042},
      {0x1F3, "Center", nullptr, nullptr, true, 0x0F4},
      {0x121, nullptr, "Bottom", nullptr, true, 0x021},
      {0x001, nullptr, "Top", nullptr, true, 0x011},
      {0x00F, nullptr, "Center", nullptr, true, 0x04F},
      {0x101, nullptr, nullptr, "Position", true, 0x001},
      {0x001, "Left", "Top", "Border", true, 0x111},
      {0x123, "left", "Middle", "Edge", false, 0x123},
  };
  for (const auto& c : cases) {
    // Three pairs and a null fit exactly; the zero fill closes the list wherever the pairs end.
    const char* list[7] = {};
    int n = 0;
    if (c.h) list[n++] = "AlignH", list[n++] = c.h;
    if (c.v) list[n++] = "AlignV", list[n++] = c.v;
    if (c.mode) list[n++] = "AlignMode", list[n++] = c.mode;
    std::int32_t flags = c.start;
    EXPECT_EQ(ReadXMLAttrAlignment(flags, list), c.taken) << c.h << " " << c.v << " " << c.mode;
    EXPECT_EQ(flags, c.result) << std::hex << c.start << " " << c.h << " " << c.v << " " << c.mode;
  }
}

TEST(ZXMLAttributesTest, DirectionsAlwaysAndButtonsOnlyOnTheConsole) {
  ZSysInterface sys{nullptr};
  const char* list[] = {"Dir", "Left", "Bad", "left", "B1", "Cross", "B2", "ZW_CANCEL", "B3", "Start", nullptr};
  std::int32_t code = 0;
  EXPECT_TRUE(ReadXMLAttrDirection(code, list, "Dir"));
  EXPECT_EQ(code, 125);
  code = 0;
  EXPECT_FALSE(ReadXMLAttrDirection(code, list, "Bad"));
  EXPECT_EQ(code, 0);

  EXPECT_FALSE(ReadXMLAttrButton(code, list, "B1"));
  EXPECT_EQ(code, 0);
  // The readers take no platform argument, so this flag alone turns the refusal of "B1" above into
  // a successful read.
  sys.m_bConsolePlatform = true;
  const struct {
    const char* name;
    std::int32_t code;
  } buttons[] = {{"B1", 127}, {"B2", 134}, {"B3", 131}};
  for (const auto& b : buttons) {
    EXPECT_TRUE(ReadXMLAttrButton(code, list, b.name)) << b.name;
    EXPECT_EQ(code, b.code) << b.name;
  }
  // "Left" is a direction word, not a button, even on the console.
  EXPECT_FALSE(ReadXMLAttrButton(code, list, "Dir"));
}

TEST(ZXMLAttributesTest, PositionPairsTakeThePrefix) {
  const char* list[] = {"X", "1", "Y", "2", "SizeX", "30", "TextOffsetY", "-4", nullptr};
  float x = 0, y = 0;
  EXPECT_TRUE(ReadXMLAttrXY(x, y, list, nullptr));
  EXPECT_EQ(x, 1.0f);
  EXPECT_EQ(y, 2.0f);
  x = y = 9;
  // One half of a pair is enough for success: there is no "SizeY", so y keeps the 9 it was given.
  EXPECT_TRUE(ReadXMLAttrXY(x, y, list, "Size"));
  EXPECT_EQ(x, 30.0f);
  EXPECT_EQ(y, 9.0f);
  x = y = 9;
  EXPECT_TRUE(ReadXMLAttrXY(x, y, list, "TextOffset"));
  EXPECT_EQ(x, 9.0f);
  EXPECT_EQ(y, -4.0f);
  EXPECT_FALSE(ReadXMLAttrXY(x, y, list, "Border"));
}

TEST(ZXMLAttributesTest, AFixedStringIsCutAt63CharactersAndTheCutNamesFileAndElement) {
  const std::string longValue(100, 'n');
  const char* list[] = {"Name", longValue.c_str(), "Short", "abc", nullptr};
  // The 16 spare bytes are filled with 'Z', so a write beyond the fixed size shows up without
  // leaving the array.
  char out[kXMLFixedStringSize + 16];
  std::memset(out, 'Z', sizeof(out));
  test::ScopedLogCapture log;
  {
    // While this object lives, its three texts are what the log message uses to say where the
    // attribute stands.
    ZXMLAttrScope scope("Menu/main.xml", "GuiElement", "Start");
    EXPECT_TRUE(ReadXMLAttrFixedString(out, list, "Name"));
  }
  EXPECT_EQ(std::string(out), std::string(63, 'n'));
  EXPECT_EQ(out[kXMLFixedStringSize], 'Z');  // nothing written past the 64 bytes
  EXPECT_TRUE(log.Contains("file \"Menu/main.xml\", element \"GuiElement\" named \"Start\""));
  EXPECT_TRUE(log.Contains("\"Name\" is longer than 63"));

  EXPECT_TRUE(ReadXMLAttrFixedString(out, list, "Short"));
  EXPECT_STREQ(out, "abc");
  // The single line is the one from the cut; a value that fits logs nothing.
  EXPECT_EQ(log.Lines().size(), 1u);
}

TEST(ZXMLAttributesTest, AStringValueReplacesWhatTheStringHeld) {
  const std::string longText(40, 'L');
  const char* list[] = {"Short", "abc", "Long", longText.c_str(), "Empty", "", nullptr};
  // The held text is longer than the new value in some rows and shorter in others, so leftovers
  // would show. An empty value is taken and clears the string, while a missing name leaves it.
  const struct {
    std::string held;
    const char* name;
    bool taken;
    std::string expected;
  } cases[] = {
      {"", "Short", true, "abc"},
      {"previous text", "Short", true, "abc"},
      {std::string(30, 'x'), "Short", true, "abc"},
      {"ab", "Long", true, longText},
      {std::string(50, 'x'), "Long", true, longText},
      {"held", "Empty", true, ""},
      {"held", "Missing", false, "held"},
  };
  for (const auto& c : cases) {
    std::string out = c.held;
    EXPECT_EQ(ReadXMLAttrString(out, list, c.name), c.taken) << c.name << " over \"" << c.held << "\"";
    EXPECT_EQ(out, c.expected) << c.name << " over \"" << c.held << "\"";
  }
}

}  // namespace
}  // namespace vq
