#include "common/containers/ZSlotArray.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <set>
#include <vector>

#include "tests/support/VqTestSupport.h"

namespace vq {
namespace {

TEST(ZSlotArrayTest, MinimumSizes) {
  ZSlotArray a(2, 0);
  EXPECT_EQ(a.ElementSize(), 4u);
  EXPECT_EQ(a.Count(), 1u);
  void* p = a.Alloc();
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(a.Alloc(), nullptr);
}

TEST(ZSlotArrayTest, HandOutLowestFirstAndGenerations) {
  ZSlotArray a(8, 4);
  void* s0 = a.Alloc();
  void* s1 = a.Alloc();
  EXPECT_EQ(a.IndexOf(s0), 0u);
  EXPECT_EQ(a.IndexOf(s1), 1u);
  EXPECT_EQ(a.HandleOf(1), 1);
  a.Free(s1);
  EXPECT_EQ(a.HandleOf(1), -1);
  // Freed slots go to the tail: 2 and 3 come first.
  EXPECT_EQ(a.IndexOf(a.Alloc()), 2u);
  EXPECT_EQ(a.IndexOf(a.Alloc()), 3u);
  EXPECT_EQ(a.Alloc(), s1);
  EXPECT_EQ(a.HandleOf(1), 1 + 4);  // generation 1
  EXPECT_EQ(a.CountUsed(), 4u);
  EXPECT_EQ(a.Alloc(), nullptr);
  a.Free(nullptr);
}

TEST(ZSlotArrayTest, AllocAtRevivesAndRebuildSkipsIt) {
  const std::uint32_t count = 8;
  ZSlotArray a(4, count);
  void* p = a.AllocAt(2 * count + 5);
  EXPECT_EQ(a.IndexOf(p), 5u);
  EXPECT_EQ(a.GetState(5), 2);
  std::set<std::uint32_t> got;
  while (void* q = a.Alloc()) got.insert(a.IndexOf(q));
  EXPECT_EQ(got.size(), count - 1);
  EXPECT_EQ(got.count(5), 0u);
  // Iteration sees every live slot.
  std::uint32_t n = 0;
  for (ZSlotArray::Iterator it(&a); !it.Done(); it.Next()) ++n;
  EXPECT_EQ(n, count);
}

TEST(ZSlotArrayTest, GenerationWrapsWithoutReviving) {
  ZSlotArray a(4, 1);
  void* p = a.AllocAt(ZSlotArray::kMaxGeneration);  // generation 32767
  ASSERT_NE(p, nullptr);
  a.Free(p);
  EXPECT_LT(a.GetState(0), 0) << "a freed slot must stay free";
  EXPECT_EQ(a.CountUsed(), 0u);
  EXPECT_EQ(a.Alloc(), p);
  EXPECT_EQ(a.GetState(0), 0);  // wrapped to generation 0
}

// Every generation a slot goes through must give a handle that fits 31 bits: with more than
// 65536 slots, generations up to 32767 would not. The last slot is revived and freed, always at
// the generation the array itself chose next, past the point where its generation wraps.
TEST(ZSlotArrayTest, HandlesOfLargeArraysFit31BitsThroughEveryGeneration) {
  for (std::uint32_t count : {1u, 65536u, 65537u, 100000u, 1u << 20}) {
    ZSlotArray a(4, count);
    const std::uint32_t last = count - 1;
    bool wrapped = false;
    for (int cycle = 0; cycle < 40000; ++cycle) {
      const std::int64_t generation = ~a.GetState(last);
      const std::int64_t handle = last + generation * std::int64_t{count};
      ASSERT_LE(handle, INT32_MAX) << "count " << count << ", generation " << generation;
      wrapped = wrapped || (cycle > 0 && generation == 0);
      a.AllocAt(static_cast<std::int32_t>(handle));
      ASSERT_EQ(a.HandleOf(last), handle) << "count " << count;
      a.Free(a.GetAt(last));
    }
    EXPECT_TRUE(wrapped) << "count " << count;
  }
}

// A retired slot is never handed out again, resolves no generation and is skipped by the
// iterator, across free-list rebuilds; AllocAt revives it.
TEST(ZSlotArrayTest, RetiredSlotLeavesServiceUntilAllocAt) {
  ZSlotArray a(4, 3);
  void* s0 = a.Alloc();
  void* s1 = a.Alloc();
  a.Retire(s0);
  EXPECT_FALSE(a.IsLive(0));
  EXPECT_TRUE(a.IsRetired(0));
  EXPECT_EQ(a.CountUsed(), 1u);
  a.Free(s1);
  a.AllocAt(2 + 5 * 3);  // forces a rebuild of the free list
  EXPECT_EQ(a.Alloc(), s1);
  EXPECT_EQ(a.Alloc(), nullptr) << "the retired slot must not come back";
  int visited = 0;
  for (ZSlotArray::Iterator it(&a); !it.Done(); it.Next()) ++visited;
  EXPECT_EQ(visited, 2);
  EXPECT_EQ(a.AllocAt(0 + 7 * 3), s0);
  EXPECT_FALSE(a.IsRetired(0));
  EXPECT_EQ(a.GetState(0), 7);
}

// Random Alloc, Free and AllocAt against a model of slot generations: a slot is handed out
// only when free, generations advance by one per reuse, and the used count always matches.
TEST(ZSlotArrayTest, RandomRunAgainstModel) {
  const std::uint32_t count = 50;
  ZSlotArray a(12, count);
  std::vector<int> liveGeneration(count, -1);   // -1 free
  std::vector<int> nextGeneration(count, 0);
  std::mt19937 rng(5);
  std::uint32_t live = 0;
  for (int step = 0; step < 20000; ++step) {
    int op = int(rng() % 10);
    if (op < 5) {
      void* p = a.Alloc();
      if (live == count) {
        ASSERT_EQ(p, nullptr);
        continue;
      }
      ASSERT_NE(p, nullptr);
      std::uint32_t i = a.IndexOf(p);
      ASSERT_EQ(liveGeneration[i], -1) << "live slot handed out";
      liveGeneration[i] = nextGeneration[i];
      ASSERT_EQ(a.HandleOf(i), std::int32_t(i + std::uint32_t(liveGeneration[i]) * count));
      ++live;
    } else if (op < 9) {
      if (live == 0) continue;
      std::uint32_t i = rng() % count;
      while (liveGeneration[i] < 0) i = (i + 1) % count;
      a.Free(a.GetAt(i));
      nextGeneration[i] = (liveGeneration[i] + 1) & ZSlotArray::kMaxGeneration;
      liveGeneration[i] = -1;
      --live;
    } else {
      // Re-create a free slot under a saved handle with some generation.
      std::uint32_t i = rng() % count;
      if (liveGeneration[i] >= 0) continue;
      int generation = int(rng() % 5);
      a.AllocAt(std::int32_t(i + std::uint32_t(generation) * count));
      liveGeneration[i] = generation;
      ++live;
    }
    ASSERT_EQ(a.CountUsed(), live);
  }
}

TEST(ZSlotArrayTest, MisuseIsAnAssertion) {
  test::ScopedAssertThrow guard;
  ZSlotArray a(8, 4);
  void* p = a.Alloc();
  EXPECT_THROW(a.AllocAt(-1), test::AssertionFailure);
  EXPECT_THROW(a.AllocAt(0), test::AssertionFailure);  // slot 0 is live
  EXPECT_THROW(a.AllocAt(4 * 40000), test::AssertionFailure);  // generation too large
  EXPECT_THROW(a.Free(static_cast<std::uint8_t*>(p) + 1), test::AssertionFailure);
  EXPECT_THROW(a.Free(static_cast<std::uint8_t*>(p) + 8 * 4), test::AssertionFailure);
  a.Free(p);
  EXPECT_THROW(a.Free(p), test::AssertionFailure);
}

}  // namespace
}  // namespace vq
