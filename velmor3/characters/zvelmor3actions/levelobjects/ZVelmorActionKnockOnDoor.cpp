// The player knocks on a door (see the header).
#include "velmor3/characters/zvelmor3actions/levelobjects/ZVelmorActionKnockOnDoor.h"

#include "common/basic/ZLog.h"
#include "engine/geomsbase/geoms/ZGEOM.h"
#include "engine/geomsextend/animation/database/ZAnimHeader.h"
#include "velmor3/characters/zvelmor3/ZVelmor3.h"

namespace vq {

// Makes the player knock on a door from a spot set by the door's own transform. The factory copies
// the door and the animation from the player's start record, and Begin starts the knock before it
// asks the base class for the hold and the approach. FindStandTransform supplies the spot and the
// turn for that approach.
ZLnkAction* MakeKnockOnDoorAction(ZVelmor3& player, std::int32_t) {
  auto* action = new ZVelmorActionKnockOnDoor(&player);
  if (!action) return nullptr;
  action->m_rDoor = player.m_ActionStart.geoms[0];
  action->m_pAnimation = player.m_ActionStart.anims[0];
  return action;
}

bool ZVelmorActionKnockOnDoor::FindStandTransform(ZMat3& rotation, ZVec3& position) const {
  ZGEOM* door = m_rDoor ? GetGeomFromRef(m_rDoor) : nullptr;
  if (!door || !m_pPlayer) return false;
  ZMat3 doorRotation;
  ZVec3 origin;
  door->GetWorldTransform(doorRotation, origin);
  const ZVec3& forward = doorRotation.row0;
  ZVec3 feet;
  m_pPlayer->GetWorldPosition(feet);
  // Height comes from the player, not the door: a door at (10, 0, 4) with forward (0, 0, 1) and
  // feet at height 2 gives (10, 2, 5).
  position = ZVec3{origin.x + forward.x, feet.y, origin.z + forward.z};
  ZMat3::SetFromDirection(rotation, &forward, nullptr);
  return true;
}

bool ZVelmorActionKnockOnDoor::Begin() {
  if (!m_pPlayer || !m_rDoor || !GetGeomFromRef(m_rDoor)) {
    Log("Player: a knock without the door; nothing starts\n");
    return false;
  }
  // Nothing else ends a knock but its animation.
  if (!PlayAnimation(m_pAnimation, 0.0f, -1.0f)) {
    Log("Player: the knock's animation does not play; he does not knock\n");
    return false;
  }
  // Comes last, so that both failing returns above leave before the player is held.
  HoldAndApproach(kArrivalFrames);
  return true;
}

}  // namespace vq
