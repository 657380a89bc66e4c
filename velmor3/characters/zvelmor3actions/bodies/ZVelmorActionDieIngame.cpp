// The player's death in play (see the header).
#include "velmor3/characters/zvelmor3actions/bodies/ZVelmorActionDieIngame.h"

#include <cstring>

#include "common/basic/ZLog.h"
#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/geomsbase/groups/ZGROUP.h"
#include "engine/geomsbase/services/ZSceneServices.h"
#include "engine/geomsextend/animation/controller/ActiveAnimation.h"
#include "engine/geomsextend/animation/database/ZAnimHeader.h"
#include "engine/system/input/ZActionHandle.h"
#include "engine/system/interface/ZSysInterface.h"
#include "engine/zstdlib/text/ZMessageId.h"
#include "velmor3/camera/ZWQ3Camera.h"
#include "velmor3/characters/zvelmor3/ZVelmor3.h"
#include "velmor3/gui/ZOSD.h"
#include "velmor3/levelcontrol/ZWQ3LevelControl.h"
#include "velmor3/velmor3/ZWQ3GameData.h"

namespace vq {

namespace dieingame {

// Runs the player's death from start to finish. The maker fills the action from the player's start
// request; Begin resolves the level's group into references, moves it onto the player and starts
// the animation. Update then compares the animation's frame with m_fEndFrame, and OnEnd undoes
// what Begin took. The cameras and targets are held as references and looked up again at each use,
// so one that has gone costs a log line and not the action. m_bFailed is shared by Update and
// OnEnd, so the mission fails once whichever gets there first.
ZActionHandle s_EndDeathSequence("EndDeathSequence");
ZMessageId s_Activate("Activate");

constexpr const char* kCameraNames[2] = {"Camera01_Box", "Camera02_Box"};
constexpr const char* kTargetNames[2] = {"CameraTarget01_Box", "CameraTarget02_Box"};
constexpr float kFramesPerSecond = 25.0f;

// The direct child of the group named `name`; null when it has none.
ZGEOM* ChildNamed(ZGROUP& group, const char* name) {
  // Looks one level deep and takes the first match; a child without a name is passed over.
  for (ZBaseGeom* child = group.GetFirstChild(); child; child = child->GetNextSibling()) {
    const char* childName = child->GetName();
    if (childName && std::strcmp(childName, name) == 0) return child->GetGeom();
  }
  return nullptr;
}

// Game time counts 1024 to the second: 2560 gives 2.5.
float NowSeconds() { return float(GetSceneServices().GetGameTime()) / 1024.0f; }

}  // namespace dieingame

using namespace dieingame;

ZLnkAction* MakeDieIngameAction(ZVelmor3& player, std::int32_t) {
  auto* action = new ZVelmorActionDieIngame(&player);
  if (!action) return nullptr;
  action->m_pDeathAnimation = player.FindStarterAnimation(ZVelmorActionDieIngame::kDeathAnimation);
  action->m_bSlow = player.m_ActionStart.flag;
  return action;
}

bool ZVelmorActionDieIngame::Begin() {
  if (!m_pPlayer) return false;
  ZVelmor3& player = *m_pPlayer;
  // Both refusals come before anything is changed, so m_bInCutSequence is still false and OnEnd
  // has no cut sequence to leave.
  if (!m_pDeathAnimation) {
    Log("Player: his death animation \"%s\" is missing; the death is not shown\n", kDeathAnimation);
    return false;
  }
  ZGEOM* geom = GetGeomFromRef(player.m_rDieSequence);
  if (!geom || !geom->IsKindOf<ZGROUP>()) {
    Log("Player: the level has no death-sequence group \"HeroDieSequenceIngame\"; the death is not shown\n");
    return false;
  }
  auto& group = static_cast<ZGROUP&>(*geom);
  m_rSequence = GetRefFromGeom(geom);
  for (int i = 0; i < 2; ++i) {
    m_rCameras[i] = GetRefFromGeom(ChildNamed(group, kCameraNames[i]));
    m_rTargets[i] = GetRefFromGeom(ChildNamed(group, kTargetNames[i]));
  }
  // The group goes where its mark for the player lies on him.
  if (ZGEOM* mark = ChildNamed(group, "Pos_Hero")) {
    // Positions only, as an example: group at x = 10, mark at 13, player at 50. The mark seen from
    // the group is 3, the group seen from the mark is -3, and composing that with the player's
    // place puts the group at 47, so the mark lands on 50.
    ZMatPos groupAt, markAt, playerAt, markInGroup, back;
    group.GetBaseGeom()->GetWorldTransform(groupAt.rot, groupAt.pos);
    mark->GetBaseGeom()->GetWorldTransform(markAt.rot, markAt.pos);
    player.GetBaseGeom()->GetWorldTransform(playerAt.rot, playerAt.pos);
    markInGroup = markAt;
    ZMatPos::ToLocalSafe(groupAt, markInGroup.rot, markInGroup.pos);
    ZMat3::SetIdentity(back.rot);
    back.pos = ZVec3{0.0f, 0.0f, 0.0f};
    ZMatPos::ToLocalSafe(markInGroup, back.rot, back.pos);  // the group's frame seen from the mark
    ZMatPos::Compose(groupAt, playerAt, back);
    group.GetBaseGeom()->SetWorldTransform(groupAt.rot, groupAt.pos);
  }
  player.OnEnterCutSequence();
  m_bInCutSequence = true;
  if (ZOSD* hud = CurrentHud()) hud->SetHudEnabled(false);

  if (m_bSlow) {
    if (Animation::ActiveAnimation* channel = PlayAnimation(m_pDeathAnimation, 0.0f, kSlowEndFrame)) {
      const float last = float(m_pDeathAnimation->m_nFrames - 1);
      // Slows the channel so that 35 frames last as long as the whole animation would at 25 a
      // second. With 71 frames, last is 70 and the speed 35 / 70 * 25 = 12.5, so both take 2.8 s.
      // The test on last keeps a one-frame animation from dividing by zero.
      if (last > 0.0f) channel->m_fDFrame = kSlowEndFrame / last * kFramesPerSecond;
    }
    m_fEndFrame = kSlowEndFrame;
  } else {
    PlayAnimation(m_pDeathAnimation, 0.0f, -1.0f);
    ShowCamera(0);
    // Both pairs get the message now, not just the one on view, because the later switch in
    // ShowCamera sends none.
    if (s_Activate.Id())
      for (int i = 0; i < 2; ++i) {
        if (ZGEOM* camera = GetGeomFromRef(m_rCameras[i])) player.SendMessageTo(camera, s_Activate.Id(), 0);
        if (ZGEOM* target = GetGeomFromRef(m_rTargets[i])) player.SendMessageTo(target, s_Activate.Id(), 0);
      }
    m_fEndFrame = float(m_pDeathAnimation->m_nFrames - 1);
    m_fStartTime = NowSeconds();
  }
  return true;
}

void ZVelmorActionDieIngame::ShowCamera(int which) {
  ZWQ3Camera* camera = m_pPlayer->m_pCamera;
  ZGEOM* eye = GetGeomFromRef(m_rCameras[which]);
  ZGEOM* target = GetGeomFromRef(m_rTargets[which]);
  if (!camera || !eye || !target) {
    Log("Player: death camera %d or what it looks at is missing; the view stays\n", which + 1);
    return;
  }
  // Pushed only when the mode is not already positional, so the change to the second camera reuses
  // the first one's mode and does not stack another.
  if (camera->GetCurrentMode() != WQ3CAM_POSITIONAL) camera->PushCameraMode(WQ3CAM_POSITIONAL);
  camera->SetPositionalPosGeom(eye);
  camera->SetPositionalPos(ZVec3{0.0f, 0.0f, 0.0f});
  camera->SetPositionalLookAtGeom(target);
  camera->SetPositionalLookAt(ZVec3{0.0f, 0.0f, 0.0f});
}

void ZVelmorActionDieIngame::FailMission() {
  // The key in Update and the call in OnEnd both come here; the second one does nothing.
  if (m_bFailed) return;
  m_bFailed = true;
  if (ZWQ3LevelControl* level = CurrentLevelControl()) level->FailMission(kMissionFailed);
}

bool ZVelmorActionDieIngame::Update() {
  // The key does not end the action here: the update carries on to the end test below.
  if (s_EndDeathSequence.IsActive()) FailMission();
  if (m_nCameraSwitched == 0 && (NowSeconds() - m_fStartTime) * kFramesPerSecond > kFirstCameraFrames) {
    m_nCameraSwitched = 1;
    ShowCamera(1);
    return true;
  }
  // A channel let go at the animation's end, or one that wrapped round (a looping animation),
  // has reached the end frame too.
  Animation::ActiveAnimation* channel = m_pPlayer->FindActiveAnimationByHeader(m_pDeathAnimation);
  const float frame = channel ? channel->m_fFrame : m_fEndFrame;
  // With the end at frame 70, a channel seen at 68 and then at 2 has wrapped and counts as
  // finished, though 2 is below 70.
  const bool wrapped = frame < m_fLastFrame;
  m_fLastFrame = frame;
  if (frame < m_fEndFrame && !wrapped) return true;
  if (ZGEOM* group = GetGeomFromRef(m_rSequence)) group->Disable();
  return false;
}

void ZVelmorActionDieIngame::OnEnd() {
  if (!m_pPlayer) return;
  ZVelmor3& player = *m_pPlayer;
  if (m_bInCutSequence) player.OnLeaveCutSequence();
  m_bInCutSequence = false;
  if (m_bSlow) player.SetRagdoll(true, 1, false);
  FailMission();
  // The near-death effect holds the clock while it runs; the death lets go of it first, or the
  // clock would stay slowed for good.
  player.ReleaseNearDeathTimeLock();
  if (g_pSys) g_pSys->SetTimeScale(1.0f);
}

}  // namespace vq
