#include "engine/navigation/search/ZNavPathPool.h"

#include <gtest/gtest.h>

namespace vq {
namespace {

TEST(ZNavPathPoolTest, RoutesTakeTheSmallestPoolThatHasRoom) {
  struct Case {
    int count, takenFirst;  // arrays of the 10-waypoint pool taken beforehand
    int capacity;           // 0: none
  } cases[] = {{10, 0, 10}, {11, 0, 30}, {5, 20, 30}, {30, 0, 30}, {31, 0, 200}, {200, 0, 200}, {201, 0, 0}};
  for (const Case& c : cases) {
    ZNavPathPool pool;
    for (int i = 0; i < c.takenFirst; ++i) ASSERT_NE(pool.Take(1, nullptr), nullptr);
    int capacity = 0;
    ZNavWaypoint* array = pool.Take(c.count, &capacity);
    EXPECT_EQ(array != nullptr, c.capacity != 0) << c.count;
    if (array) {
      EXPECT_EQ(capacity, c.capacity) << c.count;
    }
  }
}

TEST(ZNavPathPoolTest, ReleaseReturnsOnlyItsOwnTakenArrays) {
  ZNavPathPool pool;
  ZNavWaypoint* a = pool.Take(25, nullptr);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(pool.GetFreeCount(1), 19);
  ZNavWaypoint own[10];
  EXPECT_FALSE(pool.Release(own));  // a caller's own buffer: nothing changes
  EXPECT_FALSE(pool.Release(a + 1));  // not the start of an array
  EXPECT_EQ(pool.GetFreeCount(1), 19);
  EXPECT_TRUE(pool.Release(a));
  EXPECT_EQ(pool.GetFreeCount(1), 20);
  EXPECT_FALSE(pool.Release(a));  // already free
  EXPECT_EQ(pool.GetFreeCount(1), 20);
  // Every array of every pool can be taken once, and no more.
  for (int p = 0; p < ZNavPathPool::kPoolCount; ++p)
    while (pool.GetFreeCount(p) > 0) ASSERT_NE(pool.Take(ZNavPathPool::kArraySize[p], nullptr), nullptr);
  EXPECT_EQ(pool.Take(1, nullptr), nullptr);
}

}  // namespace
}  // namespace vq
