// The tray of burgers (see ZVelmorCarryAction for what they share). Both answer the base
// name and end with their own animation; the hold pose is off while they run.
//
// ZVelmorPickupBurgers (0x10000041): he steps to 35 units from the tray towards himself over
// 10 frames; at frame 10 the tray comes into his left hand (the item-taken bookkeeping runs).
// ZVelmorPutDownBurgers (0x10000042): his boid weight is kCarryBoidWeight while it runs (his
// own comes back at the end); he steps to 59 units from the target geom along its axis that
// points to him over 5 frames; at the key-18 event the left hand lets the tray go and it takes
// the target's position and rotation.
#pragma once

#include <cstdint>

#include "velmor3/characters/zvelmor3actions/carry/ZVelmorCarryAction.h"

namespace vq {

class ZVelmorPickupBurgers final : public ZVelmorCarryAction {
 public:
  static constexpr std::int32_t kActionId = 0x10000041;
  static constexpr float kStandOff = 35.0f;
  static constexpr float kTakeFrame = 10.0f;
  static constexpr float kAlignFrames = 10.0f;

  explicit ZVelmorPickupBurgers(ZVelmor3* player) : ZVelmorCarryAction(kActionId, player, true) {}
  bool Begin() override;
  bool OnAnimationEvent() override;
  void OnEnd() override { RestorePlayer(); }
};

class ZVelmorPutDownBurgers final : public ZVelmorCarryAction {
 public:
  static constexpr std::int32_t kActionId = 0x10000042;
  static constexpr float kCarryBoidWeight = 2.0f;
  static constexpr float kStandOff = 59.0f;
  static constexpr float kAlignFrames = 5.0f;
  static constexpr int kPutKey = 18;

  explicit ZVelmorPutDownBurgers(ZVelmor3* player) : ZVelmorCarryAction(kActionId, player, true) {}
  bool Begin() override;
  bool OnAnimationEvent() override;
  // His boid weight back, then the common restore.
  void OnEnd() override;

  float m_fSavedBoidWeight = 0.0f;
  bool m_bWeightSaved = false;
};

// The makers of the factory, from the action pool (null when it is full): the starter's
// animation and tray (the put-down: its target position geom; the tray is his left-hand item).
ZLnkAction* MakePickupBurgersAction(ZVelmor3& player, std::int32_t id);
ZLnkAction* MakePutDownBurgersAction(ZVelmor3& player, std::int32_t id);

static_assert(sizeof(ZVelmorPutDownBurgers) <= ZLnkAction::kMaxActionBytes, "an action pool slot holds it");

}  // namespace vq
