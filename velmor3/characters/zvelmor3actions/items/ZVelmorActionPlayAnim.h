// ZVelmorActionPlayAnim (id 0x10000028): the player plays one animation as an action and the
// action ends when the animation's length has passed on the game clock, whether or not the
// animation played to its end. While it runs the player's one-animation byte is set.
#pragma once

#include <cstdint>

#include "engine/geomsextend/actions/ZLnkAction.h"

namespace vq {

class ZVelmor3;

namespace Animation {
struct Header;
}

class ZVelmorActionPlayAnim : public ZLnkAction {
 public:
  static constexpr std::int32_t kActionId = 0x10000028;

  // The player is required (programming error otherwise); bit 0 (stop what plays of the
  // animation's kind) is always added to `playFlags`.
  ZVelmorActionPlayAnim(ZVelmor3* player, const Animation::Header* anim, std::uint32_t playFlags);

  // False (with a message) without an animation.
  bool Begin() override;
  // Done once (frame count - 1) x 0.04 s of game time have passed since Begin.
  bool Update() override;
  // Clears the one-animation byte, also when the action was cancelled.
  void OnEnd() override;
  const char* GetName() const override { return "ZVelmorActionPlayAnim"; }

  ZVelmor3* m_pPlayer;
  const Animation::Header* m_pAnim;
  EngineTicks m_tStart = 0;
  std::uint32_t m_nPlayFlags;
};

}  // namespace vq
