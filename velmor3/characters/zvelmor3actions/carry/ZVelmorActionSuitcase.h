// ZVelmorActionSuitcase (id 0x1000000C): the player has just picked a suitcase up into his
// right hand and plays one animation with it; at frame 10 the right hand lets go of it and the
// suitcase is stowed (item state 2), which ends the action. The player makes it himself
// (StartSuitcaseAction), not the factory.
#pragma once

#include <cstdint>

#include "engine/geomsbase/buffers/ZSceneRefs.h"
#include "engine/geomsextend/actions/ZLnkAction.h"

namespace vq {

class ZVelmor3;

namespace Animation {
struct Header;
class ActiveAnimation;
}

class ZVelmorActionSuitcase : public ZLnkAction {
 public:
  static constexpr std::int32_t kActionId = 0x1000000C;
  static constexpr float kStowFrame = 10.0f;

  // The player, the suitcase and the animation are required (programming error otherwise).
  ZVelmorActionSuitcase(ZVelmor3* player, ZGEOMREF suitcase, const Animation::Header* anim, std::int32_t value);

  // Plays the animation whole with the callback at kStowFrame; true.
  bool Begin() override;
  // The right hand lets go at once and the suitcase is stowed; false (done).
  bool OnAnimationEvent() override;
  const char* GetName() const override { return "ZVelmorActionSuitcase"; }

  ZVelmor3* m_pPlayer;
  ZGEOMREF m_rSuitcase;
  const Animation::Header* m_pAnim;
  std::int32_t m_nValue;
  Animation::ActiveAnimation* m_pChannel = nullptr;
};

static_assert(sizeof(ZVelmorActionSuitcase) <= ZLnkAction::kMaxActionBytes, "an action pool slot holds it");

}  // namespace vq
