/*
 * Works out how far and which way the player has to turn or step, and writes the answer onto him
 * as state bits, stance bits and a body turn rate. Nothing is rotated here; the player pointer is
 * the one thing kept. For camera strafing MapToCameraStrafe comes first, since it changes the
 * direction that TurnTowards is then given.
 */
#include "velmor3/characters/zvelmor3movementcontrol/ZVelmor3ControlTurnCalcFacingBase.h"

#include "engine/zstdlib/math/ZMath.h"
#include "velmor3/characters/zvelmor3/ZVelmor3.h"

namespace vq {

namespace facing {
constexpr float kEpsilon = 1.0f / 8192.0f;
constexpr float kTwoPi = 6.2831855f;
constexpr float kCos67 = 0.38267f;        // beyond 67.5 degrees: a sharp turn, a side step
constexpr float kCos112 = -0.38268343f;   // beyond 112.5 degrees: a turn-around, a back step
constexpr float kCos22 = 0.9239f;         // within 22.5 degrees of ahead
constexpr float kCos157 = -0.9238795f;    // within 22.5 degrees of back
}  // namespace facing

ZVec3 ZVelmor3ControlTurnCalcFacingBase::GetForwardAxis() const {
  ZMat3 rotation;
  ZVec3 position;
  m_pPlayer->GetViewTransform(rotation, position);
  return rotation.row0;
}

void ZVelmor3ControlTurnCalcFacingBase::TurnTowards(const ZVec3& direction, float cosLimit) {
  ZVec3 d = direction;
  // The negated comparison also catches a length that is not a number.
  if (!(ZVec3::Normalize(d) > facing::kEpsilon)) {
    m_pPlayer->m_fBodyTurnRate = 0.0f;
    return;
  }
  const ZVec3 f = GetForwardAxis();
  const float c = ZVec3::Dot(f, d);
  if (!(c < cosLimit)) {
    m_pPlayer->m_fBodyTurnRate = 0.0f;
    return;
  }
  ZVec3 cross;
  ZVec3::Cross(cross, f, d);
  // A direction straight behind has a zero cross product and so turns left, with a positive rate.
  // At 90 degrees to the right the rate is -(1.571 x 6.283), about -9.87.
  const bool right = cross.y > 0.0f;
  m_pPlayer->ChangeStateFlags(right ? 0x40u : 0x20u, 0);
  float rate = SafeAcos(c) * facing::kTwoPi;
  if (right) rate = -rate;
  m_pPlayer->m_fBodyTurnRate = rate;
  if (c < facing::kCos112 && !m_pPlayer->IsAiming()) {
    m_pPlayer->m_nStanceFlags |= rate > 0.0f ? 0x4000 : 0x8000;
    return;
  }
  // An aiming player beyond 112.5 degrees falls through to here and gets a sharp-turn bit instead
  // of a turn-around.
  if (c < facing::kCos67) m_pPlayer->m_nStanceFlags |= rate >= facing::kEpsilon ? 0x10000 : 0x20000;
}

void ZVelmor3ControlTurnCalcFacingBase::MapToCameraStrafe(const ZVec2& input, ZVec3& direction) {
  float a = Angle2D(input.y, -input.x);
  if (a > kPi) a -= 2.0f * kPi;
  const float quarter = 0.25f * kPi, threeQuarters = 0.75f * kPi;
  std::uint32_t bits = 0;
  if (a >= -quarter && a <= quarter) {
    bits = 0x1;
  } else if (a >= threeQuarters || a <= -threeQuarters) {
    ZVec3::Scale(direction, -1.0f);
    bits = 0x5;
  } else if (a > quarter) {
    // With ahead at +z, a left step (-1, 0, 0) becomes (0, 0, 1), and the last branch brings (1,
    // 0, 0) to the same vector: the facing stays while the bits carry the step.
    direction = ZVec3{direction.z, direction.y, -direction.x};
    bits = 0x8;
  } else {
    direction = ZVec3{-direction.z, direction.y, direction.x};
    bits = 0x10;
  }
  m_pPlayer->ChangeStateFlags(bits, 0);
}

void ZVelmor3ControlTurnCalcFacingBase::SetNoTurnStrafeBits(const ZVec3& direction) {
  const ZVec3 f = GetForwardAxis();
  // Needs a unit direction, as nothing is normalised here. A zero one would pass the side test and
  // set 0x8; both callers return on a small input magnitude before that. 45 degrees (0.707) sets
  // ahead and side together.
  const float c = ZVec3::Dot(f, direction);
  std::uint32_t bits = 0;
  if (c > facing::kCos67) bits |= 0x1;
  if (c < facing::kCos112) bits |= 0x5;
  if (c > facing::kCos157 && c < facing::kCos22) {
    ZVec3 cross;
    ZVec3::Cross(cross, f, direction);
    bits |= cross.y > 0.0f ? 0x10 : 0x8;
  }
  m_pPlayer->ChangeStateFlags(bits, 0);
}

}  // namespace vq
