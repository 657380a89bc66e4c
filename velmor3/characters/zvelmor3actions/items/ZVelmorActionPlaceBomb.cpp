// The player plants a remote bomb (see the header).
#include "velmor3/characters/zvelmor3actions/items/ZVelmorActionPlaceBomb.h"

#include "common/basic/ZLog.h"
#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/geomsextend/animation/database/ZAnimHeader.h"
#include "engine/geomsextend/animation/linked/ZLNKOBJ.h"
#include "engine/geomsextend/items/ZItem.h"
#include "velmor3/background/placing/ZPlaceBomb.h"
#include "velmor3/characters/zvelmor3/ZVelmor3.h"
#include "velmor3/gui/ZOSD.h"
#include "velmor3/items/ZWQ3ItemWeapon.h"
#include "velmor3/levelcontrol/ZWQ3LevelControl.h"
#include "velmor3/velmor3/ZWQ3GameData.h"

namespace vq {

// Copies the request out of the player's m_ActionStart, which has to be filled before this is
// called. The bomb is only checked later, in Begin.
ZLnkAction* MakePlaceBombAction(ZVelmor3& player, std::int32_t) {
  auto* action = new ZVelmorActionPlaceBomb(&player);
  if (!action) return nullptr;
  const ZVelmor3::ActionStart& start = player.m_ActionStart;
  action->m_rBomb = start.item;
  action->m_pAnimation = start.anims[0];
  action->m_rApproach = start.geoms[0];
  action->m_rFinal = start.geoms[1];
  action->m_fCallbackFrame = start.values[0];
  action->m_nActionEnable = start.kind;
  action->m_bSpecialPlay = start.flag;
  return action;
}

// Resolved anew on each call, as the bomb can vanish between Begin and the callback frame.
ZItem* ZVelmorActionPlaceBomb::Bomb() const {
  ZGEOM* geom = GetGeomFromRef(m_rBomb);
  return geom && geom->IsKindOf<ZItem>() ? static_cast<ZItem*>(geom) : nullptr;
}

// Returns true even when no animation plays: SetDown has then set m_bDone, and Update ends the
// action by returning false.
bool ZVelmorActionPlaceBomb::Begin() {
  if (!m_pPlayer) return false;
  if (!Bomb()) {
    Log("Player: a bomb is planted without a bomb; nothing starts\n");
    return false;
  }
  ZVelmor3& player = *m_pPlayer;
  player.LockControlsForView(false);
  // Set together with the lock, so OnEnd unlocks the controls and restores the swapped item only
  // after a real start.
  m_bStarted = true;
  m_pActiveAnimation = nullptr;
  if (m_pAnimation) {
    const float last = float(m_pAnimation->m_nFrames - 1);
    m_pActiveAnimation = player.ZLNKOBJ::PlayAnimation(m_pAnimation, m_bSpecialPlay ? kSpecialPlayFlags : kPlayFlags,
                                                        0.0f, last, 1.0f);
  }
  if (m_pActiveAnimation) {
    AddFrameCallback(m_fCallbackFrame, 0);
    // The approach is optional, and it rides on the animation's root motion, so it is only tried
    // when a channel exists.
    if (ZGEOM* approach = GetGeomFromRef(m_rApproach)) {
      ZMat3 rotation;
      ZVec3 position;
      approach->GetWorldTransform(rotation, position);
      player.AdvanceRootMotion(rotation, position, kApproachFrames);
    }
  } else {
    // Nothing plays, so no callback comes: the bomb is set down now.
    SetDown();
  }
  return true;
}

bool ZVelmorActionPlaceBomb::OnAnimationEvent() {
  if (!m_bDone) SetDown();
  return false;
}

// Reached from the callback or straight from Begin, and guarded by m_bDone so that the bomb is set
// down once.
void ZVelmorActionPlaceBomb::SetDown() {
  // Set before the bomb is looked up, so the action also ends when the bomb has gone.
  m_bDone = true;
  ZVelmor3& player = *m_pPlayer;
  ZItem* bomb = Bomb();
  if (!bomb) {
    Log("Player: the bomb went away while he planted it\n");
    return;
  }
  // The bomb must leave whichever hand holds it before it is placed in the world; if neither does,
  // it is placed as it is.
  if (bomb == player.GetRightHandItem())
    player.DetachRightHandItem();
  else if (bomb == player.GetLeftHandItem())
    player.DetachLeftHandItem();
  player.PlaceItemInFront(bomb, false, 0);
  player.OnItemReleased(bomb);
  ZWQ3LevelControl* level = CurrentLevelControl();
  if (level) level->OnBombPlaced();
  if (ZOSD* hud = CurrentHud()) hud->HideHeldItem(m_rBomb);
  if (level) level->OnBombArmed();
  // The final point overrides the spot PlaceItemInFront chose, so this has to come after it.
  if (ZGEOM* finalGeom = GetGeomFromRef(m_rFinal)) {
    ZMat3 rotation;
    ZVec3 position;
    finalGeom->GetWorldTransform(rotation, position);
    bomb->SetWorldTransform(rotation, position);
  }
  // A request with kind 0 leaves the bomb's action disabled.
  bomb->SetActionEnabled(m_nActionEnable != 0);
  // The bomb place it was meant for holds it now.
  if (bomb->IsKindOf<ZWQ3ItemBomb>())
    if (ZPlaceBomb* place = FindPlaceBomb(GetGeomFromRef(static_cast<ZWQ3ItemBomb*>(bomb)->m_rBombPlace)))
      place->m_rBomb = m_rBomb;
}

void ZVelmorActionPlaceBomb::OnEnd() {
  if (!m_bStarted || !m_pPlayer) return;
  m_pPlayer->UnlockControls();
  m_pPlayer->RestoreSwappedItem();
}

}  // namespace vq
