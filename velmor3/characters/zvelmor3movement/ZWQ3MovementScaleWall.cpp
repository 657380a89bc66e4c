/*
 * Fits a wall climb to where the player stands and keeps the camera in step with it. Choose
 * measures his feet in the guide's own space and from that settles the animation, its frame count,
 * and the place and facing where the climb ends. OnEnterClimb changes the camera and notes which
 * pushes succeeded; OnLeaveClimb and Reset each undo their share by those notes. Serialize checks
 * loaded values before they reach the members.
 */
#include "velmor3/characters/zvelmor3movement/ZWQ3MovementScaleWall.h"

#include <algorithm>
#include <cmath>

#include "common/basic/ZLog.h"
#include "engine/serializerlib/ISerializerStream.h"
#include "engine/serializerlib/ZSerializeHelpers.h"
#include "velmor3/camera/ZWQ3Camera.h"
#include "velmor3/characters/zvelmor3/ZVelmor3.h"

namespace vq {

const char* const ZWQ3MovementScaleWall::kAnimations[kAnimCount] = {
    "/Climb/Wall230_Up", "/Climb/Wall180_Up", "/Climb/Wall230_Down", "/Climb/Wall230_Down",
    "/Climb/Climb_Wall100_Over"};

bool ZWQ3MovementScaleWall::Choose(ZWQ3VelmorMovementGuide& guide, const ZVec3&, const ZVec3& feet,
                                   const ZVec3&) {
  const ZVec3& half = guide.m_vBoxHalfSize;
  const ZVec3 local = guide.WorldToLocal(feet);
  // Both tests are negated so that a NaN coordinate is refused too.
  if (!(std::fabs(local.x) < 2.0f * half.x) || !(std::fabs(local.z) >= 2.0f * half.z)) return false;
  // Local y is 0 at the top of the wall and negative below it: with half.y 90 the bottom is at
  // -180, so feet at -175 give 5 and pass, while -165 gives 15 and fails.
  if (!(2.0f * half.y + local.y < kFootMargin)) return false;
  m_fWallHeight = 2.0f * half.y;
  int chosen = k230Up;
  // The bounds are exclusive: half.y 50 gives 100 and the climb over, but half.y 95 gives exactly
  // 190 and stays with k230Up.
  if (m_fWallHeight > 90.0f && m_fWallHeight < 110.0f)
    chosen = k100Over;
  else if (m_fWallHeight > 170.0f && m_fWallHeight < 190.0f)
    chosen = k180Up;
  m_pChosen = m_apAnimations[chosen];
  if (!CheckResolved(m_pChosen, kAnimations[chosen])) return false;
  const bool over = chosen == k100Over;
  float frames = float(EventSpan16(m_pChosen));
  if (frames < 1.0f / 8192.0f) frames = over ? kOverFrames : kUpFrames;
  m_fFrameCount = frames;

  const float side = local.z < 0.0f ? -1.0f : 1.0f;
  // Kept from going negative because std::clamp needs its low bound no higher than its high one.
  // With half.x 100 a local x of 85 becomes 70; with half.x 20 the target is the middle.
  const float inset = std::max(half.x - kEndInset, 0.0f);
  const ZVec3 target{std::clamp(local.x, -inset, inset), -(over ? kOverDrop : kUpDrop),
                     side * (half.z + kOffFace)};
  m_vTarget = guide.LocalToWorld(target);
  if (!FacingRotation(m_mTarget, guide.LocalDirToWorld(ZVec3{0.0f, 0.0f, -side}))) return false;
  return CheckFrameSpan(m_fFrameCount);
}

void ZWQ3MovementScaleWall::OnEnterClimb() {
  ZVelmor3& player = GetVelmor();
  if (ZWQ3Camera* camera = player.m_pCamera) {
    m_bModePushed = camera->PushCameraMode(WQ3CAM_FOLLOW) != 0;
    m_bOffsetPushed = camera->PushConsoleOffsetScale(0.0f);
    camera->SetConsoleSoftFollow(true);
  }
  player.m_bMovementDone = 0;
}

bool ZWQ3MovementScaleWall::Reset(bool force) {
  // Clearing the flag afterwards makes a repeated Reset pop nothing more.
  if (m_bOffsetPushed && GetVelmor().m_pCamera) GetVelmor().m_pCamera->PopConsoleOffsetScale();
  m_bOffsetPushed = false;
  return ZWQ3MovementGuideClimb::Reset(force);
}

void ZWQ3MovementScaleWall::OnLeaveClimb() {
  ZVelmor3& player = GetVelmor();
  if (ZWQ3Camera* camera = player.m_pCamera) {
    // The offset scale is not popped here; Reset does that.
    if (m_bModePushed) camera->PopCameraMode(0);
    camera->SetConsoleSoftFollow(false);
  }
  m_bModePushed = false;
  player.m_bMovementDone = 1;
}

void ZWQ3MovementScaleWall::Serialize(ISerializerStream* stream) {
  ZMovementBaseMove::Serialize(stream);
  ISerializerStream& s = *stream;
  std::int32_t status = m_eStatus, playId = m_iPlayId;
  bool ok = SerializeKeyedInt(s, "m_eStatus", status);
  // The call comes before "&& ok" so that the play id is still serialized when the status failed.
  ok = SerializeKeyedInt(s, "m_iPlayId", playId) && ok;
  if (s.IsWriting()) {
    ZWQ3MovementGuideTools::Save(stream);
    return;
  }
  ZWQ3MovementGuideTools::Load(stream);
  if (m_bLoadRefused) return;
  if (!ok || s.HasError() || (status != kIdle && status != kRunning) || playId < 0) {
    Log("Save game: the player's wall climb is damaged; the load fails");
    m_pPlayer->RefuseMovementLoad();
    m_bLoadRefused = true;
    return;
  }
  m_eStatus = status;
  m_iPlayId = playId;
  ZWQ3VelmorMovementGuide* active = GetActiveGuide();
  m_rGuide = status != kIdle && active ? GetRefFromGeom(active) : 0;
  // The camera's saved stack holds what a running climb pushed.
  m_bModePushed = m_bOffsetPushed = status == kRunning;
}

}  // namespace vq
