#include "engine/navigation/agents/ZAgentSpace.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "tests/support/VqNavGrid.h"

namespace vq {
namespace {

using PF4RunTime::ZAgentSpace;

ZNavLocation At(VqNavGrid& grid, float x, float z, float y = 0.0f) {
  ZNavLocation loc;
  grid.Locate({x, y, z}, loc);
  return loc;
}

// A 4 x 4 grid of 100-unit cells.
struct AgentSpaceTest : ::testing::Test {
  VqNavGrid grid{4, 4, 100.0f};
  ZAgentSpace space{grid.Mesh(), grid};

  ZNavAgent& Agent(float x, float z, std::int32_t key) {
    agents.push_back(std::make_unique<ZNavAgent>());
    ZNavAgent& a = *agents.back();
    a.categoryKey = key;
    space.InsertAgent(a, At(grid, x, z));
    return a;
  }
  std::vector<std::unique_ptr<ZNavAgent>> agents;
};

TEST_F(AgentSpaceTest, AgentsJoinTheirComponentsListAtTheHeadAndLeaveIt) {
  ZNavAgent& a = Agent(50, 50, 1);
  ZNavAgent& b = Agent(60, 40, 1);
  EXPECT_EQ(space.GetAgentList(grid.Cell(0, 0)), &b);
  EXPECT_EQ(b.next, &a);
  EXPECT_EQ(a.previous, &b);
  space.RemoveAgent(b);
  EXPECT_EQ(space.GetAgentList(grid.Cell(0, 0)), &a);
  EXPECT_EQ(a.previous, nullptr);
  EXPECT_FALSE(b.IsRegistered());
  EXPECT_EQ(b.location.m_Graph, -1);
  // A registered agent is not inserted twice; an unregistered one is not removed twice.
  space.InsertAgent(a, At(grid, 250, 250));
  EXPECT_EQ(a.location.m_Component, grid.Cell(0, 0));
  space.RemoveAgent(b);
  EXPECT_EQ(space.GetAgentList(grid.Cell(0, 0)), &a);
}

TEST_F(AgentSpaceTest, FindObjectsNearFiltersByKeyRadiusAndMaximum) {
  Agent(50, 50, 1);
  Agent(150, 50, 2);
  Agent(50, 150, 1);
  Agent(350, 350, 1);  // beyond the radius
  ZNavObjectNear found[8];
  const ZNavLocation q = At(grid, 60, 60);
  struct Case {
    std::int32_t key;
    int maximum;
    int expected;
  } cases[] = {{-1, 8, 3}, {1, 8, 2}, {2, 8, 1}, {3, 8, 0}, {-1, 1, 1}};
  for (const Case& c : cases) {
    EXPECT_EQ(space.FindObjectsNear(q, found, c.maximum, 200.0f, c.key), c.expected) << c.key << " " << c.maximum;
  }
  // With a maximum of 1 the first agent of the start component answers.
  space.FindObjectsNear(q, found, 1, 200.0f, -1);
  EXPECT_EQ(found[0].m_pAgent->location.m_Component, grid.Cell(0, 0));
  EXPECT_NEAR(found[0].m_fDistance, std::hypot(10.0f, 10.0f), 1e-4f);
  // Nothing from a location off every component.
  EXPECT_EQ(space.FindObjectsNear(ZNavLocation{}, found, 8, 1000.0f, -1), 0);
}

TEST_F(AgentSpaceTest, AComponentReachedTwiceListsItsAgentsOnce) {
  // From cell (0,0) the fill reaches (1,1) through both (1,0) and (0,1).
  ZNavAgent& far = Agent(150, 150, 1);
  ZNavAgent& side = Agent(50, 150, 1);
  ZNavObjectNear found[16];
  const int n = space.FindObjectsNear(At(grid, 50, 50), found, 16, 1000.0f, -1);
  EXPECT_EQ(std::count_if(found, found + n, [&](const ZNavObjectNear& r) { return r.m_pAgent == &far; }), 1);
  EXPECT_EQ(std::count_if(found, found + n, [&](const ZNavObjectNear& r) { return r.m_pAgent == &side; }), 1);
  EXPECT_EQ(n, 2);
  std::int32_t comps[32];
  const int m = space.GetComponentsNear(At(grid, 50, 50), comps, 32, 1000.0f);
  std::vector<std::int32_t> sorted(comps, comps + m);
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end());
  EXPECT_EQ(m, 16);
}

TEST_F(AgentSpaceTest, GetComponentsNearStopsAtTheRadiusAndTheMaximum) {
  std::int32_t comps[32];
  // From (50, 50) within 60: the cell itself only (the nearest sides are 50 away... and the
  // diagonal corner is ~70 away).
  EXPECT_EQ(space.GetComponentsNear(At(grid, 50, 50), comps, 32, 40.0f), 1);
  EXPECT_EQ(space.GetComponentsNear(At(grid, 50, 50), comps, 32, 60.0f), 3);
  EXPECT_EQ(space.GetComponentsNear(At(grid, 50, 50), comps, 32, 75.0f), 4);
  EXPECT_EQ(space.GetComponentsNear(At(grid, 50, 50), comps, 2, 1000.0f), 2);
  EXPECT_EQ(comps[0], grid.Cell(0, 0));
}

TEST_F(AgentSpaceTest, MovingAnAgentKeepsOrChangesItsListAndRelocatesFarMoves) {
  ZNavAgent& a = Agent(50, 50, 1);
  // 40 within its cell: same list, inside.
  EXPECT_TRUE(space.UpdateAgent(a, {90, 0, 50}));
  EXPECT_EQ(a.location.m_Component, grid.Cell(0, 0));
  EXPECT_EQ(a.location.m_Inside, 1);
  EXPECT_FLOAT_EQ(a.location.m_vPos.x, 90.0f);
  // 50 on into the next cell: the agent moves lists.
  EXPECT_TRUE(space.UpdateAgent(a, {140, 0, 50}));
  EXPECT_EQ(a.location.m_Component, grid.Cell(1, 0));
  EXPECT_EQ(space.GetAgentList(grid.Cell(0, 0)), nullptr);
  EXPECT_EQ(space.GetAgentList(grid.Cell(1, 0)), &a);
  // A small move off the mesh clamps to the nearest edge point.
  EXPECT_TRUE(space.UpdateAgent(a, {140, 0, -30}));
  EXPECT_FLOAT_EQ(a.location.m_vPos.z, 0.0f);
  EXPECT_FLOAT_EQ(a.location.m_vPos.x, 140.0f);
  // 250 away: located exactly and re-registered there.
  EXPECT_TRUE(space.UpdateAgent(a, {340, 0, 240}));
  EXPECT_EQ(a.location.m_Component, grid.Cell(3, 2));
  EXPECT_EQ(space.GetAgentList(grid.Cell(1, 0)), nullptr);
  // 150 away but off the mesh: the exact lookup fails and the agent stays where it was.
  EXPECT_FALSE(space.UpdateAgent(a, {340, 0, 550}));
  EXPECT_EQ(a.location.m_Component, grid.Cell(3, 2));
  EXPECT_EQ(space.GetAgentList(grid.Cell(3, 2)), &a);
}

TEST_F(AgentSpaceTest, UpdateRegistersAnUnregisteredAgentOnlyOnTheMesh) {
  ZNavAgent a;
  EXPECT_FALSE(space.UpdateAgent(a, {5000, 0, 5000}));
  EXPECT_FALSE(a.IsRegistered());
  // Beside the mesh: found by the nearest pass, registered, but not inside.
  EXPECT_FALSE(space.UpdateAgent(a, {-100, 0, 50}));
  EXPECT_TRUE(a.IsRegistered());
  EXPECT_FLOAT_EQ(a.location.m_vPos.x, 0.0f);
  space.RemoveAgent(a);
  EXPECT_TRUE(space.UpdateAgent(a, {210, 0, 20}));
  EXPECT_EQ(a.location.m_Component, grid.Cell(2, 0));
}

TEST(NavObstacle, BoxHoldsItsInsideAndItsEdgesAndTurnsWithItsAxis) {
  ZNavObstacle o;
  o.MakeBox(20.0f, 40.0f, 1);   // half 20 across (v), 40 along (u)
  EXPECT_EQ(o.pointCount, 4);
  EXPECT_NEAR(o.radius, 1.5f * std::sqrt(2000.0f), 1e-3f);
  o.location.m_vPos = {100.0f, 0.0f, 100.0f};
  struct Case {
    float x, z;
    bool inside;
  } cases[] = {{100, 100, true}, {140, 100, true}, {140, 120, true}, {141, 100, false},
               {100, 121, false}, {60, 80, true}, {59, 80, false}};
  for (const Case& c : cases) EXPECT_EQ(o.Contains(c.x, c.z), c.inside) << c.x << "," << c.z;
  // A quarter turn: u runs along +z.
  o.c = 0.0f;
  o.s = 1.0f;
  EXPECT_TRUE(o.Contains(100, 140));
  EXPECT_FALSE(o.Contains(140, 100));
  // An outline with no area holds nothing.
  o.Reset();
  EXPECT_FALSE(o.Contains(100, 100));
}

TEST_F(AgentSpaceTest, ObstaclesLinkIntoTheComponentsTheyReachAndLeaveThem) {
  ZNavObstacle o;
  o.MakeBox(10.0f, 10.0f, 1);   // reach 21.2
  space.AddObstacleAt(o, {95, 0, 50});
  ASSERT_TRUE(o.IsRegistered());
  EXPECT_TRUE(space.HasObstacles());
  std::vector<std::int32_t> comps(o.components, o.components + o.componentCount);
  std::sort(comps.begin(), comps.end());
  EXPECT_EQ(comps, (std::vector<std::int32_t>{grid.Cell(0, 0), grid.Cell(1, 0)}));
  ZNavObstacle* at[4];
  EXPECT_EQ(space.GetObstaclesAt(At(grid, 101, 55), at, 4), 1);
  EXPECT_EQ(at[0], &o);
  EXPECT_EQ(space.GetObstaclesAt(At(grid, 150, 55), at, 4), 0);
  // A second obstacle at the head of cell (1,0)'s list; removing the first keeps it there.
  ZNavObstacle p;
  p.MakeBox(10.0f, 10.0f, 1);
  space.AddObstacleAt(p, {150, 0, 50});
  space.RemoveObstacle(o);
  EXPECT_FALSE(o.IsRegistered());
  EXPECT_EQ(o.componentCount, 0);
  EXPECT_EQ(space.GetObstaclesAt(At(grid, 101, 55), at, 4), 0);
  EXPECT_EQ(space.GetObstaclesAt(At(grid, 150, 55), at, 4), 1);
  space.MoveObstacleTo(p, {350, 0, 350});
  EXPECT_EQ(space.GetObstaclesAt(At(grid, 150, 55), at, 4), 0);
  EXPECT_EQ(space.GetObstaclesAt(At(grid, 352, 352), at, 4), 1);
  space.RemoveObstacle(p);
  EXPECT_FALSE(space.HasObstacles());
}

TEST_F(AgentSpaceTest, PushOutMovesAPointJustOutsideMatchingObstacles) {
  ZNavObstacle o;
  o.MakeBox(20.0f, 20.0f, 1);
  space.AddObstacleAt(o, {50, 0, 50});
  ZNavAgent& a = Agent(55, 50, 1);
  struct Case {
    ZVec3 point;
    std::int32_t mask;
    ZVec3 expected;
  } cases[] = {
      {{60, 0, 50}, 1, {70.2f, 0, 50}},   // out along centre -> point, 0.99 of the way from the reach
      {{50, 0, 40}, 1, {50, 0, 29.8f}},
      {{50, 0, 50}, 1, {70.2f, 0, 50}},   // at the centre: pushed along +x
      {{60, 0, 50}, 2, {60, 0, 50}},      // no shared mask bit
      {{80, 0, 50}, 1, {80, 0, 50}},      // already outside
  };
  for (const Case& c : cases) {
    ZVec3 p = c.point;
    space.PushOutOfObstacles(a, c.mask, p);
    EXPECT_NEAR(p.x, c.expected.x, 0.05f) << c.point.x << "," << c.point.z;
    EXPECT_NEAR(p.z, c.expected.z, 0.05f) << c.point.x << "," << c.point.z;
    EXPECT_FALSE(c.mask == 1 && o.Contains(p.x, p.z));
  }
  space.RemoveObstacle(o);
}

TEST(AgentSpaceCast, LineCastsStopAtWallsShapesAndObstacles) {
  // A 4 x 1 corridor with a hole at (3, 0): a wall at x = 300.
  ZNavMeshSource::Shape block;   // counter-clockwise seen from above, in row 1
  block.m_Corners = {{140, 0, 170}, {160, 0, 170}, {160, 0, 190}, {140, 0, 190}};
  VqNavGrid grid(4, 2, 100.0f, {false, false, false, true, false, false, false, false}, {block});
  ASSERT_EQ(grid.m_Error, "");
  ZAgentSpace space(grid.Mesh(), grid);
  ZNavObstacle box;
  box.MakeBox(10.0f, 10.0f, 1);
  space.AddObstacleAt(box, {250, 0, 120});

  struct Case {
    const char* name;
    ZVec3 from;
    float tx, tz, length;
    bool skip;
    float expected;    // -1: not stopped
    bool wall;
  } cases[] = {
      {"target on the start", {50, 0, 50}, 50.00001f, 50, 100, false, -1, false},
      {"ends in the start component", {20, 0, 50}, 100, 50, 30, false, -1, false},
      {"crosses into the next cells, stops at the wall", {50, 0, 50}, 400, 50, 1000, false, 250.1f, true},
      {"stops short of the wall", {50, 0, 50}, 400, 50, 200, false, -1, false},
      {"meets the static shape", {50, 0, 180}, 400, 180, 1000, false, 90.1f, false},
      {"meets the obstacle", {50, 0, 120}, 400, 120, 1000, false, 190.1f, false},
      {"skips shapes and obstacles", {50, 0, 120}, 350, 120, 1000, true, 350.1f, true},
  };
  for (const Case& c : cases) {
    ZNavLocation start;
    grid.Locate(c.from, start);
    ZNavCast out;
    ZNavLocation end;
    const float d = space.CastLine(start, c.tx, c.tz, c.length, out, &end, false, c.skip);
    EXPECT_NEAR(d, c.expected, 1e-3f) << c.name;
    EXPECT_EQ(out.wallHit, c.wall) << c.name;
  }

  // A cast ending inside its component reports the cast's end point.
  ZNavLocation start, end;
  grid.Locate({20, 0, 50}, start);
  ZNavCast out;
  space.CastLine(start, 100, 50, 30, out, &end, false, false);
  EXPECT_NEAR(end.m_vPos.x, 20.0f - 0.1f + 30.0f, 1e-4f);
  EXPECT_EQ(end.m_Component, grid.Cell(0, 0));

  // At the wall: the edge's end points and the nearer way round as the corner.
  grid.Locate({50, 0, 60}, start);
  space.CastLine(start, 400, 60, 1000, out, &end, false, true);
  EXPECT_FLOAT_EQ(out.edge[0].x, 300.0f);
  EXPECT_FLOAT_EQ(out.edge[1].x, 300.0f);
  EXPECT_FLOAT_EQ(out.corner.x, 300.0f);
  EXPECT_FLOAT_EQ(out.corner.z, 100.0f);   // the target lies nearer the top end
  EXPECT_NEAR(end.m_vPos.x, 300.0f, 1e-3f);

  // At the obstacle: the corner leads round its nearer side, 20 beyond the outline point.
  grid.Locate({50, 0, 125}, start);
  space.CastLine(start, 400, 125, 1000, out, &end, false, false);
  EXPECT_FLOAT_EQ(out.corner.x, 260.0f + 10.0f * std::sqrt(2.0f));
  EXPECT_FLOAT_EQ(out.corner.z, 130.0f + 10.0f * std::sqrt(2.0f));
  space.RemoveObstacle(box);
}

TEST(AgentSpaceCorners, ACornerNeedsALongEdgeASquareTurnAndADownwardCross) {
  // An L of three rectangles: the inner corner at (100, 50) joins an edge of `inner` along x
  // and one of `up` along z; the outer corners turn the other way.
  struct Case {
    const char* name;
    float inner, up;   // lengths of the two edges that meet at the inner corner
    int corners;
  } cases[] = {{"70 and 50", 70, 50, 1}, {"50 and 70", 50, 70, 1}, {"50 and 50", 50, 50, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ZNavMeshSource source;
    source.m_Graphs.resize(1);
    auto rect = [&](float x0, float z0, float x1, float z1) {
      source.m_Graphs[0].m_Polygons.push_back({{{x0, 0, z0}, {x0, 0, z1}, {x1, 0, z1}, {x1, 0, z0}}});
    };
    rect(0, 0, 100, 50);
    rect(100, 0, 100 + c.inner, 50);
    rect(0, 50, 100, 50 + c.up);
    VqNavGrid mesh(source);
    ASSERT_EQ(mesh.m_Error, "");
    ZAgentSpace space(mesh.Mesh(), mesh);
    ZNavCorner out[8];
    int count = 8;
    space.FindCorners(0, count, out);
    ASSERT_EQ(count, c.corners);
    if (count == 1) {
      EXPECT_FLOAT_EQ(out[0].m_vPos.x, 100.0f);
      EXPECT_FLOAT_EQ(out[0].m_vPos.z, 50.0f);
      // Unit normals, square to their edges (one along x, one along z).
      EXPECT_NEAR(ZVec3::Dot(out[0].m_vNormalIn, out[0].m_vNormalIn), 1.0f, 1e-5f);
      EXPECT_NEAR(std::fabs(out[0].m_vNormalIn.x) + std::fabs(out[0].m_vNormalOut.x), 1.0f, 1e-5f);
    }
    // No room: nothing written.
    count = 0;
    space.FindCorners(0, count, out);
    EXPECT_EQ(count, 0);
  }
}

TEST(AgentSpaceBlocker, TheNearestWallOrObstacleWithinTheRadiusAnswers) {
  VqNavGrid grid(3, 1, 100.0f);
  ZAgentSpace space(grid.Mesh(), grid);
  ZNavLocation at;
  grid.Locate({150, 0, 70}, at);
  ZNavBlocker b;
  // The top wall (z = 100) is 30 away.
  EXPECT_GE(space.FindNearestBlocker(at, 100.0f, b), 1);
  EXPECT_NEAR(b.m_fDistance, 30.0f, 1e-4f);
  EXPECT_NEAR(b.z, 100.0f, 1e-4f);
  // Nothing within 20.
  EXPECT_EQ(space.FindNearestBlocker(at, 20.0f, b), 0);
  EXPECT_FLOAT_EQ(b.m_fDistance, 20.0f);
  // An obstacle nearer than the wall.
  ZNavObstacle o;
  o.MakeBox(5.0f, 5.0f, 1);
  space.AddObstacleAt(o, {170, 0, 70});
  space.FindNearestBlocker(at, 100.0f, b);
  EXPECT_NEAR(b.m_fDistance, 15.0f, 1e-4f);
  EXPECT_NEAR(b.x, 165.0f, 1e-4f);
  space.RemoveObstacle(o);
}

}  // namespace
}  // namespace vq
