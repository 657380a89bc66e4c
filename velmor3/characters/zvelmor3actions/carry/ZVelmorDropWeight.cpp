// The player drops a weight from above (see the header).
#include "velmor3/characters/zvelmor3actions/carry/ZVelmorDropWeight.h"

#include <cmath>

#include "common/basic/ZLog.h"
#include "engine/geomsextend/items/ZItem.h"
#include "velmor3/characters/zvelmor3/ZVelmor3.h"

namespace vq {

// The start data counts only if it was recorded for this id; otherwise m_rWeightItem stays 0.
ZLnkAction* MakeDropWeightAction(ZVelmor3& player, std::int32_t id) {
  auto* action = new ZVelmorDropWeight(&player);
  if (!action) return nullptr;
  const ZVelmor3::ActionStart& start = player.m_ActionStart;
  if (start.id == id) {
    action->m_pAnimation = start.anims[0];
    action->m_rObject = start.geoms[0];
    action->m_rWeightItem = start.item;
  }
  return action;
}

// Resolved anew on each call, with the kind checked before the cast; a geom that is gone or is no
// item gives null.
ZItem* ZVelmorDropWeight::WeightItem() const {
  ZGEOM* geom = GetGeomFromRef(m_rWeightItem);
  return geom && geom->IsKindOf<ZItem>() ? static_cast<ZItem*>(geom) : nullptr;
}

bool ZVelmorDropWeight::Begin() {
  if (!m_pPlayer) return false;
  ZVelmor3& player = *m_pPlayer;
  m_pPlayer2 = &player;
  ZGEOM* weight = GetGeomFromRef(m_rObject);
  if (!weight || !WeightItem()) {
    Log("Player: a weight is dropped without the weight or its item; nothing starts");
    return false;
  }
  LockControls();
  player.PushMovementBlock();
  // Remembers the push so that it is popped once, by the release step or by OnEnd, whichever comes
  // first.
  m_bBlockPushed = true;
  ZVec3 at, feet;
  weight->GetWorldPosition(at);
  player.GetWorldPosition(feet);
  // A weight at z = 500 puts him at z = 332, with x and y unchanged.
  const ZVec3 stand{at.x, at.y, at.z - kStandOff};
  ZVec3 facing{feet.x - at.x, 0.0f, feet.z - at.z};
  const float c = std::cos(kTurn), s = std::sin(kTurn);
  // Turns the flat direction about the vertical: (0, 0, 1) becomes about (0.28, 0, 0.96).
  facing = ZVec3{c * facing.x + s * facing.z, 0.0f, -s * facing.x + c * facing.z};
  player.m_bInjecting = true;
  player.m_fInjectingTime = 0.0f;
  m_nStep = 0;
  ForceConsoleCamera();
  if (!PlayOwnAnimation()) {
    // Nothing to wait for: the weight is taken and dropped at once.
    OnAnimationEvent();
    // The call before moved m_nStep from 0 to 1, so this one runs the release branch.
    OnAnimationEvent();
    return false;
  }
  AddFrameCallback(kTakeFrame, 0);
  AddFrameCallback(kReleaseFrame, 0);
  AlignTo(stand, facing, kAlignFrames);
  return true;
}

// Step 0 takes the weight and keeps the action alive; the next call releases it and returns false
// to end the action.
bool ZVelmorDropWeight::OnAnimationEvent() {
  ZVelmor3& player = *m_pPlayer;
  if (m_nStep == 0) {
    Take(WeightItem(), true, true);
    m_nStep = 1;
    return true;
  }
  // Put runs only while the item is still in his right hand; the hand is emptied in either case.
  if (ZItem* item = WeightItem(); item && item == player.GetRightHandItem()) Put(item, true);
  player.AttachToRightHand(0);
  RestorePlayer();
  if (m_bBlockPushed) player.PopMovementBlock();
  m_bBlockPushed = false;
  m_nStep = 2;
  return false;
}

// m_bInjecting is cleared here and not in the release step, so the player counts as busy until the
// action has ended.
void ZVelmorDropWeight::OnEnd() {
  if (!m_pPlayer) return;
  m_pPlayer->m_bInjecting = false;
  if (m_bBlockPushed) m_pPlayer->PopMovementBlock();
  m_bBlockPushed = false;
  RestorePlayer();
}

}  // namespace vq
