// ZVelmorActionStealTape (id 0x1000003F): the player steals a tape. He stands 60 units behind
// the target (against its forward axis) turned like it by half a turn, busy (m_bInjecting),
// plays frames 90 to 135 of his steal animation with the steal sound (variation 2 of his
// sound list) at him; the animation's end ends the action.
#pragma once

#include <cstdint>

#include "engine/geomsbase/buffers/ZSceneRefs.h"
#include "engine/zstdlib/math/ZMat.h"
#include "velmor3/characters/zvelmor3actions/levelobjects/ZVelmorDeviceApproach.h"

namespace vq {

class ZVelmorActionStealTape : public ZVelmorDeviceAction {
 public:
  static constexpr std::int32_t kActionId = 0x1000003F;
  static constexpr float kStandDistance = 60.0f;
  static constexpr float kStartFrame = 90.0f;
  static constexpr float kEndFrame = 135.0f;
  static constexpr float kArrivalFrames = 5.0f;
  static constexpr int kStealSound = 2;

  explicit ZVelmorActionStealTape(ZVelmor3* player) : ZVelmorDeviceAction(kActionId, player) {}

  // The target is required and the animation must play (false otherwise, with a log line).
  bool Begin() override;
  void OnEnd() override;

  // Where he stands; false when the target is gone.
  bool FindStandTransform(ZMat3& rotation, ZVec3& position) const override;

  ZGEOMREF m_rTarget = 0;
  const Animation::Header* m_pAnimation = nullptr;
};

// The steal the player's last start asked for (target, animation); null when the pool is full.
ZLnkAction* MakeStealTapeAction(ZVelmor3& player, std::int32_t id);

static_assert(sizeof(ZVelmorActionStealTape) <= ZLnkAction::kMaxActionBytes, "an action pool slot holds it");

}  // namespace vq
