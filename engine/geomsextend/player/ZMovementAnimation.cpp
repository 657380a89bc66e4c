/*
 * Moves the body by root motion first, then derives a velocity from the distance covered and lets
 * the collisions correct both. SelectAnimation leaves the choice of animation to others.
 */
#include "engine/geomsextend/player/ZMovementAnimation.h"

#include "engine/geomsextend/player/ZMovementPlayer.h"

namespace vq {

ZMovementAnimation::ZMovementAnimation(ZMovementPlayer* player, int movementId)
    : ZMovementBase(player, movementId) {
  m_bEnabled = false;
}

std::uint32_t ZMovementAnimation::Move(const ZMat3& rotation, const ZVec3& position, ZMat3& newRotation,
                                       ZVec3& newPosition, ZVec3& velocity) {
  ApplyRootMotion(rotation, position, newRotation, newPosition);
  // A paused frame has no time to spread the step over: the velocity is then zero.
  const float ticks = m_pPlayer->GetEngineFrameTime() * 60.0f;
  // The velocity must be ready before the collisions, which take it by reference. A step of 6
  // units in 1/30 s covers 2 ticks and gives 3 units per tick.
  if (ticks > 0.0f) {
    ZVec3::Sub(velocity, newPosition, position);
    ZVec3::Scale(velocity, 1.0f / ticks);
  } else {
    velocity = ZVec3{0.0f, 0.0f, 0.0f};
  }
  const std::uint32_t hits = ResolveCollisions(rotation, position, newRotation, newPosition, velocity);
  m_Result = std::uint8_t(hits);
  ZMat3::Orthonormalize(newRotation);
  return hits;
}

float ZMovementAnimation::SelectAnimation(const Animation::Header*& animation, const ZMat3&, const ZVec3&,
                                          const ZMat3&, const ZVec3&, std::uint32_t&) {
  animation = nullptr;
  return 0.0f;
}

}  // namespace vq
