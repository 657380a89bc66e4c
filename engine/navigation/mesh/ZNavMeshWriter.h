// ZNavMeshWriter: writes a navigation payload (ZNavMeshFormat.h) from floor polygons, the way
// `vqtool nav build`, the tests and the benchmarks make meshes.
//
// The source names graphs of convex polygons (corners in any winding; two polygons meet where
// they share an edge's two corners exactly, in the same graph or across graphs), special links
// (doors) between two points on the floor, and static shapes. The writer derives everything
// else: edges and their neighbours, one node on each portal edge inside a graph, an exit pair
// on each edge two graphs share (joined by walk links), an exit at each end of a door, the
// component links, every graph's exit table (ways inside the graph, each costing the length of
// the route pulled along it), the component
// and height trees, the bounding boxes, and each graph's vertices (the outline loops first,
// then the other corners, then one vertex per exit).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/zstdlib/math/ZVec.h"

namespace vq {

struct ZNavMeshSource {
  struct Polygon {
    std::vector<ZVec3> m_Corners;  // convex, planar, 3 to 255 corners
  };
  struct Graph {
    std::vector<Polygon> m_Polygons;
  };
  // A special passage from point A to point B (each on some polygon's floor), taken only one
  // way unless m_bBothWays.
  struct Door {
    ZVec3 m_vA{0.0f, 0.0f, 0.0f};
    ZVec3 m_vB{0.0f, 0.0f, 0.0f};
    std::uint16_t m_Mask = 0xFFFF;
    std::uint8_t m_Flags = 1;
    std::int32_t m_Value = 0;
    int m_Cost = -1;  // -1: the ground distance from A to B
    bool m_bBothWays = true;
  };
  // A closed polygon standing on the floor that blocks line casts.
  struct Shape {
    std::vector<ZVec3> m_Corners;
  };
  std::vector<Graph> m_Graphs;
  std::vector<Door> m_Doors;
  std::vector<Shape> m_Shapes;
};

// The item of a source an error is about (kNone: the source as a whole, as for a table over
// its limit). Graph and index count from 0 in the source's order; a polygon names its graph.
struct ZNavSourcePlace {
  enum class Kind : std::uint8_t { kNone, kGraph, kPolygon, kDoor };
  Kind m_Kind = Kind::kNone;
  int m_Graph = -1;
  int m_Index = -1;
};

class ZNavMeshWriter {
 public:
  // The payload of `source`. False, with the reason and (when `where` is given) the item it is
  // about, when the source cannot be written (a polygon that is not convex or has too few
  // corners, two polygons of a graph that overlap, a door end off every polygon, a table
  // beyond its 16-bit limit, a cost beyond 32,767).
  static bool Build(const ZNavMeshSource& source, std::vector<std::uint8_t>& out, std::string* error,
                    ZNavSourcePlace* where = nullptr);
};

}  // namespace vq
