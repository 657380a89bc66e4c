// The player's stance, his movement modes as the rest of the game asks about them, and what he
// sees and aims through: the camera-mode questions, the forced follow view, the view lock, the
// eye, the smoothed position and the aim offset.
//
// The frame's stance (UpdateControls), in order:
//  1. The movement bits of the state word (0x1E5FF) start clear.
//  2. While interaction is blocked the stance's frame bits (0x3C) clear, the aim stops and a
//     drag ends.
//  3. Otherwise the stance's frame bits and the walking state's crouch modes (0x18083C) clear
//     and the movement control reads the input. While he cannot move (controls locked), the
//     forced crouch keeps him crouch-sneaking; otherwise the input moves him, the crouch-sneak
//     input crouch-sneaks him (not with a hostage or a body), a player without movement input
//     gets the idle bit (and the at-rest bit after moving), and the binoculars or an unlit
//     scope cap the speed.
//  4. A dragged body is let go when he runs or the stance says so (0x10).
//  5. m_bSneaking ends with a run or a crouch; else it makes him sneak-walk.
//  6. The histories move on by one frame; the walking state's crouch modes come back
//     (0x80000, 0x100000); then crouch-sneaking crouches him (0x20) unless he sneak-walks, runs
//     with the crouch input held or pushes the stick beyond 0.8 (he sneak-walks then).
//  Last, the pickup key.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "common/basic/ZAssert.h"
#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/geomsbase/kinds/ZCAMERA.h"
#include "engine/geomsbase/services/ZSceneServices.h"
#include "engine/geomsextend/animation/controller/ZLnkAnimController.h"
#include "velmor3/camera/ZWQ3Camera.h"
#include "velmor3/characters/zlnkactionqueue/ZLnkActionQueue.h"
#include "velmor3/characters/zvelmor3/ZVelmor3.h"
#include "velmor3/characters/zvelmor3movement/ZWQ3MovementPrimaryMove.h"
#include "velmor3/gui/ZGui.h"
#include "velmor3/velmor3/ZWQ3GameData.h"

namespace vq {

namespace velmor3stance {

// Stance bits the controls set afresh each frame, the walking state's crouch modes with them.
constexpr std::int32_t kStanceControlBits = 0x18083C;
constexpr std::int32_t kStanceDropDrag = 0x10;
constexpr std::int32_t kStanceFalling = 0x400;
// The base record asks for the skeleton's head position.
constexpr std::uint32_t kRecordHeadFromSkeleton = 0x1000;
// Above this stick speed a crouch-sneak becomes a sneak-walk.
constexpr float kSneakStickSpeed = 0.8f;
// In the binoculars or an unlit scope the speed is held below this share of the frame time.
constexpr float kZoomedSpeedShare = 0.3f;
// The smoothed position takes this share of the way each frame.
constexpr float kSmoothingShare = 0.2f;
// The aim offset eases by this many units a second.
constexpr float kAimOffsetRate = 60.0f;
const ZVec3 kDefaultAimOffset{-35.0f, -10.0f, 4.0f};
// The camera frame's rows must keep about unit length to aim by; the walk bob sways the aim
// only below this amplitude.
constexpr float kAimFrameMinLength = 0.8f;
constexpr float kAimFrameMaxLength = 1.2f;
constexpr float kSwayAmplitudeLimit = 10.0f;

float GameSeconds() {
  const ZSceneServices* scene = FindSceneServices();
  return scene ? float(scene->GetGameTime()) / 1024.0f : 0.0f;
}

ZGui* FindGui() {
  ZWQ3GameData* game = ZWQ3GameData::Get();
  return game ? game->m_pGui : nullptr;
}

}  // namespace velmor3stance

using namespace velmor3stance;

// --- Movement modes

bool ZVelmor3::IsInClimbingMovement() const {
  const std::int32_t id = GetMovementModeId();
  return (id >= 10 && id <= 15) || id == kModeLadder || id == kModeDrainPipe || id == 23;
}

bool ZVelmor3::IsInGuidedOrClimbingMode() const {
  const std::int32_t id = GetMovementModeId();
  if (IsInClimbingMovement() || (id >= kModeLadder && id <= 20)) return true;
  return GetCurrentActionId() != 0;
}

bool ZVelmor3::CanLeaveForGuide() const {
  if (!IsInGuidedOrClimbingMode()) return true;
  const std::int32_t id = GetMovementModeId();
  return id == 10 || id == 11 || id == kModeLadder || id == kModeDrainPipe;
}

bool ZVelmor3::CanStartGuideMovement() const {
  if (m_pHostage || GetDraggedBody() != 0) return false;
  const std::int32_t camera = GetCameraMode();
  if (camera == WQ3CAM_SCOPE || camera == WQ3CAM_BINOCULARS) return false;
  return (m_nStanceFlags & kStanceFalling) == 0;
}

// --- The camera

std::int32_t ZVelmor3::GetCameraMode() const { return m_pCamera ? m_pCamera->GetCurrentMode() : WQ3CAM_NONE; }

bool ZVelmor3::IsInFirstPersonCamera() {
  const std::int32_t mode = GetCameraMode();
  return mode == WQ3CAM_FIRSTPERSON || mode == WQ3CAM_SCOPE || mode == WQ3CAM_BINOCULARS;
}

bool ZVelmor3::IsInScopeView() const {
  const std::int32_t mode = GetCameraMode();
  return m_bScopeActive || mode == WQ3CAM_SCOPE || mode == WQ3CAM_BINOCULARS;
}

bool ZVelmor3::BeginForcedConsoleCamera() {
  m_bViewToggleAllowed = false;
  if (!m_pCamera || !IsInFirstPersonCamera()) return false;
  VQ_ASSERT_MSG(m_nConsoleCameraPushes == 0, "the forced follow view is pushed already");
  m_pCamera->PushCameraMode(WQ3CAM_FOLLOW);
  ++m_nConsoleCameraPushes;
  return true;
}

void ZVelmor3::EndForcedConsoleCamera() {
  m_bViewToggleAllowed = true;
  VQ_ASSERT_MSG(m_nConsoleCameraPushes <= 1, "the forced follow view was pushed more than once");
  if (m_nConsoleCameraPushes != 1) return;
  // Only the follow view pushed here is taken off; a mode pushed over it stays.
  if (m_pCamera) m_pCamera->PopCameraMode(WQ3CAM_FOLLOW);
  --m_nConsoleCameraPushes;
}

void ZVelmor3::LockControlsForView(bool hudMode) {
  LockControls();
  m_bActive = false;
  if (ZGui* gui = FindGui()) gui->LockPlayerMenus(hudMode);
}

void ZVelmor3::UnlockControls() {
  ZPlayer::UnlockControls();
  if (GetControlLockCount() != 0) return;
  m_bActive = true;
  if (ZGui* gui = FindGui()) gui->UnlockPlayerMenus();
}

bool ZVelmor3::GetHeadPosition(ZVec3& position) {
  if (m_pBaseGeom->GetFlags() & kRecordHeadFromSkeleton) return ZLNKWHANDS::GetHeadPosition(position);
  GetWorldPosition(position);
  const std::uint32_t state = GetStateFlags();
  if (m_nStanceFlags & (kStanceCrouch | kStanceCrouchMove))
    position.y += kHeadCrouched;
  else if ((state & kStateSneaking) || (m_nStanceFlags & kStanceSneak))
    position.y += kHeadSneaking;
  else
    position.y += kHeadStanding;
  return true;
}

void ZVelmor3::GetCameraAimTarget(ZMat3& rotation, ZVec3& target) {
  if (!m_pCamera) return;
  ZCAMERA* geom = m_pCamera->GetOwnerGeom();
  if (!geom) return;
  ZVec3 eye;
  geom->GetWorldTransform(rotation, eye);
  m_pCamera->ComputeLookAtPoint(target);
}

void ZVelmor3::UpdateSmoothedPosition() {
  ZVec3 position;
  GetWorldPosition(position);
  ZVec3 step;
  ZVec3::Sub(step, position, m_vSmoothedPos);
  ZVec3::Scale(step, kSmoothingShare);
  ZVec3::AddTo(m_vSmoothedPos, step);
  m_vSmoothedDelta = step;
}

// --- The frame's stance

void ZVelmor3::UpdateControls() {
  ChangeStateFlags(0, kStateFrameBits);
  if (IsInteractionBlocked()) {
    m_nStanceFlags &= ~kStanceBlockedBits;
    if (IsAiming()) StopAim(0.0f, nullptr);
    m_bAiming = false;
    if (GetDraggedBody() != 0) EndDrag(nullptr);
    m_vMoveDir = ZVec3{0.0f, 0.0f, 0.0f};
  } else {
    m_nStanceFlags &= ~kStanceControlBits;
    UpdateInput();
    const bool canMove = AreControlsEnabled() && !(GetStateFlags() & kStateControlsLocked);
    if (!canMove) {
      m_vMoveDir = ZVec3{0.0f, 0.0f, 0.0f};
      if (m_bForceCrouch) m_nStanceFlags |= kStanceCrouchSneak;
    } else {
      ApplyMovement();
      UpdateCrouchSneakInput();
    }
  }

  // A dragged body is let go when he runs or the stance asks for it.
  if (GetDraggedBody() != 0 && ((GetStateFlags() & kStateRunning) || (m_nStanceFlags & kStanceDropDrag)))
    EndDrag(nullptr);

  if ((GetStateFlags() & kStateRunning) || (m_nStanceFlags & kStanceCrouch))
    m_bSneaking = false;
  else if (m_bSneaking)
    ChangeStateFlags(kStateSneaking, 0);

  UpdateStanceHistoryAndCrouch();

  SetDesiredDirection(m_vMoveDir);
  if (AreControlsEnabled() && m_bActive && m_bPickupItem) {
    TakeOfferedPickup();
  }
}

void ZVelmor3::UpdateCrouchSneakInput() {
  const std::uint32_t state = GetStateFlags();
  const bool crouchHeld = m_bActive && (m_nLeanFlags & kCrouchSneak);
  // Tightening the wire, he crouches on his own unless that is switched off.
  const bool autoCrouch = m_bAutoCrouch && m_bStrangleTightening != 0;
  if ((crouchHeld || autoCrouch) && !m_pHostage && !(state & kStateDragging)) {
    if (!(m_aStanceHistory[0] & kStanceCrouchSneak)) m_fCrouchSneakStart = GameSeconds();
    m_nStanceFlags |= kStanceCrouchSneak;
  }
  if (!(GetStateFlags() & kStateInMotion)) {
    ChangeStateFlags(kStateIdle, 0);
    if (m_bIsInMotion) ChangeStateFlags(kStateAtRest, 0);
  }
  // The speed eases towards what the stance asks (a crouch-sneak on the move runs).
  UpdateSpeed();
  const std::int32_t camera = GetCameraMode();
  if (camera == WQ3CAM_BINOCULARS || ((camera == WQ3CAM_SCOPE) && !m_bScopeActive)) {
    const float cap = kZoomedSpeedShare * GetEngineFrameTime();
    if (m_fMovementSpeedPrc > cap) m_fMovementSpeedPrc = cap;
  }
}

void ZVelmor3::UpdateStanceHistoryAndCrouch() {
  const std::uint32_t state = GetStateFlags();
  for (int i = kHistoryLength - 1; i > 0; --i) {
    m_aStateHistory[i] = m_aStateHistory[i - 1];
    m_aStanceHistory[i] = m_aStanceHistory[i - 1];
    m_aShortHistoryA[i] = m_aShortHistoryA[i - 1];
    m_aShortHistoryB[i] = m_aShortHistoryB[i - 1];
  }
  m_aStateHistory[0] = state;
  m_aStanceHistory[0] = m_nStanceFlags;
  m_aShortHistoryA[0] = std::uint16_t(state & 0xFFFFu);
  m_aShortHistoryB[0] = std::uint16_t(std::uint32_t(m_nStanceFlags) & 0xFFFFu);

  if (ZMovementBase* mode = GetMovementModeById(kModeMove)) {
    const std::int32_t crouchMode = static_cast<ZWQ3MovementPrimaryMove*>(mode)->GetCrouchMode();
    if (crouchMode == 1) m_nStanceFlags |= kStanceCrouchMove;
    if (crouchMode == 2) m_nStanceFlags |= kStanceSneak;
  }

  if (!(m_nStanceFlags & kStanceCrouchSneak)) {
    m_nStanceFlags &= ~kStanceCrouch;
    ChangeStateFlags(0, kStateSneaking);
    return;
  }
  const bool crouchHeld = m_bActive && (m_nLeanFlags & kCrouchSneak);
  const bool moving = (state & kStateMoveInput) != 0;
  if (state & kStateSneaking) return;
  if ((state & kStateRunning) && crouchHeld) return;
  if (moving && m_fMovementSpeedPrc > kSneakStickSpeed) {
    ChangeStateFlags(kStateSneaking, 0);
    return;
  }
  m_nStanceFlags |= kStanceCrouch;
}

// --- Movement and aim

void ZVelmor3::ApplyRootMotionMovement(const ZMat3& viewRotation, const ZVec3& viewPosition, ZMat3& newRotation,
                                       ZVec3& newPosition, ZVec3& velocity) {
  ZPlayer::ApplyRootMotionMovement(viewRotation, viewPosition, newRotation, newPosition, velocity);
  if (!m_bHasForcedTransform) return;
  m_bHasForcedTransform = false;
  newRotation = m_ForcedTransform.rotation;
  newPosition = m_ForcedTransform.position;
}

ZVec3 ZVelmor3::GetWantedAimOffset() const {
  // Item templates carry no aim offset of their own: every held item aims with the default.
  return kDefaultAimOffset;
}

void ZVelmor3::StepAimOffset(const ZVec3& wanted, float frameTime) {
  ZVec3 difference;
  ZVec3::Sub(difference, wanted, m_vAimOffset);
  const float squared = ZVec3::LengthSq(difference);
  if (squared == 0.0f) return;
  const float step = kAimOffsetRate * frameTime;
  if (squared <= step * step) {
    m_vAimOffset = wanted;
    return;
  }
  ZVec3::Scale(difference, step / std::sqrt(squared));
  ZVec3::AddTo(m_vAimOffset, difference);
}

bool ZVelmor3::ComputeFirstPersonAimPoint(const ZMat3& frame, const ZVec3& target, ZVec3& point) const {
  for (const ZVec3* row : {&frame.row0, &frame.row1, &frame.row2}) {
    const float length = ZVec3::Length(*row);
    if (!(length >= kAimFrameMinLength && length <= kAimFrameMaxLength)) return false;
  }
  point = target;
  ZVec3 step;
  ZVec3::ScaleTo(step, frame.row0, m_vAimOffset.x);
  ZVec3::AddTo(point, step);
  ZVec3::ScaleTo(step, frame.row1, m_vAimOffset.y);
  ZVec3::AddTo(point, step);
  ZVec3::ScaleTo(step, frame.row2, m_vAimOffset.z);
  ZVec3::AddTo(point, step);
  const WalkBob& bob = GetWalkBob();
  if (bob.amplitude >= 0.0f && bob.amplitude < kSwayAmplitudeLimit && std::isfinite(bob.phase)) {
    ZVec3::ScaleTo(step, frame.row1, std::sin(bob.phase) * bob.amplitude);
    ZVec3::AddTo(point, step);
    ZVec3::ScaleTo(step, frame.row2, std::sin(bob.phase * 0.5f) * bob.amplitude);
    ZVec3::AddTo(point, step);
  }
  return true;
}

void ZVelmor3::UpdateAimPose() {
  ZLnkAnimController* controller = GetController();
  ZVec3 point{0.0f, 0.0f, 0.0f};
  bool aimed = false;
  if (IsInFirstPersonCamera()) {
    StepAimOffset(GetWantedAimOffset(), GetEngineFrameTime());
    ZMat3 frame;
    ZMat3::SetIdentity(frame);
    ZVec3 target{0.0f, 0.0f, 0.0f};
    GetCameraAimTarget(frame, target);
    aimed = controller && ComputeFirstPersonAimPoint(frame, target, point);
  }
  if (!aimed) {
    ZPlayer::UpdateAimPose();
    if (controller) controller->m_Records[ZLnkAnimController::kAimRecord][ZLnkAnimController::kAimWeight] = 0.0f;
    return;
  }
  float* aim = controller->m_Records[ZLnkAnimController::kAimRecord];
  aim[ZLnkAnimController::kAimPoint + 0] = point.x;
  aim[ZLnkAnimController::kAimPoint + 1] = point.y;
  aim[ZLnkAnimController::kAimPoint + 2] = point.z;
  aim[ZLnkAnimController::kAimWeight] = 1.0f;
}

void ZVelmor3::UpdateHostageAimPose() {
  if (!m_pHostage) return;
  m_bHumanShieldAimModeActive = true;
  m_bShieldAim = true;
  m_bAiming = true;
  if (!m_pHostage->IsKindOf<ZLNKOBJ>()) return;
  auto* hostage = static_cast<ZLNKOBJ*>(m_pHostage);
  if (const Animation::Header* hold = hostage->GetAnimationByName(kHostageAimHold))
    hostage->SetPoseFromAnimation(hold, 0.0f, 0.0f, true, 0);
}

}  // namespace vq
