// ZWQ3MovementClimbBox (movement id 12): the climb onto a box or table a movement guide of kind
// 2 marks, one of the short guide climbs (ZWQ3MovementGuideClimb). Heights are measured from his
// feet to the top of the guide's box; the target is where the bent root motion sets his feet.
//
// 45 <= height < 150 climbs with "/Climb/TableOn" (exactly 150 keeps the animation chosen
// before); he ends facing along his desired direction, his feet on the box's top, 25 beyond
// the point of the box nearest to him (kept inside the box), after the frames between the
// animation's events of keys 1 and 5.
#pragma once

#include <cstdint>

#include "velmor3/characters/zvelmor3movement/ZWQ3MovementGuideClimb.h"

namespace vq {

class ZWQ3MovementClimbBox : public ZWQ3MovementGuideClimb {
 public:
  static constexpr int kMovementId = 12;
  static constexpr const char* kTableOn = "/Climb/TableOn";
  static constexpr float kMinHeight = 45.0f;
  static constexpr float kMaxHeight = 150.0f;
  static constexpr float kBeyond = 25.0f;

  explicit ZWQ3MovementClimbBox(ZVelmor3* player) : ZWQ3MovementGuideClimb(player, kMovementId) {}
  int GetAnimationCount() const override { return 1; }
  const char* GetAnimationName(int) const override { return kTableOn; }

 protected:
  EWQ3GuideType GetGuideKind() const override { return eClimbBox; }
  bool Choose(ZWQ3VelmorMovementGuide& guide, const ZVec3& point, const ZVec3& feet,
              const ZVec3& desired) override;
};

}  // namespace vq
