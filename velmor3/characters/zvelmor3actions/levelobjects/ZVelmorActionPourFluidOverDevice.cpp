// The player pours a fluid or poison (see the header).
#include "velmor3/characters/zvelmor3actions/levelobjects/ZVelmorActionPourFluidOverDevice.h"

#include "common/basic/ZLog.h"
#include "engine/geomsbase/geoms/ZGEOM.h"
#include "engine/geomsextend/animation/database/ZAnimHeader.h"
#include "velmor3/characters/zvelmor3/ZVelmor3.h"
#include "velmor3/characters/zvelmor3actions/levelobjects/ZVelmorDeviceApproach.h"

namespace vq {

// Sets up and starts the pouring of a fluid or poison. The factory picks the class by id and
// copies animation, device and value from the player's m_ActionStart, which must therefore be
// filled before the call. Begin checks them later, and FindStandTransform works out the stand
// point from the device and the player's feet.
ZLnkAction* MakePourFluidAction(ZVelmor3& player, std::int32_t id) {
  ZVelmorActionPourFluidOverDevice* action = nullptr;
  if (id == ZVelmorActionPoisonBottle::kActionId)
    action = new ZVelmorActionPoisonBottle(&player);
  else
    action = new ZVelmorActionPourFluidOverDevice(&player);
  if (!action) return nullptr;
  action->m_pAnimation = player.m_ActionStart.anims[0];
  action->m_rDevice = player.m_ActionStart.geoms[0];
  action->m_fValue = player.m_ActionStart.values[0];
  return action;
}

bool ZVelmorActionPourFluidOverDevice::FindStandTransform(ZMat3& rotation, ZVec3& position) const {
  if (!m_pPlayer) return false;
  ZVec3 feet;
  m_pPlayer->GetWorldPosition(feet);
  return StandBeforeDevice(m_rDevice ? GetGeomFromRef(m_rDevice) : nullptr, feet, kStandDistance, rotation, position);
}

bool ZVelmorActionPourFluidOverDevice::Begin() {
  if (!m_pPlayer || !m_rDevice || !GetGeomFromRef(m_rDevice) || !m_pAnimation) {
    Log("Player: a fluid is poured without the device or the animation; nothing starts\n");
    return false;
  }
  ZVelmor3& player = *m_pPlayer;
  // The qualified name calls ZLNKOBJ's own version directly, without virtual dispatch. Frames
  // count from 0, so a 30-frame clip plays from 0 to 29. HoldAndApproach comes only after the
  // channel exists, so a failed start leaves before it.
  m_pActiveAnimation =
      player.ZLNKOBJ::PlayAnimation(m_pAnimation, kPlayFlags, 0.0f, float(m_pAnimation->m_nFrames - 1), 1.0f);
  if (!m_pActiveAnimation) return false;
  HoldAndApproach(kArrivalFrames);
  return true;
}

}  // namespace vq
