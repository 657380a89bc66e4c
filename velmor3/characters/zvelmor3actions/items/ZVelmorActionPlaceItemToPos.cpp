// The player sets an item down at a position (see the header).
#include "velmor3/characters/zvelmor3actions/items/ZVelmorActionPlaceItemToPos.h"

#include <cctype>
#include <cstring>
#include <string>

#include "common/basic/ZLog.h"
#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/geomsextend/animation/database/ZAnimHeader.h"
#include "engine/geomsextend/animation/linked/ZLNKOBJ.h"
#include "engine/geomsextend/items/ZItem.h"
#include "engine/geomsextend/items/ZItemTemplate.h"
#include "velmor3/background/itemwatch/ZItemWatch.h"
#include "velmor3/background/placing/ZPlaceBomb.h"
#include "velmor3/background/placing/ZPlaceItemToPos.h"
#include "velmor3/characters/zvelmor3/ZVelmor3.h"
#include "velmor3/characters/zvelmor3actions/items/ZWQ3PlaceAction.h"
#include "velmor3/gui/ZOSD.h"
#include "velmor3/items/ZWQ3ItemWeapon.h"
#include "velmor3/levelcontrol/ZProfileData.h"
#include "velmor3/velmor3/ZWQ3GameData.h"

namespace vq {

// Fills only the item, the target and the enable value. An explicit transform is not part of the
// player's request, so these actions need a target that still exists.
ZLnkAction* MakePlaceItemToPosAction(ZVelmor3& player, std::int32_t) {
  auto* action = new ZVelmorActionPlaceItemToPos(&player);
  if (!action) return nullptr;
  const ZVelmor3::ActionStart& start = player.m_ActionStart;
  action->m_rItem = start.item;
  action->m_rTarget = start.geoms[0];
  action->m_nActionEnable = start.kind;
  return action;
}

// Looks for the words anywhere in the template's name, ignoring case, so "Big_SuitCase" counts. An
// item without a template or a name is no case. The cast to unsigned char is needed because
// tolower is undefined for negative values.
bool ZVelmorActionPlaceItemToPos::IsCaseItem(const ZItem* item) {
  const ZItemTemplate* templ = item ? item->GetTemplate() : nullptr;
  const char* name = templ ? templ->GetName() : nullptr;
  if (!name) return false;
  std::string lower(name);
  for (char& c : lower) c = char(std::tolower(static_cast<unsigned char>(c)));
  return lower.find("suitcase") != std::string::npos || lower.find("briefcase") != std::string::npos;
}

ZItem* ZVelmorActionPlaceItemToPos::Item() const {
  ZGEOM* geom = GetGeomFromRef(m_rItem);
  return geom && geom->IsKindOf<ZItem>() ? static_cast<ZItem*>(geom) : nullptr;
}

// An explicit position wins over the target. The zero vector stands for a target that is gone, so
// callers check for the target first.
ZVec3 ZVelmorActionPlaceItemToPos::TargetPoint() const {
  if (m_bExplicitTransform) return m_vTargetPosition;
  ZVec3 point{0.0f, 0.0f, 0.0f};
  if (ZGEOM* target = GetGeomFromRef(m_rTarget)) target->GetWorldPosition(point);
  return point;
}

// All refusals come before the controls are locked, so a false return leaves the player untouched.
// After that the animation is chosen by the kind of item, and without one the item is set down at
// once.
bool ZVelmorActionPlaceItemToPos::Begin() {
  if (!m_pPlayer) return false;
  ZVelmor3& player = *m_pPlayer;
  ZItem* item = Item();
  ZGEOM* target = GetGeomFromRef(m_rTarget);
  if (!item) {
    Log("Player: an item is set down without the item; nothing starts\n");
    return false;
  }
  if (!m_bExplicitTransform && !target) {
    Log("Player: the place to set the item down is gone; nothing starts\n");
    return false;
  }
  // An explicit transform does not skip this check: if a target is given as well and it is a full
  // spot, the start is still refused.
  if (ZPlaceItemToPos* spot = FindPlaceItemToPos(target); spot && spot->IsFull()) {
    Log("Player: the spot \"%s\" holds an item already; nothing more is set down there\n",
        target->GetBaseGeom()->GetDisplayName());
    return false;
  }
  player.LockControlsForView(false);
  m_bStarted = true;

  std::uint32_t flags = playflags::kStopSameKind;
  // A negative last stands for the animation's final frame, which is known only once the animation
  // has been found.
  float first = 0.0f, last = -1.0f;
  if (IsCaseItem(item)) {
    const char* mission = ZProfileData::GetCurrentMissionName();
    bool special = false;
    // The comparison is exact and case-sensitive; without a current mission the plain case
    // animation is used.
    for (const char* name : kSpecialMissions) special = special || (mission && std::strcmp(mission, name) == 0);
    m_pAnimation = player.FindStarterAnimation(special ? kSpecialCaseAnimation : kCaseAnimation);
    m_fCallbackFrame = special ? kSpecialCaseCallback : kCaseCallback;
    if (special) flags = kSpecialCaseFlags;
  } else {
    // An item that is not in the right hand gets the left-hand animation, even if the left hand
    // does not hold it either.
    m_pAnimation = player.FindStarterAnimation(item == player.GetRightHandItem() ? kPutRight : kPutLeft);
    // The reach is measured from a fixed height above his feet.
    ZMat3 rotation;
    ZVec3 origin, local;
    player.GetBaseGeom()->GetWorldTransform(rotation, origin);
    ZVec3::Sub(local, TargetPoint(), origin);
    ZMat3::InvRotateVec(local, local, rotation);
    // The lower the target, the larger the value passed: a point 30 above his origin gives
    // kReachReferenceHeight - 30. The window returned sets the first, last and callback frames
    // together.
    const ZReachWindow window = ReachWindowForHeight(kReachReferenceHeight - local.y);
    first = window.first;
    last = window.last;
    m_fCallbackFrame = window.callback;
  }
  m_pActiveAnimation = nullptr;
  if (m_pAnimation) {
    // Only cases normally come here with -1; a 50-frame animation then plays up to frame 49.
    if (last < 0.0f) last = float(m_pAnimation->m_nFrames - 1);
    m_pActiveAnimation = player.ZLNKOBJ::PlayAnimation(m_pAnimation, flags, first, last, 1.0f);
  }
  // With no channel there will be no callback, so the item is set down now; m_bStarted is already
  // set, so OnEnd still unlocks the controls.
  if (!m_pActiveAnimation) {
    SetDown();
    return true;
  }
  AddFrameCallback(m_fCallbackFrame, 0);
  if (!m_bExplicitTransform) {
    // He stands before the target, facing it.
    ZVec3 feet;
    player.GetWorldPosition(feet);
    const ZVec3 point = TargetPoint();
    ZVec3 away{feet.x - point.x, 0.0f, feet.z - point.z};
    const float length = ZVec3::Length(away);
    // Standing on the target gives no direction, and the scale below would divide by zero; he then
    // stays where he is.
    if (length > 1e-3f) {
      ZVec3::Scale(away, 1.0f / length);
      ZMat3 rotation;
      ZMat3::SetFromDirection(rotation, &away, nullptr);
      // Keeps him on the side he came from and at his own height. With the target at x 0, z 0 and
      // his feet at 30, 40 the length is 50, and he stands at 0.6 and 0.8 times kStandOff.
      const ZVec3 stand{point.x + away.x * kStandOff, feet.y, point.z + away.z * kStandOff};
      player.AdvanceRootMotion(rotation, stand, kAlignFrames);
    }
  }
  return true;
}

bool ZVelmorActionPlaceItemToPos::OnAnimationEvent() {
  if (!m_bDone) SetDown();
  return false;
}

// Called by the callback or directly by Begin. The item first leaves the hand and is released in
// front of the player, then moves to its exact place, and only after that are the watch, the spot
// and the bomb place told.
void ZVelmorActionPlaceItemToPos::SetDown() {
  m_bDone = true;
  ZVelmor3& player = *m_pPlayer;
  ZItem* item = Item();
  ZGEOM* target = GetGeomFromRef(m_rTarget);
  // The target may have gone since Begin, which matters only when its transform is needed.
  if (!item || (!m_bExplicitTransform && !target)) {
    Log("Player: the item or the place to set it down went away; nothing is set down\n");
    return;
  }
  if (item == player.GetRightHandItem())
    player.DetachRightHandItem();
  else if (item == player.GetLeftHandItem())
    player.DetachLeftHandItem();
  player.PlaceItemInFront(item, false, 0);
  player.OnItemReleased(item);
  if (ZOSD* hud = CurrentHud()) hud->HideHeldItem(m_rItem);
  if (m_bExplicitTransform) {
    // Replaces the position PlaceItemInFront gave, so it must follow that call.
    item->SetWorldTransform(m_TargetRotation, m_vTargetPosition);
  } else {
    ZMat3 rotation;
    ZVec3 position;
    target->GetWorldTransform(rotation, position);
    item->SetWorldTransform(rotation, position);
  }
  item->SetActionEnabled(m_nActionEnable != 0);
  if (ZItemWatch* watch = FindItemWatch(item)) watch->NotifyPutAway(&player);
  // The target is looked up here even with an explicit transform and may then be null, as in
  // Begin.
  if (ZPlaceItemToPos* spot = FindPlaceItemToPos(target)) spot->TakeItem(m_rItem);
  if (item->IsKindOf<ZWQ3ItemBomb>())
    if (ZPlaceBomb* place = FindPlaceBomb(GetGeomFromRef(static_cast<ZWQ3ItemBomb*>(item)->m_rBombPlace)))
      place->m_rBomb = m_rItem;
}

void ZVelmorActionPlaceItemToPos::OnEnd() {
  if (!m_bStarted || !m_pPlayer) return;
  m_pPlayer->UnlockControls();
  // The operation is told only if an action type was set and its object still exists. The item is
  // resolved again for the call and may be null by now.
  if (m_nActionType == kNoActionType) return;
  if (ZGEOM* operation = GetGeomFromRef(m_rOperationGeom)) m_pPlayer->OnItemPlaced(m_nActionType, operation, Item());
}

}  // namespace vq
