// ZVelmorUseComputer (id 0x10000036): the player uses a computer. He stands 45 units in front
// of it (against its forward axis), facing it, and plays the animation, whole or, for a short
// use (full flag clear), up to frame 69; its end ends the action.
#pragma once

#include <cstdint>

#include "engine/geomsbase/buffers/ZSceneRefs.h"
#include "engine/zstdlib/math/ZMat.h"
#include "velmor3/characters/zvelmor3actions/levelobjects/ZVelmorDeviceApproach.h"

namespace vq {

class ZVelmorUseComputer : public ZVelmorDeviceAction {
 public:
  static constexpr std::int32_t kActionId = 0x10000036;
  static constexpr float kStandDistance = 45.0f;
  static constexpr float kShortEndFrame = 69.0f;
  static constexpr float kArrivalFrames = 5.0f;

  explicit ZVelmorUseComputer(ZVelmor3* player) : ZVelmorDeviceAction(kActionId, player) {}

  // The computer must exist and the animation play (false otherwise, with a log line).
  bool Begin() override;

  // Where he stands; false when the computer is gone.
  bool FindStandTransform(ZMat3& rotation, ZVec3& position) const override;

  const Animation::Header* m_pAnimation = nullptr;
  ZGEOMREF m_rComputer = 0;
  std::uint8_t m_bFull = 1;  // the whole animation; clear: up to kShortEndFrame
};

// The computer use the player's last start asked for: the computer, the animation, and the
// value (0: the short use). Null when the pool is full.
ZLnkAction* MakeUseComputerAction(ZVelmor3& player, std::int32_t id);

static_assert(sizeof(ZVelmorUseComputer) <= ZLnkAction::kMaxActionBytes, "an action pool slot holds it");

}  // namespace vq
