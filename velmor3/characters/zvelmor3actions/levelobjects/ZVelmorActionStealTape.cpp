// The player steals a tape (see the header).
#include "velmor3/characters/zvelmor3actions/levelobjects/ZVelmorActionStealTape.h"

#include <algorithm>

#include "common/basic/ZLog.h"
#include "engine/geomsbase/geoms/ZGEOM.h"
#include "engine/geomsextend/animation/database/ZAnimHeader.h"
#include "velmor3/characters/zvelmor3/ZVelmor3.h"
#include "velmor3/characters/zvelmor3actions/levelobjects/ZVelmorDeviceApproach.h"

namespace vq {

// Runs the theft of a tape from a target. The factory copies target and animation from the
// player's m_ActionStart; Begin plays part of that clip, starts the approach, marks the player
// busy and plays the sound, and OnEnd takes the busy mark back.
ZLnkAction* MakeStealTapeAction(ZVelmor3& player, std::int32_t) {
  auto* action = new ZVelmorActionStealTape(&player);
  if (!action) return nullptr;
  action->m_rTarget = player.m_ActionStart.geoms[0];
  action->m_pAnimation = player.m_ActionStart.anims[0];
  return action;
}

bool ZVelmorActionStealTape::FindStandTransform(ZMat3& rotation, ZVec3& position) const {
  ZGEOM* target = m_rTarget ? GetGeomFromRef(m_rTarget) : nullptr;
  if (!target) return false;
  ZMat3 targetRotation;
  ZVec3 origin;
  target->GetWorldTransform(targetRotation, origin);
  // Half a turn about the vertical: forward and right reversed.
  rotation = targetRotation;
  // Two rows are negated and the up row is kept, which makes a true half turn; negating just one
  // would mirror him.
  ZVec3::Negate(rotation.row0);
  ZVec3::Negate(rotation.row2);
  position = PointInWorld(targetRotation, origin, ZVec3{0.0f, 0.0f, -kStandDistance});
  return true;
}

bool ZVelmorActionStealTape::Begin() {
  if (!m_pPlayer || !m_rTarget || !GetGeomFromRef(m_rTarget)) {
    Log("Player: a tape is stolen without its target; nothing starts\n");
    return false;
  }
  // Only the animation's end ends a steal.
  if (!m_pAnimation) {
    Log("Player: the steal animation is missing; he steals nothing\n");
    return false;
  }
  // Both ends are clamped to the clip: with 100 frames the range 90 to 135 becomes 90 to 99, with
  // 50 frames it becomes 49 to 49.
  const float last = float(m_pAnimation->m_nFrames - 1);
  if (!PlayAnimation(m_pAnimation, std::min(kStartFrame, last), std::min(kEndFrame, last))) return false;
  HoldAndApproach(kArrivalFrames);
  ZVelmor3& player = *m_pPlayer;
  player.m_bInjecting = true;
  player.m_fInjectingTime = 0.0f;
  player.GetSpeechTrigger().PlayAt(kStealSound, &player, nullptr);
  return true;
}

void ZVelmorActionStealTape::OnEnd() {
  // Without the lock there is nothing to give back, so the busy mark and the controls are left
  // alone.
  if (!m_pPlayer || !m_bLocked) return;
  m_pPlayer->m_bInjecting = false;
  ReleaseControls();
}

}  // namespace vq
