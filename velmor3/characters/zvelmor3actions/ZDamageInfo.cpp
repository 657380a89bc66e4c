/*
 * Copies and resets a damage record that holds a pointer into itself. Both the copy and the reset
 * finish with that pointer aimed at the object's own hit record.
 */
#include "velmor3/characters/zvelmor3actions/ZDamageInfo.h"

namespace vq {

ZDamageInfo::ZDamageInfo(const ZDamageInfo& other) { *this = other; }

// Copies field by field, and the copy constructor relies on it too. A field added to the struct
// needs a line here, or copies keep their old value for it.
ZDamageInfo& ZDamageInfo::operator=(const ZDamageInfo& other) {
  m_Reserved0 = other.m_Reserved0;
  m_rWeapon = other.m_rWeapon;
  m_rAttacker = other.m_rAttacker;
  m_Reserved1 = other.m_Reserved1;
  m_Reserved2 = other.m_Reserved2;
  m_Hit = other.m_Hit;
  m_nKind = other.m_nKind;
  m_Reserved3 = other.m_Reserved3;
  m_fAmount = other.m_fAmount;
  m_Reserved4 = other.m_Reserved4;
  m_pHit = &m_Hit;
  return *this;
}

void ZDamageInfo::Init(std::int32_t kind, ZGEOMREF attacker) {
  m_Hit = ZLineTest();
  m_pHit = &m_Hit;
  m_Reserved0 = m_Reserved1 = m_Reserved2 = m_Reserved3 = m_Reserved4 = 0;
  m_rWeapon = 0;
  m_rAttacker = attacker;
  const ZVec3 zero{0.0f, 0.0f, 0.0f};
  m_Hit.start = zero;
  m_Hit.segment = zero;
  m_Hit.hitPoint = zero;
  m_Hit.fraction = 1.0f;
  for (std::uint32_t& word : m_Hit.result) word = 0;
  for (ZVec3& corner : m_Hit.corners) corner = zero;
  m_Hit.hitGeom = 0;
  m_Hit.flags = 0;
  m_nKind = kind;
  m_fAmount = 1.0f;
}

}  // namespace vq
