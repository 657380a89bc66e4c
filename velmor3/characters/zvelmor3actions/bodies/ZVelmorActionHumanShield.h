// ZVelmorActionHumanShield (id 0x1000000A): the player grabs a character from behind as a human
// shield. Begin plays the grab on both, makes him the player's hostage (he hears 2340), draws
// him in front of the player when nothing is in the way, brings the follow view in close and
// switches the HUD to its hostage mode. At the grab's end the stance word's hostage bit is set,
// from which on the human-shield walk (movement id 9) carries the two, and the action ends. A
// hostage who is gone, or whose actor state leaves 1 (dead, knocked out) during the grab, ends
// it without the hostage.
#pragma once

#include <cstdint>

#include "engine/geomsbase/buffers/ZSceneRefs.h"
#include "velmor3/characters/zvelmor3actions/ZVelmorAction.h"

namespace vq {

class ZWQ3Actor;

class ZVelmorActionHumanShield : public ZVelmorAction {
 public:
  static constexpr std::int32_t kActionId = 0x1000000A;
  static constexpr const char* kGrabAnimation = "/Human_Shield/Grab";
  // Where the hostage is drawn to: this far in front of the player.
  static constexpr float kHoldDistance = 72.75f;
  static constexpr float kFollowDistance = 100.0f;
  static constexpr std::int32_t kStanceHostage = 0x2000;

  explicit ZVelmorActionHumanShield(ZVelmor3* player) : ZVelmorAction(kActionId, player) {}

  // Hostage and animation must be set (false otherwise, with a log line).
  bool Begin() override;
  // The hostage bit, the level told; done.
  bool OnAnimationEvent() override;
  // Done (the hostage let go) once the hostage is gone or not in actor state 1.
  bool Update() override;
  // The follow distance Begin pushed is popped.
  void OnEnd() override;
  const char* GetName() const override { return "ZVelmorActionHumanShield"; }

  ZGEOMREF m_rHostage = 0;
  const Animation::Header* m_pAnimation = nullptr;

 private:
  ZWQ3Actor* Hostage() const;
  bool m_bDistancePushed = false;
};

// The grab the player's last start asked for (hostage, animation); null when the pool is full.
ZLnkAction* MakeHumanShieldAction(ZVelmor3& player, std::int32_t id);

static_assert(sizeof(ZVelmorActionHumanShield) <= ZLnkAction::kMaxActionBytes, "an action pool slot holds it");

}  // namespace vq
