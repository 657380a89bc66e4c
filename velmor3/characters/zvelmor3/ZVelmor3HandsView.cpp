// The player's hands as the view and each frame see them: what the first-person view hides,
// the end of a drag, the drop and throw inputs, the use-item request the GUI confirms, the
// nearest characters and the upper-body hold pose that goes with the held items.
#include <algorithm>
#include <cstdint>

#include "common/basic/ZLog.h"
#include "engine/drawing/renderer/ZRender.h"
#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/geomsbase/geoms/ZSTDOBJ.h"
#include "engine/geomsbase/kinds/ZCAMERA.h"
#include "engine/geomsbase/groups/ZGROUP.h"
#include "engine/geomsextend/hands/ZCharacterVision.h"
#include "engine/geomsextend/items/ZItem.h"
#include "engine/geomsextend/items/ZItemWeapon.h"
#include "engine/system/interface/ZSysInterface.h"
#include "engine/zstdlib/math/ZMath.h"
#include "velmor3/camera/ZWQ3Camera.h"
#include "velmor3/characters/wq3actor/ZWQ3Actor.h"
#include "velmor3/characters/zvelmor3/ZVelmor3.h"
#include "velmor3/characters/zvelmor3movement/ZWQ3MovementIds.h"
#include "velmor3/gui/ZGui.h"
#include "velmor3/levelcontrol/ZWQ3LevelControl.h"
#include "velmor3/velmor3/ZWQ3GameData.h"

namespace vq {

namespace velmor3handsview {

constexpr std::int32_t kActionThrow = 0x10000004;
constexpr std::int32_t kTypeBinoculars = 266;
constexpr std::int32_t kTypeFibreWire = 38;
constexpr std::int32_t kBoxTypes[] = {99, 110, 264};
// Size of the array on the stack that receives the characters found nearby; the list of nearest
// actors is picked from at most this many.
constexpr int kMaxNearbyCandidates = 64;

// Every geom child of the item hidden from the renderer, or drawn again. (A held item's own
// record is already marked excluded by the hand, which only defers its update to after the
// character's bones.)
void HideGeomChildren(ZGEOM* item, bool hidden) {
  // An item that is not a group is left as it is. Only direct children that are standard objects
  // change; deeper levels are not walked.
  if (!item || !item->IsKindOf<ZGROUP>()) return;
  for (ZBaseGeom* child = static_cast<ZGROUP*>(item)->GetFirstChild(); child; child = child->GetNextSibling())
    if (ZGEOM* geom = child->GetGeom(); geom && geom->IsKindOf<ZSTDOBJ>()) child->SetHidden(hidden);
}

}  // namespace velmor3handsview

ZGEOMREF ZVelmor3::AttachToRightHand(ZGEOMREF item) {
  const ZGEOMREF previous = ZPlayer::AttachToRightHand(item);
  // The released item is drawn again first, because RefreshFirstPersonHiding reaches only what the
  // hands hold now and would leave it invisible. The refresh then hides the new item, and hides
  // the released one again if the other hand still holds it.
  if (m_bFirstPersonPrepared && previous != item) {
    velmor3handsview::HideGeomChildren(GetGeomFromRef(previous), false);
    RefreshFirstPersonHiding();
  }
  return previous;
}

ZGEOMREF ZVelmor3::AttachToLeftHand(ZGEOMREF item) {
  const ZGEOMREF previous = ZPlayer::AttachToLeftHand(item);
  if (m_bFirstPersonPrepared && previous != item) {
    velmor3handsview::HideGeomChildren(GetGeomFromRef(previous), false);
    RefreshFirstPersonHiding();
  }
  return previous;
}

// Works in both directions: m_bFirstPersonPrepared decides whether things are hidden or shown, so
// callers must set it before calling. Attachments whose geom is gone are skipped.
void ZVelmor3::RefreshFirstPersonHiding() {
  const bool hide = m_bFirstPersonPrepared;
  velmor3handsview::HideGeomChildren(GetRightHandItem(), hide);
  velmor3handsview::HideGeomChildren(GetLeftHandItem(), hide);
  for (const OutfitAttachment& hidden : m_aFirstPersonHidden)
    if (ZGEOM* geom = GetGeomFromRef(hidden.geom)) geom->GetBaseGeom()->SetHidden(hide);
}

// The camera geom's first-person bit, set or cleared.
static void SetCameraFirstPersonFlag(ZWQ3Camera* camera, bool on) {
  ZCAMERA* geom = camera ? camera->GetOwnerGeom() : nullptr;
  if (!geom) return;
  const std::uint32_t bit = ZVelmor3::kCameraFirstPersonFlag;
  // The first argument holds the bits to set, the second the bits to clear, so the bit stands in
  // exactly one of them.
  geom->GetBaseGeom()->ChangeFlags(on ? bit : 0u, on ? 0u : bit);
}

void ZVelmor3::EnterFirstPersonView() {
  m_bFirstPersonPrepared = true;
  RefreshFirstPersonHiding();
  SetCameraFirstPersonFlag(m_pCamera, true);
}

void ZVelmor3::LeaveFirstPersonView() {
  m_bFirstPersonPrepared = false;
  RefreshFirstPersonHiding();
  // Leaving the view also ends an aim at once, through this class's StopAim, which resets the aim
  // timer.
  StopAim(0.0f, nullptr);
  SetCameraFirstPersonFlag(m_pCamera, false);
}

// With a body this begins a drag, and with null it ends the running one. The forced console camera
// is released only if a drag was really running.
void ZVelmor3::EndDrag(ZGEOM* body) {
  const bool dragging = (GetStateFlags() & kStateDragging) != 0;
  if (!body) {
    if (dragging) EndForcedConsoleCamera();
    ZPlayer::EndDrag(nullptr);
    return;
  }
  // A drag that runs ends first, so the new one begins once.
  if (dragging) ZPlayer::EndDrag(nullptr);
  ZPlayer::EndDrag(body);
  // The state flag shows whether ZPlayer took up the drag. If it did not, speed, trail and level
  // control stay untouched.
  if (!(GetStateFlags() & kStateDragging)) return;
  m_fMovementSpeedPrc = 0.0f;
  // A bleeding NPC leaves a trail behind him.
  if (body->IsKindOf<ZWQ3Actor>()) StartBodyTrail(body);
  if (ZWQ3LevelControl* level = CurrentLevelControl()) level->OnObjectEntered(body);
}

void ZVelmor3::UpdateDropAndThrowInput() {
  if (!m_bActive || m_fDragPosForcedTime != 0.0f) return;
  // Aiming or firing blocks both inputs, except with a human shield, where the hostage can still
  // be let go.
  if ((m_bAiming || IsFiring()) && GetMovementModeId() != wq3movement::kHumanShield) return;
  auto mayDrop = [this](ZItem* item) { return item && CanUseHandItem(item); };
  ZItem* right = GetRightHandItem();
  ZItem* left = GetLeftHandItem();
  // One press releases one thing, in this order: right-hand item, left-hand item, dragged body,
  // hostage. An item that may not be dropped is passed over, so the press reaches the next in
  // line.
  if (m_bDropItem) {
    if (mayDrop(right)) {
      DropItem(right);
    } else if (mayDrop(left)) {
      DropItem(left);
    } else if (GetDraggedBody() != 0) {
      EndDrag(nullptr);
    } else if (ZGEOM* hostage = m_pHostage) {
      // At a rail the hostage goes into the body disposal action; elsewhere he is pushed away.
      if (GetGeomFromRef(m_RailInfo.pRailGeom))
        StartDisposeBody(4, GetRefFromGeom(hostage), nullptr);
      else
        StartPushActor(hostage, true, 1, 1.0f);
    }
  }
  if (!m_bThrowItem) return;
  // While a body is dragged, the throw input turns into a drop and no item is thrown.
  if (GetDraggedBody() != 0) {
    DropItem(nullptr);
    return;
  }
  if (IsActionActive(velmor3handsview::kActionThrow)) return;
  if (HasDualWeapons()) {
    ZGEOM* partnerGeom = GetGeomFromRef(m_pDualPartner);
    ZItem* partner = partnerGeom && partnerGeom->IsKindOf<ZItem>() ? static_cast<ZItem*>(partnerGeom) : nullptr;
    const bool handsBusy = IsActionActive(kActGetLeft) || IsActionActive(kActGetRight) ||
                           IsActionActive(kActReloadLeft) || IsActionActive(kActReloadRight);
    // Of a pair, the partner gun is thrown and not the gun in the right hand. While a hand is
    // fetching or reloading, or if the partner may not be dropped, control falls through to the
    // single-item choice below.
    if (!handsBusy && mayDrop(partner)) {
      if (IsSuitcase(left, false)) {
        ThrowDualPair();
        return;
      }
      // The pair is dissolved first; the partner then goes into the right hand in its normal
      // state, ready for the throw.
      PutAwayDual(true);
      const ZGEOMREF partnerRef = GetRefFromGeom(partner);
      if (GetGeomFromRef(partnerRef) != partner) return;
      AttachToRightHand(partnerRef);
      partner->SetState(IS_NORMAL);
      StartThrowItem(partner);
      return;
    }
  }
  ZItem* item = mayDrop(right) ? right : (mayDrop(left) ? left : nullptr);
  if (!item) return;
  // No template says yet whether an item flies: what is carried in one hand is thrown, what
  // needs both is dropped.
  if (!IsTwoHanded(item)) {
    StartThrowItem(item);
  } else {
    DoItemAction(item == left ? kActDropLeft : kActDropRight, 0);
  }
}

void ZVelmor3::RequestUseItem(ZGEOM* object, ZItem* item) {
  if (!object || !item) return;
  // The locks are taken once per pending request. A second request before the confirmation just
  // replaces object and item, so the single unlock in UpdateUseItemRequest still balances.
  if (!m_UseItemRequest.pending) {
    ZWQ3GameData* data = ZWQ3GameData::Get();
    if (ZGui* gui = data ? data->m_pGui : nullptr) gui->LockPlayerMenus(false);
    LockControls();
  }
  m_UseItemRequest = UseItemRequest{true, false, GetRefFromGeom(object), GetRefFromGeom(item)};
}

void ZVelmor3::UpdateUseItemRequest() {
  UseItemRequest& request = m_UseItemRequest;
  if (request.pending) {
    ZWQ3GameData* data = ZWQ3GameData::Get();
    if (ZGui* gui = data ? data->m_pGui : nullptr; gui && gui->IsItemUseConfirmed()) {
      // The confirmation is used up here; left set, it would confirm the next request at once.
      gui->m_bItemMenuConfirmed = false;
      request.confirmed = true;
      gui->UnlockPlayerMenus();
      if (GetControlLockCount() > 0) UnlockControls();
    }
  }
  if (!request.confirmed) return;
  ZGEOM* object = GetGeomFromRef(request.object);
  ZGEOM* itemGeom = GetGeomFromRef(request.item);
  // request refers to the member itself, so both references are resolved before this line wipes
  // them. Clearing before the use keeps a confirmed request from running again next frame.
  request = UseItemRequest{};
  if (!object || !itemGeom || !itemGeom->IsKindOf<ZItem>()) {
    Log("Player: the item or the object of a confirmed use is gone; nothing is used");
    return;
  }
  StartUseItemOnObject(object, static_cast<ZItem*>(itemGeom), false);
}

// Keeps the list sorted by rising distance. With 100, 300 and 500 listed, 200 moves 500 and 300
// one place up and lands at index 1. A full list drops its farthest entry for a nearer one and
// refuses an equal one.
void ZVelmor3::InsertNearestActor(const NearestActor& entry) {
  if (m_nNearestActors == kMaxNearestActors) {
    if (entry.distance >= m_aNearestActors[kMaxNearestActors - 1].distance) return;
    RemoveNearestActor(kMaxNearestActors - 1);
  }
  int at = m_nNearestActors;
  while (at > 0 && m_aNearestActors[at - 1].distance > entry.distance) {
    m_aNearestActors[at] = m_aNearestActors[at - 1];
    --at;
  }
  m_aNearestActors[at] = entry;
  ++m_nNearestActors;
}

// Later entries move down one place, which keeps the order by distance, and the freed last slot is
// blanked. An index outside the list is ignored.
void ZVelmor3::RemoveNearestActor(int index) {
  if (index < 0 || index >= m_nNearestActors) return;
  for (int i = index; i + 1 < m_nNearestActors; ++i) m_aNearestActors[i] = m_aNearestActors[i + 1];
  m_aNearestActors[--m_nNearestActors] = NearestActor{};
}

void ZVelmor3::UpdateNearestActors(ZGEOM* const* candidates, int count, const std::uint32_t* visible,
                                   int visibleCount) {
  m_nNearestActors = 0;
  for (NearestActor& entry : m_aNearestActors) entry = NearestActor{};
  ZMat3 rotation;
  ZVec3 eye, feet;
  // Distances are measured from his world position, while the angle is taken against the direction
  // of his view.
  GetWorldPosition(feet);
  GetViewTransform(rotation, eye);
  ZVec3 facing;
  ZVec3::NegateTo(facing, rotation.row0);
  for (int i = 0; i < count; ++i) {
    ZGEOM* geom = candidates[i];
    if (!geom || geom == this || !geom->IsKindOf<ZWQ3Actor>()) continue;
    auto* actor = static_cast<ZWQ3Actor*>(geom);
    if (actor->m_bExcluded || actor->GetActorState() == 0) continue;
    ZVec3 at;
    actor->GetWorldPosition(at);
    ZVec3 toActor;
    ZVec3::Sub(toActor, at, feet);
    NearestActor entry;
    entry.actor = GetRefFromGeom(actor);
    entry.distance = ZVec3::Length(toActor);
    // An actor at the very same spot has no direction, so the angle is set to 0 instead of being
    // computed from a zero vector.
    entry.angle = entry.distance > 0.0f ? ZVec3::AngleBetween(facing, toActor) : 0.0f;
    InsertNearestActor(entry);
  }
  visibleCount = std::min(visibleCount, kMaxVisibleRefs);
  // Marked after the sorting is done, so only actors that kept a place are compared. Visible here
  // means that the reference is in the given list, which the overload below fills with the geoms
  // the renderer drew; it is no line-of-sight test.
  for (int i = 0; i < visibleCount; ++i)
    for (int n = 0; n < m_nNearestActors; ++n)
      if (m_aNearestActors[n].actor == visible[i]) m_aNearestActors[n].visible = true;
}

void ZVelmor3::UpdateNearestActors() {
  if (!FindCharacterVision()) {
    // Only the count is reset here and old entries stay in the array, so readers must go by
    // m_nNearestActors.
    m_nNearestActors = 0;
    return;
  }
  ZMat3 rotation;
  ZMat3::SetIdentity(rotation);
  ZVec3 centre;
  GetWorldPosition(centre);
  const float reach = kNearestActorsReach;
  ZGEOM* found[velmor3handsview::kMaxNearbyCandidates];
  const int count = FindNearbyCharacters(found, found + velmor3handsview::kMaxNearbyCandidates, centre, rotation,
                                         ZVec3{reach, reach, reach});
  // The buffer outlives the call and is not cleared; only the first drawnCount entries belong to
  // this frame. Without a renderer the count is 0 and nobody is marked visible.
  static thread_local std::uint32_t drawn[kMaxVisibleRefs];
  ZRenderStackEntry* renderer = g_pSys ? g_pSys->m_pRenderTop : nullptr;
  const int drawnCount = renderer ? renderer->GetDrawnGeoms(drawn, kMaxVisibleRefs) : 0;
  UpdateNearestActors(found, count, drawn, drawnCount);
}

// The first matching case wins, so the order of the tests is the priority, and a new case must
// stand before any broader one that would also match. Null means that no hold pose applies.
const Animation::Header* ZVelmor3::GetHoldPose() {
  ZItem* right = GetRightHandItem();
  ZItem* left = GetLeftHandItem();
  if (HandItemType(left) == velmor3handsview::kTypeBinoculars)
    return FindStarterAnimation("/FirstPerson/UB_1P_Hold_Binoculars");
  const std::int32_t mode = GetMovementModeId();
  // A fall takes the arms over; so does holding a human shield.
  if (mode == wq3movement::kFall || mode == wq3movement::kHumanShield) return nullptr;
  // The level may replace the poses below, but not those for binoculars, a fall or a human shield,
  // which are decided before it is asked.
  if (ZWQ3LevelControl* level = CurrentLevelControl())
    if (const Animation::Header* pose = level->GetHoldPose(this)) return pose;
  ZItemWeapon* weapon = GetRightHandWeapon();
  if (GetDraggedBody() != 0) return weapon ? FindStarterAnimation("/UB/UB_Hold_Gun_Side") : nullptr;

  const bool firstPerson = m_bFirstPersonPrepared;
  // Sneaking counts as crouched too. Only the fibre wire and suitcase poses depend on it.
  const bool crouched = (m_nStanceFlags & (kStanceCrouch | kStanceCrouchMove | kStanceSneak)) != 0 ||
                        (GetStateFlags() & kStateSneaking) != 0;
  // A one-handed item in the right hand is kept out of the nearest watcher's sight, as far as
  // the body shows it (not in the first-person view).
  if (right && !firstPerson) {
    const char* path = nullptr;
    const Animation::Header* concealed = nullptr;
    if (ChooseConcealPose(right, path, concealed) && concealed) return concealed;
  }
  if (HasDualWeapons() && weapon)
    return FindStarterAnimation(firstPerson ? "/FirstPerson/UB_1P_Hold_Dual_Duel" : "/UB/UB_Hold_Gun_Front");
  if (right && IsHoldingKnifeLike())
    return FindStarterAnimation(firstPerson ? "/FirstPerson/UB_1P_Hold_Knife" : "/CloseCombat/UB_Hold_Knife");
  if (HandItemType(right) == velmor3handsview::kTypeFibreWire)
    return FindStarterAnimation(crouched ? "/CloseCombat/UB_Tighten_Garrot_Crouch" : "/CloseCombat/UB_TightenGarrot");
  // Tested before the weapons: with a gun in the right hand and a suitcase in the left, the
  // suitcase pose wins.
  if (IsSuitcase(left, false))
    return FindStarterAnimation(crouched ? "/Crouch/UB_Crouch_HoldSuitcase" : "/UB/UB_Hold_Suitcase");
  for (std::int32_t type : velmor3handsview::kBoxTypes)
    if (right && HandItemType(right) == type) return FindStarterAnimation("/UB/UB_Hold_Crate");
  // The two-handed test must come before the plain weapon case below, which would match a rifle as
  // well.
  if (weapon && IsTwoHanded(weapon))
    return FindStarterAnimation(firstPerson ? "/FirstPerson/UB_1P_Hold_MP5" : "/Weapon/UB_HoldRifle");
  if (weapon) return FindStarterAnimation("/Weapon/UB_HoldGun");
  if (right && IsToolbox(right)) return FindStarterAnimation("/UB/UB_Hold_Toolbox");
  // Any other item is held as its template says: the right-hand item's first carry animation,
  // else its second, then the left-hand item's the same way.
  for (ZItem* item : {right, left}) {
    const Animation::Header* carry[2] = {nullptr, nullptr};
    GetItemCarryAnims(item, carry);
    if (carry[0] || carry[1]) return carry[0] ? carry[0] : carry[1];
  }
  return nullptr;
}

}  // namespace vq
