// ZNavMeshTables: the navigation mesh's tables as the agent space reads them: components with
// their edges, vertices, shapes and graphs. Plain decoded records over arrays the caller owns.
//
// A component is a convex floor polygon: edge i runs from its vertex to the vertex of edge
// (i + 1) mod the edge count; an edge's neighbour is -1 for a wall, >= 0 for a component of
// the same graph and -c - 2 for component c of another graph.
#pragma once

#include <cstdint>

namespace vq {
namespace PF4RunTime {

struct ZNavMeshTables {
  struct Component {
    std::uint8_t edgeCount = 0;
    std::uint8_t shapeCount = 0;
    std::int16_t graph = 0;
    std::int16_t firstEdge = 0;
    std::int16_t firstShapeRef = 0;
  };
  struct Edge {
    std::int16_t neighbour = -1;
    std::int16_t vertex = 0;
  };
  struct Vertex {
    float x = 0.0f, z = 0.0f, y = 0.0f;
  };
  struct Graph {
    std::int16_t vertexCount = 0;   // the first (vertexCount - exitCount) form the outline
    std::int16_t exitCount = 0;
    std::int16_t firstVertex = 0;
  };
  struct Shape {
    std::int16_t firstVertex = 0;
    std::int16_t count = 0;
  };

  const Component* components = nullptr;
  int componentCount = 0;
  const Edge* edges = nullptr;
  int edgeCount = 0;
  const Vertex* vertices = nullptr;
  int vertexCount = 0;
  const Graph* graphs = nullptr;
  int graphCount = 0;
  const std::int16_t* shapeRefs = nullptr;
  int shapeRefCount = 0;
  const Shape* shapes = nullptr;
  int shapeCount = 0;

  static int NeighbourComponent(std::int16_t neighbour) { return neighbour >= 0 ? neighbour : -neighbour - 2; }
};

}  // namespace PF4RunTime
}  // namespace vq
