// ZVelmorUnlockDoor (id 0x1000002A): the player unlocks a door with its key. Before he starts,
// the door says whether he may ("CanWQUnlockDoor"); he steps to the door's handle on his own
// side, 55 units out, and plays the animation. At its last frame the door is unlocked (the raw
// "dooropen" message with his reference) when it let him, otherwise the HUD tells him he needs
// the key and the door stays locked. The last frame ends the action.
#pragma once

#include <cstdint>

#include "engine/geomsbase/buffers/ZSceneRefs.h"
#include "engine/zstdlib/math/ZMat.h"
#include "velmor3/characters/zvelmor3actions/ZVelmorAction.h"

namespace vq {

class ZVelmorUnlockDoor : public ZVelmorAction {
 public:
  static constexpr std::int32_t kActionId = 0x1000002A;
  static constexpr std::uint16_t kMsgUnlock = 2095;
  static constexpr float kStandDistance = 55.0f;  // from the handle towards his side
  static constexpr float kSideProbe = 100.0f;     // the side point along the door's axis
  static constexpr float kArrivalFrames = 2.0f;

  explicit ZVelmorUnlockDoor(ZVelmor3* player) : ZVelmorAction(kActionId, player) {}

  // The door must exist (false otherwise, with a log line). Without the animation the door is
  // worked at once and the action ends.
  bool Begin() override;
  // The last frame: unlock or tell him he needs the key; done.
  bool OnAnimationEvent() override;
  void OnEnd() override;
  const char* GetName() const override { return "ZVelmorUnlockDoor"; }

  // Where he stands: 55 units from the handle along the door's axis on his side, at his own
  // height, facing the handle. False when the door is gone.
  bool FindStandTransform(ZMat3& rotation, ZVec3& position) const;

  const Animation::Header* m_pAnimation = nullptr;
  ZGEOMREF m_rDoor = 0;
  std::uint8_t m_bMayUnlock = 0;  // the door's answer to "CanWQUnlockDoor"

 private:
  void WorkTheDoor();
  bool m_bLocked = false;  // his controls are locked by Begin
};

// The unlock the player's last start asked for (door, animation); null when the pool is full.
ZLnkAction* MakeUnlockDoorAction(ZVelmor3& player, std::int32_t id);

static_assert(sizeof(ZVelmorUnlockDoor) <= ZLnkAction::kMaxActionBytes, "an action pool slot holds it");

}  // namespace vq
