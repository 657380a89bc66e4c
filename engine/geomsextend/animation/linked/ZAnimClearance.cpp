/*
 * Decides whether a character has room for an animation's root motion. The linked object's check
 * takes its world transform, GetDisplacement reduces the animation to one object-space vector, and
 * Sweep walks that vector through the collision world. Sweep holds the world's query from
 * BeginQuery to EndQuery, so the code between them leaves its loop with break and does not return.
 */
#include "engine/geomsextend/animation/linked/ZAnimClearance.h"

#include <cmath>

#include "engine/geomsbase/services/ZCollisionBase.h"
#include "engine/geomsextend/animation/database/ZAnimDataBase.h"
#include "engine/geomsextend/animation/database/ZAnimHeader.h"
#include "engine/geomsextend/animation/linked/ZLNKOBJ.h"
#include "engine/zstdlib/math/ZQuat.h"

namespace vq {

// Height of the walked points above the character's origin, and the reach of the ground rays.
static constexpr float kClearancePointHeight = 25.0f;
// Rays start 25 above the highest ground met so far, so a reach of 50 accepts a floor down to 25
// below that ground. From a floor at 0, one at -20 passes and one at -30 counts as missing.
static constexpr float kClearanceGroundReach = 50.0f;
// Margin added to the path so the body's front clears the end point.
static constexpr float kClearancePathMargin = 30.0f;
// Half width of the gathered box, and how far it reaches above and below the path.
static constexpr float kClearanceHalfWidth = 30.0f;
static constexpr float kClearanceBoxRaise = 90.0f;
// The body box where the path ends.
static constexpr float kClearanceBodyHalfHeight = 65.0f;
// Measured from the walked height, which is itself 25 above the floor: over a floor at 0 the
// centre lies at 140 and the box spans 75 to 205.
static constexpr float kClearanceBodyRaise = 115.0f;

ZVec3 ZAnimClearance::GetDisplacement(const Animation::Header& animation, const ZAnimDataBase* db,
                                      float startFrame, float endFrame, bool mirror) {
  ZVec3 d{animation.m_vRootDisplacement[0], animation.m_vRootDisplacement[1],
          animation.m_vRootDisplacement[2]};
  if (mirror) d.x = -d.x;
  // Without frames there is no root track to sample, so the header's displacement stands.
  if (animation.m_nFrames < 1) return d;
  float middle = (endFrame - startFrame) * 0.5f;
  const float last = float(animation.m_nFrames - 1);
  if (!(middle >= 0.0f)) middle = 0.0f;  // also a frame that is not a number
  if (middle > last) middle = last;
  ZQuat rotation;
  ZVec3 v;
  animation.SampleRootTrack(db, middle, &rotation, &v, mirror);
  // A motion that goes out and comes back has a small total displacement; taking the longer vector
  // tests the farther point.
  if (ZVec3::LengthSq(v) > ZVec3::LengthSq(d)) d = v;
  return d;
}

bool ZAnimClearance::Sweep(ZCollisionBase& world, const ZMat3& worldRotation, const ZVec3& worldPosition,
                           const ZVec3& displacement) {
  if (world.IsQueryActive()) return false;

  ZVec3 d;
  ZMat3::RotateVec(d, displacement, worldRotation);
  // Only the horizontal part is swept; heights come from the ground rays.
  d.y = 0.0f;
  const float length = ZVec3::Length(d);
  if (length < 0.01f) return true;
  // Written as a negation so that a NaN length fails too, which also keeps the step count below
  // within int.
  if (!(length <= kMaxPathLength)) return false;

  const float pathLength = length + kClearancePathMargin;
  ZVec3::Scale(d, pathLength / length);
  // The added 1 keeps a step under 25 units after rounding: a length of 70 makes a path of 100, 5
  // steps of 20. Even the shortest path gets 2 steps.
  const int steps = int(std::lround(pathLength / kStepLength + 1.0f));
  ZVec3 step;
  ZVec3::ScaleTo(step, d, 1.0f / float(steps));

  ZCollisionQuery* query = world.BeginQuery(kQueryBufferBytes);
  if (!query) return false;

  ZMat3 facing;
  ZMat3::SetFromDirection(facing, &d, nullptr);
  ZVec3 centre;
  ZVec3::AddScaled(centre, worldPosition, d, 0.5f);
  // The walked height can climb at most 25 a step, because a ground hit lies at or below the ray's
  // start. The box's half height grows by kStepLength per step to cover that.
  centre.y += kClearanceBoxRaise;
  query->SetBox(
      facing, centre,
      ZVec3{kClearanceHalfWidth, kStepLength * float(steps) + kClearanceBoxRaise, pathLength * 0.5f});
  query->Collect(0x20);

  bool clear = true;
  ZVec3 point = worldPosition;
  point.y += kClearancePointHeight;
  float ground = point.y;
  ZVec3 checked = point;
  for (int i = 0; i <= steps && clear; ++i) {
    point.y = ground;
    // Height gained since the last checked point adds up: with 15 a step, the second step makes 30
    // and casts a ray. On flat ground one ray at the end covers the whole path.
    if (std::fabs(point.y - checked.y) > kClearancePointHeight || i == steps) {
      ZVec3 toPoint;
      ZVec3::Sub(toPoint, point, checked);
      ZCollisionHit hit;
      if (query->RayCast(hit, checked, toPoint, false)) {
        clear = false;
        break;
      }
      checked = point;
    }
    ZCollisionHit down;
    if (!query->RayCast(down, point, ZVec3{0.0f, -kClearanceGroundReach, 0.0f}, false)) {
      clear = false;
      break;
    }
    // The height never drops again, so a descent is measured against the highest ground passed.
    ground = std::fmax(ground, down.point.y + kClearancePointHeight);
    // No step follows the last test, so `point` stays at the path's end for the body box.
    if (i < steps) ZVec3::AddTo(point, step);
  }
  if (clear) {
    const ZVec3 body{point.x, ground + kClearanceBodyRaise, point.z};
    clear = !query->TestBox(facing, body,
                            ZVec3{kClearanceHalfWidth, kClearanceBodyHalfHeight, kClearanceHalfWidth});
  }
  world.EndQuery(query);
  return clear;
}

// --- The linked object's clearance test

bool ZLNKOBJ::CheckAnimationClearance(const Animation::Header* header, float startFrame, float endFrame,
                                      bool mirror) const {
  if (!header) return false;
  ZMat3 rotation;
  ZVec3 position;
  m_pBaseGeom->GetWorldTransform(rotation, position);
  return CheckAnimationClearanceSweep(*header, startFrame, endFrame, mirror, rotation, position);
}

bool ZLNKOBJ::CheckAnimationClearanceSweep(const Animation::Header& header, float startFrame, float endFrame,
                                           bool mirror, const ZMat3& worldRotation,
                                           const ZVec3& worldPosition) const {
  ZCollisionBase& world = GetCollisionWorld();
  // Sweep makes the same test; making it here spares sampling the root track.
  if (world.IsQueryActive()) return false;
  const ZVec3 displacement =
      ZAnimClearance::GetDisplacement(header, ZAnimDataBase::Current(), startFrame, endFrame, mirror);
  return ZAnimClearance::Sweep(world, worldRotation, worldPosition, displacement);
}

}  // namespace vq
