// ZVelmorActionCloseCombatDisarmTarget (id 0x10000031): the player takes an armed character's
// weapon from him face to face.
//
// Two ways: lined up with him by the kill line-up (90 units in front of him; its end knocks him
// out, as a stun's does), the weapon changing hands once the line-up is 75 % through; or
// directly, where there is no room for the line-up (the first-person view, an elevator car, no
// room around him): the player's upper-body animation plays on the spot and the weapon changes
// hands at 53 % of it (at once without that animation). Taking it: the player's slow-motion
// effect is tried (at most once in 10 s), the weapon may go off once in the character's hands
// as he lets go (a shot's sound), and the player holds it in his right hand; a weapon of a kind
// he carries already only gives him its rounds, and the carried one comes into the hand
// instead. The character hears 2354, the mission controller and the HUD are told.
//
// The character's pacify flag is clear while the disarm holds him and set again at its end
// when it was set at its start. At the end he is let go (2353) after a direct disarm, else left
// in his stunned ambient animation (2351 with its name).
//
// Refused at the start, with a log line: a victim that is gone, no character of the game, down
// or dead, and a disarm without the player's line-up animation.
#pragma once

#include <cstdint>

#include "engine/geomsbase/buffers/ZSceneRefs.h"
#include "velmor3/characters/zvelmor3actions/ZVelmorAction.h"

namespace vq {

class ZWQ3Actor;

class ZVelmorActionCloseCombatDisarmTarget : public ZVelmorAction {
 public:
  static constexpr std::int32_t kActionId = 0x10000031;
  static constexpr float kLineupOffset = 90.0f;
  // A plain line-up: it needs room around the character (else the disarm is direct) and plays
  // to its end, where it knocks him out, with no reaction at the end of its window.
  static constexpr std::int32_t kLineupKillType = 0;
  static constexpr std::int32_t kLineupSecond = 2;
  // Share of the direct animation, and of the line-up, at which the weapon changes hands.
  static constexpr float kDirectThreshold = 0.53f;
  static constexpr float kLineupThreshold = 0.75f;
  // The weapon goes off in his hands when a random draw comes above this.
  static constexpr float kLastShotChance = 0.65f;
  // The slow-motion effect of a disarm: target scale, ramp in, ramp out, minimum interval.
  static constexpr float kSlowScale = 0.01f;
  static constexpr float kSlowRampIn = 0.05f;
  static constexpr float kSlowRampOut = 0.5f;
  static constexpr float kSlowInterval = 10.0f;
  static constexpr const char* kAmbientAnimation = "/CloseCombat/Pacify_Ambient_01";
  static constexpr const char* kVictimDirectAnimation = "/CloseCombat/Pacify_TakeGun_Special";

  explicit ZVelmorActionCloseCombatDisarmTarget(ZVelmor3* player) : ZVelmorAction(kActionId, player) {}

  bool Begin() override;
  // Direct: the progress through the direct animation; the weapon changes hands past the
  // threshold (a failed take ends the action) and the action ends at 1. Lined up: as the stun
  // (the first frame goes on, later ones while the line-up runs), the weapon changing hands
  // once the line-up's phase reaches the threshold.
  bool Update() override;
  void OnEnd() override;
  const char* GetName() const override { return "ZVelmorActionCloseCombatDisarmTarget"; }

  ZGEOMREF m_rVictim = 0;
  const Animation::Header* m_pPlayerAnimation = nullptr;
  const Animation::Header* m_pVictimAnimation = nullptr;
  const Animation::Header* m_pDirectAnimation = nullptr;
  const char* m_pAmbientName = kAmbientAnimation;
  bool m_bStarted = false;
  bool m_bDisarmed = false;
  float m_fThreshold = 0.0f;
  bool m_bDirectMode = false;
  float m_fProgress = 0.0f;
  bool m_bRestoreVictim = true;

  // The weapon changes hands (see the header); false when the character holds no weapon in
  // his right hand any more.
  bool Disarm();

 private:
  ZWQ3Actor* Victim() const;
  bool m_bBegun = false;
};

// The disarm the player's last start asked for (victim, his line-up and direct animations, the
// victim's animation); null when the pool is full.
ZLnkAction* MakeCloseCombatDisarmTargetAction(ZVelmor3& player, std::int32_t id);

static_assert(sizeof(ZVelmorActionCloseCombatDisarmTarget) <= ZLnkAction::kMaxActionBytes,
              "an action pool slot holds it");

}  // namespace vq
