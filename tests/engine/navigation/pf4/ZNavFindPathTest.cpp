/*
 * Runs path requests through the fake finder to pin down what happens around the search itself:
 * choosing a goal that is not crowded, truncating the route, storing it in the pool and
 * registering the requester at the end. The layout is a line along x with nodes at 100 and 200 and
 * the goal at 300, so a route's cost equals the x it ends at. Successful routes hold a pool array
 * until FreePath returns it.
 */
#include "engine/navigation/pf4/ZNavFindPath.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "tests/engine/navigation/pf4/FakePathFinder.h"

namespace vq {
namespace {

using navtest::At;
using navtest::FakePathFinder;
using navtest::MakeAgent;

// The request points at the fixture's own start, goal, agent and route, so a test changes the
// request by changing those members.
struct FindPathFixture : ::testing::Test {
  FakePathFinder nav;
  ZNavLocation start = At(0, 0, 0);
  ZNavLocation goal = At(300, 0, 0);
  ZNavAgent self = MakeAgent();
  ZNavPath route;
  ZNavPathRequest request;

  void SetUp() override {
    nav.nodes = {{ZVec3{100, 0, 0}}, {ZVec3{200, 0, 0}}};
    nav.links = {{ZVec3{200, 0, 0}, 5}};
    // Gives four waypoints: start, the nodes at 100 and 200, and the goal.
    nav.routeNodes = {0, 1};
    request.m_pStart = &start;
    request.m_pGoal = &goal;
    request.m_pPath = &route;
    request.m_pAgent = &self;
    nav.InsertAgent(self, start);
  }
  ZVec3 End() const {
    ZVec3 end{};
    route.GetLastPosition(end);
    return end;
  }
};

TEST_F(FindPathFixture, AFreeGoalIsKeptAndTheRequesterIsRegisteredThere) {
  // Stands exactly on the goal, but with key 2 against the requester's 3, so the crowd query
  // passes over it.
  ZNavAgent other = MakeAgent(2);  // another category does not crowd the goal
  nav.InsertAgent(other, goal);
  ASSERT_TRUE(nav.FindPath(request));
  EXPECT_EQ(route.GetSize(), 4);
  EXPECT_FLOAT_EQ(route.GetCost(), 300.0f);
  EXPECT_FLOAT_EQ(End().x, 300.0f);
  EXPECT_EQ(route.GetCapacity(), 10) << "the smallest pool";
  EXPECT_EQ(route.GetInterface(), &nav);
  EXPECT_TRUE(self.IsRegistered());
  EXPECT_FLOAT_EQ(self.location.m_vPos.x, 300.0f) << "the goal is taken for later requests";
  // No cast shows that a free goal is accepted without trying other spots.
  EXPECT_EQ(nav.casts, 0);

  // The requester alone at the goal keeps it.
  ASSERT_TRUE(nav.FindPath(request));
  EXPECT_FLOAT_EQ(End().x, 300.0f);
  EXPECT_EQ(nav.casts, 0);
  nav.FreePath(route);
}

TEST_F(FindPathFixture, ACrowdedGoalMovesToTheFirstFreeCandidate) {
  struct Case {
    const char* name;
    std::vector<ZVec3> others;  // agents of the requester's category
    float walls[6];
    float x, z;  // the goal found, relative to the requested one
  };
  // Cosine and sine of 60 degrees, for the directions next to +x.
  const float r60x = 0.5f, r60z = std::sqrt(3.0f) / 2.0f;
  const Case cases[] = {
      // An agent on the goal takes every candidate 50 out.
      {"first direction", {{300, 0, 0}}, {-1, -1, -1, -1, -1, -1}, 100, 0},
      {"first direction, further out", {{300, 0, 0}, {390, 0, 0}}, {-1, -1, -1, -1, -1, -1}, 200, 0},
      {"a wall at 120 leaves 50 and 100 of its direction",
       {{300, 0, 0}, {400, 0, 0}},
       {120, -1, -1, -1, -1, -1},
       100 * r60x,
       100 * r60z},
      {"walls close every direction but the last", {{300, 0, 0}}, {10, 10, 10, 10, 10, -1}, 100 * r60x, -100 * r60z},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets its own finder, so agents, walls and used pool arrays do not carry over to
    // the next.
    FakePathFinder fresh;
    fresh.nodes = nav.nodes;
    fresh.routeNodes = nav.routeNodes;
    for (int k = 0; k < 6; ++k) fresh.wallAt[k] = c.walls[k];
    // Sized once before inserting: the finder keeps pointers to these elements, and a vector that
    // grew later would move them.
    std::vector<ZNavAgent> others(c.others.size(), MakeAgent());
    for (std::size_t i = 0; i < others.size(); ++i) fresh.InsertAgent(others[i], At(c.others[i].x, 0, c.others[i].z));
    ZNavAgent me = MakeAgent();
    fresh.InsertAgent(me, start);
    ZNavPath out;
    ZNavPathRequest r = request;
    r.m_pAgent = &me;
    r.m_pPath = &out;
    ASSERT_TRUE(fresh.FindPath(r));
    ZVec3 end{};
    out.GetLastPosition(end);
    EXPECT_NEAR(end.x, 300.0f + c.x, 1e-3f);
    // In the last case direction 5 lies at 300 degrees, so 100 out from the goal is x = 350 and z
    // = -86.6.
    EXPECT_NEAR(end.z, c.z, 1e-3f);
    EXPECT_NEAR(me.location.m_vPos.x, end.x, 1e-3f) << "the requester waits at the new goal";
    fresh.FreePath(out);
  }
}

TEST_F(FindPathFixture, AGoalWithNoFreeSpotOrKeptGoalIgnoresCrowdsAsAsked) {
  // One agent on the goal plus three in each of six directions makes 19. At 70, 140 and 210 out
  // they leave no point up to the walls at 220 more than 35 from an agent along its direction.
  std::vector<ZVec3> crowd(19);
  int i = 0;
  crowd[std::size_t(i++)] = ZVec3{300, 0, 0};
  for (int k = 0; k < 6; ++k) {
    const double a = k * 3.14159265358979323846 / 3.0;
    for (int s = 1; s <= 3; ++s) {
      if (i >= 19) break;
      crowd[std::size_t(i++)] = ZVec3{300 + float(s * 70 * std::cos(a)), 0, float(s * 70 * std::sin(a))};
    }
  }
  std::vector<ZNavAgent> agents(crowd.size(), MakeAgent());
  for (std::size_t k = 0; k < crowd.size(); ++k) nav.InsertAgent(agents[k], At(crowd[k].x, 0, crowd[k].z));
  for (int k = 0; k < 6; ++k) nav.wallAt[k] = 220.0f;
  EXPECT_FALSE(nav.FindPath(request));
  EXPECT_EQ(route.GetSize(), 0);
  EXPECT_EQ(route.GetStorage(), nullptr);
  EXPECT_FLOAT_EQ(self.location.m_vPos.x, 0.0f) << "a failed request leaves the requester where it was";

  // Keeping the goal skips the search for a free spot, so the same crowd no longer stops the
  // request.
  request.m_bKeepGoal = true;
  ASSERT_TRUE(nav.FindPath(request));
  EXPECT_FLOAT_EQ(End().x, 300.0f);
  nav.FreePath(route);
}

TEST_F(FindPathFixture, TruncationCutsTheRouteAndItsEnd) {
  request.m_pAgent = nullptr;
  struct Case {
    float truncate;
    float endX;
    int searches;
  };
  // A positive value is the length to keep, a negative one the length to take off the end: -100
  // leaves 200 of 300, and -250 leaves 50.
  for (const Case c : {Case{-100.0f, 200.0f, 1}, Case{120.0f, 120.0f, 1}, Case{-250.0f, 50.0f, 1}}) {
    SCOPED_TRACE(c.truncate);
    nav.searches = 0;
    request.m_fTruncate = c.truncate;
    ASSERT_TRUE(nav.FindPath(request));
    EXPECT_NEAR(End().x, c.endX, 1e-3f);
    EXPECT_NEAR(route.GetCost(), c.endX, 1e-3f);
    EXPECT_EQ(nav.searches, c.searches) << "the cut route is kept, not searched again";
  }
  // A cut that would fall beyond a link stops before it.
  nav.routeNodes = {0, FakePathFinder::kLinkBase + 0};
  // A length of 160 falls between the node at 100 and the link at 200, so the route ends at the
  // node.
  request.m_fTruncate = 160.0f;
  ASSERT_TRUE(nav.FindPath(request));
  EXPECT_NEAR(End().x, 100.0f, 1e-3f);
  nav.FreePath(route);
}

TEST_F(FindPathFixture, AFullRouteStorageIsAFailureNotAnEmptySuccess) {
  request.m_pAgent = nullptr;
  std::vector<std::unique_ptr<ZNavPath>> held;
  // Fifty routes use up the arrays of all three pools: once the small ones are gone, short routes
  // take the larger ones.
  for (int k = 0; k < 50; ++k) {
    held.push_back(std::make_unique<ZNavPath>());
    ZNavPathRequest r = request;
    r.m_pPath = held.back().get();
    ASSERT_TRUE(nav.FindPath(r)) << k;
  }
  EXPECT_FALSE(nav.FindPath(request));
  EXPECT_EQ(route.GetSize(), 0);
  EXPECT_EQ(nav.GetPathLength(request), 0.0f);
  // GetPathLength needs an array for a route of its own while it measures, so it gives 0 with full
  // pools and 300 once one array is free.
  nav.FreePath(*held[0]);
  EXPECT_FLOAT_EQ(nav.GetPathLength(request), 300.0f);
  EXPECT_EQ(nav.pool.GetFreeCount(0) + nav.pool.GetFreeCount(1) + nav.pool.GetFreeCount(2), 1)
      << "the length's own route went back";
  for (auto& r : held) nav.FreePath(*r);
}

TEST_F(FindPathFixture, NoRouteLeavesTheOutputEmpty) {
  // The request sees this through its pointer, and the fake search refuses a goal without a graph.
  goal.m_Graph = -1;
  EXPECT_FALSE(nav.FindPath(request));
  EXPECT_EQ(route.GetSize(), 0);
  EXPECT_EQ(nav.GetPathLength(request), 0.0f);
}

}  // namespace
}  // namespace vq
