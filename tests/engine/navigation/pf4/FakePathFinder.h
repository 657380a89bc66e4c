// A path finder without a mesh, for the tests of routes and of FindPath: nodes and links come
// from tables of its own (links carry a flag byte), agents stand in a plain list, a cast is
// stopped by the walls the test sets per direction, and the route search is a straight line
// through the nodes a test lists. Route storage is the real pool.
#pragma once

#include <cmath>
#include <vector>

#include "engine/navigation/pf4/ZInterface.h"
#include "engine/navigation/pf4/ZNavFindPath.h"
#include "engine/navigation/pf4/ZNavPath.h"
#include "engine/navigation/search/ZNavPathPool.h"

namespace vq::navtest {

// Gives an agent that is in no finder's list yet. The default key 3 puts requester and crowd in
// one category, so a test that wants an agent ignored passes another key, as with MakeAgent(2).
inline ZNavAgent MakeAgent(std::int32_t key = 3) {
  ZNavAgent a;
  a.categoryKey = key;
  return a;
}

// Plays both roles a path request needs: FindPath passes the object once as the mesh interface and
// once as the route search, so one set of tables answers node lookups, crowd queries, casts and
// searches. A test fills the public fields first, then calls FindPath and reads the counters.
// Route words refer to nodes and links by index, so shrinking or reordering those tables breaks
// routes already handed out.
class FakePathFinder final : public PF4::ZInterface, public PF4::ZRouteSearch {
 public:
  struct Node {
    ZVec3 position;
    std::uint8_t flags = 0;  // for links
  };
  std::vector<Node> nodes;     // type 0 words index these
  std::vector<Node> links;     // type 2 words index these
  // Bare pointers, not owned: an agent must stay at the same address for as long as the list is
  // searched.
  std::vector<ZNavAgent*> agents;
  // Index k stands for the direction k * 60 degrees from +x towards +z. Zero counts as a wall, so
  // an open direction needs a negative value.
  float wallAt[6] = {-1, -1, -1, -1, -1, -1};  // per crowd direction: wall distance, -1 none
  // Splits routeNodes into two ranges: 1 means nodes[1], while 1000 means links[0]. The nodes
  // table must therefore stay below 1000 entries.
  static constexpr int kLinkBase = 1000;
  std::vector<int> routeNodes;  // the search's route: start, these nodes (links from kLinkBase), goal
  int searches = 0;
  int casts = 0;
  ZNavPathPool pool;

  // --- the route search: start, the listed nodes, then the goal
  bool FindRoute(const ZNavLocation& start, const ZNavLocation& goal, ZNavPath& route, std::int32_t,
                 bool) override {
    // Counted before the graph check, so refused searches show up in the counter too.
    ++searches;
    // A location off the mesh has graph -1. The refusal comes before Clear, so the route passed in
    // keeps its contents.
    if (start.m_Graph < 0 || goal.m_Graph < 0) return false;
    route.Clear();
    // The waypoints appended below hold only a word, x and z; the route needs this interface to
    // look up the rest through GetNodeInfo.
    route.SetInterface(this);
    route.AddCustomPoint(start.m_vPos);
    for (int n : routeNodes) {
      const bool link = n >= kLinkBase;
      const Node& at = link ? links[std::size_t(n - kLinkBase)] : nodes[std::size_t(n)];
      ZNavWaypoint w;
      // Packs kind and index into one word, the form that GetNodeInfo and HasNode take apart again
      // with the same two masks. Entry 1000 becomes the link kind with index 0.
      w.m_Node = (link ? kNavWordLink : kNavWordNode) | std::uint32_t(link ? n - kLinkBase : n);
      w.m_X = at.position.x;
      w.m_Z = at.position.z;
      route.AppendWaypoint(w);
    }
    route.AddCustomPoint(goal.m_vPos);
    return true;
  }

  // --- PF4::ZInterface
  void GetNodeInfo(ZNavWaypoint w, ZVec3& position, ZVec3& direction, std::uint8_t& flags,
                   std::int32_t& value) override {
    // Only links carry flags and a value, so both are cleared first. Direction is written for
    // vertices alone, and an unknown kind leaves position as the caller had it. The index is not
    // checked here; HasNode is the range test.
    flags = 0;
    value = 0;
    const std::uint32_t i = w.m_Node & std::uint32_t(kNavMaxWordIndex);
    switch (w.m_Node & kNavWordKindMask) {
      case kNavWordNode:
        position = nodes[i].position;
        break;
      case kNavWordVertex:
        position = nodes[i].position;
        direction = ZVec3{1.0f, 0.0f, 0.0f};
        break;
      case kNavWordLink:
        position = links[i].position;
        flags = links[i].flags;
        // The offset keeps a link's value apart from its index and from the zero of plain nodes:
        // link 0 reports 100.
        value = std::int32_t(i) + 100;
        break;
      default:
        break;
    }
  }
  // Counts up before returning, so the first key is 1.
  std::int32_t NewCategoryKey() override { return ++keys; }
  void InsertAgent(ZNavAgent& agent, const ZNavLocation& location) override {
    // Refusing a registered agent keeps it from being listed twice. A location without a component
    // is refused as well, and the agent is left unchanged.
    if (agent.IsRegistered() || location.m_Component < 0) return;
    agent.location = location;
    agents.push_back(&agent);
  }
  void RemoveAgent(ZNavAgent& agent) override {
    for (std::size_t i = 0; i < agents.size(); ++i)
      if (agents[i] == &agent) agents.erase(agents.begin() + std::ptrdiff_t(i));
    // Registration is read from the location, so resetting it lets the agent be inserted again.
    agent.location = ZNavLocation{};
  }
  void MoveAgent(ZNavAgent&, const ZVec3&) override {}
  bool UpdateAgent(ZNavAgent&, const ZVec3&) override { return false; }
  int FindObjectsNear(const ZNavLocation& at, ZNavObjectNear* out, int maximum, float radius,
                      std::int32_t key) override {
    // Hits come out in list order, not by distance, and the search stops once the output is full.
    // The requester is reported like any other agent if its key matches.
    int n = 0;
    for (ZNavAgent* a : agents) {
      if (n >= maximum) break;
      // Key -1 accepts agents of any category.
      if (key != -1 && a->categoryKey != key) continue;
      const ZVec3& p = a->location.m_vPos;
      const float d = std::hypot(p.x - at.m_vPos.x, p.z - at.m_vPos.z);
      // Distance ignores height, and the limit is strict: an agent exactly at the radius is not
      // near.
      if (d < radius) out[n++] = ZNavObjectNear{d, a};
    }
    return n;
  }
  void AddObstacleAt(ZNavObstacle&, const ZVec3&) override {}
  void AddObstacle(ZNavObstacle&, const ZNavLocation&) override {}
  void RemoveObstacle(ZNavObstacle&) override {}
  void MoveObstacleTo(ZNavObstacle&, const ZVec3&) override {}
  void MoveObstacle(ZNavObstacle&, const ZNavLocation&) override {}
  void PushOutOfObstacles(const ZNavAgent&, std::int32_t, ZVec3&) override {}
  bool HasObstacles() const override { return false; }
  bool FindPath(const ZNavPathRequest& request) override {
    return PF4::RunFindPath(*this, *this, request);
  }
  void FreePath(ZNavPath& route) override {
    // A route whose storage the pool does not take back is still emptied, so the caller ends up
    // with no waypoints either way.
    if (!route.ReleaseTo(pool)) route.Clear();
  }
  bool StorePath(const ZNavPath& source, ZNavPath& destination) override { return destination.StoreIn(pool, source); }
  float GetPathLength(const ZNavPathRequest& request) override { return PF4::RunGetPathLength(*this, request); }
  bool IsOnMesh(const ZVec3&) override { return true; }
  bool Locate(const ZVec3& position, ZNavLocation& out) override {
    // The whole plane is one component of one graph, so each position is on the mesh and keeps its
    // height.
    out.m_Component = 0;
    out.m_Graph = 0;
    out.m_Inside = 1;
    out.m_vPos = position;
    return true;
  }
  bool LocateExact(const ZVec3& position, ZNavLocation& out) override { return Locate(position, out); }
  bool ClampToComponent(const ZNavLocation& in, ZNavLocation& out, int) override {
    out = in;
    // Copies the input even on failure; only a location without a graph is refused. Snap shares
    // this rule.
    return in.m_Graph >= 0;
  }
  float GetFloorHeight(int, float, float) override { return 0.0f; }
  bool Snap(const ZNavLocation& in, ZNavLocation& out) override { return ClampToComponent(in, out, 0); }
  int GetComponentsNear(const ZNavLocation&, std::int32_t*, int, float) override { return 0; }
  int BlockLinksNear(const ZVec3&) override { return 0; }
  int ClearLinkMask(const ZVec3&, const ZVec3&, std::uint16_t) override { return 0; }
  int SetLinkMask(const ZVec3&, const ZVec3&, std::uint16_t) override { return 0; }
  int GetGraphCount() const override { return 1; }
  void FindCorners(int, int& count, ZNavCorner*) override { count = 0; }
  // Directions come at multiples of 60 degrees; the wall set for the nearest one stops the cast.
  float CastLine(const ZNavLocation& start, float targetX, float targetZ, float, ZNavCast& out, ZNavLocation*, bool,
                 bool) override {
    ++casts;
    double a = std::atan2(double(targetZ - start.m_vPos.z), double(targetX - start.m_vPos.x));
    // atan2 gives -180 to 180 degrees, and the negative half is moved up to make the index
    // positive: -60 becomes 300, which is direction 5.
    if (a < 0) a += 2.0 * 3.14159265358979323846;
    // Rounding can give 6 just below a full turn, as for 350 degrees; the remainder brings that
    // back to direction 0.
    const int k = int(std::lround(a / (3.14159265358979323846 / 3.0))) % 6;
    out.wallHit = wallAt[k] >= 0.0f;
    // The wall distance is returned as set, even when the target is nearer than the wall, so
    // callers have to compare the two. Without a wall the result is -1.
    return out.wallHit ? wallAt[k] : -1.0f;
  }
  int FindNearestBlocker(const ZNavLocation&, float, ZNavBlocker&) override { return 0; }
  int GetObstaclesAt(const ZNavLocation&, ZNavObstacle**, int) override { return 0; }
  void RemapLinkValues(const std::int32_t*, int) override {}
  bool HasNode(ZNavWaypoint w) const override {
    const std::uint32_t i = w.m_Node & std::uint32_t(kNavMaxWordIndex);
    switch (w.m_Node & kNavWordKindMask) {
      case kNavWordNode:
      case kNavWordVertex:
        // Vertex words share the nodes table, hence the one bound for both kinds.
        return i < nodes.size();
      case kNavWordLink:
        return i < links.size();
      default:
        return false;
    }
  }

 private:
  std::int32_t keys = 0;
};

// Builds the same component, graph and inside values as FakePathFinder::Locate, so tests can place
// agents and goals without asking a finder.
inline ZNavLocation At(float x, float y, float z) {
  ZNavLocation l;
  l.m_Component = 0;
  l.m_Graph = 0;
  l.m_Inside = 1;
  l.m_vPos = ZVec3{x, y, z};
  return l;
}

}  // namespace vq::navtest
