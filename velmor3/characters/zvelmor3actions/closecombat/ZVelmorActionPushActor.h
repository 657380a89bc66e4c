// ZVelmorActionPushActor (id 0x10000003): the player shoves a character. The push animation
// plays (at its own speed, or at the playback speed when one is given); at its first callback
// (its first key-5 event, else frame 15 in first person and frame 4 otherwise) the character
// reacts to the push, at the second (the last frame) the action ends.
//
// One push toggle is shared by every push action: 1 means the next callback pushes, 0 that it
// ends. A push cancelled between its two callbacks leaves it at 0, so the next push ends at its
// first callback without pushing; the toggle then stands at 1 again.
#pragma once

#include <cstdint>

#include "engine/geomsbase/buffers/ZSceneRefs.h"
#include "velmor3/characters/zvelmor3actions/ZVelmorAction.h"

namespace vq {

class ZVelmorActionPushActor final : public ZVelmorAction {
 public:
  static constexpr std::int32_t kActionId = 0x10000003;
  // Frame of the push when the animation has no key-5 event, in first person and otherwise.
  static constexpr float kFirstPersonPushFrame = 15.0f;
  static constexpr float kPushFrame = 4.0f;
  // The mission whose bar fighters are pushed without it counting as a push.
  static constexpr int kBarFightMission = 8;

  explicit ZVelmorActionPushActor(ZVelmor3* player) : ZVelmorAction(kActionId, player) {}
  const char* GetName() const override { return "ZVelmorActionPushActor"; }

  // Refused (false, logged) without a player, a character of the game to push or an animation,
  // and when the animation cannot play.
  bool Begin() override;
  bool OnAnimationEvent() override;
  // A push that ends other than at its own last callback (cancelled) takes its callbacks off
  // the animation, so that they do not reach the next action; the toggle and the player's
  // flags stay as they are.
  void OnEnd() override;

  ZGEOMREF m_rTarget = 0;                           // the ZWQ3Actor pushed
  const Animation::Header* m_pAnimation = nullptr;  // "/CloseCombat/Push" or a hit combo; borrowed
  std::uint8_t m_bKeepFacing = 0;                   // 1: the player is not turned to the target
  float m_fPlaybackSpeed = 0.0f;                    // > 0: the animation's speed; else its own

  bool m_bEndedByCallback = false;  // the last callback ended it (the channel's callbacks are spent)

  // 1: the next push callback pushes; 0: it ends the push.
  static std::uint8_t s_nPushToggle;
};

// The factory's maker: target geoms[0], animation anims[0], keep-facing values[0] != 0,
// playback speed values[1] of the player's action start.
ZLnkAction* MakePushActorAction(ZVelmor3& player, std::int32_t id);

static_assert(sizeof(ZVelmorActionPushActor) <= ZLnkAction::kMaxActionBytes, "an action pool slot holds it");

}  // namespace vq
