/*
 * Runs box-based navigation through a small hand-built scene and checks routes, point location,
 * straight walks and nearby-record lookup against coordinates worked out by hand. The fixture
 * fills a collision world, lets the navigation take its areas from those boxes, then adds a door
 * area directly. Area numbers follow the order of these calls, and the expected node values depend
 * on it. Path and walk checks first turn positions into locations and pass those on. The last test
 * builds its own navigation with no collision world, to try turned and tilted boxes.
 */
#include "engine/navigation/standin/ZBoxNavigation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/collision/ZBoxCollisionWorld.h"
#include "engine/navigation/ZRoute.h"
#include "engine/navigation/ZPathFinderAccess.h"
#include "engine/zstdlib/math/ZMat.h"

namespace vq {
namespace {

ZMat3 NavIdentity() {
  ZMat3 m;
  ZMat3::SetIdentity(m);
  return m;
}

// A floor strip along x, 20 thick, its top at `top`, from x0 to x1 and z -200..200 unless given.
ZVec3 StripCentre(float x0, float x1, float top, float z0 = -200.0f, float z1 = 200.0f) {
  // The centre sits 10 below the top because StripHalf gives a half height of 10; the two must
  // change together. For x -500..0, top 30, z 200..400 the centre is (-250, 20, 300) and the half
  // size (250, 10, 100).
  return ZVec3{0.5f * (x0 + x1), top - 10.0f, 0.5f * (z0 + z1)};
}
ZVec3 StripHalf(float x0, float x1, float z0 = -200.0f, float z1 = 200.0f) {
  return ZVec3{0.5f * (x1 - x0), 10.0f, 0.5f * (z1 - z0)};
}

// Floors A (x -500..500), B (500..1500), a door link (1500..1600, flag 3, key mask 4), C
// (1600..2500); D (3000..4000) beyond a gap; a step (top 30) and a platform (top 100) beside
// A at z 200..400; a wall on A (x -100..100, z -200..0, 200 high).
class BoxNavigationScene : public ::testing::Test {
 protected:
  void SetUp() override {
    const ZMat3 id = NavIdentity();
    auto floor = [&](float x0, float x1, float top, float z0 = -200.0f, float z1 = 200.0f) {
      world.AddBox(id, StripCentre(x0, x1, top, z0, z1), StripHalf(x0, x1, z0, z1), nullptr, 0);
    };
    // Order matters: tests expect floor A as area 0, floor B as area 1 and the platform as area 5,
    // so a new box belongs after these.
    floor(-500, 500, 0);
    floor(500, 1500, 0);
    floor(1600, 2500, 0);
    floor(3000, 4000, 0);
    floor(-500, 0, 30, 200, 400);
    floor(0, 500, 100, 200, 400);
    world.AddBox(id, ZVec3{0.0f, 100.0f, -100.0f}, ZVec3{100.0f, 100.0f, 100.0f}, nullptr, 0);  // the wall
    // Seven boxes give seven areas, since the wall's upper face counts as well. A fatal failure
    // here keeps the test body from running on a half-built scene.
    ASSERT_EQ(nav.AddWalkableBoxes(world), 7);
    // The door goes to the navigation only, not into the collision world, so it bridges x
    // 1500..1600 without adding a box there.
    door = nav.AddArea(id, StripCentre(1500, 1600, 0), StripHalf(1500, 1600), 3, 4);
    ASSERT_GE(door, 0);
  }

  PF4::ZLocation At(float x, float y, float z) {
    // EXPECT is used because ASSERT cannot return from a function that yields a value; after a
    // failed lookup the test goes on with whatever location it got.
    PF4::ZLocation l;
    EXPECT_TRUE(nav.Locate(ZVec3{x, y, z}, l)) << x << "," << y << "," << z;
    return l;
  }

  // Declared before nav, which takes its address, so the world is built first and destroyed last.
  ZBoxCollisionWorld world;
  ZBoxNavigation nav{&world};
  int door = -1;
};

TEST_F(BoxNavigationScene, RoutesFollowStraightLinesAndFlagTheLinksTheyCross) {
  struct Case {
    const char* what;
    ZVec3 from, to;
    std::uint32_t keys;
    bool found;
    std::vector<std::uint8_t> flags;
    std::vector<float> xs;  // x of each waypoint
  };
  // A waypoint is expected at the start, at each border crossed and at the end; both ends of the
  // door link carry its flag 3. Key mask 1 shares no bit with the door's 4, so that route fails,
  // while 4 and ~0u pass. A rise of 30 is climbed and one of 100 is not. The wall case fails
  // although floor A is open at z 0..200, because the route keeps to the straight line and does
  // not go round.
  const Case cases[] = {
      {"on one floor", {-400, 0, 100}, {400, 0, 100}, ~0u, true, {0, 0}, {-400, 400}},
      {"across a floor seam", {0, 0, 100}, {1000, 0, 100}, ~0u, true, {0, 0, 0}, {0, 500, 1000}},
      {"through the door", {0, 0, 100}, {2000, 0, 100}, ~0u, true, {0, 0, 3, 3, 0}, {0, 500, 1500, 1600, 2000}},
      {"door closed to the keys", {0, 0, 100}, {2000, 0, 100}, 1u, false, {}, {}},
      {"door open to its key", {0, 0, 100}, {2000, 0, 100}, 4u, true, {0, 0, 3, 3, 0}, {0, 500, 1500, 1600, 2000}},
      {"over a gap", {2000, 0, 0}, {3500, 0, 0}, ~0u, false, {}, {}},
      {"onto the step", {-250, 0, 0}, {-250, 30, 300}, ~0u, true, {0, 0, 0}, {-250, -250, -250}},
      {"up the platform's side", {250, 0, 0}, {250, 100, 300}, ~0u, false, {}, {}},
      {"through the wall", {-300, 0, -100}, {300, 0, -100}, ~0u, false, {}, {}},
      {"past the wall", {-300, 0, 100}, {300, 0, 100}, ~0u, true, {0, 0}, {-300, 300}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ZRoute route;
    PF4::ZPathRequest request;
    request.start = At(c.from.x, c.from.y, c.from.z);
    request.target = At(c.to.x, c.to.y, c.to.z);
    request.doorKeyMask = c.keys;
    request.route = &route;
    ASSERT_EQ(nav.FindPath(request), c.found);
    if (!c.found) {
      EXPECT_TRUE(route.IsEmpty());
      continue;
    }
    // Must be fatal: the loop below uses the route's count to index flags and xs, which need equal
    // lengths in every case.
    ASSERT_EQ(route.GetWaypointCount(), int(c.flags.size()));
    EXPECT_EQ(route.GetInterface(), &nav);
    for (int i = 0; i < route.GetWaypointCount(); ++i) {
      EXPECT_EQ(route.GetWaypointFlags(i), c.flags[std::size_t(i)]) << i;
      EXPECT_NEAR(route.GetWaypointPosition(i).x, c.xs[std::size_t(i)], 1e-2f) << i;
      EXPECT_TRUE(route.GetWaypointLocation(i).HasNode());
    }
    EXPECT_NEAR(route.GetWaypointPosition(route.GetWaypointCount() - 1).y, c.to.y, 1e-3f) << "ends on the target's surface";
    nav.ReleasePath(route);
    EXPECT_TRUE(route.IsEmpty());
  }
}

TEST_F(BoxNavigationScene, EndDistanceShortensTheRouteOrLeavesItEmpty) {
  struct Case {
    float endDistance;
    int waypoints;
    float lastX;
  };
  // The distance is cut from the end of a 1000 long route. With 300 it ends at x 700, past the
  // seam at 500, so three waypoints remain; with 600 it ends at 400 and the seam waypoint goes
  // too. From 1000 up nothing is left.
  const Case cases[] = {{0.0f, 3, 1000.0f}, {300.0f, 3, 700.0f}, {600.0f, 2, 400.0f}, {1000.0f, 0, 0.0f},
                        {5000.0f, 0, 0.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.endDistance);
    ZRoute route;
    PF4::ZPathRequest request;
    request.start = At(0, 0, 0);
    request.target = At(1000, 0, 0);
    request.endDistance = c.endDistance;
    request.route = &route;
    ASSERT_TRUE(nav.FindPath(request)) << "a route inside the end distance is found, and empty";
    ASSERT_EQ(route.GetWaypointCount(), c.waypoints);
    if (c.waypoints == 0) continue;
    EXPECT_NEAR(route.GetWaypointPosition(c.waypoints - 1).x, c.lastX, 1e-2f);
    EXPECT_NEAR(route.GetLength(), 1000.0f - c.endDistance, 1e-2f);
  }
}

TEST_F(BoxNavigationScene, RequestsWithoutNodesOrRouteFindNothing) {
  ZRoute route;
  PF4::ZPathRequest request;
  request.start = At(0, 0, 0);
  request.route = &route;
  EXPECT_FALSE(nav.FindPath(request)) << "no target node";
  request.target = request.start;
  // The area count is the first index past the end, as areas are numbered from 0.
  request.target.node[0] = std::int16_t(nav.GetAreaCount());
  EXPECT_FALSE(nav.FindPath(request)) << "a node past the areas";
  // The target is made good again so that the missing route is the only reason left to fail.
  request.target = At(100, 0, 0);
  request.route = nullptr;
  EXPECT_FALSE(nav.FindPath(request)) << "nowhere to put the route";
}

TEST_F(BoxNavigationScene, LocatingPutsPointsOnTheSurfaceTheyStandOn) {
  struct Case {
    ZVec3 position;
    bool found;
    int area;  // -1: not checked
    float height;
  };
  // A point 150 above floor A still belongs to it, and one 300 above does not.
  const Case cases[] = {
      {{0, 5, 100}, true, 0, 0.0f},          // just above floor A
      {{0, 150, 100}, true, 0, 0.0f},        // well above: still stands on it
      {{0, 300, 100}, false, -1, 0.0f},      // too far above
      {{250, 100, 300}, true, 5, 100.0f},    // on the platform
      {{250, 0, 300}, false, -1, 0.0f},      // under the platform
      {{1550, 0, 0}, true, -1, 0.0f},        // the door (or floor B's edge below it)
      {{2700, 0, 0}, false, -1, 0.0f},       // in the gap
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.position.x);
    PF4::ZLocation l;
    ASSERT_EQ(nav.Locate(c.position, l), c.found);
    EXPECT_EQ(nav.IsOnMesh(c.position), c.found);
    if (!c.found) {
      EXPECT_FALSE(l.HasNode());
      continue;
    }
    EXPECT_EQ(l.valid, 1);
    if (c.area >= 0) {
      EXPECT_EQ(l.node[0], c.area);
    }
    EXPECT_NEAR(l.point.y, c.height, 1e-3f);
  }

  PF4::ZLocation nearest;
  // The gap runs from 2500 to 3000, so x 2700 is 200 from floor C and 300 from floor D.
  ASSERT_TRUE(nav.LocateNearest(ZVec3{2700.0f, 0.0f, 0.0f}, nearest));
  EXPECT_NEAR(nearest.point.x, 2500.0f, 1e-2f) << "the gap's nearer edge";
  PF4::ZLocation snapped;
  // The snapped point lies one unit inside the edge, 2499 instead of 2500, on the same area.
  ASSERT_TRUE(nav.SnapLocation(nearest, snapped, 1));
  EXPECT_NEAR(snapped.point.x, 2499.0f, 1e-2f);
  EXPECT_EQ(snapped.node[0], nearest.node[0]);
  // snapped still holds the earlier result here, so the next check shows that a failed snap clears
  // it.
  EXPECT_FALSE(nav.SnapLocation(PF4::ZLocation(), snapped, 1));
  EXPECT_FALSE(snapped.HasNode());
}

TEST_F(BoxNavigationScene, TestWalkStopsAtWallsAndEdges) {
  struct Case {
    const char* what;
    ZVec3 from, direction;
    float length, distance;
    bool blocked;
  };
  // The wall's near face is at x -100, 300 from the start at -400; floor C ends at 2500, 500 from
  // 2000. A purely vertical direction gives no movement and does not count as blocked.
  const Case cases[] = {
      {"open floor", {-400, 0, 100}, {1, 0, 0}, 300.0f, 300.0f, false},
      {"into the wall", {-400, 0, -100}, {1, 0, 0}, 600.0f, 300.0f, true},
      {"off the edge", {2000, 0, 0}, {1, 0, 0}, 1000.0f, 500.0f, true},
      {"no direction", {0, 0, 100}, {0, 1, 0}, 100.0f, 0.0f, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Starts as the opposite of the expected value, so the check fails unless TestWalk writes it.
    bool blocked = !c.blocked;
    PF4::ZLocation reached;
    const float d = nav.TestWalk(At(c.from.x, c.from.y, c.from.z), c.direction, c.length, &reached, blocked);
    EXPECT_NEAR(d, c.distance, 1e-2f);
    EXPECT_EQ(blocked, c.blocked);
    EXPECT_NEAR(reached.point.x, c.from.x + c.direction.x * c.distance, 1e-2f);
  }
  bool blocked = false;
  EXPECT_EQ(nav.TestWalk(PF4::ZLocation(), ZVec3{1, 0, 0}, 10.0f, nullptr, blocked), 0.0f);
  EXPECT_TRUE(blocked) << "a walk from nowhere";
}

TEST_F(BoxNavigationScene, RecordsFollowTheirPositionsAndAreFoundNearOneAnother) {
  PF4::ZRecord a, b, c;
  a.category = c.category = ZPathFinderAccess::kCategoryActor;
  b.category = ZPathFinderAccess::kCategoryPlayer;
  nav.AddRecord(a, At(0, 0, 0));
  b.position = ZVec3{100, 0, 0};
  nav.AddRecord(b, PF4::ZLocation());
  c.position = ZVec3{900, 0, 0};
  nav.AddRecord(c, PF4::ZLocation());
  nav.AddRecord(c, PF4::ZLocation());  // once only
  EXPECT_EQ(nav.GetRecordCount(), 3);
  EXPECT_EQ(b.location.node[0], 0) << "located from its position";
  EXPECT_EQ(c.location.node[0], 1);

  nav.MoveRecord(a, ZVec3{1000, 0, 0});
  EXPECT_EQ(a.location.node[0], 1);
  nav.MoveRecord(a, ZVec3{2700, 0, 0});  // off the areas: the node stays
  EXPECT_EQ(a.location.node[0], 1);
  // Back to x 1000 for the searches below: c at 900 is then 100 away and b at 100 is 900 away.
  nav.MoveRecord(a, ZVec3{1000, 0, 0});

  ZPathFinderAccess access(&nav);
  EXPECT_EQ(GetPathService(), nullptr);
  {
    access.Install();
    EXPECT_EQ(GetPathFinderAccess(), &access);
    EXPECT_EQ(GetPathService(), &nav);
    // Installed over access with no navigation, so the path service becomes null. Its destruction
    // at the end of this block brings access back without an Uninstall call.
    ZPathFinderAccess inner(nullptr);
    inner.Install();
    EXPECT_EQ(GetPathService(), nullptr);
  }
  EXPECT_EQ(GetPathFinderAccess(), &access) << "the previous access comes back";
  PF4::ZRecord* found[4] = {};
  // Only c lies within 150; a itself, at distance 0, is not reported. The result points at the
  // caller's own record, not a copy.
  ASSERT_EQ(access.FindObjectsNear(a, found, 4, 150.0f), 1);
  EXPECT_EQ(found[0], &c);
  EXPECT_EQ(access.FindObjectsNear(a, found, 4, 1000.0f), 2);
  EXPECT_EQ(access.FindObjectsNear(a, found, 1, 1000.0f), 1) << "at most the maximum";
  nav.RemoveRecord(c);
  EXPECT_FALSE(c.registered);
  // b is still registered but 900 away, so removing c leaves nothing in range.
  EXPECT_EQ(access.FindObjectsNear(a, found, 4, 150.0f), 0);
  access.Uninstall();
  EXPECT_EQ(GetPathFinderAccess(), nullptr);
}

TEST(ZBoxNavigationTest, AreasAreTheUpperFacesOfBoxesStandingOrLyingUpright) {
  ZBoxNavigation nav;
  ZMat3 id;
  ZMat3::SetIdentity(id);
  ZMat3 flipped = id;  // upside down: its -y face is on top
  // Two axes are negated, not one, so the matrix stays a rotation instead of becoming a mirror
  // image.
  ZVec3::Negate(flipped.row1);
  ZVec3::Negate(flipped.row0);
  ZMat3 steep;
  ZMat3::SetAxisAngle(steep, 0.7f, ZVec3{1.0f, 0.0f, 0.0f});  // 40 degrees: no face up
  ZMat3 ramp;
  ZMat3::SetAxisAngle(ramp, 0.2f, ZVec3{1.0f, 0.0f, 0.0f});
  EXPECT_EQ(nav.AddArea(id, ZVec3{0, -10, 0}, ZVec3{100, 10, 100}), 0);
  EXPECT_EQ(nav.AddArea(flipped, ZVec3{0, 90, 1000}, ZVec3{100, 10, 100}), 1);
  EXPECT_EQ(nav.AddArea(steep, ZVec3{0, 0, 3000}, ZVec3{100, 10, 100}), -1);
  EXPECT_EQ(nav.AddArea(id, ZVec3{0, 0, 5000}, ZVec3{100, 10, 100}, 20), -1) << "flags stop at 19";
  // Gets index 2 because the two refused boxes before it used up no number.
  ASSERT_EQ(nav.AddArea(ramp, ZVec3{0, 0, 2000}, ZVec3{100, 10, 300}), 2);
  // Centre height 90 plus half height 10.
  EXPECT_NEAR(nav.GetArea(1).top.y, 100.0f, 1e-4f);
  PF4::ZLocation l;
  ASSERT_TRUE(nav.Locate(ZVec3{0, 100, 1000}, l));
  EXPECT_EQ(l.node[0], 1);
  // On the ramp the surface rises along z.
  PF4::ZLocation low, high;
  ASSERT_TRUE(nav.LocateNearest(ZVec3{0, -200, 1700}, low));
  ASSERT_TRUE(nav.LocateNearest(ZVec3{0, 200, 2300}, high));
  EXPECT_EQ(low.node[0], 2);
  EXPECT_EQ(high.node[0], 2);
  // The ramp is 600 long and tilted by 0.2 radians, so its ends differ by about 600 * sin(0.2) =
  // 119. The absolute value leaves open which end is higher.
  EXPECT_GT(std::fabs(high.point.y - low.point.y), 100.0f);
}

}  // namespace
}  // namespace vq
