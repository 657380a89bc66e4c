// The records that cross PF4::ZInterface: locations on the mesh, the waypoints of a route, the
// route request and the small answers of the spatial queries. Memory only; a location and a
// waypoint have saved forms of named fields (ZNavSave.h).
#pragma once

#include <cstdint>

#include "engine/zstdlib/math/ZVec.h"

namespace vq {

class ZNavPath;
struct ZNavAgent;

// A point of the mesh as the path finder knows it.
struct ZNavLocation {
  std::int16_t m_Component = -1;  // component index, -1 when not known
  std::int16_t m_Graph = -1;      // graph index, -1 when not known
  std::uint8_t m_Inside = 0;      // 1 on the component's floor polygon, 0 off the mesh (nearest known)
  ZVec3 m_vPos{0.0f, 0.0f, 0.0f};
};

// The 16-bit node word of a waypoint: bits 14-15 the type, bits 0-13 the index.
namespace navnode {
constexpr std::uint32_t kNode = 0;    // a mesh node
constexpr std::uint32_t kVertex = 1;  // a corner of a portal edge
constexpr std::uint32_t kLink = 2;    // a graph link (a special passage)
constexpr std::uint32_t kCustom = 3;  // one of the route's own points (index 0-3)
constexpr std::uint32_t kIndexMask = 0x3FFF;
constexpr std::uint32_t Make(std::uint32_t type, std::uint32_t index) { return (type << 14) | (index & kIndexMask); }
constexpr std::uint32_t TypeOf(std::uint32_t word) { return (word >> 14) & 3u; }
constexpr std::uint32_t IndexOf(std::uint32_t word) { return word & kIndexMask; }
}  // namespace navnode

// One point of a route. Its height is not kept: it comes from what the node word names.
struct ZNavWaypoint {
  std::uint32_t m_Node = 0;  // low 16 bits: the node word
  float x = 0.0f;
  float z = 0.0f;
};

// The argument of FindPath.
struct ZNavPathRequest {
  const ZNavLocation* m_pStart = nullptr;
  const ZNavLocation* m_pGoal = nullptr;
  ZNavAgent* m_pAgent = nullptr;  // the requester's agent, may be null
  ZNavPath* m_pPath = nullptr;    // the output route
  bool m_bAppendGoal = false;     // add the requested goal when it lies off the mesh
  std::int32_t m_Mask = 0;        // shares a bit with a graph link's mask for the link to be taken
  bool m_bKeepGoal = false;       // keep the goal even where other agents stand
  float m_fTruncate = 0.0f;       // 0: whole route; > 0: keep that much; < 0: stop that far before the end
};

// An agent found by FindObjectsNear, with its ground distance.
struct ZNavObjectNear {
  float m_fDistance = 0.0f;
  ZNavAgent* m_pAgent = nullptr;
};

// A corner of a graph's outline with the normals of the edges before and after it.
struct ZNavCorner {
  ZVec3 m_vPos{0.0f, 0.0f, 0.0f};
  ZVec3 m_vNormalIn{0.0f, 0.0f, 0.0f};
  ZVec3 m_vNormalOut{0.0f, 0.0f, 0.0f};
};

// The two ends of what a line cast met.
struct ZNavEdge {
  ZVec3 m_vA{0.0f, 0.0f, 0.0f};
  ZVec3 m_vB{0.0f, 0.0f, 0.0f};
};

// The nearest blocker: its closest point (x, z) and distance.
struct ZNavBlocker {
  float x = 0.0f;
  float z = 0.0f;
  float m_fDistance = 0.0f;
};

}  // namespace vq
