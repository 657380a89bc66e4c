// The player picks a door's lock (see the header).
#include "velmor3/characters/zvelmor3actions/levelobjects/ZVelmorActionPickLock.h"

#include <algorithm>
#include <cmath>

#include "common/basic/ZLog.h"
#include "engine/geomsbase/buffers/ZMessagePayload.h"
#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/geomsbase/geoms/ZGEOM.h"
#include "engine/geomsbase/services/ZCollisionBase.h"
#include "engine/geomsbase/services/ZCollisionHit.h"
#include "engine/geomsbase/services/ZSceneServices.h"
#include "engine/geomsextend/animation/database/ZAnimHeader.h"
#include "engine/geomsextend/items/ZItem.h"
#include "engine/zstdlib/text/ZMessageId.h"
#include "velmor3/background/doors/ZDoorInfo.h"
#include "velmor3/background/doors/ZDoorLock.h"
#include "velmor3/characters/zvelmor3/ZVelmor3.h"
#include "velmor3/characters/zvelmor3movement/ZWQ3MovementGuideToMatPos.h"
#include "velmor3/levelcontrol/ZWQ3LevelControl.h"
#include "velmor3/velmor3/ZWQ3GameData.h"

namespace vq {

namespace picklock {

// Runs lock picking as a small state machine: walk to the keyhole, loop the picking animation
// while asking the door whether the lock gives, then play a closing animation. Switch changes the
// animation, the state and the start time together, and Phase turns that time into progress.
// Update questions the door by message on each call, so a door that stops being closed for another
// reason also leads to the closing animation. A case in the left hand is hidden during the picking
// and handed back by Unpark, either halfway through the closing animation or in OnEnd.
ZMessageId RequestKeyholePos("MSG_REQUESTKEYHOLEPOS");
ZMessageId PickLockRequest("MSG_PICKLOCKREQUEST");
ZMessageId RequestDoorInfo("RequestDoorInfo");
ZMessageId PickLockStart("MSG_PICKLOCKSTART");
ZMessageId PickLockProgressReset("MSG_PICKLOCKPROGESSRESET");

// One animation frame lasts 0.04 seconds, which is 25 frames a second.
constexpr float kFrameSeconds = 0.04f;
constexpr std::uint32_t kLineFilter = 0xFFFFFFFFu;

}  // namespace picklock

ZLnkAction* MakePickLockAction(ZVelmor3& player, std::int32_t) {
  auto* action = new ZVelmorActionPickLock(&player);
  if (!action) return nullptr;
  // Asked while the case is still in his hand. Once the picking starts the hand is emptied, so the
  // closing animation has to be chosen here.
  const bool withCase = ZVelmorActionPickLock::HasCaseInLeftHand(player);
  action->m_rDoor = player.m_pLockPickDoor;
  action->m_pLoop = player.FindStarterAnimation(ZVelmorActionPickLock::kLoopAnimation);
  action->m_pEnd = player.FindStarterAnimation(withCase ? ZVelmorActionPickLock::kStopAnimationSuitcase
                                                        : ZVelmorActionPickLock::kStopAnimation);
  return action;
}

bool ZVelmorActionPickLock::HasCaseInLeftHand(ZVelmor3& player) {
  if (player.IsCarryingSuitcase(false)) return true;
  const std::int32_t type = ZVelmor3::HandItemType(player.GetLeftHandItem());
  for (std::int32_t toolbox : kToolboxTypes)
    if (type == toolbox) return true;
  return false;
}

ZGEOM* ZVelmorActionPickLock::Door() const { return m_rDoor ? GetGeomFromRef(m_rDoor) : nullptr; }

bool ZVelmorActionPickLock::FindStandTransform(ZMat3& rotation, ZVec3& position) const {
  ZGEOM* door = Door();
  if (!door || !m_pPlayer) return false;
  // In the door's own space until it is rotated further down. If the door does not answer, zero
  // stands for the door's origin.
  ZVec3 keyhole{0.0f, 0.0f, 0.0f};
  if (picklock::RequestKeyholePos.Id()) {
    ZVec3* out = &keyhole;
    ZMessagePayload<ZVec3*> payload(out);
    m_pPlayer->SendMessageTo(door, picklock::RequestKeyholePos.Id(), payload.Handle());
  }
  ZMat3 doorRotation;
  ZVec3 doorOrigin;
  door->GetWorldTransform(doorRotation, doorOrigin);
  const ZVec3& half = door->GetBaseGeom()->GetSize();
  // The thinner horizontal side tells which local axis runs through the door: half sizes of 5 in x
  // and 45 in z make x that axis.
  const bool thinAlongX = half.x < half.z;
  // A single door's keyhole behind its plane sits on the leaf's far edge: drawn in a little.
  if (door->GetEventByName("SingleDoor") && (thinAlongX ? keyhole.x : keyhole.z) < 0.0f) {
    // The reference picks the coordinate farther from zero, taken as the one along the leaf, and
    // the next line moves it toward zero whatever its sign. A keyhole at x -3, z 40 has z lowered
    // by kSingleDoorPull; at z -40 it is raised by it.
    float& larger = std::fabs(keyhole.x) > std::fabs(keyhole.z) ? keyhole.x : keyhole.z;
    larger += larger > 0.0f ? -kSingleDoorPull : kSingleDoorPull;
  }
  ZVec3 feet;
  m_pPlayer->GetWorldPosition(feet);
  ZVec3 toPlayer;
  ZVec3::Sub(toPlayer, feet, doorOrigin);
  ZVec3::InvRotateByMat3(toPlayer, doorRotation);
  // The sign of his position in the door's space keeps him on the side he is already on; exactly
  // in the plane counts as the positive side.
  const float side = (thinAlongX ? toPlayer.x : toPlayer.z) < 0.0f ? -1.0f : 1.0f;
  ZVec3 out{thinAlongX ? side * kStandDistance : 0.0f, 0.0f, thinAlongX ? 0.0f : side * kStandDistance};
  ZVec3::RotateByMat3(keyhole, doorRotation);
  ZVec3::Add(keyhole, keyhole, doorOrigin);
  // An offset, so it is rotated but does not get the door's origin added, unlike the keyhole.
  ZVec3::RotateByMat3(out, doorRotation);
  ZVec3 stand;
  ZVec3::Add(stand, keyhole, out);
  const ZVec3 down{0.0f, -kFloorProbe, 0.0f};
  ZCollisionHit hit{};
  // The stand point is at keyhole height, so the floor has to be searched for below it. Without a
  // hit he is put the full probe length lower.
  if (GetCollisionWorld().LineTest(0, stand, down, 1, int(picklock::kLineFilter), 1, 1, hit))
    position = hit.point;
  else
    position = ZVec3{stand.x, stand.y - kFloorProbe, stand.z};
  // He faces against his rotation's forward row: that row points from the keyhole to him.
  ZVec3 back{position.x - keyhole.x, 0.0f, position.z - keyhole.z};
  ZMat3::SetFromDirection(rotation, &back, nullptr);
  return true;
}

bool ZVelmorActionPickLock::Begin() {
  if (!m_pPlayer || !Door()) {
    Log("Player: a lock is picked without a door; nothing starts\n");
    return false;
  }
  ZVelmor3& player = *m_pPlayer;
  ZMat3 rotation;
  ZVec3 position;
  // Cannot fail here, as the player and the door were both checked above.
  FindStandTransform(rotation, position);
  player.m_bLockPicking = true;
  m_pStart = player.FindStarterAnimation(HasCaseInLeftHand(player) ? kStartAnimationSuitcase : kStartAnimation);
  // He walks to the spot; without a guide (or its animation) he is taken to have arrived.
  if (auto* guide = dynamic_cast<ZWQ3MovementGuideToMatPos*>(player.GetMovementModeById(ZWQ3MovementGuideToMatPos::kMovementId)))
    guide->StartGuide(rotation, position, m_pStart, 0.0f);
  m_nState = kWalking;
  player.BeginForcedConsoleCamera();
  m_bArrived = 0;
  return true;
}

float ZVelmorActionPickLock::Phase() const {
  // No animation, or a single frame, counts as finished. This also keeps the division below from
  // having a zero length.
  if (!m_pCurrent || m_pCurrent->m_nFrames < 2) return 1.0f;
  // Game time runs at 1024 ticks a second. A 26-frame animation lasts 25 × 0.04 = 1 second, so 512
  // ticks after its start the phase is 0.5.
  const float seconds = float(SceneGameTime() - m_tPhaseStart) / 1024.0f;
  return seconds / (float(m_pCurrent->m_nFrames - 1) * picklock::kFrameSeconds);
}

void ZVelmorActionPickLock::Switch(const Animation::Header* anim, State state) {
  m_pCurrent = anim;
  m_nState = state;
  // Both Phase and the beat counter in Update measure from this moment, so each switch restarts
  // them together.
  m_tPhaseStart = SceneGameTime();
  PlayAnimation(anim, 0.0f, -1.0f);
}

void ZVelmorActionPickLock::Unpark() {
  ZGEOM* geom = m_rParked ? GetGeomFromRef(m_rParked) : nullptr;
  // Cleared before the item is checked, so one parked item is handed back at most once, though
  // both Update and OnEnd may call this.
  m_rParked = 0;
  if (!geom || !geom->IsKindOf<ZItem>() || !m_pPlayer) return;
  m_pPlayer->TakeItemInSecondHand(static_cast<ZItem*>(geom));
}

bool ZVelmorActionPickLock::Update() {
  ZVelmor3& player = *m_pPlayer;
  ZGEOM* door = Door();
  if (!door) {
    Log("Player: the door whose lock he picks is gone; the picking ends\n");
    return false;
  }
  ZDoorInfo info;
  if (picklock::RequestDoorInfo.Id()) {
    ZDoorInfo* out = &info;
    ZMessagePayload<ZDoorInfo*> payload(out);
    player.SendMessageTo(door, picklock::RequestDoorInfo.Id(), payload.Handle());
  }
  if (info.state != ZDoorLock::kClosed) {
    player.m_bLockPicking = false;
    // The state test keeps the closing animation from starting over on each update while the door
    // stays unclosed. This can also happen during the walk, and the picking loop is then skipped.
    if (m_nState != kFinishing) Switch(m_pEnd, kFinishing);
  }

  if (m_nState == kWalking) {
    auto* guide = dynamic_cast<ZWQ3MovementGuideToMatPos*>(player.GetMovementModeById(ZWQ3MovementGuideToMatPos::kMovementId));
    // Waits only while an active guide has not reached the spot. A guide that is missing or no
    // longer active counts as an arrival, so the walk cannot hold the action forever.
    if (!m_bArrived && guide && guide->IsGuideActive() && !guide->IsPositionReached()) return true;
    m_bArrived = 1;
    Switch(m_pLoop, kPicking);
    // No real second is negative, so the first odd second of the loop always passes the test for a
    // new beat.
    m_nLastAskedSecond = -1;
    if (picklock::PickLockStart.Id()) player.SendMessageTo(door, picklock::PickLockStart.Id(), 0);
    if (HasCaseInLeftHand(player))
      if (ZItem* left = player.GetLeftHandItem()) {
        // The reference is stored before the hand is emptied, because afterwards it is the
        // action's one way back to the item.
        m_rParked = GetRefFromGeom(left);
        player.AttachToLeftHand(0);
        left->SetState(IS_HIDE);
      }
    return true;
  }

  float phase = Phase();
  if (m_nState == kFinishing) {
    // The item returns at the middle of the closing animation. Unpark clears m_rParked, so later
    // updates skip this.
    if (phase >= 0.5f && m_rParked) Unpark();
    if (phase >= 1.0f) return false;
  } else {
    // Whole seconds since the loop began: 1500 ticks gives 1 and asks the door, 2500 gives 2 and
    // does not, 3100 gives 3 and asks again. The stored second keeps further updates within the
    // same second silent.
    const std::int32_t second = std::int32_t((SceneGameTime() - m_tPhaseStart) / 1024);
    bool picked = false;
    // One beat in each odd second of the loop.
    if ((second & 1) && second != m_nLastAskedSecond && picklock::PickLockRequest.Id()) {
      m_nLastAskedSecond = second;
      ZPickLockRequest request;
      request.requester = GetRefFromGeom(&player);
      request.attempt = 1;
      ZPickLockRequest* out = &request;
      ZMessagePayload<ZPickLockRequest*> payload(out);
      player.SendMessageTo(door, picklock::PickLockRequest.Id(), payload.Handle());
      picked = request.answer != 0;
    }
    if (picked) {
      Log("Player: the lock of \"%s\" gives\n", door->GetBaseGeom()->GetDisplayName());
      Switch(m_pEnd, kFinishing);
      // phase was measured on the loop; left as it was, the pose below would start the closing
      // animation partway through.
      phase = 0.0f;
      if (ZWQ3LevelControl* level = CurrentLevelControl()) level->OnLockPicked(door);
    } else if (phase >= 1.0f) {
      // Restarting the loop sets its clock back to zero, so the last asked second must be
      // forgotten too, or second 1 of the new round could be taken for one already asked.
      Switch(m_pLoop, kPicking);
      m_nLastAskedSecond = -1;
      phase = 0.0f;
    }
  }

  // As long as none of the motion bits is set, he is posed from the phase. Once he moves, the door
  // is told to reset its progress and the action ends, even during the closing animation.
  if ((player.GetStateFlags() & kMotionBits) == 0) {
    // m_fBlendIn is in frames and is turned into seconds here: 5 frames become 0.2.
    if (m_pCurrent)
      player.SetPoseFromAnimation(m_pCurrent, std::min(phase, 1.0f), m_pCurrent->m_fBlendIn * picklock::kFrameSeconds, false, 0);
    return true;
  }
  if (picklock::PickLockProgressReset.Id()) player.SendMessageTo(door, picklock::PickLockProgressReset.Id(), 0);
  player.StopAnimations(false);
  return false;
}

void ZVelmorActionPickLock::OnEnd() {
  if (!m_pPlayer) return;
  // Covers an end before the middle of the closing animation, such as when he moves away or the
  // door is gone; without it the case would stay hidden and out of his hand.
  if (m_rParked) Unpark();
  m_pPlayer->EndLockPicking();
  m_pPlayer->EndForcedConsoleCamera();
}

}  // namespace vq
