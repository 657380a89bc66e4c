/*
 * Tests a growable array made of fixed-size blocks and a table that holds them. Elements must keep
 * their addresses while the array grows, and block and table counts are checked both at small
 * sizes and near 2^32. A logging element type shows the order in which elements are constructed
 * and destroyed.
 */
#include "common/containers/ZBlockArray.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vq {
namespace {

TEST(ZBlockArrayTest, GrowAndShrinkByWholeBlocksWithoutMoving) {
  ZArray<int> a;
  struct Step { std::uint32_t size, blocks, table; };
  std::vector<int*> addresses;
  // A block holds 32 ints, so 33 needs two blocks and 200 needs seven. A table that is too small
  // becomes twice the blocks needed, so 65 gives 3 blocks and a table of 6. Shrinking to 10 drops
  // blocks but keeps the table at 6.
  for (Step s : {Step{1, 1, 2}, Step{33, 2, 2}, Step{65, 3, 6}, Step{10, 1, 6}, Step{200, 7, 14}}) {
    a.Resize(s.size);
    EXPECT_EQ(a.Count(), s.size);
    EXPECT_EQ(a.BlockCount(), s.blocks) << s.size;
    EXPECT_EQ(a.TableCapacity(), s.table) << s.size;
    if (addresses.empty()) {
      for (int i = 0; i < 1; ++i) addresses.push_back(&a[i]);
    }
    EXPECT_EQ(&a[0], addresses[0]);
    if (s.size >= 10 && addresses.size() == 1) {
      for (int i = 1; i < 10; ++i) addresses.push_back(&a[i]);
    }
    for (std::size_t i = 0; i < addresses.size(); ++i) EXPECT_EQ(&a[i], addresses[i]);
  }
  // Elements of one block are contiguous; the next block is elsewhere.
  EXPECT_EQ(&a[31], &a[0] + 31);
}

// Elements of no bytes let an array count close to 2^32 elements without gigabytes of blocks.
class EmptyElements : public ZBlockArrayBase {
 public:
  explicit EmptyElements(std::uint32_t shift) : ZBlockArrayBase(0, shift) {}
  void ConstructElement(void*) override {}
  void DestructElement(void*) override {}
  void CopyElement(void*, const void*) override {}
};

// Counts near 2^32: the block count must not wrap (count + mask overflows 32 bits).
TEST(ZBlockArrayTest, BlockCountsOfTheLargestCountsDoNotWrap) {
  struct Case {
    std::uint32_t shift;
    std::uint32_t count;
    std::uint32_t blocks;
    std::uint32_t table;
  };
  // At shift 16, adding the mask to 0xFFFFFFFF in 32 bits would wrap to 0xFFFE and give 0 blocks
  // instead of 65536. 0xFFFF0000 fills exactly 65535 blocks, and its table stops at 2^32 >> 16 =
  // 65536 rather than doubling.
  const Case cases[] = {
      {16, 0xFFFFFFFFu, 65536, 65536},  // a table of twice the blocks would hold unreachable entries
      {16, 0xFFFF0001u, 65536, 65536},
      {16, 0xFFFF0000u, 65535, 65536},
      {12, 0xFFFFF001u, 1048576, 1048576},
  };
  for (const Case& c : cases) {
    EmptyElements a(c.shift);
    a.Allocate(c.count);
    EXPECT_EQ(a.BlockCount(), c.blocks) << std::hex << c.count;
    EXPECT_EQ(a.TableCapacity(), c.table) << std::hex << c.count;
    EXPECT_NE(a.GetAt(c.count - 1), nullptr);
  }
}

struct Tracked {
  static inline std::vector<int> log;
  static inline int next = 0;
  int id;
  Tracked() : id(next++) { log.push_back(id); }
  // Logging -1 - id keeps destruction distinct from construction even for id 0, so destroying 2
  // and then 1 logs -3, -2.
  ~Tracked() { log.push_back(-1 - id); }
};

TEST(ZBlockArrayTest, ConstructAscendingDestructDescending) {
  Tracked::log.clear();
  Tracked::next = 0;
  {
    ZBlockArray<Tracked, 1> a;  // 2 per block
    a.Resize(3);
    EXPECT_EQ(Tracked::log, (std::vector<int>{0, 1, 2}));
    a.Resize(1);
    EXPECT_EQ(Tracked::log, (std::vector<int>{0, 1, 2, -3, -2}));
    a.Clear();
    a.InitAndConstruct(2);
    EXPECT_EQ(a.Count(), 2u);
  }
  EXPECT_EQ(Tracked::log, (std::vector<int>{0, 1, 2, -3, -2, -1, 3, 4, -5, -4}));
}

TEST(ZBlockArrayTest, NonTrivialElementsSurviveGrowth) {
  ZArray<std::string> a;
  a.Resize(40);
  for (std::uint32_t i = 0; i < 40; ++i) a[i] = std::string(30, char('a' + i % 26));
  const std::string* first = &a[0];
  a.Resize(1000);
  EXPECT_EQ(&a[0], first);
  EXPECT_EQ(a[39], std::string(30, char('a' + 39 % 26)));
  EXPECT_TRUE(a[999].empty());
}

}  // namespace
}  // namespace vq
