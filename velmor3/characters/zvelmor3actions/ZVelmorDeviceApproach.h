// Where the player stands to work a device or a door by hand: the stand point keeps his own
// height, and he is turned by the level direction from the object to that point (his forward
// row points away from what he faces).
#pragma once

#include "engine/zstdlib/math/ZMat.h"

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

}  // namespace vq
