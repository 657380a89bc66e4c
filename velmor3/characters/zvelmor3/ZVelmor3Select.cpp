// The player choosing, taking and reloading items. A choice from the HUD or the inventory
// (SelectItem) and an item from the world (TakeItem) are outside input: references that name
// no carried item are refused with a log line. Every item movement is an item action queued
// behind the running one; an action of an id already queued is not queued twice.
#include <algorithm>
#include <cstdint>
#include <string_view>

#include "common/basic/ZAssert.h"
#include "common/basic/ZLog.h"
#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/geomsextend/actor/ZActor.h"
#include "engine/geomsextend/items/ZItem.h"
#include "engine/geomsextend/items/ZItemContainer.h"
#include "engine/geomsextend/items/ZItemTemplate.h"
#include "engine/geomsextend/items/ZItemTemplateAmmo.h"
#include "engine/geomsextend/items/ZItemTemplateWeapon.h"
#include "engine/geomsextend/items/ZItemWeapon.h"
#include "engine/zstdlib/containers/ZRefTab.h"
#include "velmor3/background/inventory/CInventory.h"
#include "velmor3/camera/ZWQ3Camera.h"
#include "velmor3/characters/zvelmor3/ZVelmor3.h"
#include "velmor3/characters/zvelmor3movement/ZWQ3MovementIds.h"
#include "velmor3/items/ZWQ3ItemWeapon.h"
#include "velmor3/levelcontrol/ZWQ3LevelControl.h"
#include "velmor3/velmor3/ZWQ3GameData.h"

namespace vq {

namespace velmor3select {

constexpr std::int32_t kTypePistolPickup = 3;
constexpr std::int32_t kTypeSniperRifle = 4;
constexpr std::int32_t kTypePainkillers = 265;
constexpr std::int32_t kTypeBinoculars = 266;
constexpr std::int32_t kTypeAdrenaline = 267;
constexpr std::int32_t kActionRetrieveRight = 0x10000020;
constexpr std::int32_t kActionPlaceRight = 0x1000001E;
constexpr std::int32_t kActionPlaceLeft = 0x1000001F;
// Hand actions during which nothing is chosen or dropped: the item actions up to the swap and
// the place, retrieve and key-card actions.
constexpr std::int32_t kHandGameActions[] = {0x1000001E, 0x1000001F, 0x10000020, 0x10000021, 0x1000000F};

ZItem* ItemOf(ZGEOMREF ref) {
  ZGEOM* geom = GetGeomFromRef(ref);
  return geom && geom->IsKindOf<ZItem>() ? static_cast<ZItem*>(geom) : nullptr;
}

bool IsWeapon(const ZItem* item) { return item && item->IsKindOf<ZItemWeapon>(); }

// The name of the item's template; empty without one.
std::string_view TemplateName(const ZItem* item) {
  const ZItemTemplate* templ = item ? item->GetTemplate() : nullptr;
  const char* name = templ ? templ->GetBaseGeom()->GetName() : nullptr;
  return name ? std::string_view(name) : std::string_view();
}

// The first item of a case's contents; null for an empty case or no container.
ZItem* CaseContent(ZItem* item) {
  if (!item || !item->IsKindOf<ZItemContainer>()) return nullptr;
  REFTAB* contents = static_cast<ZItemContainer*>(item)->GetContents();
  return contents && contents->GetCount() > 0 ? ItemOf(ZGEOMREF(contents->GetAt(0))) : nullptr;
}

}  // namespace velmor3select


// Whether a hand action runs: the item actions 3 to 11, or a place, retrieve or key-card
// action. Reloads do not count, nor (unlike IsBusyWithAction) do actions still waiting in the
// queue: an item chosen while the right hand's get-out waits goes to the left hand.
static bool IsBusyWithHandAction(const ZVelmor3& player) {
  const std::int32_t running = player.GetCurrentActionId();
  if (running >= ZLNKWHANDS::kActPickupLeft && running <= ZLNKWHANDS::kActSwap) return true;
  for (std::int32_t id : velmor3select::kHandGameActions)
    if (running == id) return true;
  return false;
}

bool ZVelmor3::SelectInventoryItem(ZGEOMREF ref) {
  if (m_RequestPair[0] != 0 || IsBusyWithHandAction(*this)) return false;
  if (ref == 0) return PutAwayBoth();
  ZItem* item = velmor3select::ItemOf(ref);
  ZItem* right = GetRightHandItem();
  ZItem* left = GetLeftHandItem();
  if (!item || (!ContainsItem(ref) && item != right && item != left)) {
    Log("Player: the item 0x%08X to select is no item he carries; nothing is selected", unsigned(ref));
    return false;
  }
  const std::int32_t type = HandItemType(item);
  if (type == velmor3select::kTypeBinoculars) {
    if (GetMovementModeId() != wq3movement::kPrimaryMove || !m_pCamera) return false;
    if (GetDraggedBody() != 0) EndDrag(nullptr);
    m_pCamera->PushCameraMode(WQ3CAM_BINOCULARS);
    return true;
  }
  if (type == velmor3select::kTypePainkillers || type == velmor3select::kTypeAdrenaline) {
    const bool temporary = type == velmor3select::kTypeAdrenaline;
    AddHealth(m_fMaxHealth * (temporary ? 0.25f : 0.5f), temporary);
    SendMessageTo(this, RemoveItemFromInventoryMessage(), ref);
    return true;
  }
  if (m_pCamera && m_pCamera->GetCurrentMode() == WQ3CAM_BINOCULARS) {
    Log("Player: an item is selected in the binocular view; nothing is selected");
    return false;
  }
  StopAim(0.0f, nullptr);
  if (HasDualWeapons()) PutAwayDual(false);
  // Compared as a whole name: a shorter template name never matches by its first bytes.
  if (velmor3select::TemplateName(item) == "GuidanceSystem") return false;

  right = GetRightHandItem();
  left = GetLeftHandItem();
  const bool twoHanded = IsTwoHanded(item);
  if (IsSuitcase(left, false)) {
    if (item == left) {
      if (!IsSuitcase(item, true)) return false;
      ZItem* content = velmor3select::CaseContent(item);
      if (!content) {
        Log("Player: the rifle case to unpack holds nothing");
        return false;
      }
      const bool sniper = HandItemType(content) == velmor3select::kTypeSniperRifle;
      // With room found on the floor he opens the case there (after a turn when he must face
      // away from it) once the use is confirmed; without, the content comes out by hand.
      m_bRifleCasePlacementPending = false;
      if (MakeRoomForCase(sniper, false)) {
        Log("Player: opens the rifle case on the floor once the use is confirmed");
        m_UseItemRequest = UseItemRequest{true, false, ref, GetRefFromGeom(content)};
        return true;
      }
      PutAwayRight(false);
      ActionStart start;
      start.id = velmor3select::kActionRetrieveRight;
      start.item = GetRefFromGeom(content);
      start.geoms[0] = ref;
      start.flag = sniper;
      return StartGameAction(start);
    }
    if (velmor3select::IsWeapon(item) && type == velmor3select::kTypePistolPickup) return TakeDualPair(static_cast<ZItemWeapon*>(item), false);
    PutAwayRight(false);
    return StartItemActionUnlessQueued(kActGetRight, ref);
  }

  if (twoHanded && GetDraggedBody() != 0) EndDrag(nullptr);
  if (item == right) return false;
  if (item == left && velmor3select::IsWeapon(item)) {
    PutAwayRight(true);
    return StartItemActionUnlessQueued(kActSwap, 0);
  }
  if (right) {
    if (IsNotStorable(right)) {
      const bool swap = velmor3select::IsWeapon(right) && !left && !twoHanded;
      StartItemActionUnlessQueued(swap ? kActSwap : kActDropRight, 0);
    } else {
      StartItemActionUnlessQueued(kActPutRight, 0);
    }
  }
  if (type == velmor3select::kTypePistolPickup && velmor3select::IsWeapon(item)) return TakeDualPair(static_cast<ZItemWeapon*>(item), false);
  left = GetLeftHandItem();
  if (!IsActionActive(kActGetRight)) {
    if (twoHanded && left && left != item) StartItemActionUnlessQueued(IsNotStorable(left) ? kActDropLeft : kActPutLeft, 0);
    return DoItemAction(kActGetRight, ref);
  }
  if (GetDraggedBody() != 0) EndDrag(nullptr);
  return DoItemAction(kActGetLeft, ref);
}

std::int32_t ZVelmor3::TakeDualPairFromWorld(ZItemWeapon* pickup) {
  if (!pickup) return 0;
  if (!GetRightHandItem()) return 5;
  if (!PutAwayBoth()) return 7;
  m_bHideHandsLayer = 1;
  return 4;
}

std::int32_t ZVelmor3::TakeItem(ZItem* item) {
  if (!item) {
    Log("Player: no item to take");
    return 0;
  }
  if (IsInteractionBlocked() || !CanUseHandItem(nullptr) || IsActionActive(kActPickupLeft) ||
      IsActionActive(kActPickupRight))
    return 0;
  const ZGEOMREF ref = GetRefFromGeom(item);
  const ZItemTemplate* templ = item->GetTemplate();
  if (!templ) {
    Log("Player: the item %s to take has no template; it is not taken", item->GetBaseGeom()->GetDisplayName());
    return 0;
  }
  ZWQ3LevelControl* level = CurrentLevelControl();

  if (templ->IsKindOf<ZItemTemplateAmmo>() && item->IsKindOf<ZItemAmmo>()) {
    auto* picked = static_cast<ZItemAmmo*>(item);
    ZItemAmmo* carried = FindAmmoFor(item);
    if (carried && carried != picked) {
      carried->SetRounds(carried->GetRounds() + picked->GetRounds());
      picked->SetRounds(0);
      picked->SetHolder(0, nullptr, true, true);
      if (GetGeomFromRef(ref) == item) item->SetState(IS_HIDE);
    } else {
      item->SetHolder(GetRefFromGeom(this), m_pBaseGeom->GetParentGroup(), true, true);
      if (GetGeomFromRef(ref) == item) item->SetState(IS_HIDE);
    }
    return 0;
  }

  if (templ->IsKindOf<ZItemTemplateWeapon>() && velmor3select::IsWeapon(item)) {
    auto* weapon = static_cast<ZItemWeapon*>(item);
    if (level) level->OnItemPickup(item);
    if (GetGeomFromRef(ref) != item) return 0;
    if (IsPistolPickup(item)) return TakeDualPairFromWorld(weapon);
    ZItem* carried = FindItemByType(HandItemType(item));
    if (carried && carried != item && velmor3select::IsWeapon(carried) && HandItemType(item) != 0) {
      // The same weapon is carried already: its rounds are all the player takes.
      if (!AddWeaponAmmo(weapon, static_cast<ZItemWeapon*>(carried))) return 0;
      ZGEOM* holder = item->GetHolder();
      if (holder && holder != this && holder->IsKindOf<ZActor>()) {
        const std::int8_t state = static_cast<ZActor*>(holder)->GetActorState();
        if (state == 0 || state == 2 || state == 3) item->SetHolder(0, nullptr, true, true);
      }
      if (GetGeomFromRef(ref) == item) item->SetState(IS_HIDE);
      return 0;
    }
    if (IsTwoHanded(item)) {
      const bool keepLeft = IsSuitcase(GetLeftHandItem(), false) || !IsUsableHandItem(GetLeftHandItem());
      const bool freed = keepLeft && GetLeftHandItem() ? PutAwayRight(false) : PutAwayBoth();
      return freed ? 2 : 0;
    }
    return PutAwayRight(true) ? 2 : 0;
  }

  if (templ->GetCarryKind() == IH_NONE) {
    if (velmor3select::IsWeapon(item)) return PutAwayRight(true) ? 2 : 0;
    return 4;
  }
  if (level) level->OnItemPickup(item);
  if (GetGeomFromRef(ref) != item) return 0;
  if (const std::int32_t code = TakeCaseBesideWeapon(item); code >= 0) return code;
  // A case is carried in the left hand, where selecting it opens it and the case actions take
  // it from; the right hand keeps what it holds.
  if (IsSuitcase(item, false)) {
    if (GetLeftHandItem() && !PutAwayLeft(false, false)) return 7;
    return 1;
  }
  // Carried in the hands: a two-handed item needs both, any other the right hand; when the
  // hands cannot be freed the item is stored and the hands keep what they hold.
  if (IsTwoHanded(item)) return PutAwayBoth() ? 2 : 7;
  if (!GetRightHandItem()) return 2;
  return PutAwayRight(true) ? 2 : 7;
}

std::int32_t ZVelmor3::TakeCaseBesideWeapon(ZItem* item) {
  if (!item || !item->IsKindOf<ZItemContainer>() || velmor3select::CaseContent(item)) return -1;
  const ZGEOMREF ref = GetRefFromGeom(item);
  if (IsSuitcase(item, true)) {
    // An empty rifle case takes the long arm in the right hand: it is packed where the case
    // lies. Another weapon leaves the case to be taken as any item.
    ZItemWeapon* weapon = GetRightHandWeapon();
    if (!weapon || (!IsTwoHanded(weapon) && HandItemType(weapon) != velmor3select::kTypeSniperRifle)) return -1;
    StartUseItemOnObject(item, weapon, true);
    return 0;
  }
  if (!IsSuitcase(item, false)) return -1;
  // An empty briefcase takes the one-handed weapon held (the right hand's first): it is put
  // into the case, which then comes into the left hand.
  ZItemWeapon* weapon = GetRightHandWeapon();
  std::int32_t place = velmor3select::kActionPlaceRight;
  if (!weapon || IsTwoHanded(weapon)) {
    weapon = GetLeftHandWeapon();
    place = velmor3select::kActionPlaceLeft;
  }
  if (!weapon || IsTwoHanded(weapon)) return -1;
  if (HasDualWeapons()) return -1;  // a pair goes away whole, not into a case
  ActionStart start;
  start.id = place;
  start.geoms[0] = ref;
  start.item = GetRefFromGeom(weapon);
  if (!StartGameAction(start)) return 0;
  DoItemAction(kActPickupLeft, ref);
  return 0;
}

void ZVelmor3::StartReload(ZItemWeapon* weapon) {
  if (ZWQ3LevelControl* level = CurrentLevelControl()) level->OnItemHandled(weapon);
  if (GetDraggedBody() != 0) EndDrag(nullptr);
  VQ_ASSERT_MSG(weapon && weapon->IsKindOf<ZItemWeapon>(), "ZVelmor3::StartReload: not a weapon");
  if (!weapon || !weapon->IsKindOf<ZItemWeapon>()) return;
  if (GetAmmoForWeapon(weapon) == 0) return;
  const ZGEOMREF ref = GetRefFromGeom(weapon);
  ZItemWeapon* leftWeapon = GetLeftHandWeapon();
  if (HasDualWeapons() && leftWeapon && weapon == GetRightHandItem()) {
    if (DoItemAction(kActReloadRight, ref)) m_bReloadStarted = 1;
    if (DoItemAction(kActReloadLeft, GetRefFromGeom(leftWeapon))) m_bReloadStarted = 1;
    return;
  }
  if (weapon == GetRightHandItem()) {
    // A reload needs the left hand; a case stays in it.
    if (ZItem* left = GetLeftHandItem(); left && !IsSuitcase(left, false)) {
      if (IsTwoHanded(left))
        DropLeftHandItem(0);
      else
        PutAwayLeft(false, true);
    }
    if (IsActionActive(kActReloadRight)) return;
    if (m_pCamera && m_pCamera->GetCurrentMode() == WQ3CAM_SCOPE) {
      m_pCamera->SetCameraMode(WQ3CAM_FIRSTPERSON);
      m_bScopeActive = true;
      m_bViewToggleAllowed = false;
    }
    if (DoItemAction(kActReloadRight, ref)) m_bReloadStarted = 1;
  } else if (weapon == GetLeftHandItem()) {
    if (IsActionActive(kActReloadLeft)) return;
    if (DoItemAction(kActReloadLeft, ref)) m_bReloadStarted = 1;
  }
}

bool ZVelmor3::TakeDualPairFromSuitcase(ZItemWeapon* pickup, bool atOnce) {
  if (!pickup || !IsPistolPickup(pickup)) return false;
  ZItemTemplateWeapon* pistol = FindPairPistolTemplate();
  if (!pistol) {
    Log("Player: no custom pistol template for the pistol pair \"%s\"", pickup->GetBaseGeom()->GetDisplayName());
    return false;
  }
  ZItemWeapon* first = nullptr;
  ZItemWeapon* second = nullptr;
  if (!GetDualWeaponPair(pistol, first, second)) return false;
  PutAwayRight(false);
  if (GetDraggedBody() != 0) EndDrag(nullptr);
  m_pDualPartner = GetRefFromGeom(pickup);
  if (atOnce) {
    AttachToRightHand(GetRefFromGeom(first));
    first->SetState(IS_NORMAL);
  } else {
    DoItemAction(kActGetRight, GetRefFromGeom(first));
  }
  // The left hand holds the case: the first instance takes what the pickup can give it.
  std::int32_t a = 0, b = 0;
  SplitDualAmmo(pickup, first, a, nullptr, b);
  first->SetRoundsInClip(std::uint32_t(a));
  return true;
}

}  // namespace vq
