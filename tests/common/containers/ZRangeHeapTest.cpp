#include "common/containers/ZRangeHeap.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <random>
#include <vector>

#include "tests/support/VqTestSupport.h"

namespace vq {
namespace {

TEST(ZRangeHeapTest, SmallRequestTakesHeaderPlusData) {
  alignas(16) std::uint8_t mem[64];
  ZRangeHeap heap;
  heap.Init(8, 4);
  heap.AddMemory(mem, 64);
  std::uint8_t *start = nullptr, *end = nullptr;
  void* p = heap.Alloc(1, &start, &end);
  EXPECT_EQ(start, mem);
  EXPECT_EQ(end, mem + 8);
  EXPECT_EQ(p, mem + 4);
  EXPECT_EQ(heap.SizeOf(p), 4u);
  EXPECT_EQ(heap.Alloc(0), nullptr);
}

TEST(ZRangeHeapTest, SmallLeftoverIsAbsorbed) {
  alignas(16) std::uint8_t mem[16];
  ZRangeHeap heap;
  heap.Init(4, 4);
  heap.AddMemory(mem, 16);
  // need 12, leftover 4 < 8: the whole range goes and the table empties.
  void* p = heap.Alloc(5);
  EXPECT_EQ(heap.SizeOf(p), 12u);
  EXPECT_EQ(heap.RangeCount(), 0u);
  EXPECT_EQ(heap.Alloc(1), nullptr);
  heap.Free(p);
  EXPECT_EQ(heap.RangeCount(), 1u);
  EXPECT_EQ(heap.FreeBytes(), 16u);
}

TEST(ZRangeHeapTest, BestFitFirstWinsTies) {
  alignas(16) std::uint8_t mem[256];
  ZRangeHeap heap;
  heap.Init(8, 4);
  heap.AddMemory(mem, 64);         // leftover 40 for need 24
  heap.AddMemory(mem + 64, 40);    // leftover 16
  heap.AddMemory(mem + 128, 40);   // leftover 16 (tie, later)
  std::uint8_t* start = nullptr;
  heap.Alloc(20, &start);
  EXPECT_EQ(start, mem + 64);
}

TEST(ZRangeHeapTest, FreeingMiddleMergesIntoOneRange) {
  alignas(16) std::uint8_t mem[96];
  ZRangeHeap heap;
  heap.Init(8, 4);
  heap.AddMemory(mem, 96);
  void* a = heap.Alloc(28);
  void* b = heap.Alloc(28);
  void* c = heap.Alloc(28);
  EXPECT_EQ(heap.RangeCount(), 0u);
  heap.Free(a);
  heap.Free(c);
  EXPECT_EQ(heap.RangeCount(), 2u);
  heap.Free(b);
  ASSERT_EQ(heap.RangeCount(), 1u);
  EXPECT_EQ(heap.RangeAt(0).start, mem);
  EXPECT_EQ(heap.RangeAt(0).size, 96u);
}

TEST(ZRangeHeapTest, FullTableIsAnAssertion) {
  test::ScopedAssertThrow guard;
  alignas(16) std::uint8_t mem[64];
  ZRangeHeap heap;
  heap.Init(1, 4);
  heap.AddMemory(mem, 32);
  EXPECT_THROW(heap.AddMemory(mem + 32, 32), test::AssertionFailure);
}

// Random allocs and frees over several arenas against a model of the live blocks: blocks never
// overlap each other or a free range, stay inside the arenas, keep their contents, and live
// bytes + free bytes always equal the total. At the end everything merges back.
TEST(ZRangeHeapTest, RandomRunAgainstModel) {
  for (std::uint32_t alignment : {4u, 16u}) {
    std::vector<std::uint8_t> arena(3 * 4096 + 64);
    std::uint8_t* base = arena.data();
    ZRangeHeap heap;
    heap.Init(2048, alignment);
    heap.AddMemory(base, 4096);
    heap.AddMemory(base + 4096 + 16, 4096);  // a gap keeps the arenas from merging
    heap.AddMemory(base + 8192 + 32, 4096);
    struct Block { std::uint8_t* end; std::uint8_t fill; std::uint32_t size; void* p; };
    std::map<std::uint8_t*, Block> live;
    std::uint64_t liveBytes = 0;
    std::mt19937 rng(alignment);
    for (int step = 0; step < 20000; ++step) {
      if (live.empty() || rng() % 100 < 55) {
        std::uint32_t size = 1 + rng() % (rng() % 8 == 0 ? 600 : 40);
        std::uint8_t *s = nullptr, *e = nullptr;
        void* p = heap.Alloc(size, &s, &e);
        if (!p) continue;
        ASSERT_EQ(p, s + alignment);
        ASSERT_GE(heap.SizeOf(p), size);
        ASSERT_EQ(std::uint64_t(e - s), heap.SizeOf(p) + alignment);
        auto next = live.lower_bound(s);
        if (next != live.end()) {
          ASSERT_LE(e, next->first) << "overlap";
        }
        if (next != live.begin()) {
          ASSERT_LE(std::prev(next)->second.end, s) << "overlap";
        }
        std::uint8_t fill = static_cast<std::uint8_t>(rng());
        std::memset(p, fill, size);
        live[s] = Block{e, fill, size, p};
        liveBytes += e - s;
      } else {
        auto it = live.begin();
        std::advance(it, rng() % live.size());
        auto* bytes = static_cast<std::uint8_t*>(it->second.p);
        for (std::uint32_t i = 0; i < it->second.size; ++i) ASSERT_EQ(bytes[i], it->second.fill);
        liveBytes -= it->second.end - it->first;
        heap.Free(it->second.p);
        live.erase(it);
      }
      ASSERT_EQ(liveBytes + heap.FreeBytes(), heap.Total()) << "bytes lost";
      if (step % 97 == 0) {
        for (std::uint32_t r = 0; r < heap.RangeCount(); ++r) {
          const auto& range = heap.RangeAt(r);
          ASSERT_GE(range.size, 8u);
          auto next = live.lower_bound(range.start);
          if (next != live.end()) {
            ASSERT_LE(range.start + range.size, next->first);
          }
          if (next != live.begin()) {
            ASSERT_LE(std::prev(next)->second.end, range.start);
          }
        }
      }
    }
    for (auto& [start, block] : live) heap.Free(block.p);
    EXPECT_EQ(heap.RangeCount(), 3u);
    EXPECT_EQ(heap.FreeBytes(), 3u * 4096);
  }
}

}  // namespace
}  // namespace vq
