/*
 * Resolves an animation id through the player and derives motion numbers from the header it gets.
 * Set and the re-pick in GetAnimation both end in UpdateMotion, so the cached numbers follow the
 * stored pointer.
 */
#include "engine/geomsextend/player/ZMovementAnim.h"

#include <cmath>

#include "engine/geomsextend/player/ZMovementFlags.h"
#include "engine/geomsextend/player/ZMovementPlayer.h"

namespace vq {

void ZMovementAnim::Set(ZMovementPlayer& player, ZAnimSlotId id) {
  m_Id = id;
  m_pAnimation = (id & kKeepStored) ? nullptr : player.GetAnimation(id);
  UpdateMotion();
}

void ZMovementAnim::UpdateMotion() {
  if (!m_pAnimation) {
    m_fSpeed = 0.0f;
    m_nLastFrame = 0;
    m_vDisplacement = ZVec3{0.0f, 0.0f, 0.0f};
    return;
  }
  m_vDisplacement = ZVec3{m_pAnimation->m_vRootDisplacement[0], m_pAnimation->m_vRootDisplacement[1],
                          m_pAnimation->m_vRootDisplacement[2]};
  m_nLastFrame = std::int32_t(m_pAnimation->m_nFrames) - 1;
  m_fSpeed = m_nLastFrame > 0
                 ? ZVec3::Length(m_vDisplacement) / (float(m_nLastFrame) * movement::kTicksPerAnimFrame)
                 : 0.0f;
}

float ZMovementAnim::AdvancePhase(float phase, float frameTime) const {
  if (!m_pAnimation || m_nLastFrame <= 0) return 0.0f;
  return std::fmod(frameTime * 25.0f / float(m_nLastFrame) + phase, 1.0f);
}

const Animation::Header* ZMovementAnim::GetAnimation(ZMovementPlayer& player, float phase, float frameTime) {
  if (m_Id & kKeepStored) return m_pAnimation;
  // A wrapped cycle shows as a phase that did not grow: with last frame 25, phase 0.9 and 0.2 s
  // give 1.1, which wraps to 0.1, so the id is resolved again.
  if (m_pAnimation && AdvancePhase(phase, frameTime) > phase) return m_pAnimation;
  m_pAnimation = player.GetAnimation(m_Id);
  UpdateMotion();
  return m_pAnimation;
}

}  // namespace vq
