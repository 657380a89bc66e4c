// The player's offer check: whether he can carry an offered operation out now, by operation
// code. Distances are world units, angles degrees; characters face their local -z, heights are
// along +y. The checks read the level (positions, boxes, segment tests) and never change it,
// but for two remembered geoms: the door he operates and the spot a bomb would go. The reach
// and facing tests they use are the player's (ZVelmor3Reach.cpp); a door or peek hole is asked
// first and may refuse.
#include <cmath>
#include <cstdint>

#include "common/basic/ZLog.h"
#include "engine/eventsbase/actions/ZAction.h"
#include "engine/geomsbase/buffers/ZMessagePayload.h"
#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/geomsbase/services/ZCollisionBase.h"
#include "engine/geomsbase/services/ZCollisionHit.h"
#include "engine/geomsbase/services/ZSceneServices.h"
#include "engine/geomsextend/actor/ZActor.h"
#include "engine/geomsextend/ik/ZIKLNKOBJ.h"
#include "engine/geomsextend/items/ZItemContainer.h"
#include "engine/zstdlib/containers/ZRefTab.h"
#include "velmor3/background/bodycontainer/ZBodyContainer.h"
#include "velmor3/camera/ZWQ3Camera.h"
#include "velmor3/characters/zvelmor3/ZVelmor3.h"
#include "velmor3/items/ZWQ3ItemWeapon.h"

namespace vq {

namespace velmor3offers {

// The player's box of the generic test (half sizes along x, y, z of his eye's frame), and how
// much the owner's box grows in height for it (more for a combination).
constexpr ZVec3 kGenericHalfSize{90.0f, 40.0f, 90.0f};
constexpr float kGenericRaise = 20.0f;
constexpr float kCombineRaise = 60.0f;
// Clothes and bodies: height difference, the distance that needs no segment test, and the
// farthest distance.
constexpr float kBodyHeight = 150.0f;
constexpr float kBodyNear = 50.0f;
constexpr float kBodyFar = 120.0f;
constexpr float kBodyLowerBy = 20.0f;
constexpr std::uint32_t kBodyCollision = 32;
constexpr float kDialogDistance = 200.0f;
constexpr std::uint32_t kDialogCollision = 16;
constexpr float kClosetInset = 40.0f;
constexpr float kClosetDistance = 300.0f;
constexpr float kBombDistance = 135.0f;
constexpr float kSurrenderDistance = 200.0f;
constexpr float kTapeHeight = 150.0f;
constexpr float kTapeDistance = 100.0f;
// Picking up: facing and reach of an open container (nearer when he does not face it), of other
// owners (a character reaches farther; half the reach when he does not face it closely).
constexpr float kContainerFacing = 60.0f;
constexpr float kContainerReach = 60.0f;
constexpr float kContainerReachAside = 45.0f;
constexpr float kPickupFacing = 120.0f;
constexpr float kPickupFacingClose = 70.0f;
constexpr float kPickupReach = 80.0f;
constexpr float kActorReach = 140.0f;
// Placing an item at a spot: the facing, and how far ahead on the ground the spot may be.
constexpr float kPlaceFacing = 60.0f;
constexpr float kPlaceDistance = 100.0f;
// The item a lock is picked with (its own name, compared without regard to case).
constexpr const char* kLockPickName = "LockPick";
// The standard bone channel of the pelvis.
constexpr std::int32_t kPelvisChannel = 2;

float SceneSeconds() {
  const ZSceneServices* scene = FindSceneServices();
  return scene ? float(scene->GetGameTime()) / 1024.0f : 0.0f;
}

// The geom's box in the world: its rotation, centre and half size.
void WorldBox(const ZGEOM& geom, ZMat3& rotation, ZVec3& centre, ZVec3& halfSize) {
  ZVec3 origin;
  geom.GetWorldTransform(rotation, origin);
  ZVec3 offset = geom.GetBaseGeom()->GetCenter();
  ZVec3::RotateByMat3(offset, rotation);
  ZVec3::Add(centre, origin, offset);
  halfSize = geom.GetBaseGeom()->GetSize();
}

// The point in the frame of (rotation, origin).
ZVec3 ToLocal(const ZMat3& rotation, const ZVec3& origin, const ZVec3& point) {
  ZVec3 v;
  ZVec3::Sub(v, point, origin);
  ZVec3::InvRotateByMat3(v, rotation);
  return v;
}

// Separating-axis test of two oriented boxes (rows: z, y, x axes; half sizes along x, y, z).
bool BoxesOverlap(const ZMat3& ra, const ZVec3& ca, const ZVec3& ha, const ZMat3& rb, const ZVec3& cb,
                  const ZVec3& hb) {
  const ZVec3 axesA[3] = {ra.row2, ra.row1, ra.row0};
  const ZVec3 axesB[3] = {rb.row2, rb.row1, rb.row0};
  const float halfA[3] = {ha.x, ha.y, ha.z};
  const float halfB[3] = {hb.x, hb.y, hb.z};
  ZVec3 d;
  ZVec3::Sub(d, cb, ca);
  auto separates = [&](const ZVec3& axis) {
    if (ZVec3::LengthSq(axis) < 1e-12f) return false;
    float reach = 0.0f;
    for (int i = 0; i < 3; ++i)
      reach +=
          halfA[i] * std::fabs(ZVec3::Dot(axesA[i], axis)) + halfB[i] * std::fabs(ZVec3::Dot(axesB[i], axis));
    return std::fabs(ZVec3::Dot(d, axis)) > reach;
  };
  for (const ZVec3& axis : axesA)
    if (separates(axis)) return false;
  for (const ZVec3& axis : axesB)
    if (separates(axis)) return false;
  for (const ZVec3& a : axesA)
    for (const ZVec3& b : axesB) {
      ZVec3 axis;
      ZVec3::Cross(axis, a, b);
      if (separates(axis)) return false;
    }
  return true;
}

// The segment from..to against the level's collision of that kind: clear, or its first hit is
// `allowed` (when given).
bool SegmentClear(const ZVec3& from, const ZVec3& to, std::uint32_t kind, const ZGEOM* allowed) {
  ZVec3 delta;
  ZVec3::Sub(delta, to, from);
  ZCollisionHit hit;
  if (!GetCollisionWorld().LineTest(0, from, delta, 1, int(kind), 1, 1, hit)) return true;
  return allowed && hit.record && hit.record->GetGeom() == allowed;
}

// Where a character is (its head when it has one, else its position).
ZVec3 HeadOf(ZGEOM& geom) {
  ZVec3 at;
  if (geom.IsKindOf<ZCTRLIKLNKOBJ>() && static_cast<ZCTRLIKLNKOBJ&>(geom).GetHeadPosition(at)) return at;
  geom.GetWorldPosition(at);
  return at;
}

// The way a geom faces in the world (its local -z).
ZVec3 FacingOf(const ZGEOM& geom) {
  ZMat3 rotation;
  ZVec3 origin;
  geom.GetWorldTransform(rotation, origin);
  return ZVec3{-rotation.row0.x, -rotation.row0.y, -rotation.row0.z};
}

}  // namespace velmor3offers

namespace vo = velmor3offers;

bool ZVelmor3::CanUseGeomAction(ZAction* operation) {
  ZGEOM* owner = operation ? operation->GetOwnerGeom() : nullptr;
  if (!owner) return false;
  const std::int32_t code = std::int32_t(operation->m_eType);

  // Holding a hostage or looking through the scope or binoculars, only doors and elevator
  // buttons can be operated.
  const std::int32_t cameraMode = m_pCamera ? m_pCamera->GetCurrentMode() : WQ3CAM_NONE;
  const bool restricted =
      m_pHostage != nullptr ||
      (m_pCamera && (m_bScopeActive || cameraMode == WQ3CAM_SCOPE || cameraMode == WQ3CAM_BINOCULARS));
  if (restricted && code != AT_OPERATEDOOR && code != AT_ELEVATORBUTTON) return false;

  ZVec3 feet;
  GetWorldPosition(feet);
  ZVec3 ownerAt;
  owner->GetWorldPosition(ownerAt);

  switch (code) {
    case AT_CLOTHES:
    case AT_DRAG: {
      if (IsOnLadderOrPipe()) return false;
      if (code == AT_CLOTHES ? !CanTakeClothesFrom(owner) : !CanReachBody(owner)) return false;
      const ZVec3 point = owner->IsKindOf<ZActor>()
                              ? ZLNKWHANDS::GetAimPoint(owner, vo::kPelvisChannel, ZVec3{0.0f, 0.0f, 0.0f})
                              : ownerAt;
      if (std::fabs(point.y - feet.y) > vo::kBodyHeight) return false;
      const float dx = point.x - feet.x, dz = point.z - feet.z;
      const float distance = std::sqrt(dx * dx + dz * dz);
      if (distance < vo::kBodyNear) return true;
      if (distance >= vo::kBodyFar) return false;
      if (vo::SegmentClear(feet, point, vo::kBodyCollision, nullptr)) return true;
      const ZVec3 raised{point.x, point.y + 2.0f * GetHeightOffset() - vo::kBodyLowerBy, point.z};
      return vo::SegmentClear(feet, raised, vo::kBodyCollision, nullptr);
    }
    case AT_DIALOG: {
      ZVec3 toOwner;
      ZVec3::Sub(toOwner, ownerAt, feet);
      if (ZVec3::LengthSq(toOwner) > vo::kDialogDistance * vo::kDialogDistance) return false;
      const ZVec3 toPlayer{-toOwner.x, -toOwner.y, -toOwner.z};
      if (ZVec3::Dot(vo::FacingOf(*this), toOwner) < 0.0f ||
          ZVec3::Dot(vo::FacingOf(*owner), toPlayer) < 0.0f)
        return false;
      return vo::SegmentClear(vo::HeadOf(*this), vo::HeadOf(*owner), vo::kDialogCollision, owner);
    }
    case AT_GENERIC: {
      bool usable = false;
      if (MissionControllerDecides(operation, usable)) return usable;
      return TouchesGenericBox(*owner, vo::kGenericRaise);
    }
    case AT_DROPBODY:
      return (GetStateFlags() & kStateDragging) != 0;
    case AT_HIDECLOSET: {
      if (m_fClosetLeaveTime >= 0.0f &&
          vo::SceneSeconds() - m_fClosetLeaveTime < ZWQ3ActionControl::kClosetLeaveDelay)
        return false;
      ZMat3 rotation, view;
      ZVec3 centre, halfSize, eye;
      vo::WorldBox(*owner, rotation, centre, halfSize);
      const ZVec3 inside{centre.x + rotation.row0.x * vo::kClosetInset,
                         centre.y + rotation.row0.y * vo::kClosetInset,
                         centre.z + rotation.row0.z * vo::kClosetInset};
      GetViewTransform(view, eye);
      const ZVec3 local = vo::ToLocal(rotation, inside, eye);
      if (ZVec3::LengthSq(local) > vo::kClosetDistance * vo::kClosetDistance) return false;
      return std::fabs(local.x) <= halfSize.x && std::fabs(local.y) <= halfSize.y &&
             std::fabs(local.z) <= halfSize.z;
    }
    case AT_RELEASE:
      return m_pGrabbedGeom != 0 && GetGeomFromRef(m_pGrabbedGeom) != nullptr;
    case AT_WQUSEWEAPONSTORAGE:
      return CanUseWeaponStorage(operation);
    case AT_PLACEBOMB:
      return CanPlaceBombHere(*operation, *owner);
    case AT_SURRENDWEAPON: {
      const float dx = ownerAt.x - feet.x, dz = ownerAt.z - feet.z;
      return dx * dx + dz * dz < vo::kSurrenderDistance * vo::kSurrenderDistance;
    }
    case AT_STEALTAPE: {
      ZMat3 mine, theirs;
      ZVec3 myOrigin, theirOrigin;
      m_pBaseGeom->GetWorldTransform(mine, myOrigin);
      owner->GetWorldTransform(theirs, theirOrigin);
      const ZVec3 ownerLocal = vo::ToLocal(mine, myOrigin, theirOrigin);
      if (std::fabs(ownerLocal.y) > vo::kTapeHeight) return false;
      if (ownerLocal.x * ownerLocal.x + ownerLocal.z * ownerLocal.z > vo::kTapeDistance * vo::kTapeDistance)
        return false;
      if (ownerLocal.z > 0.0f) return false;
      return vo::ToLocal(theirs, theirOrigin, myOrigin).z <= 0.0f;
    }
    case AT_LAST:
      if (!GetCombineWithItem(operation)) return false;
      return TouchesGenericBox(*owner, vo::kCombineRaise);
    case AT_PICKUP:
      return CanPickUpOffered(*operation, *owner);
    case AT_PLACEITEM:
    case AT_RETRIEVEITEM:
      return CanUseContainer(*operation, *owner);
    case AT_PICKDOOR:
      if (IsPickLockRunning() || !IsTouchingGeom(owner, 1.0f)) return false;
      if (IsRefusedBy(*owner, m_aMessageIds[kMsgPickLockRequest])) return false;
      return FindItemByName(vo::kLockPickName, false) != 0;
    case AT_PEEKHOLE:
      if (!(m_nStanceFlags & (kStanceCrouch | kStanceCrouchMove))) return false;
      if (IsPickLockRunning() || IsFiring()) return false;
      if (IsRefusedBy(*owner, operation->m_Message)) return false;
      return IsTouchingGeom(owner, 1.0f);
    case AT_GRAB:
      if (m_pGrabbedGeom != 0 && !GetGeomFromRef(m_pGrabbedGeom)) {
        Log("Player: the geom he held grabbed no longer exists; it is forgotten\n");
        m_pGrabbedGeom = 0;
      }
      return CanGrab(owner);
    case AT_JUMPBALCONY:
      return IsInFrontWithin100(owner);
    case AT_ACTIONKILL:
      return IsNearAndAhead30(operation);
    case AT_HIDEBODYTABLE:
      return CanPutBodyInto(operation);
    case AT_USEKEYCARD:
      return IsInFrontOfOwner80(owner, operation);
    case AT_CLIMBHATCH:
      return IsUnderElevatorControl(owner);
    case AT_STRANGELINELEVATOR:
      return FindHatchVictim(owner);
    case AT_BREAKUTILBOX:
      return IsFaceToFace60(operation);
    case AT_USESWITCH:
    case AT_USELIGHTSWITCH:
    case AT_USEFIREALARM:
      return IsAtSwitch80(owner, operation, code);
    case AT_PUTITEMELEVATOR: {
      // Only a mission controller lets him put an item into an elevator.
      bool usable = false;
      if (!MissionControllerDecides(operation, usable) || !usable) return false;
      return IsTouchingGeom(owner, 1.0f);
    }
    case AT_OPERATEDOOR:
      if (!IsTouchingGeom(owner, 1.0f)) return false;
      m_pCurrentDoor = GetRefFromGeom(owner);
      return true;
    case AT_OPENLID:
    case AT_CLOSELID:
    case AT_BODYCONTAINER: {
      ZBodyContainer* container = FindBodyContainer(owner);
      if (!container) return false;
      if (container->m_rBody == 0) return IsInsideFacing(owner);
      ZGEOM* body = GetGeomFromRef(container->m_rBody);
      if (!body) {
        Log("Player: the body in the container \"%s\" no longer exists; its lid cannot be used\n",
            owner->GetName());
        return false;
      }
      return IsNearAndFacing45(body);
    }
    case AT_ELEVATORBUTTON:
      if (HasLineOfSightWithin100(owner)) {
        bool usable = true;
        MissionControllerDecides(operation, usable);
        return usable;
      }
      return CanPlaceBombHere(*operation, *owner);
    case AT_PLACEITEMTOPOS: {
      if (!IsFacingWithin(operation, vo::kPlaceFacing)) return false;
      ZMat3 mine;
      ZVec3 myOrigin;
      m_pBaseGeom->GetWorldTransform(mine, myOrigin);
      ZVec3 local = vo::ToLocal(mine, myOrigin, ownerAt);
      local.y = 0.0f;
      if (ZVec3::LengthSq(local) > vo::kPlaceDistance * vo::kPlaceDistance || local.z > 0.0f) return false;
      return CanPlaceItemAt(owner);
    }
    default:
      break;
  }
  return false;
}

bool ZVelmor3::CanPickUpOffered(ZAction& operation, ZGEOM& owner) {
  if (IsOnLadderOrPipe()) return false;
  if (!IsOverheadReachable(&operation)) {
    if (owner.IsKindOf<ZItemContainer>() && !static_cast<ZItemContainer&>(owner).IsClosed()) {
      const float radius =
          IsFacingWithin(&operation, vo::kContainerFacing) ? vo::kContainerReach : vo::kContainerReachAside;
      if (!IsReachable(&operation, radius)) return false;
    } else {
      if (!IsFacingWithin(&operation, vo::kPickupFacing)) return false;
      const float reach = owner.IsKindOf<ZActor>() ? vo::kActorReach : vo::kPickupReach;
      if (!IsReachable(&operation, IsFacingWithin(&operation, vo::kPickupFacingClose) ? reach : reach / 2.0f))
        return false;
    }
  }
  // A character holds out the operation's linked item: it must still be there.
  ZGEOM* item = &owner;
  if (owner.IsKindOf<ZActor>() && operation.m_rUserRef != 0) {
    item = GetGeomFromRef(operation.m_rUserRef);
    if (!item) {
      Log("Player: the item \"%s\" holds out no longer exists; it cannot be picked up\n", owner.GetName());
      return false;
    }
  }
  // A weapon that does not stack is not taken while one of its type is carried.
  if (item->IsKindOf<ZWQ3ItemWeapon>()) {
    const ZItemTemplate* templ = static_cast<ZItem*>(item)->GetTemplate();
    if (templ && templ->IsKindOf<ZWQ3ItemTemplateWeapon>() &&
        !static_cast<const ZWQ3ItemTemplateWeapon*>(templ)->IsStackable() && GetGeomItemType(item) != 0 &&
        FindItemByType(GetGeomItemType(item)) != nullptr)
      return false;
  }
  return true;
}

bool ZVelmor3::CanUseContainer(ZAction& operation, ZGEOM& owner) {
  if (IsOnLadderOrPipe()) return false;
  if (!owner.IsKindOf<ZItemContainer>()) return true;
  bool usable = false;
  if (MissionControllerDecides(&operation, usable)) return usable;
  auto& container = static_cast<ZItemContainer&>(owner);
  if (operation.m_eType == AT_PLACEITEM) {
    if (container.IsFull()) return false;
    bool placeable = false;
    if (const ZInventoryList* list = GetItemList()) {
      for (ZGEOMREF ref : *list) {
        ZGEOM* geom = GetGeomFromRef(ref);
        if (geom && geom != &owner && geom->IsKindOf<ZItem>() &&
            container.CanInsert(static_cast<ZItem*>(geom))) {
          placeable = true;
          break;
        }
      }
    }
    if (!placeable) return false;
  } else {
    bool takeable = false;
    if (REFTAB* contents = container.GetContents()) {
      for (int i = 0; i < contents->GetCount() && !takeable; ++i) {
        ZGEOM* geom = GetGeomFromRef(ZGEOMREF(contents->GetAt(i)));
        takeable = geom && geom->IsKindOf<ZItem>();
      }
    }
    if (!takeable) return false;
  }
  if (&owner == GetRightHandItem() || &owner == GetLeftHandItem()) return true;
  return IsFacingWithin(&operation, vo::kContainerFacing) && IsReachable(&operation, vo::kPickupReach);
}

bool ZVelmor3::IsRefusedBy(ZGEOM& target, std::uint16_t message) {
  if (message == 0) return false;
  OfferRequest request;
  request.player = GetRefFromGeom(this);
  OfferRequest* out = &request;
  ZMessagePayload<OfferRequest*> payload(out);
  SendMessageTo(&target, message, payload.Handle());
  return request.refused;
}

bool ZVelmor3::TouchesGenericBox(const ZGEOM& owner, float raise) {
  ZMat3 ownerRotation, eyeRotation;
  ZVec3 ownerCentre, ownerHalf, eye;
  vo::WorldBox(owner, ownerRotation, ownerCentre, ownerHalf);
  ownerHalf.y += raise;
  GetEyeTransform(eyeRotation, eye);
  return vo::BoxesOverlap(eyeRotation, eye, vo::kGenericHalfSize, ownerRotation, ownerCentre, ownerHalf);
}

bool ZVelmor3::CanPlaceBombHere(ZAction&, ZGEOM& owner) {
  ZMat3 rotation;
  ZVec3 eye, at;
  GetEyeTransform(rotation, eye);
  owner.GetWorldPosition(at);
  ZVec3 d;
  ZVec3::Sub(d, at, eye);
  const bool usable =
      ZVec3::LengthSq(d) <= vo::kBombDistance * vo::kBombDistance && CanPlaceBombAt(&owner);
  m_pBombSpot = usable ? GetRefFromGeom(&owner) : 0;
  return usable;
}

}  // namespace vq
