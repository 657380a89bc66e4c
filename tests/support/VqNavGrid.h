// A generated navigation mesh for tests and benchmarks: a grid of square components (cells),
// some of them left out as holes, one graph, a flat floor at height 0, and simple location
// lookups over it (the point's cell; off the grid, the nearest cell within 500).
//
// Cells are numbered row by row (cell (i, j) at x in [i*size, (i+1)*size], z likewise); a
// hole's cell keeps its number but has no edges, and the edges facing it are walls. Component
// polygons run clockwise seen from above (x right, z up), the winding the path finder expects.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "engine/pathfinder4/ZAgentSpace.h"

namespace vq {

class VqNavGrid : public PF4RunTime::ZMeshLookups {
 public:
  using Mesh = PF4RunTime::ZNavMeshTables;

  // `holes[j * width + i]` true leaves cell (i, j) out (empty: none).
  VqNavGrid(int width, int height, float size, std::vector<bool> holes = {})
      : m_Width(width), m_Height(height), m_Size(size), m_Holes(std::move(holes)) {
    m_Holes.resize(static_cast<std::size_t>(width * height), false);
    for (int j = 0; j <= height; ++j)
      for (int i = 0; i <= width; ++i) m_Vertices.push_back({i * size, j * size, 0.0f});
    for (int j = 0; j < height; ++j) {
      for (int i = 0; i < width; ++i) {
        Mesh::Component c;
        c.graph = 0;
        c.firstEdge = static_cast<std::int16_t>(m_Edges.size());
        if (!IsHole(i, j)) {
          c.edgeCount = 4;
          // Clockwise: left side up, top side right, right side down, bottom side left.
          m_Edges.push_back({Neighbour(i - 1, j), Vertex(i, j)});
          m_Edges.push_back({Neighbour(i, j + 1), Vertex(i, j + 1)});
          m_Edges.push_back({Neighbour(i + 1, j), Vertex(i + 1, j + 1)});
          m_Edges.push_back({Neighbour(i, j - 1), Vertex(i + 1, j)});
        }
        m_Components.push_back(c);
      }
    }
    // The graph's outline: the grid's border, clockwise, one vertex per corner.
    m_OutlineFirst = static_cast<std::int16_t>(m_Vertices.size());
    const float w = width * size, h = height * size;
    m_Vertices.push_back({0.0f, 0.0f, 0.0f});
    m_Vertices.push_back({0.0f, h, 0.0f});
    m_Vertices.push_back({w, h, 0.0f});
    m_Vertices.push_back({w, 0.0f, 0.0f});
    m_Graph.vertexCount = 4;
    m_Graph.exitCount = 0;
    m_Graph.firstVertex = m_OutlineFirst;
    Bind();
  }

  // Adds a static shape (a closed polygon, counter-clockwise seen from above) standing in the
  // cells it touches.
  void AddShape(const std::vector<ZVec2>& points) {
    Mesh::Shape s;
    s.firstVertex = static_cast<std::int16_t>(m_Vertices.size());
    s.count = static_cast<std::int16_t>(points.size());
    float minX = points[0].x, maxX = minX, minZ = points[0].y, maxZ = minZ;
    for (const ZVec2& p : points) {
      m_Vertices.push_back({p.x, p.y, 0.0f});
      minX = std::min(minX, p.x), maxX = std::max(maxX, p.x), minZ = std::min(minZ, p.y), maxZ = std::max(maxZ, p.y);
    }
    const auto shape = static_cast<std::int16_t>(m_Shapes.size());
    m_Shapes.push_back(s);
    m_ShapeOf.push_back({shape, minX, maxX, minZ, maxZ});
    RebuildShapeRefs();
    Bind();
  }

  const Mesh& Tables() const { return m_Mesh; }
  int Cell(int i, int j) const { return j * m_Width + i; }
  float Size() const { return m_Size; }

  bool Locate(const ZVec3& p, ZNavLocation& out) override {
    out = ZNavLocation{};
    out.m_vPos = p;
    const int c = CellAt(p.x, p.z);
    if (c >= 0 && std::fabs(p.y) < 200.0f) {
      Set(out, c, 1);
      return true;
    }
    // Nearest cell whose rectangle lies within 500.
    float best = 500.0f;
    int nearest = -1;
    for (int j = 0; j < m_Height; ++j)
      for (int i = 0; i < m_Width; ++i) {
        if (IsHole(i, j)) continue;
        const float cx = std::clamp(p.x, i * m_Size, (i + 1) * m_Size);
        const float cz = std::clamp(p.z, j * m_Size, (j + 1) * m_Size);
        const float d = std::sqrt((p.x - cx) * (p.x - cx) + p.y * p.y + (p.z - cz) * (p.z - cz));
        if (d < best) best = d, nearest = Cell(i, j);
      }
    if (nearest >= 0) Set(out, nearest, 0);
    return false;
  }
  bool LocateExact(const ZVec3& p, ZNavLocation& out) override {
    out = ZNavLocation{};
    out.m_vPos = p;
    const int c = CellAt(p.x, p.z);
    if (c < 0 || std::fabs(p.y) >= 200.0f) return false;
    Set(out, c, 1);
    return true;
  }
  bool Snap(const ZNavLocation& in, ZNavLocation& out) override {
    if (in.m_Graph < 0 || in.m_Component < 0) return false;
    out = in;
    const int i = in.m_Component % m_Width, j = in.m_Component / m_Width;
    out.m_vPos.x = std::clamp(in.m_vPos.x, i * m_Size, (i + 1) * m_Size);
    out.m_vPos.z = std::clamp(in.m_vPos.z, j * m_Size, (j + 1) * m_Size);
    out.m_vPos.y = 0.0f;
    out.m_Inside = 1;
    return true;
  }
  float GetFloorHeight(int, float, float) override { return 0.0f; }

  // The cell holding (x, z), -1 outside the grid or in a hole; points on a shared side go to
  // the cell with the larger index.
  int CellAt(float x, float z) const {
    const int i = static_cast<int>(std::floor(x / m_Size)), j = static_cast<int>(std::floor(z / m_Size));
    const int ci = i == m_Width && x == m_Width * m_Size ? i - 1 : i;
    const int cj = j == m_Height && z == m_Height * m_Size ? j - 1 : j;
    if (ci < 0 || cj < 0 || ci >= m_Width || cj >= m_Height || IsHole(ci, cj)) return -1;
    return Cell(ci, cj);
  }

 private:
  struct ShapeBox {
    std::int16_t shape;
    float minX, maxX, minZ, maxZ;
  };

  bool IsHole(int i, int j) const { return m_Holes[static_cast<std::size_t>(j * m_Width + i)]; }
  std::int16_t Vertex(int i, int j) const { return static_cast<std::int16_t>(j * (m_Width + 1) + i); }
  std::int16_t Neighbour(int i, int j) const {
    if (i < 0 || j < 0 || i >= m_Width || j >= m_Height || IsHole(i, j)) return -1;
    return static_cast<std::int16_t>(Cell(i, j));
  }
  void Set(ZNavLocation& out, int c, std::uint8_t inside) const {
    out.m_Component = static_cast<std::int16_t>(c);
    out.m_Graph = 0;
    out.m_Inside = inside;
  }
  void RebuildShapeRefs() {
    m_ShapeRefs.clear();
    for (int c = 0; c < static_cast<int>(m_Components.size()); ++c) {
      Mesh::Component& comp = m_Components[static_cast<std::size_t>(c)];
      const float x0 = (c % m_Width) * m_Size, z0 = (c / m_Width) * m_Size;
      comp.firstShapeRef = static_cast<std::int16_t>(m_ShapeRefs.size());
      comp.shapeCount = 0;
      for (const ShapeBox& b : m_ShapeOf) {
        if (b.maxX < x0 || b.minX > x0 + m_Size || b.maxZ < z0 || b.minZ > z0 + m_Size) continue;
        m_ShapeRefs.push_back(b.shape);
        ++comp.shapeCount;
      }
    }
  }
  void Bind() {
    m_Mesh.components = m_Components.data();
    m_Mesh.componentCount = static_cast<int>(m_Components.size());
    m_Mesh.edges = m_Edges.data();
    m_Mesh.edgeCount = static_cast<int>(m_Edges.size());
    m_Mesh.vertices = m_Vertices.data();
    m_Mesh.vertexCount = static_cast<int>(m_Vertices.size());
    m_Mesh.graphs = &m_Graph;
    m_Mesh.graphCount = 1;
    m_Mesh.shapeRefs = m_ShapeRefs.data();
    m_Mesh.shapeRefCount = static_cast<int>(m_ShapeRefs.size());
    m_Mesh.shapes = m_Shapes.data();
    m_Mesh.shapeCount = static_cast<int>(m_Shapes.size());
  }

  int m_Width, m_Height;
  float m_Size;
  std::vector<bool> m_Holes;
  std::vector<Mesh::Component> m_Components;
  std::vector<Mesh::Edge> m_Edges;
  std::vector<Mesh::Vertex> m_Vertices;
  std::vector<std::int16_t> m_ShapeRefs;
  std::vector<Mesh::Shape> m_Shapes;
  std::vector<ShapeBox> m_ShapeOf;
  Mesh::Graph m_Graph;
  std::int16_t m_OutlineFirst = 0;
  Mesh m_Mesh;
};

}  // namespace vq
