#include "engine/navigation/search/ZNavSearch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "tests/engine/navigation/NavMeshTestHelpers.h"
#include "tests/support/VqNavMeshes.h"

namespace vq {
namespace {

using test::NavAt;
using test::NavBind;

double GroundLength(const ZNavRouteBuffer& r, bool skipLinks) {
  double sum = 0.0;
  for (int i = 1; i < r.GetSize(); ++i) {
    if (skipLinks && (r.GetWaypoint(i).m_Node & kNavWordKindMask) == kNavWordLink) continue;
    const ZVec3& a = r.GetPosition(i - 1);
    const ZVec3& b = r.GetPosition(i);
    sum += std::hypot(double(b.x) - a.x, double(b.z) - a.z);
  }
  return sum;
}

bool HasLinkWaypoint(const ZNavRouteBuffer& r) {
  for (int i = 0; i < r.GetSize(); ++i)
    if ((r.GetWaypoint(i).m_Node & kNavWordKindMask) == kNavWordLink) return true;
  return false;
}

using test::NavWalledFloor;

// Routes against the reference on the source: a route exists exactly when the reference finds
// a way, is not much longer than the reference's edge-middle way, no shorter than the straight line,
// starts and ends at the requested points and never leaves the floor (doors jump).
TEST(ZNavSearchTest, RoutesAgreeWithTheReference) {
  const ZNavMeshSource source = NavWalledFloor();
  ZNavMesh mesh;
  NavBind(mesh, source);
  ZNavSearch search(mesh);
  struct Case {
    const char* name;
    float sx, sz, gx, gz;
    std::uint32_t mask;
    bool route;
    bool door;
  } cases[] = {
      {"same polygon", 20, 20, 80, 70, 0xFFFF, true, false},
      {"same graph", 20, 20, 180, 180, 0xFFFF, true, false},
      {"across graphs", 20, 20, 580, 380, 0xFFFF, true, false},
      {"across graphs back, through the door", 580, 20, 30, 30, 0xFFFF, true, true},
      {"round the wall", 150, 50, 550, 50, 0x1, true, false},
      {"through the open door", 230, 120, 470, 170, 0xFFFF, true, true},
      {"door closed by the mask", 230, 120, 470, 170, 0x3, true, false},
      {"island", 20, 20, 1050, 50, 0xFFFF, false, false},
      {"from the island", 1050, 50, 20, 20, 0xFFFF, false, false},
  };
  for (const Case& c : cases) {
    const ZNavLocation from = NavAt(mesh, c.sx, c.sz), to = NavAt(mesh, c.gx, c.gz);
    ASSERT_GE(from.m_Graph, 0) << c.name;
    ASSERT_GE(to.m_Graph, 0) << c.name;
    ZNavRouteBuffer route;
    const bool found = search.FindRoute(from, to, route, c.mask, true);
    const double reference = test::NavOracle(source, from.m_vPos, to.m_vPos, c.mask);
    EXPECT_EQ(found, reference >= 0.0) << c.name;
    EXPECT_EQ(found, c.route) << c.name;
    if (!found) {
      EXPECT_EQ(route.GetSize(), 0) << c.name;
      continue;
    }
    ASSERT_GE(route.GetSize(), 2) << c.name;
    EXPECT_EQ(route.GetWaypoint(0).m_Node, kNavWordCustom | 0u) << c.name;
    EXPECT_FLOAT_EQ(route.GetPosition(0).x, c.sx) << c.name;
    EXPECT_FLOAT_EQ(route.GetPosition(route.GetSize() - 1).x, c.gx) << c.name;
    EXPECT_FLOAT_EQ(route.GetPosition(route.GetSize() - 1).z, c.gz) << c.name;
    EXPECT_EQ(HasLinkWaypoint(route), c.door) << c.name;
    const double length = GroundLength(route, false);
    // Portal margins and exits passed as points cost a little over the edge-middle way.
    EXPECT_LE(length, reference * 1.2) << c.name;
    EXPECT_GE(length + 1e-3, std::hypot(c.gx - c.sx, c.gz - c.sz)) << c.name;
    for (int i = 1; i < route.GetSize(); ++i) {
      if ((route.GetWaypoint(i).m_Node & kNavWordKindMask) == kNavWordLink) continue;
      EXPECT_TRUE(test::NavSegmentOnFloor(source, route.GetPosition(i - 1), route.GetPosition(i)))
          << c.name << ": segment " << i;
    }
    EXPECT_NEAR(route.GetCost(), length, 1e-2) << c.name;
  }
}

// A door link becomes a waypoint naming the link, at its far end, after the point where the
// route meets its near end.
TEST(ZNavSearchTest, DoorWaypointNamesItsLink) {
  ZNavMesh mesh;
  NavBind(mesh, NavWalledFloor());
  ZNavSearch search(mesh);
  ZNavRouteBuffer route;
  ASSERT_TRUE(search.FindRoute(NavAt(mesh, 230, 120), NavAt(mesh, 470, 170), route, 0xFFFF, true));
  int at = -1;
  for (int i = 0; i < route.GetSize(); ++i)
    if ((route.GetWaypoint(i).m_Node & kNavWordKindMask) == kNavWordLink) at = i;
  ASSERT_GT(at, 0);
  const int link = int(route.GetWaypoint(at).m_Node & 0x3FFF);
  const ZNavGraphLink l = mesh.GetGraphLink(link);
  EXPECT_EQ(l.m_Type, kNavLinkSpecial);
  EXPECT_EQ(l.m_EdgeOrFlags, 3);
  EXPECT_EQ(l.m_Value, 12);
  EXPECT_FLOAT_EQ(route.GetPosition(at).x, 450.0f);
  EXPECT_FLOAT_EQ(route.GetPosition(at - 1).x, 250.0f);
}

// Off the mesh: the requested start comes first, then the clamped start; the requested goal is
// appended only when asked.
TEST(ZNavSearchTest, OffMeshEndsAddTheRequestedPoints) {
  ZNavMesh mesh;
  NavBind(mesh, NavWalledFloor());
  ZNavSearch search(mesh);
  ZNavLocation from = NavAt(mesh, 50, 10), to = NavAt(mesh, 60, 80);
  from.m_vPos = {50, 0, -25};
  from.m_Inside = 0;
  to.m_vPos = {60, 0, -40};
  to.m_Inside = 0;
  for (const bool append : {false, true}) {
    ZNavRouteBuffer route;
    ASSERT_TRUE(search.FindRoute(from, to, route, 0xFFFF, append));
    ASSERT_EQ(route.GetSize(), append ? 4 : 3);
    EXPECT_FLOAT_EQ(route.GetPosition(0).z, -25.0f);
    EXPECT_FLOAT_EQ(route.GetPosition(1).z, 0.0f);  // clamped onto the wall z = 0
    EXPECT_FLOAT_EQ(route.GetPosition(2).z, 0.0f);
    if (append) {
      EXPECT_FLOAT_EQ(route.GetPosition(3).z, -40.0f);
    }
    EXPECT_EQ(route.GetCustomCount(), route.GetSize());
  }
  ZNavLocation nowhere;
  ZNavRouteBuffer route;
  EXPECT_FALSE(search.FindRoute(nowhere, to, route, 0xFFFF, true));
  EXPECT_EQ(search.GetLastStats().m_End, ZNavSearchEnd::kOffMesh);
}

// Two polygons meeting on a portal of length L (x = 0, z 0..L); a way that has to bend round
// either end of the portal bends at the point the margins allow: full width below 5, else the
// stretch from 0.4·M after the first vertex to 0.9·M before the second, M = min(L - 5, 100),
// with margins that would cross (L = 60) meeting at one point.
TEST(ZNavSearchTest, FunnelBendsAtThePortalMargins) {
  for (const float L : {3.0f, 10.0f, 60.0f, 200.0f}) {
    ZNavMeshSource s;
    s.m_Graphs.resize(1);
    s.m_Graphs[0].m_Polygons = {{{{-100, 0, -100}, {0, 0, 0}, {0, 0, L}, {-100, 0, L + 100}}},
                                {{{0, 0, 0}, {100, 0, -100}, {100, 0, L + 100}, {0, 0, L}}}};
    ZNavMesh mesh;
    NavBind(mesh, s);
    ZNavSearch search(mesh);
    // The portal's ends as the route sees them: the first vertex and the second of the edge.
    const int c0 = mesh.ComponentAt(0, -50, L / 2);
    const ZNavComponent comp = mesh.GetComponent(c0);
    int edge = -1;
    for (int e = 0; e < comp.m_EdgeCount; ++e)
      if (mesh.GetEdge(comp.m_FirstEdge + e).m_Neighbour >= 0) edge = e;
    ASSERT_GE(edge, 0);
    const ZVec3 a = mesh.GetVertexPosition(mesh.GetEdgeStartVertex(c0, edge));
    const ZVec3 b = mesh.GetVertexPosition(mesh.GetEdgeEndVertex(c0, edge));
    const float m = L - 5.0f > 0.0f ? std::min({L - 5.0f, 100.0f, L / 1.3f}) : 0.0f;
    const float dz = (b.z - a.z) / L;
    const float nearZ = m > 0.0f ? a.z + 0.4f * m * dz : a.z;
    const float farZ = m > 0.0f ? b.z - 0.9f * m * dz : b.z;
    const float lowZ = std::min(nearZ, farZ), highZ = std::max(nearZ, farZ);
    for (const bool below : {true, false}) {
      const float z = below ? -30.0f : L + 30.0f;
      ZNavRouteBuffer route;
      ASSERT_TRUE(search.FindRoute(NavAt(mesh, -50, z), NavAt(mesh, 50, z), route, 0xFFFF, true)) << L;
      ASSERT_EQ(route.GetSize(), 3) << L << " " << below;
      EXPECT_EQ(route.GetWaypoint(1).m_Node & kNavWordKindMask, kNavWordVertex);
      EXPECT_NEAR(route.GetPosition(1).x, 0.0f, 1e-4f);
      EXPECT_NEAR(route.GetPosition(1).z, below ? lowZ : highZ, 1e-3f) << L << " " << below;
    }
  }
}

// A long corridor whose portals keep their middles: the route follows it in a straight line.
TEST(ZNavSearchTest, StraightCorridorNeedsNoCorners) {
  test::NavGrid grid;
  grid.m_CellsX = 40;
  grid.m_CellsZ = 1;
  grid.m_Cell = 200.0f;
  grid.m_BlockX = 7;
  grid.m_BlockZ = 1;
  ZNavMesh mesh;
  NavBind(mesh, test::NavGridSource(grid));
  ZNavSearch search(mesh);
  ZNavRouteBuffer route;
  ASSERT_TRUE(search.FindRoute(NavAt(mesh, 10, 100), NavAt(mesh, 7990, 100), route, 0xFFFF, true));
  // Exits between graphs are passed as points, all on the straight line.
  for (int i = 0; i < route.GetSize(); ++i) EXPECT_NEAR(route.GetPosition(i).z, 100.0f, 1e-3f);
  EXPECT_NEAR(GroundLength(route, false), 7980.0, 1e-1);
}

// A search that would hold more nodes than the pool has places ends without a route.
TEST(ZNavSearchTest, SearchBeyondThePoolEndsWithoutARoute) {
  test::NavGrid grid;
  grid.m_CellsX = 40;
  grid.m_CellsZ = 40;
  grid.m_BlockX = 40;
  grid.m_BlockZ = 40;
  // Cell (20, 20) walled in on all four sides: same graph, unreachable.
  grid.m_Blocked = {{19, 20}, {21, 20}, {20, 19}, {20, 21}};
  ZNavMesh mesh;
  NavBind(mesh, test::NavGridSource(grid));
  ASSERT_GT(mesh.GetNodeCount(), ZNavNodePool::kEntries);
  ZNavSearch search(mesh);
  ZNavRouteBuffer route;
  EXPECT_FALSE(search.FindRoute(NavAt(mesh, 50, 50), NavAt(mesh, 2050, 2050), route, 0xFFFF, true));
  EXPECT_EQ(search.GetLastStats().m_End, ZNavSearchEnd::kPoolFull);
  EXPECT_EQ(route.GetSize(), 0);
  // The pool is clear again: a reachable goal is found next.
  EXPECT_TRUE(search.FindRoute(NavAt(mesh, 50, 50), NavAt(mesh, 950, 50), route, 0xFFFF, true));
}

// An exit whose table cost is -1 is neither seeded nor expanded: with the table of graph 0
// saying its only exit cannot be reached, a route into graph 1 is not found.
TEST(ZNavSearchTest, UnreachableExitIsNeverTaken) {
  ZNavMeshSource s;
  s.m_Graphs.resize(2);
  s.m_Graphs[0].m_Polygons = {{{{0, 0, 0}, {100, 0, 0}, {100, 0, 100}, {0, 0, 100}}},
                              {{{100, 0, 0}, {200, 0, 0}, {200, 0, 100}, {100, 0, 100}}}};
  s.m_Graphs[1].m_Polygons = {{{{200, 0, 0}, {300, 0, 0}, {300, 0, 100}, {200, 0, 100}}}};
  ZNavMesh probe;
  NavBind(probe, s);
  ZNavSearch before(probe);
  ZNavRouteBuffer route;
  ASSERT_TRUE(before.FindRoute(NavAt(probe, 50, 50), NavAt(probe, 250, 50), route, 0xFFFF, true));
  std::vector<std::uint8_t> p = probe.GetPayload();
  const ZNavGraph g0 = probe.GetGraph(0);
  std::size_t words = kNavHeaderSize;
  for (int t = 0; t < int(ZNavTable::kExitWords); ++t) words += std::size_t(probe.GetCount(ZNavTable(t))) * kNavRecordSize[t];
  for (int n = 0; n < g0.m_NodeCount; ++n) StoreLE16(p.data() + words + 2 * (g0.m_ExitTableStart + n * 2), 0xFFFF);
  ZNavMesh mesh;
  std::string error;
  ASSERT_TRUE(mesh.Bind(p, "patched", &error)) << error;
  ZNavSearch search(mesh);
  EXPECT_FALSE(search.FindRoute(NavAt(mesh, 50, 50), NavAt(mesh, 250, 50), route, 0xFFFF, true));
  EXPECT_EQ(search.GetLastStats().m_Expanded, 0);
}

}  // namespace
}  // namespace vq

namespace vq {
namespace {

// A corridor of 120 or 121 one-cell graphs: the chain of steps runs past 200 and is cut to its last
// 200, which start in the middle of the corridor; the route still leads along it to the goal.
TEST(ZNavSearchTest, ChainBeyondTwoHundredStepsKeepsItsEnd) {
  for (const int cells : {120, 121}) {
    test::NavGrid grid;
    grid.m_CellsX = cells;
    grid.m_CellsZ = 1;
    grid.m_BlockX = 1;
    grid.m_BlockZ = 1;
    grid.m_Cell = 200.0f;
    ZNavMesh mesh;
    NavBind(mesh, test::NavGridSource(grid));
    ZNavSearch search(mesh);
    ZNavRouteBuffer route;
    const float goal = cells * 200.0f - 100.0f;
    ASSERT_TRUE(search.FindRoute(NavAt(mesh, 100, 100), NavAt(mesh, goal, 100), route, 0xFFFF, true)) << cells;
    EXPECT_FLOAT_EQ(route.GetPosition(route.GetSize() - 1).x, goal);
    for (int i = 1; i < route.GetSize(); ++i) {
      EXPECT_NEAR(route.GetPosition(i).z, 100.0f, 1e-3f) << cells;
      EXPECT_GE(route.GetPosition(i).x, route.GetPosition(i - 1).x) << cells << " " << i;
    }
  }
}

}  // namespace
}  // namespace vq
