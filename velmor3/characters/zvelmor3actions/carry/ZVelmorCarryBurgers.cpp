// The tray of burgers (see the header).
#include "velmor3/characters/zvelmor3actions/carry/ZVelmorCarryBurgers.h"

#include "common/basic/ZLog.h"
#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/geomsextend/items/ZItem.h"
#include "velmor3/characters/zvelmor3/ZVelmor3.h"
#include "velmor3/characters/zvelmor3actions/carry/ZVelmorCarryBox.h"

namespace vq {

ZLnkAction* MakePickupBurgersAction(ZVelmor3& player, std::int32_t id) {
  auto* action = new ZVelmorPickupBurgers(&player);
  if (!action) return nullptr;
  const ZVelmor3::ActionStart& start = player.m_ActionStart;
  // Only a start record made for this id is used; otherwise the tray ref stays 0 and Begin gives
  // up.
  if (start.id == id) {
    action->m_pAnimation = start.anims[0];
    action->m_rObject = start.item;
  }
  return action;
}

ZLnkAction* MakePutDownBurgersAction(ZVelmor3& player, std::int32_t id) {
  auto* action = new ZVelmorPutDownBurgers(&player);
  if (!action) return nullptr;
  const ZVelmor3::ActionStart& start = player.m_ActionStart;
  if (start.id == id) {
    action->m_pAnimation = start.anims[0];
    action->m_rSecond = start.geoms[0];
  }
  return action;
}

bool ZVelmorPickupBurgers::Begin() {
  if (!m_pPlayer) return false;
  m_pPlayer2 = m_pPlayer;
  // The lock comes before the tray is checked, so even a Begin that answers false needs OnEnd to
  // give the controls back.
  LockControls();
  ZItem* tray = Object();
  if (!tray) {
    Log("Player: the burgers are picked up without the tray; nothing starts");
    return false;
  }
  ClearHoldPose();
  if (!PlayOwnAnimation()) {
    OnAnimationEvent();
    return false;
  }
  // The take uses a fixed frame, not an event key. It equals kAlignFrames, both being 10, so the
  // step towards the tray is timed to finish as the tray is taken.
  AddFrameCallback(kTakeFrame, 0);
  ZVec3 at;
  tray->GetWorldPosition(at);
  AlignTowardsPlayer(at, kStandOff, kAlignFrames);
  return true;
}

bool ZVelmorPickupBurgers::OnAnimationEvent() {
  if (m_nStep == 0) {
    if (ZItem* tray = Object()) {
      Take(tray, false, false);
      // Take reports nothing and does nothing for a tray that already has a holder, so the hand is
      // checked before the bookkeeping runs.
      if (tray == m_pPlayer->GetLeftHandItem()) m_pPlayer->OnItemTaken(tray);
    }
  }
  m_nStep = 1;
  return true;
}

bool ZVelmorPutDownBurgers::Begin() {
  if (!m_pPlayer) return false;
  ZVelmor3& player = *m_pPlayer;
  m_pPlayer2 = &player;
  LockControls();
  // The old weight must be read before it is overwritten. The flag tells OnEnd that the saved
  // value is real and not the initial 0, also when Begin fails further down.
  m_fSavedBoidWeight = player.GetBoidWeight();
  m_bWeightSaved = true;
  player.SetBoidWeight(kCarryBoidWeight);
  ClearHoldPose();
  ZItem* tray = player.GetLeftHandItem();
  if (!tray) return false;
  m_rObject = GetRefFromGeom(tray);
  if (!PlayOwnAnimation()) {
    OnAnimationEvent();
    return false;
  }
  // The target is optional: without one he does not step anywhere and the tray stays where Put
  // leaves it.
  if (ZGEOM* target = Second()) {
    ZMat3 rotation;
    ZVec3 position, feet;
    target->GetWorldTransform(rotation, position);
    player.GetWorldPosition(feet);
    ZVec3 towards{feet.x - position.x, 0.0f, feet.z - position.z};
    if (const float length = ZVec3::Length(towards); length > 1e-4f) ZVec3::Scale(towards, 1.0f / length);
    const ZVec3 axis = ZVelmorBoxAction::AxisTowards(rotation, towards);
    // With the target at (100, 0, 100) and the axis (1, 0, 0), he stands at x 159, z 100.
    AlignTo(ZVec3{position.x + axis.x * kStandOff, feet.y, position.z + axis.z * kStandOff}, axis, kAlignFrames);
  }
  CallbackAtEvent(kPutKey);
  return true;
}

bool ZVelmorPutDownBurgers::OnAnimationEvent() {
  if (m_nStep != 0) return true;
  m_nStep = 1;
  ZItem* tray = Object();
  if (!tray || tray != m_pPlayer->GetLeftHandItem()) return true;
  Put(tray, false);
  // Put has already placed the tray in front of him; the target's transform replaces that
  // position, provided the tray still exists after Put.
  if (ZGEOM* target = Second(); target && GetGeomFromRef(m_rObject) == tray) {
    ZMat3 rotation;
    ZVec3 position;
    target->GetWorldTransform(rotation, position);
    tray->RemoveEventByName("QRigidBody");
    tray->SetWorldTransform(rotation, position);
  }
  return true;
}

void ZVelmorPutDownBurgers::OnEnd() {
  if (m_bWeightSaved && m_pPlayer) m_pPlayer->SetBoidWeight(m_fSavedBoidWeight);
  // Cleared so that a second call cannot write the old weight over a newer one.
  m_bWeightSaved = false;
  RestorePlayer();
}

}  // namespace vq
