// ZVelmorActionThrowItem (id 0x10000004): the player throws the item in his hand. While the
// throw input is held he winds up through the tighten animation (the charge, 0 to just below
// 1, is how far he got); once it is let go the release animation plays (the down one when the
// camera looks down steeply) and the item leaves the hand at the release's key-5 event (an
// earlier one when the way ahead is clear), flying along the camera's forward direction as
// fast as the charge allows. A throw whose path beside him is blocked drops the item in front
// of him instead. The action ends when the release animation is done.
//
// Times are game seconds. The follow view is forced and its distance pushed to 150 for the
// throw; OnEnd gives both back and hides the throw crosshair.
#pragma once

#include <cstdint>

#include "engine/geomsbase/buffers/ZSceneRefs.h"
#include "engine/zstdlib/math/ZMat.h"
#include "velmor3/characters/zvelmor3actions/ZVelmorAction.h"

namespace vq {

class ZItem;

class ZVelmorActionThrowItem : public ZVelmorAction {
 public:
  static constexpr std::int32_t kActionId = 0x10000004;
  // The charge never reaches 1.
  static constexpr float kMaxCharge = 0.9998779f;
  // Seconds a frame of the animations lasts.
  static constexpr float kFrameSeconds = 0.04f;
  // Follow-view distance during the throw; crosshair kind shown.
  static constexpr float kFollowDistance = 150.0f;
  static constexpr std::int32_t kThrowCrosshair = 2;

  explicit ZVelmorActionThrowItem(ZVelmor3* player) : ZVelmorAction(kActionId, player) {}
  const char* GetName() const override { return "ZVelmorActionThrowItem"; }

  // Refused (false, logged) without the tighten animation or a hand item to throw.
  bool Begin() override;
  bool Update() override;
  void OnEnd() override;
  // Lets the item go with `strength` (its speed is strength x 10 a step).
  virtual void Throw(float strength);

  // Whether the player still holds the throw input ("ThrowItem", as his input control read it
  // this frame).
  virtual bool IsThrowHeld() const;

  // The strength of a throw at this charge and frame time: (4.5 for a large item, else 6.5)
  // x charge x (frame seconds x 30 + 0.125).
  static float Strength(bool largeItem, float charge, float frameSeconds);

  ZGEOMREF m_rItem = 0;                                   // the item thrown, taken at Begin
  const Animation::Header* m_pRelease = nullptr;          // the release animation in use
  const Animation::Header* m_pReleaseStraight = nullptr;  // borrowed
  const Animation::Header* m_pReleaseDown = nullptr;      // may be none
  const Animation::Header* m_pTighten = nullptr;
  float m_fReleaseLength = 0.0f;  // frames of the animation being played - 1
  float m_fPhase = 0.0f;          // progress of the current animation, 0 to 1
  float m_fFirstReleasePhase = 0.0f;
  float m_fSecondReleasePhase = 0.0f;
  float m_fTimes[3] = {0.0f, 0.0f, 0.0f};  // start, start, release (game seconds)
  std::uint8_t m_bReleased = 0;
  std::uint8_t m_bThrown = 0;
  std::uint8_t m_bLeftHand = 0;  // the left-hand item, thrown two-handed
  std::uint8_t m_bEarlyReleaseTried = 0;
  float m_fCharge = 0.0f;
  ZMatPos m_HandTransform{};  // the item in hand, in the player's space
  std::uint8_t m_bBlocked = 0;
  ZVec3 m_LastVelocity{0.0f, 0.0f, 0.0f};  // the velocity the item left with (units a step)

 private:
  ZItem* Item() const;
  bool IsLargeItem() const;
  // A knife or hammer goes to the point he aims at (within reach, else along the throw) on its
  // thrower's path; a hammer tumbles end over end.
  void LaunchByKnifeThrower(ZItem& item, const ZVec3& hand, const ZVec3& direction);
  // The first frame after the input was let go: the release begins. False when it cannot.
  bool Release(float now);
  // Whether the three lines beside him, at the throw's height, meet the level.
  bool IsPathBlocked() const;
  bool m_bFirstFrame = true;
  bool m_bDistancePushed = false;
  bool m_bBegun = false;
};

// The factory's maker: tighten anims[0], release straight anims[1], release down anims[2],
// the left-hand flag of the player's action start.
ZLnkAction* MakeThrowItemAction(ZVelmor3& player, std::int32_t id);

static_assert(sizeof(ZVelmorActionThrowItem) <= ZLnkAction::kMaxActionBytes, "an action pool slot holds it");

}  // namespace vq
