// ZCharacterSweep: moves a character, an ellipsoid of three radii along the world axes, to a
// target and pushes it out of a gathered triangle set and an optional obstacle box, so that it
// slides along walls, stands on floors and ramps and climbs low edges.
//
// ZCollisionQuery::Sweep runs it over the query's gathered set; it stands apart from the query
// so that it can be run on any buffer in that layout.
//
// Everything runs in the frame of the query box the triangles were gathered in (world
// position minus the box centre, turned into the box's axes; ZMat3 rows forward, up, right).
// The ellipsoid is scaled into a unit sphere; a triangle touching it pushes it out along the
// deepest contact, up to kMaxIterations times. A contact within kStepHeight of the ellipsoid's
// bottom is a floor: the character climbs it straight up, which is how it takes low steps.
// Wall contacts push only horizontally; a character that was airborne before the sweep is not
// pushed past its target height. The sweep keeps up to three touched triangles in the
// caller's ZCharacterContacts and turns the displacement back into a velocity no larger than
// the one asked for (velocities are per frame at the reference rate of 60 frames a second).
//
// The triangles are read from a gathered buffer (ZGatheredTriangles.h), each block by the kind
// its header gives; strip triangles in plain corner order. A triangle list keeps every
// touching triangle as a contact; a strip keeps only the last one found in a pass. The floor
// surface it reports is the surface of the floor the ellipsoid sinks into deepest in the last
// pass that touched a floor, whatever order the blocks were gathered in. Degenerate triangles (two equal corners, a normal shorter than 1/8192) and
// singular systems are skipped. Nothing is reported: the sweep always gives an answer.
#pragma once

#include <cstdint>

#include "engine/geomsbase/services/ZCharacterContacts.h"
#include "engine/zstdlib/math/ZMat.h"

namespace vq {

class ZBaseGeom;

// An oriented box standing for a moving object that is not among the triangles (a door
// leaf, a lift car), in the query box frame. It pushes only along its own x and z.
struct ZSweepObstacle {
  ZMat3 rotation{};  // relative to the query box
  ZVec3 centre{};
  ZVec3 halfExtents{};
  bool set = false;
};

// What one sweep reads besides the character.
struct ZSweepInput {
  ZMat3 boxRotation{};  // the query box, world
  ZVec3 boxCentre{};
  ZVec3 boxHalfExtents{};
  const std::uint8_t* buffer = nullptr;  // gathered blocks (ZGatheredTriangles.h)
  std::int32_t blockCount = 0;
  const ZSweepObstacle* obstacle = nullptr;  // null = none
  float timeStep = 0.0f;                     // seconds of the move; 0 leaves the velocity 0
  // Surface id of a prim for the floor contact (null: 1 for every prim).
  std::int32_t (*surfaceOf)(void* context, std::uint32_t prim) = nullptr;
  void* surfaceContext = nullptr;
};

// The unit sphere against one triangle: the touched feature and the push that separates them
// (normal pointing from the centre into the triangle, unit; depth 1 - distance).
struct ZSphereContact {
  std::int32_t kind = 0;
  float depth = 0.0f;
  ZVec3 normal{0.0f, 0.0f, 0.0f};
};

class ZCharacterSweep {
 public:
  static constexpr int kMaxIterations = 10;
  static constexpr float kStepHeight = 30.0f;             // units above the ellipsoid's bottom
  static constexpr float kFloorThreshold = 0.7f;          // on the push normal's y
  static constexpr float kTriangleMargin = 1.0f / 8192.0f;  // added to a triangle push
  static constexpr float kObstacleMargin = 0.01f;           // added to an obstacle push
  static constexpr float kReferenceFrameRate = 60.0f;

  // Moves the ellipsoid centre from `from` toward `to` (world) and resolves it; `to` becomes
  // the resolved position, `velocity` (world, per frame) the resolved velocity when anything
  // touched. The target is first kept inside the query box. Returns contacts.m_bGrounded.
  static bool Sweep(const ZSweepInput& input, ZCharacterContacts& contacts, const ZVec3& from, ZVec3& to,
                    const ZVec3& radii, ZVec3& velocity);

  // Pushes `point` (query box frame) out of the obstacle expanded by `radii`, sideways along
  // the obstacle's x or z, whichever is nearer (z on a tie), plus kObstacleMargin. False when
  // no obstacle is set or the point is not strictly inside.
  static bool PushOutOfObstacle(const ZSweepObstacle& obstacle, ZVec3& point, const ZVec3& radii);

  // The unit sphere at `centre` against triangle p0, p1, p2 (front normal (p2-p0) x (p1-p0)):
  // the face when the centre projects inside and lies within 1 of the plane, else the last
  // edge (tested 1-2, 0-1, 2-0) whose nearest point is within 1. False when nothing touches.
  static bool SphereTouchesTriangle(const ZVec3& centre, const ZVec3& p0, const ZVec3& p1, const ZVec3& p2,
                                    ZSphereContact& out);
};

}  // namespace vq
