/*
 * Works out where the player stands before a device and, for actions built on ZVelmorDeviceAction,
 * locks his controls, brings him to the derived class's stand point and later undoes that lock
 * once, as m_bLocked records.
 */
#include "velmor3/characters/zvelmor3actions/levelobjects/ZVelmorDeviceApproach.h"

#include "engine/geomsbase/geoms/ZGEOM.h"
#include "velmor3/characters/zvelmor3/ZVelmor3.h"

namespace vq {

bool StandBeforeDevice(const ZGEOM* device, const ZVec3& feet, float distance, ZMat3& rotation, ZVec3& position) {
  if (!device) return false;
  ZMat3 deviceRotation;
  ZVec3 origin;
  device->GetWorldTransform(deviceRotation, origin);
  const ZVec3& forward = deviceRotation.row0;
  // With distance 45, a device at x 100 and forward (1, 0, 0) put him at x 55.
  position = ZVec3{origin.x - distance * forward.x, feet.y, origin.z - distance * forward.z};
  ApproachRotation(rotation, origin, position);
  return true;
}

bool ZVelmorDeviceAction::OnAnimationEnded(Animation::ActiveAnimation* channel) {
  // A null channel does not count, even while m_pActiveAnimation is null too.
  return channel != nullptr && channel == m_pActiveAnimation;
}

void ZVelmorDeviceAction::HoldAndApproach(float arrivalFrames) {
  ZVelmor3& player = *m_pPlayer;
  player.LockControlsForView(false);
  m_bLocked = true;
  ZMat3 rotation;
  ZVec3 position;
  if (FindStandTransform(rotation, position)) player.AdvanceRootMotion(rotation, position, arrivalFrames);
}

bool ZVelmorDeviceAction::ReleaseControls() {
  if (!m_bLocked || !m_pPlayer) return false;
  m_pPlayer->UnlockControls();
  m_bLocked = false;
  return true;
}

}  // namespace vq
