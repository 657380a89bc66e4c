// ZVelmorActionStartDragBody (id 0x10000033): the player bends down and takes a body up to drag
// it. His take-up animation plays; at the moment his hands close on the body (the frame span
// from the animation's key-1 event to its key-5 event, or half the animation when it has no
// such span) the drag begins (ZPlayer::EndDrag with the body) and the action ends. The follow
// view is forced for the take-up; the drag keeps it until it ends.
//
// Refused at the start, with a log line: a body that is gone, no character, or no human, and a
// take-up without its animation. A take-up that ends before the body is taken (cancelled) gives
// the view back and takes its callback off the animation.
#pragma once

#include <cstdint>

#include "engine/geomsbase/buffers/ZSceneRefs.h"
#include "velmor3/characters/zvelmor3actions/ZVelmorAction.h"

namespace vq {

class ZVelmorActionStartDragBody : public ZVelmorAction {
 public:
  static constexpr std::int32_t kActionId = 0x10000033;
  static constexpr const char* kTakeUpAnimation = "/Drag/PickUpBody";
  // The events of the take-up animation whose frame span is the moment of the take-up.
  static constexpr std::int32_t kKeyReach = 1;
  static constexpr std::int32_t kKeyGrip = 5;

  explicit ZVelmorActionStartDragBody(ZVelmor3* player) : ZVelmorAction(kActionId, player) {}

  bool Begin() override;
  // The body is taken up; false: the action ends.
  bool OnAnimationEvent() override;
  void OnEnd() override;
  const char* GetName() const override { return "ZVelmorActionStartDragBody"; }

  // The frame of the take-up in `anim` (see the header); -1 without an animation.
  static float TakeUpFrame(const Animation::Header* anim);

  ZGEOMREF m_rBody = 0;
  const Animation::Header* m_pAnimation = nullptr;

 private:
  bool m_bCameraForced = false;
  bool m_bTakenUp = false;
};

// The take-up the player's last start asked for (body, animation); null when the pool is full.
ZLnkAction* MakeStartDragBodyAction(ZVelmor3& player, std::int32_t id);

static_assert(sizeof(ZVelmorActionStartDragBody) <= ZLnkAction::kMaxActionBytes, "an action pool slot holds it");

}  // namespace vq
