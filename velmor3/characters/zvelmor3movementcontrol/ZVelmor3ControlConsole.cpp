/*
 * Turns two stick readings into a speed fraction, camera turn rates, and the bits and facing of a
 * walking player. ReadInput has to run first in a frame: ApplyMovement works from the m_vInput,
 * m_fMagnitude and m_fAngle it leaves behind. ApplyMovement then ends in one of four ways: idle,
 * strafe mode, stepping unturned, or turning to walk.
 */
#include "velmor3/characters/zvelmor3movementcontrol/ZVelmor3ControlConsole.h"

#include <cmath>

#include "velmor3/camera/ZWQ3Camera.h"
#include "velmor3/characters/zvelmor3/ZVelmor3.h"
#include "velmor3/characters/zvelmor3movementcontrol/ZVelmor3ControlConsoleStrafe.h"
#include "velmor3/characters/zvelmor3movementcontrol/ZVelmor3ControlMouse.h"
#include "velmor3/characters/zvelmor3movementcontrol/ZWQ3MovementControl.h"

namespace vq {

namespace consolescheme {
constexpr float kDeg = 0.017453292f;
}  // namespace consolescheme

void ZVelmor3ControlConsole::ReadInput() {
  m_fStickH = Read(Axis::kStick1h);
  m_fStickV = -Read(Axis::kStick1v);
  m_vInput = ZVec2{m_fStickH, m_fStickV};
  MagnitudeAndAngle(m_vInput, m_fMagnitude, m_fAngle);
  const bool dragging = (Player().GetStateFlags() & ZPlayer::kStateDragging) != 0;
  m_pOwner->SetMovementSpeedPrc(ControllerSpeedFraction(m_fMagnitude, dragging, 0.5f));

  ZVec2 turn{0.0f, 0.0f};
  const ZWQ3Camera* camera = Player().m_pCamera;
  if (IsInputEnabled())
    turn = ZVec2{ReadRaw(Axis::kStick2h) * MouseSignH(), ReadRaw(Axis::kStick2v) * MouseSignV()};
  else if (camera && camera->GetCurrentMode() == WQ3CAM_HIDINGPLACE)
    turn = ZVec2{ReadRaw(Axis::kStick2h) * MouseSignH(), ReadRaw(Axis::kStick2v) * MouseSignV()};
  ApplyTurn(turn);
}

void ZVelmor3ControlConsole::ApplyTurn(ZVec2& turn) {
  turn.y *= 0.8f;
  ZVelmor3ControlBase::ApplyTurn(turn);
}

void ZVelmor3ControlConsole::ApplyMovement() {
  using consolescheme::kDeg;
  ZVelmor3& player = Player();
  ZMat3 frame;
  ZVec3 dir;
  ComputeMoveDirection(frame, dir, m_vInput);
  ZVec3 view;
  GetViewDirection(view);
  if (m_fMagnitude < kEpsilon) {
    TurnToViewWhenIdle(*this, player, view, ShouldFaceCamera());
    return;
  }
  if (m_pOwner->m_bStrafeModeActive) {
    // The sectors overlap by 20 degrees so that diagonals set two groups of bits: 45 degrees
    // passes both the 55 and the 35 test and gives 0x11, 90 degrees gives 0x10 alone, 130 degrees
    // gives 0x15.
    const float a = m_fAngle;
    std::uint32_t bits = 0;
    if (std::fabs(a) < 55.0f * kDeg) bits |= 0x1;
    if (std::fabs(a) > 125.0f * kDeg) bits |= 0x5;
    if (a >= 35.0f * kDeg && a < 145.0f * kDeg) bits |= 0x10;
    if (a > -145.0f * kDeg && a <= -35.0f * kDeg) bits |= 0x8;
    SetStateBits(bits);
    TurnTowards(view, kFacingLimit);
    return;
  }
  ZVec3 d = dir;
  ZVec3::Scale(d, -1.0f);
  if (m_pOwner->StepsRelativeToFacing()) {
    SetNoTurnStrafeBits(d);
    return;
  }
  if (ShouldFaceCamera()) MapToCameraStrafe(m_vInput, d);
  SetStateBits(0x1);
  TurnTowards(d, kFacingLimit);
  // Has to follow SetStateBits, since it takes the ahead bit away again. With the owner's angle at
  // 0, a direction 120 degrees round gives -0.5 and loses the bit.
  if (ZVec3::Dot(GetForwardAxis(), d) < m_pOwner->m_fTurnToWalkAngle) player.ChangeStateFlags(0, 0x1);
}

}  // namespace vq
