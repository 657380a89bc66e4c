/*
 * Moves a point mass along a line, keeping its speed only as the gap between its last two
 * positions. Callers set the force before each Integrate, which reads it but does not clear it.
 */
#include "engine/shared/vehicles/suspension/CParticle1D.h"

#include <algorithm>
#include <cmath>

#include "engine/serializerlib/ISerializerStream.h"
#include "engine/serializerlib/ZSerializeHelpers.h"

namespace vq {

void CParticle1D::SetMass(float mass) {
  // The exact test gives a true inverse of 0, so no force can move the particle; a mass of 200
  // gives 0.005.
  if (mass == kInfiniteMass)
    m_fInvMass = 0.0f;
  else if (mass != 0.0f)
    m_fInvMass = 1.0f / mass;
  else
    m_fInvMass = kInfiniteMass;
}

float CParticle1D::GetMass() const { return m_fInvMass > 0.0f ? 1.0f / m_fInvMass : kInfiniteMass; }

void CParticle1D::Integrate(float dt) {
  float next = dt * dt * m_fInvMass * m_fForce + 2.0f * m_fPos - m_fPrePos;
  const float step = std::clamp(next - m_fPos, -kMaxStep, kMaxStep);
  next = m_fPos + step;
  const float old = m_fPos;
  m_fPrePos = m_fPos;
  m_fPos = next;
  // The floor comes after the step limit, so a floor raised from 10 to 20 lifts a particle by the
  // full 10 at once. Undershoots smaller than 1/8192 are let through.
  if (m_fMinPos >= next + 1.0f / 8192.0f) {
    m_fPos = m_fMinPos;
    m_fPrePos = old + (m_fMinPos - next) * 0.5f;
  }
}

bool CParticle1D::Serialize(ISerializerStream& stream) {
  bool ok = SerializeKeyedFloat(stream, "m_fPos", m_fPos);
  ok = SerializeKeyedFloat(stream, "m_fPrePos", m_fPrePos) && ok;
  ok = SerializeKeyedFloat(stream, "m_fForce", m_fForce) && ok;
  ok = SerializeKeyedFloat(stream, "m_fMinPos", m_fMinPos) && ok;
  ok = SerializeKeyedFloat(stream, "m_fInvMass", m_fInvMass) && ok;
  return ok && std::isfinite(m_fPos) && std::isfinite(m_fPrePos) && std::isfinite(m_fForce) &&
         std::isfinite(m_fMinPos) && std::isfinite(m_fInvMass) && m_fInvMass >= 0.0f;
}

}  // namespace vq
