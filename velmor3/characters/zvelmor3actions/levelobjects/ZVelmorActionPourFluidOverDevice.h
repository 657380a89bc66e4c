// ZVelmorActionPourFluidOverDevice (id 0x1000002E) and ZVelmorActionPoisonBottle (id
// 0x10000046): the player pours a fluid over a device, or poison into a bottle. He stands 45
// units in front of the device (against its forward axis), facing it, and plays the animation
// (flags 0x8001); its end ends the action. The value is the mission controller's, kept with
// the action.
#pragma once

#include <cstdint>

#include "engine/geomsbase/buffers/ZSceneRefs.h"
#include "engine/zstdlib/math/ZMat.h"
#include "velmor3/characters/zvelmor3actions/levelobjects/ZVelmorDeviceApproach.h"

namespace vq {

class ZVelmorActionPourFluidOverDevice : public ZVelmorDeviceAction {
 public:
  static constexpr std::int32_t kActionId = 0x1000002E;
  static constexpr std::uint32_t kPlayFlags = 32769;
  static constexpr float kStandDistance = 45.0f;
  static constexpr float kArrivalFrames = 5.0f;

  explicit ZVelmorActionPourFluidOverDevice(ZVelmor3* player, std::int32_t id = kActionId)
      : ZVelmorDeviceAction(id, player) {}

  // The device must exist and the animation play (false otherwise, with a log line).
  bool Begin() override;

  // Where he stands; false when the device is gone.
  bool FindStandTransform(ZMat3& rotation, ZVec3& position) const override;

  const Animation::Header* m_pAnimation = nullptr;
  ZGEOMREF m_rDevice = 0;
  float m_fValue = 0.0f;
};

class ZVelmorActionPoisonBottle : public ZVelmorActionPourFluidOverDevice {
 public:
  static constexpr std::int32_t kActionId = 0x10000046;

  explicit ZVelmorActionPoisonBottle(ZVelmor3* player) : ZVelmorActionPourFluidOverDevice(player, kActionId) {}
};

// The pour or the poison (by id) the player's last start asked for: the animation, the device,
// the value. Null when the pool is full.
ZLnkAction* MakePourFluidAction(ZVelmor3& player, std::int32_t id);

static_assert(sizeof(ZVelmorActionPoisonBottle) <= ZLnkAction::kMaxActionBytes, "an action pool slot holds it");

}  // namespace vq
