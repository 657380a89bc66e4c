/*
 * Turns keys and mouse motion into camera turn rates, walking bits and a facing. ReadInput stores
 * the key pair and the capped magnitude that ApplyMovement later works from, and passes the turn
 * on at once. TurnToViewWhenIdle is shared with the controller's normal scheme.
 */
#include "velmor3/characters/zvelmor3movementcontrol/ZVelmor3ControlMouse.h"

#include <algorithm>

#include "velmor3/camera/ZWQ3Camera.h"
#include "velmor3/characters/zvelmor3/ZVelmor3.h"
#include "velmor3/characters/zvelmor3movementcontrol/ZWQ3MovementControl.h"

namespace vq {

namespace mousescheme {
constexpr float kFaceCameraLimit = 0.966f;
constexpr float kAimLimit = -0.342f;
}  // namespace mousescheme

void TurnToViewWhenIdle(ZVelmor3ControlTurnCalcFacingBase& facing, ZVelmor3& player, const ZVec3& view,
                        bool faceCamera) {
  if (!faceCamera && !player.IsAiming()) return;
  // Having to face the camera outranks aiming and brings the tighter limit: a view 60 degrees
  // round gives 0.5, which turns a player who must face it but not one who is only aiming.
  const float limit = faceCamera ? mousescheme::kFaceCameraLimit : mousescheme::kAimLimit;
  if (ZVec3::Dot(facing.GetForwardAxis(), view) < limit)
    facing.TurnTowards(view, ZVelmor3ControlBase::kFacingLimit);
}

void ZVelmor3ControlMouse::ReadInput() {
  SetTurnRate(0.0f);
  m_vInput = ZVec2{Read(Axis::kMoveHor), Read(Axis::kMoveVer)};
  MagnitudeAndAngle(m_vInput, m_fMagnitude, m_fAngle);
  m_fMagnitude = std::min(m_fMagnitude, kMaxMagnitude);
  if (m_pOwner->m_bDisableMovement) {
    m_vInput = ZVec2{0.0f, 0.0f};
    m_fMagnitude = 0.0f;
  }
  ZVec2 turn{Read(Axis::kTurnHor) * MouseSignH() * kTurnGain, Read(Axis::kTurnVer) * MouseSignV() * kTurnGain};
  ApplyTurn(turn);
  // The camera mode takes the turn rates in its own input hook; they are spent then.
  if (ZWQ3Camera* camera = Player().m_pCamera; camera && camera->GetCurrentMode() != WQ3CAM_NONE) {
    camera->UpdateModeInput();
    ZVec2 none{0.0f, 0.0f};
    ApplyTurn(none);
  }
}

void ZVelmor3ControlMouse::ApplyMovement() {
  ZVelmor3& player = Player();
  // Cleared up front because the strafe and idle branches return without computing a direction,
  // which would leave the last one standing.
  m_pOwner->m_vMoveDir = ZVec3{0.0f, 0.0f, 0.0f};
  ZVec3 view;
  GetViewDirection(view);
  // Tested ahead of the idle case, so with no key held the bits stay 0 but the player is still
  // turned to the view.
  if (m_pOwner->m_bStrafeModeActive) {
    const float x = m_vInput.x, y = m_vInput.y;
    std::uint32_t bits = 0;
    if (y > kEpsilon) bits |= 0x1;
    if (y < -kEpsilon) bits |= 0x5;
    if (x < -kEpsilon) bits |= 0x8;
    if (x > kEpsilon) bits |= 0x10;
    SetStateBits(bits);
    TurnTowards(view, kFacingLimit);
    return;
  }
  if (m_fMagnitude < kEpsilon) {
    TurnToViewWhenIdle(*this, player, view, ShouldFaceCamera());
    return;
  }
  ZMat3 frame;
  ZVec3 dir;
  ComputeMoveDirection(frame, dir, m_vInput);
  ZVec3 d = dir;
  ZVec3::Scale(d, -1.0f);
  if (m_pOwner->StepsRelativeToFacing()) {
    SetNoTurnStrafeBits(d);
    return;
  }
  // MapToCameraStrafe sets the bits of its own sector, so 0x1 is added here just for a plain walk
  // that has a direction.
  if (ShouldFaceCamera())
    MapToCameraStrafe(m_vInput, d);
  else if (ZVec3::LengthSq(d) > 0.0f)
    SetStateBits(0x1);
  TurnTowards(d, kFacingLimit);
  if (ZVec3::Dot(GetForwardAxis(), d) < m_pOwner->m_fTurnToWalkAngle) player.ChangeStateFlags(0, 0x1);
}

}  // namespace vq
