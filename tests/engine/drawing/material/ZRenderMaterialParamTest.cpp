/*
 * These tests read parameter records back from blocks made with MaterialDataBuilder and check what
 * ZRenderMaterialParam reports. A param is a view made from the block and a byte offset; the root
 * is at 0, and FindListItem sets another param to the item it finds, from which the typed getters
 * then read. The tests cover name encoding, values stored in the record or behind an offset,
 * records that point outside the block, and the text form that Describe produces.
 */
#include <gtest/gtest.h>

#include <string>

#include "engine/drawing/material/ZRenderMaterialParam.h"
#include "tests/engine/drawing/material/MaterialDataBuilder.h"

namespace vq {
namespace {

TEST(RenderMaterialParam, FourCCsAreBigEndianValuesStoredLittleEndian) {
  EXPECT_EQ(MakeFourCC("BIND"), 0x42494E44u);
  test::MaterialDataBuilder b;
  b.Root(b.UInt("BIND", {7}));
  // On disk the name reads 44 4E 49 42.
  EXPECT_EQ(b.Bytes()[0], 0x44);
  // The first letter is the highest byte of the value, so writing the low byte first puts 'B',
  // 0x42, in the last place.
  EXPECT_EQ(b.Bytes()[3], 0x42);
  const ZRenderMaterialData data = b.Data();
  EXPECT_EQ(ZRenderMaterialParam(&data, 0).GetName(), MakeFourCC("BIND"));

  // Zero bytes at the end are dropped, while other bytes that cannot be shown become dots:
  // 0x41004200 gives "A.B", its inner zero a dot and its last zero gone. The hyphen in 0x412D4231
  // also turns into a dot, so a dot does not always mean a zero byte.
  struct Case {
    std::uint32_t value;
    const char* text;
  } cases[] = {
      {MakeFourCC("BIND"), "BIND"}, {0x54580000u, "TX"}, {0x412D4231u, "A.B1"}, {0x41004200u, "A.B"}, {0, ""},
      {0x00004100u, "..A"}};
  for (const Case& c : cases) EXPECT_EQ(FourCCToText(c.value), c.text) << std::hex << c.value;
}

// The getters hide where a value is stored: index 0 of ONE comes from the record itself, and index
// 1 of TWO from four bytes past its offset.
TEST(RenderMaterialParam, SingleValuesStandInTheRecordSeveralBehindAnOffset) {
  test::MaterialDataBuilder b;
  const test::MatRecord one = b.Float("ONE ", {2.5f});
  const test::MatRecord two = b.Float("TWO ", {1.0f, -3.0f});
  const test::MatRecord ints = b.UInt("INTS", {7, 9, 11});
  const test::MatRecord text = b.Text("TEXT", "hello");
  b.Root(b.List("ROOT", {one, two, ints, text}));
  const ZRenderMaterialData data = b.Data();
  const ZRenderMaterialParam root(&data, 0);
  ASSERT_TRUE(root.HasItems());

  ZRenderMaterialParam item;
  float f = 0;
  ASSERT_TRUE(root.FindListItem(MakeFourCC("ONE "), item));
  EXPECT_TRUE(item.GetFloat(0, f));
  EXPECT_EQ(f, 2.5f);
  // The count is 1, so index 1 is refused instead of reading on past the value.
  EXPECT_FALSE(item.GetFloat(1, f));
  ASSERT_TRUE(root.FindListItem(MakeFourCC("TWO "), item));
  EXPECT_TRUE(item.GetFloat(1, f));
  EXPECT_EQ(f, -3.0f);
  std::uint32_t u = 0;
  EXPECT_FALSE(item.GetUInt(0, u)) << "a float record is not read as uint32";
  ASSERT_TRUE(root.FindListItem(MakeFourCC("INTS"), item));
  EXPECT_TRUE(item.GetUInt(2, u));
  EXPECT_EQ(u, 11u);
  ASSERT_TRUE(root.FindListItem(MakeFourCC("TEXT"), item));
  EXPECT_STREQ(item.GetString(), "hello");
  EXPECT_FALSE(root.FindListItem(MakeFourCC("NONE"), item));
}

TEST(RenderMaterialParam, NothingOutsideTheBlockIsRead) {
  test::MaterialDataBuilder b;
  const test::MatRecord text = b.Text("TEXT", "abc");
  b.Root(b.List("ROOT", {text}));
  const std::vector<std::uint8_t>& bytes = b.Bytes();
  // The block is 36 bytes: the root, 4 bytes of text at 16 and one list item at 20. Two items from
  // offset 16 would end at 48. One item at 0xFFFFFFF0 would end at 2^32, which is 0 in 32 bits, so
  // a range check done in 32-bit sums would let it through.
  struct Case {
    const char* what;
    std::uint32_t count, type, value;
    bool items, values, string;
  } cases[] = {
      {"list past the end", 2, 3, 16, false, false, false},
      {"list at a huge offset", 1, 3, 0xFFFFFFF0u, false, false, false},
      {"floats past the end", 1000, 0, 16, false, false, false},
      {"string at the end", 1, 1, std::uint32_t(bytes.size()), false, false, false},
  };
  for (const Case& c : cases) {
    // Each case patches a fresh copy, so damage from one does not reach the next.
    test::MaterialDataBuilder copy = b;
    std::vector<std::uint8_t>& raw = copy.Bytes();
    auto put = [&](std::size_t at, std::uint32_t v) {
      for (int i = 0; i < 4; ++i) raw[at + i] = std::uint8_t(v >> (8 * i));
    };
    // Bytes 4, 8 and 12 hold the root's value, count and type; the name at 0 stays.
    put(4, c.value);
    put(8, c.count);
    put(12, c.type);
    const ZRenderMaterialData data = copy.Data();
    const ZRenderMaterialParam root(&data, 0);
    ZRenderMaterialParam item;
    EXPECT_EQ(root.HasItems(), c.items) << c.what;
    EXPECT_FALSE(root.FindListItem(MakeFourCC("TEXT"), item)) << c.what;
    EXPECT_EQ(root.HasValues(ZMaterialParamType::Float), c.values) << c.what;
    EXPECT_EQ(root.GetString() != nullptr, c.string) << c.what;
  }
  // A string whose terminator would lie past the block.
  test::MaterialDataBuilder open;
  // Size is 16 here, just where the four letters go next. They are appended without a terminator,
  // so the block ends at 20 with the whole count inside it but no zero byte to end the string.
  open.Root({MakeFourCC("NAME"), open.Size(), 4, 1});
  for (char c : std::string("abcd")) open.Bytes().push_back(std::uint8_t(c));
  const ZRenderMaterialData data = open.Data();
  EXPECT_EQ(ZRenderMaterialParam(&data, 0).GetString(), nullptr);
  // A record that is not whole inside the block is not valid.
  EXPECT_FALSE(ZRenderMaterialParam(&data, data.Size() - 8).IsValid());
}

TEST(RenderMaterialParam, DescriptionListsEveryElementAndEndsOnSelfReference) {
  test::MaterialDataBuilder b;
  const test::MatRecord f = b.Float("VALU", {1.5f, 2.0f});
  const test::MatRecord u = b.UInt("ZBIA", {3});
  const test::MatRecord s = b.Text("NAME", "gloss");
  b.Root(b.List("COLO", {f, u, s}));
  const ZRenderMaterialData data = b.Data();
  // The whole text is compared, so column widths and the indent of two spaces for list items are
  // part of the check. The size of "gloss" is 6 because the terminator counts, though it is not
  // printed.
  EXPECT_EQ(ZRenderMaterialParam(&data, 0).Describe(),
            "Name:COLO Type:      list Size:   3\n"
            "List:\n"
            "  Name:VALU Type:     float Size:   2\n"
            "  [ 0] 1.5000\n"
            "  [ 1] 2.0000\n"
            "  Name:ZBIA Type:    uint32 Size:   1\n"
            "  [ 0]    3\n"
            "  Name:NAME Type:      char Size:   6\n"
            "  String gloss\n");

  // A list whose items are itself: the description stops.
  test::MaterialDataBuilder loop;
  loop.Root({MakeFourCC("LOOP"), 0, 2, 3});
  const ZRenderMaterialData looped = loop.Data();
  const std::string text = ZRenderMaterialParam(&looped, 0).Describe();
  EXPECT_NE(text.find("..."), std::string::npos);
  EXPECT_LT(text.size(), 64u * 1024u);
}

}  // namespace
}  // namespace vq
