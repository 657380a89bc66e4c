// Projectile path under gravity and linear drag.
#include "engine/zstdlib/math/ZBallisticCurve.h"

#include <cmath>

namespace vq {

static constexpr float kMinDrag = 0.001f;

void ZBallisticCurve::Init(const ZVec3& x0, const ZVec3& u0, const ZVec3& g, float drag, float startTime) {
  if (drag < 0.0f) drag = 0.0f;
  m_fDrag = drag;
  m_fTime0 = startTime;
  const double k = drag;
  const float start[3] = {x0.x, x0.y, x0.z}, velocity[3] = {u0.x, u0.y, u0.z}, gravity[3] = {g.x, g.y, g.z};
  float* scaled = &m_vScaledGrav.x;
  float* c1 = &m_vC1.x;
  float* c2 = &m_vC2.x;
  for (int i = 0; i < 3; ++i) {
    m_start[i] = start[i];
    if (drag >= kMinDrag) {
      m_scaled[i] = gravity[i] / k;
      m_c2[i] = (m_scaled[i] - velocity[i]) / k;
    } else {
      m_scaled[i] = 0.5 * gravity[i];
      m_c2[i] = velocity[i];
    }
    scaled[i] = static_cast<float>(m_scaled[i]);
    c2[i] = static_cast<float>(m_c2[i]);
    // C1 against the saved C2, so that the saved C1 + C2 is x0 to the rounding of C1 alone.
    c1[i] = static_cast<float>(m_start[i] - c2[i]);
  }
}

void ZBallisticCurve::DeriveWorkingValues() {
  const float* scaled = &m_vScaledGrav.x;
  const float* c1 = &m_vC1.x;
  const float* c2 = &m_vC2.x;
  for (int i = 0; i < 3; ++i) {
    m_start[i] = static_cast<double>(c1[i]) + c2[i];  // exact: two floats fit a double's sum
    m_c2[i] = c2[i];
    m_scaled[i] = scaled[i];
  }
}

void ZBallisticCurve::GetPosition(ZVec3& out, float time) const {
  const double tau = static_cast<double>(time) - m_fTime0;
  double p[3];
  if (m_fDrag >= kMinDrag) {
    // C1 + C2*e^(-k tau) written as x0 + C2*(e^(-k tau) - 1): the large terms never meet.
    const double decayMinusOne = std::expm1(-static_cast<double>(m_fDrag) * tau);
    for (int i = 0; i < 3; ++i) p[i] = m_start[i] + m_c2[i] * decayMinusOne + m_scaled[i] * tau;
  } else {
    for (int i = 0; i < 3; ++i) p[i] = m_start[i] + m_c2[i] * tau + m_scaled[i] * tau * tau;
  }
  out = {static_cast<float>(p[0]), static_cast<float>(p[1]), static_cast<float>(p[2])};
}

void ZBallisticCurve::GetVelocity(ZVec3& out, float time) const {
  const double tau = static_cast<double>(time) - m_fTime0;
  double v[3];
  if (m_fDrag >= kMinDrag) {
    const double k = m_fDrag;
    const double decay = std::exp(-k * tau);
    for (int i = 0; i < 3; ++i) v[i] = m_scaled[i] - k * m_c2[i] * decay;
  } else {
    for (int i = 0; i < 3; ++i) v[i] = m_c2[i] + m_scaled[i] * 2.0 * tau;
  }
  out = {static_cast<float>(v[0]), static_cast<float>(v[1]), static_cast<float>(v[2])};
}

void ZBallisticCurve::GetPositionAndVelocity(ZVec3& position, ZVec3& velocity, float time) const {
  GetPosition(position, time);
  GetVelocity(velocity, time);
}

}  // namespace vq
