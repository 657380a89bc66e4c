#include "engine/navigation/search/ZNavSearch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <tuple>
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

// Two polygons meeting on a portal of length L (x = 0, z 0..L) whose ends are both corners; a
// way that has to bend round either end of the portal bends at the point the margins allow:
// full width below 5, else 0.4·M in from each end, M = min(L - 5, 100), and where that would
// leave less than 0.35·L open (L = 60) the 0.35·L in the portal's middle.
TEST(ZNavSearchTest, FunnelBendsAtThePortalMargins) {
  for (const float L : {3.0f, 10.0f, 60.0f, 150.0f, 200.0f, 300.0f}) {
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
    const float m = L - 5.0f > 0.0f ? std::min(L - 5.0f, 100.0f) : 0.0f;
    const bool centred = L - 0.8f * m < 0.35f * L - 1e-3f;
    const float dz = (b.z - a.z) / L;
    const float nearZ = centred ? a.z + 0.325f * L * dz : a.z + 0.4f * m * dz;
    const float farZ = centred ? b.z - 0.325f * L * dz : b.z - 0.4f * m * dz;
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

// Portal ends inside the floor are no corners, and the exits between graphs are crossed as
// edges: on a floor of 100-unit cells in four graphs with walls only round it, a route between
// two points at least 40 from the walls (the largest margin a corner keeps) is the straight
// line, or within 1 % of it where the search's cells leave the line at a vertex (margins at the
// vertices inside, or exits passed at their edges' middles, would make it zigzag).
TEST(ZNavSearchTest, OpenFloorRoutesAreStraight) {
  test::NavGrid grid;
  ZNavMesh mesh;
  NavBind(mesh, test::NavGridSource(grid));
  ZNavSearch search(mesh);
  std::uint32_t state = 7;
  auto coordinate = [&] {
    state = state * 1664525u + 1013904223u;
    return 40.0f + float((state >> 8) % 32001u) / 100.0f;
  };
  for (int k = 0; k < 50; ++k) {
    const float ax = coordinate(), az = coordinate(), bx = coordinate(), bz = coordinate();
    ZNavRouteBuffer route;
    ASSERT_TRUE(search.FindRoute(NavAt(mesh, ax, az), NavAt(mesh, bx, bz), route, 0xFFFF, true));
    const double line = std::hypot(bx - ax, bz - az);
    EXPECT_LE(GroundLength(route, false), line * 1.01) << "(" << ax << ", " << az << ") to (" << bx << ", " << bz << ")";
  }
}

// The pool and the chain have a place for every node of the mesh: on a floor of 10-unit squares
// a route round a long wall, more than 200 steps and thousands of nodes away, is found whole
// and stays on the floor; a goal walled in is told by the search's end, and the pool is clear
// for the next search.
TEST(ZNavSearchTest, LongRoutesOnAFineFloorAreFound) {
  test::NavGrid grid;
  grid.m_CellsX = 80;
  grid.m_CellsZ = 80;
  grid.m_Cell = 10.0f;
  grid.m_BlockX = 80;
  grid.m_BlockZ = 80;
  // A wall at x 400..410 from z 0 to 750, and cell (10, 10) walled in on all four sides.
  for (int k = 0; k < 75; ++k) grid.m_Blocked.insert({40, k});
  grid.m_Blocked.insert({{9, 10}, {11, 10}, {10, 9}, {10, 11}});
  const ZNavMeshSource source = test::NavGridSource(grid);
  ZNavMesh mesh;
  NavBind(mesh, source);
  ASSERT_GT(mesh.GetNodeCount(), ZNavNodePool::kEntries);
  ZNavSearch search(mesh);
  ZNavRouteBuffer route;
  EXPECT_FALSE(search.FindRoute(NavAt(mesh, 5, 795), NavAt(mesh, 105, 105), route, 0xFFFF, true));
  EXPECT_EQ(search.GetLastStats().m_End, ZNavSearchEnd::kNoRoute);
  EXPECT_EQ(route.GetSize(), 0);
  for (int way = 0; way < 2; ++way) {
    const float sx = way ? 795.0f : 5.0f, gx = way ? 5.0f : 795.0f;
    ASSERT_TRUE(search.FindRoute(NavAt(mesh, sx, 5), NavAt(mesh, gx, 5), route, 0xFFFF, true)) << way;
    EXPECT_EQ(search.GetLastStats().m_End, ZNavSearchEnd::kRoute);
    EXPECT_FLOAT_EQ(route.GetPosition(route.GetSize() - 1).x, gx);
    // Over the wall's end (x 400..410 at z 750): the shortest way, and a little for margins
    // (a 10-unit portal is open from 2 to 5.5 only, so a slanting line zigzags).
    const double shortest = std::hypot(395.0, 745.0) + 10.0 + std::hypot(385.0, 745.0);
    const double length = GroundLength(route, false);
    EXPECT_GE(length, shortest - 1e-2) << way;
    EXPECT_LE(length, shortest * 1.08) << way;
    for (int i = 1; i < route.GetSize(); ++i)
      EXPECT_TRUE(test::NavSegmentOnFloor(source, route.GetPosition(i - 1), route.GetPosition(i))) << way << " " << i;
  }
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

// A corridor of 120 or 121 one-cell graphs: the chain of steps runs past 200 and is kept whole;
// the route leads along the corridor from the start to the goal. With the corridor entered
// round a bend near the start (up two cells, then along), the route goes round the bend: a
// chain cut to its last 200 steps would set off straight through the wall towards its middle.
TEST(ZNavSearchTest, ChainBeyondTwoHundredStepsIsWhole) {
  for (const int cells : {120, 121}) {
    for (const bool bend : {false, true}) {
      test::NavGrid grid;
      grid.m_CellsX = cells;
      grid.m_CellsZ = bend ? 3 : 1;
      grid.m_BlockX = 1;
      grid.m_BlockZ = 1;
      grid.m_Cell = 200.0f;
      if (bend)
        for (int i = 1; i < cells; ++i) grid.m_Blocked.insert({{i, 0}, {i, 1}});
      const ZNavMeshSource source = test::NavGridSource(grid);
      ZNavMesh mesh;
      NavBind(mesh, source);
      ZNavSearch search(mesh);
      ZNavRouteBuffer route;
      const float goalX = cells * 200.0f - 100.0f, goalZ = bend ? 500.0f : 100.0f;
      ASSERT_TRUE(search.FindRoute(NavAt(mesh, 100, 100), NavAt(mesh, goalX, goalZ), route, 0xFFFF, true)) << cells;
      EXPECT_FLOAT_EQ(route.GetPosition(0).x, 100.0f);
      EXPECT_FLOAT_EQ(route.GetPosition(route.GetSize() - 1).x, goalX);
      for (int i = 1; i < route.GetSize(); ++i) {
        EXPECT_GE(route.GetPosition(i).x, route.GetPosition(i - 1).x) << cells << " " << i;
        if (!bend) {
          EXPECT_NEAR(route.GetPosition(i).z, 100.0f, 1e-3f) << cells;
        } else {
          EXPECT_TRUE(test::NavSegmentOnFloor(source, route.GetPosition(i - 1), route.GetPosition(i))) << cells << " " << i;
        }
      }
    }
  }
}

}  // namespace
}  // namespace vq

namespace vq {
namespace {

// The shortest way from p[0] to p[1] through the other points (the corners a way can bend
// round), each straight stretch one that `clear` lets through: Dijkstra over the visibility
// graph. -1 when there is none.
template <typename Clear>
double ShortestVisibleWay(const std::vector<std::pair<double, double>>& p, Clear clear) {
  const std::size_t n = p.size();
  std::vector<double> dist(n, std::numeric_limits<double>::infinity());
  std::vector<bool> done(n, false);
  dist[0] = 0.0;
  for (;;) {
    std::size_t u = n;
    for (std::size_t i = 0; i < n; ++i)
      if (!done[i] && (u == n || dist[i] < dist[u])) u = i;
    if (u == n || !std::isfinite(dist[u])) break;
    if (u == 1) return dist[1];
    done[u] = true;
    for (std::size_t v = 0; v < n; ++v) {
      if (done[v]) continue;
      const double d = std::hypot(p[v].first - p[u].first, p[v].second - p[u].second);
      if (dist[u] + d < dist[v] && clear(p[u].first, p[u].second, p[v].first, p[v].second))
        dist[v] = dist[u] + d;
    }
  }
  return -1.0;
}

// A floor made of rectangles (rooms, corridors) minus rectangular pillars, cut into the
// rectangles of the grid all their sides span, so that neighbouring polygons share whole edges.
struct RectFloor {
  struct Rect {
    float x0, z0, x1, z1;
  };
  std::vector<Rect> m_Open, m_Pillars;
  std::vector<float> m_Xs, m_Zs;  // the grid lines

  bool IsFloor(float x, float z) const {
    auto in = [&](const Rect& r) { return x > r.x0 && x < r.x1 && z > r.z0 && z < r.z1; };
    bool open = false;
    for (const Rect& r : m_Open) open = open || in(r);
    for (const Rect& r : m_Pillars) open = open && !in(r);
    return open;
  }
  void Cut() {
    m_Xs.clear();
    m_Zs.clear();
    for (const auto* rects : {&m_Open, &m_Pillars})
      for (const Rect& r : *rects) {
        m_Xs.insert(m_Xs.end(), {r.x0, r.x1});
        m_Zs.insert(m_Zs.end(), {r.z0, r.z1});
      }
    for (auto* v : {&m_Xs, &m_Zs}) {
      std::sort(v->begin(), v->end());
      v->erase(std::unique(v->begin(), v->end()), v->end());
    }
  }
  ZNavMeshSource Source() const {
    ZNavMeshSource s;
    s.m_Graphs.resize(1);
    for (std::size_t i = 0; i + 1 < m_Xs.size(); ++i)
      for (std::size_t k = 0; k + 1 < m_Zs.size(); ++k) {
        const float x0 = m_Xs[i], x1 = m_Xs[i + 1], z0 = m_Zs[k], z1 = m_Zs[k + 1];
        if (!IsFloor((x0 + x1) / 2, (z0 + z1) / 2)) continue;
        s.m_Graphs[0].m_Polygons.push_back({{{x0, 0, z0}, {x1, 0, z0}, {x1, 0, z1}, {x0, 0, z1}}});
      }
    return s;
  }
  // Whether the segment a-b stays on the floor, sides and corners of the floor included (the
  // shortest way hugs them). Between two crossings of grid lines a segment lies in one grid
  // rectangle, or on one grid line: there its middle must be on the floor, or on a line that
  // some floor rectangle borders.
  bool SegmentClear(double ax, double az, double bx, double bz) const {
    std::vector<double> cuts{0.0, 1.0};
    for (const auto& [lines, from, to] : {std::tuple{&m_Xs, ax, bx}, std::tuple{&m_Zs, az, bz}})
      if (to != from)
        for (const float v : *lines) {
          const double t = (v - from) / (to - from);
          if (t > 0.0 && t < 1.0) cuts.push_back(t);
        }
    std::sort(cuts.begin(), cuts.end());
    const double e = 1e-3;
    for (std::size_t i = 0; i + 1 < cuts.size(); ++i) {
      const double t = (cuts[i] + cuts[i + 1]) / 2, x = ax + (bx - ax) * t, z = az + (bz - az) * t;
      bool on = false;
      for (const double dx : {-e, e})
        for (const double dz : {-e, e}) on = on || IsFloor(float(x + dx), float(z + dz));
      if (!on) return false;
    }
    return true;
  }
  // The shortest ground way from a to b: Dijkstra over the visibility graph of every grid point
  // (the corners the way can bend round are among them).
  double Shortest(float ax, float az, float bx, float bz) const {
    std::vector<std::pair<double, double>> p{{ax, az}, {bx, bz}};
    for (const float x : m_Xs)
      for (const float z : m_Zs) p.push_back({x, z});
    return ShortestVisibleWay(p, [this](double ax, double az, double bx, double bz) {
      return SegmentClear(ax, az, bx, bz);
    });
  }
};

// Generated floors: a room with a pillar, a 10-unit corridor out of its east wall and a second
// room at the corridor's end, of random sizes. A fixed stream of numbers makes them the same
// on every run.
RectFloor MakePillarFloor(unsigned seed) {
  std::uint32_t state = seed * 2654435761u + 12345u;
  auto next = [&](int lo, int hi) {
    state = state * 1664525u + 1013904223u;
    return float(lo + int((state >> 8) % std::uint32_t(hi - lo + 1)));
  };
  RectFloor f;
  const float w = next(130, 199), h = next(130, 199);
  f.m_Open.push_back({0, 0, w, h});
  const float pw = next(20, int(w) - 90), ph = next(20, int(h) - 90);
  const float px = next(30, int(w - pw) - 30), pz = next(30, int(h - ph) - 30);
  f.m_Pillars.push_back({px, pz, px + pw, pz + ph});
  const float cz = next(20, int(h) - 30), cl = next(60, 199);
  f.m_Open.push_back({w, cz, w + cl, cz + 10});
  const float w2 = next(80, 199), h2 = next(80, 199);
  const float z2 = std::max(-200.0f, std::min(cz + 10 - next(10, int(h2)), cz));
  f.m_Open.push_back({w + cl, z2, w + cl + w2, z2 + std::max(h2, cz + 10 - z2)});
  f.Cut();
  return f;
}

// Generated floors with long portals (200 to 700 units): a room of 400 to 700 a side with a
// pillar, a corridor 200 or more wide out of its east wall and a second room at its end.
RectFloor MakeWideFloor(unsigned seed) {
  std::uint32_t state = seed * 2246822519u + 777u;
  auto next = [&](int lo, int hi) {
    state = state * 1664525u + 1013904223u;
    return float(lo + int((state >> 8) % std::uint32_t(hi - lo + 1)));
  };
  RectFloor f;
  const float w = next(400, 700), h = next(400, 700);
  f.m_Open.push_back({0, 0, w, h});
  const float pw = next(40, int(w) - 300), ph = next(40, int(h) - 300);
  const float px = next(100, int(w - pw) - 100), pz = next(100, int(h - ph) - 100);
  f.m_Pillars.push_back({px, pz, px + pw, pz + ph});
  const float cw = next(200, int(h) - 100);
  const float cz = next(0, int(h - cw)), cl = next(100, 400);
  f.m_Open.push_back({w, cz, w + cl, cz + cw});
  const float w2 = next(300, 600), h2 = next(int(cw), 700);
  const float z2 = cz + cw - next(int(cw), int(h2));
  f.m_Open.push_back({w + cl, z2, w + cl + w2, z2 + h2});
  f.Cut();
  return f;
}

// Generated floors of 100-unit cells in rooms, one graph each, like a building's floor: 2 x 2
// or 3 x 2 rooms of 5 to 8 cells a side, walled off from each other but for an opening of one
// or two cells in each wall between two rooms, and pillars of one cell or 2 x 2 cells standing
// free (a cell's width or more from every wall and other pillar, so two blocked cells never
// meet at a corner only).
//
// Every edge between two open cells is a portal, and a route crosses it only where the funnel's
// margins leave it open (none at an end where the floor goes on all round). The best a route
// can do is then the shortest way through those openings: Dijkstra over the start, the goal and
// the openings' ends, joined where a segment stays in open cells and crosses grid lines only
// inside openings (or at a grid point with open floor all round).
struct RoomsFloor {
  test::NavGrid m_Grid;
  std::vector<float> m_Xs, m_Zs;  // the floor's extent: first and last entries
  // Per edge between two open cells, the open stretch along it: [lo, hi] in z for the edges on
  // the line x = i·cell (index i·(cells z) + k), in x for those on z = k·cell; lo > hi: no portal.
  std::vector<std::pair<float, float>> m_AlongZ, m_AlongX;
  std::vector<std::pair<float, float>> m_Ends;

  float Cell() const { return m_Grid.m_Cell; }
  bool Blocked(int i, int k) const {
    return i < 0 || k < 0 || i >= m_Grid.m_CellsX || k >= m_Grid.m_CellsZ || m_Grid.m_Blocked.count({i, k}) != 0;
  }
  // A grid point some blocked cell (or the floor's border) touches.
  bool Corner(int i, int k) const {
    return Blocked(i - 1, k - 1) || Blocked(i, k - 1) || Blocked(i - 1, k) || Blocked(i, k);
  }
  bool IsFloor(float x, float z) const {
    return x > 0.0f && z > 0.0f && !Blocked(int(std::floor(x / Cell())), int(std::floor(z / Cell())));
  }
  ZNavMeshSource Source() const { return test::NavGridSource(m_Grid); }
  // Whether the route turns at a grid point with open floor all round: it could go straight
  // past. (Passing through one in a straight line is no turn.)
  bool BendsAtNothing(const ZNavRouteBuffer& route) const {
    for (int i = 1; i + 1 < route.GetSize(); ++i) {
      const ZVec3 &a = route.GetPosition(i - 1), &p = route.GetPosition(i), &b = route.GetPosition(i + 1);
      const float ci = p.x / Cell(), ck = p.z / Cell();
      if (ci != std::floor(ci) || ck != std::floor(ck) || Corner(int(ci), int(ck))) continue;
      const double off = std::fabs((double(p.x) - a.x) * (double(b.z) - a.z) - (double(p.z) - a.z) * (double(b.x) - a.x)) /
                         std::max(1e-9, std::hypot(double(b.x) - a.x, double(b.z) - a.z));
      if (off > 0.05) return true;
    }
    return false;
  }
  void Finish() {
    const int nx = m_Grid.m_CellsX, nz = m_Grid.m_CellsZ;
    const float c = Cell();
    m_Xs = {0.0f, nx * c};
    m_Zs = {0.0f, nz * c};
    // The funnel's margins on a portal of length c whose ends are corners or not.
    auto opening = [&](bool cornerA, bool cornerB, float from) {
      const float margin = ZNavSearch::kPortalCornerShare * std::min(c - ZNavSearch::kPortalMargin,
                                                                     ZNavSearch::kPortalMaxStretch);
      float a = cornerA ? margin : 0.0f, b = cornerB ? margin : 0.0f;
      if (c - a - b < ZNavSearch::kPortalMinOpen * c - 1e-3f) a = b = 0.5f * (1.0f - ZNavSearch::kPortalMinOpen) * c;
      return std::pair{from + a, from + c - b};
    };
    m_AlongZ.assign(std::size_t((nx + 1) * nz), {1.0f, 0.0f});
    m_AlongX.assign(std::size_t(nx * (nz + 1)), {1.0f, 0.0f});
    for (int i = 1; i < nx; ++i)
      for (int k = 0; k < nz; ++k) {
        if (Blocked(i - 1, k) || Blocked(i, k)) continue;
        const auto w = m_AlongZ[std::size_t(i * nz + k)] = opening(Corner(i, k), Corner(i, k + 1), k * c);
        if (w.first > k * c) m_Ends.push_back({i * c, w.first});
        if (w.second < (k + 1) * c) m_Ends.push_back({i * c, w.second});
      }
    for (int i = 0; i < nx; ++i)
      for (int k = 1; k < nz; ++k) {
        if (Blocked(i, k - 1) || Blocked(i, k)) continue;
        const auto w = m_AlongX[std::size_t(i * (nz + 1) + k)] = opening(Corner(i, k), Corner(i + 1, k), i * c);
        if (w.first > i * c) m_Ends.push_back({w.first, k * c});
        if (w.second < (i + 1) * c) m_Ends.push_back({w.second, k * c});
      }
  }
  bool SegmentClear(double ax, double az, double bx, double bz) const {
    const double c = Cell(), e = 1e-3;
    const int nz = m_Grid.m_CellsZ;
    // Along a grid line: never needed by a shortest way here.
    if ((ax == bx && std::fmod(ax, c) == 0.0) || (az == bz && std::fmod(az, c) == 0.0)) return false;
    std::vector<double> cuts{0.0, 1.0};
    for (int axis = 0; axis < 2; ++axis) {
      const double from = axis == 0 ? ax : az, to = axis == 0 ? bx : bz;
      if (to == from) continue;
      for (double line = std::ceil(std::min(from, to) / c) * c; line <= std::max(from, to); line += c) {
        const double t = (line - from) / (to - from);
        if (t <= 1e-9 || t >= 1.0 - 1e-9) continue;
        cuts.push_back(t);
        const double across = axis == 0 ? az + (bz - az) * t : ax + (bx - ax) * t;
        const int li = int(std::lround(line / c));
        const double cellsAcross = across / c;
        if (std::fabs(cellsAcross - std::round(cellsAcross)) * c < e) {
          // Through a grid point: only one with open floor all round.
          const int ai = int(std::lround(cellsAcross));
          if (axis == 0 ? Corner(li, ai) : Corner(ai, li)) return false;
          continue;
        }
        const int k = int(std::floor(cellsAcross));
        if (k < 0 || k >= (axis == 0 ? nz : m_Grid.m_CellsX)) return false;
        const auto w = axis == 0 ? m_AlongZ[std::size_t(li * nz + k)] : m_AlongX[std::size_t(k * (nz + 1) + li)];
        if (!(across >= w.first - e && across <= w.second + e)) return false;
      }
    }
    std::sort(cuts.begin(), cuts.end());
    for (std::size_t i = 0; i + 1 < cuts.size(); ++i) {
      const double t = (cuts[i] + cuts[i + 1]) / 2;
      if (!IsFloor(float(ax + (bx - ax) * t), float(az + (bz - az) * t))) return false;
    }
    return true;
  }
  double Shortest(float ax, float az, float bx, float bz) const {
    std::vector<std::pair<double, double>> p{{ax, az}, {bx, bz}};
    p.insert(p.end(), m_Ends.begin(), m_Ends.end());
    return ShortestVisibleWay(p, [this](double ax, double az, double bx, double bz) {
      return SegmentClear(ax, az, bx, bz);
    });
  }
};

RoomsFloor MakeRoomsFloor(unsigned seed) {
  std::uint32_t state = seed * 2654435761u + 4242u;
  auto next = [&](int lo, int hi) {
    state = state * 1664525u + 1013904223u;
    return lo + int((state >> 8) % std::uint32_t(hi - lo + 1));
  };
  RoomsFloor f;
  test::NavGrid& g = f.m_Grid;
  const int size = next(5, 8), roomsX = next(2, 3), roomsZ = 2;
  g.m_BlockX = g.m_BlockZ = size;
  g.m_CellsX = roomsX * size;
  g.m_CellsZ = roomsZ * size;
  // A wall along the last column of every room but the last, and the last row likewise; each
  // room's stretch of a wall keeps an opening away from the walls' crossings.
  for (int wall = size - 1; wall < g.m_CellsX - 1; wall += size)
    for (int room = 0; room < roomsZ; ++room) {
      const int width = next(1, 2), at = room * size + next(1, size - 2 - width);
      for (int k = room * size; k < (room + 1) * size; ++k)
        if (k < at || k >= at + width) g.m_Blocked.insert({wall, k});
    }
  for (int wall = size - 1; wall < g.m_CellsZ - 1; wall += size)
    for (int room = 0; room < roomsX; ++room) {
      const int width = next(1, 2), at = room * size + next(1, size - 2 - width);
      for (int i = room * size; i < (room + 1) * size; ++i)
        if (i < at || i >= at + width) g.m_Blocked.insert({i, wall});
    }
  const int pillars = g.m_CellsX * g.m_CellsZ / 14;
  for (int tries = 0, placed = 0; placed < pillars && tries < 40 * pillars; ++tries) {
    const int side = next(1, 4) == 4 ? 2 : 1, i = next(1, g.m_CellsX - 1 - side), k = next(1, g.m_CellsZ - 1 - side);
    bool free = true;
    for (int di = -1; di <= side && free; ++di)
      for (int dk = -1; dk <= side && free; ++dk) free = !f.Blocked(i + di, k + dk);
    if (!free) continue;
    for (int di = 0; di < side; ++di)
      for (int dk = 0; dk < side; ++dk) g.m_Blocked.insert({i + di, k + dk});
    ++placed;
  }
  f.Finish();
  return f;
}

// Routes are measured against the shortest way on the floor, from each end to the other, for
// `pairs` pairs of points on each floor. A route and its reverse see the same margins: they
// differ by at most 6 % plus 10 units (the search weighs the way from its start straight, and
// the way into its goal's polygon through the edges' middles, so where two ways round a pillar
// are nearly alike each end may take its own).
// With `best`, the shortest way is the best a route can do: no route may be shorter, and none
// is longer by more than a unit.
template <class Floor>
void CheckRoutesAgainstTheShortestWay(const char* kind, const std::vector<Floor>& floors, int pairsPerFloor,
                                      double share, double units, bool best = false) {
  int pairs = 0, longer = 0;
  double worstExcess = 0.0, worstGap = 0.0;
  std::vector<double> ratios;
  for (std::size_t f = 0; f < floors.size(); ++f) {
    const Floor& floor = floors[f];
    ZNavMesh mesh;
    NavBind(mesh, floor.Source());
    ZNavSearch search(mesh);
    std::uint32_t state = std::uint32_t(f + 1);
    auto point = [&](float& x, float& z) {
      do {
        state = state * 1664525u + 1013904223u;
        x = floor.m_Xs.front() + float((state >> 8) % 100000u) / 100000.0f * (floor.m_Xs.back() - floor.m_Xs.front());
        state = state * 1664525u + 1013904223u;
        z = floor.m_Zs.front() + float((state >> 8) % 100000u) / 100000.0f * (floor.m_Zs.back() - floor.m_Zs.front());
      } while (!floor.IsFloor(x, z) || NavAt(mesh, x, z).m_Graph < 0);
    };
    for (int k = 0; k < pairsPerFloor; ++k) {
      float p[2][2];
      point(p[0][0], p[0][1]);
      point(p[1][0], p[1][1]);
      const double shortest = floor.Shortest(p[0][0], p[0][1], p[1][0], p[1][1]);
      ASSERT_GT(shortest, 0.0) << kind << " floor " << f + 1;
      double lengths[2];
      for (int side = 0; side < 2; ++side) {
        const float* from = p[side];
        const float* to = p[1 - side];
        const std::string what = std::string(kind) + " floor " + std::to_string(f + 1) + " from (" +
                                 std::to_string(from[0]) + ", " + std::to_string(from[1]) + ") to (" +
                                 std::to_string(to[0]) + ", " + std::to_string(to[1]) + "), shortest " +
                                 std::to_string(shortest);
        ZNavRouteBuffer route;
        ASSERT_TRUE(search.FindRoute(NavAt(mesh, from[0], from[1]), NavAt(mesh, to[0], to[1]), route, 0xFFFF, true))
            << what;
        lengths[side] = GroundLength(route, false);
        ratios.push_back(lengths[side] / shortest);
        worstExcess = std::max(worstExcess, lengths[side] - shortest * (1.0 + share));
        EXPECT_LE(lengths[side], shortest * (1.0 + share) + units) << what;
        if (best) { EXPECT_GE(lengths[side], shortest - 0.5) << what; }
        longer += lengths[side] > shortest + 1.0;
        if constexpr (requires { floor.BendsAtNothing(route); }) {
          // Every leg stays on the floor and crosses cell edges only where their margins leave
          // them open.
          for (int i = 1; i < route.GetSize(); ++i) {
            const ZVec3 &a = route.GetPosition(i - 1), &b = route.GetPosition(i);
            EXPECT_TRUE(floor.SegmentClear(a.x, a.z, b.x, b.z))
                << what << ": leg (" << a.x << ", " << a.z << ") to (" << b.x << ", " << b.z << ")";
          }
          EXPECT_FALSE(floor.BendsAtNothing(route)) << what << [&] {
            std::string points;
            for (int i = 0; i < route.GetSize(); ++i)
              points += " (" + std::to_string(route.GetPosition(i).x) + ", " + std::to_string(route.GetPosition(i).z) + ")";
            return points;
          }();
        }
      }
      const double gap = std::fabs(lengths[0] - lengths[1]);
      worstGap = std::max(worstGap, gap);
      EXPECT_LE(gap, shortest * 0.06 + 10.0) << kind << " floor " << f + 1 << " between (" << p[0][0] << ", "
                                            << p[0][1] << ") and (" << p[1][0] << ", " << p[1][1] << ")";
      ++pairs;
    }
  }
  if (best) {
    EXPECT_EQ(longer, 0) << kind << ": routes longer than the best way by more than a unit";
  }
  std::sort(ratios.begin(), ratios.end());
  std::printf("%s floors, %d pairs both ways: median %.3f, 95th percentile %.3f, worst %.3f of the shortest way; "
              "at most %.1f over %.0f %% more; a route and its reverse differ by at most %.1f\n",
              kind, pairs, ratios[ratios.size() / 2], ratios[ratios.size() * 95 / 100], ratios.back(), worstExcess,
              100.0 * share, worstGap);
  if (best) std::printf("%s floors: %d of %d routes longer than the best way by more than a unit\n", kind, longer, 2 * pairs);
}

// The pillar floors' portals are all shorter than 200; the wide ones' run to 700. The funnel
// keeps a margin from the portal ends that are corners, at most 40 (0.4 of 100, or 0.325 of a
// portal whose two margins would cross), so a route bends round a corner some way off it, and
// may cross a portal beside a goal that lies in a margin and come back: the bound is 10 % of
// the shortest way plus 100 units, and 20 more on the wide floors, where the search, which
// weighs ways by the middles of the edges (on long edges far from where a route crosses them),
// may take a pillar on the other side.
TEST(ZNavSearchTest, RoutesStayNearTheShortestWayBothWaysRound) {
  std::vector<RectFloor> pillar, wide;
  for (unsigned seed = 1; seed <= 12; ++seed) {
    pillar.push_back(MakePillarFloor(seed));
    wide.push_back(MakeWideFloor(seed));
  }
  CheckRoutesAgainstTheShortestWay("pillar", pillar, 40, 0.1, 100.0);
  CheckRoutesAgainstTheShortestWay("wide", wide, 40, 0.1, 120.0);
}

// On floors of square cells the search's corridor often winds round cell corners where the
// floor goes on all round (its nodes are edge middles); the route is pulled straight past them,
// so it keeps to the shortest way but for the margins at the corners it passes. Where the
// search takes a pillar (or a row of two) on the side that is a few units longer, the pulled
// route is led round the other side: every route is the shortest way, to within a unit.
// (Among these floors' 600 routes are ones that pass one pillar, and one that passes two in a
// row, on the longer side first.)
TEST(ZNavSearchTest, RoutesThroughRoomsStayNearTheShortestWayBothWaysRound) {
  std::vector<RoomsFloor> rooms;
  for (unsigned seed = 1; seed <= 10; ++seed) rooms.push_back(MakeRoomsFloor(seed));
  CheckRoutesAgainstTheShortestWay("rooms", rooms, 30, 0.0, 1.0, true);
}

}  // namespace
}  // namespace vq
