// Where the player stands to work a device or a door by hand: the stand point keeps his own
// height, and he is turned by the level direction from the object to that point (his forward
// row points away from what he faces). ZVelmorDeviceAction is the shape such an action shares:
// only its own animation's end ends it; begun, it holds his controls and brings him to its
// stand point; its end gives the controls back.
#pragma once

#include <cstdint>

#include "engine/zstdlib/math/ZMat.h"
#include "velmor3/characters/zvelmor3actions/ZVelmorAction.h"

namespace vq {

class ZGEOM;

// The rotation of a player standing at `stand` to work `object`.
inline void ApproachRotation(ZMat3& out, const ZVec3& object, const ZVec3& stand) {
  const ZVec3 direction{stand.x - object.x, 0.0f, stand.z - object.z};
  ZMat3::SetFromDirection(out, &direction, nullptr);
}

// `local` in the space of (rotation, origin).
inline ZVec3 PointInWorld(const ZMat3& rotation, const ZVec3& origin, const ZVec3& local) {
  ZVec3 world;
  ZMat3::RotateVec(world, local, rotation);
  return ZVec3{world.x + origin.x, world.y + origin.y, world.z + origin.z};
}

// The stand point `distance` units in front of `device` (along the negative of its forward
// axis) at the height of `feet`, and the rotation facing it. False for no device.
bool StandBeforeDevice(const ZGEOM* device, const ZVec3& feet, float distance, ZMat3& rotation, ZVec3& position);

class ZVelmorDeviceAction : public ZVelmorAction {
 public:
  using ZVelmorAction::ZVelmorAction;

  // Its own animation's end: done.
  bool OnAnimationEnded(Animation::ActiveAnimation* channel) override;
  // Gives back the controls it held.
  void OnEnd() override { ReleaseControls(); }
  // Where he stands to work the object; false when it is gone (he is not moved).
  virtual bool FindStandTransform(ZMat3& rotation, ZVec3& position) const = 0;

 protected:
  // Holds his controls (for the view) and brings him to the stand point over `arrivalFrames`.
  void HoldAndApproach(float arrivalFrames);
  // Gives back the controls HoldAndApproach took; false when it held none.
  bool ReleaseControls();

  bool m_bLocked = false;
};

}  // namespace vq
