/*
 * Runs a throw frame by frame: Begin notes the item and takes over the camera, Update charges on
 * the tighten animation, calls Release when the input is let go, then follows the release
 * animation to its end. m_fTimes[0] clocks the charge and m_fTimes[2] the release, while
 * m_bReleased, m_bThrown and m_bBlocked pick the branch a frame takes and keep the item from
 * leaving twice. Throw frees the item from the hands before handing it to a knife thrower or a
 * rigid body. OnEnd gives back what Begin took, provided Begin got to its end.
 */
#include "velmor3/characters/zvelmor3actions/items/ZVelmorActionThrowItem.h"

#include <algorithm>
#include <cmath>

#include "common/basic/ZLog.h"
#include "engine/geomsbase/buffers/ZMessagePayload.h"
#include "engine/geomsbase/events/ZEventBase.h"
#include "engine/geomsbase/groups/ZROOM.h"
#include "engine/geomsbase/services/ZSceneServices.h"
#include "engine/geomsextend/animation/database/ZAnimDataBase.h"
#include "engine/geomsextend/animation/database/ZAnimHeader.h"
#include "engine/geomsextend/items/ZItem.h"
#include "engine/geomsextend/items/ZItemScriptHooks.h"
#include "engine/geomsextend/items/ZItemTemplate.h"
#include "engine/zstdlib/text/ZMessageId.h"
#include "engine/geomsextend/items/ZItemWeapon.h"
#include "velmor3/background/itemwatch/ZItemWatch.h"
#include "velmor3/background/knifethrower/ZKnifeThrower.h"
#include "velmor3/camera/ZWQ3Camera.h"
#include "velmor3/characters/zvelmor3/ZVelmor3.h"
#include "velmor3/gui/ZOSD.h"
#include "velmor3/items/ZWQ3ItemWeapon.h"
#include "velmor3/levelcontrol/ZWQ3LevelControl.h"
#include "velmor3/velmor3/ZWQ3GameData.h"

namespace vq {

namespace throwitem {

ZMessageId Activate("Activate");
ZMessageId SetVelocity("SetVelocity");
ZMessageId SetMaterial("SetMaterial");
ZMessageId SendImpactEvent("SendImpactEvent");

// The rigid body's messages come as this kind.
constexpr std::uint32_t kRigidBodyMessageKind = 32;
// Below this vertical component of the camera's forward the release throws down.
constexpr float kDownwardLimit = -0.2f;
// Large items fly in an arc: the aim is raised by this much (up to kArcMax) unless it points
// far down.
constexpr float kArcRaise = 0.5f;
// An aim of 0.2 up becomes 0.7, but 0.6 becomes 0.9 rather than 1.1; Throw normalizes the vector
// afterwards, so the cap limits the steepness and not the speed.
constexpr float kArcMax = 0.9f;
constexpr float kArcFloor = -0.5f;
// The path beside him: x, the line's length ahead, the heights above the first.
constexpr float kPathX = -37.0f;
// Ahead is local -z, so each line runs from z 0 to z -60.
constexpr float kPathLength = 60.0f;
// The way ahead of the hand for an early release: back from the hand, ahead of it.
constexpr float kEarlyBack = 10.0f;
constexpr float kEarlyAhead = 100.0f;

// A knife or hammer flies to the point he aims at when it lies within this distance (squared)
// of the hand, else to the point this far along the throw.
constexpr float kAimReachSq = 490000.0f;
// 490000 is 700 squared, so with a unit direction the fallback point lies as far out as the
// farthest aim point that is accepted.
constexpr float kAimAlong = 700.0f;
// The weapon templates whose items the knife thrower launches.
constexpr std::int32_t kKnifeThrowClass = 8;

float Now() { return float(SceneGameTime()) / 1024.0f; }

bool IsHammerType(std::int32_t type) { return type == 201 || type == 316; }

// A weapon-class item that is a hammer or whose template throws as a knife.
bool FliesByKnifeThrower(ZItem& item) {
  if (!item.IsKindOf<ZItemWeapon>()) return false;
  // Tested before the template, so a hammer takes this path whatever its template says.
  if (IsHammerType(ZVelmor3::HandItemType(&item))) return true;
  // The cast gives null for a missing template or one of another class, and the item then flies as
  // a rigid body.
  const auto* templ = dynamic_cast<const ZWQ3ItemTemplateWeapon*>(item.GetTemplate());
  return templ && templ->GetThrowClass() == kKnifeThrowClass;
}

// The frames of the animation's first `count` events with `key`; -1 for each one missing.
void EventFrames(const Animation::Header* anim, int key, int* frames, int count) {
  // Filled first so that the early return below still leaves defined values for the caller.
  for (int i = 0; i < count; ++i) frames[i] = -1;
  const ZAnimDataBase* db = ZAnimDataBase::Current();
  if (!anim || !db) return;
  int it = 0;
  // The cursor is carried from call to call, so the second lookup goes on from the first; once it
  // turns negative the loop stops and the remaining entries keep their -1.
  for (int i = 0; i < count && it >= 0; ++i) frames[i] = db->FindEvent(anim->m_EventOffset, key, &it);
}

// The camera's forward direction in the world (the view direction is its opposite); false
// without a camera mode.
bool CameraForward(ZVelmor3& player, ZVec3& forward) {
  ZVec3 view;
  if (!player.m_pCamera || !player.m_pCamera->GetViewDirection(view)) return false;
  forward = ZVec3{-view.x, -view.y, -view.z};
  // A view direction without length counts as no direction at all. Release then gives up, while
  // Throw falls back to the line from the player to his hand.
  return ZVec3::Normalize(forward) > 0.0f;
}

}  // namespace throwitem

// Looks the reference up on each call instead of keeping a pointer, so an item that disappears
// during the wind-up shows as null.
ZItem* ZVelmorActionThrowItem::Item() const {
  ZGEOM* geom = GetGeomFromRef(m_rItem);
  return geom && geom->IsKindOf<ZItem>() ? static_cast<ZItem*>(geom) : nullptr;
}

// An item that is gone or has no template counts as not large, which also gives it the higher
// strength factor and a flat aim.
bool ZVelmorActionThrowItem::IsLargeItem() const {
  ZItem* item = Item();
  const ZItemTemplate* templ = item ? item->GetTemplate() : nullptr;
  return templ && templ->GetItemSize() == ITEMSIZE_LARGE;
}

bool ZVelmorActionThrowItem::IsThrowHeld() const { return m_pPlayer->m_bThrowItem; }

// The result is a speed per step, so it grows with the frame time: at 1/30 second the last factor
// is 1.125, and half a charge gives 6.5 x 0.5 x 1.125 = 3.66, a speed of about 36.6 units a step.
// A large item gets 2.53.
float ZVelmorActionThrowItem::Strength(bool largeItem, float charge, float frameSeconds) {
  return (largeItem ? 4.5f : 6.5f) * charge * (frameSeconds * 30.0f + 0.125f);
}

// Both refusals come before the camera and HUD are touched, so m_bBegun stays false and OnEnd has
// nothing to undo.
bool ZVelmorActionThrowItem::Begin() {
  if (!m_pPlayer || !m_pTighten) {
    Log("Player: a throw needs its wind-up animation; nothing is thrown\n");
    return false;
  }
  ZVelmor3& player = *m_pPlayer;
  const float now = throwitem::Now();
  m_fTimes[0] = m_fTimes[1] = m_fTimes[2] = now;
  m_bReleased = m_bThrown = m_bEarlyReleaseTried = m_bBlocked = 0;
  // Kept at 1 or more because Update divides by it; a 26-frame animation gives 25, a full charge
  // after 25 x 0.04 = 1 second.
  m_fReleaseLength = float(std::max(1, m_pTighten->m_nFrames - 1));
  m_fPhase = 0.0f;
  ZItem* item = m_bLeftHand ? player.GetLeftHandItem() : player.GetRightHandItem();
  if (!item) {
    Log("Player: the hand to throw from is empty; nothing is thrown\n");
    return false;
  }
  m_rItem = GetRefFromGeom(item);
  player.BeginForcedConsoleCamera();
  // The result is kept so that OnEnd pops a distance only when one was pushed.
  if (player.m_pCamera) m_bDistancePushed = player.m_pCamera->PushConsoleDistance(kFollowDistance);
  if (ZOSD* hud = CurrentHud()) hud->SetCrosshairType(kThrowCrosshair);
  // Stands for the player's own origin until Update measures where the item hangs.
  ZMat3::SetIdentity(m_HandTransform.rot);
  m_HandTransform.pos = ZVec3{0.0f, 0.0f, 0.0f};
  m_bBegun = true;
  return true;
}

bool ZVelmorActionThrowItem::IsPathBlocked() const {
  // The lower set tests heights 20, 70 and 120, the other 50, 100 and 150; one blocked line is
  // enough to refuse the path.
  const float h = (m_bLeftHand || IsLargeItem()) ? 20.0f : 50.0f;
  for (float height : {h, h + 50.0f, h + 100.0f})
    if (m_pPlayer->IsLocalSegmentBlocked(ZVec3{throwitem::kPathX, height, 0.0f},
                                         ZVec3{throwitem::kPathX, height, -throwitem::kPathLength}))
      return true;
  return false;
}

// Marks the release before any check, so a false return ends the action instead of being tried
// again. The item stays in the hand on those paths.
bool ZVelmorActionThrowItem::Release(float now) {
  ZVelmor3& player = *m_pPlayer;
  m_fPhase = 0.0f;
  m_bReleased = 1;
  m_fTimes[2] = now;
  ZVec3 forward;
  if (!throwitem::CameraForward(player, forward)) {
    Log("Player: a throw without a camera to aim by; nothing is thrown\n");
    return false;
  }
  // A forward.y of -0.2 is about 11.5 degrees below the horizon. Without a down animation the
  // straight one serves for steep aims too.
  m_pRelease =
      (m_pReleaseDown && forward.y < throwitem::kDownwardLimit) ? m_pReleaseDown : m_pReleaseStraight;
  if (!m_pRelease) {
    Log("Player: a throw without its release animation; nothing is thrown\n");
    return false;
  }
  // The release works from the right hand: the blocked case drops the right-hand item. A left-hand
  // item is therefore moved across first, which needs that hand empty.
  if (m_bLeftHand) {
    if (player.GetRightHandItem()) {
      Log("Player: a two-handed throw with the right hand full; nothing is thrown\n");
      return false;
    }
    player.AttachToLeftHand(0);
    player.AttachToRightHand(m_rItem);
  }
  // The item leaves the hand at the release's key-5 event (measured from its key-1 event); an
  // earlier try three frames before when there is only one. Without key-5 events it leaves at
  // the end.
  const float last = float(std::max(1, m_pRelease->m_nFrames - 1));
  int e1 = -1, e5[2];
  throwitem::EventFrames(m_pRelease, 1, &e1, 1);
  throwitem::EventFrames(m_pRelease, 5, e5, 2);
  // A release without a key-1 event is measured from frame 0.
  e1 = std::max(e1, 0);
  if (e5[0] < 0) {
    // Phase 1 is still reached inside Update's last call, which throws before it returns false.
    m_fFirstReleasePhase = m_fSecondReleasePhase = 1.0f;
  } else if (e5[1] < 0 || e5[1] - e1 < 0) {
    // A second key-5 event that lies before the key-1 event is treated as missing. With 26 frames,
    // key-1 at 5 and a single key-5 at 12, the item leaves at 7/25 = 0.28 and the early try comes
    // at 4/25 = 0.16.
    m_fSecondReleasePhase = float(e5[0] - e1) / last;
    m_fFirstReleasePhase = float(std::max(0, e5[0] - e1 - 3)) / last;
  } else {
    // With key-5 events at 12 and 18 and the same key-1, the phases are 7/25 = 0.28 and 13/25 =
    // 0.52.
    m_fFirstReleasePhase = float(e5[0] - e1) / last;
    m_fSecondReleasePhase = float(e5[1] - e1) / last;
  }
  // From here the length belongs to the release; the charge was already stored in m_fCharge and is
  // not affected.
  m_fReleaseLength = last;
  if (PlayAnimation(m_pRelease, 0.0f, -1.0f) && IsPathBlocked()) {
    // Keeps both throw points in Update from firing, while the release animation still plays to
    // its end.
    m_bBlocked = 1;
    Log("Player: no room beside him to throw; the item is dropped\n");
    player.DropRightHandItem(0);
  }
  return true;
}

// Returns true to go on and false to end the action.
bool ZVelmorActionThrowItem::Update() {
  ZVelmor3& player = *m_pPlayer;
  const float now = throwitem::Now();
  if (now < m_fTimes[0]) return true;
  // The first frame winds up even when the input is already let go, so the pose and m_fCharge are
  // set before Release runs.
  if (!m_bReleased && (IsThrowHeld() || m_bFirstFrame)) {
    m_bFirstFrame = false;
    if (player.IsInClimbingMovement()) return false;
    // With a length of 25, half a second of holding gives 0.5; holding beyond one second stays at
    // kMaxCharge.
    m_fPhase = std::min(kMaxCharge, (now - m_fTimes[0]) / (m_fReleaseLength * kFrameSeconds));
    m_fCharge = m_fPhase;
    player.SetPoseFromAnimation(m_pTighten, m_fPhase, m_pTighten->m_fBlendIn * kFrameSeconds, false, 0);
    return true;
  }
  // The frame that releases does no more than that; the release phase is first measured on the
  // next call.
  if (!m_bReleased) return Release(now);

  // Left uncapped so that a long frame still passes both release points; the pose below takes at
  // most 1.
  m_fPhase = (now - m_fTimes[2]) / (m_fReleaseLength * kFrameSeconds);
  const float strength = Strength(IsLargeItem(), m_fCharge, player.GetEngineFrameTime());
  if (m_fPhase >= m_fFirstReleasePhase && !m_bEarlyReleaseTried && !m_bBlocked && !m_bThrown) {
    // Set before the test, so a blocked way ahead is not tested again and the item waits for the
    // second release point.
    m_bEarlyReleaseTried = 1;
    // This is the hand as measured on an earlier call, since the transform is refreshed further
    // down.
    const ZVec3& hand = m_HandTransform.pos;
    if (!player.IsLocalSegmentBlocked(ZVec3{hand.x, hand.y, hand.z + throwitem::kEarlyBack},
                                      ZVec3{hand.x, hand.y, hand.z - throwitem::kEarlyAhead}))
      Throw(strength);
  }
  if (m_fPhase >= m_fSecondReleasePhase && !m_bThrown && !m_bBlocked) Throw(strength);
  player.SetPoseFromAnimation(m_pRelease, std::min(m_fPhase, 1.0f), m_pRelease->m_fBlendIn * kFrameSeconds,
                              false, 0);
  if (ZItem* item = Item(); item && !m_bThrown && !m_bBlocked) {
    // The item hangs in the right hand: its transform in the player's space is the hand's.
    ZMatPos world, own;
    // Stored relative to the player so that Throw can compose it with wherever he stands and faces
    // by then.
    item->GetBaseGeom()->GetWorldTransform(world.rot, world.pos);
    player.GetBaseGeom()->GetWorldTransform(own.rot, own.pos);
    ZMatPos::ToLocalSafe(own, world.rot, world.pos);
    m_HandTransform = world;
  }
  return m_fPhase < 1.0f;
}

void ZVelmorActionThrowItem::Throw(float strength) {
  ZVelmor3& player = *m_pPlayer;
  // Set before the item is looked up, so a lost item is reported once and not on each remaining
  // frame.
  m_bThrown = 1;
  ZItem* item = Item();
  if (!item) {
    Log("Player: the item to throw is gone\n");
    return;
  }
  ZMatPos own, hand;
  player.GetBaseGeom()->GetWorldTransform(own.rot, own.pos);
  ZMatPos::Compose(hand, own, m_HandTransform);

  ZVec3 direction;
  // The fallback direction runs from the player's origin to the hand.
  if (!throwitem::CameraForward(player, direction)) ZVec3::Sub(direction, hand.pos, own.pos);
  if (IsLargeItem() && direction.y > throwitem::kArcFloor) {
    direction.y = std::min(direction.y + throwitem::kArcRaise, throwitem::kArcMax);
    ZVec3::Normalize(direction);
  }
  const ZVec3 velocity{direction.x * strength * 10.0f, direction.y * strength * 10.0f,
                       direction.z * strength * 10.0f};

  // The item may go away while messages are sent, so the later steps find it again through this
  // copy.
  const ZGEOMREF ref = m_rItem;
  if (player.GetRightHandItem() == item) player.AttachToRightHand(0);
  if (player.GetLeftHandItem() == item) player.AttachToLeftHand(0);
  // The item is freed from its holder and put in the player's room first; the world transform set
  // next then fixes where the flight starts.
  item->SetHolder(0, ZROOM::EnclosingRoomOf(player.GetBaseGeom()), true, true);
  item->SetWorldTransform(hand.rot, hand.pos);
  item->SetState(IS_NORMAL, nullptr);
  if (ZOSD* hud = CurrentHud()) hud->HideHeldItem(ref);

  if (throwitem::FliesByKnifeThrower(*item)) {
    LaunchByKnifeThrower(*item, hand.pos, direction);
  } else {
    // The rigid body flies it; each message may end the routine, so it is looked up again.
    const ZItemTemplate* templ = item->GetTemplate();
    // Gives null both when the item is gone and when it has no such routine.
    auto body = [ref]() -> ZEventBase* {
      ZGEOM* geom = GetGeomFromRef(ref);
      return geom ? geom->GetEventByName("*QRigidBody") : nullptr;
    };
    // A routine the item already has is used again; one is added only when there is none.
    ZEventBase* rigid = body() ? body() : item->AddEvent("ZGEOM_QRigidBody");
    if (rigid) {
      rigid->SendMessage(throwitem::kRigidBodyMessageKind, 0, throwitem::Activate.Id());
      ZDropVelocityRecord move;
      move.rotation = move.rotationCopy = hand.rot;
      move.position = hand.pos;
      // The speed is passed as two positions one step apart: a hand at z 10 with a velocity of -36
      // along z gives a second position at z -26. The equal rotations mean no turn between them.
      ZVec3::Add(move.fallen, hand.pos, velocity);
      ZMessagePayload<ZDropVelocityRecord> movePayload(move);
      if ((rigid = body()))
        rigid->SendMessage(throwitem::kRigidBodyMessageKind, movePayload.Handle(), throwitem::SetVelocity.Id());
      ZMessagePayload<std::int32_t> material(templ ? templ->GetPhysicsMaterial() : 0);
      if ((rigid = body()))
        rigid->SendMessage(throwitem::kRigidBodyMessageKind, material.Handle(), throwitem::SetMaterial.Id());
      ZMessagePayload<std::uint8_t> impacts(1);
      if (templ && templ->GetImpactEvents() && (rigid = body()))
        rigid->SendMessage(throwitem::kRigidBodyMessageKind, impacts.Handle(), throwitem::SendImpactEvent.Id());
    } else {
      Log("Player: the thrown item has no rigid body to fly with; it stays where it left the hand\n");
    }
  }
  m_LastVelocity = velocity;

  if (ZWQ3LevelControl* level = CurrentLevelControl()) level->OnItemThrown();
  // Looked up afresh because the flight messages above may have removed the item.
  if (ZGEOM* geom = GetGeomFromRef(ref))
    if (ZItemWatch* watch = FindItemWatch(geom)) watch->NotifyPutAway(&player);
  if (ZOSD* hud = CurrentHud()) hud->SetCrosshairType(0);
}

void ZVelmorActionThrowItem::LaunchByKnifeThrower(ZItem& item, const ZVec3& hand, const ZVec3& direction) {
  ZVelmor3& player = *m_pPlayer;
  // When no thrower can be had, Throw still finishes its bookkeeping, since the item has already
  // left the hand.
  ZKnifeThrower* thrower = FindOrAddKnifeThrower(&item);
  if (!thrower) {
    Log("Player: \"%s\" has no thrower to fly with; it stays where it left the hand\n",
        item.GetBaseGeom()->GetDisplayName());
    return;
  }
  ZVec3 target;
  bool aimed = false;
  if (player.m_pCamera) {
    player.m_pCamera->ComputeLookAtPoint(target);
    // The finite test comes first so that a look-at point without usable coordinates falls to the
    // point along the throw.
    aimed = ZVec3::IsFinite(target) && ZVec3::DistanceSq(target, hand) <= throwitem::kAimReachSq;
  }
  if (!aimed)
    target = ZVec3{hand.x + direction.x * throwitem::kAimAlong, hand.y + direction.y * throwitem::kAimAlong,
                   hand.z + direction.z * throwitem::kAimAlong};
  // Owner and spin are set before ThrowAt, which starts the flight with them.
  thrower->SetOwnerCharacter(GetRefFromGeom(&player));
  if (throwitem::IsHammerType(ZVelmor3::HandItemType(&item))) {
    ZMat3 rotation;
    ZVec3 position, facing;
    player.GetBaseGeom()->GetWorldTransform(rotation, position);
    ZMat3::RotateVec(facing, ZVec3{0.0f, 0.0f, -1.0f}, rotation);  // he faces his local -z
    thrower->SetSpin(ZKnifeThrower::kSpinEndOverEnd, facing);
  }
  thrower->ThrowAt(target);
}

void ZVelmorActionThrowItem::OnEnd() {
  // A Begin that refused leaves this false, so the camera is not given back without having been
  // taken.
  if (!m_bBegun) return;
  ZVelmor3& player = *m_pPlayer;
  // Undone in the reverse order of Begin: the distance first, then the forced view.
  if (m_bDistancePushed && player.m_pCamera) player.m_pCamera->PopConsoleDistance();
  m_bDistancePushed = false;
  player.EndForcedConsoleCamera();
  if (ZOSD* hud = CurrentHud()) hud->SetCrosshairType(0);
}

// The animations are borrowed from the action start as they are; Begin refuses a missing tighten
// animation, and Release a missing straight one when it is needed.
ZLnkAction* MakeThrowItemAction(ZVelmor3& player, std::int32_t) {
  auto* action = new ZVelmorActionThrowItem(&player);
  if (!action) return nullptr;
  action->m_pTighten = player.m_ActionStart.anims[0];
  action->m_pReleaseStraight = player.m_ActionStart.anims[1];
  action->m_pReleaseDown = player.m_ActionStart.anims[2];
  action->m_bLeftHand = player.m_ActionStart.flag ? 1 : 0;
  return action;
}

}  // namespace vq
