/*
 * Runs one scene's path finder on a single bound mesh, over which the route search and the agent
 * space are built. Agent, obstacle and line-cast calls go straight to the agent space, while
 * lookups and link edits are answered here by plain loops over graphs or links. A position becomes
 * a location through LocatePasses, Snap puts it on the floor, and FindRoute turns two locations
 * into waypoints that GetNodeInfo can resolve, custom points aside. Link edits write into that
 * same mesh, so they stay in force until another edit changes them.
 */
#include "engine/navigation/pf4/ZData.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/navigation/mesh/ZNavSegment.h"
#include "engine/navigation/pf4/ZNavPath.h"
#include "engine/navigation/search/ZNavRouteBuffer.h"
#include "engine/navigation/search/ZNavSearch.h"

namespace vq::PF4RunTime {


// Both are defined here because the header only forward-declares ZNavSearch, and its unique_ptr
// needs the full type to destroy it. Members are destroyed in reverse order, so the agent space
// and the search go before the mesh they were built on.
ZData::ZData() = default;
ZData::~ZData() = default;

// The mesh has to be bound first, since the search and the agent space are constructed from it.
// Plain new is used because the constructor is private and make_unique could not reach it.
std::unique_ptr<ZData> ZData::Create(std::vector<std::uint8_t> payload, const char* source) {
  std::unique_ptr<ZData> data(new ZData());
  if (!data->m_Mesh.Bind(std::move(payload), source)) return nullptr;
  data->m_pSearch = std::make_unique<ZNavSearch>(data->m_Mesh);
  data->m_pAgents = std::make_unique<ZAgentSpace>(data->m_Mesh, *data);
  return data;
}

// --- waypoints

bool ZData::HasNode(ZNavWaypoint waypoint) const {
  // The waypoint word packs a kind and an index, and the index counts over the whole mesh, not
  // within a graph. A custom point belongs to its route, so it falls to the default and gives
  // false.
  const int index = int(waypoint.m_Node & std::uint32_t(kNavMaxWordIndex));
  switch (waypoint.m_Node & kNavWordKindMask) {
    case kNavWordNode:
      return index < m_Mesh.GetNodeCount();
    case kNavWordVertex:
      return index < m_Mesh.GetVertexCount();
    case kNavWordLink:
      return index < m_Mesh.GetGraphLinkCount();
    default:
      return false;
  }
}

// A link names its target by graph and by node number inside that graph, so the graph's first node
// is added: first node 40 and target 3 give mesh node 43.
ZVec3 ZData::LinkTarget(int link) const {
  const ZNavGraphLink l = m_Mesh.GetGraphLink(link);
  return m_Mesh.GetNodePosition(m_Mesh.GetGraph(l.m_TargetGraph).m_FirstNode + l.m_TargetNode);
}

void ZData::GetNodeInfo(ZNavWaypoint waypoint, ZVec3& position, ZVec3& direction, std::uint8_t& flags,
                        std::int32_t& value) {
  flags = 0;
  value = 0;
  // A word that names nothing here leaves position and direction as the caller had them. The node
  // and link cases likewise leave direction alone, so a caller that reads it must set it
  // beforehand.
  if (!HasNode(waypoint)) return;
  const int index = int(waypoint.m_Node & std::uint32_t(kNavMaxWordIndex));
  switch (waypoint.m_Node & kNavWordKindMask) {
    case kNavWordNode:
      position = m_Mesh.GetNodePosition(index);
      break;
    case kNavWordVertex: {
      const ZNavVertex v = m_Mesh.GetVertex(index);
      position = ZVec3{v.m_X, v.m_Y, v.m_Z};
      direction = ZVec3{v.m_DX, 0.0f, v.m_DZ};
      break;
    }
    case kNavWordLink: {
      const ZNavGraphLink l = m_Mesh.GetGraphLink(index);
      position = LinkTarget(index);
      flags = l.m_EdgeOrFlags;
      value = l.m_Value;
      break;
    }
    default:
      break;
  }
}

// --- agents and obstacles: the agent space

void ZData::InsertAgent(ZNavAgent& agent, const ZNavLocation& location) { m_pAgents->InsertAgent(agent, location); }
void ZData::RemoveAgent(ZNavAgent& agent) { m_pAgents->RemoveAgent(agent); }
void ZData::MoveAgent(ZNavAgent& agent, const ZVec3& position) { m_pAgents->MoveAgent(agent, position); }
bool ZData::UpdateAgent(ZNavAgent& agent, const ZVec3& position) { return m_pAgents->UpdateAgent(agent, position); }
int ZData::FindObjectsNear(const ZNavLocation& location, ZNavObjectNear* results, int maximum, float radius,
                           std::int32_t key) {
  return m_pAgents->FindObjectsNear(location, results, maximum, radius, key);
}
void ZData::AddObstacleAt(ZNavObstacle& obstacle, const ZVec3& position) {
  m_pAgents->AddObstacleAt(obstacle, position);
}
void ZData::AddObstacle(ZNavObstacle& obstacle, const ZNavLocation& location) {
  m_pAgents->AddObstacle(obstacle, location);
}
void ZData::RemoveObstacle(ZNavObstacle& obstacle) { m_pAgents->RemoveObstacle(obstacle); }
void ZData::MoveObstacleTo(ZNavObstacle& obstacle, const ZVec3& position) {
  m_pAgents->MoveObstacleTo(obstacle, position);
}
void ZData::MoveObstacle(ZNavObstacle& obstacle, const ZNavLocation& location) {
  m_pAgents->MoveObstacle(obstacle, location);
}
void ZData::PushOutOfObstacles(const ZNavAgent& agent, std::int32_t mask, ZVec3& point) {
  m_pAgents->PushOutOfObstacles(agent, mask, point);
}
bool ZData::HasObstacles() const { return m_pAgents->HasObstacles(); }
int ZData::GetComponentsNear(const ZNavLocation& location, std::int32_t* components, int maximum, float radius) {
  return m_pAgents->GetComponentsNear(location, components, maximum, radius);
}
void ZData::FindCorners(int graph, int& count, ZNavCorner* corners) { m_pAgents->FindCorners(graph, count, corners); }
float ZData::CastLine(const ZNavLocation& start, float targetX, float targetZ, float length, ZNavCast& out,
                      ZNavLocation* end, bool bordersAreWalls, bool skipShapesAndObstacles) {
  return m_pAgents->CastLine(start, targetX, targetZ, length, out, end, bordersAreWalls, skipShapesAndObstacles);
}
int ZData::FindNearestBlocker(const ZNavLocation& location, float radius, ZNavBlocker& out) {
  return m_pAgents->FindNearestBlocker(location, radius, out);
}
int ZData::GetObstaclesAt(const ZNavLocation& location, ZNavObstacle** obstacles, int maximum) {
  return m_pAgents->GetObstaclesAt(location, obstacles, maximum);
}

// --- routes

bool ZData::FindRoute(const ZNavLocation& start, const ZNavLocation& goal, ZNavPath& route, std::int32_t mask,
                      bool appendGoal) {
  route.Clear();
  route.SetInterface(this);
  ZNavRouteBuffer found;
  // The mask is cut to 16 bits before widening, so a negative value does not spread its sign
  // upwards: -1 searches with 0x0000FFFF.
  if (!m_pSearch->FindRoute(start, goal, found, std::uint32_t(std::uint16_t(mask)), appendGoal)) return false;
  // A route the caller's route cannot hold whole is no route: cut short, it would end as if
  // the walker had arrived.
  for (int i = 0; i < found.GetSize(); ++i) {
    const ZNavWaypoint& w = found.GetWaypoint(i);
    // A custom waypoint's low two bits index the points held by `found`, which is gone when this
    // returns. The point itself is therefore added to the route instead of copying the word.
    const bool kept = (w.m_Node & kNavWordKindMask) == kNavWordCustom
                          ? route.AddCustomPoint(found.GetCustomPoint(int(w.m_Node & 3u))) != nullptr
                          : route.AppendWaypoint(w);
    if (!kept) {
      route.Clear();
      return false;
    }
  }
  return route.GetSize() > 1;
}

bool ZData::FindPath(const ZNavPathRequest& request) { return PF4::RunFindPath(*this, *this, request); }

void ZData::FreePath(ZNavPath& route) { route.ReleaseTo(m_Pool); }

bool ZData::StorePath(const ZNavPath& source, ZNavPath& destination) { return destination.StoreIn(m_Pool, source); }

float ZData::GetPathLength(const ZNavPathRequest& request) { return PF4::RunGetPathLength(*this, request); }

// --- locations

bool ZData::IsOnMesh(const ZVec3& p) {
  // Height is checked only against the graph's box, not against the floor under the point. A
  // position can thus pass here and still fail LocateExact, which also wants the floor within
  // kExactHeight.
  for (int g = 0; g < m_Mesh.GetGraphCount(); ++g) {
    const ZNavGraph graph = m_Mesh.GetGraph(g);
    if (p.x < graph.m_Min[0] || p.x > graph.m_Max[0] || p.y < graph.m_Min[1] || p.y > graph.m_Max[1] ||
        p.z < graph.m_Min[2] || p.z > graph.m_Max[2])
      continue;
    if (m_Mesh.ComponentAt(g, p.x, p.z) >= 0) return true;
  }
  return false;
}

// Over one of the graph's polygons the distance is the height difference alone; elsewhere it is
// the 3D distance to the nearest outline edge. `distance` is written only when a component is
// found.
int ZData::NearestOfGraph(int g, const ZVec3& p, float& distance) const {
  const int under = m_Mesh.ComponentAt(g, p.x, p.z);
  if (under >= 0) {
    distance = std::fabs(p.y - m_Mesh.GetFloorHeight(under, p.x, p.z));
    return under;
  }
  const ZNavGraph graph = m_Mesh.GetGraph(g);
  int best = -1;
  for (int c = graph.m_FirstComponent; c < graph.m_FirstComponent + graph.m_ComponentCount; ++c) {
    const ZNavComponent component = m_Mesh.GetComponent(c);
    for (int e = 0; e < component.m_EdgeCount; ++e) {
      // An edge with a neighbour lies inside the graph, so only the outline is measured for a
      // point that is over no polygon.
      if (m_Mesh.GetEdge(component.m_FirstEdge + e).m_Neighbour >= 0) continue;
      const ZVec3 a = m_Mesh.GetVertexPosition(m_Mesh.GetEdgeStartVertex(c, e));
      const ZVec3 b = m_Mesh.GetVertexPosition(m_Mesh.GetEdgeEndVertex(c, e));
      const float d = std::sqrt(SegmentDistanceSq(p, a, b, false, nullptr));
      // Testing `best` first means the caller's initial `distance` is never compared against.
      if (best < 0 || d < distance) {
        best = c;
        distance = d;
      }
    }
  }
  return best;
}

// The first pass takes, among the graphs with floor under the point, the one nearest in height.
// With floors at 0 and 300 and p.y at 350, the differences are 350 and 50, so the upper floor wins
// and counts as inside. Returning false does not mean `out` is empty: the nearest pass may have
// filled it with m_Inside 0.
bool ZData::LocatePasses(const ZVec3& p, ZNavLocation& out, bool nearestPass) {
  int bestGraph = -1, bestComponent = -1;
  float bestDistance = 0.0f;
  for (int g = 0; g < m_Mesh.GetGraphCount(); ++g) {
    const ZNavGraph graph = m_Mesh.GetGraph(g);
    if (!(p.x > graph.m_Min[0] && p.x < graph.m_Max[0] && p.z > graph.m_Min[2] && p.z < graph.m_Max[2])) continue;
    const int c = m_Mesh.ComponentAt(g, p.x, p.z);
    if (c < 0) continue;
    const float d = std::fabs(p.y - m_Mesh.GetFloorHeight(c, p.x, p.z));
    if (bestGraph < 0 || d < bestDistance) {
      bestGraph = g;
      bestComponent = c;
      bestDistance = d;
    }
  }
  bool inside = false;
  if (bestGraph >= 0 && bestDistance < kExactHeight) {
    inside = true;
  } else if (!nearestPass) {
    bestGraph = bestComponent = -1;
  } else {
    // A floor found too far above or below in the first pass stays as the candidate to beat. One
    // 450 under the point is still accepted if nothing nearer turns up, even though its box grown
    // by 400 may not hold the point.
    for (int g = 0; g < m_Mesh.GetGraphCount(); ++g) {
      const ZNavGraph graph = m_Mesh.GetGraph(g);
      bool holds = true;
      for (int a = 0; a < 3; ++a) {
        const float v = a == 0 ? p.x : a == 1 ? p.y : p.z;
        holds = holds && v >= graph.m_Min[a] - kNearGrow && v <= graph.m_Max[a] + kNearGrow;
      }
      if (!holds) continue;
      float d = 0.0f;
      const int c = NearestOfGraph(g, p, d);
      if (c < 0) continue;
      if (bestGraph < 0 || d < bestDistance) {
        bestGraph = g;
        bestComponent = c;
        bestDistance = d;
      }
    }
    // Written as a negated less-than so that a NaN distance also ends as no location.
    if (bestGraph < 0 || !(bestDistance < kNearDistance)) bestGraph = bestComponent = -1;
  }
  out.m_Component = std::int16_t(bestComponent);
  out.m_Graph = std::int16_t(bestGraph);
  out.m_Inside = inside ? 1 : 0;
  // The position is kept as given, not moved to the floor or into the polygon; Snap does that.
  out.m_vPos = p;
  return inside;
}

bool ZData::Locate(const ZVec3& position, ZNavLocation& out) { return LocatePasses(position, out, true); }

bool ZData::LocateExact(const ZVec3& position, ZNavLocation& out) { return LocatePasses(position, out, false); }

bool ZData::ClampToComponent(const ZNavLocation& location, ZNavLocation& out, int) {
  return m_Mesh.ClampToComponent(location, out);
}

float ZData::GetFloorHeight(int component, float x, float z) {
  // The 0 for a bad component looks the same as a real floor at height 0, so callers must check
  // the component themselves.
  if (component < 0 || component >= m_Mesh.GetComponentCount()) return 0.0f;
  return m_Mesh.GetFloorHeight(component, x, z);
}

bool ZData::Snap(const ZNavLocation& location, ZNavLocation& out) {
  if (m_Mesh.GetComponentCount() == 0) return false;
  const bool clamped = m_Mesh.ClampToComponent(location, out);
  // The height is read at the clamped x and z, because on a sloping floor the original ones would
  // give a different value.
  if (clamped) out.m_vPos.y = m_Mesh.GetFloorHeight(out.m_Component, out.m_vPos.x, out.m_vPos.z);
  return clamped;
}

// --- links

template <typename Apply>
int ZData::ChangeMasks(const ZVec3& cornerA, const ZVec3& cornerB, Apply&& apply) {
  // Taking min and max lets the two corners come in any order. Corner heights 0 and 200 give a box
  // from -100 to 300.
  const ZVec3 lo{std::min(cornerA.x, cornerB.x) - kMaskGrowXZ, std::min(cornerA.y, cornerB.y) - kMaskGrowY,
                 std::min(cornerA.z, cornerB.z) - kMaskGrowXZ};
  const ZVec3 hi{std::max(cornerA.x, cornerB.x) + kMaskGrowXZ, std::max(cornerA.y, cornerB.y) + kMaskGrowY,
                 std::max(cornerA.z, cornerB.z) + kMaskGrowXZ};
  int changed = 0;
  for (int k = 0; k < m_Mesh.GetGraphLinkCount(); ++k) {
    // Each link is judged by its own target, so a box over one end of a passage does not touch a
    // link leading to a target outside it.
    const ZVec3 t = LinkTarget(k);
    if (t.x < lo.x || t.x > hi.x || t.y < lo.y || t.y > hi.y || t.z < lo.z || t.z > hi.z) continue;
    m_Mesh.SetLinkMask(k, apply(m_Mesh.GetGraphLink(k).m_Mask));
    // Counts the links in the box, including those whose mask already had the resulting value.
    ++changed;
  }
  return changed;
}

int ZData::BlockLinksNear(const ZVec3& position) {
  int changed = 0;
  for (int k = 0; k < m_Mesh.GetGraphLinkCount(); ++k) {
    // Links of other types, such as doors, keep their masks.
    if (m_Mesh.GetGraphLink(k).m_Type != kNavLinkWalk) continue;
    if (ZVec3::Distance(LinkTarget(k), position) > kBlockRadius) continue;
    // This drops the whole mask, not chosen bits, and the old value is not kept. SetLinkMask can
    // open the link again, but only for the bits it is given.
    m_Mesh.SetLinkMask(k, 0);
    ++changed;
  }
  return changed;
}

int ZData::ClearLinkMask(const ZVec3& cornerA, const ZVec3& cornerB, std::uint16_t bits) {
  // The complement is computed as int, hence the cast back to 16 bits. Mask 0x000F with bits
  // 0x0005 leaves 0x000A.
  return ChangeMasks(cornerA, cornerB, [bits](std::uint16_t mask) { return std::uint16_t(mask & ~bits); });
}

int ZData::SetLinkMask(const ZVec3& cornerA, const ZVec3& cornerB, std::uint16_t bits) {
  return ChangeMasks(cornerA, cornerB, [bits](std::uint16_t mask) { return std::uint16_t(mask | bits); });
}

void ZData::RemapLinkValues(const std::int32_t* table, int count) {
  if (!table) return;
  for (int k = 0; k < m_Mesh.GetGraphLinkCount(); ++k) {
    const std::int32_t v = m_Mesh.GetGraphLink(k).m_Value;
    // Values count from 1: with count 3, values 1 and 2 take table[0] and table[1], while 0 and 3
    // stay. The result overwrites the value, so a second call would treat run-time references as
    // table numbers again.
    if (v >= 1 && v < count) m_Mesh.SetLinkValue(k, table[v - 1]);
  }
}

}  // namespace vq::PF4RunTime
