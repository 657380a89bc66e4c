// The player puts an item into a container, or takes it out (see the header).
#include "velmor3/characters/zvelmor3actions/items/ZWQ3PlaceAction.h"

#include "common/basic/ZLog.h"
#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/geomsextend/animation/controller/ActiveAnimation.h"
#include "engine/geomsextend/animation/database/ZAnimHeader.h"
#include "engine/geomsextend/animation/linked/ZLNKOBJ.h"
#include "engine/geomsextend/items/ZItemContainer.h"
#include "engine/geomsextend/items/ZItemTemplateWeapon.h"
#include "engine/geomsextend/items/ZItemWeapon.h"
#include "velmor3/background/inventory/CInventory.h"
#include "velmor3/background/itemwatch/ZItemWatch.h"
#include "velmor3/characters/zvelmor3/ZVelmor3.h"
#include "velmor3/gui/ZOSD.h"
#include "velmor3/items/ZWQ3Item.h"
#include "velmor3/items/ZWQ3ItemWeapon.h"
#include "velmor3/levelcontrol/ZWQ3LevelControl.h"
#include "velmor3/velmor3/ZWQ3GameData.h"

namespace vq {

namespace placeaction {

// The player's pelvis, the bone a reach is measured from.
constexpr int kReachReferenceChannel = 2;

// Lets the log lines name a target that may already have gone.
const char* NameOf(ZGEOM* geom) { return geom ? geom->GetBaseGeom()->GetDisplayName() : "(gone)"; }

}  // namespace placeaction

// Picks one 45-frame part of the reach animation and the frame in it where the item changes over.
// The height is that of the bone above the target, so a negative value is a target above it: -20
// plays 135 to 180 with the callback at 156. A border value belongs to the next part: exactly 5
// plays 45 to 90.
ZReachWindow ReachWindowForHeight(float h) {
  if (h < -15.0f) return {135.0f, 180.0f, 156.0f};
  if (h < 5.0f) return {90.0f, 135.0f, 113.0f};
  if (h < 30.0f) return {45.0f, 90.0f, 68.0f};
  return {0.0f, 45.0f, 20.0f};
}

float ReachHeightOf(ZVelmor3& player, const ZVec3& point) {
  ZMat3 rotation;
  ZVec3 origin, local;
  player.GetBaseGeom()->GetWorldTransform(rotation, origin);
  ZVec3::Sub(local, point, origin);
  // The offset is turned into the player's space so that both heights are measured along his own
  // up axis.
  ZMat3::InvRotateVec(local, local, rotation);
  ZMat3 boneRotation;
  ZVec3 bone{0.0f, kReachReferenceHeight, 0.0f};
  // The default is set again on failure, so nothing the call may have written to the bone is used.
  // With the bone at 100 and the target at 90, the result is 10.
  if (!player.GetChannelBoneTransform(placeaction::kReachReferenceChannel, boneRotation, bone))
    bone = ZVec3{0.0f, kReachReferenceHeight, 0.0f};
  return bone.y - local.y;
}

// The id decides the class: the two "into a hand" ids make the retrieving action, any other id the
// placing one. Item and target are kept as references and looked up at each use.
ZLnkAction* MakePlaceAction(ZVelmor3& player, std::int32_t id) {
  const bool retrieve = id == ZWQ3PlaceAction::kIntoRight || id == ZWQ3PlaceAction::kIntoLeft;
  ZWQ3PlaceAction* action =
      retrieve ? static_cast<ZWQ3PlaceAction*>(new ZWQ3RetrieveAction(id, &player)) : new ZWQ3PlaceAction(id, &player);
  if (!action) return nullptr;
  const ZVelmor3::ActionStart& start = player.m_ActionStart;
  action->m_rItem = start.item;
  action->m_rTarget = start.geoms[0];
  action->m_pReach = start.anims[0];
  action->m_pNear = start.anims[1];
  return action;
}

ZItem* ZWQ3PlaceAction::Item() const {
  ZGEOM* geom = GetGeomFromRef(m_rItem);
  return geom && geom->IsKindOf<ZItem>() ? static_cast<ZItem*>(geom) : nullptr;
}

ZItemContainer* ZWQ3PlaceAction::Container() const {
  ZGEOM* geom = GetGeomFromRef(m_rTarget);
  return geom && geom->IsKindOf<ZItemContainer>() ? static_cast<ZItemContainer*>(geom) : nullptr;
}

// Decides between the near animation and the reach, and compares the target with the hand that the
// item is not using.
bool ZWQ3PlaceAction::IsTargetInOtherHand() const {
  ZGEOM* target = GetGeomFromRef(m_rTarget);
  if (!target || !m_pPlayer) return false;
  const std::int32_t id = GetActionId();
  // From or into the right hand, the container is in the left; and the other way round.
  if (id == kFromRight || id == kIntoRight) return target == m_pPlayer->GetLeftHandItem();
  return target == m_pPlayer->GetRightHandItem();
}

bool ZWQ3PlaceAction::CanStart() {
  ZItem* item = Item();
  ZItemContainer* container = Container();
  if (!item || !container) {
    Log("Player: an item is placed without the item or into \"%s\", which is gone or no container; nothing "
        "starts\n",
        placeaction::NameOf(GetGeomFromRef(m_rTarget)));
    return false;
  }
  // Checked before any animation starts, so he does not reach for a container without room.
  if (container->IsFull()) {
    Log("Player: the container \"%s\" is full; the item is not placed\n", placeaction::NameOf(container));
    return false;
  }
  return true;
}

// Fullness does not matter when taking out; what counts is that the item is in this container.
bool ZWQ3RetrieveAction::CanStart() {
  ZItem* item = Item();
  ZItemContainer* container = Container();
  if (!item || !container) {
    Log("Player: an item is taken out of \"%s\", which is gone or no container, or the item is gone; nothing "
        "starts\n",
        placeaction::NameOf(GetGeomFromRef(m_rTarget)));
    return false;
  }
  if (!container->Contains(m_rItem)) {
    Log("Player: the item is not in the container \"%s\"; nothing is taken out\n", placeaction::NameOf(container));
    return false;
  }
  return true;
}

bool ZWQ3PlaceAction::Begin() {
  if (!m_pPlayer || !CanStart()) return false;
  // Settled once here, before the transfer changes what the hands hold.
  m_bTargetInHand = IsTargetInOtherHand();
  if (m_bTargetInHand && m_pNear) {
    // The callback is added only once the animation plays, since it is that animation's frame that
    // triggers the transfer.
    if (PlayAnimation(m_pNear, 0.0f, -1.0f)) AddFrameCallback(kNearCallbackFrame, 0);
  } else if (!m_bTargetInHand && m_pReach) {
    ZVec3 point;
    // CanStart has just found the target to be a container, so the lookup gives an object here.
    GetGeomFromRef(m_rTarget)->GetWorldPosition(point);
    const ZReachWindow window = ReachWindowForHeight(ReachHeightOf(*m_pPlayer, point));
    if (PlayAnimation(m_pReach, window.first, window.last)) AddFrameCallback(window.callback, 0);
  }
  m_bPlaying = m_pActiveAnimation != nullptr;
  // With no animation to wait for, the item changes over at once; the action still counts as
  // begun, and m_bDone marks it finished.
  if (!m_bPlaying) {
    Transfer();
    m_bDone = true;
  }
  return true;
}

bool ZWQ3PlaceAction::OnAnimationEvent() {
  // Keeps a late callback from moving the item a second time.
  if (m_bDone) return false;
  Transfer();
  // Only an action that plays waits for its animation's end.
  if (!m_bPlaying) m_bDone = true;
  return m_bPlaying;
}

bool ZWQ3PlaceAction::OnAnimationEnded(Animation::ActiveAnimation* animation) {
  // The end of some other animation does not finish this action.
  if (!m_bPlaying || animation != m_pActiveAnimation) return false;
  m_bDone = true;
  return true;
}

void ZWQ3PlaceAction::Transfer() {
  ZVelmor3& player = *m_pPlayer;
  ZItem* item = Item();
  ZItemContainer* container = Container();
  // Checked again although CanStart did so, because either object can disappear while the
  // animation runs up to the callback.
  if (!item || !container) {
    Log("Player: the item or the container \"%s\" went away; nothing is placed\n",
        placeaction::NameOf(GetGeomFromRef(m_rTarget)));
    return;
  }
  const ZGEOMREF ref = m_rItem;
  // A message id of zero is skipped. The inventory gives the item up before the hand does, so both
  // have let go when the container gets it.
  if (std::uint16_t remove = RemoveItemFromInventoryMessage()) player.HandleMessage(remove, ref, &player);
  if (item == player.GetRightHandItem()) {
    // The HUD's held item is cleared for the right hand alone; an item in neither hand skips both
    // branches.
    if (ZOSD* hud = CurrentHud()) hud->HideHeldItem(ref);
    player.DetachRightHandItem();
  } else if (item == player.GetLeftHandItem()) {
    player.DetachLeftHandItem();
  }
  item->SetState(IS_NORMAL);
  container->Insert(ref, false);
  // A pending insertion counts as taken in, even though the container does not list the item yet.
  // Otherwise the failure returns before the level control and the watch are told, by which time
  // the item has already left the hand.
  if (!container->Contains(ref) && container->GetPendingCount() == 0) {
    Log("Player: the container \"%s\" did not take the item in\n", placeaction::NameOf(container));
    return;
  }
  // A remote bomb put away in a container is one he placed.
  player.AddPlacedBomb(item);
  if (ZWQ3LevelControl* level = CurrentLevelControl()) level->OnItemPlaced(item);
  if (ZItemWatch* watch = FindItemWatch(item)) watch->NotifyPutAway(&player);
}

void ZWQ3RetrieveAction::Transfer() {
  ZVelmor3& player = *m_pPlayer;
  ZItem* item = Item();
  ZItemContainer* container = Container();
  // Contains is asked again because the item may have left the container since the action began.
  if (!item || !container || !container->Contains(m_rItem)) {
    Log("Player: the item or the container \"%s\" went away; nothing is taken out\n",
        placeaction::NameOf(GetGeomFromRef(m_rTarget)));
    return;
  }
  const ZGEOMREF ref = m_rItem;
  const bool intoRight = GetActionId() == kIntoRight;
  // Removed from the container before it goes into the hand, so it is not held in two places.
  container->Remove(ref);
  player.RemovePlacedBomb(ref);

  // A weapon of a kind he carries already adds its rounds to the carried one, which comes
  // into the hand instead.
  ZItem* carried = nullptr;
  if (item->IsKindOf<ZWQ3ItemWeapon>()) {
    auto* weapon = static_cast<ZWQ3ItemWeapon*>(item);
    const ZItemTemplateWeapon* templ = weapon->GetWeaponTemplate();
    const std::int32_t type = weapon->GetItemType();
    // Merging needs a template with ammunition and a nonzero item type, so a weapon without rounds
    // is taken out as an item of its own.
    ZItem* same = templ && templ->GetAmmoTemplate(0) && type != 0 ? player.FindItemByType(type) : nullptr;
    // The same object does not count as the carried one; otherwise it would be given its own
    // rounds and then hidden.
    if (same && same != item && same->IsKindOf<ZItemWeapon>()) carried = same;
  }
  if (carried) {
    player.AddWeaponAmmo(static_cast<ZItemWeapon*>(item), static_cast<ZItemWeapon*>(carried));
    // Once its rounds are handed over, the weapon from the container is taken out of play: no
    // actions, no holder, disabled and hidden.
    item->SetActionEnabled(false);
    item->SetHolder(0, nullptr, false, false);
    item->GetBaseGeom()->Disable();
    item->SetState(IS_HIDE);
    // The carried weapon is held by the player again and put in his group before a hand takes it.
    carried->SetHolder(GetRefFromGeom(&player), player.GetBaseGeom()->GetParentGroup(), true, true);
    if (intoRight)
      player.TakeInRightHand(carried, true);
    else
      player.TakeInLeftHand(carried, true);
    player.ShowHeldItem(carried);
  } else {
    // Only an item that was not merged enters the inventory; the carried one is already his.
    if (std::uint16_t add = AddItemToInventoryMessage()) player.HandleMessage(add, ref, &player);
    if (intoRight)
      player.TakeItemInFirstHand(item);
    else
      player.TakeItemInSecondHand(item);
    item->SetState(IS_SHOW);
    if (ZVelmor3::HandItemType(item) == kItemTypeSniperRifle) {
      ZGEOMREF modelRef = 0;
      if (item->IsKindOf<ZWQ3ItemWeapon>()) modelRef = static_cast<ZWQ3ItemWeapon*>(item)->m_rModel;
      if (item->IsKindOf<ZWQ3Item>()) modelRef = static_cast<ZWQ3Item*>(item)->m_rModel;
      if (ZLNKOBJ* model = ItemModelOf(modelRef)) {
        if (const Animation::Header* anim = model->GetAnimationByName(kSniperRetrieveAnimation)) {
          // The last two frames are enough to bring the model to its end pose: with 30 frames,
          // last is 29 and it plays from 27 to 29.
          const float last = float(anim->m_nFrames - 1);
          model->PlayAnimation(anim, playflags::kStopSameKind, last - 2.0f, last, 1.0f);
        }
      }
    }
    if (ZOSD* hud = CurrentHud()) hud->ShowHeldItem(ref);
  }
  // Both notices name the item that left the container, even when the carried weapon is the one
  // now in the hand.
  if (ZWQ3LevelControl* level = CurrentLevelControl()) level->OnItemRetrieved(item);
  if (ZItemWatch* watch = FindItemWatch(item)) watch->NotifyTakenOut(&player);
}

}  // namespace vq
