#include "engine/navigation/mesh/ZNavMeshWriter.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <limits>
#include <map>
#include <queue>
#include <set>
#include <tuple>

#include "common/basic/ZByteOrder.h"
#include "engine/navigation/mesh/ZNavMeshFormat.h"
#include "engine/navigation/search/ZNavSearch.h"

namespace vq {
namespace {

bool WriterFail(std::string* error, const char* format, ...) __attribute__((format(printf, 2, 3)));
bool WriterFail(std::string* error, const char* format, ...) {
  char text[256];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  if (error) *error = text;
  return false;
}

// The records as the writer collects them before packing.
struct TreeNodeRec {
  int below, above;
  float a, b, d;
};
struct ComponentRec {
  std::vector<ZVec3> corners;  // wound so that the inside test of every edge is >= 0
  int graph = 0;
  int polygon = 0;              // index within its graph's polygons in the source
  std::vector<int> neighbours;  // per edge: -1 wall, >= 0 same graph, -c - 2 other graph
  std::vector<int> vertices;    // per corner: vertex index
  std::vector<int> links;       // component links, in order
  std::vector<int> shapes;      // shape indices
  int heightRoot = -1;
};
struct NodeRec {
  ZVec3 pos;
  int component = -1;
  int graph = 0;
  std::vector<int> links;  // graph links, in order
};
struct LinkRec {
  int cost, targetLocal, targetGraph, type, edgeOrFlags, mask, value;
};
struct CompLinkRec {
  int node, edge, owner, reached;
};
struct GraphRec {
  int firstNode = 0, nodeCount = 0, exitCount = 0;
  int firstVertex = 0, vertexCount = 0;
  int firstComponent = 0, componentCount = 0;
  int exitStart = 0, treeRoot = -1;
  float mn[3] = {0, 0, 0}, mx[3] = {0, 0, 0};
};
struct VertexRec {
  ZVec3 pos;
  float dx = 0.0f, dz = 0.0f;
};

// The value of the inside test of edge a -> b at (x, z): >= 0 on the inside.
float EdgeSide(const ZVec3& a, const ZVec3& b, float x, float z) {
  return (b.z - a.z) * (x - a.x) - (b.x - a.x) * (z - a.z);
}

using PointKey = std::tuple<float, float, float>;
PointKey KeyOf(const ZVec3& p) { return {p.x, p.y, p.z}; }
using EdgeKey = std::pair<PointKey, PointKey>;
EdgeKey EdgeKeyOf(const ZVec3& a, const ZVec3& b) {
  const PointKey ka = KeyOf(a), kb = KeyOf(b);
  return ka < kb ? EdgeKey{ka, kb} : EdgeKey{kb, ka};
}

class Writer {
 public:
  Writer(const ZNavMeshSource& source, std::string* error, ZNavSourcePlace* where)
      : m_Source(source), m_pError(error), m_pWhere(where) {}
  bool Run(std::vector<std::uint8_t>& out);

 private:
  bool Components();
  bool Overlaps();
  bool Neighbours();
  bool Nodes();
  bool Doors();
  bool ExitTables();
  bool Trees();
  bool Heights();
  void Vertices();
  void Shapes();
  void Pack(std::vector<std::uint8_t>& out) const;
  int FindComponent(const ZVec3& p, int* graph) const;
  int BuildTree(std::vector<int> comps);
  int AddNode(int graph, const ZVec3& pos, int component);
  // Names the source item the next failure is about.
  void Blame(ZNavSourcePlace::Kind kind, int graph, int index) const {
    if (m_pWhere) *m_pWhere = {kind, graph, index};
  }
  void BlameComponent(int c) const { Blame(ZNavSourcePlace::Kind::kPolygon, m_Comps[c].graph, m_Comps[c].polygon); }

  const ZNavMeshSource& m_Source;
  std::string* m_pError;
  ZNavSourcePlace* m_pWhere;
  std::vector<ComponentRec> m_Comps;
  std::vector<GraphRec> m_Graphs;
  // Nodes per graph while they are collected (exits first), packed in graph order.
  std::vector<std::vector<NodeRec>> m_GraphNodes;
  std::vector<NodeRec> m_Nodes;
  std::vector<LinkRec> m_Links;
  std::vector<CompLinkRec> m_CompLinks;
  std::vector<int> m_ExitWords;
  std::vector<TreeNodeRec> m_Tree, m_HeightTree;
  std::vector<std::array<float, 3>> m_Planes;
  std::vector<VertexRec> m_Vertices;
  std::vector<std::pair<int, int>> m_ShapeRecs;  // first vertex, count
  std::vector<int> m_ShapeRefs;
  // Pending graph links by (graph, local node): target (graph, local node), type, edge/flags...
  struct PendingLink {
    int fromGraph, fromLocal, toGraph, toLocal, type, edgeOrFlags, cost, mask, value;
  };
  std::vector<PendingLink> m_Pending;
  // Per graph: (component, edge) -> local node of the edge's node.
  std::vector<std::map<std::pair<int, int>, int>> m_EdgeNode;
};

bool Writer::Components() {
  const std::size_t graphs = m_Source.m_Graphs.size();
  if (graphs > 32767) return WriterFail(m_pError, "%zu graphs: at most 32767", graphs);
  m_Graphs.resize(graphs);
  for (std::size_t g = 0; g < graphs; ++g) {
    GraphRec& gr = m_Graphs[g];
    gr.firstComponent = int(m_Comps.size());
    bool first = true;
    for (std::size_t p = 0; p < m_Source.m_Graphs[g].m_Polygons.size(); ++p) {
      const std::vector<ZVec3>& in = m_Source.m_Graphs[g].m_Polygons[p].m_Corners;
      Blame(ZNavSourcePlace::Kind::kPolygon, int(g), int(p));
      if (in.size() < 3 || in.size() > 255)
        return WriterFail(m_pError, "graph %zu polygon %zu: %zu corners (3 to 255)", g, p, in.size());
      ComponentRec c;
      c.graph = int(g);
      c.polygon = int(p);
      c.corners = in;
      // Twice the signed area in the (x, z) plane decides the winding.
      double area = 0.0;
      for (std::size_t i = 0; i < in.size(); ++i) {
        const ZVec3& a = in[i];
        const ZVec3& b = in[(i + 1) % in.size()];
        area += double(a.x) * b.z - double(b.x) * a.z;
      }
      if (std::fabs(area) < 1e-6) return WriterFail(m_pError, "graph %zu polygon %zu has no area", g, p);
      // The inside test is >= 0 on the inside when the polygon turns clockwise seen from
      // above (negative area in x-z).
      if (area > 0.0) std::reverse(c.corners.begin(), c.corners.end());
      const std::size_t n = c.corners.size();
      float scale = 0.0f;
      for (const ZVec3& v : c.corners) scale = std::max({scale, std::fabs(v.x), std::fabs(v.z)});
      const float eps = 1e-4f * std::max(1.0f, scale) * std::max(1.0f, scale);
      for (std::size_t i = 0; i < n; ++i)
        for (std::size_t k = 0; k < n; ++k)
          if (EdgeSide(c.corners[i], c.corners[(i + 1) % n], c.corners[k].x, c.corners[k].z) < -eps)
            return WriterFail(m_pError, "graph %zu polygon %zu is not convex", g, p);
      for (const ZVec3& v : c.corners) {
        const float pos[3] = {v.x, v.y, v.z};
        for (int k = 0; k < 3; ++k) {
          gr.mn[k] = first ? pos[k] : std::min(gr.mn[k], pos[k]);
          gr.mx[k] = first ? pos[k] : std::max(gr.mx[k], pos[k]);
        }
        first = false;
      }
      c.neighbours.assign(n, -1);
      m_Comps.push_back(std::move(c));
    }
    gr.componentCount = int(m_Comps.size()) - gr.firstComponent;
  }
  Blame(ZNavSourcePlace::Kind::kNone, -1, -1);
  if (m_Comps.size() > 32767) return WriterFail(m_pError, "%zu polygons: at most 32767", m_Comps.size());
  return true;
}

// Two polygons of one graph may meet along edges but not overlap: the graph's tree finds one
// polygon under a point, and the other's links would lead the search where no floor is.
// Separating axes: convex polygons overlap unless some edge's normal separates them (touching
// within a small tolerance counts as separate).
bool Writer::Overlaps() {
  struct Box {
    float x0, z0, x1, z1;
    int c;
  };
  auto project = [](const std::vector<ZVec3>& corners, double nx, double nz, double& lo, double& hi) {
    lo = std::numeric_limits<double>::infinity();
    hi = -lo;
    for (const ZVec3& v : corners) {
      const double t = nx * v.x + nz * v.z;
      lo = std::min(lo, t);
      hi = std::max(hi, t);
    }
  };
  auto separated = [&](const ComponentRec& a, const ComponentRec& b, double eps) {
    for (const ComponentRec* owner : {&a, &b}) {
      const std::size_t n = owner->corners.size();
      for (std::size_t i = 0; i < n; ++i) {
        const ZVec3& p = owner->corners[i];
        const ZVec3& q = owner->corners[(i + 1) % n];
        const double nx = double(q.z) - p.z, nz = double(p.x) - q.x, len = std::hypot(nx, nz);
        if (len == 0.0) continue;
        double alo, ahi, blo, bhi;
        project(a.corners, nx / len, nz / len, alo, ahi);
        project(b.corners, nx / len, nz / len, blo, bhi);
        if (std::min(ahi, bhi) - std::max(alo, blo) <= eps) return true;
      }
    }
    return false;
  };
  for (const GraphRec& gr : m_Graphs) {
    std::vector<Box> boxes;
    for (int c = gr.firstComponent; c < gr.firstComponent + gr.componentCount; ++c) {
      Box b{std::numeric_limits<float>::infinity(), std::numeric_limits<float>::infinity(),
            -std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(), c};
      for (const ZVec3& v : m_Comps[c].corners) {
        b.x0 = std::min(b.x0, v.x), b.z0 = std::min(b.z0, v.z);
        b.x1 = std::max(b.x1, v.x), b.z1 = std::max(b.z1, v.z);
      }
      boxes.push_back(b);
    }
    // Sweep along x: only boxes whose x ranges meet are compared.
    std::sort(boxes.begin(), boxes.end(), [](const Box& a, const Box& b) { return a.x0 < b.x0; });
    for (std::size_t i = 0; i < boxes.size(); ++i)
      for (std::size_t k = i + 1; k < boxes.size() && boxes[k].x0 < boxes[i].x1; ++k) {
        const Box& a = boxes[i];
        const Box& b = boxes[k];
        if (b.z0 >= a.z1 || a.z0 >= b.z1) continue;
        const double scale = std::max({1.0, double(std::fabs(a.x0)), double(std::fabs(a.x1)), double(std::fabs(a.z0)),
                                       double(std::fabs(a.z1))});
        if (separated(m_Comps[a.c], m_Comps[b.c], 1e-4 * scale)) continue;
        const int first = std::min(a.c, b.c), second = std::max(a.c, b.c);
        BlameComponent(second);
        return WriterFail(m_pError, "graph %d polygon %d overlaps polygon %d", m_Comps[second].graph,
                          m_Comps[second].polygon, m_Comps[first].polygon);
      }
  }
  return true;
}

bool Writer::Neighbours() {
  std::map<EdgeKey, std::vector<std::pair<int, int>>> edges;
  for (int c = 0; c < int(m_Comps.size()); ++c) {
    const std::vector<ZVec3>& v = m_Comps[c].corners;
    for (int e = 0; e < int(v.size()); ++e) edges[EdgeKeyOf(v[e], v[(e + 1) % v.size()])].push_back({c, e});
  }
  for (const auto& [key, users] : edges) {
    if (users.size() > 2) {
      BlameComponent(std::max({users[0].first, users[1].first, users[2].first}));
      return WriterFail(m_pError, "an edge is shared by %zu polygons (at most 2)", users.size());
    }
    if (users.size() < 2) continue;
    const auto [c0, e0] = users[0];
    const auto [c1, e1] = users[1];
    const bool same = m_Comps[c0].graph == m_Comps[c1].graph;
    m_Comps[c0].neighbours[e0] = same ? c1 : -c1 - 2;
    m_Comps[c1].neighbours[e1] = same ? c0 : -c0 - 2;
  }
  return true;
}

int Writer::AddNode(int graph, const ZVec3& pos, int component) {
  NodeRec n;
  n.pos = pos;
  n.component = component;
  n.graph = graph;
  m_GraphNodes[graph].push_back(n);
  return int(m_GraphNodes[graph].size()) - 1;
}

// Exits first: the nodes of graph-border edges and door ends; inner portal nodes after.
bool Writer::Nodes() {
  const int graphs = int(m_Graphs.size());
  m_GraphNodes.assign(graphs, {});
  m_EdgeNode.assign(graphs, {});
  for (int c = 0; c < int(m_Comps.size()); ++c) {
    const ComponentRec& co = m_Comps[c];
    const int n = int(co.corners.size());
    for (int e = 0; e < n; ++e) {
      if (co.neighbours[e] >= -1) continue;
      const ZVec3& a = co.corners[e];
      const ZVec3& b = co.corners[(e + 1) % n];
      const ZVec3 mid{(a.x + b.x) * 0.5f, (a.y + b.y) * 0.5f, (a.z + b.z) * 0.5f};
      m_EdgeNode[co.graph][{c, e}] = AddNode(co.graph, mid, c);
    }
  }
  return Doors();
}

int Writer::FindComponent(const ZVec3& p, int* graph) const {
  int best = -1;
  float bestDy = 0.0f;
  for (int c = 0; c < int(m_Comps.size()); ++c) {
    const ComponentRec& co = m_Comps[c];
    const int n = int(co.corners.size());
    bool inside = true;
    for (int e = 0; e < n && inside; ++e)
      inside = EdgeSide(co.corners[e], co.corners[(e + 1) % n], p.x, p.z) >= -1e-3f;
    if (!inside) continue;
    const float dy = std::fabs(p.y - co.corners[0].y);
    if (best < 0 || dy < bestDy) {
      best = c;
      bestDy = dy;
    }
  }
  if (best >= 0) *graph = m_Comps[best].graph;
  return best;
}

bool Writer::Doors() {
  for (std::size_t d = 0; d < m_Source.m_Doors.size(); ++d) {
    const ZNavMeshSource::Door& door = m_Source.m_Doors[d];
    int ga = 0, gb = 0;
    const int ca = FindComponent(door.m_vA, &ga), cb = FindComponent(door.m_vB, &gb);
    Blame(ZNavSourcePlace::Kind::kDoor, -1, int(d));
    if (ca < 0 || cb < 0) return WriterFail(m_pError, "door %zu: its %s end lies on no polygon", d, ca < 0 ? "first" : "second");
    const int na = AddNode(ga, door.m_vA, ca), nb = AddNode(gb, door.m_vB, cb);
    // The default cost is the ground length, checked before it becomes an integer: a long door
    // must not wrap round to a small or negative cost.
    const double ground = std::hypot(double(door.m_vB.x) - door.m_vA.x, double(door.m_vB.z) - door.m_vA.z);
    if (door.m_Cost < 0 && !(ground <= 32767.0))
      return WriterFail(m_pError, "door %zu: its ground length %.0f is beyond the cost limit 32767 (give it a cost)", d,
                        ground);
    const int cost = door.m_Cost >= 0 ? door.m_Cost : int(std::lround(ground));
    if (cost > 32767) return WriterFail(m_pError, "door %zu: cost %d beyond 32767", d, cost);
    m_Pending.push_back({ga, na, gb, nb, kNavLinkSpecial, door.m_Flags, cost, door.m_Mask, door.m_Value});
    if (door.m_bBothWays)
      m_Pending.push_back({gb, nb, ga, na, kNavLinkSpecial, door.m_Flags, cost, door.m_Mask, door.m_Value});
    // Door ends stand inside their polygons, not on an edge.
    m_EdgeNode[ga][{ca, -1 - int(d) * 2}] = na;
    m_EdgeNode[gb][{cb, -2 - int(d) * 2}] = nb;
  }
  Blame(ZNavSourcePlace::Kind::kNone, -1, -1);
  // Walk links across graph borders: the two exits of a shared edge lead into each other.
  for (int c = 0; c < int(m_Comps.size()); ++c) {
    const ComponentRec& co = m_Comps[c];
    for (int e = 0; e < int(co.corners.size()); ++e) {
      if (co.neighbours[e] >= -1) continue;
      const int other = -co.neighbours[e] - 2;
      const ComponentRec& oc = m_Comps[other];
      int oe = -1;
      for (int k = 0; k < int(oc.neighbours.size()); ++k)
        if (oc.neighbours[k] == -c - 2) oe = k;
      const int from = m_EdgeNode[co.graph].at({c, e});
      const int to = m_EdgeNode[oc.graph].at({other, oe});
      m_Pending.push_back({co.graph, from, oc.graph, to, kNavLinkWalk, e, 0, 0xFFFF, 0});
    }
  }
  // Every graph's exits are all its nodes so far; inner portal nodes follow.
  for (int g = 0; g < int(m_Graphs.size()); ++g) m_Graphs[g].exitCount = int(m_GraphNodes[g].size());
  for (int c = 0; c < int(m_Comps.size()); ++c) {
    const ComponentRec& co = m_Comps[c];
    const int n = int(co.corners.size());
    for (int e = 0; e < n; ++e) {
      const int nb = co.neighbours[e];
      if (nb < 0 || nb < c) continue;  // one node per inner portal, made by its lower component
      const ZVec3& a = co.corners[e];
      const ZVec3& b = co.corners[(e + 1) % n];
      const ZVec3 mid{(a.x + b.x) * 0.5f, (a.y + b.y) * 0.5f, (a.z + b.z) * 0.5f};
      const int node = AddNode(co.graph, mid, c);
      m_EdgeNode[co.graph][{c, e}] = node;
      const ComponentRec& oc = m_Comps[nb];
      for (int k = 0; k < int(oc.neighbours.size()); ++k)
        if (oc.neighbours[k] == c) m_EdgeNode[co.graph][{nb, k}] = node;
    }
  }
  // Component links: a node on each edge that has one, then the door ends inside.
  for (int c = 0; c < int(m_Comps.size()); ++c) {
    ComponentRec& co = m_Comps[c];
    const auto& nodes = m_EdgeNode[co.graph];
    for (int e = 0; e < int(co.corners.size()); ++e) {
      const auto it = nodes.find({c, e});
      if (it == nodes.end()) continue;
      const int reached = co.neighbours[e] >= 0 ? co.neighbours[e] : -1;
      co.links.push_back(int(m_CompLinks.size()));
      m_CompLinks.push_back({it->second, e, c, reached});
    }
    for (auto it = nodes.lower_bound({c, std::numeric_limits<int>::min()}); it != nodes.end() && it->first.first == c &&
                                                                          it->first.second < 0;
         ++it) {
      co.links.push_back(int(m_CompLinks.size()));
      m_CompLinks.push_back({it->second, -1, c, -1});
    }
    if (co.links.size() > 255) {
      BlameComponent(c);
      return WriterFail(m_pError, "graph %d polygon %d has %zu links (at most 255)", co.graph, co.polygon,
                        co.links.size());
    }
  }
  // Number the nodes and links.
  int firstNode = 0;
  for (int g = 0; g < int(m_Graphs.size()); ++g) {
    m_Graphs[g].firstNode = firstNode;
    m_Graphs[g].nodeCount = int(m_GraphNodes[g].size());
    firstNode += m_Graphs[g].nodeCount;
  }
  Blame(ZNavSourcePlace::Kind::kNone, -1, -1);
  if (firstNode > kNavMaxWordIndex + 1) return WriterFail(m_pError, "%d nodes: at most %d", firstNode, kNavMaxWordIndex + 1);
  for (CompLinkRec& l : m_CompLinks) l.node += m_Graphs[m_Comps[l.owner].graph].firstNode;
  std::stable_sort(m_Pending.begin(), m_Pending.end(), [&](const PendingLink& a, const PendingLink& b) {
    return std::tie(a.fromGraph, a.fromLocal) < std::tie(b.fromGraph, b.fromLocal);
  });
  for (int g = 0; g < int(m_Graphs.size()); ++g)
    for (NodeRec& n : m_GraphNodes[g]) m_Nodes.push_back(n);
  for (const PendingLink& p : m_Pending) {
    m_Nodes[m_Graphs[p.fromGraph].firstNode + p.fromLocal].links.push_back(int(m_Links.size()));
    m_Links.push_back({p.cost, p.toLocal, p.toGraph, p.type, p.edgeOrFlags, p.mask, p.value});
  }
  if (m_Links.size() > std::size_t(kNavMaxWordIndex + 1))
    return WriterFail(m_pError, "%zu graph links: at most %d", m_Links.size(), kNavMaxWordIndex + 1);
  return true;
}

// The length of the way the route funnel pulls from `start` through `stretches` (each portal's
// open stretch, its near end first as the funnel takes them) to `goal`, on the ground plane:
// the same bends the search's funnel makes.
struct Stretch {
  ZVec3 nearEnd, farEnd;
};
double PulledLength(const ZVec3& start, const std::vector<Stretch>& stretches, const ZVec3& goal) {
  constexpr float kTolerance = 0.00001f;
  auto cross = [](const ZVec3& o, const ZVec3& p, const ZVec3& q) {
    return (p.x - o.x) * (q.z - o.z) - (p.z - o.z) * (q.x - o.x);
  };
  auto same = [](const ZVec3& a, const ZVec3& b) { return a.x == b.x && a.z == b.z; };
  auto ground = [](const ZVec3& a, const ZVec3& b) { return std::hypot(double(b.x) - a.x, double(b.z) - a.z); };
  const int count = int(stretches.size());
  ZVec3 apex = start, nearSide = start, farSide = start;
  int nearAt = -1, farAt = -1;
  double length = 0.0;
  long long budget = 4LL * (count + 2) * (count + 2) + 64;
  for (int i = 0; i <= count && budget-- > 0; ++i) {
    const ZVec3& n = i == count ? goal : stretches[std::size_t(i)].nearEnd;
    const ZVec3& f = i == count ? goal : stretches[std::size_t(i)].farEnd;
    if (!same(apex, nearSide) && cross(apex, f, nearSide) < -kTolerance) {
      length += ground(apex, nearSide);
      apex = farSide = nearSide;
      i = nearAt;
      continue;
    }
    if (!same(apex, farSide) && cross(apex, n, farSide) > kTolerance) {
      length += ground(apex, farSide);
      apex = nearSide = farSide;
      i = farAt;
      continue;
    }
    const bool narrowNear = same(apex, nearSide) || cross(apex, n, nearSide) > kTolerance;
    const bool narrowFar = same(apex, farSide) || cross(apex, f, farSide) < -kTolerance;
    if (narrowNear) nearSide = n;
    if (narrowFar) farSide = f;
    if (narrowNear || ground(nearSide, n) < 0.1) nearAt = i;
    if (narrowFar || ground(farSide, f) < 0.1) farAt = i;
  }
  return length + ground(apex, goal);
}

// The ways inside each graph, node to exit: a node steps to a node of a polygon it shares
// (or through a special link whose two ends lie in the graph), and a way costs the length of
// the route the search's funnel pulls through the portals it crosses, from the node to the
// exit, not the sum of its steps between edge middles, which overstates every way that does not
// run along or across the cells' edges, and some more than others. The ways are grown from
// each exit outwards, nearest first, each node joining the way of a neighbour that is already
// settled, so the steps from every node lead to the exit without a loop and its cost is the
// length of the way they lead along.
bool Writer::ExitTables() {
  // Per graph, the points that end a wall edge: the portal ends the funnel keeps a margin from.
  std::vector<std::set<PointKey>> corners(m_Graphs.size());
  for (const ComponentRec& co : m_Comps) {
    const int n = int(co.corners.size());
    for (int e = 0; e < n; ++e)
      if (co.neighbours[e] == -1) {
        corners[std::size_t(co.graph)].insert(KeyOf(co.corners[e]));
        corners[std::size_t(co.graph)].insert(KeyOf(co.corners[(e + 1) % n]));
      }
  }
  for (int g = 0; g < int(m_Graphs.size()); ++g) {
    GraphRec& gr = m_Graphs[g];
    const int n = gr.nodeCount, exits = gr.exitCount;
    struct Arc {
      int from, to;
      double cost;  // a special link's; a step's own is its pulled way
      int step;     // component link (>= 0) or -2 - graph link
    };
    std::vector<Arc> arcs;
    std::vector<std::vector<int>> in(n);
    auto addArc = [&](int from, int to, double cost, int step) {
      in[to].push_back(int(arcs.size()));
      arcs.push_back({from, to, cost, step});
    };
    for (int c = gr.firstComponent; c < gr.firstComponent + gr.componentCount; ++c)
      for (const int lu : m_Comps[c].links)
        for (const int lv : m_Comps[c].links) {
          const int u = m_CompLinks[lu].node - gr.firstNode, v = m_CompLinks[lv].node - gr.firstNode;
          if (u != v) addArc(u, v, 0.0, lv);
        }
    for (int u = 0; u < n; ++u)
      for (const int k : m_Nodes[gr.firstNode + u].links)
        if (m_Links[k].type == kNavLinkSpecial && m_Links[k].targetGraph == g)
          addArc(u, m_Links[k].targetLocal, double(m_Links[k].cost), -2 - k);
    const std::set<PointKey>& wallEnds = corners[std::size_t(g)];
    auto pos = [&](int local) { return m_Nodes[gr.firstNode + local].pos; };
    // The stretch a route crosses on its way to the node of component link `l`: the link's
    // edge with its margins, or the node's point when the search passes the node itself (a
    // door end, a border exit).
    auto stretchOf = [&](int l) {
      const CompLinkRec& link = m_CompLinks[std::size_t(l)];
      if (link.edge < 0 || link.reached == -1) return Stretch{pos(link.node - gr.firstNode), pos(link.node - gr.firstNode)};
      const ComponentRec& co = m_Comps[std::size_t(link.owner)];
      const ZVec3& a = co.corners[std::size_t(link.edge)];
      const ZVec3& b = co.corners[(std::size_t(link.edge) + 1) % co.corners.size()];
      Stretch s;
      ZNavSearch::PortalStretch(a, b, wallEnds.count(KeyOf(a)) != 0, wallEnds.count(KeyOf(b)) != 0, s.nearEnd,
                                s.farEnd);
      return s;
    };
    gr.exitStart = int(m_ExitWords.size());
    std::vector<int> words(std::size_t(n) * exits * 2, -1);
    std::vector<double> dist(n);
    std::vector<int> next(n);  // the arc a settled node's way starts with
    std::vector<bool> settled(n);
    std::vector<Stretch> stretches;
    for (int j = 0; j < exits; ++j) {
      std::fill(dist.begin(), dist.end(), std::numeric_limits<double>::infinity());
      std::fill(next.begin(), next.end(), -1);
      std::fill(settled.begin(), settled.end(), false);
      // The pulled way from node u when it steps along arc a onto the settled way of a.to.
      auto wayThrough = [&](const Arc& first) {
        stretches.clear();
        const Arc* arc = &first;
        for (;;) {
          const int v = arc->to;
          if (v == j) return PulledLength(pos(first.from), stretches, pos(j));
          const Arc& on = arcs[std::size_t(next[v])];
          if (on.step < 0) return PulledLength(pos(first.from), stretches, pos(v)) + dist[v];
          stretches.push_back(stretchOf(arc->step));
          arc = &on;
        }
      };
      using Item = std::pair<double, int>;
      std::priority_queue<Item, std::vector<Item>, std::greater<Item>> open;
      dist[j] = 0.0;
      open.push({0.0, j});
      while (!open.empty()) {
        const auto [d, v] = open.top();
        open.pop();
        if (settled[v] || d > dist[v]) continue;
        settled[v] = true;
        for (const int a : in[v]) {
          const Arc& arc = arcs[std::size_t(a)];
          if (settled[arc.from]) continue;
          const double way = arc.step < 0 ? arc.cost + dist[v] : wayThrough(arc);
          if (way < dist[arc.from]) {
            dist[arc.from] = way;
            next[arc.from] = a;
            open.push({way, arc.from});
          }
        }
      }
      for (int u = 0; u < n; ++u) {
        int* w = &words[(std::size_t(u) * exits + j) * 2];
        if (!std::isfinite(dist[u])) continue;  // cost -1, step -1
        if (dist[u] > 32767.0) {
          Blame(ZNavSourcePlace::Kind::kGraph, g, -1);
          return WriterFail(m_pError, "graph %d: the way to exit %d costs %.0f (beyond 32767)", g, j, dist[u]);
        }
        w[0] = int(std::lround(dist[u]));
        if (u != j) w[1] = arcs[std::size_t(next[u])].step;
      }
    }
    m_ExitWords.insert(m_ExitWords.end(), words.begin(), words.end());
  }
  if (m_ExitWords.size() > 65535) return WriterFail(m_pError, "%zu exit-table words: at most 65535", m_ExitWords.size());
  for (const GraphRec& gr : m_Graphs)
    if (gr.exitStart > 65535) return WriterFail(m_pError, "an exit table starts beyond word 65535");
  return true;
}

// A tree over convex, non-overlapping polygons: split by polygon edge lines while a line puts
// some polygon wholly on each side; a single polygon (or a set no line divides) is a chain of
// its edge tests, its outside leading on to the rest.
int Writer::BuildTree(std::vector<int> comps) {
  if (comps.empty()) return -1;
  const int at = int(m_Tree.size());
  m_Tree.push_back({});
  auto lineOf = [&](int c, int e) {
    const ZVec3& a = m_Comps[c].corners[e];
    const ZVec3& b = m_Comps[c].corners[(e + 1) % m_Comps[c].corners.size()];
    const float la = b.z - a.z, lb = -(b.x - a.x);
    return TreeNodeRec{0, 0, la, lb, la * a.x + lb * a.z};
  };
  if (comps.size() > 1) {
    int bestScore = std::numeric_limits<int>::max();
    TreeNodeRec best{};
    std::vector<int> bestAbove, bestBelow;
    int tried = 0;
    for (const int c : comps) {
      for (int e = 0; e < int(m_Comps[c].corners.size()) && tried < 96; ++e, ++tried) {
        const TreeNodeRec line = lineOf(c, e);
        const float scale = std::hypot(line.a, line.b);
        if (scale <= 0.0f) continue;
        std::vector<int> above, below;
        for (const int o : comps) {
          float lo = std::numeric_limits<float>::infinity(), hi = -lo;
          for (const ZVec3& v : m_Comps[o].corners) {
            const float s = (v.x * line.a + v.z * line.b - line.d) / scale;
            lo = std::min(lo, s);
            hi = std::max(hi, s);
          }
          const bool goesAbove = hi > 1e-3f, goesBelow = lo < -1e-3f;
          if (goesAbove || !goesBelow) above.push_back(o);
          if (goesBelow || !goesAbove) below.push_back(o);
        }
        if (above.size() >= comps.size() || below.size() >= comps.size()) continue;
        const int score = int(above.size() + below.size()) * 4 + std::abs(int(above.size()) - int(below.size()));
        if (score < bestScore) {
          bestScore = score;
          best = line;
          bestAbove = std::move(above);
          bestBelow = std::move(below);
        }
      }
    }
    if (bestScore != std::numeric_limits<int>::max()) {
      const int below = BuildTree(std::move(bestBelow));
      const int above = BuildTree(std::move(bestAbove));
      m_Tree[at] = {below, above, best.a, best.b, best.d};
      return at;
    }
  }
  const int c = comps.front();
  const int rest = BuildTree(std::vector<int>(comps.begin() + 1, comps.end()));
  const int edges = int(m_Comps[c].corners.size());
  int node = at;
  for (int e = 0; e < edges; ++e) {
    const TreeNodeRec line = lineOf(c, e);
    int next;
    if (e + 1 < edges) {
      next = int(m_Tree.size());
      m_Tree.push_back({});
    } else {
      next = -c - 2;
    }
    m_Tree[node] = {rest, next, line.a, line.b, line.d};
    node = next;
  }
  return at;
}

bool Writer::Trees() {
  for (GraphRec& gr : m_Graphs) {
    std::vector<int> comps;
    for (int c = gr.firstComponent; c < gr.firstComponent + gr.componentCount; ++c) comps.push_back(c);
    gr.treeRoot = BuildTree(comps);
  }
  if (m_Tree.size() > 32767) return WriterFail(m_pError, "%zu component-tree nodes: at most 32767", m_Tree.size());
  return true;
}

// One plane per polygon through three of its corners; a polygon flat at 0 needs none.
bool Writer::Heights() {
  for (int c = 0; c < int(m_Comps.size()); ++c) {
    ComponentRec& co = m_Comps[c];
    bool flatZero = true;
    for (const ZVec3& v : co.corners) flatZero = flatZero && v.y == 0.0f;
    if (flatZero) continue;
    // The corner pair with the largest triangle against corner 0 spans the plane.
    const ZVec3& p0 = co.corners[0];
    double bestDet = 0.0;
    double pa = 0.0, pb = 0.0, pc = p0.y;
    for (std::size_t i = 1; i < co.corners.size(); ++i)
      for (std::size_t k = i + 1; k < co.corners.size(); ++k) {
        const ZVec3& p1 = co.corners[i];
        const ZVec3& p2 = co.corners[k];
        const double x1 = p1.x - p0.x, z1 = p1.z - p0.z, y1 = p1.y - p0.y;
        const double x2 = p2.x - p0.x, z2 = p2.z - p0.z, y2 = p2.y - p0.y;
        const double det = x1 * z2 - x2 * z1;
        if (std::fabs(det) <= std::fabs(bestDet)) continue;
        bestDet = det;
        pa = (y1 * z2 - y2 * z1) / det;
        pb = (x1 * y2 - x2 * y1) / det;
        pc = p0.y - pa * p0.x - pb * p0.z;
      }
    for (const ZVec3& v : co.corners)
      if (std::fabs(pa * v.x + pb * v.z + pc - v.y) > 0.5) {
        BlameComponent(c);
        return WriterFail(m_pError, "graph %d polygon %d is not flat (a corner lies %.1f off its plane)", co.graph,
                          co.polygon, std::fabs(pa * v.x + pb * v.z + pc - v.y));
      }
    co.heightRoot = int(m_HeightTree.size());
    const int plane = int(m_Planes.size());
    m_Planes.push_back({float(pa), float(pb), float(pc)});
    m_HeightTree.push_back({~plane, ~plane, 0.0f, 0.0f, 0.0f});
  }
  if (m_HeightTree.size() > 32767) return WriterFail(m_pError, "%zu height planes: at most 32767", m_HeightTree.size());
  return true;
}

// Each graph's vertex range holds its outline loop (the edges not shared within the graph,
// chained in winding order; the longest loop when there are several) and then one vertex per
// exit; every other corner follows all graphs.
void Writer::Vertices() {
  std::vector<std::map<PointKey, int>> graphVertex(m_Graphs.size());
  for (int g = 0; g < int(m_Graphs.size()); ++g) {
    GraphRec& gr = m_Graphs[g];
    // Boundary edges by start corner.
    std::multimap<PointKey, std::pair<ZVec3, ZVec3>> boundary;
    for (int c = gr.firstComponent; c < gr.firstComponent + gr.componentCount; ++c) {
      const ComponentRec& co = m_Comps[c];
      const int n = int(co.corners.size());
      for (int e = 0; e < n; ++e)
        if (co.neighbours[e] < 0) boundary.insert({KeyOf(co.corners[e]), {co.corners[e], co.corners[(e + 1) % n]}});
    }
    std::vector<ZVec3> outline;
    while (!boundary.empty()) {
      std::vector<ZVec3> loop;
      auto it = boundary.begin();
      const PointKey start = it->first;
      for (;;) {
        loop.push_back(it->second.first);
        const ZVec3 end = it->second.second;
        boundary.erase(it);
        if (KeyOf(end) == start) break;
        it = boundary.find(KeyOf(end));
        if (it == boundary.end()) break;
      }
      if (loop.size() > outline.size()) outline.swap(loop);
    }
    gr.firstVertex = int(m_Vertices.size());
    const int count = int(outline.size());
    for (int i = 0; i < count; ++i) {
      const ZVec3& prev = outline[(i + count - 1) % count];
      const ZVec3& here = outline[i];
      const ZVec3& next = outline[(i + 1) % count];
      // The outward normals of the two edges that meet here, summed.
      float dx = -(here.z - prev.z) - (next.z - here.z), dz = (here.x - prev.x) + (next.x - here.x);
      const float len = std::hypot(dx, dz);
      if (len > 0.0f) dx /= len, dz /= len;
      graphVertex[g][KeyOf(here)] = int(m_Vertices.size());
      m_Vertices.push_back({here, dx, dz});
    }
    for (int x = 0; x < gr.exitCount; ++x) m_Vertices.push_back({m_Nodes[gr.firstNode + x].pos, 0.0f, 0.0f});
    gr.vertexCount = int(m_Vertices.size()) - gr.firstVertex;
  }
  for (int c = 0; c < int(m_Comps.size()); ++c) {
    ComponentRec& co = m_Comps[c];
    auto& known = graphVertex[co.graph];
    for (const ZVec3& v : co.corners) {
      const auto it = known.find(KeyOf(v));
      if (it != known.end()) {
        co.vertices.push_back(it->second);
        continue;
      }
      known[KeyOf(v)] = int(m_Vertices.size());
      co.vertices.push_back(int(m_Vertices.size()));
      m_Vertices.push_back({v, 0.0f, 0.0f});
    }
  }
}

// Shapes: their corners as vertices; referenced by every polygon they may stand in (a corner
// of one inside the other, or their boxes overlapping).
void Writer::Shapes() {
  for (const ZNavMeshSource::Shape& s : m_Source.m_Shapes) {
    const int shape = int(m_ShapeRecs.size());
    m_ShapeRecs.push_back({int(m_Vertices.size()), int(s.m_Corners.size())});
    float sMin[2] = {1e30f, 1e30f}, sMax[2] = {-1e30f, -1e30f};
    for (const ZVec3& v : s.m_Corners) {
      m_Vertices.push_back({v, 0.0f, 0.0f});
      sMin[0] = std::min(sMin[0], v.x), sMin[1] = std::min(sMin[1], v.z);
      sMax[0] = std::max(sMax[0], v.x), sMax[1] = std::max(sMax[1], v.z);
    }
    for (ComponentRec& co : m_Comps) {
      float cMin[2] = {1e30f, 1e30f}, cMax[2] = {-1e30f, -1e30f};
      for (const ZVec3& v : co.corners) {
        cMin[0] = std::min(cMin[0], v.x), cMin[1] = std::min(cMin[1], v.z);
        cMax[0] = std::max(cMax[0], v.x), cMax[1] = std::max(cMax[1], v.z);
      }
      if (sMin[0] <= cMax[0] && sMax[0] >= cMin[0] && sMin[1] <= cMax[1] && sMax[1] >= cMin[1])
        co.shapes.push_back(shape);
    }
  }
}

void Writer::Pack(std::vector<std::uint8_t>& out) const {
  std::vector<int> edgeFirst(m_Comps.size()), linkFirst(m_Comps.size()), shapeFirst(m_Comps.size());
  int edges = 0, shapeRefs = 0;
  for (std::size_t c = 0; c < m_Comps.size(); ++c) {
    edgeFirst[c] = edges;
    edges += int(m_Comps[c].corners.size());
    linkFirst[c] = m_Comps[c].links.empty() ? 0 : m_Comps[c].links.front();
    shapeFirst[c] = shapeRefs;
    shapeRefs += int(m_Comps[c].shapes.size());
  }
  const int counts[kNavTableCount] = {int(m_Tree.size()),     int(m_HeightTree.size()), int(m_Planes.size()),
                                      int(m_Comps.size()),    int(m_Graphs.size()),     int(m_Nodes.size()),
                                      int(m_Vertices.size()), int(m_Links.size()),      int(m_ExitWords.size()),
                                      edges,                  int(m_CompLinks.size()),  shapeRefs,
                                      int(m_ShapeRecs.size())};
  std::size_t size = kNavHeaderSize;
  for (int t = 0; t < kNavTableCount; ++t) size += std::size_t(counts[t]) * kNavRecordSize[t];
  out.assign(size, 0);
  std::uint8_t* p = out.data();
  for (int t = 0; t < kNavTableCount; ++t) StoreLE16(p + 2 * t, std::uint16_t(counts[t]));
  p += kNavHeaderSize;
  auto i16 = [&](int v) {
    StoreLE16(p, std::uint16_t(std::int16_t(v)));
    p += 2;
  };
  auto f32 = [&](float v) {
    StoreLE32(p, std::bit_cast<std::uint32_t>(v));
    p += 4;
  };
  auto tree = [&](const TreeNodeRec& n) {
    i16(n.below), i16(n.above), f32(n.a), f32(n.b), f32(n.d);
  };
  for (const TreeNodeRec& n : m_Tree) tree(n);
  for (const TreeNodeRec& n : m_HeightTree) tree(n);
  for (const auto& pl : m_Planes) f32(pl[0]), f32(pl[1]), f32(pl[2]);
  for (std::size_t c = 0; c < m_Comps.size(); ++c) {
    const ComponentRec& co = m_Comps[c];
    p[0] = std::uint8_t(co.corners.size()), p[1] = std::uint8_t(co.links.size()), p[2] = std::uint8_t(co.shapes.size());
    p += 8;  // reserved byte and the agent word, 0
    i16(co.graph), i16(edgeFirst[c]), i16(linkFirst[c]), i16(shapeFirst[c]), i16(co.heightRoot), i16(0);
  }
  for (const GraphRec& g : m_Graphs) {
    i16(g.nodeCount), i16(g.vertexCount), i16(g.componentCount), i16(g.exitCount), i16(0);
    i16(g.firstNode), i16(g.firstVertex), i16(g.firstComponent);
    StoreLE16(p, std::uint16_t(g.exitStart));
    p += 2;
    i16(g.treeRoot);
    p += 4;
    for (int k = 0; k < 3; ++k) f32(g.mn[k]);
    for (int k = 0; k < 3; ++k) f32(g.mx[k]);
  }
  for (const NodeRec& n : m_Nodes) {
    f32(n.pos.x), f32(n.pos.z), f32(n.pos.y);
    const int first = n.links.empty() ? 0 : n.links.front();
    i16(first), i16(first + int(n.links.size())), i16(n.component), i16(n.graph);
  }
  for (const VertexRec& v : m_Vertices) f32(v.pos.x), f32(v.pos.z), f32(v.pos.y), f32(v.dx), f32(v.dz);
  for (const LinkRec& l : m_Links) {
    i16(l.cost), i16(l.targetLocal), i16(l.targetGraph);
    p[0] = std::uint8_t(l.type), p[1] = std::uint8_t(l.edgeOrFlags);
    p += 2;
    StoreLE16(p, std::uint16_t(l.mask));
    p += 4;
    StoreLE32(p, std::uint32_t(l.value));
    p += 4;
  }
  for (const int w : m_ExitWords) i16(w);
  for (const ComponentRec& co : m_Comps)
    for (std::size_t e = 0; e < co.corners.size(); ++e) i16(co.neighbours[e]), i16(co.vertices[e]);
  for (const CompLinkRec& l : m_CompLinks) i16(l.node), i16(l.edge), i16(l.owner), i16(l.reached);
  for (const ComponentRec& co : m_Comps)
    for (const int s : co.shapes) i16(s);
  for (const auto& [first, count] : m_ShapeRecs) i16(first), i16(count);
}

bool Writer::Run(std::vector<std::uint8_t>& out) {
  out.clear();
  if (!Components() || !Overlaps() || !Neighbours() || !Nodes() || !ExitTables() || !Trees() || !Heights()) return false;
  Vertices();
  Shapes();
  if (m_Vertices.size() > std::size_t(kNavMaxWordIndex + 1))
    return WriterFail(m_pError, "%zu vertices: at most %d", m_Vertices.size(), kNavMaxWordIndex + 1);
  std::size_t edges = 0, refs = 0;
  for (const ComponentRec& co : m_Comps) edges += co.corners.size(), refs += co.shapes.size();
  if (edges > 32767 || refs > 32767 || m_CompLinks.size() > 32767 || m_ShapeRecs.size() > 32767)
    return WriterFail(m_pError, "more than 32767 edges, component links, shape references or shapes");
  for (int c = 0; c < int(m_Comps.size()); ++c)
    if (m_Comps[c].shapes.size() > 255) {
      BlameComponent(c);
      return WriterFail(m_pError, "a polygon stands under more than 255 shapes");
    }
  Pack(out);
  return true;
}

}  // namespace

bool ZNavMeshWriter::Build(const ZNavMeshSource& source, std::vector<std::uint8_t>& out, std::string* error,
                           ZNavSourcePlace* where) {
  if (where) *where = {};
  Writer writer(source, error, where);
  return writer.Run(out);
}

}  // namespace vq
