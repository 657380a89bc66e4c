// The player unlocks a door (see the header).
#include "velmor3/characters/zvelmor3actions/levelobjects/ZVelmorUnlockDoor.h"

#include "common/basic/ZLog.h"
#include "engine/enginedata/database/ZEngineDataBase.h"
#include "engine/geomsbase/buffers/ZMessagePayload.h"
#include "engine/geomsbase/geoms/ZGEOM.h"
#include "engine/geomsextend/animation/database/ZAnimHeader.h"
#include "engine/system/interface/ZSysInterface.h"
#include "engine/zstdlib/text/ZMessageId.h"
#include "velmor3/characters/zvelmor3/ZVelmor3.h"
#include "velmor3/characters/zvelmor3actions/levelobjects/ZVelmorDeviceApproach.h"
#include "velmor3/gui/ZOSD.h"
#include "velmor3/velmor3/ZWQ3GameData.h"

namespace vq {

namespace unlockdoor {
ZMessageId CanWQUnlockDoor("CanWQUnlockDoor");
// The door's answer to this gives the point he works (its handle), in the door's space.
ZMessageId RequestKeyholePos("MSG_REQUESTKEYHOLEPOS");

// Falls back to the key itself when the database, the entry or its text is missing or empty, so
// the HUD has something to show.
const char* LocalisedText(const char* section, const char* key) {
  auto* database = g_pSys ? dynamic_cast<ZEngineDataBase*>(g_pSys->GetEngineDataBase()) : nullptr;
  const char* text = database ? database->Resources().GetText(section, key) : nullptr;
  return text && *text ? text : key;
}
}  // namespace unlockdoor

ZLnkAction* MakeUnlockDoorAction(ZVelmor3& player, std::int32_t) {
  auto* action = new ZVelmorUnlockDoor(&player);
  if (!action) return nullptr;
  action->m_rDoor = player.m_ActionStart.geoms[0];
  action->m_pAnimation = player.m_ActionStart.anims[0];
  return action;
}

bool ZVelmorUnlockDoor::FindStandTransform(ZMat3& rotation, ZVec3& position) const {
  ZGEOM* door = m_rDoor ? GetGeomFromRef(m_rDoor) : nullptr;
  if (!door || !m_pPlayer) return false;
  ZMat3 doorRotation;
  ZVec3 origin;
  door->GetWorldTransform(doorRotation, origin);
  ZVec3 local{0.0f, 0.0f, 0.0f};
  if (unlockdoor::RequestKeyholePos.Id()) {
    // The door gets the address of local and writes its answer there. The value is read right
    // after the send, so the answer must come during the call; without one local stays zero and
    // the door's origin serves as the handle.
    ZVec3* out = &local;
    ZMessagePayload<ZVec3*> payload(out);
    m_pPlayer->SendMessageTo(door, unlockdoor::RequestKeyholePos.Id(), payload.Handle());
  }
  const ZVec3 handle = PointInWorld(doorRotation, origin, local);
  ZVec3 feet;
  m_pPlayer->GetWorldPosition(feet);
  // The side point lies behind the handle along the door's axis, or in front of it when he
  // stands in front; he stands towards it.
  const ZVec3& axis = doorRotation.row0;
  const ZVec3 toPlayer{feet.x - handle.x, feet.y - handle.y, feet.z - handle.z};
  // A player exactly in the door's plane gives 0 and counts as being on the negative side.
  const float side = ZVec3::Dot(toPlayer, axis) > 0.0f ? 1.0f : -1.0f;
  // With axis (1, 0, 0), the handle at x 10 and the player at x 40, side is 1, the side point lies
  // at x 110 and he stands at x 65. The 100 units cancel out when the direction is normalized;
  // only the side matters.
  const ZVec3 sidePoint{handle.x + side * kSideProbe * axis.x, handle.y + side * kSideProbe * axis.y,
                        handle.z + side * kSideProbe * axis.z};
  ZVec3 towards{sidePoint.x - handle.x, sidePoint.y - handle.y, sidePoint.z - handle.z};
  const float length = ZVec3::Length(towards);
  if (length > 0.0f) towards = ZVec3{towards.x / length, towards.y / length, towards.z / length};
  // Only x and z of the direction are used, so a tilted axis would bring him nearer than 55 units;
  // a level one gives the full distance.
  position = ZVec3{handle.x + kStandDistance * towards.x, feet.y, handle.z + kStandDistance * towards.z};
  ApproachRotation(rotation, handle, position);
  return true;
}

bool ZVelmorUnlockDoor::Begin() {
  ZGEOM* door = m_rDoor ? GetGeomFromRef(m_rDoor) : nullptr;
  if (!m_pPlayer || !door) {
    Log("Player: a door is unlocked without the door; nothing starts\n");
    return false;
  }
  ZVelmor3& player = *m_pPlayer;
  m_bMayUnlock = 0;
  // Asked once, before the animation. The answer starts as no, so a door that does not reply
  // counts as refusing.
  if (unlockdoor::CanWQUnlockDoor.Id()) {
    bool may = false;
    ZMessagePayload<bool*> payload(&may);
    player.SendMessageTo(door, unlockdoor::CanWQUnlockDoor.Id(), payload.Handle());
    m_bMayUnlock = may ? 1 : 0;
  }
  player.LockControlsForView(false);
  m_bLocked = true;
  // Without the animation nothing would reach its last frame: the door is worked now.
  if (!PlayAnimation(m_pAnimation, 0.0f, -1.0f)) {
    WorkTheDoor();
    return false;
  }
  // Frames count from 0, so a 60-frame animation calls back at 59. That callback leads to
  // OnAnimationEvent, which works the door.
  AddFrameCallback(float(m_pAnimation->m_nFrames - 1), 0);
  ZMat3 rotation;
  ZVec3 position;
  // If no stand point is found he plays the animation where he is.
  if (FindStandTransform(rotation, position)) player.AdvanceRootMotion(rotation, position, kArrivalFrames);
  return true;
}

void ZVelmorUnlockDoor::WorkTheDoor() {
  // Resolved anew, because the door may have gone while the animation played; then neither the
  // message nor the hint is sent.
  ZGEOM* door = m_rDoor ? GetGeomFromRef(m_rDoor) : nullptr;
  if (!door || !m_pPlayer) return;
  // Uses the answer stored by Begin, so a change in the door's mind during the animation has no
  // effect.
  if (m_bMayUnlock) {
    m_pPlayer->SendMessageTo(door, kMsgUnlock, GetRefFromGeom(m_pPlayer));
  } else if (ZOSD* hud = CurrentHud()) {
    hud->ShowInformation(unlockdoor::LocalisedText("AllLevels/Info", "NeedKeyToUnlockDoor"), true);
  }
}

bool ZVelmorUnlockDoor::OnAnimationEvent() {
  WorkTheDoor();
  return false;
}

void ZVelmorUnlockDoor::OnEnd() {
  // The flag keeps the unlock paired with the one lock taken in Begin; a repeated call does
  // nothing.
  if (m_bLocked && m_pPlayer) m_pPlayer->UnlockControls();
  m_bLocked = false;
}

}  // namespace vq
