/*
 * Reads both sticks and settles turning, speed and side steps in one pass. ReadInput does all of
 * it, the move direction included. ApplyTurn boosts the horizontal turn on its way to the base,
 * and ControllerSpeedFraction also serves the normal controller scheme.
 */
#include "velmor3/characters/zvelmor3movementcontrol/ZVelmor3ControlConsoleStrafe.h"

#include <algorithm>
#include <cmath>

#include "engine/system/interface/ZSysInterface.h"
#include "velmor3/characters/zvelmor3/ZVelmor3.h"
#include "velmor3/characters/zvelmor3movementcontrol/ZWQ3MovementControl.h"

namespace vq {

namespace consolestrafe {
constexpr float kDeg = 0.017453292f;
}  // namespace consolestrafe

// A deflection of 0.8 gives (0.8 - 0.6) x 2.5 = 0.5. While dragging the deflection is ignored, so
// even a centred stick yields dragSpeed.
float ControllerSpeedFraction(float magnitude, bool dragging, float dragSpeed) {
  const float speed = dragging ? dragSpeed : std::max(0.0f, magnitude - 0.6f) * 2.5000002f;
  return std::clamp(speed, 0.0f, 1.0f);
}

void ZVelmor3ControlConsoleStrafe::ReadInput() {
  using consolestrafe::kDeg;
  CheckZoomTurnFactor();
  m_fStick1h = Read(Axis::kStick1h);
  m_fStick1v = Read(Axis::kStick1v);
  MagnitudeAndAngle(ZVec2{m_fStick1h, m_fStick1v}, m_fStick1Magnitude, m_fStick1Angle);
  const float rawX = Read(Axis::kStick2h), rawY = Read(Axis::kStick2v);
  ZVec2 turn{rawX * s_fZoomTurnFactor * MouseSignH(), rawY * s_fZoomTurnFactor * MouseSignV()};
  s_vLastTurnReading = ZVec2{rawX, rawY};
  m_fTurnX = turn.x;
  m_fTurnY = turn.y;
  MagnitudeAndAngle(turn, m_fTurnMagnitude, m_fTurnAngle);

  const bool dragging = (Player().GetStateFlags() & ZPlayer::kStateDragging) != 0;
  m_pOwner->SetMovementSpeedPrc(ControllerSpeedFraction(m_fStick1Magnitude, dragging, 0.6f));

  // The angle was taken before ApplyTurn, which scales turn.x in place: equal x and y, 45 degrees
  // here, would measure about 68 degrees after the 2.5 gain and count as a turn.
  if (m_fTurnAngle > 45.0f * kDeg && m_fTurnAngle < 135.0f * kDeg) SetStateBits(0x40);
  if (m_fTurnAngle > -135.0f * kDeg && m_fTurnAngle < -45.0f * kDeg) SetStateBits(0x20);
  ApplyTurn(turn);

  const float a = m_fStick1Angle;
  const bool rightSector = a > 22.5f * kDeg && a < 157.5f * kDeg;
  const bool leftSector = a > -157.5f * kDeg && a < -22.5f * kDeg;
  // An axis is dropped within 22.5 degrees of the other: h 0.2, v 0.9 lies at about 12.5 degrees
  // and becomes (0, -0.9), while 0.7, 0.7 keeps both as (0.7, -0.7).
  const float x = (m_fStick1h > kEpsilon && rightSector) || leftSector ? m_fStick1h : 0.0f;
  const bool backSector = std::fabs(a) < 67.5f * kDeg;
  const bool aheadSector = std::fabs(a) > 112.5f * kDeg;
  const float y = (m_fStick1v > kEpsilon && backSector) || aheadSector ? -m_fStick1v : 0.0f;
  m_vInput = ZVec2{x, y};
  ZMat3 frame;
  ZVec3 dir;
  ComputeMoveDirection(frame, dir, m_vInput);
}

void ZVelmor3ControlConsoleStrafe::ApplyTurn(ZVec2& turn) {
  turn.x *= 2.5f;
  const float scale = g_pSys ? g_pSys->GetTimeScale() : 1.0f;
  // At half speed 1 / 0.5 doubles the gain to 5 in all; a scale of 0 is left out because it would
  // divide by zero.
  if (scale < 1.0f && scale > 0.0f) turn.x *= 1.0f / scale;
  ZVelmor3ControlBase::ApplyTurn(turn);
}

void ZVelmor3ControlConsoleStrafe::GetViewDirection(ZVec3& out) {
  ZVelmor3ControlBase::GetViewDirection(out);
  ZVec3::Scale(out, -1.0f);
}

}  // namespace vq
