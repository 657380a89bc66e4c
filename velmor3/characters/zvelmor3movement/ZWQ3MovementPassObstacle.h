// ZWQ3MovementPassObstacle (movement id 13): the vault over a low obstacle a movement guide of
// kind 3 marks, one of the short guide climbs (ZWQ3MovementGuideClimb). Heights are measured
// from his feet to the top of the guide's box.
//
// 45 <= height < 90 vaults with "_50_Left_Run"; 90 <= height < 150 with a "_100" animation,
// "Left" when he stands on the side where the guide's local x and z have opposite signs, "Run"
// while he runs. He faces from where he stands toward the obstacle; the bent motion brings his
// feet (at their own height) onto the obstacle's point along his desired direction, over the
// frames between keys 1 and 5 (without them 8 for a run, 15 for a walk). The camera follows
// softly while he vaults.
#pragma once

#include <cstdint>

#include "velmor3/characters/zvelmor3movement/ZWQ3MovementGuideClimb.h"

namespace vq {

class ZWQ3MovementPassObstacle : public ZWQ3MovementGuideClimb {
 public:
  static constexpr int kMovementId = 13;
  enum Anim : int { k100LeftRun, k100LeftWalk, k100RightRun, k100RightWalk, k50LeftRun, kAnimCount };
  static const char* const kAnimations[kAnimCount];
  static constexpr float kMinHeight = 45.0f;
  static constexpr float kHighHeight = 90.0f;
  static constexpr float kMaxHeight = 150.0f;
  static constexpr float kRunFrames = 8.0f;
  static constexpr float kWalkFrames = 15.0f;

  explicit ZWQ3MovementPassObstacle(ZVelmor3* player) : ZWQ3MovementGuideClimb(player, kMovementId) {}
  int GetAnimationCount() const override { return kAnimCount; }
  const char* GetAnimationName(int index) const override { return kAnimations[index]; }

 protected:
  EWQ3GuideType GetGuideKind() const override { return ePassObstacle; }
  bool Choose(ZWQ3VelmorMovementGuide& guide, const ZVec3& point, const ZVec3& feet,
              const ZVec3& desired) override;
  void OnEnterClimb() override;
  void OnLeaveClimb() override;
};

}  // namespace vq
