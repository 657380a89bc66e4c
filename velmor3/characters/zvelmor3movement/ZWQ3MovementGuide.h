// ZWQ3MovementGuide (movement id 5): the game's form of the engine's guide state, which walks
// the player along the level's guide list ("T1GuideList"). Entering it sets the player's
// guided byte (and the engine's on-guide bit); leaving clears both. Its step takes no side
// step: the strafing bit (0x2) of the player's flags is cleared first. A level without the
// guide list has no guided walking: the state says so once and never wants to be current.
#pragma once

#include <cstdint>

#include "engine/geomsextend/player/ZMovementGuide.h"

namespace vq {

class ZVelmor3;

class ZWQ3MovementGuide : public ZMovementGuide {
 public:
  static constexpr int kMovementId = 5;
  static constexpr std::uint32_t kStateStrafe = 0x2;

  explicit ZWQ3MovementGuide(ZVelmor3* player);

  // The engine's look-up of the guide list; a level without one is logged.
  void OnInit() override;
  void Enter() override;
  bool Reset(bool force) override;
  // The engine's test; its answer is kept.
  bool IsActive(const ZMat3& rotation, const ZVec3& position, const ZVec3& desired) override;
  std::uint32_t Move(const ZMat3& rotation, const ZVec3& position, ZMat3& newRotation, ZVec3& newPosition,
                     ZVec3& velocity) override;

  // The engine test's last answer (0 or 1).
  std::int32_t GetLastAnswer() const { return m_lLastAnswer; }

 private:
  ZVelmor3* m_pVelmor;  // the owner
  std::int32_t m_lLastAnswer = 0;
};

}  // namespace vq
