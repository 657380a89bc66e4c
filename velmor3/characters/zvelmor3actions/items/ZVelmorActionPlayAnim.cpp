/*
 * Plays a single player animation against the game clock: Begin starts it and stamps m_tStart,
 * Update compares the time since then with a length worked out from the frame count, and OnEnd
 * drops the player's flag that Begin raised.
 */
#include "velmor3/characters/zvelmor3actions/items/ZVelmorActionPlayAnim.h"

#include "common/basic/ZAssert.h"
#include "common/basic/ZLog.h"
#include "engine/geomsbase/services/ZSceneServices.h"
#include "engine/geomsextend/animation/database/ZAnimHeader.h"
#include "velmor3/characters/zvelmor3/ZVelmor3.h"

namespace vq {

static_assert(sizeof(ZVelmorActionPlayAnim) <= ZLnkAction::kMaxActionBytes, "an action pool slot holds the action");

namespace playanimaction {

EngineTicks Now() {
  return SceneGameTime();
}

}  // namespace playanimaction

ZVelmorActionPlayAnim::ZVelmorActionPlayAnim(ZVelmor3* player, const Animation::Header* anim,
                                             std::uint32_t playFlags)
    : ZLnkAction(kActionId), m_pPlayer(player), m_pAnim(anim), m_nPlayFlags(playFlags | playflags::kStopSameKind) {
  VQ_ASSERT_MSG(player != nullptr, "ZVelmorActionPlayAnim: no player");
}

bool ZVelmorActionPlayAnim::Begin() {
  if (!m_pAnim) {
    Log("Player action ZVelmorActionPlayAnim: no animation to play; the action ends");
    return false;
  }
  m_pPlayer->m_bPlayingOneAnimation = 1;
  m_pPlayer->ZLNKOBJ::PlayAnimation(m_pAnim, m_nPlayFlags, 0.0f, float(m_pAnim->m_nFrames - 1), 1.0f);
  m_tStart = playanimaction::Now();
  return true;
}

// Returns true while the action goes on. 26 frames give 25 x 0.04 = 1.0 s, so the first update at
// or past that time ends it. m_pAnim is read unchecked because Begin refuses a null one.
bool ZVelmorActionPlayAnim::Update() {
  const EngineTicks elapsed = playanimaction::Now() - m_tStart;
  const float length = float(m_pAnim->m_nFrames - 1) * 0.04f;
  return !TimeReached(length, &elapsed);
}

void ZVelmorActionPlayAnim::OnEnd() { m_pPlayer->m_bPlayingOneAnimation = 0; }

}  // namespace vq
