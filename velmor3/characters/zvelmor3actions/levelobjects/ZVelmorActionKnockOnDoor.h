// ZVelmorActionKnockOnDoor (id 0x10000043): the player knocks on a door. He is brought, over
// 25 frames, to the door's position one unit along its forward axis, turned by that axis, and
// plays the knock; its end ends the action.
#pragma once

#include <cstdint>

#include "engine/geomsbase/buffers/ZSceneRefs.h"
#include "engine/zstdlib/math/ZMat.h"
#include "velmor3/characters/zvelmor3actions/levelobjects/ZVelmorDeviceApproach.h"

namespace vq {

class ZVelmorActionKnockOnDoor : public ZVelmorDeviceAction {
 public:
  static constexpr std::int32_t kActionId = 0x10000043;
  static constexpr float kArrivalFrames = 25.0f;

  explicit ZVelmorActionKnockOnDoor(ZVelmor3* player) : ZVelmorDeviceAction(kActionId, player) {}

  // The door must exist and the knock play (false otherwise, with a log line).
  bool Begin() override;
  const char* GetName() const override { return "ZVelmorActionKnockOnDoor"; }

  // Where he stands: the door's position plus its forward axis, at his own height. False when
  // the door is gone.
  bool FindStandTransform(ZMat3& rotation, ZVec3& position) const override;

  const Animation::Header* m_pAnimation = nullptr;
  ZGEOMREF m_rDoor = 0;
};

// The knock the player's last start asked for (door, animation); null when the pool is full.
ZLnkAction* MakeKnockOnDoorAction(ZVelmor3& player, std::int32_t id);

static_assert(sizeof(ZVelmorActionKnockOnDoor) <= ZLnkAction::kMaxActionBytes, "an action pool slot holds it");

}  // namespace vq
