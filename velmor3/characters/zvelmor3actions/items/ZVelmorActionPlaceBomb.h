// ZVelmorActionPlaceBomb (id 0x1000001C): the player plants a remote bomb at a bomb place of
// the level. He may first step onto the place's approach point (over 20 frames of his
// animation); at the callback frame the bomb leaves his hand, lies where he set it down (or at
// the place's final point), counts among his placed bombs and is armed; the mission controller
// hears both. The action ends there, never at the animation's end; without an animation the
// bomb is set down at once.
//
// Refused at the start, with a log line: no bomb.
#pragma once

#include <cstdint>

#include "engine/geomsbase/buffers/ZSceneRefs.h"
#include "velmor3/characters/zvelmor3actions/ZVelmorAction.h"

namespace vq {

class ZItem;

class ZVelmorActionPlaceBomb final : public ZVelmorAction {
 public:
  static constexpr std::int32_t kActionId = 0x1000001C;
  // Play flags: plain, and mirrored for the special play.
  static constexpr std::uint32_t kPlayFlags = 1;
  static constexpr std::uint32_t kSpecialPlayFlags = 32769;
  static constexpr float kApproachFrames = 20.0f;

  explicit ZVelmorActionPlaceBomb(ZVelmor3* player) : ZVelmorAction(kActionId, player) {}

  bool Begin() override;
  // The bomb is set down and armed; done.
  bool OnAnimationEvent() override;
  bool Update() override { return !m_bDone; }
  // The controls come back; an item swapped away for the planting comes back to the hand.
  void OnEnd() override;
  const char* GetName() const override { return "UNKNOWN(ZVelmorAction)"; }

  ZGEOMREF m_rBomb = 0;
  const Animation::Header* m_pAnimation = nullptr;
  ZGEOMREF m_rApproach = 0;  // where he steps to; 0 none
  ZGEOMREF m_rFinal = 0;     // where the bomb ends up; 0 where he sets it down
  float m_fCallbackFrame = 0.0f;
  std::int32_t m_nActionEnable = 0;  // the bomb may be picked up again (non-zero)
  bool m_bSpecialPlay = false;

 private:
  ZItem* Bomb() const;
  void SetDown();
  bool m_bStarted = false;
  bool m_bDone = false;
};

// The planting the player's last start asked for, from the action pool; null when it is full.
ZLnkAction* MakePlaceBombAction(ZVelmor3& player, std::int32_t id);

static_assert(sizeof(ZVelmorActionPlaceBomb) <= ZLnkAction::kMaxActionBytes, "an action pool slot holds it");

}  // namespace vq
