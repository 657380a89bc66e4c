// ZNavSearch: routes between two locations of a ZNavMesh, written into a ZNavRouteBuffer.
//
// The search is hierarchical. Inside the start and the goal graph it walks from node to node
// across component links; between graphs it jumps from exit to exit with each graph's exit
// table and the graph links (a link is usable when the request's mask shares a bit with the
// link's, so clearing a door's bit closes it). Costs are ground-plane (x, z) distances; the
// estimate is the ground distance to the goal; nothing costing kCostLimit or more is a route.
// The chosen chain of steps (whole: the chain has room for every node of the mesh) is
// unrolled into portals (edges to cross, nodes to pass, special links to take) and pulled
// tight by a funnel that keeps a margin from the portal edges' ends that are corners.
//
// Step kinds of a pool entry (what brought the search to its node) and their values:
//   >= 0 crossed component link `value` of component `kind`;  -1 plain graph link from node
//   `value`;  -2 to exit node `value` through the exit table;  -3 special graph link `value`;
//   -4 straight to node `value`;  -5 seed: from the start component towards exit `value`.
//
// A search allocates nothing: the pool and the chain (a place for every node of the mesh) and
// the portal list (two for every node, at least kMaxPortals) are sized at construction, so a
// route across a whole connected floor is found. A search that would need more portals than
// that, a route of more than ZNavRouteBuffer::kMaxAppended waypoints, or that meets a link or
// exit-table step it cannot follow ends without a route (GetLastStats says which); a route is
// never handed back cut short. One search at a time, main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/navigation/mesh/ZNavMesh.h"
#include "engine/navigation/search/ZNavNodePool.h"
#include "engine/navigation/search/ZNavRouteBuffer.h"

namespace vq {

// One step of an unrolled route: a >= 0: cross the edge from vertex a to vertex b; a = kNode:
// pass node b; a = kSpecial: take special graph link b.
struct ZNavPortal {
  static constexpr std::int32_t kNode = -4;
  static constexpr std::int32_t kSpecial = -3;
  std::int32_t m_A;
  std::int32_t m_B;
};

// How the last search ended.
enum class ZNavSearchEnd : std::uint8_t {
  kRoute,          // a route was produced
  kSameComponent,  // start and goal share a component: the route is the two points
  kOffMesh,        // a location without graph or component
  kNoRoute,        // the open set ran dry, or every way costs kCostLimit or more
  kPoolFull,       // a node the pool has no place for (a node outside the mesh)
  kPortalsFull,    // more portals than the list holds
  kRouteFull,      // the route would need more waypoints than a route holds
  kBadStep,        // a link type or exit-table step that cannot be followed
};

struct ZNavSearchStats {
  int m_Expanded = 0;  // entries popped from the open heap
  int m_Touched = 0;   // nodes the pool held (open or closed) when the search ended
  ZNavSearchEnd m_End = ZNavSearchEnd::kNoRoute;
};

class ZNavSearch {
 public:
  static constexpr int kMaxPortals = 1999;  // the least the portal list holds
  static constexpr float kCostLimit = 100000.0f;
  // A portal edge longer than kPortalMargin keeps a margin of kPortalCornerShare·M,
  // M = min(L - 5, 100), from each end that is a corner (a vertex on a wall edge), the same
  // either way round; an end where the floor goes on all round is no corner and keeps none.
  // Where two corners' margins would leave less than kPortalMinOpen·L open (portals of about
  // 27 to 123), the portal keeps the kPortalMinOpen·L in its middle instead.
  static constexpr float kPortalMargin = 5.0f;
  static constexpr float kPortalMaxStretch = 100.0f;
  static constexpr float kPortalCornerShare = 0.4f;
  static constexpr float kPortalMinOpen = 0.35f;

  // A search over `mesh`, which must stay bound (and not be re-bound) while this lives.
  explicit ZNavSearch(const ZNavMesh& mesh);
  ZNavSearch(const ZNavSearch&) = delete;
  ZNavSearch& operator=(const ZNavSearch&) = delete;

  // The whole request: empties the route, clamps both locations into their components, adds
  // the requested start as a custom point when it is off the mesh (not inside), searches, and
  // when `appendGoal` adds the requested goal when that is off the mesh. False (route empty)
  // without a route of at least two points.
  bool FindRoute(const ZNavLocation& start, const ZNavLocation& goal, ZNavRouteBuffer& route, std::uint32_t mask,
                 bool appendGoal);
  // The search between locations already clamped into their components: the number of route
  // points appended (0 or less: none).
  int SearchRoute(const ZNavLocation& start, const ZNavLocation& goal, ZNavRouteBuffer& route, std::uint32_t mask);
  // Appends the portals of the way from global node `node` to exit `exit` of `graph` by its
  // exit table: the number added, or -1 when the list fills up or a step cannot be followed.
  int WalkExitTable(int graph, int exit, int node, ZNavPortal* portals, int& count);
  // The funnel: appends the start as a custom point, the corners the portals force and the goal
  // as a custom point; the number of points appended.
  int PullRoute(const ZVec3& start, const ZVec3& goal, const ZNavPortal* portals, int count, ZNavRouteBuffer& route);

  const ZNavSearchStats& GetLastStats() const { return m_Stats; }

 private:
  struct ChainStep {
    std::int16_t m_Kind;
    std::int16_t m_Value;
  };

  bool Seed(const ZNavLocation& start, const ZVec3& goal);
  bool Offer(int node, float g, int reached, int kind, int value, int parent, const ZVec3& goal);
  int Unroll(int chainLength, int startNode, ZNavPortal* portals);
  bool AddEdgePortal(int component, int edge, ZNavPortal* portals, int& count);
  bool AddPortal(std::int32_t a, std::int32_t b, ZNavPortal* portals, int& count);

  const ZNavMesh& m_Mesh;
  ZNavNodePool m_Pool;
  std::vector<std::int16_t> m_BestStartLink;  // per exit of the start graph: component link, -1
  std::vector<std::uint8_t> m_Corner;         // per vertex: 1 when it ends a wall edge
  int m_PortalCapacity;
  std::unique_ptr<ZNavPortal[]> m_pPortals;   // m_PortalCapacity
  std::vector<ChainStep> m_Chain;             // one place per pool place
  int m_GoalGraph = -1;
  ZNavSearchStats m_Stats;
};

}  // namespace vq
