/*
 * Turns mouse motion and keys into turn bits, a camera turn and a move direction, all within
 * ReadInput, and converts a turn rate by the frame time.
 */
#include "velmor3/characters/zvelmor3movementcontrol/ZVelmor3ControlMouseStrafe.h"

#include <algorithm>

#include "velmor3/characters/zvelmor3/ZVelmor3.h"

namespace vq {

void ZVelmor3ControlMouseStrafe::ReadInput() {
  CheckZoomTurnFactor();
  const float h = Read(Axis::kTurnHor), v = Read(Axis::kTurnVer);
  ZVec2 turn{h * s_fZoomTurnFactor * MouseSignH() * kTurnGainH, v * s_fZoomTurnFactor * MouseSignV() * kTurnGainV};
  s_vLastTurnReading = ZVec2{h, v};
  ApplyTurn(turn);
  // Tested after ApplyTurn, which takes turn by reference, so the sign judged is the one it
  // leaves.
  if (turn.x > kEpsilon) SetStateBits(0x40);
  if (turn.x < -kEpsilon) SetStateBits(0x20);
  m_vInput = ZVec2{Read(Axis::kMoveHor), Read(Axis::kMoveVer)};
  ZMat3 frame;
  ZVec3 dir;
  ComputeMoveDirection(frame, dir, m_vInput);
}

void ZVelmor3ControlMouseStrafe::SetTurnRate(float rate) {
  // Rate 2 over 0.02 s gives 0.01 x 2 / 0.02 = 1; the lower bound keeps a zero frame time from
  // dividing by zero.
  const float t = std::clamp(Player().GetEngineFrameTime(), 0.001f, 1.0f);
  Player().m_fBodyTurnRate = 0.01f * rate / t;
}

void ZVelmor3ControlMouseStrafe::GetViewDirection(ZVec3& out) {
  ZVelmor3ControlBase::GetViewDirection(out);
  ZVec3::Scale(out, -1.0f);
}

}  // namespace vq
