/*
 * Checks the weighted choice among variant entries and the cursor that walks a byte table of such
 * lists. An entry takes part when its condition shares a bit with the mask; the entry with
 * condition 0 ends the list and supplies the fallback value. The number t from 0 to 1 then selects
 * a point along the summed weights.
 */
#include "engine/zstdlib/math/ZWeightedVariant.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace vq {
namespace {

constexpr std::uint32_t A = 0xA, B = 0xB, C = 0xC;

TEST(PickWeightedVariantTest, ConditionMaskAndWeights) {
  const ZVariantEntry list[] = {{9, A}, {8, B}, {0, C}};
  struct Case {
    std::uint32_t mask;
    float t;
    std::uint32_t expected;
  };
  // Flag 1 halves a weight, so A weighs 0.5 and B 1, 1.5 in total. With t = 0.3 the point is 0.45,
  // inside A; with 0.4 it is 0.6, inside B.
  const Case cases[] = {{8, 0.3f, A}, {8, 0.4f, B}, {8, 0.0f, A}, {8, 1.0f, B},
                        {0, 0.3f, C}, {0, 0.99f, C}, {0x18, 0.3f, A}};
  for (const Case& c : cases) EXPECT_EQ(PickWeightedVariant(list, c.mask, c.t), c.expected) << c.mask << " " << c.t;
  EXPECT_EQ(PickWeightedVariant(nullptr, 8, 0.5f), 0u);

  // Weight flags 0.1, 0.33 and 0.5 multiply: {16|4: 0.1}, {16|2: 0.33}, {16|7: 0.0165}.
  const ZVariantEntry weighted[] = {{16 | 4, 1}, {16 | 2, 2}, {16 | 7, 3}, {0, 4}};
  const float total = 0.1f + 0.33f + 0.1f * 0.33f * 0.5f;
  // The total is 0.4465. Points up to 0.1 belong to the first entry, those up to 0.43 to the
  // second and the rest to the third.
  EXPECT_EQ(PickWeightedVariant(weighted, 16, 0.09f / total), 1u);
  EXPECT_EQ(PickWeightedVariant(weighted, 16, 0.2f / total), 2u);
  EXPECT_EQ(PickWeightedVariant(weighted, 16, 1.0f), 3u);
}

TEST(PickWeightedVariantTest, TakesAtMostTenCandidates) {
  std::vector<ZVariantEntry> list;
  for (std::uint32_t i = 1; i <= 14; ++i) list.push_back({8, i});
  list.push_back({0, 99});
  // Equal weights: t = 1 gives the last candidate, which is the tenth, never beyond.
  EXPECT_EQ(PickWeightedVariant(list.data(), 8, 1.0f), 10u);
  EXPECT_EQ(PickWeightedVariant(list.data(), 8, 0.0f), 1u);
  EXPECT_EQ(PickWeightedVariant(list.data(), 8, 0.55f), 6u);
}

// Lays out a count word, then each list as eight-byte entries, then one closing word.
std::vector<std::uint8_t> Table(const std::vector<std::vector<ZVariantEntry>>& lists) {
  std::vector<std::uint8_t> out(4);
  const std::uint32_t n = static_cast<std::uint32_t>(lists.size());
  std::memcpy(out.data(), &n, 4);
  for (const auto& l : lists) {
    const std::size_t at = out.size();
    out.resize(at + l.size() * 8);
    std::memcpy(out.data() + at, l.data(), l.size() * 8);
  }
  out.resize(out.size() + 4);  // the word the end position names
  return out;
}

TEST(ZVariantTableCursorTest, FindsTheEndAndRefusesOverruns) {
  const auto table = Table({{{8, 1}, {0, 2}}, {{0, 3}}});
  ZVariantTableCursor cursor;
  EXPECT_EQ(cursor.SetTable(table.data(), table.size()), table.data() + 4 + 24 + 4);
  ASSERT_NE(cursor.GetList(1), nullptr);
  EXPECT_EQ(cursor.GetList(1)->value, 3u);
  EXPECT_EQ(cursor.GetList(2), nullptr);
  // A list without its terminating entry, and a count larger than the lists.
  auto cut = Table({{{8, 1}, {8, 2}}});
  EXPECT_EQ(cursor.SetTable(cut.data(), cut.size()), nullptr);
  auto many = table;
  // Changes the low byte of the count, so the table claims 200 lists but holds two.
  many[0] = 200;
  EXPECT_EQ(cursor.SetTable(many.data(), many.size()), nullptr);
  // A refused table also drops the one set before, so no list stays reachable.
  EXPECT_EQ(cursor.GetList(0), nullptr);
  EXPECT_EQ(cursor.SetTable(nullptr, 0), nullptr);
}

}  // namespace
}  // namespace vq
