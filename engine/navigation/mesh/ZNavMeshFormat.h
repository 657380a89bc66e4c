// The navigation payload's layout: a scene's walkable areas in one little-endian block that the
// path finder keeps and reads in place (ZNavMesh binds it, ZNavMeshWriter writes it).
//
// The walkable world is cut into graphs; a graph into convex floor polygons (components) that
// meet across shared edges. Nodes are the points a search may pass: one on each portal edge
// inside a graph, and a graph's exits (its first nodes), from which graph links lead into other
// graphs (type 1: walking across a graph border; type 2: a special passage such as a door).
// For every graph an exit table gives, from each of its nodes, the cost to each exit and the
// first step towards it.
//
// Block: a 28-byte header of thirteen record counts (int16, except the exit-table word count,
// uint16) and 2 bytes of padding, then the tables packed in count order with no padding. A
// table whose count is 0 takes no bytes. Records (offsets in bytes):
//   tree node    16  i16 0 below child, i16 2 above child, f32 4 a, 8 b, 12 d: (x, z) goes to
//                    the above child when x·a + z·b >= d. Component tree: child >= 0 another
//                    node, -1 no component, other c < 0 component -c - 2. Height tree: child
//                    >= 0 relative to the component's height root, c < 0 height plane ~c.
//   height plane 12  f32 a, b, c: the floor height at (x, z) is a·x + b·z + c
//   component    20  u8 0 edge count, u8 1 link count, u8 2 shape count, u8 3 reserved,
//                    u32 4 reserved (0), i16 8 graph, 10 first edge, 12 first link,
//                    14 first shape reference, 16 height root (< 0: the floor is at 0), 18 reserved
//   graph        48  i16 0 nodes, 2 vertices (the first vertices - exits form its outline),
//                    4 components, 6 exits, 8 reserved, 10 first node, 12 first vertex,
//                    14 first component (graphs ascend by it, their components contiguous),
//                    u16 16 exit-table start (words), i16 18 component-tree root,
//                    20 reserved (4), f32 24 min x, y, z, max x, y, z
//   node         20  f32 x, z, y, i16 12 first graph link, 14 end of links, 16 component it
//                    leads into (-1 none), 18 graph
//   vertex       20  f32 x, z, y, dx, dz (a horizontal direction handed back to callers)
//   graph link   16  i16 0 cost, 2 target node (local to the target graph), 4 target graph,
//                    u8 6 type (1 walk, 2 special), u8 7 edge crossed within the source node's
//                    component (type 1) or a flag byte for the waypoint (type 2),
//                    u16 8 access mask (a search may take the link when its mask shares a bit),
//                    10 reserved, i32 12 link value (an identifier handed back to callers)
//   exit words    2  for graph g with E exits, local node n and exit j, the int16 pair at word
//                    start(g) + (n·E + j)·2: cost (-1 unreachable), first step (>= 0 component
//                    link, -1 none, -2 - k graph link k)
//   edge          4  i16 neighbour (-1 wall, >= 0 component of the same graph, -c - 2 component
//                    c of another graph), i16 vertex; edge i runs from its vertex to edge i + 1's
//   comp. link    8  i16 node, edge index within the edge-owning component (-1 not on an edge),
//                    edge-owning component, component reached (-1: the node itself is reached)
//   shape ref     2  i16 shape
//   shape         4  i16 first vertex, vertex count: a closed polygon that blocks line casts
// Mask and value of graph links change at run time; the rest never does.
#pragma once

#include <cstdint>

namespace vq {

// The thirteen tables, in header and block order.
enum class ZNavTable : int {
  kComponentTree = 0,
  kHeightTree,
  kHeightPlanes,
  kComponents,
  kGraphs,
  kNodes,
  kVertices,
  kGraphLinks,
  kExitWords,
  kEdges,
  kComponentLinks,
  kShapeRefs,
  kShapes,
};
inline constexpr int kNavTableCount = 13;
inline constexpr int kNavHeaderSize = 28;
// Bytes per record of each table, in table order.
inline constexpr int kNavRecordSize[kNavTableCount] = {16, 16, 12, 20, 48, 20, 20, 16, 2, 4, 8, 2, 4};

// Waypoint node words name what a route point stands on: bits 14-15 the kind, bits 0-13 the
// index. Nodes, vertices and graph links are therefore limited to kNavMaxWordIndex + 1.
inline constexpr std::uint32_t kNavWordNode = 0u << 14;
inline constexpr std::uint32_t kNavWordVertex = 1u << 14;
inline constexpr std::uint32_t kNavWordLink = 2u << 14;
inline constexpr std::uint32_t kNavWordCustom = 3u << 14;
inline constexpr std::uint32_t kNavWordKindMask = 3u << 14;
inline constexpr int kNavMaxWordIndex = 0x3FFF;

inline constexpr std::uint8_t kNavLinkWalk = 1;
inline constexpr std::uint8_t kNavLinkSpecial = 2;

// Decoded records (plain values; the block itself is read field by field).
struct ZNavTreeNode {
  std::int16_t m_Below;
  std::int16_t m_Above;
  float m_A, m_B, m_D;
};

struct ZNavHeightPlane {
  float m_A, m_B, m_C;
};

struct ZNavComponent {
  std::uint8_t m_EdgeCount;
  std::uint8_t m_LinkCount;
  std::uint8_t m_ShapeCount;
  std::int16_t m_Graph;
  std::int16_t m_FirstEdge;
  std::int16_t m_FirstLink;
  std::int16_t m_FirstShapeRef;
  std::int16_t m_HeightRoot;  // < 0: the floor is at height 0
};

struct ZNavGraph {
  std::int16_t m_NodeCount;
  std::int16_t m_VertexCount;
  std::int16_t m_ComponentCount;
  std::int16_t m_ExitCount;  // the graph's exits are its first m_ExitCount nodes
  std::int16_t m_FirstNode;
  std::int16_t m_FirstVertex;
  std::int16_t m_FirstComponent;
  std::uint16_t m_ExitTableStart;  // in 16-bit words
  std::int16_t m_TreeRoot;
  float m_Min[3];  // x, y, z
  float m_Max[3];
};

struct ZNavNode {
  float m_X, m_Z, m_Y;
  std::int16_t m_FirstLink;
  std::int16_t m_EndLink;    // one past the last
  std::int16_t m_Component;  // the component the node leads into, -1 none
  std::int16_t m_Graph;
};

struct ZNavVertex {
  float m_X, m_Z, m_Y;
  float m_DX, m_DZ;
};

struct ZNavGraphLink {
  std::int16_t m_Cost;
  std::int16_t m_TargetNode;  // local to the target graph
  std::int16_t m_TargetGraph;
  std::uint8_t m_Type;        // kNavLinkWalk or kNavLinkSpecial
  std::uint8_t m_EdgeOrFlags; // walk: edge crossed in the source node's component; special: flags
  std::uint16_t m_Mask;
  std::int32_t m_Value;
};

struct ZNavExitEntry {
  std::int16_t m_Cost;  // -1: the exit cannot be reached
  std::int16_t m_Step;  // >= 0 component link, -1 none, -2 - k graph link k
};

struct ZNavEdge {
  std::int16_t m_Neighbour;  // -1 wall, >= 0 same graph, -c - 2 component c of another graph
  std::int16_t m_Vertex;
};

struct ZNavComponentLink {
  std::int16_t m_Node;
  std::int16_t m_Edge;       // within m_EdgeOwner; -1: not on an edge
  std::int16_t m_EdgeOwner;
  std::int16_t m_Reached;    // -1: the node itself is reached
};

struct ZNavShape {
  std::int16_t m_FirstVertex;
  std::int16_t m_VertexCount;
};

}  // namespace vq
