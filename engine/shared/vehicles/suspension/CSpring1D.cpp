/*
 * Couples two particles by adding equal and opposite forces to them. Attach must come before Step,
 * which uses both pointers unchecked, and again after the particles are repositioned, or the jump
 * would count as speed.
 */
#include "engine/shared/vehicles/suspension/CSpring1D.h"

#include <cmath>

#include "engine/serializerlib/ISerializerStream.h"
#include "engine/serializerlib/ZSerializeHelpers.h"
#include "engine/shared/vehicles/suspension/CParticle1D.h"

namespace vq {

void CSpring1D::Init(float length) {
  m_fRestLen = length != 0.0f ? length : kDefaultRestLength;
  m_fK = kDefaultK;
  m_fD = kDefaultD;
}

void CSpring1D::Attach(CParticle1D* a, CParticle1D* b) {
  m_pA = a;
  m_pB = b;
  m_fCurLen = m_fPreLen = std::fabs(a->m_fPos - b->m_fPos);
  m_fCurSpd = 0.0f;
}

void CSpring1D::Step(float dt) {
  const float length = std::fabs(m_pA->m_fPos - m_pB->m_fPos);
  // Particles at the same point give no direction to push in; forces and the stored lengths stay
  // untouched.
  if (length == 0.0f) return;
  const float sign = m_pA->m_fPos - m_pB->m_fPos > 0.0f ? 1.0f : -1.0f;
  // With rest length 80, length 72 and no speed this is 8 * 25000 = 200000, pushing the two apart.
  // The damping uses the speed measured by the previous call, as m_fCurSpd is renewed only below.
  const float force = -(length - m_fRestLen) * m_fK - m_fCurSpd * m_fD;
  m_pA->m_fForce += sign * force;
  m_pB->m_fForce -= sign * force;
  const float previous = m_fPreLen;
  m_fPreLen = length;
  m_fCurLen = length;
  m_fCurSpd = dt > 0.0f ? (length - previous) / dt : 0.0f;
}

bool CSpring1D::Serialize(ISerializerStream& stream) {
  bool ok = SerializeKeyedFloat(stream, "m_fCurLen", m_fCurLen);
  ok = SerializeKeyedFloat(stream, "m_fPreLen", m_fPreLen) && ok;
  ok = SerializeKeyedFloat(stream, "m_fCurSpd", m_fCurSpd) && ok;
  ok = SerializeKeyedFloat(stream, "m_fK", m_fK) && ok;
  ok = SerializeKeyedFloat(stream, "m_fD", m_fD) && ok;
  ok = SerializeKeyedFloat(stream, "m_fRestLen", m_fRestLen) && ok;
  // Checked after the spring's own fields, so those have already been processed when this fails.
  if (!m_pA || !m_pB) return false;
  ok = m_pA->Serialize(stream) && ok;
  ok = m_pB->Serialize(stream) && ok;
  return ok && std::isfinite(m_fCurLen) && std::isfinite(m_fPreLen) && std::isfinite(m_fCurSpd) &&
         std::isfinite(m_fK) && std::isfinite(m_fD) && std::isfinite(m_fRestLen) && m_fRestLen > 0.0f;
}

}  // namespace vq
