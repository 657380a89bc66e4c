// ZNavMesh: a scene's navigation payload (ZNavMeshFormat.h) bound in place, with the run-time
// tables that sit beside it, and the lookups every query rests on.
//
// Bind takes the payload (a private, writable copy: graph-link masks and values change at run
// time) and checks it before anything reads it: the tables must fit the block, every index must
// lie in the table it names, trees must end in leaves (no cycles), and every record a search
// or lookup follows must be consistent with its owner. A payload that fails is refused with one
// log line naming the source and what is wrong; the mesh then stays empty. Nothing is copied
// or parsed into objects; the accessors decode records from the block on demand.
//
// Beside the payload, never in it (the payload's 32-bit words cannot hold a pointer): the head
// of each component's agent list and obstacle list, and the visited-component bit set of the
// spatial queries. All of it is allocated at bind; queries allocate nothing.
//
// Positions are scene units, y up; ground distances use (x, z). Main thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/basic/ZAssert.h"
#include "common/basic/ZByteOrder.h"
#include "engine/navigation/mesh/ZNavMeshFormat.h"
#include "engine/zstdlib/math/ZVec.h"

namespace vq {

class ZNavAgent;
class ZNavObstacle;

// A point of the mesh as the path finder knows it.
struct ZNavLocation {
  std::int16_t m_Component = -1;  // -1 when not known
  std::int16_t m_Graph = -1;      // -1 when not known
  std::uint8_t m_Inside = 0;      // 1: on the component's floor; 0: off the mesh, nearest known
  ZVec3 m_vPos{0.0f, 0.0f, 0.0f};
};

// One point of a route: a node word (ZNavMeshFormat.h; low 16 bits) and the ground position.
// Its height comes from the record the word names, or from the route's custom point.
struct ZNavWaypoint {
  std::uint32_t m_Node = 0;
  float m_X = 0.0f;
  float m_Z = 0.0f;
};

class ZNavMesh {
 public:
  ZNavMesh() = default;
  ZNavMesh(const ZNavMesh&) = delete;
  ZNavMesh& operator=(const ZNavMesh&) = delete;

  // Takes the payload and binds it. False (logged with `source`, the reason in *error when
  // given) leaves the mesh empty: no graphs, every lookup answers none.
  bool Bind(std::vector<std::uint8_t> payload, const char* source, std::string* error = nullptr);
  // Drops the payload and the run-time tables.
  void Unbind();
  bool IsBound() const { return !m_Payload.empty(); }
  const std::vector<std::uint8_t>& GetPayload() const { return m_Payload; }

  int GetCount(ZNavTable table) const { return m_Counts[int(table)]; }
  int GetGraphCount() const { return GetCount(ZNavTable::kGraphs); }
  int GetComponentCount() const { return GetCount(ZNavTable::kComponents); }
  int GetNodeCount() const { return GetCount(ZNavTable::kNodes); }
  int GetVertexCount() const { return GetCount(ZNavTable::kVertices); }
  int GetGraphLinkCount() const { return GetCount(ZNavTable::kGraphLinks); }

  // Records by index (the index must lie in its table: a programming error otherwise).
  ZNavTreeNode GetComponentTreeNode(int i) const {
    return ReadTreeNode(Record(ZNavTable::kComponentTree, i));
  }
  ZNavTreeNode GetHeightTreeNode(int i) const { return ReadTreeNode(Record(ZNavTable::kHeightTree, i)); }
  ZNavHeightPlane GetHeightPlane(int i) const;
  ZNavComponent GetComponent(int i) const;
  ZNavGraph GetGraph(int i) const;
  ZNavNode GetNode(int i) const;
  ZNavVertex GetVertex(int i) const;
  ZNavGraphLink GetGraphLink(int i) const;
  ZNavEdge GetEdge(int i) const;
  ZNavComponentLink GetComponentLink(int i) const;
  std::int16_t GetShapeRef(int i) const;
  ZNavShape GetShape(int i) const;
  // The exit-table entry from global node `node` to exit `exit` of the node's graph.
  ZNavExitEntry GetExitEntry(int node, int exit) const;

  ZVec3 GetNodePosition(int i) const;
  ZVec3 GetVertexPosition(int i) const;
  // The vertex that starts edge `edge` of component `component`, and the one that ends it (the
  // start of the next edge, wrapping).
  int GetEdgeStartVertex(int component, int edge) const;
  int GetEdgeEndVertex(int component, int edge) const;

  // Run-time fields of graph links.
  void SetLinkMask(int link, std::uint16_t mask);
  void SetLinkValue(int link, std::int32_t value);

  // The component of `graph` under (x, z), or -1. A point on a tree plane goes to its above side.
  int ComponentAt(int graph, float x, float z) const;
  // The floor height of the component at (x, z): 0 when it has no height tree.
  float GetFloorHeight(int component, float x, float z) const;
  // The graph that holds the component (with fewer than 2 graphs: the graph count - 1).
  int GraphOfComponent(int component) const;
  // The location moved onto its component's floor polygon: an outside position goes to the
  // nearest point of the component's walls; y becomes the floor height. False (out untouched)
  // when the location has no graph or component.
  bool ClampToComponent(const ZNavLocation& in, ZNavLocation& out) const;
  // Whether (x, z) lies on the component's polygon (edges included).
  bool IsInsideComponent(int component, float x, float z) const;

  // The run-time tables beside the payload, one slot per component (null at bind).
  ZNavAgent*& AgentHead(int component);
  ZNavObstacle*& ObstacleHead(int component);
  // The visited-component bit set of the spatial queries: ClearVisited empties it;
  // MarkVisited sets a component's bit and answers whether it was already set.
  void ClearVisited();
  bool MarkVisited(int component);

 private:
  const std::uint8_t* Record(ZNavTable table, int i) const {
    VQ_ASSERT(i >= 0 && i < m_Counts[int(table)]);
    return m_pTables[int(table)] + std::size_t(i) * kNavRecordSize[int(table)];
  }
  static std::int16_t ReadI16(const std::uint8_t* p) { return std::int16_t(LoadLE16(p)); }
  static ZNavTreeNode ReadTreeNode(const std::uint8_t* p) {
    return {std::int16_t(LoadLE16(p)), std::int16_t(LoadLE16(p + 2)), LoadLEFloat(p + 4), LoadLEFloat(p + 8),
            LoadLEFloat(p + 12)};
  }
  bool Check(std::string& why) const;

  std::vector<std::uint8_t> m_Payload;                 // owned, written at run time
  const std::uint8_t* m_pTables[kNavTableCount] = {};  // into m_Payload, null when empty
  int m_Counts[kNavTableCount] = {};
  std::vector<ZNavAgent*> m_AgentHeads;        // per component
  std::vector<ZNavObstacle*> m_ObstacleHeads;  // per component
  std::vector<std::uint32_t> m_Visited;        // (components + 31) / 32 words
};

// The records the searches read on every step, decoded inline.
inline ZNavComponent ZNavMesh::GetComponent(int i) const {
  const std::uint8_t* p = Record(ZNavTable::kComponents, i);
  return {p[0],           p[1], p[2], ReadI16(p + 8), ReadI16(p + 10), ReadI16(p + 12), ReadI16(p + 14),
          ReadI16(p + 16)};
}

inline ZNavGraph ZNavMesh::GetGraph(int i) const {
  const std::uint8_t* p = Record(ZNavTable::kGraphs, i);
  ZNavGraph g{};
  g.m_NodeCount = ReadI16(p);
  g.m_VertexCount = ReadI16(p + 2);
  g.m_ComponentCount = ReadI16(p + 4);
  g.m_ExitCount = ReadI16(p + 6);
  g.m_FirstNode = ReadI16(p + 10);
  g.m_FirstVertex = ReadI16(p + 12);
  g.m_FirstComponent = ReadI16(p + 14);
  g.m_ExitTableStart = LoadLE16(p + 16);
  g.m_TreeRoot = ReadI16(p + 18);
  for (int k = 0; k < 3; ++k) {
    g.m_Min[k] = LoadLEFloat(p + 24 + 4 * k);
    g.m_Max[k] = LoadLEFloat(p + 36 + 4 * k);
  }
  return g;
}

inline ZNavNode ZNavMesh::GetNode(int i) const {
  const std::uint8_t* p = Record(ZNavTable::kNodes, i);
  return {LoadLEFloat(p),  LoadLEFloat(p + 4), LoadLEFloat(p + 8), ReadI16(p + 12),
          ReadI16(p + 14), ReadI16(p + 16),    ReadI16(p + 18)};
}

inline ZNavGraphLink ZNavMesh::GetGraphLink(int i) const {
  const std::uint8_t* p = Record(ZNavTable::kGraphLinks, i);
  return {ReadI16(p),
          ReadI16(p + 2),
          ReadI16(p + 4),
          p[6],
          p[7],
          LoadLE16(p + 8),
          std::int32_t(LoadLE32(p + 12))};
}

inline ZNavEdge ZNavMesh::GetEdge(int i) const {
  const std::uint8_t* p = Record(ZNavTable::kEdges, i);
  return {ReadI16(p), ReadI16(p + 2)};
}

inline ZNavComponentLink ZNavMesh::GetComponentLink(int i) const {
  const std::uint8_t* p = Record(ZNavTable::kComponentLinks, i);
  return {ReadI16(p), ReadI16(p + 2), ReadI16(p + 4), ReadI16(p + 6)};
}

inline ZNavExitEntry ZNavMesh::GetExitEntry(int node, int exit) const {
  const std::uint8_t* n = Record(ZNavTable::kNodes, node);
  const std::uint8_t* g = Record(ZNavTable::kGraphs, ReadI16(n + 18));
  const int local = node - ReadI16(g + 10);
  const int exits = ReadI16(g + 6);
  VQ_ASSERT(local >= 0 && local < ReadI16(g) && exit >= 0 && exit < exits);
  const std::uint8_t* p = Record(ZNavTable::kExitWords, LoadLE16(g + 16) + (local * exits + exit) * 2);
  return {ReadI16(p), ReadI16(p + 2)};
}

inline ZVec3 ZNavMesh::GetNodePosition(int i) const {
  const std::uint8_t* p = Record(ZNavTable::kNodes, i);
  return {LoadLEFloat(p), LoadLEFloat(p + 8), LoadLEFloat(p + 4)};
}

inline ZVec3 ZNavMesh::GetVertexPosition(int i) const {
  const std::uint8_t* p = Record(ZNavTable::kVertices, i);
  return {LoadLEFloat(p), LoadLEFloat(p + 8), LoadLEFloat(p + 4)};
}

inline int ZNavMesh::GetEdgeStartVertex(int component, int edge) const {
  const ZNavComponent c = GetComponent(component);
  VQ_ASSERT(edge >= 0 && edge < c.m_EdgeCount);
  return GetEdge(c.m_FirstEdge + edge).m_Vertex;
}

inline int ZNavMesh::GetEdgeEndVertex(int component, int edge) const {
  const ZNavComponent c = GetComponent(component);
  VQ_ASSERT(edge >= 0 && edge < c.m_EdgeCount);
  return GetEdge(c.m_FirstEdge + (edge + 1) % c.m_EdgeCount).m_Vertex;
}

}  // namespace vq
