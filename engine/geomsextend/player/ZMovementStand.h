// ZMovementStand (movement id 2): standing. The body shows the stand that fits the player's
// state (dragging, sneaking, or the normal stand) and only gravity and collisions move it.
#pragma once

#include "engine/geomsextend/player/ZMovementAnim.h"
#include "engine/geomsextend/player/ZMovementBase.h"

namespace vq {

class ZMovementStand : public ZMovementBase {
 public:
  enum Entry { kPose, kNormal, kDrag, kSneak, kEntryCount };

  ZMovementStand(ZMovementPlayer* player, int movementId) : ZMovementBase(player, movementId) {}

  // "Std_Pose", "/Movement/Stand/Normal", "/Drag/Ambient", "/Movement/Sneak/Stand".
  void ResolveAnimationIds() override;
  // Dragging: the drag stand; sneaking and not talking: the sneak stand; else the normal one.
  // The phase runs on at the stand's own pace.
  float SelectAnimation(const Animation::Header*& animation, const ZMat3& rotation, const ZVec3& position,
                        const ZMat3& newRotation, const ZVec3& newPosition, std::uint32_t& flags) override;

  const ZMovementAnim& GetEntry(Entry entry) const { return m_Entries[entry]; }

 private:
  ZMovementAnim m_Entries[kEntryCount];
};

}  // namespace vq
