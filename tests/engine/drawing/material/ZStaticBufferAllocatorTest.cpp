/*
 * Checks how ranges and render parameter blocks are cut from a shared allocator that counts free
 * units. A range reserves count times stride plus the alignment, then places its start inside that
 * reservation; a block reads a list of sizes and lays the pieces end to end in one range. Free
 * space is compared after successes, refusals and releases, so a leaked or doubly returned unit
 * shows up as a wrong total. The allocator is declared before its ranges and so outlives them.
 */
#include <gtest/gtest.h>

#include <vector>

#include "engine/drawing/material/ZStaticBufferAllocator.h"

namespace vq {
namespace {

// The reservation includes one whole alignment as slack. With 64 units taken, ten elements of 32
// reserve 320 + 32 = 352 and start at 96, ending at 416, exactly where the reservation ends. An
// alignment of 0 adds no slack and leaves the start at 50.
TEST(StaticBufferRange, AlignedStartIsTheNextMultipleStrictlyAbove) {
  ZStaticBufferAllocator allocator(4096);
  struct Case {
    std::uint32_t before;  // units taken first, so the range starts there
    std::uint32_t count, stride, alignment;
    std::uint32_t reserved, start;
  } cases[] = {
      {64, 10, 32, 32, 352, 96},  // a multiple already moves by a whole alignment
      {0, 10, 32, 32, 352, 32},
      {50, 3, 4, 16, 28, 64},
      {50, 3, 4, 0, 12, 50},
  };
  for (const Case& c : cases) {
    ZStaticBufferRange head;
    // A range of no elements is refused, so the case that starts at 0 must skip this step.
    if (c.before) {
      ASSERT_TRUE(head.Alloc(c.before, 1, allocator, 0));
    }
    ZStaticBufferRange range;
    ASSERT_TRUE(range.Alloc(c.count, c.stride, allocator, c.alignment));
    EXPECT_EQ(range.GetReservedStart(), c.before);
    EXPECT_EQ(range.GetReservedSize(), c.reserved);
    EXPECT_EQ(range.GetStart(), c.start);
    // The aligned elements stay inside what was reserved.
    EXPECT_LE(range.GetStart() + c.count * c.stride, c.before + c.reserved);
  }
  // Both ranges went out of scope in each pass, and their destructors gave the units back.
  EXPECT_EQ(allocator.FreeSize(), 4096u);
}

TEST(StaticBufferRange, NothingReservedForNoElementsOrWhenFull) {
  ZStaticBufferAllocator allocator(1000);
  ZStaticBufferRange empty;
  EXPECT_FALSE(empty.Alloc(0, 32, allocator, 0));
  EXPECT_TRUE(empty.IsEmpty());
  ZStaticBufferRange big;
  EXPECT_FALSE(big.Alloc(100, 10, allocator, 1));  // 1001 units
  EXPECT_TRUE(big.IsEmpty());
  EXPECT_EQ(big.GetReservedSize(), 0u);
  // A product past 32 bits is refused, not wrapped.
  EXPECT_FALSE(big.Alloc(0x10000, 0x10001, allocator, 0));
  // The same 1000 units fit once the alignment no longer adds one, which also shows that the
  // refusals took nothing.
  EXPECT_TRUE(big.Alloc(100, 10, allocator, 0));
  big.Free();
  EXPECT_TRUE(big.IsEmpty());
  EXPECT_EQ(allocator.FreeSize(), 1000u);
}

TEST(RenderParamBlock, ConsecutiveBlocksFromOneRange) {
  ZStaticBufferAllocator allocator(100);
  ZStaticBufferRange head;
  ASSERT_TRUE(head.Alloc(10, 1, allocator, 0));
  // Two sub-meshes of 6 and 0 indices, then 3: sizes with their payload words.
  const std::vector<std::uint16_t> layout = {3, 6, 0, 1, 2, 3, 4, 5, 0, 3, 7, 8, 9};
  ZRenderParamBlock block;
  ASSERT_TRUE(block.Alloc(layout.data(), layout.size(), allocator, 77));
  EXPECT_EQ(block.GetBlockCount(), 3u);
  EXPECT_EQ(block.GetTotal(), 9u);
  EXPECT_EQ(block.GetValue(), 77u);
  EXPECT_EQ(block.GetBlock(0).offset, 10u);
  EXPECT_EQ(block.GetBlock(1).offset, 16u);
  // An empty block takes no units, so it shares its offset with the one after it.
  EXPECT_EQ(block.GetBlock(2).offset, 16u);
  EXPECT_EQ(block.GetBlock(2).size, 3u);
  EXPECT_EQ(allocator.FreeSize(), 81u);
  block.Free();
  EXPECT_TRUE(block.IsEmpty());
  EXPECT_EQ(allocator.FreeSize(), 90u);
  block.Free();  // nothing held: nothing happens

  struct Bad {
    const char* what;
    std::vector<std::uint16_t> layout;
  } bad[] = {{"total 0", {2, 0, 0}},
             {"payload past the layout", {1, 6, 0, 1}},
             {"count past the layout", {40000, 1, 0}},
             {"more than fits", {1, 95}}};
  for (const Bad& c : bad) {
    std::vector<std::uint16_t> words = c.layout;
    if (std::string(c.what) == "more than fits") words.resize(96, 0);
    ZRenderParamBlock refused;
    EXPECT_FALSE(refused.Alloc(words.data(), words.size(), allocator, 0)) << c.what;
    EXPECT_TRUE(refused.IsEmpty()) << c.what;
    EXPECT_EQ(allocator.FreeSize(), 90u) << c.what;
  }
  ZRenderParamBlock single;
  // The 90 units left behind head are taken to the last one, so even a single unit is refused
  // next.
  ASSERT_TRUE(single.AllocSingle(allocator, 90, 0));
  EXPECT_EQ(single.GetBlock(0).offset, 10u);
  ZRenderParamBlock none;
  EXPECT_FALSE(none.AllocSingle(allocator, 1, 0));
}

}  // namespace
}  // namespace vq
