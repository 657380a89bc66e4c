#include "engine/navigation/mesh/ZNavMesh.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "common/basic/ZByteOrder.h"
#include "engine/navigation/mesh/ZNavMeshWriter.h"
#include "engine/navigation/search/ZNavSearch.h"
#include "tests/engine/navigation/NavMeshTestHelpers.h"
#include "tests/support/VqNavMeshes.h"

namespace vq {
namespace {

using test::NavAt;
using test::NavBind;
using test::NavPayload;

// Byte offset of table `t`'s record `i` in a payload.
std::size_t TableOffset(const std::vector<std::uint8_t>& p, ZNavTable t, int i = 0) {
  std::size_t at = kNavHeaderSize;
  for (int k = 0; k < int(t); ++k) {
    const std::uint16_t raw = LoadLE16(p.data() + 2 * k);
    const int count = k == int(ZNavTable::kExitWords) ? int(raw) : int(std::int16_t(raw));
    at += std::size_t(count) * kNavRecordSize[k];
  }
  return at + std::size_t(i) * kNavRecordSize[int(t)];
}

void Put16(std::vector<std::uint8_t>& p, std::size_t at, int v) { StoreLE16(p.data() + at, std::uint16_t(std::int16_t(v))); }

// Two 100 x 100 squares side by side (x 0..200) in graph 0, a third square in graph 1 beyond
// them (x 200..300), and a sloped square (y = 0.5·x - 150 on x 300..400) in graph 1.
ZNavMeshSource ThreeRooms() {
  ZNavMeshSource s;
  s.m_Graphs.resize(2);
  s.m_Graphs[0].m_Polygons = {{{{0, 0, 0}, {100, 0, 0}, {100, 0, 100}, {0, 0, 100}}},
                              {{{100, 0, 0}, {200, 0, 0}, {200, 0, 100}, {100, 0, 100}}}};
  s.m_Graphs[1].m_Polygons = {{{{200, 0, 0}, {300, 0, 0}, {300, 0, 100}, {200, 0, 100}}},
                              {{{300, 0, 0}, {400, 50, 0}, {400, 50, 100}, {300, 0, 100}}}};
  return s;
}

TEST(ZNavMeshTest, LookupsAnswerFromTheBoundPayload) {
  ZNavMesh mesh;
  NavBind(mesh, ThreeRooms());
  ASSERT_EQ(mesh.GetGraphCount(), 2);
  ASSERT_EQ(mesh.GetComponentCount(), 4);
  // Component at point, per graph, and nothing off the floor or in the other graph.
  EXPECT_EQ(mesh.ComponentAt(0, 50, 50), 0);
  EXPECT_EQ(mesh.ComponentAt(0, 150, 50), 1);
  EXPECT_EQ(mesh.ComponentAt(1, 250, 50), 2);
  EXPECT_EQ(mesh.ComponentAt(1, 350, 50), 3);
  EXPECT_EQ(mesh.ComponentAt(0, 250, 50), -1);
  EXPECT_EQ(mesh.ComponentAt(1, 350, 150), -1);
  EXPECT_EQ(mesh.ComponentAt(2, 50, 50), -1);
  // Floor heights: flat at 0 without a height tree, the plane on the slope.
  EXPECT_LT(mesh.GetComponent(0).m_HeightRoot, 0);
  EXPECT_FLOAT_EQ(mesh.GetFloorHeight(0, 40, 60), 0.0f);
  EXPECT_NEAR(mesh.GetFloorHeight(3, 350, 20), 25.0f, 1e-3f);
  EXPECT_NEAR(mesh.GetFloorHeight(3, 390, 80), 45.0f, 1e-3f);
  for (int c = 0; c < mesh.GetComponentCount(); ++c) EXPECT_EQ(mesh.GraphOfComponent(c), mesh.GetComponent(c).m_Graph);
  // One exit on each side of the graph border, joined by walk links both ways.
  EXPECT_EQ(mesh.GetGraph(0).m_ExitCount, 1);
  EXPECT_EQ(mesh.GetGraph(1).m_ExitCount, 1);
  const ZNavNode exit0 = mesh.GetNode(mesh.GetGraph(0).m_FirstNode);
  ASSERT_EQ(exit0.m_EndLink - exit0.m_FirstLink, 1);
  const ZNavGraphLink walk = mesh.GetGraphLink(exit0.m_FirstLink);
  EXPECT_EQ(walk.m_Type, kNavLinkWalk);
  EXPECT_EQ(walk.m_TargetGraph, 1);
  EXPECT_EQ(walk.m_TargetNode, 0);
}

TEST(ZNavMeshTest, GraphOfComponentWithFewGraphs) {
  ZNavMesh none;
  std::vector<std::uint8_t> zero(kNavHeaderSize, 0);
  ASSERT_TRUE(none.Bind(zero, "zero"));
  EXPECT_EQ(none.GraphOfComponent(0), -1);
  ZNavMesh one;
  ZNavMeshSource s = ThreeRooms();
  s.m_Graphs.pop_back();
  NavBind(one, s);
  EXPECT_EQ(one.GraphOfComponent(1), 0);
}

// An all-zero header binds to a mesh without tables, on which nothing is found.
TEST(ZNavMeshTest, EmptyHeaderBindsToAMeshWithoutTables) {
  ZNavMesh mesh;
  std::string error;
  ASSERT_TRUE(mesh.Bind(std::vector<std::uint8_t>(kNavHeaderSize, 0), "empty", &error)) << error;
  EXPECT_TRUE(mesh.IsBound());
  EXPECT_EQ(mesh.GetGraphCount(), 0);
  EXPECT_EQ(mesh.ComponentAt(0, 0, 0), -1);
  EXPECT_EQ(mesh.GetFloorHeight(0, 0, 0), 0.0f);
  ZNavLocation at;
  at.m_Graph = 0;
  at.m_Component = 0;
  ZNavLocation out;
  EXPECT_FALSE(mesh.ClampToComponent(at, out));
}

// A point exactly on a tree plane (x·a + z·b = d) goes to the above child.
TEST(ZNavMeshTest, PointOnATreePlaneGoesAbove) {
  ZNavMesh probe;
  NavBind(probe, ThreeRooms());
  std::vector<std::uint8_t> p = probe.GetPayload();
  const int root = probe.GetGraph(0).m_TreeRoot;
  const std::size_t at = TableOffset(p, ZNavTable::kComponentTree, root);
  Put16(p, at, -0 - 2);   // below: component 0
  Put16(p, at + 2, -1 - 2);  // above: component 1
  StoreLE32(p.data() + at + 4, std::bit_cast<std::uint32_t>(1.0f));
  StoreLE32(p.data() + at + 8, std::bit_cast<std::uint32_t>(0.0f));
  StoreLE32(p.data() + at + 12, std::bit_cast<std::uint32_t>(100.0f));
  ZNavMesh mesh;
  std::string error;
  ASSERT_TRUE(mesh.Bind(p, "patched", &error)) << error;
  EXPECT_EQ(mesh.ComponentAt(0, 100.0f, 50.0f), 1);
  EXPECT_EQ(mesh.ComponentAt(0, 99.99f, 50.0f), 0);
}

TEST(ZNavMeshTest, ClampMovesOutsidePointsToTheNearestWall) {
  ZNavMesh mesh;
  NavBind(mesh, ThreeRooms());
  struct Case {
    int component, graph;
    float x, z;
    std::uint8_t inside;
    float ex, ez, ey;
  } cases[] = {
      {0, 0, 50, -30, 0, 50, 0, 0},       // below the wall z = 0
      {0, 0, 40, 60, 0, 40, 60, 0},       // on the polygon: kept, height set
      {0, 0, -20, -20, 0, 0, 0, 0},       // beyond a corner: the corner
      {3, 1, 350, 130, 0, 350, 100, 25},  // off the slope: its wall, its floor height
      {0, 0, 77, 500, 1, 77, 500, 7},     // marked inside: copied as given
  };
  for (const Case& c : cases) {
    ZNavLocation in;
    in.m_Component = std::int16_t(c.component);
    in.m_Graph = std::int16_t(c.graph);
    in.m_Inside = c.inside;
    in.m_vPos = {c.x, 7.0f, c.z};
    ZNavLocation out;
    ASSERT_TRUE(mesh.ClampToComponent(in, out));
    EXPECT_NEAR(out.m_vPos.x, c.ex, 1e-3f) << c.x << "," << c.z;
    EXPECT_NEAR(out.m_vPos.z, c.ez, 1e-3f) << c.x << "," << c.z;
    EXPECT_NEAR(out.m_vPos.y, c.ey, 1e-3f) << c.x << "," << c.z;
    EXPECT_EQ(out.m_Inside, 1);
  }
}

TEST(ZNavMeshTest, RunTimeTablesSitBesideThePayload) {
  ZNavMesh mesh;
  NavBind(mesh, ThreeRooms());
  const std::vector<std::uint8_t> before = mesh.GetPayload();
  auto* marker = reinterpret_cast<ZNavAgent*>(&mesh);
  mesh.AgentHead(3) = marker;
  EXPECT_EQ(mesh.AgentHead(3), marker);
  EXPECT_EQ(mesh.AgentHead(2), nullptr);
  EXPECT_EQ(mesh.GetPayload(), before);  // the agent word of the payload stays 0
  EXPECT_FALSE(mesh.MarkVisited(2));
  EXPECT_TRUE(mesh.MarkVisited(2));
  mesh.ClearVisited();
  EXPECT_FALSE(mesh.MarkVisited(2));
  // Link masks and values are written into the payload.
  mesh.SetLinkMask(0, 0x0004);
  mesh.SetLinkValue(0, -7);
  EXPECT_EQ(mesh.GetGraphLink(0).m_Mask, 0x0004);
  EXPECT_EQ(mesh.GetGraphLink(0).m_Value, -7);
}

// Damaged payloads are refused with a reason, and the mesh is left empty.
TEST(ZNavMeshTest, DamagedPayloadsAreRefused) {
  ZNavMeshSource source = ThreeRooms();
  const std::vector<std::uint8_t> good = NavPayload(source);
  {
    ZNavMesh check;
    std::string error;
    ASSERT_TRUE(check.Bind(good, "good", &error)) << error;
  }
  using Patch = std::function<void(std::vector<std::uint8_t>&)>;
  struct Case {
    const char* name;
    Patch patch;
    const char* reason;
  } cases[] = {
      {"short header", [](auto& p) { p.resize(20); }, "header"},
      {"cut table", [](auto& p) { p.pop_back(); }, "runs past the end"},
      {"negative count", [](auto& p) { Put16(p, 2 * int(ZNavTable::kComponents), -1); }, "negative count"},
      {"tree loop",
       [](auto& p) {
         const std::size_t at = TableOffset(p, ZNavTable::kComponentTree, 0);
         Put16(p, at, 0);
       },
       "leads back"},
      {"tree leaf of another graph",
       [](auto& p) {
         const std::size_t at = TableOffset(p, ZNavTable::kComponentTree, 0);
         Put16(p, at, -3 - 2);
       },
       "naming nothing"},
      {"edge vertex", [](auto& p) { Put16(p, TableOffset(p, ZNavTable::kEdges, 1) + 2, 30000); }, "edge 1: vertex"},
      {"node graph", [](auto& p) { Put16(p, TableOffset(p, ZNavTable::kNodes, 0) + 18, 5); }, "node 0: graph"},
      {"link target",
       [](auto& p) { Put16(p, TableOffset(p, ZNavTable::kGraphLinks, 0) + 2, 40); },
       "target node"},
      {"exit step out of its graph",
       [](auto& p) {
         // Graph 0's table: node 1 towards exit 0 steps onto a component link of graph 1.
         const std::size_t at = TableOffset(p, ZNavTable::kExitWords, 0);
         const int links = std::int16_t(LoadLE16(p.data() + 2 * int(ZNavTable::kComponentLinks)));
         Put16(p, at + 2 * 3, links - 1);
       },
       "leads out of the graph"},
      {"component links", [](auto& p) { Put16(p, TableOffset(p, ZNavTable::kComponents, 2) + 12, 32000); },
       "component links"},
      {"graph components overlap",
       [](auto& p) { Put16(p, TableOffset(p, ZNavTable::kGraphs, 1) + 14, 1); },
       "component"},
      {"walk link edge",
       [](auto& p) { p[TableOffset(p, ZNavTable::kGraphLinks, 0) + 7] = 9; },
       "is not an edge"},
      {"link of type 3", [](auto& p) { p[TableOffset(p, ZNavTable::kGraphLinks, 0) + 6] = 3; }, "type 3 is neither"},
      {"height plane not a number",
       [](auto& p) { StoreLE32(p.data() + TableOffset(p, ZNavTable::kHeightPlanes, 0) + 4, 0x7FC00000u); },
       "height plane 0 is not a number"},
      {"exit table way in a loop",
       [](auto& p) {
         // Graph 0's table: node 1 towards exit 0 steps onto a component link that stands on
         // node 1 itself, so the way never gets anywhere.
         const int links = std::int16_t(LoadLE16(p.data() + 2 * int(ZNavTable::kComponentLinks)));
         int self = -1;
         for (int l = 0; l < links && self < 0; ++l)
           if (std::int16_t(LoadLE16(p.data() + TableOffset(p, ZNavTable::kComponentLinks, l))) == 1) self = l;
         ASSERT_GE(self, 0);
         Put16(p, TableOffset(p, ZNavTable::kExitWords, 0) + 2 * 3, self);
       },
       "comes back to node 1"},
  };
  for (const Case& c : cases) {
    std::vector<std::uint8_t> bad = good;
    c.patch(bad);
    ZNavMesh mesh;
    std::string error;
    EXPECT_FALSE(mesh.Bind(bad, c.name, &error)) << c.name;
    EXPECT_NE(error.find(c.reason), std::string::npos) << c.name << ": " << error;
    EXPECT_FALSE(mesh.IsBound()) << c.name;
    EXPECT_EQ(mesh.GetGraphCount(), 0) << c.name;
  }
}

// A component tree may reach one subtree from two branches (the writer shares the rest of a
// polygon list between the edge tests of one polygon); that binds and finds every polygon. A
// child that leads back to a node above it is a loop and is refused.
TEST(ZNavMeshTest, SharedSubtreesBindAndLoopsAreRefused) {
  ZNavMeshSource s;
  s.m_Graphs.resize(1);
  for (const float x : {0.0f, 100.0f, 200.0f})
    s.m_Graphs[0].m_Polygons.push_back({{{x, 0, 0}, {x + 100, 0, 0}, {x + 100, 0, 100}, {x, 0, 100}}});
  std::vector<std::uint8_t> p = NavPayload(s);
  ZNavMesh probe;
  NavBind(probe, s);
  ASSERT_GE(probe.GetCount(ZNavTable::kComponentTree), 3);
  ASSERT_EQ(probe.GetGraph(0).m_TreeRoot, 0);
  const int c0 = probe.ComponentAt(0, 50, 50), c1 = probe.ComponentAt(0, 150, 50), c2 = probe.ComponentAt(0, 250, 50);
  // Node 0: x <= 100 above (node 1), else below (node 2). Node 1: x >= 100 to node 2, else
  // c0. Node 2: x >= 200 c2, else c1. Node 2 is reached from node 0 and from node 1; node 0
  // pushes it first and node 1 meets it again before it was walked.
  auto node = [&](std::vector<std::uint8_t>& q, int i, int below, int above, float a, float d) {
    const std::size_t at = TableOffset(q, ZNavTable::kComponentTree, i);
    Put16(q, at, below);
    Put16(q, at + 2, above);
    StoreLE32(q.data() + at + 4, std::bit_cast<std::uint32_t>(a));
    StoreLE32(q.data() + at + 8, std::bit_cast<std::uint32_t>(0.0f));
    StoreLE32(q.data() + at + 12, std::bit_cast<std::uint32_t>(d));
  };
  node(p, 0, 2, 1, -1.0f, -100.0f);
  node(p, 1, -c0 - 2, 2, 1.0f, 100.0f);
  node(p, 2, -c1 - 2, -c2 - 2, 1.0f, 200.0f);
  ZNavMesh mesh;
  std::string error;
  ASSERT_TRUE(mesh.Bind(p, "shared", &error)) << error;
  EXPECT_EQ(mesh.ComponentAt(0, 50, 50), c0);
  EXPECT_EQ(mesh.ComponentAt(0, 150, 50), c1);
  EXPECT_EQ(mesh.ComponentAt(0, 250, 50), c2);

  node(p, 2, -c1 - 2, 1, 1.0f, 200.0f);  // node 2's above side back to node 1
  EXPECT_FALSE(mesh.Bind(p, "loop", &error));
  EXPECT_NE(error.find("component tree node 2 leads back to node 1"), std::string::npos) << error;
}

// Route waypoints name nodes in 14 bits: more nodes than that cannot be bound.
TEST(ZNavMeshTest, MoreNodesThanWaypointsCanNameAreRefused) {
  std::vector<std::uint8_t> p(kNavHeaderSize + std::size_t(kNavMaxWordIndex + 2) * 20, 0);
  Put16(p, 2 * int(ZNavTable::kNodes), kNavMaxWordIndex + 2);
  ZNavMesh mesh;
  std::string error;
  EXPECT_FALSE(mesh.Bind(p, "many", &error));
  EXPECT_NE(error.find("at most 16384"), std::string::npos) << error;
}

TEST(ZNavMeshWriterTest, SourcesThatCannotBeWrittenAreRefused) {
  struct Case {
    const char* name;
    std::function<void(ZNavMeshSource&)> change;
    const char* reason;
  } cases[] = {
      {"two corners", [](auto& s) { s.m_Graphs[0].m_Polygons[0].m_Corners.resize(2); }, "corners"},
      {"not convex",
       [](auto& s) { s.m_Graphs[0].m_Polygons[0].m_Corners = {{0, 0, 0}, {100, 0, 0}, {20, 0, 20}, {0, 0, 100}}; },
       "not convex"},
      {"no area", [](auto& s) { s.m_Graphs[0].m_Polygons[0].m_Corners = {{0, 0, 0}, {50, 0, 0}, {100, 0, 0}}; },
       "no area"},
      {"not flat", [](auto& s) { s.m_Graphs[0].m_Polygons[0].m_Corners[2].y = 30.0f; }, "not flat"},
      {"door off the floor",
       [](auto& s) { s.m_Doors.push_back({{50, 0, 50}, {50, 0, 900}}); },
       "lies on no polygon"},
      {"edge shared by three",
       [](auto& s) {
         s.m_Graphs.resize(3);
         s.m_Graphs[1].m_Polygons.push_back({{{100, 0, 0}, {200, 0, 0}, {150, 0, -80}}});
         s.m_Graphs[2].m_Polygons.push_back({{{100, 0, 0}, {200, 0, 0}, {150, 0, -40}}});
       },
       "shared by 3"},
      // Graphs may lie over one another (floors of a building), polygons of one graph may not.
      {"overlapping triangles",
       [](auto& s) {
         s.m_Graphs[0].m_Polygons = {{{{0, 0, -15}, {10, 0, 37}, {1, 0, 57}}}, {{{0, 0, 50}, {50, 0, 7}, {5, 0, 7}}}};
       },
       "graph 0 polygon 1 overlaps polygon 0"},
      {"door longer than a cost can say",
       [](auto& s) {
         s.m_Graphs[0].m_Polygons = {{{{0, 0, 0}, {1e10f, 0, 0}, {1e10f, 0, 1e3f}, {0, 0, 1e3f}}}};
         s.m_Graphs[1].m_Polygons = {{{{0, 0, 2e3f}, {1e10f, 0, 2e3f}, {1e10f, 0, 3e3f}, {0, 0, 3e3f}}}};
         s.m_Doors.push_back({{0, 0, 500}, {4294967396.0f, 0, 2500}});
       },
       "door 0: its ground length"},
  };
  for (const Case& c : cases) {
    ZNavMeshSource s = ThreeRooms();
    c.change(s);
    std::vector<std::uint8_t> out;
    std::string error;
    EXPECT_FALSE(ZNavMeshWriter::Build(s, out, &error)) << c.name;
    EXPECT_NE(error.find(c.reason), std::string::npos) << c.name << ": " << error;
  }
}

// Exit tables lead from each node to each exit: following the steps from every node reaches
// the exit, and the table's cost is the length of the route the search pulls through the
// portals those steps cross, from the node's point to the exit's (rounded), which is no longer
// than the steps' sum between edge middles and no shorter than the straight line.
TEST(ZNavMeshWriterTest, ExitTablesCostTheRoutesTheirStepsLeadAlong) {
  test::NavGrid grid;
  grid.m_CellsX = 8;
  grid.m_CellsZ = 8;
  grid.m_BlockX = 4;
  grid.m_BlockZ = 4;
  grid.m_Blocked = {{1, 1}, {1, 2}, {2, 2}, {5, 5}, {6, 1}};
  ZNavMesh mesh;
  NavBind(mesh, test::NavGridSource(grid));
  ZNavSearch search(mesh);
  std::vector<ZNavPortal> portals(std::size_t(std::max(ZNavSearch::kMaxPortals, 2 * mesh.GetNodeCount())));
  int checked = 0, pulled = 0;
  for (int g = 0; g < mesh.GetGraphCount(); ++g) {
    const ZNavGraph gr = mesh.GetGraph(g);
    ASSERT_GT(gr.m_ExitCount, 0);
    for (int n = gr.m_FirstNode; n < gr.m_FirstNode + gr.m_NodeCount; ++n)
      for (int j = 0; j < gr.m_ExitCount; ++j) {
        const ZNavExitEntry e = mesh.GetExitEntry(n, j);
        ASSERT_GE(e.m_Cost, 0) << "every node of a grid block reaches every exit";
        const int exit = gr.m_FirstNode + j;
        int at = n, steps = 0;
        double walked = 0.0;
        while (at != exit && steps++ < 100) {
          const int step = mesh.GetExitEntry(at, j).m_Step;
          ASSERT_GE(step, 0);
          const int next = mesh.GetComponentLink(step).m_Node;
          const ZVec3 a = mesh.GetNodePosition(at), b = mesh.GetNodePosition(next);
          walked += std::hypot(b.x - a.x, b.z - a.z);
          at = next;
        }
        ASSERT_EQ(at, exit) << "node " << n << " exit " << j;
        int count = 0;
        ASSERT_GE(search.WalkExitTable(g, j, n, portals.data(), count), 0);
        ZNavRouteBuffer route;
        const ZVec3 from = mesh.GetNodePosition(n), to = mesh.GetNodePosition(exit);
        search.PullRoute(from, to, portals.data(), count, route);
        double length = 0.0;
        for (int i = 1; i < route.GetSize(); ++i)
          length += std::hypot(double(route.GetPosition(i).x) - route.GetPosition(i - 1).x,
                               double(route.GetPosition(i).z) - route.GetPosition(i - 1).z);
        EXPECT_NEAR(e.m_Cost, length, 0.51) << "node " << n << " exit " << j;
        EXPECT_LE(e.m_Cost, walked + 0.5) << "node " << n << " exit " << j;
        EXPECT_GE(e.m_Cost, std::hypot(to.x - from.x, to.z - from.z) - 0.5) << "node " << n << " exit " << j;
        pulled += e.m_Cost < walked - 1.0;
        ++checked;
      }
  }
  EXPECT_GT(checked, 0);
  EXPECT_GT(pulled, checked / 4) << "the ways that run across the cells cost less than their edge middles' sum";
}

}  // namespace
}  // namespace vq
