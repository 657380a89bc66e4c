// Projectile path under gravity and linear drag.
#include "engine/zstdlib/math/ZBallisticCurve.h"

#include <cmath>

namespace vq {

static constexpr float kMinDrag = 0.001f;

void ZBallisticCurve::Init(const ZVec3& x0, const ZVec3& u0, const ZVec3& g, float drag, float startTime) {
  if (drag < 0.0f) drag = 0.0f;
  m_fDrag = drag;
  m_fTime0 = startTime;
  if (drag >= kMinDrag) {
    // The exact quotients g/k and (vt - u0)/k (a product with 1/k can differ in the last bit).
    m_vScaledGrav = {g.x / drag, g.y / drag, g.z / drag};
    m_vC2 = {(m_vScaledGrav.x - u0.x) / drag, (m_vScaledGrav.y - u0.y) / drag, (m_vScaledGrav.z - u0.z) / drag};
    ZVec3::Sub(m_vC1, x0, m_vC2);
  } else {
    ZVec3::ScaleTo(m_vScaledGrav, g, 0.5f);
    m_vC2 = u0;
    m_vC1 = x0;
  }
}

void ZBallisticCurve::GetPosition(ZVec3& out, float time) const {
  const float tau = time - m_fTime0;
  if (m_fDrag >= kMinDrag) {
    const float decay = std::exp(-m_fDrag * tau);
    ZVec3::AddScaled(out, m_vC1, m_vC2, decay);
    ZVec3::AddScaledTo(out, m_vScaledGrav, tau);
  } else {
    ZVec3::AddScaled(out, m_vC1, m_vC2, tau);
    ZVec3::AddScaledTo(out, m_vScaledGrav, tau * tau);
  }
}

void ZBallisticCurve::GetVelocity(ZVec3& out, float time) const {
  const float tau = time - m_fTime0;
  if (m_fDrag >= kMinDrag) {
    ZVec3::AddScaled(out, m_vScaledGrav, m_vC2, -m_fDrag * std::exp(-m_fDrag * tau));
  } else {
    ZVec3::AddScaled(out, m_vC2, m_vScaledGrav, 2.0f * tau);
  }
}

void ZBallisticCurve::GetPositionAndVelocity(ZVec3& position, ZVec3& velocity, float time) const {
  GetPosition(position, time);
  GetVelocity(velocity, time);
}

}  // namespace vq
