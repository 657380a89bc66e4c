// Generated navigation meshes for tests and benchmarks: a grid of square cells (some left out
// as holes) or any set of convex polygons, in one graph on a flat floor, written as a payload
// by ZNavMeshWriter and bound by ZNavMesh, with location lookups over it for an agent space of
// the test's own (a path finder made from Payload() has lookups of its own).
//
// Lookups: the component under a point within 200 of its floor is exact; otherwise the nearest
// component within 500 is given (inside 0). Snap clamps into the component.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/navigation/agents/ZAgentSpace.h"
#include "engine/navigation/mesh/ZNavMesh.h"
#include "engine/navigation/mesh/ZNavMeshWriter.h"

namespace vq {

class VqNavGrid : public PF4RunTime::ZMeshLookups {
 public:
  // A width x height grid of `size` cells; `holes[j * width + i]` leaves cell (i, j) out.
  VqNavGrid(int width, int height, float size, std::vector<bool> holes = {}, std::vector<ZNavMeshSource::Shape> shapes = {})
      : m_Width(width), m_Size(size) {
    holes.resize(static_cast<std::size_t>(width * height), false);
    ZNavMeshSource source;
    source.m_Graphs.resize(1);
    for (int j = 0; j < height; ++j)
      for (int i = 0; i < width; ++i) {
        if (holes[static_cast<std::size_t>(j * width + i)]) continue;
        const float x0 = i * size, z0 = j * size, x1 = x0 + size, z1 = z0 + size;
        source.m_Graphs[0].m_Polygons.push_back({{{x0, 0, z0}, {x0, 0, z1}, {x1, 0, z1}, {x1, 0, z0}}});
      }
    source.m_Shapes = std::move(shapes);
    Build(source);
  }
  explicit VqNavGrid(const ZNavMeshSource& source) : m_Width(0), m_Size(0.0f) { Build(source); }

  ZNavMesh& Mesh() { return m_Mesh; }
  // The payload the mesh was bound from (for a path finder of its own).
  const std::vector<std::uint8_t>& Payload() const { return m_Payload; }
  // The component of the cell (i, j) of a grid.
  int Cell(int i, int j) const { return m_Mesh.ComponentAt(0, (i + 0.5f) * m_Size, (j + 0.5f) * m_Size); }
  // The component under (x, z) of a graph whose box holds it strictly, -1 when none.
  int CellAt(float x, float z) const {
    for (int g = 0; g < m_Mesh.GetGraphCount(); ++g) {
      const ZNavGraph graph = m_Mesh.GetGraph(g);
      if (!(x > graph.m_Min[0] && x < graph.m_Max[0] && z > graph.m_Min[2] && z < graph.m_Max[2])) continue;
      const int c = m_Mesh.ComponentAt(g, x, z);
      if (c >= 0) return c;
    }
    return -1;
  }

  bool Locate(const ZVec3& p, ZNavLocation& out) override {
    if (LocateExact(p, out)) return true;
    // The nearest point of the walls and borders of every component, in 3D.
    float best = 500.0f;
    for (int c = 0; c < m_Mesh.GetComponentCount(); ++c) {
      const ZNavComponent comp = m_Mesh.GetComponent(c);
      for (int e = 0; e < comp.m_EdgeCount; ++e) {
        if (m_Mesh.GetEdge(comp.m_FirstEdge + e).m_Neighbour >= 0) continue;
        const ZVec3 a = m_Mesh.GetVertexPosition(m_Mesh.GetEdgeStartVertex(c, e));
        const ZVec3 b = m_Mesh.GetVertexPosition(m_Mesh.GetEdgeEndVertex(c, e));
        const ZVec3 ab{b.x - a.x, b.y - a.y, b.z - a.z};
        const float len2 = ZVec3::Dot(ab, ab);
        const ZVec3 ap{p.x - a.x, p.y - a.y, p.z - a.z};
        const float t = len2 > 0.0f ? std::clamp(ZVec3::Dot(ap, ab) / len2, 0.0f, 1.0f) : 0.0f;
        const ZVec3 q{a.x + t * ab.x - p.x, a.y + t * ab.y - p.y, a.z + t * ab.z - p.z};
        const float d = std::sqrt(ZVec3::Dot(q, q));
        if (d < best) {
          best = d;
          out.m_Component = static_cast<std::int16_t>(c);
          out.m_Graph = comp.m_Graph;
          out.m_Inside = 0;
        }
      }
    }
    return false;
  }
  bool LocateExact(const ZVec3& p, ZNavLocation& out) override {
    out = ZNavLocation{};
    out.m_vPos = p;
    const int c = CellAt(p.x, p.z);
    if (c < 0 || std::fabs(p.y - m_Mesh.GetFloorHeight(c, p.x, p.z)) >= 200.0f) return false;
    out.m_Component = static_cast<std::int16_t>(c);
    out.m_Graph = m_Mesh.GetComponent(c).m_Graph;
    out.m_Inside = 1;
    return true;
  }
  bool Snap(const ZNavLocation& in, ZNavLocation& out) override {
    if (in.m_Graph < 0 || in.m_Component < 0 || !m_Mesh.ClampToComponent(in, out)) return false;
    out.m_vPos.y = m_Mesh.GetFloorHeight(out.m_Component, out.m_vPos.x, out.m_vPos.z);
    out.m_Inside = 1;
    return true;
  }
  float GetFloorHeight(int component, float x, float z) override { return m_Mesh.GetFloorHeight(component, x, z); }

 private:
  void Build(const ZNavMeshSource& source) {
    std::vector<std::uint8_t> payload;
    std::string error;
    if (!ZNavMeshWriter::Build(source, payload, &error)) {
      m_Error = error;
      return;
    }
    m_Payload = payload;
    if (!m_Mesh.Bind(std::move(payload), "test grid", &error)) m_Error = error;
  }

  int m_Width;
  float m_Size;
  std::vector<std::uint8_t> m_Payload;
  ZNavMesh m_Mesh;

 public:
  std::string m_Error;   // empty when the mesh was written and bound
};

}  // namespace vq
