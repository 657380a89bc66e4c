// The player climbs through an elevator's hatch (see the header).
#include "velmor3/characters/zvelmor3actions/levelobjects/ZVelmorActionClimbHatch.h"

#include <cmath>

#include "common/basic/ZLog.h"
#include "engine/geomsbase/buffers/ZMessagePayload.h"
#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/geomsbase/geoms/ZGEOM.h"
#include "engine/geomsbase/groups/ZGROUP.h"
#include "engine/geomsbase/services/ZCollisionBase.h"
#include "engine/geomsbase/services/ZCollisionHit.h"
#include "engine/geomsextend/animation/database/ZAnimHeader.h"
#include "engine/zstdlib/text/ZMessageId.h"
#include "velmor3/camera/ZWQ3Camera.h"
#include "velmor3/characters/zvelmor3/ZVelmor3.h"

namespace vq {

namespace climbhatch {

// Takes the player up through a hatch while holding the elevator car and putting a camera on the
// climb. The constructor asks the hatch's group for a camera geom. Begin then picks a facing and a
// camera offset, places the player, pauses the car and starts the animation. Update keeps the
// camera on the hatch and releases a car that was moving, while OnEnd releases one that stood
// still and undoes the camera, the movement block and the control lock. The hatch is looked up
// from its reference each time, since it may vanish during the climb.
ZMessageId GetHatchCameraGeom("GetHatchCameraGeom");
ZMessageId PauseElevator("PauseElevator");
ZMessageId UnPauseElevator("UnPauseElevator");

constexpr std::uint32_t kLineFilter = 0xFFFFFFFFu;

ZVec3 WorldPosition(ZGEOM* geom) {
  ZMat3 rotation;
  ZVec3 position;
  geom->GetWorldTransform(rotation, position);
  return position;
}

}  // namespace climbhatch

ZLnkAction* MakeClimbHatchAction(ZVelmor3& player, std::int32_t) {
  return new ZVelmorActionClimbHatch(&player, player.m_ActionStart.geoms[0], player.m_ActionStart.anims[0]);
}

ZVelmorActionClimbHatch::ZVelmorActionClimbHatch(ZVelmor3* player, ZGEOMREF hatch, const Animation::Header* animation)
    : ZVelmorAction(kActionId, player), m_rHatch(hatch), m_pAnimation(animation) {
  ZGEOM* geom = hatch ? GetGeomFromRef(hatch) : nullptr;
  ZGROUP* group = geom ? geom->GetBaseGeom()->GetParentGroup() : nullptr;
  // When any of these is lacking, m_rHatchCamera stays 0 and FindClimbTransform falls back to a
  // corner of the car. Otherwise the payload carries the member's address, so the group's answer
  // is written straight into it.
  if (!group || !climbhatch::GetHatchCameraGeom.Id() || !m_pPlayer) return;
  ZGEOMREF* out = &m_rHatchCamera;
  ZMessagePayload<ZGEOMREF*> payload(out);
  m_pPlayer->SendMessageTo(group, climbhatch::GetHatchCameraGeom.Id(), payload.Handle());
}

bool ZVelmorActionClimbHatch::FindClimbTransform(ZMat3& rotation, ZVec3& cameraOffset) const {
  ZGEOM* hatch = m_rHatch ? GetGeomFromRef(m_rHatch) : nullptr;
  if (!hatch) return false;
  const ZVec3 at = climbhatch::WorldPosition(hatch);
  // The probes start above the hatch, so they measure the room over the roof and not inside the
  // car.
  const ZVec3 from{at.x, at.y + kProbeRaise, at.z};
  const ZVec3 directions[4] = {{1.0f, 0.0f, 0.0f}, {-1.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 1.0f}, {0.0f, 0.0f, -1.0f}};
  int best = 0;
  float bestFree = -1.0f;
  for (int i = 0; i < 4; ++i) {
    const ZVec3 delta{directions[i].x * kProbeLength, 0.0f, directions[i].z * kProbeLength};
    ZCollisionHit hit{};
    // Room is measured in units: a hit at fraction 0.3 of the 500-unit probe counts as 150. A
    // probe that hits nothing gets kNothingHit, which beats every hit.
    const float free =
        GetCollisionWorld().LineTest(0, from, delta, 1, int(climbhatch::kLineFilter), 1, 1, hit) ? hit.fraction * kProbeLength : kNothingHit;
    // The strict comparison keeps the earlier direction on a tie, so with all four probes free the
    // result is +x.
    if (free > bestFree) {
      bestFree = free;
      best = i;
    }
  }
  ZMat3::SetFromDirection(rotation, &directions[best], nullptr);

  // The offset is kept relative to the hatch, not as a world position, so that Update can carry
  // the camera along with a moving car.
  if (ZGEOM* camera = m_rHatchCamera ? GetGeomFromRef(m_rHatchCamera) : nullptr) {
    ZVec3::Sub(cameraOffset, climbhatch::WorldPosition(camera), at);
    return true;
  }
  // This offset, straight above the hatch, stands when the hatch has no parent group to take a box
  // from.
  cameraOffset = ZVec3{0.0f, kCornerRaise, 0.0f};
  ZGROUP* group = hatch->GetBaseGeom()->GetParentGroup();
  if (!group) return true;
  // The corner of the car (its group's box, drawn in on each side) farthest from the hatch.
  ZMat3 groupRotation;
  ZVec3 groupOrigin;
  group->GetWorldTransform(groupRotation, groupOrigin);
  const ZVec3& centre = group->GetBaseGeom()->GetCenter();
  const ZVec3& half = group->GetBaseGeom()->GetSize();
  // Clamping at zero keeps a narrow car's corners from crossing over: a half width of 100 gives
  // 70, while one of 20 gives 0 and puts both corners on the centre line.
  const float hx = std::fmax(half.x - kCornerInset, 0.0f);
  const float hz = std::fmax(half.z - kCornerInset, 0.0f);
  float farthest = -1.0f;
  for (const float sx : {-1.0f, 1.0f}) {
    for (const float sz : {-1.0f, 1.0f}) {
      ZVec3 corner{centre.x + sx * hx, centre.y, centre.z + sz * hz};
      ZVec3::RotateByMat3(corner, groupRotation);
      ZVec3::Add(corner, corner, groupOrigin);
      const float dx = corner.x - at.x, dz = corner.z - at.z;
      const float d = dx * dx + dz * dz;
      // With half sizes 100 and 80, no rotation and the hatch 20 units from the centre along +x,
      // the corners at x -70 score 90² + 50² = 10600 and those at +70 score 5000. The first of the
      // two equals wins, giving the offset (-90, 100, -50).
      if (d > farthest) {
        farthest = d;
        cameraOffset = ZVec3{dx, kCornerRaise, dz};
      }
    }
  }
  return true;
}

bool ZVelmorActionClimbHatch::Begin() {
  ZGEOM* hatch = m_rHatch ? GetGeomFromRef(m_rHatch) : nullptr;
  if (!m_pPlayer || !hatch) {
    Log("Player: a hatch is climbed without the hatch; nothing starts\n");
    return false;
  }
  ZVelmor3& player = *m_pPlayer;
  // Set before the first hold is taken, so OnEnd undoes everything from here on but skips a Begin
  // that found no hatch.
  m_bBegun = true;
  player.m_bClimbingHatch = true;
  player.PushMovementBlock();
  player.LockControlsForView(false);
  ZMat3 rotation;
  // The result needs no test: a missing hatch is the one case that returns false, and the hatch
  // was resolved above.
  FindClimbTransform(rotation, m_vCameraOffset);
  const ZVec3 at = climbhatch::WorldPosition(hatch);
  if (player.m_pCamera) {
    const ZVec3 eye{at.x + m_vCameraOffset.x, at.y + m_vCameraOffset.y, at.z + m_vCameraOffset.z};
    player.m_pCamera->PushPositionalCamera(eye, at);
    m_bCameraPushed = true;
  }
  ZVec3 start{at.x, at.y - kClimbDrop, at.z};
  // Back against his facing, which is against the forward row.
  ZVec3::AddScaledTo(start, rotation.row0, kClimbBack);
  player.SetForcedTransform(rotation, start);
  if (ZGEOM* elevator = player.m_rElevator ? GetGeomFromRef(player.m_rElevator) : nullptr) {
    if (climbhatch::PauseElevator.Id()) player.SendMessageTo(elevator, climbhatch::PauseElevator.Id(), 0);
    // This flag decides who releases the pause: OnEnd for a car that stood still, Update for one
    // that was moving.
    m_bElevatorStill = player.GetElevatorDeltaY() == 0.0f ? 1 : 0;
    // The car paused is the one let go again: the climb carries him out of it, and his own
    // elevator reference follows him.
    m_rPausedElevator = player.m_rElevator;
  }
  PlayAnimation(m_pAnimation, 0.0f, -1.0f);
  return true;
}

bool ZVelmorActionClimbHatch::Update() {
  ZVelmor3& player = *m_pPlayer;
  if (m_nFrames < kDone) ++m_nFrames;
  // With kPauseFrames at 3, the fourth Update releases the car. Setting kDone then stops the
  // counter and keeps the message from being sent again.
  if (m_nFrames > kPauseFrames && m_nFrames != kDone && !m_bElevatorStill) {
    if (ZGEOM* elevator = m_rPausedElevator ? GetGeomFromRef(m_rPausedElevator) : nullptr)
      if (climbhatch::UnPauseElevator.Id()) player.SendMessageTo(elevator, climbhatch::UnPauseElevator.Id(), 0);
    m_nFrames = kDone;
  }
  ZGEOM* hatch = m_rHatch ? GetGeomFromRef(m_rHatch) : nullptr;
  // The eye and the target are both rebuilt from the hatch's present position: if the hatch rises
  // by 10 units, so do they, and the view of the climb stays the same.
  if (hatch && m_bCameraPushed && player.m_pCamera) {
    const ZVec3 at = climbhatch::WorldPosition(hatch);
    player.m_pCamera->SetPositionalLookAt(at);
    player.m_pCamera->SetPositionalPos(ZVec3{at.x + m_vCameraOffset.x, at.y + m_vCameraOffset.y, at.z + m_vCameraOffset.z});
  }
  // Without the climb's animation nothing would end it.
  return m_pActiveAnimation != nullptr;
}

bool ZVelmorActionClimbHatch::OnAnimationEnded(Animation::ActiveAnimation* channel) {
  // The null test matters because m_pActiveAnimation can be null too, and two nulls would compare
  // as equal.
  return channel != nullptr && channel == m_pActiveAnimation;
}

void ZVelmorActionClimbHatch::OnEnd() {
  if (!m_pPlayer || !m_bBegun) return;
  ZVelmor3& player = *m_pPlayer;
  player.m_bClimbingHatch = false;
  player.SetBoidWeight(1.0f);
  // Update leaves a still car paused, so its release falls here. It goes to the stored reference,
  // because the player's own may have changed by now.
  if (m_bElevatorStill)
    if (ZGEOM* elevator = m_rPausedElevator ? GetGeomFromRef(m_rPausedElevator) : nullptr)
      if (climbhatch::UnPauseElevator.Id()) player.SendMessageTo(elevator, climbhatch::UnPauseElevator.Id(), 0);
  // Pops the mode only if Begin pushed it; a player without a camera at the start has nothing to
  // take off the stack.
  if (m_bCameraPushed && player.m_pCamera) player.m_pCamera->PopCameraMode(WQ3CAM_POSITIONAL);
  m_bCameraPushed = false;
  player.PopMovementBlock();
  player.UnlockControls();
  player.m_bDualWieldPaused = 0;
  m_bBegun = false;
}

}  // namespace vq
