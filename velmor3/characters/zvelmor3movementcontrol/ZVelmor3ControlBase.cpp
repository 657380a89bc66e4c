/*
 * Holds the steps control schemes share in turning analogue axes into the player's state bits,
 * turn rates and movement direction. Axes pass through Read, which silences them while input is
 * disabled. ApplyMovement works from the stored input pair, so that pair must be filled first,
 * whereas ApplyTurn and ComputeMoveDirection take theirs as arguments and leave results in the
 * owner. The zoom factor and last turn reading are static, so constructing any scheme resets them
 * for all.
 */
#include "velmor3/characters/zvelmor3movementcontrol/ZVelmor3ControlBase.h"

#include <cmath>

#include "engine/geomsextend/actions/ZLnkAction.h"
#include "engine/system/config/CConfiguration.h"
#include "engine/system/input/ZActionHandle.h"
#include "engine/zstdlib/math/ZMath.h"
#include "velmor3/camera/ZWQ3Camera.h"
#include "velmor3/characters/zlnkactionqueue/ZLnkActionQueue.h"
#include "velmor3/characters/zvelmor3/ZVelmor3.h"
#include "velmor3/characters/zvelmor3movementcontrol/ZWQ3MovementControl.h"

namespace vq {

namespace controlscheme {
// The order must match the Axis enum, whose value ReadRaw uses as the index.
ZActionHandle s_Axes[] = {ZActionHandle("Stick1h"), ZActionHandle("Stick1v"), ZActionHandle("Stick2h"),
                          ZActionHandle("Stick2v"), ZActionHandle("MoveVer"), ZActionHandle("MoveHor"),
                          ZActionHandle("TurnHor"), ZActionHandle("TurnVer")};
ZActionHandle s_UseGameController("UseGameController");
// The throw action faces the camera while it runs.
constexpr std::int32_t kThrowActionId = 0x10000004;
}  // namespace controlscheme

float ZVelmor3ControlBase::s_fZoomTurnFactor = 1.0f;
ZVec2 ZVelmor3ControlBase::s_vLastTurnReading{0.0f, 0.0f};

ZVelmor3ControlBase::ZVelmor3ControlBase(ZWQ3MovementControl* owner) : m_pOwner(owner) {
  s_fZoomTurnFactor = 1.0f;
  s_vLastTurnReading = ZVec2{0.0f, 0.0f};
}

ZVelmor3& ZVelmor3ControlBase::Player() const { return *m_pOwner->GetPlayer(); }

float ZVelmor3ControlBase::ReadRaw(Axis axis) {
  return controlscheme::s_Axes[static_cast<int>(axis)].GetValue();
}

float ZVelmor3ControlBase::Read(Axis axis) const { return IsInputEnabled() ? ReadRaw(axis) : 0.0f; }

bool ZVelmor3ControlBase::IsGameControllerActive() { return controlscheme::s_UseGameController.IsActive(); }

float ZVelmor3ControlBase::MouseSignH() {
  return g_UserOptions.invertHorizontal[0] ? -g_UserOptions.mouseSpeed : g_UserOptions.mouseSpeed;
}

float ZVelmor3ControlBase::MouseSignV() {
  return g_UserOptions.invertVertical[0] ? -g_UserOptions.mouseSpeed : g_UserOptions.mouseSpeed;
}

bool ZVelmor3ControlBase::IsInputEnabled() const {
  const ZVelmor3& player = Player();
  return player.m_bActive && player.AreControlsEnabled();
}

bool ZVelmor3ControlBase::IsRunAllowed() const {
  const ZVelmor3& player = Player();
  return IsInputEnabled() && (player.m_nRunFlags & ZWQ3InputControl::kRun) &&
         !(player.GetStateFlags() & ZPlayer::kStateDragging);
}

void ZVelmor3ControlBase::MagnitudeAndAngle(const ZVec2& input, float& magnitude, float& angle) {
  magnitude = ZVec2::Length(input);
  // A pair too short to have a direction gets angle 0, which also avoids dividing by zero. The
  // pair (1, 0) gives a quarter turn to the right, about 1.57.
  angle = magnitude > kEpsilon ? std::atan2(input.x / magnitude, input.y / magnitude) : 0.0f;
}

void ZVelmor3ControlBase::CheckZoomTurnFactor() {
  // A factor out of range goes back to 1, not to the nearer bound: 0.05 becomes 1, not 0.1.
  if (s_fZoomTurnFactor > 1.0f || s_fZoomTurnFactor < 0.1f) s_fZoomTurnFactor = 1.0f;
}

void ZVelmor3ControlBase::SetStateBits(std::uint32_t bits) const { Player().ChangeStateFlags(bits, 0); }

void ZVelmor3ControlBase::SetStanceBits(std::int32_t bits) const { Player().m_nStanceFlags |= bits; }

void ZVelmor3ControlBase::ApplyMovement() {
  const float x = m_vInput.x, y = m_vInput.y;
  std::uint32_t bits = 0;
  // The bits combine: x 1 and y -1 give 0x5 | 0x10 = 0x15, and 0x17 when running.
  if (y > kEpsilon) bits |= 0x1;
  if (y < -kEpsilon) bits |= 0x5;
  if (x < -kEpsilon) bits |= 0x8;
  if (x > kEpsilon) bits |= 0x10;
  // Without any direction the run bit stays out, even while run is requested.
  if (bits && IsRunAllowed()) {
    bits |= 0x2;
    if (std::fabs(y) <= kEpsilon) SetStanceBits(x < 0.0f ? 0x4 : 0x8);
  }
  SetStateBits(bits);
}

void ZVelmor3ControlBase::ApplyTurn(ZVec2& turn) {
  const bool controller = IsGameControllerActive();
  CEaseInOut& ease = m_pOwner->GetTurnEase();
  if (controller) {
    if (std::fabs(turn.x) > kEpsilon || std::fabs(turn.y) > kEpsilon) {
      // The ramp's value is read before the ramp is switched on, and nothing here advances it, so
      // the first frame of a turn is scaled by whatever value the ease already holds. Mouse
      // turning leaves the ease alone.
      ZVec2::Scale(turn, ease.GetValue());
      ease.SetActive(true);
    } else {
      ease.SetActive(false);
    }
  }
  float fh = GetTurnFactorH(), fv = GetTurnFactorV();
  if (controller) {
    fh *= 0.5f;
    fv *= 0.5f;
  }
  // Must come before the rates below, which are taken from turn, or the recoil kick would be
  // missing from them.
  Player().AddRecoilToTurn(turn, fh, fv);
  m_pOwner->m_fTurnSpeedH = m_pOwner->m_fTurnScaleH * turn.x;
  m_pOwner->m_fTurnSpeedV = m_pOwner->m_fTurnScaleV * turn.y;
  // The body rate is a magnitude, so left and right turns of equal strength give the same value.
  SetTurnRate(std::fabs(turn.x));
}

void ZVelmor3ControlBase::SetTurnRate(float rate) { Player().m_fBodyTurnRate = rate; }

bool ZVelmor3ControlBase::ShouldFaceCamera() {
  ZVelmor3& player = Player();
  if (player.IsAiming() || m_pOwner->m_bForceFaceCamera || player.m_pHostage) return true;
  const ZLnkActionQueue* queue = player.GetActionQueue();
  // Both the queue and its current action may be null; either way the throw test is simply false.
  const ZLnkAction* action = queue ? queue->GetCurrentAction() : nullptr;
  return action && action->GetActionId() == controlscheme::kThrowActionId;
}

void ZVelmor3ControlBase::GetViewDirection(ZVec3& out) {
  out = ZVec3{0.0f, 0.0f, 0.0f};
  const ZWQ3Camera* camera = Player().m_pCamera;
  // Flattening does not restore unit length, so a steeply tilted camera yields a short vector.
  if (camera && camera->GetViewDirection(out)) out.y = 0.0f;
}

void ZVelmor3ControlBase::ComputeMoveDirection(ZMat3& frame, ZVec3& dir, const ZVec2& input) {
  ZVec3 view;
  GetViewDirection(view);
  ZMat3::SetFromDirection(frame, &view, nullptr);
  ZMat3::RotateVec(dir, ZVec3{input.x, 0.0f, input.y}, frame);
  // Only the direction of the input survives: (0, 0.5) and (0, 1) give the same result, so the
  // stick's deflection must be taken from the input pair itself.
  ZVec3::Normalize(dir);
  ZVec3::Scale(dir, -1.0f);
  m_pOwner->m_vMoveDir = dir;
}

}  // namespace vq
