/*
 * Moves a float along a curve by the clock: Start notes the value and the time, and Update works
 * the value out afresh from the elapsed time, so uneven frames add up no error.
 */
#include "engine/zwindows/tween/ZMapping.h"

#include "engine/system/interface/ZSysInterface.h"

namespace vq {

std::int32_t ZMapping::Now() const {
  if (!g_pSys) return 0;
  return m_bRealTime ? g_pSys->Timer().m_lRealTicks : g_pSys->GameTicks();
}

void ZMapping::Start(float value) {
  m_fValue = value;
  m_fStart = value;
  m_nStartTime = Now();
}

bool ZMapping::Update() {
  const std::int32_t elapsed = std::int32_t(std::uint32_t(Now()) - std::uint32_t(m_nStartTime));
  if (elapsed < 0) return false;
  // Also catches a duration of 0 before the division below.
  if (elapsed >= m_nDuration) {
    m_fValue = m_fTarget;
    return true;
  }
  float g = float(elapsed) / float(m_nDuration);
  float delta = m_fTarget - m_fStart;
  float origin = m_fStart;
  // From 0 to 10 with the linear curve, a quarter of the time gives 0 + 0.5 * 5 = 2.5 and three
  // quarters give 10 - 0.5 * 5 = 7.5.
  if (m_bSymmetric) {
    if (g > 0.5f) {
      delta = -delta;
      g = 1.0f - g;
      origin = m_fTarget;
    }
    g = 2.0f * g;
    delta = delta / 2.0f;
  }
  if (m_bReverse) {
    m_fValue = origin + (1.0f - Map(1.0f - g)) * delta;
  } else {
    m_fValue = origin + Map(g) * delta;
  }
  return false;
}

float ZEaseIn::Map(float t) const {
  if (m_nPower <= 1) return t;
  float result = t;
  for (std::int32_t i = 1; i < m_nPower; ++i) result *= t;
  return result;
}

}  // namespace vq
