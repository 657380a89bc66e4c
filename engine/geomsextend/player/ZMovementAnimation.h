// ZMovementAnimation (movement id 1): the body is moved by the playing animation's root motion.
// The player uses it for the frames in which a root-motion animation drives it, without making
// it current; it never asks to become current itself.
#pragma once

#include <cstdint>

#include "engine/geomsextend/player/ZMovementBase.h"

namespace vq {

class ZMovementAnimation : public ZMovementBase {
 public:
  ZMovementAnimation(ZMovementPlayer* player, int movementId);

  bool IsActive(const ZMat3&, const ZVec3&, const ZVec3&) override { return false; }
  // The root motion's step, its velocity per tick, then the collisions (their hit bits kept
  // as the result); the rotation is re-orthonormalised.
  std::uint32_t Move(const ZMat3& rotation, const ZVec3& position, ZMat3& newRotation, ZVec3& newPosition,
                     ZVec3& velocity) override;
  // Phase 0 and no animation: the playing root-motion animation stays.
  float SelectAnimation(const Animation::Header*& animation, const ZMat3& rotation, const ZVec3& position,
                        const ZMat3& newRotation, const ZVec3& newPosition, std::uint32_t& flags) override;
  bool ReservedB() const override { return true; }

  bool IsEnabled() const { return m_bEnabled; }
  std::uint8_t GetLastResult() const { return m_Result; }

 private:
  std::uint8_t m_Result = 0;  // hit bits of the last collision resolution
};

}  // namespace vq
