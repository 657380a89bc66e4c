// The records of what moves on the navigation mesh: agents (walkers) and obstacles (moving
// convex shapes), with the small result records of the spatial queries.
//
// An agent is linked into the agent list of the one component it stands in; an obstacle into
// the obstacle lists of every component it overlaps (at most kMaxComponents). Both lists are
// intrusive: the links live in the records, which their owners keep alive while registered
// and remove before they are destroyed. A record is registered while its location's component
// is not -1.
//
// Ground plane: x and z; y is up and follows the floor.
#pragma once

#include <cstdint>

#include "engine/navigation/mesh/ZNavMesh.h"
#include "engine/zstdlib/math/ZVec.h"

namespace vq {

class ZGEOM;
class ZHumanBoid;

struct ZNavAgent {
  ZGEOM* owner = nullptr;           // borrowed; not read by the path finder
  std::int32_t categoryKey = -1;    // key from NewCategoryKey; found under it
  ZHumanBoid* boid = nullptr;       // borrowed: the owner's walker, set by the owner
  ZNavAgent* next = nullptr;        // links of the component's agent list
  ZNavAgent* previous = nullptr;
  ZNavLocation location;            // component -1: not registered

  bool IsRegistered() const { return location.m_Component >= 0; }
};

struct ZNavObstacle;

// One link of an obstacle in one component's obstacle list.
struct ZNavObstacleNode {
  ZNavObstacleNode* next = nullptr;
  ZNavObstacleNode* previous = nullptr;
  ZNavObstacle* obstacle = nullptr;
};

struct ZNavObstacle {
  static constexpr int kMaxPoints = 10;
  static constexpr int kMaxComponents = 16;

  ZVec2 outline[kMaxPoints] = {};   // convex, in order, local (u, v)
  std::int32_t pointCount = 0;
  std::int32_t categoryMask = 0;    // tested against PushOutOfObstacles' mask
  float radius = 0.0f;              // registration reach: 1.5 x the outline box's half-diagonal
  float c = 1.0f, s = 0.0f;         // ground direction of the u axis
  ZNavLocation location;            // centre (ox, oy, oz); component -1: not registered
  ZNavObstacleNode nodes[kMaxComponents];
  std::int32_t components[kMaxComponents] = {};
  std::int32_t componentCount = 0;

  // A box of half-size (hx, hz) along (v, u): four points, radius 1.5 x |(hx, hz)|, location
  // none, no components.
  void MakeBox(float hx, float hz, std::int32_t mask);
  // Point count, mask and radius 0 besides what MakeBox clears.
  void Reset();
  bool IsRegistered() const { return location.m_Component >= 0; }
  // Local (u, v) of a ground point, and back.
  ZVec2 ToLocal(float x, float z) const;
  ZVec2 ToWorld(const ZVec2& local) const;
  // Whether the ground point lies inside the outline; a point on an edge does.
  bool Contains(float x, float z) const;
};

// A result of FindObjectsNear.
struct ZNavObjectNear {
  float m_fDistance = 0.0f;   // ground distance to the query point
  ZNavAgent* m_pAgent = nullptr;
};

// A corner of a graph's outline: its position and the normals of the edges before and after it.
struct ZNavCorner {
  ZVec3 m_vPos{0.0f, 0.0f, 0.0f};
  ZVec3 m_vNormalIn{0.0f, 0.0f, 0.0f};
  ZVec3 m_vNormalOut{0.0f, 0.0f, 0.0f};
};

// The nearest blocker of FindNearestBlocker: its closest point and distance.
struct ZNavBlocker {
  float x = 0.0f;
  float z = 0.0f;
  float m_fDistance = 0.0f;
};

// What a line cast reports besides its distance.
struct ZNavCast {
  ZVec3 edge[2] = {};      // the blocking edge's end points (walls and shapes: height 0)
  ZVec3 corner = {};       // the way round the blocker
  bool wallHit = false;    // a wall of the mesh (or a graph border counted as one) stopped it
};

}  // namespace vq
