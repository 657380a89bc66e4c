// The search and the unrolling of its chain into portals; the funnel is ZNavSearchFunnel.cpp.
#include "engine/navigation/search/ZNavSearch.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace vq {

static float GroundDistance(const ZVec3& a, const ZVec3& b) {
  const float dx = a.x - b.x, dz = a.z - b.z;
  return std::sqrt(dx * dx + dz * dz);
}

// The ground directions from a point through every portal stretch crossed so far: from m_L
// turning anticlockwise (in x, z) to m_R. Unset (every direction) until the first stretch.
struct ZNavSearch::Sight {
  ZVec3 m_vFrom;
  float m_Lx = 0.0f, m_Lz = 0.0f, m_Rx = 0.0f, m_Rz = 0.0f;
  bool m_bSet = false;

  // What narrowing by a stretch left: directions through it (kOpen), none because the stretch
  // lies wholly past the side m_L (kPastLeft) or past the side m_R (kPastRight), so a way
  // through it bends round the end of that side, or none at all (kShut: the stretch seen
  // edge-on, or only touching the directions).
  enum Narrowed { kOpen, kPastLeft, kPastRight, kShut };

  // Narrows to the directions that pass through the stretch a-b as well. On kOpen, `setLeft`
  // and `setRight` say which sides the stretch moved; otherwise the directions are unchanged.
  Narrowed Narrow(const ZVec3& a, const ZVec3& b, bool& setLeft, bool& setRight) {
    setLeft = setRight = false;
    float ax = a.x - m_vFrom.x, az = a.z - m_vFrom.z, bx = b.x - m_vFrom.x, bz = b.z - m_vFrom.z;
    const float turn = ax * bz - az * bx;
    const float scale = (std::fabs(ax) + std::fabs(az)) * (std::fabs(bx) + std::fabs(bz));
    if (!(std::fabs(turn) > 1e-6f * scale)) return kShut;
    if (turn < 0.0f) {
      std::swap(ax, bx);
      std::swap(az, bz);
    }
    if (!m_bSet) {
      m_Lx = ax, m_Lz = az, m_Rx = bx, m_Rz = bz;
      m_bSet = setLeft = setRight = true;
      return kOpen;
    }
    if (!Overlaps(ax, az, bx, bz)) {
      // None left: the stretch lies past one side, or behind both (a corridor folding back),
      // past the side it is nearer.
      const bool pastLeft = m_Lx * bz - m_Lz * bx < 0.0f, pastRight = m_Rx * az - m_Rz * ax > 0.0f;
      if (pastLeft != pastRight) return pastLeft ? kPastLeft : kPastRight;
      float cx, cz, sx, sz;
      Middle(m_Lx, m_Lz, m_Rx, m_Rz, cx, cz);
      Middle(ax, az, bx, bz, sx, sz);
      const float turnFromMiddle = cx * sz - cz * sx;
      return turnFromMiddle < 0.0f ? kPastLeft : turnFromMiddle > 0.0f ? kPastRight : kShut;
    }
    setLeft = m_Lx * az - m_Lz * ax > 0.0f;
    setRight = bx * m_Rz - bz * m_Rx > 0.0f;
    const float lx = setLeft ? ax : m_Lx, lz = setLeft ? az : m_Lz;
    const float rx = setRight ? bx : m_Rx, rz = setRight ? bz : m_Rz;
    if (!(lx * rz - lz * rx > 0.0f)) return kShut;
    m_Lx = lx, m_Lz = lz, m_Rx = rx, m_Rz = rz;
    return kOpen;
  }
  // Narrows likewise, without telling why; false when no direction is left (the directions
  // then are of no further use). The look ahead from the start is the busiest caller: this is
  // Narrow without its bookkeeping.
  bool Through(const ZVec3& a, const ZVec3& b) {
    float ax = a.x - m_vFrom.x, az = a.z - m_vFrom.z, bx = b.x - m_vFrom.x, bz = b.z - m_vFrom.z;
    const float turn = ax * bz - az * bx;
    const float scale = (std::fabs(ax) + std::fabs(az)) * (std::fabs(bx) + std::fabs(bz));
    if (!(std::fabs(turn) > 1e-6f * scale)) return false;
    if (turn < 0.0f) {
      std::swap(ax, bx);
      std::swap(az, bz);
    }
    if (!m_bSet) {
      m_Lx = ax, m_Lz = az, m_Rx = bx, m_Rz = bz;
      m_bSet = true;
      return true;
    }
    if (!Overlaps(ax, az, bx, bz)) return false;
    if (m_Lx * az - m_Lz * ax > 0.0f) m_Lx = ax, m_Lz = az;
    if (bx * m_Rz - bz * m_Rx > 0.0f) m_Rx = bx, m_Rz = bz;
    return m_Lx * m_Rz - m_Lz * m_Rx > 0.0f;
  }
  // Where a point the directions do not hold lies: past the side m_L (kPastLeft), past m_R
  // (kPastRight), or kShut when the directions are unset or hold it. A point behind both sides
  // lies past the side it is nearer.
  Narrowed Past(const ZVec3& p) const {
    if (!m_bSet) return kShut;
    const float dx = p.x - m_vFrom.x, dz = p.z - m_vFrom.z;
    const bool pastLeft = m_Lx * dz - m_Lz * dx < 0.0f, pastRight = dx * m_Rz - dz * m_Rx < 0.0f;
    if (pastLeft != pastRight) return pastLeft ? kPastLeft : kPastRight;
    if (!pastLeft) return kShut;
    float cx, cz;
    Middle(m_Lx, m_Lz, m_Rx, m_Rz, cx, cz);
    const float turnFromMiddle = cx * dz - cz * dx;
    return turnFromMiddle < 0.0f ? kPastLeft : turnFromMiddle > 0.0f ? kPastRight : kShut;
  }
  // The end of side m_L or m_R: the point of the stretch that set it.
  ZVec3 SideEnd(bool left) const {
    ZVec3 p = m_vFrom;
    p.x += left ? m_Lx : m_Rx;
    p.z += left ? m_Lz : m_Rz;
    return p;
  }
  bool Sees(const ZVec3& p) const {
    if (!m_bSet) return true;
    // The directions span less than a half turn (m_L turns anticlockwise to m_R), so lying
    // between the two sides is enough; the point itself is not seen.
    const float dx = p.x - m_vFrom.x, dz = p.z - m_vFrom.z;
    return m_Lx * dz - m_Lz * dx >= 0.0f && dx * m_Rz - dz * m_Rx >= 0.0f && (dx != 0.0f || dz != 0.0f);
  }
  // Whether the directions from (ax, az) turning anticlockwise to (bx, bz), less than a half
  // turn, share any with those seen (also less than a half turn): two such sets overlap exactly
  // when the first side of one lies within the other. Only the sides' turns are compared, so a
  // short side (a stretch seen from close by, nearly end on) counts as much as a long one.
  bool Overlaps(float ax, float az, float bx, float bz) const {
    const bool aWithin = m_Lx * az - m_Lz * ax >= 0.0f && ax * m_Rz - az * m_Rx >= 0.0f;
    return aWithin || (ax * m_Lz - az * m_Lx >= 0.0f && m_Lx * bz - m_Lz * bx >= 0.0f);
  }
  // The direction halfway between the directions (ax, az) and (bx, bz), which span less than
  // a half turn: the sum of the two made unit, so that a long side does not outweigh a short
  // one (a stretch seen from close by, nearly end on, has one of each).
  static void Middle(float ax, float az, float bx, float bz, float& mx, float& mz) {
    const float la = std::sqrt(ax * ax + az * az), lb = std::sqrt(bx * bx + bz * bz);
    mx = ax / la + bx / lb;
    mz = az / la + bz / lb;
  }
};


ZNavSearch::ZNavSearch(const ZNavMesh& mesh)
    : m_Mesh(mesh),
      m_PortalCapacity(std::max(kMaxPortals, 2 * mesh.GetNodeCount())),
      m_pPortals(new ZNavPortal[std::size_t(m_PortalCapacity)]),
      m_pTrial(new ZNavPortal[std::size_t(m_PortalCapacity)]),
      m_pGates(new Gate[std::size_t(m_PortalCapacity)]),
      m_pTrialGates(new Gate[std::size_t(m_PortalCapacity)]),
      m_pPoints(new FunnelPoint[std::size_t(FunnelRoom(m_PortalCapacity))]),
      m_pTrialPoints(new FunnelPoint[std::size_t(FunnelRoom(m_PortalCapacity))]) {
  m_Pool.Init(mesh.GetNodeCount());
  m_Chain.resize(std::size_t(m_Pool.GetCapacity()));
  int exits = 0;
  for (int g = 0; g < mesh.GetGraphCount(); ++g) exits = std::max(exits, int(mesh.GetGraph(g).m_ExitCount));
  m_BestStartLink.assign(std::size_t(exits), -1);
  m_Corner.assign(std::size_t(mesh.GetVertexCount()), 0);
  for (int c = 0; c < mesh.GetComponentCount(); ++c) {
    const ZNavComponent comp = mesh.GetComponent(c);
    for (int e = 0; e < comp.m_EdgeCount; ++e)
      if (mesh.GetEdge(comp.m_FirstEdge + e).m_Neighbour == -1) {
        m_Corner[std::size_t(mesh.GetEdgeStartVertex(c, e))] = 1;
        m_Corner[std::size_t(mesh.GetEdgeEndVertex(c, e))] = 1;
      }
  }
  FindIslands();
  m_RejoinAt.assign(std::size_t(mesh.GetComponentCount()), -1);
  const int links = mesh.GetCount(ZNavTable::kComponentLinks);
  m_LinkStretch.resize(2 * std::size_t(links));
  m_LinkIsEdge.assign(std::size_t(links), 0);
  for (int l = 0; l < links; ++l) {
    const ZNavComponentLink link = mesh.GetComponentLink(l);
    ZVec3& nearEnd = m_LinkStretch[2 * std::size_t(l)];
    ZVec3& farEnd = m_LinkStretch[2 * std::size_t(l) + 1];
    nearEnd = farEnd = mesh.GetNodePosition(link.m_Node);
    if (link.m_Reached == -1 || link.m_Edge < 0) continue;
    const int a = mesh.GetEdgeStartVertex(link.m_EdgeOwner, link.m_Edge);
    const int b = mesh.GetEdgeEndVertex(link.m_EdgeOwner, link.m_Edge);
    PortalStretch(mesh.GetVertexPosition(a), mesh.GetVertexPosition(b), m_Corner[std::size_t(a)] != 0,
                  m_Corner[std::size_t(b)] != 0, nearEnd, farEnd);
    m_LinkIsEdge[std::size_t(l)] = 1;
  }
  const int nodes = mesh.GetNodeCount();
  m_BorderStretch.resize(2 * std::size_t(nodes));
  m_NodeIsBorder.assign(std::size_t(nodes), 0);
  for (int n = 0; n < nodes; ++n) {
    const ZNavNode node = mesh.GetNode(n);
    for (int k = node.m_FirstLink; k < node.m_EndLink; ++k) {
      const ZNavGraphLink link = mesh.GetGraphLink(k);
      if (link.m_Type != kNavLinkWalk || node.m_Component < 0) continue;
      const int a = mesh.GetEdgeStartVertex(node.m_Component, link.m_EdgeOrFlags);
      const int b = mesh.GetEdgeEndVertex(node.m_Component, link.m_EdgeOrFlags);
      PortalStretch(mesh.GetVertexPosition(a), mesh.GetVertexPosition(b), m_Corner[std::size_t(a)] != 0,
                    m_Corner[std::size_t(b)] != 0, m_BorderStretch[2 * std::size_t(n)],
                    m_BorderStretch[2 * std::size_t(n) + 1]);
      m_NodeIsBorder[std::size_t(n)] = 1;
      break;
    }
  }
}

bool ZNavSearch::StepStretch(const ZNavPoolEntry& entry, ZVec3& nearEnd, ZVec3& farEnd) const {
  if (entry.m_Kind >= 0) return LinkStretch(entry.m_Value, nearEnd, farEnd);
  if (entry.m_Kind != -1 || !m_NodeIsBorder[std::size_t(entry.m_Value)]) return false;
  nearEnd = m_BorderStretch[2 * std::size_t(entry.m_Value)];
  farEnd = m_BorderStretch[2 * std::size_t(entry.m_Value) + 1];
  return true;
}

bool ZNavSearch::LinkStretch(int link, ZVec3& nearEnd, ZVec3& farEnd) const {
  nearEnd = m_LinkStretch[2 * std::size_t(link)];
  farEnd = m_LinkStretch[2 * std::size_t(link) + 1];
  return m_LinkIsEdge[std::size_t(link)] != 0;
}

float ZNavSearch::LookBack(const ZNavPoolEntry* at, Sight& sight, const ZVec3& to, float best,
                          int sidesSee) const {
  // `q` is where the way back from `to` has got to (it bends where the sight is blocked),
  // `walked` its length so far; each side of the sight remembers the node (-1: the start) that
  // the point which set it sees in plain sight, which is where the way goes on after a bend.
  ZVec3 q = to;
  float walked = 0.0f;
  int leftSees = sidesSee, rightSees = sidesSee;
  for (int depth = 0; depth < kMaxLookBack; ++depth) {
    // A seed to an exit of the start's own component: the start sees all of it.
    if (at->m_Kind == -5 && m_Mesh.GetNode(at->m_Node).m_Component == m_StartComponent) {
      if (sight.Sees(m_vStart)) best = std::min(best, walked + GroundDistance(m_vStart, q));
      break;
    }
    // Only a component crossing or a graph border has a portal stretch the way may cross
    // anywhere.
    ZVec3 nearEnd, farEnd;
    if (!StepStretch(*at, nearEnd, farEnd)) break;
    bool setLeft, setRight;
    Sight::Narrowed narrowed = sight.Narrow(nearEnd, farEnd, setLeft, setRight);
    if (narrowed == Sight::kShut) break;
    if (narrowed == Sight::kOpen) {
      if (setLeft) leftSees = at->m_Parent;
      if (setRight) rightSees = at->m_Parent;
      if (at->m_Parent < 0) {
        // A seed in the start component: the start sees the whole of the seed's portal, so
        // where the directions do not hold the start, the way bends round the end of the side
        // it lies past.
        if (sight.Sees(m_vStart)) {
          best = std::min(best, walked + GroundDistance(m_vStart, q));
          break;
        }
        narrowed = sight.Past(m_vStart);
        if (narrowed == Sight::kShut) break;
      } else {
        at = m_Pool.Find(at->m_Parent);
        const ZVec3 p = m_Mesh.GetNodePosition(at->m_Node);
        if (sight.Sees(p)) best = std::min(best, walked + at->m_G + GroundDistance(p, q));
        continue;
      }
    }
    // The stretch lies past one side: the way bends round that side's end and goes on from
    // there, first to the node that end sees in plain sight.
    const bool left = narrowed == Sight::kPastLeft;
    const ZVec3 bend = sight.SideEnd(left);
    const int sees = left ? leftSees : rightSees;
    walked += GroundDistance(q, bend);
    q = bend;
    if (!(walked < best) || sees < -1) break;
    sight = Sight{q};
    if (sees < 0) {
      best = std::min(best, walked + GroundDistance(m_vStart, q));
      break;
    }
    at = m_Pool.Find(sees);
    best = std::min(best, walked + at->m_G + GroundDistance(m_Mesh.GetNodePosition(at->m_Node), q));
  }
  return best;
}

float ZNavSearch::WayCost(const ZNavPoolEntry& from, const ZVec3& to) const {
  Sight sight{to};
  return LookBack(&from, sight, to, from.m_G + GroundDistance(m_Mesh.GetNodePosition(from.m_Node), to));
}

float ZNavSearch::GoalCost(const ZNavPoolEntry* from, int link, float g, const ZVec3& goal) const {
  float best = g + GroundDistance(m_Mesh.GetNodePosition(m_Mesh.GetComponentLink(link).m_Node), goal);
  Sight sight{goal};
  ZVec3 nearEnd, farEnd;
  if (!LinkStretch(link, nearEnd, farEnd) || !sight.Through(nearEnd, farEnd)) return best;
  if (!from) return sight.Sees(m_vStart) ? std::min(best, GroundDistance(m_vStart, goal)) : best;
  const ZVec3 p = m_Mesh.GetNodePosition(from->m_Node);
  if (sight.Sees(p)) best = std::min(best, from->m_G + GroundDistance(p, goal));
  return LookBack(from, sight, goal, best, from->m_Node);
}

float ZNavSearch::SeedCost(const ZVec3& start, int link, int exit, float bound) const {
  const ZNavComponentLink first = m_Mesh.GetComponentLink(link);
  int node = first.m_Node;
  ZNavExitEntry entry = m_Mesh.GetExitEntry(node, exit);
  float best = float(entry.m_Cost) + GroundDistance(start, m_Mesh.GetNodePosition(node));
  // No way to the exit is shorter than the straight line to it: when that cannot beat `bound`
  // the way ahead is not looked along.
  const int exitNode = m_Mesh.GetGraph(m_Mesh.GetNode(node).m_Graph).m_FirstNode + exit;
  if (GroundDistance(start, m_Mesh.GetNodePosition(exitNode)) >= bound) return best;
  Sight sight{start};
  ZVec3 nearEnd, farEnd;
  // The route crosses the link's edge unless the table's way leaves through the start's own
  // component from there (as the unrolling has it).
  const int owner = entry.m_Step >= 0 ? m_Mesh.GetComponentLink(entry.m_Step).m_EdgeOwner : -1;
  if (first.m_EdgeOwner != owner && (!LinkStretch(link, nearEnd, farEnd) || !sight.Through(nearEnd, farEnd)))
    return best;
  for (int depth = 0; depth < kMaxLookAcross && node != exitNode && entry.m_Step >= 0; ++depth) {
    const int step = entry.m_Step;
    node = m_Mesh.GetComponentLink(step).m_Node;
    entry = m_Mesh.GetExitEntry(node, exit);
    const ZVec3 p = m_Mesh.GetNodePosition(node);
    if (sight.Sees(p)) best = std::min(best, float(entry.m_Cost) + GroundDistance(start, p));
    if (!LinkStretch(step, nearEnd, farEnd) || !sight.Through(nearEnd, farEnd)) break;
  }
  return best;
}

bool ZNavSearch::FindRoute(const ZNavLocation& start, const ZNavLocation& goal, ZNavRouteBuffer& route,
                           std::uint32_t mask, bool appendGoal) {
  m_Stats = {};
  m_Stats.m_End = ZNavSearchEnd::kOffMesh;
  const int components = m_Mesh.GetComponentCount();
  if (start.m_Graph < 0 || goal.m_Graph < 0) return false;
  route.Clear();
  ZNavLocation from, to;
  if (start.m_Component >= components || goal.m_Component >= components) return false;
  if (!m_Mesh.ClampToComponent(start, from) || !m_Mesh.ClampToComponent(goal, to)) return false;
  from.m_Graph = std::int16_t(m_Mesh.GraphOfComponent(from.m_Component));
  to.m_Graph = std::int16_t(m_Mesh.GraphOfComponent(to.m_Component));
  if (!start.m_Inside) route.AddCustomPoint(start.m_vPos);
  if (SearchRoute(from, to, route, mask) <= 1) {
    route.Clear();
    return false;
  }
  if (appendGoal && !goal.m_Inside) route.AddCustomPoint(goal.m_vPos);
  // A route the buffer could not hold whole would end short of the goal as if it arrived.
  if (route.IsOverflowed()) {
    m_Stats.m_End = ZNavSearchEnd::kRouteFull;
    route.Clear();
    return false;
  }
  return true;
}

bool ZNavSearch::Offer(int node, float g, int reached, int kind, int value, int parent, const ZVec3& goal, float f) {
  ZNavPoolEntry e;
  e.m_Node = std::int16_t(node);
  e.m_G = g;
  e.m_F = f >= 0.0f ? f : g + GroundDistance(m_Mesh.GetNodePosition(node), goal);
  e.m_Parent = std::int16_t(parent);
  e.m_Reached = std::int16_t(reached);
  e.m_Kind = std::int16_t(kind);
  e.m_Value = std::int16_t(value);
  if (m_Pool.Offer(e)) return true;
  m_Stats.m_End = ZNavSearchEnd::kPoolFull;
  return false;
}

bool ZNavSearch::Seed(const ZNavLocation& start, const ZVec3& goal) {
  const ZNavComponent s = m_Mesh.GetComponent(start.m_Component);
  const int graph = start.m_Graph;
  if (graph == m_GoalGraph) {
    for (int l = s.m_FirstLink; l < s.m_FirstLink + s.m_LinkCount; ++l) {
      const ZNavComponentLink link = m_Mesh.GetComponentLink(l);
      const float g = GroundDistance(start.m_vPos, m_Mesh.GetNodePosition(link.m_Node));
      const bool direct = link.m_Reached == -1;
      const float f = link.m_Reached == m_GoalComponent ? GoalCost(nullptr, l, g, goal) : -1.0f;
      if (!Offer(link.m_Node, g, link.m_Reached, direct ? -4 : start.m_Component, direct ? link.m_Node : l, -1, goal, f))
        return false;
    }
    return true;
  }
  const ZNavGraph gr = m_Mesh.GetGraph(graph);
  for (int j = 0; j < gr.m_ExitCount; ++j) {
    float best = 0.0f;
    int bestLink = -1;
    for (int l = s.m_FirstLink; l < s.m_FirstLink + s.m_LinkCount; ++l) {
      const ZNavComponentLink link = m_Mesh.GetComponentLink(l);
      const ZNavExitEntry e = m_Mesh.GetExitEntry(link.m_Node, j);
      if (e.m_Cost == -1) continue;
      const float cost = SeedCost(start.m_vPos, l, j, bestLink < 0 ? kCostLimit : best);
      if (bestLink < 0 || cost < best) {
        best = cost;
        bestLink = l;
      }
    }
    m_BestStartLink[j] = std::int16_t(bestLink);
    if (bestLink >= 0 && !Offer(gr.m_FirstNode + j, best, -1, -5, j, -1, goal)) return false;
  }
  return true;
}

int ZNavSearch::SearchRoute(const ZNavLocation& start, const ZNavLocation& goal, ZNavRouteBuffer& route,
                            std::uint32_t mask) {
  m_Stats = {};
  m_Stats.m_End = ZNavSearchEnd::kNoRoute;
  const int S = start.m_Component, G = goal.m_Component;
  if (S < 0 || G < 0 || start.m_Graph < 0 || goal.m_Graph < 0) {
    m_Stats.m_End = ZNavSearchEnd::kOffMesh;
    return 0;
  }
  if (S == G) {
    route.AddCustomPoint(start.m_vPos);
    route.AddCustomPoint(goal.m_vPos);
    m_Stats.m_End = ZNavSearchEnd::kSameComponent;
    return 2;
  }
  const ZVec3& P = goal.m_vPos;
  m_vStart = start.m_vPos;
  m_StartComponent = S;
  m_GoalGraph = goal.m_Graph;
  m_GoalComponent = G;
  int goalNode = -1;
  if (Seed(start, P)) {
    for (;;) {
      const ZNavPoolEntry* best = m_Pool.PopBest();
      if (!best) break;
      const ZNavPoolEntry e = *best;
      ++m_Stats.m_Expanded;
      if (e.m_F >= kCostLimit) break;
      const ZVec3 here = m_Mesh.GetNodePosition(e.m_Node);
      if (e.m_Reached == G) {
        if (e.m_G + GroundDistance(here, P) < kCostLimit) goalNode = e.m_Node;
        break;
      }
      const ZNavNode node = m_Mesh.GetNode(e.m_Node);
      bool failed = false;
      if (node.m_Graph != m_GoalGraph) {
        const ZNavGraph gr = m_Mesh.GetGraph(node.m_Graph);
        for (int j = 0; j < gr.m_ExitCount && !failed; ++j) {
          const int exit = gr.m_FirstNode + j;
          if (m_Pool.IsClosed(exit)) continue;
          const ZNavExitEntry x = m_Mesh.GetExitEntry(e.m_Node, j);
          if (x.m_Cost == -1) continue;
          failed = !Offer(exit, e.m_G + float(x.m_Cost), -1, -2, exit, e.m_Node, P);
        }
      }
      if (e.m_Reached == -1) {
        for (int k = node.m_FirstLink; k < node.m_EndLink && !failed; ++k) {
          const ZNavGraphLink link = m_Mesh.GetGraphLink(k);
          const int target = m_Mesh.GetGraph(link.m_TargetGraph).m_FirstNode + link.m_TargetNode;
          if (m_Pool.IsClosed(target)) continue;
          if (link.m_Type != kNavLinkWalk && link.m_Type != kNavLinkSpecial) {
            m_Stats.m_End = ZNavSearchEnd::kBadStep;
            failed = true;
            break;
          }
          if ((mask & link.m_Mask) == 0) continue;
          const int reached = m_Mesh.GetNode(target).m_Component;
          const bool walk = link.m_Type == kNavLinkWalk;
          const float g = e.m_G + float(link.m_Cost);
          float f = -1.0f;
          if (walk && reached == G) {
            // Into the goal's component across the border: weighed by the way on to the goal.
            ZNavPoolEntry across;
            across.m_Node = std::int16_t(target);
            across.m_G = g;
            across.m_Kind = -1;
            across.m_Value = std::int16_t(e.m_Node);
            across.m_Parent = std::int16_t(e.m_Node);
            Sight sight{P};
            f = LookBack(&across, sight, P, g + GroundDistance(m_Mesh.GetNodePosition(target), P));
          }
          failed = !Offer(target, g, reached, walk ? -1 : -3, walk ? e.m_Node : k, e.m_Node, P, f);
        }
      } else if (node.m_Graph == m_GoalGraph) {
        const ZNavComponent c = m_Mesh.GetComponent(e.m_Reached);
        for (int l = c.m_FirstLink; l < c.m_FirstLink + c.m_LinkCount && !failed; ++l) {
          const ZNavComponentLink link = m_Mesh.GetComponentLink(l);
          if (link.m_Node == e.m_Node || m_Pool.IsClosed(link.m_Node)) continue;
          const float g = WayCost(e, m_Mesh.GetNodePosition(link.m_Node));
          const bool direct = link.m_Reached == -1;
          // Into the goal's component: weighed by the way on to the goal, which need not pass
          // the node's point.
          const float f = link.m_Reached == G ? GoalCost(&e, l, g, P) : -1.0f;
          failed = !Offer(link.m_Node, g, link.m_Reached, direct ? -4 : e.m_Reached, direct ? link.m_Node : l,
                          e.m_Node, P, f);
        }
      }
      if (failed) break;
    }
  }

  // The chain from the goal node back through the parents: every node is in the pool once, so
  // the chain has room for the whole of it.
  int length = 0, startNode = -1;
  const int room = int(m_Chain.size());
  for (int at = goalNode; at >= 0 && length < room;) {
    const ZNavPoolEntry* e = m_Pool.Find(at);
    m_Chain[length++] = {e->m_Kind, e->m_Value};
    at = startNode = e->m_Parent;
  }
  m_Stats.m_Touched = m_Pool.GetOpenCount() + m_Pool.GetClosedCount();
  m_Pool.Clear();
  if (goalNode < 0) return 0;
  std::reverse(m_Chain.begin(), m_Chain.begin() + length);

  const int portals = Unroll(length, startNode, m_pPortals.get());
  if (portals < 0) return -1;
  const int points = PullRefined(start.m_vPos, goal.m_vPos, portals, mask, route) + 1;
  if (route.IsOverflowed()) {
    m_Stats.m_End = ZNavSearchEnd::kRouteFull;
    return -1;
  }
  m_Stats.m_End = ZNavSearchEnd::kRoute;
  return points;
}

bool ZNavSearch::AddPortal(std::int32_t a, std::int32_t b, ZNavPortal* portals, int& count) {
  if (count >= m_PortalCapacity) {
    m_Stats.m_End = ZNavSearchEnd::kPortalsFull;
    return false;
  }
  portals[count++] = {a, b};
  return true;
}

bool ZNavSearch::AddEdgePortal(int component, int edge, ZNavPortal* portals, int& count) {
  if (!AddPortal(m_Mesh.GetEdgeStartVertex(component, edge), m_Mesh.GetEdgeEndVertex(component, edge), portals,
                 count))
    return false;
  portals[count - 1].m_Component = component;
  portals[count - 1].m_Edge = edge;
  return true;
}

int ZNavSearch::Across(int component, int edge, std::uint32_t mask) const {
  const ZNavComponent c = m_Mesh.GetComponent(component);
  const int neighbour = m_Mesh.GetEdge(c.m_FirstEdge + edge).m_Neighbour;
  if (neighbour >= -1) return neighbour;
  // A graph border is crossed by the walk link of the exit on the edge, which may be shut.
  for (int l = c.m_FirstLink; l < c.m_FirstLink + c.m_LinkCount; ++l) {
    const ZNavComponentLink link = m_Mesh.GetComponentLink(l);
    if (link.m_Edge != edge) continue;
    const ZNavNode node = m_Mesh.GetNode(link.m_Node);
    for (int k = node.m_FirstLink; k < node.m_EndLink; ++k) {
      const ZNavGraphLink walk = m_Mesh.GetGraphLink(k);
      if (walk.m_Type == kNavLinkWalk && (walk.m_Mask & mask) != 0) return -neighbour - 2;
    }
  }
  return -1;
}

int ZNavSearch::LeadRound(ZNavPortal* portals, Gate* gates, int count, int limit, int at, int vertex,
                          std::uint32_t mask, int& first, int island) const {
  const ZVec3 v = m_Mesh.GetVertexPosition(vertex);
  // A vertex of the run: at the vertex's point, or on the island's walls.
  auto atV = [&](int vertexIndex) {
    if (island >= 0) return m_Island[std::size_t(vertexIndex)] == island;
    const ZVec3 p = m_Mesh.GetVertexPosition(vertexIndex);
    return p.x == v.x && p.z == v.z;
  };
  // The same point is a vertex of each graph it lies in: the run is found by position.
  auto holds = [&](const ZNavPortal& p) { return p.m_A >= 0 && p.m_Component >= 0 && (atV(p.m_A) || atV(p.m_B)); };
  if (at < 0 || at >= limit || !holds(portals[at])) return -1;
  int last = at;
  first = at;
  while (first > 0 && holds(portals[first - 1])) --first;
  while (last + 1 < limit && holds(portals[last + 1])) ++last;
  const int from = portals[first].m_Component;
  // Round the vertex (or island) the other way: leave each component by its other edge at the
  // vertex (its other open edge on the island's walls), up to the first component the corridor
  // passes after the run (the goal's when the corridor ends first).
  constexpr int kMaxWay = 32;
  ZNavPortal way[kMaxWay];
  int n = 0, rejoin = -1;
  int current = from, enteredBy = portals[first].m_Edge;
  // The way round an island is long: the components the corridor passes after the run are
  // marked with where (the first time), so each step looks up whether it has rejoined.
  int marked = last + 1;
  bool toGoal = false;
  if (island >= 0) {
    for (; marked <= limit; ++marked) {
      if (marked == count) {
        toGoal = true;
        break;
      }
      const int comp = portals[marked].m_Component;
      if (comp >= 0 && m_RejoinAt[std::size_t(comp)] < 0) m_RejoinAt[std::size_t(comp)] = marked;
      if (comp < 0 || marked == limit) break;
    }
  }
  auto unmark = [&] {
    for (int j = last + 1; j <= std::min(marked, count - 1); ++j)
      if (portals[j].m_Component >= 0) m_RejoinAt[std::size_t(portals[j].m_Component)] = -1;
  };
  while (rejoin < 0) {
    const ZNavComponent c = m_Mesh.GetComponent(current);
    int leave = -1;
    for (int e = 0; e < c.m_EdgeCount && leave < 0; ++e)
      if (e != enteredBy && m_Mesh.GetEdge(c.m_FirstEdge + e).m_Neighbour != -1 &&
          (atV(m_Mesh.GetEdgeStartVertex(current, e)) || atV(m_Mesh.GetEdgeEndVertex(current, e))))
        leave = e;
    if (leave < 0) break;
    const int next = Across(current, leave, mask);
    if (next < 0 || next == from || n == kMaxWay) break;
    way[n++] = {m_Mesh.GetEdgeStartVertex(current, leave), m_Mesh.GetEdgeEndVertex(current, leave), current, leave};
    const ZNavComponent nc = m_Mesh.GetComponent(next);
    enteredBy = -1;
    for (int e = 0; e < nc.m_EdgeCount && enteredBy < 0; ++e) {
      const int back = m_Mesh.GetEdge(nc.m_FirstEdge + e).m_Neighbour;
      if (back == current || back == -current - 2) enteredBy = e;
    }
    if (enteredBy < 0) break;
    current = next;
    if (island >= 0) {
      rejoin = m_RejoinAt[std::size_t(current)];
      if (rejoin < 0 && toGoal && current == m_GoalComponent) rejoin = count;
      continue;
    }
    for (int j = last + 1; j <= limit && rejoin < 0; ++j) {
      if (j == count) {
        if (current == m_GoalComponent) rejoin = j;
        break;
      }
      if (portals[j].m_Component == current) rejoin = j;
      if (portals[j].m_Component < 0 || j == limit) break;
    }
  }
  if (island >= 0) unmark();
  if (rejoin < 0) return -1;
  const int after = count - rejoin;
  if (first + n + after > m_PortalCapacity) return -1;
  // The portals from the rejoining one on move to follow the new way (either way: the ranges
  // overlap).
  std::memmove(portals + first + n, portals + rejoin, std::size_t(after) * sizeof *portals);
  std::memmove(gates + first + n, gates + rejoin, std::size_t(after) * sizeof *gates);
  for (int k = 0; k < n; ++k) {
    portals[first + k] = way[k];
    gates[first + k] = GateOf(way[k]);
  }
  return first + n + after;
}

int ZNavSearch::WalkExitTable(int graph, int exit, int node, ZNavPortal* portals, int& count) {
  const ZNavGraph gr = m_Mesh.GetGraph(graph);
  const int exitNode = gr.m_FirstNode + exit;
  const int before = count;
  for (;;) {
    if (node == exitNode) break;
    if (count >= m_PortalCapacity) {
      m_Stats.m_End = ZNavSearchEnd::kPortalsFull;
      return -1;
    }
    const int step = m_Mesh.GetExitEntry(node, exit).m_Step;
    if (step <= -2) {
      const int k = -2 - step;
      AddPortal(ZNavPortal::kSpecial, k, portals, count);
      node = gr.m_FirstNode + m_Mesh.GetGraphLink(k).m_TargetNode;
      continue;
    }
    if (step == -1) break;
    const ZNavComponentLink link = m_Mesh.GetComponentLink(step);
    node = link.m_Node;
    if (node == exitNode) break;
    if (link.m_Reached == -1 || link.m_Edge < 0)
      AddPortal(ZNavPortal::kNode, node, portals, count);
    else
      AddEdgePortal(link.m_EdgeOwner, link.m_Edge, portals, count);
  }
  return count - before;
}

int ZNavSearch::Unroll(int length, int startNode, ZNavPortal* portals) {
  int count = 0;
  int current = startNode;
  for (int i = 0; i < length; ++i) {
    const ChainStep step = m_Chain[i];
    const bool last = i + 1 == length;
    const int nextKind = last ? 0 : m_Chain[i + 1].m_Kind;
    bool ok = true;
    switch (step.m_Kind) {
      case -5: {
        const int j = step.m_Value;
        const ZNavComponentLink link = m_Mesh.GetComponentLink(m_BestStartLink[j]);
        const int n = link.m_Node;
        const int graph = m_Mesh.GetNode(n).m_Graph;
        // The first step's edge-owning component: a special link or no step owns none.
        const int first = m_Mesh.GetExitEntry(n, j).m_Step;
        const int owner = first >= 0 ? m_Mesh.GetComponentLink(first).m_EdgeOwner : -1;
        if (link.m_EdgeOwner != owner)
          ok = link.m_Edge == -1 ? AddPortal(ZNavPortal::kNode, n, portals, count)
                                 : AddEdgePortal(link.m_EdgeOwner, link.m_Edge, portals, count);
        ok = ok && WalkExitTable(graph, j, n, portals, count) >= 0;
        current = m_Mesh.GetGraph(graph).m_FirstNode + j;
        if (ok && !last && nextKind == -3) ok = AddPortal(ZNavPortal::kNode, current, portals, count);
        break;
      }
      case -4:
        if (!last && nextKind < 0) ok = AddPortal(ZNavPortal::kNode, step.m_Value, portals, count);
        current = step.m_Value;
        break;
      case -3: {
        ok = AddPortal(ZNavPortal::kSpecial, step.m_Value, portals, count);
        const ZNavGraphLink link = m_Mesh.GetGraphLink(step.m_Value);
        current = m_Mesh.GetGraph(link.m_TargetGraph).m_FirstNode + link.m_TargetNode;
        break;
      }
      case -2: {
        const int x = step.m_Value;
        const int graph = m_Mesh.GetNode(x).m_Graph;
        const int exit = x - m_Mesh.GetGraph(graph).m_FirstNode;
        // An exit left next by its plain graph link lies on the edge that link crosses: the
        // edge's portal follows, and the route may cross it anywhere the margins allow rather
        // than at the exit's point.
        const bool crossed = !last && nextKind == -1 && m_Chain[i + 1].m_Value == x;
        ok = current >= 0 && m_Mesh.GetNode(current).m_Graph == graph &&
             WalkExitTable(graph, exit, current, portals, count) >= 0 &&
             (crossed || AddPortal(ZNavPortal::kNode, x, portals, count));
        current = x;
        break;
      }
      case -1: {
        const ZNavNode n = m_Mesh.GetNode(step.m_Value);
        int walk = -1;
        for (int k = n.m_FirstLink; k < n.m_EndLink && walk < 0; ++k)
          if (m_Mesh.GetGraphLink(k).m_Type == kNavLinkWalk) walk = k;
        if (walk < 0) {
          m_Stats.m_End = ZNavSearchEnd::kBadStep;
          return -1;
        }
        const ZNavGraphLink link = m_Mesh.GetGraphLink(walk);
        ok = AddEdgePortal(n.m_Component, link.m_EdgeOrFlags, portals, count);
        current = m_Mesh.GetGraph(link.m_TargetGraph).m_FirstNode + link.m_TargetNode;
        break;
      }
      default: {
        const ZNavComponentLink link = m_Mesh.GetComponentLink(step.m_Value);
        if (link.m_Reached != -1 && link.m_Edge != -1)
          ok = AddEdgePortal(link.m_EdgeOwner, link.m_Edge, portals, count);
        else if (!last && nextKind < 0)
          ok = AddPortal(ZNavPortal::kNode, link.m_Node, portals, count);
        current = link.m_Node;
        break;
      }
    }
    if (!ok) {
      if (m_Stats.m_End != ZNavSearchEnd::kPortalsFull) m_Stats.m_End = ZNavSearchEnd::kBadStep;
      return -1;
    }
  }
  return count;
}

}  // namespace vq
