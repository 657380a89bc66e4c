// ZVelmorUsePhone (id 0x10000034): the player answers a phone. His controls and movement are
// held while the animation plays; when he holds the phone item in his right hand the phone
// geom hears the raw message 2173 (picked up). The animation's end ends the action.
#pragma once

#include <cstdint>

#include "engine/geomsbase/buffers/ZSceneRefs.h"
#include "velmor3/characters/zvelmor3actions/ZVelmorAction.h"

namespace vq {

class ZVelmorUsePhone : public ZVelmorAction {
 public:
  static constexpr std::int32_t kActionId = 0x10000034;
  static constexpr std::uint16_t kMsgPickedUp = 2173;

  explicit ZVelmorUsePhone(ZVelmor3* player) : ZVelmorAction(kActionId, player) {}

  // The animation is required and must play (false otherwise, with a log line).
  bool Begin() override;
  bool OnAnimationEnded(Animation::ActiveAnimation* channel) override;
  void OnEnd() override;

  ZGEOMREF m_rPhoneItem = 0;
  const Animation::Header* m_pAnimation = nullptr;
  ZGEOMREF m_rPhone = 0;  // the phone geom; 0 none

 private:
  bool m_bBegun = false;
};

// The phone use the player's last start asked for (the phone item, the animation, the phone
// geom); null when the pool is full.
ZLnkAction* MakeUsePhoneAction(ZVelmor3& player, std::int32_t id);

static_assert(sizeof(ZVelmorUsePhone) <= ZLnkAction::kMaxActionBytes, "an action pool slot holds it");

}  // namespace vq
