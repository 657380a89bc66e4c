// ZVelmorActionUseSwitch (id 0x10000024): the player presses a button or pulls a lever. He
// steps in front of the switch (the switch's own forward turned round, `m_fStandDistance` out
// and `m_fSideOffset` aside, mirrored for the left side) and plays the animation; at its key-5
// event, when the activate byte is set, the switch's "Action" operation fires: its message goes
// to its linked geom. The event ends the action.
#pragma once

#include <cstdint>

#include "engine/geomsbase/buffers/ZSceneRefs.h"
#include "engine/zstdlib/math/ZMat.h"
#include "velmor3/characters/zvelmor3actions/ZVelmorAction.h"

namespace vq {

class ZVelmorActionUseSwitch : public ZVelmorAction {
 public:
  static constexpr std::int32_t kActionId = 0x10000024;
  static constexpr std::uint32_t kMirrored = 0x8000;

  explicit ZVelmorActionUseSwitch(ZVelmor3* player) : ZVelmorAction(kActionId, player) {}

  // The player and the switch must be set, and the animation play (false otherwise, with a log
  // line).
  bool Begin() override;
  // Fires the switch's operation when the activate byte is set; done.
  bool OnAnimationEvent() override;
  const char* GetName() const override { return "ZVelmorActionUseSwitch"; }

  // Where he stands: in front of the switch at his own height, facing it. False when the switch
  // is gone.
  bool FindStandTransform(ZMat3& rotation, ZVec3& position) const;

  ZGEOMREF m_rSwitch = 0;
  float m_fStandDistance = 100.0f;
  float m_fSideOffset = 0.0f;
  std::uint8_t m_bLeft = 0;
  std::uint8_t m_bActivate = 0;
  const Animation::Header* m_pAnimation = nullptr;
  std::uint32_t m_nReserved = 0;
};

// The switch use the player's last start asked for; null when the pool is full.
ZLnkAction* MakeUseSwitchAction(ZVelmor3& player, std::int32_t id);

static_assert(sizeof(ZVelmorActionUseSwitch) <= ZLnkAction::kMaxActionBytes, "an action pool slot holds it");

}  // namespace vq
