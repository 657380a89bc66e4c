/*
 * Tests the script heap on small arenas of its own, apart from the global script heap. Fixed cases
 * check rounding, best fit, merging and the full heap, and a long random run checks that live
 * blocks never overlap. Most of them end by freeing everything and expecting the arena to be whole
 * again, which fails if a header, a remainder or a merge is lost.
 */
#include "engine/zstdlib/zscriptc/ZScriptHeap.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

namespace vq {
namespace {

// The arena is filled with 0xCD first, so zeros found in a new block must have been written by the
// allocator.
struct HeapFixture : ::testing::Test {
  alignas(16) std::uint8_t arena[4096];
  ZScriptHeap heap;
  void SetUp() override {
    std::memset(arena, 0xCD, sizeof arena);
    heap.Reset(arena, sizeof arena);
  }
};

TEST_F(HeapFixture, BlocksAreAlignedZeroedAndSizedByTheirRequest) {
  for (std::size_t size : {1u, 15u, 16u, 17u, 100u}) {
    auto* block = static_cast<std::uint8_t*>(heap.AllocZeroed(size));
    ASSERT_NE(block, nullptr) << size;
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block) % 16, 0u);
    // Sizes are rounded up to multiples of 16: 1 gives 16, 17 gives 32 and 100 gives 112.
    EXPECT_EQ(heap.BlockSize(block), (size + 15) / 16 * 16) << size;
    for (std::size_t i = 0; i < size; ++i) ASSERT_EQ(block[i], 0) << size;
    std::memset(block, 0xFF, size);
  }
  // An empty request and one larger than the arena both give null.
  EXPECT_EQ(heap.AllocZeroed(0), nullptr);
  EXPECT_EQ(heap.AllocZeroed(5000), nullptr);
}

TEST_F(HeapFixture, BestFitTakesTheSmallestHoleAndFreeingMergesBack) {
  std::vector<void*> blocks;
  for (int i = 0; i < 8; ++i) blocks.push_back(heap.AllocZeroed(i % 2 ? 48 : 112));
  // Holes of 64 and 128 bytes (with headers) between live blocks.
  heap.Free(blocks[0]);  // 128
  heap.Free(blocks[1]);  // merges: 192
  heap.Free(blocks[3]);  // 64
  heap.Free(blocks[5]);  // 64
  const int ranges = heap.RangeCount();
  // 40 rounds up to 48, and with the 16-byte header it fills a 64-byte hole exactly. That range
  // disappears, so the count drops by one; cutting from a larger range would leave a rest and the
  // same count.
  void* fit = heap.AllocZeroed(40);
  EXPECT_TRUE(fit == blocks[3] || fit == blocks[5]) << "one of the smallest holes that fit";
  EXPECT_EQ(heap.RangeCount(), ranges - 1);
  heap.Free(fit);
  for (int i : {2, 4, 6, 7}) heap.Free(blocks[i]);
  EXPECT_EQ(heap.RangeCount(), 1);
  EXPECT_EQ(heap.FreeBytes(), sizeof arena);
}

TEST_F(HeapFixture, SmallRemaindersStayWithTheBlockAndAFullHeapAnswersNull) {
  // The request is 4064 bytes, and with its header it takes 4080 of the 4096.
  void* a = heap.AllocZeroed(4096 - 16 - 16);  // leaves 16 bytes: below a useful range
  ASSERT_NE(a, nullptr);
  // The remainder is not counted: allocated again with its own size, a block reports the
  // same size, however the heap lies.
  EXPECT_EQ(heap.BlockSize(a), 4096u - 32);
  EXPECT_EQ(heap.AllocZeroed(1), nullptr);
  heap.Free(a);
  // The 16 bytes left over come back with the block, so nothing is lost for good.
  EXPECT_EQ(heap.LargestRange(), 4096u);
}

TEST(ScriptHeap, RandomChurnKeepsBlocksApartAndMergesBackToOneBlock) {
  alignas(16) static std::uint8_t arena[1 << 16];
  ZScriptHeap heap;
  heap.Reset(arena, sizeof arena);
  // The fixed seed makes each run repeat the same operations, so a failing op number can be
  // reproduced.
  std::mt19937 random(3);
  struct Live {
    std::uint8_t* block;
    std::size_t size;
    std::uint8_t mark;
  };
  std::vector<Live> live;
  for (int op = 0; op < 20000; ++op) {
    // About two operations in three allocate, so the heap fills up and refused requests occur.
    // These are skipped, not counted as failures.
    if (live.empty() || random() % 3) {
      // Small sizes mostly, some beyond the exact bins.
      const std::size_t size = random() % 8 ? 1 + random() % 300 : 4000 + random() % 9000;
      auto* block = static_cast<std::uint8_t*>(heap.AllocZeroed(size));
      if (!block) continue;
      for (std::size_t i = 0; i < size; ++i) ASSERT_EQ(block[i], 0) << "op " << op;
      // Marks run from 1 to 250 and are never 0, so a block wrongly zeroed by a later allocation
      // is noticed too.
      const auto mark = std::uint8_t(1 + op % 250);
      std::memset(block, mark, size);
      live.push_back({block, size, mark});
    } else {
      const std::size_t pick = random() % live.size();
      const Live l = live[pick];
      for (std::size_t i = 0; i < l.size; ++i) ASSERT_EQ(l.block[i], l.mark) << "a block was overwritten, op " << op;
      heap.Free(l.block);
      // The last entry fills the gap, which keeps removal cheap; the order of the list does not
      // matter.
      live[pick] = live.back();
      live.pop_back();
    }
  }
  for (const Live& l : live) heap.Free(l.block);
  EXPECT_EQ(heap.RangeCount(), 1);
  EXPECT_EQ(heap.FreeBytes(), sizeof arena);
  EXPECT_EQ(heap.LargestRange(), sizeof arena);
}

}  // namespace
}  // namespace vq
