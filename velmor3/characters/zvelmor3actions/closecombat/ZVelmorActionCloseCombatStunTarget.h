// ZVelmorActionCloseCombatStunTarget (id 0x10000030): the player stuns a character face to face,
// lined up with him by the kill line-up (65 units in front of him); the line-up knocks him out
// at its end, and he is left in his stunned ambient animation. The player remembers him as his
// last close-combat target (so the next push at him is no stun), except the bar fighters of
// mission 8. The action runs while the line-up does.
//
// Refused at the start, with a log line: a victim that is gone, no character of the game, down
// or dead, and a stun without the player's animation.
#pragma once

#include <cstdint>

#include "engine/geomsbase/buffers/ZSceneRefs.h"
#include "velmor3/characters/zvelmor3actions/ZVelmorAction.h"

namespace vq {

class ZVelmorActionCloseCombatStunTarget : public ZVelmorAction {
 public:
  static constexpr std::int32_t kActionId = 0x10000030;
  static constexpr float kLineupOffset = 65.0f;
  static constexpr std::int32_t kLineupKillType = 7;  // plays out, no room test, no pins
  static constexpr std::int32_t kLineupSecond = 2;
  static constexpr std::int32_t kBarFightMission = 8;
  static constexpr const char* kAmbientAnimation = "/CloseCombat/Pacify_Ambient_01";

  explicit ZVelmorActionCloseCombatStunTarget(ZVelmor3* player) : ZVelmorAction(kActionId, player) {}

  bool Begin() override;
  // The first frame goes on; later ones while the line-up (movement 20) runs.
  bool Update() override;
  // The victim hears 2351 with his ambient animation's name.
  void OnEnd() override;
  const char* GetName() const override { return "ZVelmorActionCloseCombatStunTarget"; }

  ZGEOMREF m_rVictim = 0;
  const Animation::Header* m_pPlayerAnimation = nullptr;
  const Animation::Header* m_pVictimAnimation = nullptr;
  const char* m_pAmbientName = kAmbientAnimation;
  bool m_bStarted = false;

 private:
  bool m_bLinedUp = false;
};

// The stun the player's last start asked for (victim, his and the victim's animations); null
// when the pool is full.
ZLnkAction* MakeCloseCombatStunTargetAction(ZVelmor3& player, std::int32_t id);

static_assert(sizeof(ZVelmorActionCloseCombatStunTarget) <= ZLnkAction::kMaxActionBytes,
              "an action pool slot holds it");

}  // namespace vq
