/*
 * Exercises the fixed store of waypoint arrays that routes are copied into. Storing picks an array
 * by route length, moves up to a larger pool when the fitting one is full, and fails once none is
 * left; freeing returns the array and empties the route. The tests track this through the array's
 * pool number and the free counts, including a foreign buffer and a route stored over itself.
 */
#include "engine/navigation/pf4/ZNavPathPool.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "engine/navigation/pf4/ZNavPath.h"

namespace vq {
namespace {

// A route of n waypoints in a buffer of its own.
struct Source {
  // The route points into this array, so a Source must not be copied or moved: the copy's route
  // would still use the first one's buffer.
  ZNavWaypoint buffer[ZNavPath::kBufferWaypoints];
  ZNavPath route;
  explicit Source(int n) {
    route.SetStorage(buffer, ZNavPath::kBufferWaypoints);
    // The custom point is the first waypoint, which is why the loop starts at 1 and a Source of 1
    // holds nothing else.
    route.AddCustomPoint(ZVec3{1, 2, 3});
    for (int i = 1; i < n; ++i) route.AppendWaypoint(ZNavWaypoint{navnode::Make(navnode::kNode, 0), float(i), 0.0f});
  }
};

TEST(ZNavPathPoolTest, RoutesTakeTheSmallestPoolWithAFreeArray) {
  ZNavPathPool pool;
  struct Case {
    int waypoints;
    int pool;
  };
  // Lengths on both sides of each limit: 10 still fits the first pool and 11 does not, and
  // likewise 30 and 31 for the second.
  for (const Case c : {Case{1, 0}, Case{10, 0}, Case{11, 1}, Case{30, 1}, Case{31, 2}, Case{199, 2}}) {
    Source s(c.waypoints);
    ZNavPath stored;
    ASSERT_TRUE(pool.Store(s.route, stored)) << c.waypoints;
    EXPECT_EQ(pool.PoolOf(stored.GetStorage()), c.pool) << c.waypoints;
    EXPECT_EQ(stored.GetSize(), c.waypoints);
    EXPECT_FLOAT_EQ(stored.GetCost(), s.route.GetCost());
    EXPECT_EQ(stored.GetCustomCount(), 1);
    EXPECT_TRUE(ZVec3::Equals(stored.GetCustomPoint(0), ZVec3{1, 2, 3}));
    EXPECT_EQ(stored.GetWaypoint(c.waypoints - 1).x, s.route.GetWaypoint(c.waypoints - 1).x);
    ASSERT_TRUE(pool.Free(stored));
    EXPECT_EQ(stored.GetStorage(), nullptr);
    EXPECT_EQ(stored.GetSize(), 0);
  }
}

TEST(ZNavPathPoolTest, FullPoolsSpillUpwardsAndFinallyRefuse) {
  ZNavPathPool pool;
  Source small(5);
  std::vector<std::unique_ptr<ZNavPath>> held;
  auto store = [&](const ZNavPath& source) {
    held.push_back(std::make_unique<ZNavPath>());
    return pool.Store(source, *held.back());
  };
  // The smallest pool has 20 arrays, so the next short route has to go one pool up.
  for (int i = 0; i < 20; ++i) ASSERT_TRUE(store(small.route));
  EXPECT_EQ(pool.GetFreeCount(0), 0);
  ASSERT_TRUE(store(small.route));
  EXPECT_EQ(pool.PoolOf(held.back()->GetStorage()), 1) << "the 10-waypoint pool is full";
  while (pool.GetFreeCount(1) + pool.GetFreeCount(2) > 0) ASSERT_TRUE(store(small.route));

  ZNavPath refused;
  ZNavWaypoint own[4];
  // Storage of its own lets the test see that a refused store leaves the destination's array in
  // place.
  refused.SetStorage(own, 4);
  EXPECT_FALSE(pool.Store(small.route, refused));
  EXPECT_EQ(refused.GetStorage(), own) << "a refused store changes nothing";

  // A freed array is the next one handed out.
  const ZNavWaypoint* freed = held[3]->GetStorage();
  // Index 3 is among the first 20 routes, so this frees an array of the smallest pool while the
  // others remain full.
  ASSERT_TRUE(pool.Free(*held[3]));
  ASSERT_TRUE(pool.Store(small.route, refused));
  EXPECT_EQ(refused.GetStorage(), freed);
}

TEST(ZNavPathPoolTest, FreeingAForeignBufferChangesNothing) {
  ZNavPathPool pool;
  Source s(4);
  EXPECT_FALSE(pool.Free(s.route));
  EXPECT_EQ(s.route.GetSize(), 4) << "the caller's route stays";
  EXPECT_EQ(s.route.GetStorage(), s.buffer);
  // Full counts show that the foreign buffer was not added to a free list.
  for (int p = 0; p < ZNavPathPool::kPools; ++p) EXPECT_EQ(pool.GetFreeCount(p), ZNavPathPool::kArrayCount[p]);
}

TEST(ZNavPathPoolTest, StoringARouteOverItselfMovesItWithoutALeak) {
  ZNavPathPool pool;
  // Twelve waypoints are too many for the smallest pool, so the route starts in pool 1.
  Source s(12);
  ZNavPath stored;
  ASSERT_TRUE(pool.Store(s.route, stored));
  const ZNavWaypoint* first = stored.GetStorage();
  stored.Truncate(3.0f);  // now small enough for the 10-waypoint pool
  // Source and destination are the same route: the waypoints must be copied to the new array
  // before the old one is released.
  ASSERT_TRUE(pool.Store(stored, stored));
  EXPECT_NE(stored.GetStorage(), first);
  EXPECT_EQ(pool.PoolOf(stored.GetStorage()), 0);
  EXPECT_EQ(pool.GetFreeCount(1), ZNavPathPool::kArrayCount[1]) << "the old array went back";
}

}  // namespace
}  // namespace vq
