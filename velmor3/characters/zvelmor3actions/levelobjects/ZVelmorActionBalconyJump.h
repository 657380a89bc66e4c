// ZVelmorActionBalconyJump (id 0x1000001B): the player jumps to a balcony. The jump plays with
// its root motion bent to land on the balcony's landing marker (on the floor below the marker
// when there is one within 100 units); his controls and movement are held until its last frame,
// which ends the action.
#pragma once

#include <cstdint>

#include "engine/geomsbase/buffers/ZSceneRefs.h"
#include "velmor3/characters/zvelmor3actions/ZVelmorAction.h"

namespace vq {

class ZVelmorActionBalconyJump : public ZVelmorAction {
 public:
  static constexpr std::int32_t kActionId = 0x1000001B;
  static constexpr const char* kAnimation = "/Hero_Generic/JumpBalcony";
  static constexpr float kFloorProbe = 100.0f;

  explicit ZVelmorActionBalconyJump(ZVelmor3* player) : ZVelmorAction(kActionId, player) {}

  // The target must exist and the jump play (false otherwise, with a log line).
  bool Begin() override;
  // The last frame: done.
  bool OnAnimationEvent() override { return false; }
  void OnEnd() override;
  const char* GetName() const override { return "ZVelmorActionBalconyJump"; }

  // Where he lands: the marker's rotation, on the floor within kFloorProbe below it. False
  // when the marker is gone.
  bool FindLanding(ZMat3& rotation, ZVec3& position) const;

  const Animation::Header* m_pAnimation = nullptr;
  ZGEOMREF m_rTarget = 0;

 private:
  bool m_bBegun = false;
};

// The jump the player's last start asked for (animation, landing marker); null when the pool is
// full.
ZLnkAction* MakeBalconyJumpAction(ZVelmor3& player, std::int32_t id);

static_assert(sizeof(ZVelmorActionBalconyJump) <= ZLnkAction::kMaxActionBytes, "an action pool slot holds it");

}  // namespace vq
