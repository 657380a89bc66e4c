// ZVelmorOpenGas (id 0x10000035): the player opens or closes a gas valve. He stands 63 units
// from the valve towards himself and 5 to the side, facing it, busy (m_bInjecting) in the
// console view, and plays the animation. When it ends, however it ends, the valve's sound
// starts or stops with the open flag, the receiver gets the action's message, and he is given
// back.
#pragma once

#include <cstdint>

#include "engine/geomsbase/buffers/ZSceneRefs.h"
#include "engine/zstdlib/math/ZMat.h"
#include "velmor3/characters/zvelmor3actions/levelobjects/ZVelmorDeviceApproach.h"

namespace vq {

class ZVelmorOpenGas : public ZVelmorDeviceAction {
 public:
  static constexpr std::int32_t kActionId = 0x10000035;
  static constexpr float kStandDistance = 63.0f;
  static constexpr float kSideOffset = 5.0f;
  static constexpr float kArrivalFrames = 5.0f;

  explicit ZVelmorOpenGas(ZVelmor3* player) : ZVelmorDeviceAction(kActionId, player) {}

  // The animation, valve, receiver and message are required and the animation must play
  // (false otherwise, with a log line).
  bool Begin() override;
  void OnEnd() override;
  const char* GetName() const override { return "ZVelmorOpenGas"; }

  // Where he stands; false when the valve is gone.
  bool FindStandTransform(ZMat3& rotation, ZVec3& position) const override;

  const Animation::Header* m_pAnimation = nullptr;
  ZGEOMREF m_rValve = 0;
  ZGEOMREF m_rReceiver = 0;
  std::uint16_t m_nMessage = 0;  // what the receiver gets at the end
  ZGEOMREF m_rSound = 0;         // the valve's sound geom; 0 none
  std::uint8_t m_bOpen = 0;      // opening (the sound starts) or closing (it stops)
};

// The valve use the player's last start asked for: the valve, the message, the receiver (the
// second geom), the animation; the open flag from the first value (non-zero: open) and the
// sound geom from the third geom. Null when the pool is full.
ZLnkAction* MakeOpenGasAction(ZVelmor3& player, std::int32_t id);

static_assert(sizeof(ZVelmorOpenGas) <= ZLnkAction::kMaxActionBytes, "an action pool slot holds it");

}  // namespace vq
