// ZWQ3MovementBaseMove: the base of the game's movement states that step the player
// themselves (walking, falling, climbing, the human shield, the kill line-up). It adds no
// fields to the engine's move state; it binds the state to its player, the game's ZVelmor3,
// and holds the small helpers several states share.
//
// Units: world units, radians, seconds; the player's up axis is row 1 of its view rotation,
// characters face along -row 0.
#pragma once

#include <cstdint>

#include "engine/geomsextend/player/ZMovementBaseMove.h"

namespace vq {

class ZVelmor3;

class ZWQ3MovementBaseMove : public ZMovementBaseMove {
 public:
  // The engine's move state with the player and the state's movement id.
  ZWQ3MovementBaseMove(ZVelmor3* player, int movementId);

  // The owning player.
  ZVelmor3& GetVelmor() const;

  // `point` raised (or lowered) along the player's up axis by its view height.
  void AddHeadHeight(ZVec3& point) const;
  void SubHeadHeight(ZVec3& point) const;
  // True when the segment from `from` to `to` hits the level's collision.
  static bool SegmentHitsLevel(const ZVec3& from, const ZVec3& to);
  // Frames from the animation's first event of key 1 to its first of key 5 (resp. 6); 0
  // without an animation or without either event.
  static int EventSpan15(const Animation::Header* animation);
  static int EventSpan16(const Animation::Header* animation);
  // Turns `rotation` about the up axis toward the horizontal step from `oldPosition` to
  // `newPosition` by the angle between them times min(frame time x 10, 1), when the step is
  // at least 0.5 units and not already along the player's desired direction.
  void TurnTowardMovement(ZMat3& rotation, const ZVec3& oldPosition, const ZVec3& newPosition) const;
  // Whether the player pushes toward `point`: he may move and has a desired direction, (in
  // first person or scope view, unless `skipCamera`) the camera looks within 85 degrees of
  // it, and the direction from the player to the point makes a dot product of at least
  // `cosLimit` with it.
  bool ApproachTest(const ZVec3& point, float cosLimit, bool skipCamera) const;
};

}  // namespace vq
