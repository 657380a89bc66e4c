// The player's movement input from the named actions of the input system, so that whatever
// drives the actions (the devices, or a recorded input file played back through them) drives
// the player the same way. The game's player class calls it from ZPlayer::UpdateControls.
//
// Actions read: "MoveUp" and "MoveDown" walk forward and backward (both: neither), "Run" runs
// instead of walking, "MoveLeft" and "MoveRight" step sideways (both: neither),
// "CrouchSneak" sneaks, "TurnHor" turns (below 0 left, above 0 right). An action the map does
// not define is not active.
#pragma once

#include <cstdint>

namespace vq {

class ZPlayerInput {
 public:
  // The movement bits the input sets (walk, run, backward, left, right, turn left and right,
  // sneak); the player keeps its other state bits.
  static constexpr std::uint32_t kInputBits = 0x7fu | 0x400u;

  // The movement bits of the actions' current states.
  static std::uint32_t ReadMovementFlags();
  // The player's state flags with the movement bits replaced by `input`.
  static std::uint32_t Apply(std::uint32_t stateFlags, std::uint32_t input) {
    return (stateFlags & ~kInputBits) | (input & kInputBits);
  }
};

}  // namespace vq
