// The player's small operations on held items: storing a hand's item into the inventory,
// laying the left-hand item down in front of him, taking an item into a hand, the lock-pick
// swap, the script's gun draw and the per-frame aim of the held weapons.
#include <cstdint>
#include <string>

#include "common/basic/ZLog.h"
#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/geomsbase/kinds/ZCAMERA.h"
#include "engine/geomsbase/services/ZSceneServices.h"
#include "engine/geomsextend/items/ZItem.h"
#include "engine/geomsextend/items/ZItemTemplate.h"
#include "engine/geomsextend/items/ZItemWeapon.h"
#include "velmor3/background/itemwatch/ZItemWatch.h"
#include "velmor3/camera/ZWQ3Camera.h"
#include "velmor3/characters/zlnkactionqueue/ZLnkActionQueue.h"
#include "velmor3/characters/zvelmor3/ZVelmor3.h"
#include "velmor3/gui/ZOSD.h"
#include "velmor3/items/ZLaserAim.h"
#include "velmor3/items/ZWQ3ItemWeapon.h"
#include "velmor3/velmor3/ZWQ3GameData.h"

namespace vq {

namespace velmor3hands {

constexpr std::int32_t kActionPickLock = 0x10000005;
constexpr std::int32_t kHandsCustomPistol = 2;
// The value is 32768 + 1, the plain flag below with bit 15 added. It is chosen when the right hand
// holds an item and the left hand is empty.
constexpr std::uint32_t kPullGunFlagsRightOnly = 32769;
constexpr std::uint32_t kPullGunFlags = 1;

}  // namespace velmor3hands


// The hand is emptied before the item goes into the inventory. Detaching runs through this class's
// own AttachToRightHand, which in the first-person view also draws the item's hidden children
// again.
void ZVelmor3::StoreFirstHandItem(ZItem* item) {
  AttachToRightHand(0);
  StoreItemInInventory(item);
}

void ZVelmor3::StoreSecondHandItem(ZItem* item) {
  AttachToLeftHand(0);
  StoreItemInInventory(item);
}

void ZVelmor3::TakeItemInFirstHand(ZItem* item) {
  AttachToHand(GetRightHandIK(), GetRefFromGeom(item));
  ShowHeldItem(item);
}

void ZVelmor3::TakeItemInSecondHand(ZItem* item) {
  AttachToHand(GetLeftHandIK(), GetRefFromGeom(item));
  ShowHeldItem(item);
}

// A null item is accepted, and the result is true in every case, so it tells the caller nothing
// about the item.
bool ZVelmor3::ShowHeldItem(ZItem* item) {
  if (!item) return true;
  // The reference is taken before the state changes. If IS_SHOW makes the item go away, the
  // reference no longer leads to it and IS_NORMAL is skipped; the old pointer is then just
  // compared, not read.
  const ZGEOMREF ref = GetRefFromGeom(item);
  item->SetState(IS_SHOW);
  if (GetGeomFromRef(ref) == item) item->SetState(IS_NORMAL);
  return true;
}

void ZVelmor3::TakeInLeftHand(ZItem* item, bool force) { ZPlayer::TakeInLeftHand(item, force); }

void ZVelmor3::TakeInRightHand(ZItem* item, bool force) { ZPlayer::TakeInRightHand(item, force); }

// Through the scope or the binoculars an attached geom follows the camera geom; in other modes, or
// without a camera, ZPlayer places it. The result is relative to the player: the camera's world
// rotation and its offset from him are both turned back by his own rotation. With him unrotated at
// (100, 0, 0) and the camera at (100, 170, 0), position becomes (0, 170, 0).
bool ZVelmor3::GetAttachedGeomTransform(std::uint32_t geom, ZMat3& rotation, ZVec3& position) {
  const std::int32_t mode = m_pCamera ? m_pCamera->GetCurrentMode() : WQ3CAM_NONE;
  ZCAMERA* camera = (mode == WQ3CAM_SCOPE || mode == WQ3CAM_BINOCULARS) ? m_pCamera->GetCameraGeom() : nullptr;
  if (!camera) return ZPlayer::GetAttachedGeomTransform(geom, rotation, position);
  ZMat3 mine;
  ZVec3 origin, at;
  ZGEOM::GetWorldTransform(mine, origin);
  camera->GetWorldTransform(rotation, at);
  ZMat3::InvRotateRowsByMat3(rotation, mine);
  ZVec3::Sub(at, at, origin);
  ZMat3::InvRotateVec(position, at, mine);
  return true;
}

// An item already marked as stored counts as success. An empty hand or an item that may not be
// stored gives false and changes nothing. The item is detached and hidden here, without a call to
// StoreItemInInventory.
bool ZVelmor3::StowLeftHandItem() {
  if (m_bItemStoredLeft) return true;
  ZItem* item = GetLeftHandItem();
  if (!item || IsNotStorable(item)) return false;
  AttachToLeftHand(0);
  item->SetState(IS_HIDE);
  if (ZOSD* hud = CurrentHud()) {
    hud->HideWeapon();
    const std::int32_t type = GetGeomItemType(item);
    if (hud->m_nCurrentWeapon != type) hud->m_nCurrentWeapon = type;
  }
  return true;
}

bool ZVelmor3::StowRightHandItem() {
  if (m_bItemStoredRight) return true;
  ZItem* item = GetRightHandItem();
  if (!item || IsNotStorable(item)) return false;
  AttachToRightHand(0);
  item->SetState(IS_HIDE);
  if (ZOSD* hud = CurrentHud()) {
    hud->HideWeapon();
    // The crosshair goes only with a right-hand weapon; the left-hand counterpart leaves it alone.
    if (item->IsKindOf<ZItemWeapon>()) hud->ShowCrosshair(false);
    const std::int32_t type = GetGeomItemType(item);
    if (hud->m_nCurrentWeapon != type) hud->m_nCurrentWeapon = type;
  }
  return true;
}

// False does not mean that the item is still in the hand: once the item is laid down, the result
// is the answer of its item watch, and an item without a watch gives false too.
bool ZVelmor3::DropLeftHandItem(std::uint8_t value) {
  if (m_bItemStoredLeft) return m_bItemStoredLeft;
  ZItem* item = GetLeftHandItem();
  if (!item) return false;
  const ZGEOMREF ref = GetRefFromGeom(item);
  AttachToLeftHand(0);
  PlaceItemInFront(item, true, value);
  // Laying the item down may end its existence, so the reference is resolved again before the HUD
  // and the watch are given anything of it.
  if (GetGeomFromRef(ref) != item) return false;
  // The left hand is empty by now; the HUD keeps its held-item display while the right hand still
  // holds something.
  if (ZOSD* hud = CurrentHud(); hud && !GetRightHandItem()) hud->HideHeldItem(ref);
  ZItemWatch* watch = FindItemWatch(item);
  return watch ? watch->NotifyPutAway(this) : false;
}

bool ZVelmor3::DropRightHandItem(std::uint8_t value) {
  if (m_bItemStoredRight) return m_bItemStoredRight;
  ZItem* item = GetRightHandItem();
  if (!item) return false;
  const ZGEOMREF ref = GetRefFromGeom(item);
  AttachToRightHand(0);
  PlaceItemInFront(item, true, value);
  if (GetGeomFromRef(ref) != item) return false;
  if (ZOSD* hud = CurrentHud(); hud && !GetLeftHandItem()) hud->HideHeldItem(ref);
  ZItemWatch* watch = FindItemWatch(item);
  return watch ? watch->NotifyPutAway(this) : false;
}

void ZVelmor3::SelectItemGeom(ZGEOM* geom) { ZLNKWHANDS::SelectItem(GetRefFromGeom(geom)); }

void ZVelmor3::EndLockPicking() {
  // The swap is skipped when one is already running, so it is not queued twice. The pending mark
  // is cleared either way, and a later RestoreSwappedItem then does nothing.
  if (GetLeftHandWeapon() && m_bSwapPending && !IsActionActive(kActSwap)) DoItemAction(kActSwap, 0);
  m_bSwapPending = false;
  m_pLockPickDoor = 0;
  m_bLockPicking = false;
}

void ZVelmor3::RestoreSwappedItem() {
  // Unlike EndLockPicking, this swaps only into an empty right hand and does not look for a
  // running swap.
  if (GetLeftHandWeapon() && !GetRightHandItem() && m_bSwapPending) DoItemAction(kActSwap, 0);
  m_bSwapPending = false;
}

bool ZVelmor3::BeginPickLockAction(ZGEOM* door) {
  if (!door || IsActionActive(velmor3hands::kActionPickLock)) return false;
  // A dragged body is let go before the action is made, and it stays released even if making the
  // action fails.
  if (GetDraggedBody() != 0) EndDrag(nullptr);
  // The factory's maker reads the door from here.
  m_pLockPickDoor = GetRefFromGeom(door);
  ZLnkAction* action = CreateAction(velmor3hands::kActionPickLock);
  if (!action) {
    // Without an action the door is forgotten again, so no stale reference stays behind.
    m_pLockPickDoor = 0;
    return false;
  }
  StartAction(action);
  return true;
}

// The result has three meanings: the id of an action that already runs, the reference of a
// matching pistol already in a hand (left before right), or 0 when the draw animation was asked
// for. 0 also comes back if that animation is not found.
std::int32_t ZVelmor3::DrawGunForScript() {
  if (const std::int32_t running = GetCurrentActionId(); running != 0) return running;
  if (ZItem* left = GetLeftHandItem(); left && HandItemType(left) == velmor3hands::kHandsCustomPistol)
    return std::int32_t(GetRefFromGeom(left));
  if (ZItem* right = GetRightHandItem(); right && HandItemType(right) == velmor3hands::kHandsCustomPistol)
    return std::int32_t(GetRefFromGeom(right));
  const bool rightOnly = GetRightHandItem() != nullptr && GetLeftHandItem() == nullptr;
  if (const Animation::Header* anim = GetAnimationByName("/Weapon/PullGun_Right"))
    PlayAnimationDefault(anim, rightOnly ? velmor3hands::kPullGunFlagsRightOnly : velmor3hands::kPullGunFlags);
  return 0;
}

void ZVelmor3::StopAim(float seconds, Callback callback) {
  m_bAimActive = 0;
  m_fAimTimer = 0.0f;
  // A game time of 0 or more differs from -1, so the next UpdateHeldWeapons computes the timer
  // afresh even within the same tick.
  m_nAimTimerTicks = -1;
  ZPlayer::StopAim(seconds, callback);
}

void ZVelmor3::UpdateHeldWeapons() {
  // Cleared first, so that each early return below leaves the aim marked inactive.
  m_bAimActive = 0;
  const ZSceneServices* scene = FindSceneServices();
  const std::int32_t ticks = scene ? std::int32_t(scene->GetGameTime()) : 0;
  if (ticks != m_nAimTimerTicks) {
    m_nAimTimerTicks = ticks;
    // The timer holds the game time itself in seconds, not the length of the aim: 2560 ticks give
    // 2.5.
    m_fAimTimer = float(ticks) / 1024.0f;
  }
  if (!m_bAiming) return;
  // With a hostage in his arms the weapons are aimed only while m_bShieldAim is set.
  if (m_pHostage && !m_bShieldAim) return;
  ZItemWeapon* right = GetRightHandWeapon();
  if (!right) return;
  const ZGEOMREF rightRef = GetRefFromGeom(right);
  // The state's own geoms only: the weapon's set-up (UpdateStates of a weapon) would let go of
  // its trigger, and the shot would never come.
  right->SetState(IS_ACTIVATE);
  if (GetGeomFromRef(rightRef) == right) right->ZItem::UpdateStates();
  m_bAimActive = 1;
  // The left gun of a pair aims where the right one does; with a laser sight of its own it
  // aims at the first gun's laser dot.
  ZItemWeapon* left = HasDualWeapons() ? GetLeftHandWeapon() : nullptr;
  if (!left) return;
  const ZGEOMREF leftRef = GetRefFromGeom(left);
  ZVec3 aim = right->GetShotOffsetVector();
  if (IsLaserSightOn(left)) {
    ZVec3 dot;
    if (ZLaserAim* laser = FindLaserAim(); laser && laser->GetDotPosition(dot, 0)) aim = dot;
  }
  left->SetShotOffset(aim);
  left->SetState(IS_ACTIVATE);
  if (GetGeomFromRef(leftRef) == left) left->ZItem::UpdateStates();
}

// The level stores the laser geom's reference as an integer under this name. It is looked up on
// each call, and its kind is checked before the cast, so a missing or different geom gives null.
ZLaserAim* ZVelmor3::FindLaserAim() const {
  const ZSceneServices* scene = FindSceneServices();
  std::int32_t value = 0;
  if (!scene || !scene->FindLevelInt("rLaserAim", value)) return nullptr;
  ZGEOM* geom = GetGeomFromRef(ZGEOMREF(value));
  return geom && geom->IsKindOf<ZLaserAim>() ? static_cast<ZLaserAim*>(geom) : nullptr;
}

bool ZVelmor3::IsLaserSightOn(const ZItemWeapon* weapon) const {
  // m_bLaserOn is the player's own switch, shared by both guns; whether a given gun has a sight
  // comes from its template below. The scope view turns the sight off for both.
  if (!weapon || !m_bLaserOn || m_bScopeActive) return false;
  if (m_pCamera && m_pCamera->GetCurrentMode() == WQ3CAM_SCOPE) return false;
  const ZItemTemplateWeapon* templ = weapon->GetWeaponTemplate();
  return templ && templ->IsKindOf<ZWQ3ItemTemplateWeapon>() &&
         static_cast<const ZWQ3ItemTemplateWeapon*>(templ)->HasLaserSight();
}

// This and GetIKCallbackById are inverses and must change together: a callback added to one needs
// the same id in the other. What neither knows goes to ZPlayer.
int ZVelmor3::GetIKCallbackId(Callback callback) const {
  if (callback == &ZIKTargetOwner::OnAimTargetThunk) return kIKCallbackAimTarget;
  return ZPlayer::GetIKCallbackId(callback);
}

ZIKTargetOwner::Callback ZVelmor3::GetIKCallbackById(int id) const {
  if (id == kIKCallbackAimTarget) return &ZIKTargetOwner::OnAimTargetThunk;
  return ZPlayer::GetIKCallbackById(id);
}

void ZVelmor3::InstallAimTargetCallback() {
  m_AimTarget.SetCallback(&ZIKTargetOwner::OnAimTargetThunk);
}

bool ZVelmor3::HasAimTargetCallback() const {
  return m_AimTarget.GetCallback() == &ZIKTargetOwner::OnAimTargetThunk;
}

}  // namespace vq
