/*
 * Builds a small binary material table in memory and checks how ZMaterialDescriptionDB attaches to
 * it, finds names and reads cells. Attach must come first, since it decides whether the block's
 * offsets and counts can be used; the look-ups then work by material number, column index and list
 * index. ResolveIds is a later step that replaces geom ids with handles from a caller's array. The
 * last test feeds cut, falsified and randomly damaged blocks through the same path.
 */
#include "engine/enginedata/resources/ZMaterialDescriptionDB.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "common/basic/ZByteOrder.h"
#include "tests/support/VqTestSupport.h"

namespace vq {
namespace {

// Two materials, three columns: "SoundMaterial" (type 1, offset 0), "Owner" (type 4 geom id,
// offset 4) and "Hits" (type 4 list column over the list "HitList" {A: 10, B: 20}, offset 8).
class TableBuilder {
 public:
  // Sections are appended in order and their offsets from the start of the block noted, then the
  // six header words are written last, once these offsets are known. The names fill bytes 24 to
  // 71, so the string table lands at 72, materials at 108, columns at 128, the list at 180, the
  // list directory at 200 and the rows at 212. The block ends at 252, exactly where the second
  // 20-byte row ends.
  std::vector<std::uint8_t> Build() {
    std::vector<std::uint8_t> b(24, 0);
    auto word = [&](std::uint32_t v) {
      // Grow first and take data() afterwards, because resize may move the buffer.
      b.resize(b.size() + 4);
      StoreLE32(b.data() + b.size() - 4, v);
    };
    const char* names[] = {"Metal", "Wood", "SoundMaterial", "Owner", "Hits", "HitList", "A", "B"};
    std::vector<std::uint32_t> nameAt;
    for (const char* n : names) {
      nameAt.push_back(static_cast<std::uint32_t>(b.size()));
      b.insert(b.end(), n, n + std::strlen(n) + 1);
    }
    while (b.size() % 4) b.push_back(0);
    const auto at = [&] { return static_cast<std::uint32_t>(b.size()); };
    const std::uint32_t strings = at();
    // Count of names, which has to match the array above; the tables below refer to names by their
    // index in it.
    word(8);
    for (std::uint32_t v : nameAt) word(v);
    const std::uint32_t materials = at();
    // Count, then a name index and a material number for each material. Numbers start at 1, which
    // leaves 0 for no material.
    word(2); word(0); word(1); word(1); word(2);
    const std::uint32_t columns = at();
    word(3);
    // Each column is a name index, a type, a byte offset in the row and a list index, with
    // 0xFFFFFFFF where the column has no list.
    word(2); word(1); word(0); word(0xFFFFFFFF);
    word(3); word(4); word(4); word(0xFFFFFFFF);
    word(4); word(4); word(8); word(0);
    const std::uint32_t list = at();
    // Count, then a name index and value for each item: "A" is 10 and "B" is 20.
    word(2); word(6); word(10); word(7); word(20);
    const std::uint32_t lists = at();
    word(1); word(5); word(list);
    const std::uint32_t rows = at();
    // Metal: sound 7, owner id 2, hits stride 4 {1, -1}
    word(7); word(2); word(4); word(1); word(0xFFFFFFFF);
    // Wood: sound 9, owner none, hits stride 4 {3, 9 (past the id table)}
    word(9); word(0xFFFFFFFF); word(4); word(3); word(9);
    const std::uint32_t header[6] = {materials, columns, lists, 20, strings, rows};
    for (int i = 0; i < 6; ++i) StoreLE32(b.data() + i * 4, header[i]);
    return b;
  }
};

std::uint32_t Read(const void* p) { return LoadLE32(static_cast<const std::uint8_t*>(p)); }

TEST(ZMaterialDescriptionDB, LooksUpMaterialsColumnsAndLists) {
  auto block = TableBuilder().Build();
  ZMaterialDescriptionDB db;
  std::string error;
  ASSERT_TRUE(db.Attach(block.data(), block.size(), error)) << error;
  EXPECT_EQ(db.FindMaterial("Metal"), 1);
  EXPECT_EQ(db.FindMaterial("Wood"), 2);
  EXPECT_EQ(db.FindMaterial("wood"), -1);  // exact names
  EXPECT_EQ(db.FindProperty("Owner"), 1);
  EXPECT_EQ(db.FindProperty("Nope"), -1);
  EXPECT_EQ(db.FindListValue("HitList", "B"), 20);
  EXPECT_EQ(db.FindListValue("HitList", "C"), -1);
  EXPECT_EQ(db.FindListValue("Other", "A"), -1);
  EXPECT_EQ(Read(db.GetValue(1, 1, 0)), 7u);
  EXPECT_EQ(Read(db.GetValue(1, 2, 0)), 9u);
  // Arguments are type, material, column and item. Wood's row starts at 232, its list column at 8
  // with the stride word first, so item 1 sits at 232 + 8 + 4 + 4 = 248, which holds 9.
  EXPECT_EQ(Read(db.GetListValue(4, 2, 2, 1)), 9u);
  EXPECT_EQ(db.GetListValue(4, 2, 2, 2), nullptr);
  EXPECT_EQ(db.GetValue(1, 0, 0), nullptr);
  EXPECT_EQ(db.GetValue(1, 3, 0), nullptr);
  EXPECT_EQ(db.GetValue(1, 1, 3), nullptr);
  test::ScopedAssertThrow throws;
  // Column 0 has type 1, so asking for it as type 4 is a caller error that asserts, unlike the
  // out-of-range indices above, which return null.
  EXPECT_THROW(db.GetValue(4, 1, 0), test::AssertionFailure);
}

// A column's word by material, whatever the column's type; material 0 and ids or columns out
// of range give 0.
TEST(ZMaterialDescriptionDB, FieldValueIsTheColumnWord) {
  auto block = TableBuilder().Build();
  ZMaterialDescriptionDB db;
  std::string error;
  ASSERT_TRUE(db.Attach(block.data(), block.size(), error)) << error;
  struct Case {
    int material, column;
    std::uint32_t value;
  } cases[] = {{1, 0, 7u}, {2, 0, 9u}, {1, 1, 2u}, {2, 1, 0xFFFFFFFFu}, {0, 0, 0u}, {3, 0, 0u}, {-1, 0, 0u}, {1, 3, 0u},
               {1, -1, 0u}};
  for (const Case& c : cases) EXPECT_EQ(db.GetFieldValue(c.material, c.column), c.value) << c.material << " " << c.column;
}

TEST(ZMaterialDescriptionDB, ResolveIdsTurnsGeomIdsIntoHandles) {
  auto block = TableBuilder().Build();
  ZMaterialDescriptionDB db;
  std::string error;
  ASSERT_TRUE(db.Attach(block.data(), block.size(), error)) << error;
  const std::uint32_t refs[3] = {0x1001, 0x2002, 0x3003};
  // Ids count from 1, so id 2 picks refs[1], 0x2002. An id of -1 or beyond the three entries
  // becomes 0.
  db.ResolveIds(refs, 3);
  EXPECT_EQ(Read(db.GetValue(4, 1, 1)), 0x2002u);
  EXPECT_EQ(Read(db.GetValue(4, 2, 1)), 0u);               // -1
  EXPECT_EQ(Read(db.GetListValue(4, 1, 2, 0)), 0x1001u);
  EXPECT_EQ(Read(db.GetListValue(4, 1, 2, 1)), 0u);        // -1
  EXPECT_EQ(Read(db.GetListValue(4, 2, 2, 0)), 0x3003u);
  EXPECT_EQ(Read(db.GetListValue(4, 2, 2, 1)), 0u);        // past the table
  EXPECT_EQ(Read(db.GetValue(1, 1, 0)), 7u);               // other types untouched
}

TEST(ZMaterialDescriptionDB, RefusesTablesThatRunOutsideTheBlock) {
  const auto good = TableBuilder().Build();
  std::string error;
  // The rows end on the last byte of the block, so even a cut of one byte must be refused.
  for (std::size_t n = 0; n < good.size(); ++n) {
    std::vector<std::uint8_t> cut(good.begin(), good.begin() + n);
    ZMaterialDescriptionDB db;
    EXPECT_FALSE(db.Attach(cut.data(), cut.size(), error)) << n;
  }
  struct Lie {
    std::size_t at;  // byte offset of a word to overwrite; SIZE_MAX: header word index below
    std::uint32_t value;
  };
  auto header = [&](int i) { return static_cast<std::size_t>(i) * 4; };
  // The first value lies so near the top of 32 bits that adding 16 wraps to 0. The columns offset
  // leaves no room even for a count. Two rows of 0x7FFFFFFF bytes overflow once the row offset is
  // added, and the last value leaves 4 bytes for 40 bytes of rows.
  const Lie lies[] = {
      {header(0), 0xFFFFFFF0}, {header(1), static_cast<std::uint32_t>(good.size())},
      {header(3), 0x7FFFFFFF}, {header(4), 3}, {header(5), static_cast<std::uint32_t>(good.size() - 4)},
  };
  for (const Lie& lie : lies) {
    auto bad = good;
    StoreLE32(bad.data() + lie.at, lie.value);
    ZMaterialDescriptionDB db;
    EXPECT_FALSE(db.Attach(bad.data(), bad.size(), error)) << lie.at;
    // A refused Attach must leave the database empty, so look-ups answer "not found" instead of
    // using the bad offsets.
    EXPECT_EQ(db.FindMaterial("Metal"), -1);
  }
  // Random damage: attach either refuses or every look-up stays inside the block.
  std::mt19937 rng(3);
  for (int round = 0; round < 4000; ++round) {
    auto bad = good;
    bad[rng() % bad.size()] = static_cast<std::uint8_t>(rng());
    ZMaterialDescriptionDB db;
    if (!db.Attach(bad.data(), bad.size(), error)) continue;
    db.FindMaterial("Wood");
    db.FindListValue("HitList", "B");
    const std::uint32_t refs[2] = {1, 2};
    for (int c = 0; c < db.GetColumnCount(); ++c) db.FindProperty("x");
    db.ResolveIds(refs, 2);
  }
}

}  // namespace
}  // namespace vq
