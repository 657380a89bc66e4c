// ZVelmorActionHumanShieldRelease (id 0x10000012): the player knocks his hostage out and lets
// him go. Both play the knock-out; at the player's animation's end the hostage hears 2349 (he
// is knocked out). However the action ends, the hostage is let go and has heard 2349 exactly
// once.
#pragma once

#include <cstdint>

#include "engine/geomsbase/buffers/ZSceneRefs.h"
#include "velmor3/characters/zvelmor3actions/ZVelmorAction.h"

namespace vq {

class ZWQ3Actor;

class ZVelmorActionHumanShieldRelease : public ZVelmorAction {
 public:
  static constexpr std::int32_t kActionId = 0x10000012;
  static constexpr const char* kKnockOutAnimation = "/Human_Shield/KnockOut";
  static constexpr std::uint32_t kMsgKnockedOut = 2349;

  // The hostage is the player's at construction.
  explicit ZVelmorActionHumanShieldRelease(ZVelmor3* player);

  // The animation must be set (false otherwise, with a log line).
  bool Begin() override;
  bool OnAnimationEvent() override;
  void OnEnd() override;
  const char* GetName() const override { return "ZVelmorActionHumanShieldRelease"; }

  const Animation::Header* m_pAnimation = nullptr;
  ZGEOMREF m_rHostage = 0;
  std::uint8_t m_bReleased = 0;  // the hostage has heard 2349

 private:
  void Release();
};

// The knock-out of the player's hostage with his "/Human_Shield/KnockOut"; null when the pool is
// full.
ZLnkAction* MakeHumanShieldReleaseAction(ZVelmor3& player, std::int32_t id);

static_assert(sizeof(ZVelmorActionHumanShieldRelease) <= ZLnkAction::kMaxActionBytes,
              "an action pool slot holds it");

}  // namespace vq
