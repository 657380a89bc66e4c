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
// Nodes are fixed points (edge middles), but a route crosses a portal anywhere its margins
// allow, so a way is weighed about as the funnel will pull it: a step's cost follows the way
// back along the chain (kMaxLookBack portals, graph borders included) for an earlier point it
// sees straight through the portals between, and where a portal lies past the directions seen
// the way bends round the end of the portal stretch that blocks it (where the funnel would
// bend), not at an edge middle; a seed looks ahead along the exit table's way likewise
// (kMaxLookAcross portals), and a node that leads into the goal's component is weighed by the
// way on to the goal itself. The exit tables hold the pulled length of each way.
//
// The corridor the search picks may still wind round a vertex where the floor goes on all
// round, and the pulled route then bends at that vertex for nothing. Such a bend is mended after the search: the corridor is led round the
// vertex the other way (through the components on the other side of it) and pulled again, and
// the change is kept when the route comes out shorter; this repeats until no such bend is left
// or kMaxCorridorRepairs pulls have been made. Likewise a route that bends round an island (wall
// edges closed round ground with floor all round it, a pillar), or round two one after the
// other, where the search's costs took the side a few units longer: the corridor is led round
// the island's other side and pulled again, and kept when the route comes out shorter.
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
// pass node b; a = kSpecial: take special graph link b. An edge portal made from the mesh also
// names the component it leaves and that component's edge (-1 when not known).
struct ZNavPortal {
  static constexpr std::int32_t kNode = -4;
  static constexpr std::int32_t kSpecial = -3;
  std::int32_t m_A;
  std::int32_t m_B;
  std::int32_t m_Component = -1;
  std::int32_t m_Edge = -1;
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
  int m_Repulls = 0;   // corridors led round a vertex and pulled again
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
  // The most pulls a route's corridor repairs may cost.
  static constexpr int kMaxCorridorRepairs = 24;
  // How many portals ahead along an exit table's way a seed looks for a point the start sees
  // straight (see SeedCost).
  static constexpr int kMaxLookAcross = 4;
  // How many portals (and bends) back along the chain a step's cost is followed (see WayCost).
  static constexpr int kMaxLookBack = 2;
  // The most points (wall corners) of an island a route is led round (see PullRefined): a
  // pillar of a few cells; round a larger one the other side is rarely the shorter, and testing
  // whether it may be costs a route more than leading round the small ones.
  static constexpr int kMaxIslandPoints = 12;

  // The stretch of the portal edge a -> b a route may cross, its margins from the ends that
  // are corners applied (see kPortalMargin): `nearEnd` on the side of a, `farEnd` of b. The
  // writer weighs its exit tables through the same stretches.
  static void PortalStretch(const ZVec3& a, const ZVec3& b, bool cornerA, bool cornerB, ZVec3& nearEnd,
                            ZVec3& farEnd);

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
  // A portal as the funnel sees it: the two sides with their node words (the margins of
  // corners applied), or for a special link its number and the node it leads to.
  struct Gate {
    ZVec3 m_vNear;
    ZVec3 m_vFar;
    std::uint32_t m_NearWord;
    std::uint32_t m_FarWord;
    std::int32_t m_Link;  // the special link, -1 for an edge or a node
  };
  // A point of a pulled route. m_Resume: where the funnel restarted after the point (the portal
  // whose side it was, the special link it takes; -1 for the ends and the side before a special
  // link); m_Scan: the portal the funnel was at when it added the point.
  struct FunnelPoint {
    ZVec3 m_vPos;
    std::uint32_t m_Word;
    std::int32_t m_Resume;
    std::int32_t m_Scan;
  };

  Gate GateOf(const ZNavPortal& portal) const;
  // The funnel over `gates` into `out` (room for FunnelRoom(count) points): the number of
  // points. With `keep` > 0 the first `keep` points of `out` stand, the last of them one the
  // funnel restarted at, and it goes on from there.
  int Funnel(const ZVec3& start, const ZVec3& goal, const Gate* gates, int count, FunnelPoint* out, int keep) const;
  static int FunnelRoom(int count) { return 2 * count + 4; }
  // Funnels m_pPortals, mends the corridor round vertices bent at for nothing (see above), and
  // appends the shortest route found; the number of points appended.
  int PullRefined(const ZVec3& start, const ZVec3& goal, int count, std::uint32_t mask, ZNavRouteBuffer& route);
  // In place: the portals (and their gates) with the run of portals round the vertex `vertex`
  // that holds portal `at`, from `first` on, replaced by the way round the other side of the
  // vertex up to where that way meets the corridor again; portals from `limit` on stay. The
  // new number of portals, or -1 (nothing changed) when there is no such way (a wall at the
  // vertex, a shut border, the run not made of mesh edges).
  // With `island` >= 0 the run is of the portals with an end on that island's walls instead,
  // and the way leads round the island.
  int LeadRound(ZNavPortal* portals, Gate* gates, int count, int limit, int at, int vertex, std::uint32_t mask,
                int& first, int island = -1) const;
  // Fills m_Island, m_IslandFirst, m_IslandPoints and m_IslandCentre.
  void FindIslands();
  // Whether the route `points` bends round `island` at points b to e (and, with `second` >= 0,
  // round that island next, up to e) such that its other side may be shorter: no way from
  // point b - 1 to point e + 1 round that side is shorter than the way through any of the
  // island's corners there, held half as far off it as the route holds off its own.
  bool OtherSideMayBeShorter(const FunnelPoint* points, int b, int e, int island, int second) const;
  // The component across edge `edge` of `component` for a request with `mask`; -1 for a wall
  // or a graph border whose walk link the mask does not open.
  int Across(int component, int edge, std::uint32_t mask) const;
  // The stretch a route crosses on its way to the node of component link `link` (as the
  // unrolling gives its portal), or false when it passes the node's point itself.
  bool LinkStretch(int link, ZVec3& nearEnd, ZVec3& farEnd) const;
  // The stretch a route crosses on the step that brought the search to pool entry `entry`: a
  // component link's (LinkStretch) or, for a plain graph link, the graph border's; false for
  // other steps.
  bool StepStretch(const ZNavPoolEntry& entry, ZVec3& nearEnd, ZVec3& farEnd) const;
  // The cost of the way from the node of closed entry `from` on to `to`: g + the straight
  // distance, or less where the way back from `to` through the portals the chain crossed
  // reaches an earlier point of the chain (an ancestor, or the start) straight or bending round
  // portal stretch ends: that point's g + the way's length. A way that runs past edge middles
  // is then weighed about as long as the route the funnel pulls along it.
  float WayCost(const ZNavPoolEntry& from, const ZVec3& to) const;
  // The estimate of the whole route through the node of component link `link`, which leads
  // into the goal's component, reached at cost `g` from closed entry `from` (null: a seed from
  // the start): g + the straight distance on to the goal, or less where the goal sees through
  // the link's portal an earlier point of the chain (or the start) straight.
  float GoalCost(const ZNavPoolEntry* from, int link, float g, const ZVec3& goal) const;
  // The directions from a point through the portals crossed so far (ZNavSearch.cpp).
  struct Sight;
  // WayCost's walk back from entry `at` through its chain, narrowing `sight` (from `to`) by
  // each portal crossed and bending round the end of a side a portal lies past: the least of
  // `best` and each point reached's g + the way's length from it to `to`. `sidesSee`: when
  // `sight` comes already narrowed, the node its sides' ends see in plain sight.
  float LookBack(const ZNavPoolEntry* at, Sight& sight, const ZVec3& to, float best, int sidesSee = -2) const;
  // The cost from `start` to exit `exit` of its graph through component link `link` of the
  // start's component: the straight distance to the link's node and its exit-table cost, or
  // less where the start sees a later node of the table's way straight through the portals
  // the way crosses before it. Not looked along when the straight line to the exit costs
  // `bound` or more.
  float SeedCost(const ZVec3& start, int link, int exit, float bound) const;
  bool Seed(const ZNavLocation& start, const ZVec3& goal);
  // Offers a node to the pool with f = `f`, or when that is negative g + the distance to `goal`.
  bool Offer(int node, float g, int reached, int kind, int value, int parent, const ZVec3& goal, float f = -1.0f);
  int Unroll(int chainLength, int startNode, ZNavPortal* portals);
  bool AddEdgePortal(int component, int edge, ZNavPortal* portals, int& count);
  bool AddPortal(std::int32_t a, std::int32_t b, ZNavPortal* portals, int& count);

  const ZNavMesh& m_Mesh;
  ZNavNodePool m_Pool;
  std::vector<std::int16_t> m_BestStartLink;  // per exit of the start graph: component link, -1
  std::vector<std::uint8_t> m_Corner;         // per vertex: 1 when it ends a wall edge
  std::vector<int> m_Island;                  // per vertex: the island whose walls it is on, -1
  std::vector<int> m_IslandFirst;             // per island: its first point, then the end
  std::vector<ZVec3> m_IslandPoints;          // the islands' wall corners, each point once
  std::vector<ZVec3> m_IslandCentre;          // per island: the mean of its points
  mutable std::vector<int> m_RejoinAt;        // per component: scratch of LeadRound, -1
  std::vector<ZVec3> m_LinkStretch;           // per component link: near, far end (LinkStretch)
  std::vector<std::uint8_t> m_LinkIsEdge;     // per component link: 1 when its portal is an edge
  std::vector<ZVec3> m_BorderStretch;         // per node: near, far end of its graph border edge
  std::vector<std::uint8_t> m_NodeIsBorder;   // per node: 1 when it has a plain graph link
  ZVec3 m_vStart{0.0f, 0.0f, 0.0f};           // the search's start
  int m_StartComponent = -1;                  // the start's component
  int m_PortalCapacity;
  std::unique_ptr<ZNavPortal[]> m_pPortals;   // m_PortalCapacity
  std::unique_ptr<ZNavPortal[]> m_pTrial;     // m_PortalCapacity: a corridor being tried
  std::unique_ptr<Gate[]> m_pGates;           // m_PortalCapacity: of m_pPortals
  std::unique_ptr<Gate[]> m_pTrialGates;      // m_PortalCapacity: of m_pTrial
  std::unique_ptr<FunnelPoint[]> m_pPoints;   // FunnelRoom(m_PortalCapacity): the best route
  std::unique_ptr<FunnelPoint[]> m_pTrialPoints;
  std::vector<ChainStep> m_Chain;             // one place per pool place
  int m_GoalGraph = -1;
  int m_GoalComponent = -1;
  ZNavSearchStats m_Stats;
};

}  // namespace vq
