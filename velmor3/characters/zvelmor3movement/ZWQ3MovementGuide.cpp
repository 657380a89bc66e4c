/*
 * Adds the game's own bookkeeping to the engine's guide walking: each override does one small step
 * of its own and leaves the actual work to ZMovementGuide. Enter and Reset set and clear a byte on
 * the owner.
 */
#include "velmor3/characters/zvelmor3movement/ZWQ3MovementGuide.h"

#include "common/basic/ZLog.h"
#include "engine/geomsextend/player/ZMovementPlayer.h"
#include "velmor3/characters/zvelmor3/ZVelmor3.h"

namespace vq {

ZWQ3MovementGuide::ZWQ3MovementGuide(ZVelmor3* player) : ZMovementGuide(player, kMovementId), m_pVelmor(player) {}

void ZWQ3MovementGuide::OnInit() {
  ZMovementGuide::OnInit();
  // A missing list is only reported; the initialisation does not fail.
  if (!m_pPlayer->FindLevelGeom("T1GuideList"))
    Log("Player: the level has no guide list \"T1GuideList\"; he walks along no guides\n");
}

void ZWQ3MovementGuide::Enter() {
  m_pVelmor->m_bGuided = true;
  ZMovementGuide::Enter();
}

bool ZWQ3MovementGuide::Reset(bool force) {
  m_pVelmor->m_bGuided = false;
  return ZMovementGuide::Reset(force);
}

bool ZWQ3MovementGuide::IsActive(const ZMat3& rotation, const ZVec3& position, const ZVec3& desired) {
  const bool answer = ZMovementGuide::IsActive(rotation, position, desired);
  m_lLastAnswer = answer ? 1 : 0;
  return answer;
}

std::uint32_t ZWQ3MovementGuide::Move(const ZMat3& rotation, const ZVec3& position, ZMat3& newRotation,
                                      ZVec3& newPosition, ZVec3& velocity) {
  // Cleared before the base call, so that the engine's step already runs without the strafing bit.
  m_pPlayer->ChangeStateFlags(0, kStateStrafe);
  return ZMovementGuide::Move(rotation, position, newRotation, newPosition, velocity);
}

}  // namespace vq
