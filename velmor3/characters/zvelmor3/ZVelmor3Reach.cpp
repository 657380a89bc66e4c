// The player's reach tests: the geometric checks that decide whether an offered operation can be
// carried out from where the player stands and faces, and the probe for a rail, chute or bed
// ahead of him.
//
// Conventions: characters face their local -z and heights run along local +y; "in front" means
// on the facing side. The player's eye is his eye transform's position; his view height is the
// height offset of the eye above his origin. Segment tests leave the player's own record out and
// accept a hit on the object tested (or anything inside it) as clear.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "engine/eventsbase/actions/ZAction.h"
#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/geomsbase/groups/ZGROUP.h"
#include "engine/geomsbase/services/ZCollisionBase.h"
#include "engine/geomsbase/services/ZCollisionHit.h"
#include "engine/geomsextend/hands/ZLNKWHANDS.h"
#include "engine/geomsextend/items/ZItem.h"
#include "engine/geomsextend/items/ZItemTemplate.h"
#include "engine/zstdlib/math/ZGeomQuery.h"
#include "engine/zstdlib/text/ZString.h"
#include "velmor3/camera/ZWQ3Camera.h"
#include "velmor3/characters/wq3actor/ZWQ3Actor.h"
#include "velmor3/characters/zvelmor3/ZVelmor3.h"
#include "velmor3/items/ZWQ3Item.h"
#include "velmor3/items/ZWQ3ItemContainer.h"
#include "velmor3/items/ZWQ3ItemWeapon.h"
#include "velmor3/levelcontrol/ZWQ3LevelControl.h"
#include "velmor3/velmor3/ZWQ3GameData.h"

namespace vq {

namespace velmor3reach {

constexpr float kDegreesPerRadian = 57.2957795f;
// Probe box half sizes (sideways, height, front-back) for an object in front and behind; the
// object's box is taken 20 higher each way.
constexpr float kTouchFrontHalf[3] = {90.0f, 40.0f, 90.0f};
constexpr float kTouchBehindHalf[3] = {30.0f, 40.0f, 40.0f};
constexpr float kTouchHeightGrowth = 20.0f;
constexpr float kInsideDepth = 40.0f;
constexpr float kInsideFacingCosine = 0.5f;
constexpr float kElevatorWidening = 30.0f;
constexpr float kBodyIntoAhead = 100.0f;
constexpr float kBodyIntoSideways = 30.0f;
constexpr float kOverheadSideways = 30.0f;
constexpr float kOverheadTopMargin = 30.0f;
constexpr float kReachBelow = -120.0f;
constexpr float kReachAbove = 155.0f;
constexpr float kFirstPersonHeadMargin = 20.0f;
constexpr float kLineShortening = 5.0f;
constexpr float kSwitchReach = 80.0f;
constexpr float kFireAlarmRaise = 55.0f;
constexpr float kGrabReach = 50.0f;
// A lying NPC's bone is taken this much higher for an offer overhead.
constexpr float kLyingRaise = 20.0f;
// Reaching for an item where it lies: heights above the player's origin, distance on the ground.
constexpr float kItemReachBelow = -10.0f;
constexpr float kItemReachAbove = 165.0f;
constexpr float kItemReachGround = 150.0f;
// A push: the sight line runs twice the distance to the actor; the fall-back line starts this
// high above the player's origin.
constexpr float kPushSightFactor = 2.0f;
constexpr float kPushLineRaise = 50.0f;
constexpr float kRailProbeRaise = 25.0f;
constexpr float kRailProbeLength = 100.0f;
// Segment tests see every collision category.
constexpr std::uint32_t kLineFilter = 0xFFFFFFFFu;
// The standard bone channel of the chest (the top of the spine).
constexpr int kChestChannel = 5;
constexpr int kHeadChannel = 7;

constexpr std::int32_t kSyringeType = 51;
constexpr std::int32_t kFibreWireType = 38;
constexpr float kHatchReach = 150.0f;
constexpr float kHatchAheadCosine = 0.5f;
constexpr float kStandingHeadHeight = 120.0f;
constexpr int kMaxHatchCandidates = 64;
constexpr std::int32_t kBodyLying = 3;

// The game's item type of an item (0 for one of no game template).
std::int32_t GameItemType(const ZItem& item) {
  if (item.IsKindOf<ZWQ3ItemWeapon>()) return static_cast<const ZWQ3ItemWeapon&>(item).GetItemType();
  if (item.IsKindOf<ZWQ3Item>()) return static_cast<const ZWQ3Item&>(item).GetItemType();
  return 0;
}

float AngleDegrees(float cosine) { return std::acos(std::clamp(cosine, -1.0f, 1.0f)) * kDegreesPerRadian; }

ZVec3 WorldCentre(const ZGEOM& geom) {
  ZVec3 centre = geom.GetBaseGeom()->GetCenter();
  geom.GetBaseGeom()->LocalToWorldPoint(centre);
  return centre;
}

ZVec3 WorldOrigin(const ZGEOM& geom) {
  ZVec3 origin;
  geom.GetWorldPosition(origin);
  return origin;
}

// Where a geom faces (its local -z) in world space.
ZVec3 FrontOf(const ZGEOM& geom) {
  ZMat3 rotation;
  ZVec3 origin;
  geom.GetWorldTransform(rotation, origin);
  ZVec3 front;
  ZVec3::NegateTo(front, rotation.row0);
  return front;
}

float Distance(const ZVec3& a, const ZVec3& b) {
  ZVec3 d;
  ZVec3::Sub(d, a, b);
  return ZVec3::Length(d);
}

float GroundDistance(const ZVec3& a, const ZVec3& b) {
  const float dx = a.x - b.x, dz = a.z - b.z;
  return std::sqrt(dx * dx + dz * dz);
}

// The angle between two directions on the ground plane; 0 when either has no length there.
float FlatAngle(const ZVec3& a, const ZVec3& b) {
  const float la = std::sqrt(a.x * a.x + a.z * a.z), lb = std::sqrt(b.x * b.x + b.z * b.z);
  if (la <= 0.0f || lb <= 0.0f) return 0.0f;
  return AngleDegrees((a.x * b.x + a.z * b.z) / (la * lb));
}

// The angle between two directions in space; 0 when either has no length.
float SpaceAngle(const ZVec3& a, const ZVec3& b) {
  const float la = ZVec3::Length(a), lb = ZVec3::Length(b);
  if (la <= 0.0f || lb <= 0.0f) return 0.0f;
  return AngleDegrees(ZVec3::Dot(a, b) / (la * lb));
}

// A point given in the geom's own frame.
ZVec3 ToLocal(const ZGEOM& geom, const ZVec3& world) {
  ZVec3 local = world;
  geom.GetBaseGeom()->WorldToLocalPoint(local);
  return local;
}

// A bone of a standard channel in world space; false when the character has none.
bool ChannelPoint(ZLNKOBJ& character, int channel, ZVec3& out) {
  ZMat3 rotation;
  ZVec3 local;
  if (!character.GetChannelBoneTransform(channel, rotation, local)) return false;
  character.GetBaseGeom()->LocalToWorldPoint(local);
  out = local;
  return true;
}

bool IsInFirstPerson(const ZVelmor3& player) {
  if (!player.m_pCamera) return false;
  const std::int32_t mode = player.m_pCamera->GetCurrentMode();
  return mode == WQ3CAM_FIRSTPERSON || mode == 3 || mode == 9;
}

ZVec3 Eye(ZVelmor3& player) {
  ZMat3 rotation;
  ZVec3 eye;
  player.GetEyeTransform(rotation, eye);
  return eye;
}

// The chest bone, the eye for a character without one.
ZVec3 Chest(ZVelmor3& player) {
  ZVec3 chest;
  if (!ChannelPoint(player, kChestChannel, chest)) chest = Eye(player);
  return chest;
}

ZVec3 HandPoint(ZVelmor3& player) { return IsInFirstPerson(player) ? Eye(player) : Chest(player); }

// The head the reach lines start from: in the first person 2 x view height - 20 above the
// origin, else the head bone (the eye without one).
ZVec3 Head(ZVelmor3& player) {
  ZVec3 head;
  if (IsInFirstPerson(player)) {
    head = WorldOrigin(player);
    head.y += 2.0f * player.GetHeightOffset() - kFirstPersonHeadMargin;
  } else if (!ChannelPoint(player, kHeadChannel, head)) {
    head = Eye(player);
  }
  return head;
}

// The player's facing, the camera's in the first person.
ZVec3 Facing(ZVelmor3& player) {
  ZVec3 view;
  if (IsInFirstPerson(player) && player.m_pCamera->GetViewDirection(view)) {
    ZVec3::Negate(view);
    return view;
  }
  return FrontOf(player);
}

// Whether `record` is `target`'s record or lies inside it.
bool IsWithin(const ZBaseGeom* record, const ZBaseGeom* target) {
  for (; record; record = record->GetParent())
    if (record == target) return true;
  return false;
}

// The segment from `start` to `end` with the player's record left out: true when it hits
// nothing, or first hits `target` (or a record inside it). `hit` gets the hit.
bool SegmentReaches(ZVelmor3& player, const ZVec3& start, const ZVec3& end, const ZGEOM* target, ZCollisionHit& hit) {
  ZVec3 delta;
  ZVec3::Sub(delta, end, start);
  ZBaseGeom* own = player.GetBaseGeom();
  const std::uint32_t ownFlags = own->m_Flags & 0xFFu;
  own->m_Flags &= ~0xFFu;  // a record with a clear low flag byte collides with nothing
  const bool struck = GetCollisionWorld().LineTest(0, start, delta, 1, int(kLineFilter), 1, 1, hit);
  own->m_Flags |= ownFlags;
  return !struck || !hit.record || (target && IsWithin(hit.record, target->GetBaseGeom()));
}

// The segment towards `end`, stopped `shortBy` before it.
ZVec3 StopShort(const ZVec3& start, const ZVec3& end, float shortBy) {
  ZVec3 delta;
  ZVec3::Sub(delta, end, start);
  const float length = ZVec3::Length(delta);
  if (length <= shortBy) return start;
  ZVec3::Scale(delta, (length - shortBy) / length);
  ZVec3 out;
  ZVec3::Add(out, start, delta);
  return out;
}

// The point a rifle case is reached at: its template's "PosBox_Hand", carried over to where the
// case lies; the case's centre when the template has none.
ZVec3 HandlePoint(ZItem& item) {
  ZItemTemplate* templ = item.GetTemplate();
  ZGEOM* box = templ ? templ->FindByPath("PosBox_Hand") : nullptr;
  if (!box || box == templ) return WorldCentre(item);
  ZVec3 handle = WorldOrigin(*box);
  templ->GetBaseGeom()->WorldToLocalPoint(handle);
  item.GetBaseGeom()->LocalToWorldPoint(handle);
  return handle;
}

// The item an offer stands for: its owner, the item its owner lies in, or the item a character
// holds out (the offer's user reference).
ZItem* OfferedItem(const ZAction& offer, ZGEOM& owner) {
  if (owner.IsKindOf<ZItem>()) return static_cast<ZItem*>(&owner);
  if (ZBaseGeom* parent = owner.GetBaseGeom()->GetParent();
      parent && parent->GetGeom() && parent->GetGeom()->IsKindOf<ZItem>())
    return static_cast<ZItem*>(parent->GetGeom());
  ZGEOM* held = offer.m_rUserRef ? GetGeomFromRef(offer.m_rUserRef) : nullptr;
  return held && held->IsKindOf<ZItem>() ? static_cast<ZItem*>(held) : nullptr;
}

// The record's oriented box in world space, its height half size grown by `growth`.
void WorldBox(const ZBaseGeom& record, float growth, ZMat3& rotation, ZVec3& centre, ZVec3& half) {
  ZVec3 origin;
  record.GetWorldTransform(rotation, origin);
  centre = record.GetCenter();
  record.LocalToWorldPoint(centre);
  half = record.GetSize();
  half.y += growth;
}

}  // namespace velmor3reach

using namespace velmor3reach;

bool ZVelmor3::IsTouchingGeom(ZGEOM* geom, float scale) {
  if (!geom) return false;
  ZMat3 eyeRotation;
  ZVec3 eye;
  GetEyeTransform(eyeRotation, eye);
  ZVec3 toGeom;
  ZVec3::Sub(toGeom, WorldCentre(*geom), eye);
  const bool inFront = ZVec3::Dot(toGeom, eyeRotation.row0) < 0.0f;
  const float* half = inFront ? kTouchFrontHalf : kTouchBehindHalf;
  const ZVec3 probe{half[0] * scale, half[1] * scale, half[2] * scale};
  auto overlaps = [&](const ZBaseGeom& record) {
    ZMat3 rotation;
    ZVec3 centre, size;
    WorldBox(record, kTouchHeightGrowth, rotation, centre, size);
    return OrientedBoxesOverlap(eyeRotation, eye, probe, rotation, centre, size);
  };
  if (!geom->IsKindOf<ZGROUP>()) return overlaps(*geom->GetBaseGeom());
  for (ZBaseGeom* child = static_cast<ZGROUP*>(geom)->GetFirstChild(); child; child = child->GetNextSibling())
    if (overlaps(*child)) return true;
  return false;
}

bool ZVelmor3::IsInFrontWithin100(ZGEOM* geom) {
  if (!geom) return false;
  const ZVec3 centre = WorldCentre(*geom);
  const ZVec3 origin = WorldOrigin(*this);
  ZVec3 toGeom;
  ZVec3::Sub(toGeom, centre, origin);
  return ZVec3::Dot(toGeom, FrontOf(*this)) > 0.0f && ZVec3::Length(toGeom) < 100.0f;
}

bool ZVelmor3::IsInsideFacing(ZGEOM* geom) {
  if (!geom) return false;
  const ZBaseGeom& record = *geom->GetBaseGeom();
  const ZVec3& half = record.GetSize();
  ZVec3 floor = record.GetCenter();
  floor.y -= half.y;
  ZVec3 eye = ToLocal(*geom, Eye(*this));
  ZVec3::SubFrom(eye, floor);
  if (std::fabs(eye.x) > half.x || std::fabs(eye.y) > GetHeightOffset() || std::fabs(eye.z) > kInsideDepth)
    return false;
  ZMat3 own, other;
  ZVec3 position;
  ZGEOM::GetWorldTransform(own, position);
  geom->GetWorldTransform(other, position);
  return ZVec3::Dot(own.row0, other.row0) > kInsideFacingCosine;
}

bool ZVelmor3::IsNearAndFacing45(ZGEOM* geom) {
  if (!geom) return false;
  return DistanceToGeom(geom) < 100.0f && std::fabs(GetRelativeHeading(GetRefFromGeom(geom))) < 45.0f;
}

bool ZVelmor3::IsUnderElevatorControl(ZGEOM* geom) {
  if (!geom || !m_rElevator || !GetGeomFromRef(m_rElevator)) return false;
  const ZBaseGeom& record = *geom->GetBaseGeom();
  ZVec3 eye = ToLocal(*geom, Eye(*this));
  ZVec3::SubFrom(eye, record.GetCenter());
  const ZVec3& half = record.GetSize();
  return std::fabs(eye.x) <= half.x + kElevatorWidening && std::fabs(eye.z) <= half.z + kElevatorWidening &&
         eye.y <= half.y;
}

bool ZVelmor3::HasLineOfSightWithin100(ZGEOM* geom) {
  if (!geom) return false;
  const ZVec3 chest = Chest(*this);
  const ZVec3 centre = WorldCentre(*geom);
  if (!(Distance(chest, centre) < 100.0f)) return false;
  ZCollisionHit hit;
  return SegmentReaches(*this, chest, centre, geom, hit);
}

bool ZVelmor3::CanPutBodyInto(ZAction* offer) {
  ZGEOM* owner = offer ? offer->GetOwnerGeom() : nullptr;
  ZGEOM* body = GetGeomFromRef(GetDraggedBody());
  if (!owner || !(GetStateFlags() & kStateDragging) || !body) return false;
  // A body that was put away is hidden with its container.
  if (body->GetBaseGeom()->GetFlags() & kGeomHidden) return false;
  const ZVec3 local = ToLocal(*this, WorldOrigin(*owner));
  return local.z <= 0.0f && -local.z <= kBodyIntoAhead && std::fabs(local.x) <= kBodyIntoSideways;
}

bool ZVelmor3::IsOverheadReachable(ZAction* offer) {
  ZGEOM* owner = offer ? offer->GetOwnerGeom() : nullptr;
  if (!owner) return false;
  // A pick-up (operation 0) counts only for an item a template makes.
  if (offer->m_eType == AT_PICKUP) {
    const ZItem* item = OfferedItem(*offer, *owner);
    const ZItemTemplate* templ = item ? item->GetTemplate() : nullptr;
    if (!templ || templ->GetTemplateKind() == 0) return false;
  }
  ZVec3 point = WorldCentre(*owner);
  if (ZBaseGeom* parent = owner->GetBaseGeom()->GetParent();
      parent && parent->GetGeom() && parent->GetGeom()->IsKindOf<ZItem>()) {
    point = WorldCentre(*parent->GetGeom());
  } else if (owner->IsKindOf<ZLNKOBJ>()) {
    ChannelPoint(*static_cast<ZLNKOBJ*>(owner), kHeadChannel, point);
    if (owner->IsKindOf<ZWQ3Actor>() && static_cast<ZWQ3Actor*>(owner)->m_eBodyPosition == kBodyLying)
      point.y += kLyingRaise;
  }
  const ZVec3 local = ToLocal(*this, point);
  return std::fabs(local.x) <= kOverheadSideways && std::fabs(local.z) <= kOverheadSideways && local.y > 0.0f &&
         local.y < 2.0f * GetHeightOffset() - kOverheadTopMargin;
}

bool ZVelmor3::IsReachable(ZAction* offer, float radius) {
  ZGEOM* owner = offer ? offer->GetOwnerGeom() : nullptr;
  if (!owner) return false;
  const bool rifleCase = owner->IsKindOf<ZItem>() && IsSuitcase(static_cast<ZItem*>(owner), true);
  const ZVec3 point = rifleCase ? HandlePoint(*static_cast<ZItem*>(owner)) : WorldCentre(*owner);
  const ZVec3 hand = HandPoint(*this);
  const float height = point.y - hand.y;
  if (height < kReachBelow || height > kReachAbove || GroundDistance(point, hand) > radius) return false;
  ZCollisionHit hit;
  const ZVec3 head = Head(*this);
  if (SegmentReaches(*this, head, StopShort(head, point, kLineShortening), owner, hit)) return true;
  const ZVec3 chest = Chest(*this);
  ZCollisionHit second;
  return SegmentReaches(*this, chest, StopShort(chest, point, kLineShortening), owner, second);
}

bool ZVelmor3::IsFacingWithin(ZAction* offer, float degrees) {
  ZGEOM* owner = offer ? offer->GetOwnerGeom() : nullptr;
  if (!owner) return false;
  ZVec3 toOwner;
  ZVec3::Sub(toOwner, WorldCentre(*owner), WorldOrigin(*this));
  return FlatAngle(Facing(*this), toOwner) <= degrees;
}

bool ZVelmor3::IsFaceToFace60(ZAction* offer) {
  ZGEOM* owner = offer ? offer->GetOwnerGeom() : nullptr;
  if (!owner) return false;
  const ZVec3 eye = Eye(*this);
  const ZVec3 centre = WorldCentre(*owner);
  if (!(Distance(eye, centre) < 110.0f)) return false;
  ZVec3 toEye;
  ZVec3::Sub(toEye, eye, centre);
  return SpaceAngle(FrontOf(*owner), toEye) < 60.0f && IsFacingWithin(offer, 60.0f);
}

bool ZVelmor3::IsInFrontOfOwner80(ZGEOM* owner, ZAction* offer) {
  if (!owner) return false;
  const ZVec3 centre = WorldCentre(*owner);
  if (!(Distance(HandPoint(*this), centre) < kSwitchReach) || !IsFacingWithin(offer, 60.0f)) return false;
  ZVec3 toPlayer;
  ZVec3::Sub(toPlayer, WorldOrigin(*this), centre);
  return ZVec3::Dot(FrontOf(*owner), toPlayer) >= 0.0f;
}

bool ZVelmor3::IsAtSwitch80(ZGEOM* owner, ZAction* offer, std::int32_t operation) {
  if (!owner) return false;
  ZVec3 point = WorldOrigin(*owner);
  if (operation == AT_USELIGHTSWITCH || operation == AT_USEFIREALARM) point = WorldCentre(*owner);
  if (operation == AT_USEFIREALARM) point.y += kFireAlarmRaise;
  if (!(Distance(Chest(*this), point) < kSwitchReach) || !IsFacingWithin(offer, 60.0f)) return false;
  ZVec3 toPlayer;
  ZVec3::Sub(toPlayer, WorldOrigin(*this), point);
  return FlatAngle(FrontOf(*owner), toPlayer) <= 30.0f;
}

bool ZVelmor3::IsNearAndAhead30(ZAction* offer) {
  ZGEOM* owner = offer ? offer->GetOwnerGeom() : nullptr;
  if (!owner) return false;
  return Distance(Eye(*this), WorldCentre(*owner)) < 200.0f &&
         std::fabs(GetRelativeHeading(GetRefFromGeom(owner))) < 30.0f;
}

bool ZVelmor3::CanGrab(ZGEOM* target) {
  if (!target || m_pGrabbedGeom) return false;
  float distance;
  ZVec3 grab, point;
  if (target->IsKindOf<ZLNKOBJ>() && ChannelPoint(*static_cast<ZLNKOBJ*>(target), kHeadChannel, point) &&
      m_nGrabBone >= 0 && GetBonePosition(m_nGrabBone, grab)) {
    GetBaseGeom()->LocalToWorldPoint(grab);
    distance = Distance(grab, point);
  } else {
    distance = GroundDistance(WorldCentre(*this), WorldCentre(*target));
  }
  return distance < kGrabReach && std::fabs(GetRelativeHeading(GetRefFromGeom(target))) < 100.0f;
}

bool ZVelmor3::IsItemWithinReach(ZItem* item, float& height) {
  if (!item || !ItemTemplateCanBeTaken(item->GetTemplate())) return false;
  if (const ZGEOM* holder = item->GetHolder(); holder && !holder->IsKindOf<ZWQ3ItemContainer>()) return false;
  ZVec3 centre = WorldCentre(*item);
  centre.y += item->GetBaseGeom()->GetSize().y;
  const ZVec3 origin = WorldOrigin(*this);
  const float above = centre.y - origin.y;
  if (above < kItemReachBelow || above > kItemReachAbove || GroundDistance(centre, origin) > kItemReachGround)
    return false;
  height = above;
  return true;
}

bool ZVelmor3::CanPushActor(ZWQ3Actor* actor, bool allowLineTest) {
  if (!actor || (actor->m_nFlagByte & 1)) return false;
  // The sight line runs on past him, so that he is met on it rather than at its very end;
  // what it meets beyond him does not stand between them.
  const ZVec3 eye = Eye(*this);
  const ZVec3 centre = WorldCentre(*actor);
  ZVec3 beyond;
  ZVec3::Sub(beyond, centre, eye);
  ZVec3::Scale(beyond, kPushSightFactor);
  ZVec3::AddTo(beyond, eye);
  ZCollisionHit hit;
  if (SegmentReaches(*this, eye, beyond, actor, hit) || Distance(eye, hit.point) >= Distance(eye, centre)) return true;
  if (!allowLineTest) return false;
  ZVec3 start = WorldOrigin(*this);
  start.y += kPushLineRaise;
  ZCollisionHit low;
  return SegmentReaches(*this, start, WorldOrigin(*actor), actor, low);
}

bool ZVelmor3::CanUseItemOnActor(ZWQ3Actor* actor, ZItem* item) {
  if (!actor || !item) return false;
  const ZWQ3GameData* data = ZWQ3GameData::Get();
  ZWQ3LevelControl* level = data ? data->m_pLevelControl : nullptr;
  // Without a mission controller nothing says how many uses are left.
  const std::int32_t type = GameItemType(*item);
  if (!level || level->GetSyringeCount(type) == 0) return false;
  if ((actor->m_nFlagByte & 1) || actor->IsDown() || actor->m_nInteractionBlock != 0) return false;
  const bool dead = actor->IsDead();
  if (type == kSyringeType && dead) return false;
  if (actor->m_eBodyPosition == 2 || actor->m_eBodyPosition == 4) return false;
  const bool lying = actor->m_eBodyPosition == kBodyLying;
  if (!lying && !dead) {
    // Bearings from where each faces: he has the player at his back, the player has him ahead.
    ZVec3 toPlayer;
    ZVec3::Sub(toPlayer, WorldOrigin(*this), WorldOrigin(*actor));
    ZVec3 toActor;
    ZVec3::NegateTo(toActor, toPlayer);
    const bool behind = FlatAngle(FrontOf(*actor), toPlayer) >= 90.0f && FlatAngle(FrontOf(*this), toActor) < 90.0f;
    if (!behind) return false;
  }
  if (!level->AllowItemUse(actor, item)) return false;
  if (lying) {
    ZMat3 own, other;
    ZVec3 position;
    ZGEOM::GetWorldTransform(own, position);
    actor->ZGEOM::GetWorldTransform(other, position);
    if (!(ZVec3::Dot(own.row1, other.row1) < 0.0f)) return false;
  }
  return true;
}

bool ZVelmor3::FindHatchVictim(ZGEOM* elevator) {
  m_rHatchVictim = 0;
  ZGEOM* own = GetGeomFromRef(m_rElevator);
  const ZItem* wire = GetRightHandItem();
  if (!elevator || !own || !wire || !wire->IsKindOf<ZWQ3ItemWeapon>() ||
      static_cast<const ZWQ3ItemWeapon*>(wire)->GetItemType() != kFibreWireType)
    return false;
  ZMat3 eyeRotation;
  ZVec3 eye;
  GetEyeTransform(eyeRotation, eye);
  ZVec3 hatch = WorldOrigin(*elevator);
  if (eye.y < hatch.y) return false;
  hatch.y = eye.y;
  ZVec3 toHatch;
  ZVec3::Sub(toHatch, hatch, eye);
  const float distance = ZVec3::Length(toHatch);
  if (distance > kHatchReach) return false;
  ZVec3 facing;
  ZVec3::NegateTo(facing, eyeRotation.row0);
  if (distance > 0.0f && ZVec3::Dot(facing, toHatch) / distance < kHatchAheadCosine) return false;

  ZMat3 rotation;
  ZVec3 centre, half;
  WorldBox(*elevator->GetBaseGeom(), 0.0f, rotation, centre, half);
  half.x += kElevatorWidening;
  half.z += kElevatorWidening;
  half.y = 2.0f * own->GetBaseGeom()->GetSize().y;
  ZGEOM* found[kMaxHatchCandidates];
  const int count = FindNearbyCharacters(found, found + kMaxHatchCandidates, centre, rotation, half);
  for (int i = 0; i < count; ++i) {
    if (!found[i]->IsKindOf<ZWQ3Actor>()) continue;
    auto* npc = static_cast<ZWQ3Actor*>(found[i]);
    ZVec3 head;
    if (!npc->IsAlive() || !npc->GetElevator() || !ChannelPoint(*npc, kHeadChannel, head)) continue;
    if (head.y - WorldOrigin(*npc).y >= kStandingHeadHeight) m_rHatchVictim = GetRefFromGeom(npc);
  }
  return m_rHatchVictim != 0;
}

void ZVelmor3::ProbeRailAhead() {
  m_RailInfo = RailInfo{};
  m_rChute = 0;
  m_rBed = 0;
  ZVec3 start = WorldOrigin(*this);
  start.y += kRailProbeRaise;
  ZVec3 end = FrontOf(*this);
  ZVec3::Scale(end, kRailProbeLength);
  ZVec3::AddTo(end, start);
  ZCollisionHit hit;
  if (SegmentReaches(*this, start, end, nullptr, hit) || !hit.record || !hit.record->GetGeom()) return;
  ZGEOM* geom = hit.record->GetGeom();
  const char* name = geom->GetName();
  if (!name) return;
  const bool rail = WildcardCompare(name, "*Rail*") == 0;
  const bool chute = WildcardCompare(name, "*chutecontrol*") == 0;
  if (!rail && !chute && WildcardCompare(name, "*Bed*") == 0) m_rBed = GetRefFromGeom(geom);
  if (chute) m_rChute = GetRefFromGeom(geom);
  if (rail) {
    m_RailInfo.pRailGeom = GetRefFromGeom(geom);
    m_RailInfo.vColiPt = hit.point;
    ZVec3* corners[3] = {&m_RailInfo.vP1, &m_RailInfo.vP2, &m_RailInfo.vP3};
    for (int i = 0; i < 3; ++i) {
      *corners[i] = hit.corners[i];
      hit.record->LocalToWorldPoint(*corners[i]);
    }
  }
}

}  // namespace vq
