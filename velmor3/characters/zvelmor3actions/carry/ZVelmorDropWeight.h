// ZVelmorDropWeight (0x10000025): the player takes a weight that hangs above and lets it drop.
// He cannot move while it runs (a movement block), counts as busy (m_bInjecting, its timer at
// 0) and the console camera is forced. He stands 168 units from the weight's geom along the
// world's -z axis, turned from the weight towards him by a further 16 degrees about the
// vertical. At frame 15 the weight item comes into his right hand; at frame 125 it is let go,
// his hand is empty, the controls and the movement come back and the action ends. It never
// ends on an animation's end; ended early (cancelled) it gives back the controls and the
// movement all the same.
#pragma once

#include <cstdint>

#include "velmor3/characters/zvelmor3actions/carry/ZVelmorCarryAction.h"

namespace vq {

class ZVelmorDropWeight final : public ZVelmorCarryAction {
 public:
  static constexpr std::int32_t kActionId = 0x10000025;
  static constexpr float kStandOff = 168.0f;
  static constexpr float kTurn = 0.27925268f;  // radians (16 degrees)
  static constexpr float kTakeFrame = 15.0f;
  static constexpr float kReleaseFrame = 125.0f;
  static constexpr float kAlignFrames = 1.0f;

  explicit ZVelmorDropWeight(ZVelmor3* player) : ZVelmorCarryAction(kActionId, player, false) {}

  bool Begin() override;
  bool OnAnimationEvent() override;
  void OnEnd() override;
  const char* GetName() const override { return "ZVelmorDropWeight"; }

  ZGEOMREF m_rWeightItem = 0;  // the item taken; m_rObject is the geom it hangs at

 private:
  ZItem* WeightItem() const;
  bool m_bBlockPushed = false;
};

// The factory's maker: the starter's animation, weight geom and weight item, from the action
// pool; null when it is full.
ZLnkAction* MakeDropWeightAction(ZVelmor3& player, std::int32_t id);

static_assert(sizeof(ZVelmorDropWeight) <= ZLnkAction::kMaxActionBytes, "an action pool slot holds it");

}  // namespace vq
