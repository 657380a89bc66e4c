// The islands of a mesh, and whether a route that bends round one may be shorter round its
// other side (ZNavSearchFunnel.cpp leads it round).
#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "engine/navigation/search/ZNavSearch.h"

namespace vq {

namespace {

double Ground(const ZVec3& a, const ZVec3& b) {
  const double dx = double(b.x) - a.x, dz = double(b.z) - a.z;
  return std::sqrt(dx * dx + dz * dz);
}

}  // namespace

void ZNavSearch::FindIslands() {
  // Wall edges joined end to end (vertices at one point are one, whichever graph holds them)
  // make loops; a loop that runs round the other way from the components' own winding closes
  // round ground with floor all round it: an island.
  const int vertices = m_Mesh.GetVertexCount();
  std::vector<ZVec3> pos(static_cast<std::size_t>(vertices));
  std::vector<int> up(static_cast<std::size_t>(vertices)), order(static_cast<std::size_t>(vertices));
  for (int v = 0; v < vertices; ++v) {
    pos[std::size_t(v)] = m_Mesh.GetVertexPosition(v);
    up[std::size_t(v)] = order[std::size_t(v)] = v;
  }
  auto find = [&](int v) {
    while (up[std::size_t(v)] != v) v = up[std::size_t(v)] = up[std::size_t(up[std::size_t(v)])];
    return v;
  };
  auto before = [&](int a, int b) {
    const ZVec3 &p = pos[std::size_t(a)], &q = pos[std::size_t(b)];
    return p.x != q.x ? p.x < q.x : p.z != q.z ? p.z < q.z : p.y < q.y;
  };
  auto same = [&](int a, int b) { return !before(a, b) && !before(b, a); };
  std::sort(order.begin(), order.end(), before);
  for (std::size_t i = 1; i < order.size(); ++i)
    if (same(order[i - 1], order[i])) up[std::size_t(find(order[i - 1]))] = find(order[i]);
  // Twice the loop's signed area in (x, z) once the loops are joined: components wind with a
  // negative one.
  std::vector<std::pair<int, int>> walls;
  for (int c = 0; c < m_Mesh.GetComponentCount(); ++c) {
    const ZNavComponent comp = m_Mesh.GetComponent(c);
    for (int e = 0; e < comp.m_EdgeCount; ++e)
      if (m_Mesh.GetEdge(comp.m_FirstEdge + e).m_Neighbour == -1) {
        const int a = m_Mesh.GetEdgeStartVertex(c, e), b = m_Mesh.GetEdgeEndVertex(c, e);
        walls.push_back({a, b});
        up[std::size_t(find(a))] = find(b);
      }
  }
  std::vector<double> area(static_cast<std::size_t>(vertices), 0.0);
  for (const auto& [a, b] : walls) {
    const ZVec3 &p = pos[std::size_t(a)], &q = pos[std::size_t(b)];
    area[std::size_t(find(a))] += double(p.x) * q.z - double(q.x) * p.z;
  }
  // A loop's points, each once: a larger island than kMaxIslandPoints is not led round.
  std::vector<int> size(static_cast<std::size_t>(vertices), 0);
  for (std::size_t i = 0; i < order.size(); ++i)
    if (i == 0 || !same(order[i - 1], order[i])) ++size[std::size_t(find(order[i]))];
  std::vector<int> id(static_cast<std::size_t>(vertices), -1);
  int islands = 0;
  m_Island.assign(std::size_t(vertices), -1);
  for (const int v : order) {
    const int r = find(v);
    if (!(area[std::size_t(r)] > 0.0) || size[std::size_t(r)] > kMaxIslandPoints) continue;
    if (id[std::size_t(r)] < 0) id[std::size_t(r)] = islands++;
    m_Island[std::size_t(v)] = id[std::size_t(r)];
  }
  // Each island's points, once each (the vertices are sorted by position), and their middle.
  std::vector<std::vector<ZVec3>> points(static_cast<std::size_t>(islands));
  for (std::size_t i = 0; i < order.size(); ++i) {
    const int v = order[i];
    if (m_Island[std::size_t(v)] < 0 || (i > 0 && same(order[i - 1], v))) continue;
    points[std::size_t(m_Island[std::size_t(v)])].push_back(pos[std::size_t(v)]);
  }
  m_IslandFirst.assign(1, 0);
  m_IslandPoints.clear();
  m_IslandCentre.clear();
  for (const auto& list : points) {
    m_IslandPoints.insert(m_IslandPoints.end(), list.begin(), list.end());
    m_IslandFirst.push_back(int(m_IslandPoints.size()));
    ZVec3 centre{0.0f, 0.0f, 0.0f};
    for (const ZVec3& p : list) centre.x += p.x / float(list.size()), centre.z += p.z / float(list.size());
    m_IslandCentre.push_back(centre);
  }
}

bool ZNavSearch::OtherSideMayBeShorter(const FunnelPoint* points, int b, int e, int island, int second) const {
  const ZVec3& from = points[b - 1].m_vPos;
  const ZVec3& to = points[e + 1].m_vPos;
  double here = 0.0;
  for (int k = b - 1; k <= e; ++k) here += Ground(points[k].m_vPos, points[k + 1].m_vPos);
  here -= 1e-3;
  const double ax = double(to.x) - from.x, az = double(to.z) - from.z;
  auto side = [&](const ZVec3& r) { return ax * (double(r.z) - from.z) - az * (double(r.x) - from.x); };
  const double bulge = side(points[b].m_vPos);
  // A route that wraps round islands bends to one side only, the islands on its inner side,
  // and some way off their corners (its bends are portal stretch ends).
  double off = std::numeric_limits<double>::infinity();
  for (int k = b; k <= e; ++k) {
    const ZVec3& p = points[k].m_vPos;
    if (!(side(p) * bulge > 0.0)) return false;
    off = std::min(off, Ground(p, m_Mesh.GetVertexPosition(int(points[k].m_Word & ~kNavWordKindMask))));
  }
  // The other side passes round each island's corners on that side about as far off them
  // (half as far is taken, outwards from the island's middle): no shorter than the way from
  // one end to the other through any of them.
  for (const int i : {island, second}) {
    if (i < 0) continue;
    const ZVec3& centre = m_IslandCentre[std::size_t(i)];
    for (int k = m_IslandFirst[std::size_t(i)]; k < m_IslandFirst[std::size_t(i) + 1]; ++k) {
      ZVec3 r = m_IslandPoints[std::size_t(k)];
      if (!(side(r) * bulge < 0.0)) continue;
      const double dx = double(r.x) - centre.x, dz = double(r.z) - centre.z, d = std::sqrt(dx * dx + dz * dz);
      if (d > 0.0) {
        r.x = float(r.x + 0.5 * off * dx / d);
        r.z = float(r.z + 0.5 * off * dz / d);
      }
      if (Ground(from, r) + Ground(r, to) >= here) return false;
    }
  }
  return true;
}

}  // namespace vq
