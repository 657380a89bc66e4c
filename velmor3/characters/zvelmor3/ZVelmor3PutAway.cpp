// The player's hands: freeing them (putting items away, dropping what may not be stowed),
// storing items in the inventory, dropping, the rounds carried for a weapon, and the
// bookkeeping when items come into or leave the hands. Item movements that take time are the
// character's item actions, queued behind the player's running action.
#include <cstdint>

#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "common/basic/ZLog.h"
#include "engine/geomsextend/items/ZItem.h"
#include "engine/geomsextend/items/ZItemTemplateAmmo.h"
#include "engine/geomsextend/items/ZItemTemplateWeapon.h"
#include "engine/geomsextend/items/ZItemWeapon.h"
#include "engine/zstdlib/text/ZMessageId.h"
#include "velmor3/background/itemwatch/ZItemWatch.h"
#include "velmor3/background/placing/ZPlaceBomb.h"
#include "velmor3/characters/zvelmor3/ZVelmor3.h"
#include "velmor3/gui/ZOSD.h"
#include "velmor3/items/ZWQ3ItemContainer.h"
#include "velmor3/items/ZWQ3ItemWeapon.h"
#include "velmor3/levelcontrol/ZWQ3LevelControl.h"
#include "velmor3/velmor3/ZWQ3GameData.h"

namespace vq {

namespace velmor3putaway {

// OnItemReleased, OnItemTaken and DropItem all compare HandItemType with this value, so the list
// of placed bombs stays right only while the three agree on it.
constexpr std::int32_t kTypeRemoteBomb = 8;
ZMessageId RemoveTriggerLine("RemoveTriggerLine");

}  // namespace velmor3putaway


// Runs whenever an item leaves the hands, be it dropped or stowed; StoreItemInInventory calls it
// too and then takes back the placed-bomb entry made here.
void ZVelmor3::OnItemReleased(ZItem* item) {
  // A remote bomb let go of is one he placed (AddPlacedBomb takes only bombs).
  if (item && HandItemType(item) == velmor3putaway::kTypeRemoteBomb) AddPlacedBomb(item);
  ZWQ3GameData* data = ZWQ3GameData::Get();
  if (ZWQ3LevelControl* level = data ? data->m_pLevelControl : nullptr) level->OnItemDropped(item);
  m_bSeenStateDirty = true;
  // Those who see him learn at once that his hands are emptier.
  UpdateSeenStateFlags();
  // Has to follow UpdateSeenStateFlags, because the message carries m_nSeenFlags1 and
  // m_nSeenFlags2 as they stand at this moment.
  SendSeenStateToSeers();
}

// The counterpart of OnItemReleased: a bomb picked up again leaves the placed list. Here the seen
// state is only marked dirty, not recomputed or sent at once.
void ZVelmor3::OnItemTaken(ZItem* item) {
  if (item && HandItemType(item) == velmor3putaway::kTypeRemoteBomb) {
    RemovePlacedBomb(GetRefFromGeom(item));
    if (velmor3putaway::RemoveTriggerLine.Id()) SendMessageTo(item, velmor3putaway::RemoveTriggerLine.Id(), 0);
  }
  ZWQ3GameData* data = ZWQ3GameData::Get();
  if (ZWQ3LevelControl* level = data ? data->m_pLevelControl : nullptr) level->OnItemPickedUp(item);
  if (ZItemWatch* watch = FindItemWatch(item)) watch->NotifyTakenOut(this);
  m_bSeenStateDirty = true;
}

// Release comes first, then the change of holder, then the state and the HUD. The ref is taken up
// front so that the item can be looked up again after those calls.
void ZVelmor3::StoreItemInInventory(ZItem* item) {
  if (!item) return;
  const ZGEOMREF ref = GetRefFromGeom(item);
  OnItemReleased(item);
  // An item already listed is not added twice; it only gets the player as its holder again if it
  // names another.
  if (!ContainsItem(ref))
    AddItem(ref);
  else if (item->GetHolderRef() != GetRefFromGeom(this))
    item->SetHolder(GetRefFromGeom(this), m_pBaseGeom->GetParentGroup(), true, true);
  // Looks the item up by its ref before it is touched again; if the ref no longer leads to this
  // item, the rest is skipped.
  if (GetGeomFromRef(ref) != item) return;
  // Released into the inventory, a bomb is carried, not placed.
  RemovePlacedBomb(ref);
  item->SetState(IS_NORMAL);
  if (ZOSD* hud = CurrentHud()) hud->HideHeldItem(ref);
}

namespace velmor3putaway {

constexpr std::int32_t kFirstGameAction = 0x10000000;
constexpr std::int32_t kActionThrow = 0x10000004;
constexpr std::int32_t kActionPutDownSuitcase = 0x10000022;
constexpr std::int32_t kActionPutDownBox = 0x1000003B;
// Item types of the boxes set down rather than dropped.
constexpr std::int32_t kBoxTypes[] = {99, 110, 264};
// While this stance bit is set, DropItem lets a suitcase or box fall instead of starting the
// set-down action.
constexpr std::uint32_t kStanceNoSetDown = 0x400;

}  // namespace velmor3putaway

// An action of this type that is already active counts as success, so asking again while it waits
// does not queue a second one.
bool ZVelmor3::StartItemActionUnlessQueued(std::int32_t actionType, ZGEOMREF item) {
  if (IsActionActive(actionType)) return true;
  return DoItemAction(actionType, item);
}

bool ZVelmor3::StartGameActionUnlessQueued(std::int32_t actionId) {
  if (IsActionActive(actionId)) return true;
  ZLnkAction* action = CreateAction(actionId);
  if (!action) return false;
  StartAction(action);
  return true;
}

// True means that the hand is empty or that an action to empty it is active or was accepted, so
// the item may still be in the hand on return.
bool ZVelmor3::PutAwayRight(bool allowSwap) {
  if (m_bItemStoredRight) return true;
  if (IsActionActive(kActDropRight) || IsActionActive(velmor3putaway::kActionThrow)) return false;
  if (HasDualWeapons()) PutAwayDual(false);
  m_bSeenStateDirty = true;
  ZItem* item = GetRightHandItem();
  if (!item) return true;
  // With a body in tow, DropItem ends the drag and leaves the item alone; the item itself is dealt
  // with below.
  if (IsTwoHanded(item) && GetDraggedBody() != 0) DropItem(nullptr);
  // What cannot be stowed is dropped, except a weapon that may swap into an empty left hand. A
  // storable item goes to the inventory.
  if (IsNotStorable(item)) {
    if (allowSwap && !GetLeftHandItem() && item->IsKindOf<ZItemWeapon>())
      return StartItemActionUnlessQueued(kActSwap, 0);
    return StartItemActionUnlessQueued(kActDropRight, 0);
  }
  return StartItemActionUnlessQueued(kActPutRight, 0);
}

bool ZVelmor3::PutAwayLeft(bool allowSwap, bool noSuitcaseAction) {
  if (m_bItemStoredLeft) return true;
  if (IsActionActive(kActDropLeft)) return false;
  if (HasDualWeapons() && IsCustomPistolGeom(GetLeftHandWeapon())) PutAwayDual(false);
  m_bSeenStateDirty = true;
  ZItem* item = GetLeftHandItem();
  if (!item) return true;
  // Unlike the right hand, where only a two-handed item matters, anything in the left hand ends
  // the drag.
  if (GetDraggedBody() != 0) EndDrag(nullptr);
  // With noSuitcaseAction set, a suitcase goes through the storable test below like any other
  // item.
  if (IsSuitcase(item, false) && !noSuitcaseAction) return StartGameActionUnlessQueued(velmor3putaway::kActionPutDownSuitcase);
  if (!IsNotStorable(item)) return StartItemActionUnlessQueued(kActPutLeft, 0);
  if (allowSwap && !GetRightHandItem()) return StartItemActionUnlessQueued(kActSwap, 0);
  return StartItemActionUnlessQueued(kActDropLeft, 0);
}

bool ZVelmor3::PutAwayBoth() {
  // Both results are fetched before they are combined; a direct && would skip the left hand
  // whenever the right one fails.
  const bool right = PutAwayRight(false);
  const bool left = PutAwayLeft(false, false);
  return right && left;
}

void ZVelmor3::EmptyHands() { PutAwayBoth(); }

// Stows the right-hand item within this call, without queuing an item action. False means that the
// hand was empty or the item did not survive the storing.
bool ZVelmor3::StoreRightNow(bool tellItemWatch) {
  if (m_bItemStoredRight) return m_bItemStoredRight;
  if (HasDualWeapons()) {
    // The partner's ref is kept before the pair is broken up, since it is what goes into the right
    // hand afterwards.
    const ZGEOMREF partner = m_pDualPartner;
    PutAwayDual(true);
    if (GetGeomFromRef(partner)) AttachToRightHand(partner);
  }
  ZItem* item = GetRightHandItem();
  if (!item) return false;
  const ZGEOMREF ref = GetRefFromGeom(item);
  AttachToRightHand(0);
  StoreItemInInventory(item);
  if (GetGeomFromRef(ref) != item) return false;
  if (ZOSD* hud = CurrentHud()) hud->HideHeldItem(ref);
  if (tellItemWatch)
    if (ZItemWatch* watch = FindItemWatch(item)) watch->NotifyPutAway(this);
  // From here on PutAwayRight and StoreRightNow return true at once, until the flag is cleared
  // elsewhere.
  m_bItemStoredRight = true;
  return true;
}

// Handles one case per call: a dragged body is let go first, then a dual pair is resolved, and
// only then does the hand holding the item decide which action starts.
void ZVelmor3::DropItem(ZItem* item) {
  if (IsBusyWithGameAction() || !CanUseHandItem(item)) return;
  if (item) OnItemReleased(item);
  if (GetDraggedBody() != 0) {
    EndDrag(nullptr);
    return;
  }
  if (HasDualWeapons()) {
    if (IsSuitcase(GetLeftHandItem(), false)) {
      DropDualPair();
      return;
    }
    // For a pair, the partner replaces the item passed in. Once attached to the right hand, it
    // takes the right-hand branch below.
    const ZGEOMREF partner = m_pDualPartner;
    PutAwayDual(true);
    ZGEOM* geom = GetGeomFromRef(partner);
    if (!geom || !geom->IsKindOf<ZItem>()) return;
    item = static_cast<ZItem*>(geom);
    AttachToRightHand(partner);
    item->SetState(IS_NORMAL);
  }
  if (!item) return;
  // A bomb dropped at a bomb place takes that place as its own, and the place, free till
  // now, holds it once it lies on the ground (so no second bomb is offered there).
  if (m_pBombSpot != 0 && item->IsKindOf<ZWQ3ItemBomb>() && HandItemType(item) == velmor3putaway::kTypeRemoteBomb &&
      (item == GetLeftHandItem() || item == GetRightHandItem())) {
    static_cast<ZWQ3ItemBomb*>(item)->m_rBombPlace = m_pBombSpot;
    if (ZPlaceBomb* place = FindPlaceBomb(GetGeomFromRef(m_pBombSpot)); place && place->CanPlaceBomb())
      place->m_rBomb = GetRefFromGeom(item);
  }
  if (item == GetLeftHandItem()) {
    // A drop or put-away already active for this hand will empty it, so no second action is
    // started.
    if (IsActionActive(kActDropLeft) || IsActionActive(kActPutLeft)) return;
    if (IsSuitcase(item, false) && !IsRunning() && !(m_nStanceFlags & velmor3putaway::kStanceNoSetDown))
      StartGameActionUnlessQueued(velmor3putaway::kActionPutDownSuitcase);
    else
      DoItemAction(kActDropLeft, 0);
  } else if (item == GetRightHandItem()) {
    if (IsActionActive(kActDropRight) || IsActionActive(kActPutRight)) return;
    bool box = false;
    if (item->IsKindOf<ZWQ3ItemContainer>())
      for (std::int32_t type : velmor3putaway::kBoxTypes) box = box || HandItemType(item) == type;
    if (box && !(m_nStanceFlags & velmor3putaway::kStanceNoSetDown))
      StartGameActionUnlessQueued(velmor3putaway::kActionPutDownBox);
    else
      DoItemAction(kActDropRight, 0);
  }
}

// Unlimited rounds also cover a null weapon and one without an ammunition template; 0 means that
// ammunition is needed but none is carried.
std::int32_t ZVelmor3::GetAmmoForWeapon(ZItemWeapon* weapon) {
  if (ZItemWeapon::IsInfiniteAmmo()) return kUnlimitedRounds;
  const ZItemTemplateWeapon* templ = weapon ? weapon->GetWeaponTemplate() : nullptr;
  if (!templ || !templ->GetAmmoTemplate(0)) return kUnlimitedRounds;
  const ZItemAmmo* ammo = FindAmmoForWeapon(weapon);
  return ammo ? std::int32_t(ammo->GetRounds()) : 0;
}

void ZVelmor3::SetAmmoForWeapon(ZItemWeapon* weapon, std::int32_t rounds) {
  // Negative counts become 0 before the cast; -1 would otherwise turn into 4294967295 rounds.
  if (ZItemAmmo* ammo = FindAmmoForWeapon(weapon)) ammo->SetRounds(std::uint32_t(rounds > 0 ? rounds : 0));
}

// The search goes by the ammunition's item type, so weapons whose ammunition has the same type
// draw on the same carried item.
ZItemAmmo* ZVelmor3::FindAmmoForWeapon(const ZItemWeapon* weapon) {
  const ZItemTemplateWeapon* templ = weapon ? weapon->GetWeaponTemplate() : nullptr;
  const ZItemTemplateAmmo* ammoTemplate = templ ? templ->GetAmmoTemplate(0) : nullptr;
  if (!ammoTemplate || !GetItemList()) return nullptr;
  ZItem* carried = FindItemByType(GetGeomItemType(ammoTemplate));
  return carried && carried->IsKindOf<ZItemAmmo>() ? static_cast<ZItemAmmo*>(carried) : nullptr;
}

bool ZVelmor3::AddWeaponAmmo(ZItemWeapon* picked, ZItemWeapon* carried) {
  ZItemAmmo* ammo = FindAmmoForWeapon(carried ? carried : picked);
  if (!picked || !ammo) {
    Log("Player: the rounds of a picked weapon have no ammunition item to go to; they stay in it");
    return false;
  }
  // With 20 rounds carried and 7 in the clip, the ammunition item ends at 27 and the clip at 0.
  // Emptying the clip keeps those 7 from being counted twice.
  ammo->SetRounds(ammo->GetRounds() + picked->m_RoundsInClip);
  picked->SetRoundsInClip(0);
  return true;
}

// An id of 0, meaning no action, lies below the limit, while the throw at 0x10000004 lies above it
// and blocks DropItem.
bool ZVelmor3::IsBusyWithGameAction() const { return GetCurrentActionId() >= velmor3putaway::kFirstGameAction; }

}  // namespace vq
