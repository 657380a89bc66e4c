/*
 * Tests an allocator that manages a range of integers rather than memory: Alloc returns an offset
 * and Free takes back offset and size. It keeps its free ranges in a table of fixed capacity and
 * merges neighbours as blocks return. The tests trace the choice of range, the merging and the
 * refusal of bad calls, then run random traffic against a map of live blocks.
 */
#include <gtest/gtest.h>

#include <map>
#include <random>

#include "engine/system/memory/ZOffsetAlloc.h"
#include "engine/zstdlib/containers/ZRefTab.h"
#include "tests/support/VqTestSupport.h"

namespace vq {
namespace {

TEST(ZOffsetAlloc, WholeRangeAndMergingNeighbours) {
  ZOffsetAlloc heap(0, 100, 8);
  EXPECT_EQ(heap.Alloc(100), 0);
  EXPECT_EQ(heap.GetRangeCount(), 0);
  // Failure is -1, because 0 is a valid offset.
  EXPECT_EQ(heap.Alloc(1), -1);
  heap.Free(0, 100);
  EXPECT_EQ(heap.GetRangeCount(), 1);
  EXPECT_EQ(heap.GetFreeSize(), 100);

  int a = heap.Alloc(10);
  int b = heap.Alloc(20);
  int c = heap.Alloc(30);
  EXPECT_EQ(a, 0);
  EXPECT_EQ(b, 10);
  EXPECT_EQ(c, 30);
  heap.Free(a, 10);
  heap.Free(c, 30);  // merges with the tail range
  // The free ranges are now [0, 10) and [30, 100), with b between them.
  EXPECT_EQ(heap.GetRangeCount(), 2);
  heap.Free(b, 20);  // between two free neighbours: one range again
  EXPECT_EQ(heap.GetRangeCount(), 1);
  EXPECT_EQ(heap.GetRange(0).offset, 0);
  EXPECT_EQ(heap.GetRange(0).size, 100);
}

TEST(ZOffsetAlloc, ExactFitFirstThenSmallestLargerRange) {
  ZOffsetAlloc::Range table[4];
  ZOffsetAlloc heap(10, 110, 4, table);
  int blocks[5];
  // The blocks start at 10, 30, 50, 70 and 90 and use up the whole range.
  for (int i = 0; i < 5; ++i) blocks[i] = heap.Alloc(20);
  heap.Free(blocks[0], 20);       // [10, 30)
  heap.Free(blocks[2], 20);       // [50, 70)
  EXPECT_EQ(heap.Alloc(20), 10);  // exact fit
  heap.Free(blocks[3], 20);       // merges into [50, 90)
  heap.Free(10, 20);
  EXPECT_EQ(heap.Alloc(5), 10);  // the smallest range larger than 5 is [10, 30)
  // Still in use are the 5 just taken and the blocks at 30 and 90. The free ranges [15, 30) and
  // [50, 90) add up to 55.
  EXPECT_EQ(heap.GetFreeSize(), 100 - 5 - 20 - 20);

  REFTAB pairs(8, 0);
  heap.CopyFreeRangesTo(pairs);
  // Without extra words a range takes two elements; with one extra word it takes one element that
  // holds size, then offset.
  EXPECT_EQ(pairs.GetCount(), 2 * heap.GetRangeCount());
  REFTAB withOffset(8, 1);
  heap.CopyFreeRangesTo(withOffset);
  EXPECT_EQ(withOffset.GetCount(), heap.GetRangeCount());
  RefWord* first = withOffset.GetElementAt(0);
  EXPECT_EQ(static_cast<int>(first[0]), heap.GetRange(0).size);
  EXPECT_EQ(static_cast<int>(first[1]), heap.GetRange(0).offset);
}

TEST(ZOffsetAlloc, FullRangeTableAndBadRangesAreProgrammingErrors) {
  test::ScopedAssertThrow asserts;
  ZOffsetAlloc heap(0, 40, 1);
  for (int i = 0; i < 4; ++i) heap.Alloc(10);
  heap.Free(0, 10);
  // The table has a single entry, used by [0, 10). The range [20, 30) doesn't touch it and would
  // need a second entry.
  EXPECT_THROW(heap.Free(20, 10), test::AssertionFailure);
  // A heap whose start equals its end is refused, as is a table without entries.
  EXPECT_THROW(heap.Reset(10, 10), test::AssertionFailure);
  EXPECT_THROW(ZOffsetAlloc(0, 10, 0), test::AssertionFailure);
}

// Blocks of no bytes or fewer, blocks already free and blocks outside the heap are refused
// before anything changes, so none is handed out later.
TEST(ZOffsetAlloc, EmptyNegativeDoubleFreedAndForeignBlocksAreProgrammingErrors) {
  test::ScopedAssertThrow asserts;
  ZOffsetAlloc heap(20, 120, 8);
  int a = heap.Alloc(10);
  int b = heap.Alloc(10);
  heap.Alloc(10);
  heap.Free(b, 10);
  struct Case {
    const char* what;
    bool alloc;
    int offset;
    int size;
  };
  const Case cases[] = {
      {"alloc of 0 bytes", true, 0, 0},
      {"alloc of a negative size", true, 0, -5},
      {"free of 0 bytes", false, a, 0},
      {"free of a negative size", false, a + 10, -10},
      {"free at a negative offset", false, -10, 10},
      {"free wrapping past the largest offset", false, 0x7FFFFFF0, 0x20},
      {"block freed twice", false, b, 10},
      {"block overlapping the free tail", false, 45, 10},
      {"block before the heap", false, 0, 10},
      {"block straddling the heap's start", false, 15, 10},
      {"block right after the heap", false, 120, 10},
      {"block far past the heap", false, 5000, 10},
  };
  for (const Case& c : cases) {
    if (c.alloc) {
      EXPECT_THROW(heap.Alloc(c.size), test::AssertionFailure) << c.what;
    } else {
      EXPECT_THROW(heap.Free(c.offset, c.size), test::AssertionFailure) << c.what;
    }
    // Free are b's [30, 40) and the tail [50, 120), 80 in all. Each refused call must leave both
    // unchanged.
    EXPECT_EQ(heap.GetFreeSize(), 80) << c.what;
    EXPECT_EQ(heap.GetRangeCount(), 2) << c.what;
  }
  // The exact fit at b wins over the larger tail, so the refused calls left that entry usable.
  EXPECT_EQ(heap.Alloc(10), b);
}

TEST(ZOffsetAlloc, RandomTrafficNeverOverlapsAndCoalescesBack) {
  // A fixed seed repeats the same traffic on every run.
  std::mt19937 rng(3);
  ZOffsetAlloc heap(0, 4096, 512);
  std::map<int, int> live;
  for (int step = 0; step < 5000; ++step) {
    if (live.empty() || rng() % 2) {
      int size = static_cast<int>(rng() % 64) + 1;
      int offset = heap.Alloc(size);
      // No range may be large enough while the heap is fragmented, so -1 is no error here.
      if (offset < 0) continue;
      // The map is ordered by offset, so comparing a new block with its two neighbours is enough
      // to rule out any overlap.
      auto next = live.lower_bound(offset);
      if (next != live.end()) {
        ASSERT_LE(offset + size, next->first);
      }
      if (next != live.begin()) {
        auto prev = std::prev(next);
        ASSERT_LE(prev->first + prev->second, offset);
      }
      live[offset] = size;
    } else {
      auto it = std::next(live.begin(), static_cast<long>(rng() % live.size()));
      heap.Free(it->first, it->second);
      live.erase(it);
    }
    int used = 0;
    for (auto& [o, s] : live) used += s;
    ASSERT_EQ(heap.GetFreeSize(), 4096 - used);
  }
  for (auto& [o, s] : live) heap.Free(o, s);
  EXPECT_EQ(heap.GetRangeCount(), 1);
  EXPECT_EQ(heap.GetFreeSize(), 4096);
}

}  // namespace
}  // namespace vq
