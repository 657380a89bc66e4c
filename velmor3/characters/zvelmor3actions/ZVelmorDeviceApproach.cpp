/*
 * Steps back from the device's world origin along its forward row, in x and z only: origin x 200,
 * forward (1, 0, 0) and distance 50 give x 150.
 */
#include "velmor3/characters/zvelmor3actions/ZVelmorDeviceApproach.h"

#include "engine/geomsbase/geoms/ZGEOM.h"

namespace vq {

bool StandBeforeDevice(const ZGEOM* device, const ZVec3& feet, float distance, ZMat3& rotation, ZVec3& position) {
  if (!device) return false;
  ZMat3 deviceRotation;
  ZVec3 origin;
  device->GetWorldTransform(deviceRotation, origin);
  const ZVec3& forward = deviceRotation.row0;
  position = ZVec3{origin.x - distance * forward.x, feet.y, origin.z - distance * forward.z};
  ApproachRotation(rotation, origin, position);
  return true;
}

}  // namespace vq
