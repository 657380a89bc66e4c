/*
 * Steps a value towards the bound its active flag picks: at rate 2, a 0.1 second frame adds 0.2 or
 * takes off 0.4, clamped.
 */
#include "velmor3/characters/zvelmor3movementcontrol/CEaseInOut.h"

#include <algorithm>
#include <cmath>

namespace vq {

void CEaseInOut::Update(float frameSeconds) {
  const float target = m_bActive ? m_fMaximum : m_fMinimum;
  if (std::fabs(m_fValue - target) <= kEpsilon) return;
  const float step = frameSeconds * m_fRate;
  m_fValue = m_bActive ? m_fValue + step : m_fValue - 2.0f * step;
  m_fValue = std::clamp(m_fValue, m_fMinimum, m_fMaximum);
}

}  // namespace vq
