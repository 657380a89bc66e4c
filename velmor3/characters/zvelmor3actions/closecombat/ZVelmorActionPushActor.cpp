/*
 * Plays a push animation on the player and lets two frame callbacks drive the rest: the first
 * makes the target react, the second ends the action. Begin checks the target, starts the channel,
 * hangs both callbacks on it and turns the player. OnAnimationEvent tells the two apart by a
 * static toggle, not by frame, so their order matters and the toggle outlives a single action.
 * OnEnd takes leftover callbacks off when the push stops early.
 */
#include "velmor3/characters/zvelmor3actions/closecombat/ZVelmorActionPushActor.h"

#include "common/basic/ZLog.h"
#include "engine/geomsbase/groups/ZGROUP.h"
#include "engine/geomsextend/animation/controller/ActiveAnimation.h"
#include "engine/geomsextend/animation/database/ZAnimDataBase.h"
#include "engine/geomsextend/animation/database/ZAnimHeader.h"
#include "engine/zstdlib/text/ZString.h"
#include "velmor3/characters/wq3actor/ZWQ3Actor.h"
#include "velmor3/characters/zvelmor3/ZVelmor3.h"
#include "velmor3/levelcontrol/ZProfileData.h"

namespace vq {

std::uint8_t ZVelmorActionPushActor::s_nPushToggle = 1;

namespace pushactor {

// Frames per second of the animation clock: a channel advances speed x this many frames.
constexpr float kFramesPerSecond = 25.0f;

// Gives -1 without an animation or a database, which Begin takes as no event and answers with a
// fixed frame.
int FirstEventFrame(const Animation::Header* anim, int key) {
  const ZAnimDataBase* db = ZAnimDataBase::Current();
  if (!anim || !db) return -1;
  int it = 0;
  return db->FindEvent(anim->m_EventOffset, key, &it);
}

bool IsBarFighter(ZWQ3Actor& target) {
  ZGROUP* group = target.GetBaseGeom()->GetParentGroup();
  const char* name = group ? group->GetBaseGeom()->GetDisplayName() : nullptr;
  return name && CompareNoCase(name, "barfighter") == 0;
}

}  // namespace pushactor

bool ZVelmorActionPushActor::Begin() {
  if (!m_pPlayer) return false;
  ZGEOM* targetGeom = GetGeomFromRef(m_rTarget);
  if (!targetGeom || !targetGeom->IsKindOf<ZWQ3Actor>() || !m_pAnimation) {
    Log("Player: a push needs a character of the game and its animation; nothing starts\n");
    return false;
  }
  auto* target = static_cast<ZWQ3Actor*>(targetGeom);
  ZVelmor3& player = *m_pPlayer;

  Animation::ActiveAnimation* channel = PlayAnimation(m_pAnimation, 0.0f, -1.0f);
  // Without a channel no callback would ever come, and the push would never end.
  if (!channel) return false;
  // A given speed of 1.5 makes 1.5 x 25 = 37.5 frames a second; zero or less leaves the channel's
  // own speed.
  if (m_fPlaybackSpeed > 0.0f) channel->m_fDFrame = m_fPlaybackSpeed * pushactor::kFramesPerSecond;

  const int key5 = pushactor::FirstEventFrame(m_pAnimation, 5);
  // An event on frame 0 counts, hence the test for >= 0.
  const float pushFrame =
      key5 >= 0 ? float(key5) : (player.IsInFirstPersonCamera() ? kFirstPersonPushFrame : kPushFrame);
  AddFrameCallback(pushFrame, 0);

  if (ZProfileData::GetCurrentMission() != kBarFightMission) {
    player.m_bPushing = true;
    player.m_rStrangleVictim = m_rTarget;  // the close-combat victim
  } else if (!pushactor::IsBarFighter(*target)) {
    player.m_bPushing = true;
  }

  // The last frame is the count less one: 30 frames put this callback on frame 29.
  AddFrameCallback(float(m_pAnimation->m_nFrames - 1), 0);

  if (!m_bKeepFacing) {
    ZVec3 at;
    target->GetWorldPosition(at);
    player.FacePoint(at);
    // The next root-motion step keeps the turn rather than the view's own.
    ZMat3 rotation;
    ZVec3 position;
    player.GetBaseGeom()->GetWorldTransform(rotation, position);
    player.SetForcedTransform(rotation, position);
  }
  return true;
}

bool ZVelmorActionPushActor::OnAnimationEvent() {
  ZVelmor3& player = *m_pPlayer;
  // The target is looked up again here because he may have gone since Begin. The toggle drops to 0
  // even then, so that the next callback still ends the action.
  if (s_nPushToggle == 1) {
    if (ZGEOM* target = GetGeomFromRef(m_rTarget); target && target->IsKindOf<ZWQ3Actor>()) {
      ZVec3 from;
      player.GetWorldPosition(from);
      static_cast<ZWQ3Actor*>(target)->ReactToPush(from, m_bKeepFacing != 0);
    } else {
      Log("Player: the character to push is gone; nobody is pushed\n");
    }
    s_nPushToggle = 0;
    return true;
  }
  player.m_bPushing = false;
  player.m_rStrangleVictim = 0;
  s_nPushToggle = 1;
  // Tells OnEnd that both callbacks have run and there is nothing to take off.
  m_bEndedByCallback = true;
  return false;
}

void ZVelmorActionPushActor::OnEnd() {
  // The header is compared because the channel may play another animation by now, whose callbacks
  // must stay.
  if (m_bEndedByCallback || !m_pActiveAnimation || m_pActiveAnimation->m_pHeader != m_pAnimation) return;
  m_pActiveAnimation->ClearCallbacks(false);
}

ZLnkAction* MakePushActorAction(ZVelmor3& player, std::int32_t) {
  auto* action = new ZVelmorActionPushActor(&player);
  if (!action) return nullptr;
  action->m_rTarget = player.m_ActionStart.geoms[0];
  action->m_pAnimation = player.m_ActionStart.anims[0];
  action->m_bKeepFacing = player.m_ActionStart.values[0] != 0.0f ? 1 : 0;
  action->m_fPlaybackSpeed = player.m_ActionStart.values[1];
  return action;
}

}  // namespace vq
