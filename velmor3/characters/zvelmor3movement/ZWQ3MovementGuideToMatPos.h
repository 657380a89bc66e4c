// ZWQ3MovementGuideToMatPos (movement id 8): brings the player to an exact transform by
// playing one animation whose root motion is bent to end there. An action or the player's own
// routine starts it (StartGuide) when an interaction needs him at a precise spot; the state
// then wants to be current until the animation ends or the state is left. It outranks the
// walking state, not the climbing states.
//
// The animation plays on the whole body with the movement states still polled (play flags
// 0x1021); the state's step is the animation's root motion, run through the collision
// resolution while m_bUseSphereColi is set. The target is the transform of the player's body
// (its feet) in the world. An animation without root motion has none to bend: the state then
// steers him from where he stands to the target itself, evenly over the same frames.
//
// The animation is saved as its index among the player's guide animations (kGuideAnimations,
// "GuideAnim", -1 for any other), then the same index again ("n", ignored when read). Saved
// (every stream): the base's fields, "m_bGuideActive", "m_bUseSphereColi", "m_mTo", "m_vTo",
// "m_bPosReached", "GuideAnim", "n", then the play id of the running animation. A guidance
// loaded without one of the guide animations cannot be followed to its end: it ends at once.
#pragma once

#include <cstdint>

#include "engine/geomsextend/player/ZMovementBase.h"

namespace vq {

class ZVelmor3;

class ZWQ3MovementGuideToMatPos : public ZMovementBase {
 public:
  static constexpr int kMovementId = 8;
  // Play flags of the guide animation: stops the body's other full-body animation, lets the
  // movement states run, reports its end.
  static constexpr std::uint32_t kPlayFlags = 0x1021;
  // The animations the player walks to a spot with: the lock-pick approaches and the turns
  // before a case is put down.
  static constexpr int kGuideAnimationCount = 4;
  static constexpr const char* kGuideAnimations[kGuideAnimationCount] = {
      "/Hero_Generic/PickLockStart", "/Hero_Generic/PickLockStart_Suitcase", "/Turn/Left_90", "/Turn/Right_90"};

  explicit ZWQ3MovementGuideToMatPos(ZVelmor3* player);

  // Plays `animation` from frame 0 to `endFrame` (0 or less: its last frame) and bends its root
  // motion to reach (rotation, position) at endFrame - 1; true when it plays. False, with the
  // guidance over (reached, not active), for a missing animation, an end frame beyond the
  // animation (both with a log line) or an animation the body cannot play.
  bool StartGuide(const ZMat3& rotation, const ZVec3& position, const Animation::Header* animation,
                  float endFrame);

  void ResolveAnimationIds() override;
  // Active; a guide animation that has stopped playing ends the guidance first.
  bool IsActive(const ZMat3& rotation, const ZVec3& position, const ZVec3& desired) override;
  void Leave() override;
  std::uint32_t Move(const ZMat3& rotation, const ZVec3& position, ZMat3& newRotation, ZVec3& newPosition,
                     ZVec3& velocity) override;
  void OnAnimationEnded(int channel) override;
  bool SuppressesUpperBody() const override { return true; }
  bool ReservedB() const override { return true; }
  void Serialize(ISerializerStream* stream) override;

  bool IsGuideActive() const { return m_bGuideActive; }
  bool IsPositionReached() const { return m_bPosReached; }
  const Animation::Header* GetGuideAnimation() const { return m_pGuideAnim; }
  // Index of the animation among kGuideAnimations as the player resolved them; -1 for none.
  int GuideAnimationIndex(const Animation::Header* animation) const;
  const ZMat3& GetTargetRotation() const { return m_mTo; }
  const ZVec3& GetTargetPosition() const { return m_vTo; }

  bool m_bUseSphereColi = true;  // the step runs through the collision resolution

 private:
  void EndGuidance();
  // The steered step: the share of the way left that this frame's advance of the channel is of
  // the frames left before endFrame - 1.
  void StepTowardTarget(const ZMat3& rotation, const ZVec3& position, ZMat3& newRotation, ZVec3& newPosition);

  ZVelmor3* m_pVelmor;  // the owner
  bool m_bGuideActive = false;
  const Animation::Header* m_pGuideAnim = nullptr;
  std::int32_t m_iGuidePlayId = 0;  // the animation's channel; 0 none
  ZMat3 m_mTo;
  ZVec3 m_vTo{0.0f, 0.0f, 0.0f};
  bool m_bPosReached = false;
  bool m_bSteered = false;    // the animation has no root motion: Move steers him (not saved)
  float m_fLastFrame = 0.0f;  // the channel's frame at the last steered step
  const Animation::Header* m_apGuideAnims[kGuideAnimationCount] = {};
};

}  // namespace vq
