#include "common/containers/ZSlotArray.h"

#include <gtest/gtest.h>

#include <set>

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
