/*
 * Keeps agents and obstacles in doubly linked lists per mesh component and answers spatial queries
 * over them: what lies near, where a move ends, what a line hits. Agent list heads sit in the
 * mesh, obstacle list heads here, and both link the callers' own objects, which must stay in place
 * until removed. An agent's stored location names the list it is in, so the two change together.
 * Radius searches spread through FloodFill, which uses the mesh's shared visited marks, so one
 * search must end before the next starts. CastLine needs no marks: it follows a ray from edge to
 * edge.
 */
#include "engine/navigation/agents/ZAgentSpace.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/navigation/mesh/ZNavSegment.h"

namespace vq {
namespace PF4RunTime {

namespace {

// CastLine takes no direction from a target whose x and z offsets are both below this, about
// 0.00012.
constexpr float kTiny = 1.0f / 8192.0f;

float GroundDistance(const ZVec3& a, const ZVec3& b) { return std::hypot(a.x - b.x, a.z - b.z); }

// 2D cross product in the ground plane.
float Cross2(float ax, float az, float bx, float bz) { return ax * bz - az * bx; }

ZVec3 VertexPoint(const ZNavMesh& mesh, int vertex) {
  const ZNavVertex v = mesh.GetVertex(vertex);
  return {v.m_X, v.m_Y, v.m_Z};
}

// The two end points of edge i of a component.
void EdgePoints(const ZNavMesh& mesh, const ZNavComponent& comp, int i, ZVec3& a, ZVec3& b) {
  // The modulo closes the loop: with 4 edges, edge 3 runs from its own vertex back to the vertex
  // of edge 0.
  const int n = comp.m_EdgeCount;
  a = VertexPoint(mesh, mesh.GetEdge(comp.m_FirstEdge + i).m_Vertex);
  b = VertexPoint(mesh, mesh.GetEdge(comp.m_FirstEdge + (i + 1) % n).m_Vertex);
}

// Numbers from 0 up are components as they stand. Below -1 the component n is stored as -n - 2, so
// -2 gives 0 and -5 gives 3. -1 means no neighbour and comes back as -1, so callers test for it
// before using the result as an index.
int NeighbourComponent(std::int16_t neighbour) { return neighbour >= 0 ? neighbour : -neighbour - 2; }

// A ground ray: signed side of a point and the distance along the ray to a line.
struct Ray {
  float sx, sz, dx, dz;
  // For a ray from the origin along +z this is simply x. Crosses counts a value of 0 to one side
  // only, so a vertex lying exactly on the ray does not make both edges that meet there count as
  // crossed.
  float Side(float x, float z) const { return (x - sx) * dz - (z - sz) * dx; }
  // The ray crosses a->b from the side <= 0 to the side > 0.
  bool Crosses(float ax, float az, float bx, float bz) const { return Side(ax, az) <= 0.0f && Side(bx, bz) > 0.0f; }
  // Distance along the ray to the line through a and b; false when parallel.
  bool DistanceTo(float ax, float az, float bx, float bz, float& t) const {
    const float ex = bx - ax, ez = bz - az;
    // Solves start + d * t for the line through a and b. A ray from (0, 0) along (0, 1) and an
    // edge from (-1, 5) to (1, 5) give den = -2 and t = -10 / -2 = 5. The result may be negative
    // or lie beyond the edge's ends, so callers check Crosses first and then the range of t.
    const float den = Cross2(dx, dz, ex, ez);
    if (std::fabs(den) < 1e-12f) return false;
    t = Cross2(ax - sx, az - sz, ex, ez) / den;
    return true;
  }
};

}  // namespace

// The obstacle heads are sized once, one per component, and indexed by component number from then
// on. The clamp keeps a negative count from turning into a huge unsigned size.
ZAgentSpace::ZAgentSpace(ZNavMesh& mesh, ZMeshLookups& lookups)
    : m_Mesh(mesh),
      m_Lookups(lookups),
      m_ObstacleHeads(static_cast<std::size_t>(std::max(0, mesh.GetComponentCount())), nullptr) {}

bool ZAgentSpace::FitsTables(const ZNavLocation& location) const {
  if (!std::isfinite(location.m_vPos.x) || !std::isfinite(location.m_vPos.y) || !std::isfinite(location.m_vPos.z))
    return false;
  if (location.m_Inside > 1) return false;
  // A location outside every component is accepted with -1 as its component and any existing
  // graph, or -1. Inside a component, the graph must be the one that component belongs to.
  if (location.m_Component < 0) return location.m_Component == -1 && location.m_Graph >= -1 &&
                                        location.m_Graph < m_Mesh.GetGraphCount();
  return location.m_Component < m_Mesh.GetComponentCount() &&
         location.m_Graph == m_Mesh.GetComponent(location.m_Component).m_Graph;
}

template <int Capacity, typename Visit>
void ZAgentSpace::FloodFill(int start, const ZVec3& point, float radius, bool groundReach, Visit&& visit) {
  // Visits the start component whatever the radius, then those reachable through shared edges
  // within the radius of the point. The visit callback returns false to end the search, and it
  // must not start another fill, since that would clear the marks this one relies on.
  m_Mesh.ClearVisited();
  std::int16_t stack[Capacity];
  int top = 0;
  stack[top++] = static_cast<std::int16_t>(start);
  const float radiusSq = radius * radius;
  while (top > 0) {
    const int c = stack[--top];
    // A component pushed twice before it was popped is processed once: a second pass would
    // list its agents twice and link an obstacle twice into its list.
    if (m_Mesh.MarkVisited(c)) continue;
    if (!visit(c)) return;
    const ZNavComponent comp = m_Mesh.GetComponent(c);
    for (int i = 0; i < comp.m_EdgeCount; ++i) {
      const std::int16_t nb = m_Mesh.GetEdge(comp.m_FirstEdge + i).m_Neighbour;
      if (nb == -1) continue;
      const int other = NeighbourComponent(nb);
      ZVec3 a, b;
      EdgePoints(m_Mesh, comp, i, a, b);
      // The distance is measured to the shared edge, not to the neighbour's area. With radius 0 a
      // point lying on the edge still passes, because only a greater distance is refused.
      if (SegmentDistanceSq(point, a, b, groundReach, nullptr) > radiusSq) continue;
      // Neighbours are pushed without looking at their marks, so the one just left comes back too
      // and is dropped when popped. Once the stack is full, further neighbours are skipped, which
      // bounds the search.
      if (top < Capacity) stack[top++] = static_cast<std::int16_t>(other);
    }
  }
}

// Agents ---------------------------------------------------------------------------------

ZNavAgent* ZAgentSpace::GetAgentList(int component) const {
  if (component < 0 || component >= m_Mesh.GetComponentCount()) return nullptr;
  return m_Mesh.AgentHead(component);
}

void ZAgentSpace::LinkAgent(ZNavAgent& agent, int component) {
  // The head is taken by reference so that the last line updates the mesh's own list. The agent
  // must not be in a list already, as its links are overwritten.
  ZNavAgent*& head = m_Mesh.AgentHead(component);
  agent.previous = nullptr;
  agent.next = head;
  if (head) head->previous = &agent;
  head = &agent;
}

void ZAgentSpace::UnlinkAgent(ZNavAgent& agent) {
  if (agent.previous) {
    agent.previous->next = agent.next;
  } else {
    // Only the first agent of a list has no previous one, and its list is found through the stored
    // location. That location must therefore still name the old component when this runs.
    ZNavAgent*& head = m_Mesh.AgentHead(agent.location.m_Component);
    if (head == &agent) head = agent.next;
  }
  if (agent.next) agent.next->previous = agent.previous;
  agent.next = nullptr;
  agent.previous = nullptr;
}

void ZAgentSpace::InsertAgent(ZNavAgent& agent, const ZNavLocation& location) {
  if (agent.IsRegistered() || location.m_Component < 0) return;
  ZNavLocation snapped;
  if (!m_Lookups.Snap(location, snapped) || !FitsTables(snapped) || snapped.m_Component < 0) return;
  // The location is stored before linking because UnlinkAgent later finds the list head through
  // it. A location that cannot be snapped onto a component leaves the agent unregistered.
  agent.location = snapped;
  LinkAgent(agent, snapped.m_Component);
}

void ZAgentSpace::RemoveAgent(ZNavAgent& agent) {
  if (!agent.IsRegistered()) return;
  UnlinkAgent(agent);
  // Cleared only after unlinking, which still needs the component. The position is left as it was.
  agent.location.m_Component = -1;
  agent.location.m_Graph = -1;
  agent.location.m_Inside = 0;
}

void ZAgentSpace::MoveAgent(ZNavAgent& agent, const ZVec3& position) {
  if (agent.location.m_Graph == -1 || m_Mesh.GetGraphCount() == 0 || !agent.IsRegistered()) return;
  // The ground distance of the move is also the search radius: from (0, 0) to (3, 4) it is 5, so
  // only components connected through edges within 5 of the old position are candidates.
  const float r = GroundDistance(agent.location.m_vPos, position);
  std::int32_t near[kComponentStack];
  const int n = GetComponentsNear(agent.location, near, kComponentStack, r);
  int chosen = -1;
  float chosenX = 0.0f, chosenZ = 0.0f;
  float nearestSq = 0.0f;
  bool haveNearest = false;
  for (int k = 0; k < n && chosen < 0; ++k) {
    const ZNavComponent comp = m_Mesh.GetComponent(near[k]);
    // A component without edges would pass the side test below for every point, so it never counts
    // as containing one.
    bool inside = comp.m_EdgeCount > 0;
    for (int i = 0; i < comp.m_EdgeCount; ++i) {
      ZVec3 a, b, closest;
      EdgePoints(m_Mesh, comp, i, a, b);
      // The point is inside when it lies on the inner side of every edge or on the edge itself.
      // For an edge from (-1, 5) to (1, 5), points with z up to 5 pass.
      if ((b.z - a.z) * (position.x - a.x) - (b.x - a.x) * (position.z - a.z) < 0.0f) inside = false;
      const float dsq = SegmentDistanceSq(position, a, b, true, &closest);
      if (!haveNearest || dsq < nearestSq) {
        haveNearest = true;
        nearestSq = dsq;
        chosenX = closest.x;
        chosenZ = closest.z;
        // Provisional choices are stored as -2 - component, so component 0 becomes -2 and stays
        // distinct from -1, nothing found. Being negative, they also keep the outer loop looking
        // for a component that really contains the point.
        chosen = -2 - near[k];   // provisional: the nearest edge point's component
      }
    }
    if (inside) {
      chosen = near[k];
      chosenX = position.x;
      chosenZ = position.z;
    }
  }
  if (chosen == -1) return;
  if (chosen < 0) {
    chosen = -chosen - 2;
    // A target exactly on an edge keeps its own coordinates rather than the computed closest
    // point. Otherwise the agent ends at the nearest edge point of the components searched.
    if (nearestSq == 0.0f) {
      chosenX = position.x;
      chosenZ = position.z;
    }
  }
  if (chosen != agent.location.m_Component) {
    // Unlinking comes before the new component is written, since UnlinkAgent reads the old one.
    UnlinkAgent(agent);
    agent.location.m_Component = static_cast<std::int16_t>(chosen);
    LinkAgent(agent, chosen);
  }
  // The height comes from the floor of the chosen component, not from the requested position.
  agent.location.m_vPos = {chosenX, m_Lookups.GetFloorHeight(chosen, chosenX, chosenZ), chosenZ};
  agent.location.m_Graph = m_Mesh.GetComponent(chosen).m_Graph;
  agent.location.m_Inside = 1;
}

bool ZAgentSpace::UpdateAgent(ZNavAgent& agent, const ZVec3& position) {
  ZNavLocation found;
  if (!agent.IsRegistered()) {
    m_Lookups.Locate(position, found);
    if (found.m_Graph == -1) return false;
  } else {
    const ZVec3& at = agent.location.m_vPos;
    // Short moves, up to 100 on the ground and 100 in height, go through MoveAgent, which keeps
    // the agent on connected components. The result is then true even if the agent was held at an
    // edge short of the position.
    if (GroundDistance(at, position) <= 100.0f && std::fabs(at.y - position.y) <= 100.0f) {
      MoveAgent(agent, position);
      return true;
    }
    // A long jump needs an exact location; without one the agent stays registered where it was.
    // Removal has to come before InsertAgent, which ignores registered agents.
    if (!m_Lookups.LocateExact(position, found)) return false;
    RemoveAgent(agent);
  }
  ZNavLocation snapped;
  if (!m_Lookups.Snap(found, snapped)) return false;
  InsertAgent(agent, snapped);
  // False does not always mean unregistered: an agent whose position was found outside the mesh
  // proper may have been inserted at the snapped place.
  return found.m_Inside != 0 && agent.IsRegistered();
}

int ZAgentSpace::FindObjectsNear(const ZNavLocation& location, ZNavObjectNear* results, int maximum, float radius,
                                 std::int32_t key) {
  if (location.m_Component < 0 || location.m_Component >= m_Mesh.GetComponentCount() || maximum <= 0) return 0;
  int count = 0;
  const ZVec3& p = location.m_vPos;
  // Results come in the order components are visited, not sorted by distance, and the search stops
  // as soon as the maximum is reached. A key of -1 accepts every agent, and an agent exactly at
  // the radius is left out.
  FloodFill<kNearStack>(location.m_Component, p, radius, false, [&](int c) {
    for (ZNavAgent* a = m_Mesh.AgentHead(c); a; a = a->next) {
      if (key != -1 && a->categoryKey != key) continue;
      const float d = GroundDistance(a->location.m_vPos, p);
      if (d >= radius) continue;
      results[count++] = {d, a};
      if (count == maximum) return false;
    }
    return true;
  });
  return count;
}

// Obstacles ------------------------------------------------------------------------------

void ZAgentSpace::AddObstacle(ZNavObstacle& obstacle, const ZNavLocation& location) {
  if (obstacle.IsRegistered() || obstacle.componentCount > 0 || location.m_Component < 0) return;
  ZNavLocation snapped;
  if (!m_Lookups.Snap(location, snapped) || !FitsTables(snapped) || snapped.m_Component < 0) return;
  obstacle.location = snapped;
  std::int32_t near[ZNavObstacle::kMaxComponents];
  // The obstacle goes into the list of each component its radius reaches, up to kMaxComponents, so
  // a query needs to look only at its own component's list. Node i and components[i] belong
  // together: removal uses the latter to find the list head.
  const int n = GetComponentsNear(snapped, near, ZNavObstacle::kMaxComponents, obstacle.radius);
  for (int i = 0; i < n; ++i) {
    ZNavObstacleNode& node = obstacle.nodes[i];
    ZNavObstacleNode*& head = m_ObstacleHeads[static_cast<std::size_t>(near[i])];
    node.obstacle = &obstacle;
    node.previous = nullptr;
    node.next = head;
    if (head) head->previous = &node;
    head = &node;
    obstacle.components[i] = near[i];
  }
  obstacle.componentCount = n;
  ++m_ObstacleCount;
}

void ZAgentSpace::RemoveObstacle(ZNavObstacle& obstacle) {
  if (!obstacle.IsRegistered()) return;
  for (int i = 0; i < obstacle.componentCount; ++i) {
    ZNavObstacleNode& node = obstacle.nodes[i];
    if (node.previous) {
      node.previous->next = node.next;
    } else {
      ZNavObstacleNode*& head = m_ObstacleHeads[static_cast<std::size_t>(obstacle.components[i])];
      if (head == &node) head = node.next;
    }
    if (node.next) node.next->previous = node.previous;
    // The node is reset after its neighbours have been joined, and componentCount only after the
    // loop that depends on it.
    node = ZNavObstacleNode{};
  }
  obstacle.componentCount = 0;
  obstacle.location.m_Component = -1;
  obstacle.location.m_Graph = -1;
  obstacle.location.m_Inside = 0;
  --m_ObstacleCount;
}

void ZAgentSpace::AddObstacleAt(ZNavObstacle& obstacle, const ZVec3& position) {
  ZNavLocation location;
  m_Lookups.Locate(position, location);
  AddObstacle(obstacle, location);
}

void ZAgentSpace::MoveObstacle(ZNavObstacle& obstacle, const ZNavLocation& location) {
  // If the new location cannot be used, the obstacle ends up unregistered. Do not pass the
  // obstacle's own location by reference: removal clears its component before AddObstacle reads
  // it.
  RemoveObstacle(obstacle);
  AddObstacle(obstacle, location);
}

void ZAgentSpace::MoveObstacleTo(ZNavObstacle& obstacle, const ZVec3& position) {
  ZNavLocation location;
  m_Lookups.Locate(position, location);
  MoveObstacle(obstacle, location);
}

int ZAgentSpace::GetObstaclesAt(const ZNavLocation& location, ZNavObstacle** out, int maximum) const {
  const int c = location.m_Component;
  if (c < 0 || c >= static_cast<int>(m_ObstacleHeads.size()) || maximum <= 0) return 0;
  int n = 0;
  for (const ZNavObstacleNode* node = m_ObstacleHeads[static_cast<std::size_t>(c)]; node; node = node->next) {
    // Being in the component's list only means the obstacle is within reach, so each one is still
    // tested against the point.
    if (!node->obstacle->Contains(location.m_vPos.x, location.m_vPos.z)) continue;
    out[n++] = node->obstacle;
    if (n == maximum) break;
  }
  return n;
}

void ZAgentSpace::PushOutOfObstacles(const ZNavAgent& agent, std::int32_t mask, ZVec3& point) const {
  const int c = agent.location.m_Component;
  if (c < 0 || c >= static_cast<int>(m_ObstacleHeads.size())) return;
  // Obstacles are handled in list order and each sees the point as the earlier ones left it.
  for (const ZNavObstacleNode* node = m_ObstacleHeads[static_cast<std::size_t>(c)]; node; node = node->next) {
    const ZNavObstacle& o = *node->obstacle;
    if (!(o.categoryMask & mask) || !o.Contains(point.x, point.z)) continue;
    const ZVec3& centre = o.location.m_vPos;
    float dx = point.x - centre.x, dz = point.z - centre.z;
    const float len = std::hypot(dx, dz);
    if (len > 0.0f) {
      dx /= len;
      dz /= len;
    } else {
      // At the exact centre there is no direction to push in, so +x is used.
      dx = 1.0f;
      dz = 0.0f;
    }
    // Cast from the reach circle back towards the centre; the first outline edge met is where
    // the point leaves the obstacle.
    const float px = centre.x + dx * o.radius, pz = centre.z + dz * o.radius;
    // Starting at the radius limits the cast to the stretch between reach circle and centre, so
    // outline edges on the far side are not considered.
    float best = o.radius;
    bool met = false;
    const int n = std::min(o.pointCount, ZNavObstacle::kMaxPoints);
    for (int i = 0; i < n; ++i) {
      const ZVec2 a = o.ToWorld(o.outline[i]);
      const ZVec2 b = o.ToWorld(o.outline[(i + 1) % n]);
      const float ex = b.x - a.x, ez = b.y - a.y;
      const float den = Cross2(-dx, -dz, ex, ez);
      if (std::fabs(den) < 1e-12f) continue;
      const float t = Cross2(a.x - px, a.y - pz, ex, ez) / den;
      const float u = Cross2(a.x - px, a.y - pz, -dx, -dz) / den;
      if (t > 0.0f && t < best && u >= 0.0f && u <= 1.0f) {
        best = t;
        met = true;
      }
    }
    if (met) {
      // Stopping at 0.99 of the way leaves the point just outside the outline. With radius 50 and
      // an edge met after 10, it ends 50 - 9.9 = 40.1 from the centre, while the edge is at 40.
      point.x = px - dx * (0.99f * best);
      point.z = pz - dz * (0.99f * best);
    }
  }
}

// Components -----------------------------------------------------------------------------

int ZAgentSpace::GetComponentsNear(const ZNavLocation& location, std::int32_t* out, int maximum, float radius) {
  if (location.m_Component < 0 || location.m_Component >= m_Mesh.GetComponentCount() || maximum <= 0) return 0;
  int n = 0;
  // The start component comes first in the output, and the visited marks keep the entries
  // distinct.
  FloodFill<kComponentStack>(location.m_Component, location.m_vPos, radius, true, [&](int c) {
    out[n++] = c;
    return n < maximum;
  });
  return n;
}

void ZAgentSpace::FindCorners(int graph, int& count, ZNavCorner* out) const {
  // count carries the room in out on entry and the number of corners written on return; it is 0 on
  // every early exit.
  const int room = count;
  count = 0;
  if (graph < 0 || graph >= m_Mesh.GetGraphCount() || room <= 0) return;
  const ZNavGraph g = m_Mesh.GetGraph(graph);
  // Only the first vertices form the outline walked here; the last m_ExitCount ones of the graph
  // are left out.
  const int n = g.m_VertexCount - g.m_ExitCount;
  if (n < 3) return;
  for (int k = 0; k < n && count < room; ++k) {
    const ZVec3 prev = VertexPoint(m_Mesh, g.m_FirstVertex + (k + n - 1) % n);
    const ZVec3 cur = VertexPoint(m_Mesh, g.m_FirstVertex + k);
    const ZVec3 next = VertexPoint(m_Mesh, g.m_FirstVertex + (k + 1) % n);
    ZVec3 in{cur.x - prev.x, cur.y - prev.y, cur.z - prev.z};
    ZVec3 outDir{next.x - cur.x, next.y - cur.y, next.z - cur.z};
    const float inLen = std::sqrt(ZVec3::Dot(in, in));
    const float outLen = std::sqrt(ZVec3::Dot(outDir, outDir));
    if (inLen <= 0.0f || outLen <= 0.0f) continue;
    // A corner needs at least one leg longer than 60.
    if (inLen <= 60.0f && outLen <= 60.0f) continue;
    ZVec3::Scale(in, 1.0f / inLen);
    ZVec3::Scale(outDir, 1.0f / outLen);
    // Only near right angles pass, about 81 to 99 degrees between the legs. This also keeps the
    // length of the cross product above 0.98, so the normals below are never divided by 0.
    if (std::fabs(ZVec3::Dot(in, outDir)) >= 0.15f) continue;
    ZVec3 turn;
    ZVec3::Cross(turn, in, outDir);
    // Keeps turns in one direction: going along +x and then +z gives turn.y = -1 and passes, while
    // +z and then +x gives 1 and is skipped. The normals for the first case are -z and +x.
    if (turn.y >= 0.0f) continue;
    ZNavCorner& corner = out[count++];
    corner.m_vPos = cur;
    ZVec3::Cross(corner.m_vNormalIn, in, turn);
    ZVec3::Cross(corner.m_vNormalOut, outDir, turn);
    ZVec3::Scale(corner.m_vNormalIn, 1.0f / std::sqrt(ZVec3::Dot(corner.m_vNormalIn, corner.m_vNormalIn)));
    ZVec3::Scale(corner.m_vNormalOut, 1.0f / std::sqrt(ZVec3::Dot(corner.m_vNormalOut, corner.m_vNormalOut)));
  }
}

// Line cast ------------------------------------------------------------------------------

float ZAgentSpace::CastLine(const ZNavLocation& start, float targetX, float targetZ, float length, ZNavCast& out,
                            ZNavLocation* end, bool bordersAreWalls, bool skipShapesAndObstacles) const {
  // Returns the distance to the hit, or -1 for none. wallHit is set only by a component edge, so a
  // shape or obstacle hit leaves it false. The target gives the direction and helps choose a
  // corner, but length alone limits the reach.
  out.wallHit = false;
  float dx = targetX - start.m_vPos.x, dz = targetZ - start.m_vPos.z;
  if (std::fabs(dx) < kTiny && std::fabs(dz) < kTiny) return -1.0f;
  const float dlen = std::hypot(dx, dz);
  dx /= dlen;
  dz /= dlen;
  int c = start.m_Component;
  if (c < 0 || c >= m_Mesh.GetComponentCount()) return -1.0f;
  // The ray starts 0.1 behind the start, so an edge right at the start still gets a positive
  // distance. Returned distances count from there: a wall 5 ahead gives 5.1.
  const Ray ray{start.m_vPos.x - dx * 0.1f, start.m_vPos.z - dz * 0.1f, dx, dz};

  auto setEnd = [&](int component, float t) {
    // end is written for a hit or when length runs out within a component. The other returns of -1
    // leave it untouched, so callers should not read it on -1 without having set it beforehand.
    if (!end) return;
    const float x = ray.sx + dx * t, z = ray.sz + dz * t;
    end->m_Component = static_cast<std::int16_t>(component);
    end->m_Graph = m_Mesh.GetComponent(component).m_Graph;
    end->m_Inside = 1;
    end->m_vPos = {x, m_Lookups.GetFloorHeight(component, x, z), z};
  };
  auto way = [&](float x, float z) {
    return std::hypot(x - start.m_vPos.x, z - start.m_vPos.z) + std::hypot(targetX - x, targetZ - z);
  };

  // The step limit ends a cast that keeps passing from component to component, with -1 as for no
  // hit.
  for (int step = 0; step < kMaxCastComponents; ++step) {
    const ZNavComponent comp = m_Mesh.GetComponent(c);
    if (!skipShapesAndObstacles) {
      float best = length;
      bool hit = false;
      for (int r = 0; r < comp.m_ShapeCount; ++r) {
        const ZNavShape shape = m_Mesh.GetShape(m_Mesh.GetShapeRef(comp.m_FirstShapeRef + r));
        for (int i = 0; i < shape.m_VertexCount; ++i) {
          const ZNavVertex a = m_Mesh.GetVertex(shape.m_FirstVertex + i);
          const ZNavVertex b = m_Mesh.GetVertex(shape.m_FirstVertex + (i + 1) % shape.m_VertexCount);
          if (!ray.Crosses(a.m_X, a.m_Z, b.m_X, b.m_Z)) continue;
          float t;
          if (ray.DistanceTo(a.m_X, a.m_Z, b.m_X, b.m_Z, t) && t > 0.0f && t < best) {
            best = t;
            hit = true;
            out.edge[0] = {a.m_X, 0.0f, a.m_Z};
            out.edge[1] = {b.m_X, 0.0f, b.m_Z};
          }
          // A convex outline has at most one edge that passes Crosses, so the rest need no test,
          // even when this one was too far away.
          break;
        }
      }
      for (const ZNavObstacleNode* node = m_ObstacleHeads[static_cast<std::size_t>(c)]; node; node = node->next) {
        const ZNavObstacle& o = *node->obstacle;
        const int n = std::min(o.pointCount, ZNavObstacle::kMaxPoints);
        if (n < 2) continue;
        ZVec2 pts[ZNavObstacle::kMaxPoints];
        for (int i = 0; i < n; ++i) pts[i] = o.ToWorld(o.outline[i]);
        for (int i = 0; i < n; ++i) {
          const ZVec2& a = pts[i];
          const ZVec2& b = pts[(i + 1) % n];
          if (!ray.Crosses(a.x, a.y, b.x, b.y)) continue;
          float t;
          if (ray.DistanceTo(a.x, a.y, b.x, b.y, t) && t > 0.0f && t < best) {
            best = t;
            hit = true;
            // The outline points bounding the obstacle as seen along the ray.
            int lo = 0, hi = 0;
            for (int k = 1; k < n; ++k) {
              // Side grows with the distance from the ray's line, so its smallest and largest
              // values pick the outermost points on either side.
              if (ray.Side(pts[k].x, pts[k].y) < ray.Side(pts[lo].x, pts[lo].y)) lo = k;
              if (ray.Side(pts[k].x, pts[k].y) > ray.Side(pts[hi].x, pts[hi].y)) hi = k;
            }
            out.edge[0] = {pts[lo].x, 0.0f, pts[lo].y};
            out.edge[1] = {pts[hi].x, 0.0f, pts[hi].y};
            // Walk the outline from the hit point each way to a bounding point, then on to the
            // target; the shorter way gives the corner.
            const float hx = ray.sx + dx * t, hz = ray.sz + dz * t;
            auto walk = [&](int first, int stepDir, float fromX, float fromZ, int& reached) {
              float sum = 0.0f;
              int k = first;
              // At most n steps visit every outline point, so one of the two bounding points is
              // always met. Adding n before the modulo lets a backward step from 0 arrive at n -
              // 1.
              for (int guard = 0; guard < n; ++guard) {
                sum += std::hypot(pts[k].x - fromX, pts[k].y - fromZ);
                if (k == lo || k == hi) break;
                fromX = pts[k].x;
                fromZ = pts[k].y;
                k = (k + stepDir + n) % n;
              }
              reached = k;
              return sum + std::hypot(targetX - pts[k].x, targetZ - pts[k].y);
            };
            int forward = 0, backward = 0;
            const float wf = walk((i + 1) % n, 1, hx, hz, forward);
            const float wb = walk(i, -1, hx, hz, backward);
            const ZVec2& p = pts[wf <= wb ? forward : backward];
            float ox = p.x - o.location.m_vPos.x, oz = p.y - o.location.m_vPos.z;
            const float ol = std::hypot(ox, oz);
            if (ol > 0.0f) {
              ox /= ol;
              oz /= ol;
            }
            // The corner is moved 20 outwards from the obstacle's centre. With the centre at (0,
            // 0) and the point at (30, 40), the direction is (0.6, 0.8) and the corner (42, 56).
            const float cx = p.x + ox * 20.0f, cz = p.y + oz * 20.0f;
            out.corner = {cx, m_Lookups.GetFloorHeight(c, cx, cz), cz};
          }
          break;
        }
      }
      if (hit) {
        setEnd(c, best);
        return best;
      }
    }

    int exitEdge = -1;
    ZVec3 a, b;
    // Components are wound so that Crosses is true for the edge through which the ray leaves, not
    // the one through which it came in.
    for (int i = 0; i < comp.m_EdgeCount; ++i) {
      EdgePoints(m_Mesh, comp, i, a, b);
      if (ray.Crosses(a.x, a.z, b.x, b.z)) {
        exitEdge = i;
        break;
      }
    }
    if (exitEdge < 0) return -1.0f;
    float t;
    if (!ray.DistanceTo(a.x, a.z, b.x, b.z, t)) return -1.0f;
    if (t < 0.0f || t >= length) {
      setEnd(c, length);
      return -1.0f;
    }
    const std::int16_t nb = m_Mesh.GetEdge(comp.m_FirstEdge + exitEdge).m_Neighbour;
    // An edge without neighbour is always a wall; one with a neighbour coded below -1 is a wall
    // only when bordersAreWalls is set, and is otherwise crossed like any other.
    if (nb == -1 || (bordersAreWalls && nb < -1)) {
      out.edge[0] = {a.x, 0.0f, a.z};
      out.edge[1] = {b.x, 0.0f, b.z};
      out.wallHit = true;
      // The corner is the wall end that gives the shorter way from start to target; on a tie it is
      // the first one.
      const bool second = way(b.x, b.z) < way(a.x, a.z);
      out.corner = second ? ZVec3{b.x, 0.0f, b.z} : ZVec3{a.x, 0.0f, a.z};
      setEnd(c, t);
      return t;
    }
    c = NeighbourComponent(nb);
  }
  return -1.0f;
}

int ZAgentSpace::FindNearestBlocker(const ZNavLocation& location, float radius, ZNavBlocker& out) {
  // This doubles as the best distance so far. If nothing is near enough it stays at radius and the
  // coordinates in out are not written.
  out.m_fDistance = radius;
  if (location.m_Component < 0 || location.m_Component >= m_Mesh.GetComponentCount()) return 0;
  const ZVec3& p = location.m_vPos;
  int walls = 0;
  FloodFill<kComponentStack>(location.m_Component, p, radius, false, [&](int c) {
    for (const ZNavObstacleNode* node = m_ObstacleHeads[static_cast<std::size_t>(c)]; node; node = node->next) {
      const ZNavObstacle& o = *node->obstacle;
      const int n = std::min(o.pointCount, ZNavObstacle::kMaxPoints);
      for (int i = 0; i < n; ++i) {
        const ZVec2 a = o.ToWorld(o.outline[i]);
        const ZVec2 b = o.ToWorld(o.outline[(i + 1) % n]);
        ZVec3 closest;
        const float d = std::sqrt(SegmentDistanceSq(p, {a.x, 0.0f, a.y}, {b.x, 0.0f, b.y}, true, &closest));
        if (d < out.m_fDistance) out = {closest.x, closest.z, d};
      }
    }
    const ZNavComponent comp = m_Mesh.GetComponent(c);
    for (int i = 0; i < comp.m_EdgeCount; ++i) {
      if (m_Mesh.GetEdge(comp.m_FirstEdge + i).m_Neighbour != -1) continue;
      ZVec3 a, b, closest;
      EdgePoints(m_Mesh, comp, i, a, b);
      const float d = std::sqrt(SegmentDistanceSq(p, a, b, false, &closest));
      if (d <= out.m_fDistance) {
        out = {closest.x, closest.z, d};
        // Counts how often a wall edge became the nearest blocker, not how many walls are near:
        // walls met at 30, 20 and 25 give 2. Obstacles add nothing, so 0 can still come with a
        // blocker in out.
        ++walls;
      }
    }
    return true;
  });
  return walls;
}

}  // namespace PF4RunTime
}  // namespace vq
