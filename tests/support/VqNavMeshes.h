// Navigation meshes for tests and benchmarks, and a reference for their routes.
//
// NavGridSource lays a floor of square cells (one polygon each, at y = 0) cut into rectangular
// blocks of cells, one graph per block; cells may be left out (walls), and doors may join two
// points. NavOracle answers the shortest way between two floor points from the source alone
// (never from a payload): Dijkstra over the start, the goal, the middle of every edge two
// polygons share and the door ends, joined by straight ground segments inside a polygon that
// holds both ends, and by the doors whose masks share a bit with the request's. It is a bound
// the engine's route must not exceed (that route is pulled tighter than edge middles), and the
// judge of whether any way exists.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <set>
#include <utility>
#include <vector>

#include "engine/navigation/mesh/ZNavMeshWriter.h"

namespace vq::test {

struct NavGrid {
  int m_CellsX = 4, m_CellsZ = 4;
  float m_Cell = 100.0f;
  int m_BlockX = 2, m_BlockZ = 2;           // cells per graph block
  std::set<std::pair<int, int>> m_Blocked;  // (i, k) cells left out
};

inline ZNavMeshSource NavGridSource(const NavGrid& grid) {
  ZNavMeshSource source;
  const int gx = (grid.m_CellsX + grid.m_BlockX - 1) / grid.m_BlockX;
  const int gz = (grid.m_CellsZ + grid.m_BlockZ - 1) / grid.m_BlockZ;
  for (int bz = 0; bz < gz; ++bz)
    for (int bx = 0; bx < gx; ++bx) {
      ZNavMeshSource::Graph graph;
      for (int k = bz * grid.m_BlockZ; k < std::min(grid.m_CellsZ, (bz + 1) * grid.m_BlockZ); ++k)
        for (int i = bx * grid.m_BlockX; i < std::min(grid.m_CellsX, (bx + 1) * grid.m_BlockX); ++i) {
          if (grid.m_Blocked.count({i, k})) continue;
          const float x0 = i * grid.m_Cell, z0 = k * grid.m_Cell, x1 = x0 + grid.m_Cell, z1 = z0 + grid.m_Cell;
          graph.m_Polygons.push_back({{{x0, 0, z0}, {x1, 0, z0}, {x1, 0, z1}, {x0, 0, z1}}});
        }
      if (!graph.m_Polygons.empty()) source.m_Graphs.push_back(std::move(graph));
    }
  return source;
}

// A 6 x 4 floor of 100-unit cells in 2 x 2 blocks (six graphs) with a wall at x 300..400
// open only in its top row (z 300..400), a door through the wall (mask bit 0x4, flags 3,
// value 12) from (250, 150) to (450, 150), and an island graph far away (x 1000..1100).
inline ZNavMeshSource NavWalledFloor() {
  NavGrid grid;
  grid.m_CellsX = 6;
  grid.m_CellsZ = 4;
  grid.m_Blocked = {{3, 0}, {3, 1}, {3, 2}};
  ZNavMeshSource s = NavGridSource(grid);
  ZNavMeshSource::Door door;
  door.m_vA = {250, 0, 150};
  door.m_vB = {450, 0, 150};
  door.m_Mask = 0x4;
  door.m_Flags = 3;
  door.m_Value = 12;
  s.m_Doors.push_back(door);
  ZNavMeshSource::Graph island;
  island.m_Polygons.push_back({{{1000, 0, 0}, {1100, 0, 0}, {1100, 0, 100}, {1000, 0, 100}}});
  s.m_Graphs.push_back(island);
  return s;
}

// Whether (x, z) lies on the polygon (edges included, within `slack`).
inline bool NavOnPolygon(const ZNavMeshSource::Polygon& p, float x, float z, float slack = 1e-3f) {
  const std::size_t n = p.m_Corners.size();
  int sign = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const ZVec3& a = p.m_Corners[i];
    const ZVec3& b = p.m_Corners[(i + 1) % n];
    const float len = std::hypot(b.x - a.x, b.z - a.z);
    const float side = ((b.x - a.x) * (z - a.z) - (b.z - a.z) * (x - a.x)) / len;
    if (std::fabs(side) <= slack) continue;
    const int s = side > 0 ? 1 : -1;
    if (sign && s != sign) return false;
    sign = s;
  }
  return true;
}

inline bool NavOnFloor(const ZNavMeshSource& source, float x, float z, float slack = 1e-2f) {
  for (const auto& g : source.m_Graphs)
    for (const auto& p : g.m_Polygons)
      if (NavOnPolygon(p, x, z, slack)) return true;
  return false;
}

// Every sample of the ground segment a-b lies on some polygon.
inline bool NavSegmentOnFloor(const ZNavMeshSource& source, const ZVec3& a, const ZVec3& b, float slack = 1e-2f) {
  const int steps = std::max(2, int(std::hypot(b.x - a.x, b.z - a.z) / 2.0f));
  for (int s = 0; s <= steps; ++s) {
    const float t = float(s) / float(steps);
    if (!NavOnFloor(source, a.x + (b.x - a.x) * t, a.z + (b.z - a.z) * t, slack)) return false;
  }
  return true;
}

// The shortest way as described above; -1 when there is none.
inline double NavOracle(const ZNavMeshSource& source, const ZVec3& start, const ZVec3& goal, std::uint32_t mask) {
  std::vector<const ZNavMeshSource::Polygon*> polys;
  for (const auto& g : source.m_Graphs)
    for (const auto& p : g.m_Polygons) polys.push_back(&p);
  std::vector<ZVec3> points{start, goal};
  for (std::size_t a = 0; a < polys.size(); ++a)
    for (std::size_t b = a + 1; b < polys.size(); ++b) {
      const auto& ca = polys[a]->m_Corners;
      const auto& cb = polys[b]->m_Corners;
      for (std::size_t i = 0; i < ca.size(); ++i)
        for (std::size_t k = 0; k < cb.size(); ++k) {
          const ZVec3& p0 = ca[i];
          const ZVec3& p1 = ca[(i + 1) % ca.size()];
          const ZVec3& q0 = cb[k];
          const ZVec3& q1 = cb[(k + 1) % cb.size()];
          auto same = [](const ZVec3& u, const ZVec3& v) { return u.x == v.x && u.y == v.y && u.z == v.z; };
          if ((same(p0, q0) && same(p1, q1)) || (same(p0, q1) && same(p1, q0)))
            points.push_back({(p0.x + p1.x) * 0.5f, (p0.y + p1.y) * 0.5f, (p0.z + p1.z) * 0.5f});
        }
    }
  const std::size_t doorBase = points.size();
  for (const auto& d : source.m_Doors) points.push_back(d.m_vA), points.push_back(d.m_vB);
  const std::size_t n = points.size();
  std::vector<std::vector<int>> on(n);
  for (std::size_t i = 0; i < n; ++i)
    for (std::size_t p = 0; p < polys.size(); ++p)
      if (NavOnPolygon(*polys[p], points[i].x, points[i].z)) on[i].push_back(int(p));
  auto share = [&](std::size_t i, std::size_t k) {
    for (const int p : on[i])
      if (std::find(on[k].begin(), on[k].end(), p) != on[k].end()) return true;
    return false;
  };
  std::vector<double> dist(n, std::numeric_limits<double>::infinity());
  std::vector<bool> done(n, false);
  dist[0] = 0.0;
  for (;;) {
    std::size_t u = n;
    for (std::size_t i = 0; i < n; ++i)
      if (!done[i] && std::isfinite(dist[i]) && (u == n || dist[i] < dist[u])) u = i;
    if (u == n) break;
    done[u] = true;
    for (std::size_t v = 0; v < n; ++v) {
      if (done[v] || !share(u, v)) continue;
      const double d = std::hypot(double(points[v].x) - points[u].x, double(points[v].z) - points[u].z);
      dist[v] = std::min(dist[v], dist[u] + d);
    }
    for (std::size_t k = 0; k < source.m_Doors.size(); ++k) {
      const auto& door = source.m_Doors[k];
      if ((door.m_Mask & mask) == 0) continue;
      const double cost = door.m_Cost >= 0 ? door.m_Cost
                                            : std::hypot(double(door.m_vB.x) - door.m_vA.x,
                                                         double(door.m_vB.z) - door.m_vA.z);
      const std::size_t a = doorBase + 2 * k, b = a + 1;
      if (u == a) dist[b] = std::min(dist[b], dist[u] + cost);
      if (u == b && door.m_bBothWays) dist[a] = std::min(dist[a], dist[u] + cost);
    }
  }
  return std::isfinite(dist[1]) ? dist[1] : -1.0;
}

}  // namespace vq::test
