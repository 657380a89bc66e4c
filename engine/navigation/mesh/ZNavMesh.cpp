/*
 * Decodes records straight from the bound payload and answers point lookups from them. A graph's
 * plane tree leads from (x, z) to a component, and that component's height tree leads on to the
 * plane giving the floor height. Clamping combines the polygon test, the wall edges and that
 * height. The list heads and visited bits are separate tables sized by Bind, so a mesh has to be
 * bound before they are used.
 */
#include "engine/navigation/mesh/ZNavMesh.h"

#include <algorithm>
#include <cmath>

namespace vq {

static std::int16_t I16(const std::uint8_t* p) { return std::int16_t(LoadLE16(p)); }

ZNavHeightPlane ZNavMesh::GetHeightPlane(int i) const {
  const std::uint8_t* p = Record(ZNavTable::kHeightPlanes, i);
  return {LoadLEFloat(p), LoadLEFloat(p + 4), LoadLEFloat(p + 8)};
}

ZNavVertex ZNavMesh::GetVertex(int i) const {
  const std::uint8_t* p = Record(ZNavTable::kVertices, i);
  return {LoadLEFloat(p), LoadLEFloat(p + 4), LoadLEFloat(p + 8), LoadLEFloat(p + 12), LoadLEFloat(p + 16)};
}

std::int16_t ZNavMesh::GetShapeRef(int i) const { return I16(Record(ZNavTable::kShapeRefs, i)); }

ZNavShape ZNavMesh::GetShape(int i) const {
  const std::uint8_t* p = Record(ZNavTable::kShapes, i);
  return {I16(p), I16(p + 2)};
}

void ZNavMesh::SetLinkMask(int link, std::uint16_t mask) {
  Record(ZNavTable::kGraphLinks, link);  // checks the index
  // The table pointers are to const, so the write goes through m_Payload at the same offset. Link
  // 3 has its mask 3 * 16 + 8 = 56 bytes into the table.
  StoreLE16(m_Payload.data() + (m_pTables[int(ZNavTable::kGraphLinks)] - m_Payload.data()) + link * 16 + 8,
            mask);
}

void ZNavMesh::SetLinkValue(int link, std::int32_t value) {
  Record(ZNavTable::kGraphLinks, link);
  StoreLE32(m_Payload.data() + (m_pTables[int(ZNavTable::kGraphLinks)] - m_Payload.data()) + link * 16 + 12,
            std::uint32_t(value));
}

int ZNavMesh::ComponentAt(int graph, float x, float z) const {
  if (graph < 0 || graph >= GetGraphCount()) return -1;
  int at = GetGraph(graph).m_TreeRoot;
  // Bind checked that every tree ends in leaves, so the walk terminates.
  while (at >= 0) {
    const ZNavTreeNode n = GetComponentTreeNode(at);
    at = (x * n.m_A + z * n.m_B >= n.m_D) ? n.m_Above : n.m_Below;
  }
  // Leaves hold -component - 2, leaving -1 for no component: -5 gives component 3. A root that is
  // itself a leaf skips the walk.
  return at == -1 ? -1 : -at - 2;
}

float ZNavMesh::GetFloorHeight(int component, float x, float z) const {
  if (component < 0 || component >= GetComponentCount()) return 0.0f;
  const int root = GetComponent(component).m_HeightRoot;
  // Check skips the height tree in these same cases, so the walk below must not start.
  if (root < 0 || GetCount(ZNavTable::kHeightPlanes) == 0) return 0.0f;
  int rel = 0;
  for (;;) {
    // Children count from this component's root, unlike the component tree's: root 40 with child 3
    // is node 43.
    const ZNavTreeNode n = GetHeightTreeNode(root + rel);
    const int child = (x * n.m_A + z * n.m_B >= n.m_D) ? n.m_Above : n.m_Below;
    if (child < 0) {
      // Here -1 is a real leaf: ~(-1) is plane 0 and ~(-4) is plane 3.
      const ZNavHeightPlane pl = GetHeightPlane(~child);
      return pl.m_A * x + pl.m_B * z + pl.m_C;
    }
    rel = child;
  }
}

int ZNavMesh::GraphOfComponent(int component) const {
  const int graphs = GetGraphCount();
  if (graphs < 2) return graphs - 1;
  // Graphs ascend by first component: the last one starting at or before it holds it.
  int lo = 1, hi = graphs;  // first graph whose first component is greater, in [1, graphs]
  // With first components 0, 5, 9 and component 7, lo and hi meet at 2, giving graph 1. Taking the
  // last match also passes over an empty graph that shares its first component with the next.
  while (lo < hi) {
    const int mid = (lo + hi) / 2;
    if (GetGraph(mid).m_FirstComponent > component)
      hi = mid;
    else
      lo = mid + 1;
  }
  return lo - 1;
}

bool ZNavMesh::IsInsideComponent(int component, float x, float z) const {
  const ZNavComponent c = GetComponent(component);
  for (int e = 0; e < c.m_EdgeCount; ++e) {
    const ZNavVertex a = GetVertex(GetEdge(c.m_FirstEdge + e).m_Vertex);
    const ZNavVertex b = GetVertex(GetEdge(c.m_FirstEdge + (e + 1) % c.m_EdgeCount).m_Vertex);
    // Negative means outside this edge, so the test needs a convex polygon wound one way. For an
    // edge from (0, 0) to (0, 10) it is 10 * x, which rejects x below 0 and keeps the edge itself.
    if ((b.m_Z - a.m_Z) * (x - a.m_X) - (b.m_X - a.m_X) * (z - a.m_Z) < 0.0f) return false;
  }
  return true;
}

bool ZNavMesh::ClampToComponent(const ZNavLocation& in, ZNavLocation& out) const {
  if (in.m_Graph < 0 || in.m_Component < 0 || in.m_Component >= GetComponentCount()) return false;
  // The flag is taken at its word: the position is copied as it stands, height included.
  if (in.m_Inside) {
    out = in;
    return true;
  }
  float x = in.m_vPos.x, z = in.m_vPos.z;
  if (!IsInsideComponent(in.m_Component, x, z)) {
    // The nearest point of the walls, by 3D distance: an end vertex counts with its own
    // height, a point inside an edge with the floor height under the position.
    const ZNavComponent c = GetComponent(in.m_Component);
    const float floorHere = GetFloorHeight(in.m_Component, x, z);
    float best = -1.0f;
    for (int e = 0; e < c.m_EdgeCount; ++e) {
      const ZNavEdge edge = GetEdge(c.m_FirstEdge + e);
      // Only -1 marks a wall; lower values encode a component as -n - 2 and are passed over like
      // inner edges.
      if (edge.m_Neighbour != -1) continue;
      const ZNavVertex a = GetVertex(edge.m_Vertex);
      const ZNavVertex b = GetVertex(GetEdge(c.m_FirstEdge + (e + 1) % c.m_EdgeCount).m_Vertex);
      const float ex = b.m_X - a.m_X, ez = b.m_Z - a.m_Z;
      const float len2 = ex * ex + ez * ez;
      // A zero-length edge falls back to its start vertex instead of dividing by zero. From (0, 0)
      // to (10, 0), the point (3, 4) gives t = 30 / 100 = 0.3.
      float t = len2 > 0.0f ? ((in.m_vPos.x - a.m_X) * ex + (in.m_vPos.z - a.m_Z) * ez) / len2 : 0.0f;
      float px, pz, py;
      if (t <= 0.0f) {
        px = a.m_X, pz = a.m_Z, py = a.m_Y;
      } else if (t >= 1.0f) {
        px = b.m_X, pz = b.m_Z, py = b.m_Y;
      } else {
        px = a.m_X + t * ex, pz = a.m_Z + t * ez, py = floorHere;
      }
      const float dx = px - in.m_vPos.x, dy = py - in.m_vPos.y, dz = pz - in.m_vPos.z;
      const float d2 = dx * dx + dy * dy + dz * dz;
      // The negative start value admits the first wall; on a tie the earlier edge stays.
      if (best < 0.0f || d2 < best) {
        best = d2;
        x = px;
        z = pz;
      }
    }
  }
  // The result was gathered in locals, so `in` and `out` may be the same object.
  out = in;
  out.m_vPos.x = x;
  out.m_vPos.z = z;
  out.m_vPos.y = GetFloorHeight(in.m_Component, x, z);
  out.m_Inside = 1;
  return true;
}

// Returns a reference so that the caller can replace the head itself; it must not be held across
// Bind or Unbind, which rebuild the table.
ZNavAgent*& ZNavMesh::AgentHead(int component) {
  VQ_ASSERT(component >= 0 && component < int(m_AgentHeads.size()));
  return m_AgentHeads[component];
}

ZNavObstacle*& ZNavMesh::ObstacleHead(int component) {
  VQ_ASSERT(component >= 0 && component < int(m_ObstacleHeads.size()));
  return m_ObstacleHeads[component];
}

void ZNavMesh::ClearVisited() { std::fill(m_Visited.begin(), m_Visited.end(), 0u); }

// Tests and sets in one step, so a flood fill can drop repeats. Component 70 is bit 6 of word 2.
bool ZNavMesh::MarkVisited(int component) {
  VQ_ASSERT(component >= 0 && component < GetComponentCount());
  std::uint32_t& word = m_Visited[component >> 5];
  const std::uint32_t bit = 1u << (component & 31);
  const bool was = (word & bit) != 0;
  word |= bit;
  return was;
}

}  // namespace vq
