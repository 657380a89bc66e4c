// ZVelmorActionHideWeapon (id 0x1000000D): the player hides the item in his right hand in a
// container standing in the world (a box, a bag). His hide animation holds five segments for
// five heights of the container's grip (bone 25) above his pelvis; he plays the one for the
// container's height and, a few frames in, the item goes into the container and his right hand
// takes the container instead.
#pragma once

#include <cstdint>

#include "engine/geomsbase/buffers/ZSceneRefs.h"
#include "engine/geomsextend/actions/ZLnkAction.h"

namespace vq {

class ZVelmor3;

namespace Animation {
struct Header;
}

class ZVelmorActionHideWeapon : public ZLnkAction {
 public:
  static constexpr std::int32_t kActionId = 0x1000000D;
  // The container's bone and the player's pelvis channel the height is measured between.
  static constexpr std::int32_t kContainerBone = 25;
  static constexpr std::int32_t kPelvisChannel = 2;
  // Frames into the segment when the item changes place.
  static constexpr float kHandOverFrames = 5.0f;
  static constexpr float kReachSeconds = 0.3f;

  // The segment of the hide animation for a grip `height` units above the pelvis.
  struct Segment {
    float start, end;
  };
  static Segment SegmentForHeight(float height);

  explicit ZVelmorActionHideWeapon(ZVelmor3* player) : ZLnkAction(kActionId), m_pPlayer(player) {}

  // Container, weapon and animation must be set (programming error otherwise): plays the
  // segment for the container's height with a callback kHandOverFrames into it.
  bool Begin() override;
  // The item into the container, the container into the right hand. Done.
  bool OnAnimationEvent() override;
  const char* GetName() const override { return "ZVelmorActionHideWeapon"; }

  // The container's grip height above the player's pelvis, in his frame.
  float ContainerHeight() const;

  ZVelmor3* m_pPlayer;
  ZGEOMREF m_rContainer = 0;  // the container item receiving the weapon
  ZGEOMREF m_rWeapon = 0;
  const Animation::Header* m_pAnim = nullptr;
};

static_assert(sizeof(ZVelmorActionHideWeapon) <= ZLnkAction::kMaxActionBytes, "an action pool slot holds it");

}  // namespace vq
