// ZWQ3Inventory: the player's inventory helpers, the fifth mixin of the player character (no
// virtual operations; cleared, not constructed, with the player).
//
// This is a stand-in until the inventory exists: the cycling through carried items that runs
// when the game has no HUD does nothing.
#pragma once

namespace vq {

class ZWQ3Inventory {
 public:
  void UpdateCycling() {}
};

}  // namespace vq
