// ZVelmorPhoning (id 0x10000039): the player reports in by phone with a fixed dialogue. He is
// in a cut sequence: both hands' items are put away (hidden) and the handset taken into the
// left hand, his controls held, the dialog camera on, and the animation plays. Each time he
// has finished speaking the next of the five lines is spoken (with its subtitle) when the
// sound engine runs; 2 s after the fifth line his animations stop and the action ends, however
// long the animation is. Afterwards the handset goes and his items come back.
#pragma once

#include <cstdint>

#include "engine/geomsbase/buffers/ZSceneRefs.h"
#include "engine/zstdlib/math/ZVec.h"
#include "velmor3/characters/zvelmor3actions/ZVelmorAction.h"

namespace vq {

class ZVelmorPhoning : public ZVelmorAction {
 public:
  static constexpr std::int32_t kActionId = 0x10000039;
  static constexpr int kLineCount = 5;
  static constexpr float kHangUpSeconds = 2.0f;
  static const char* const kLines[kLineCount];
  static constexpr ZVec3 kCameraPoint{80.0f, 200.0f, 80.0f};  // the dialog view, in his space
  static constexpr std::int32_t kLookAtBone = 7;              // the bone channel it looks at

  explicit ZVelmorPhoning(ZVelmor3* player) : ZVelmorAction(kActionId, player) {}

  // The handset is required (false otherwise, with a log line).
  bool Begin() override;
  // The dialogue, line by line; false 2 s after the last.
  bool Update() override;
  void OnEnd() override;
  const char* GetName() const override { return "ZVelmorPhoning"; }

  const Animation::Header* m_pAnimation = nullptr;
  ZGEOMREF m_rHandset = 0;
  ZGEOMREF m_rSavedLeft = 0;   // the items his hands held before; 0 none
  ZGEOMREF m_rSavedRight = 0;
  std::int32_t m_nLine = 0;    // the next line, 0 .. kLineCount
  EngineTicks m_tWaitStart = 0;  // scene time the last line was done (while m_bWaiting)
  bool m_bWaiting = false;

 private:
  bool m_bBegun = false;
  bool m_bCameraPushed = false;
};

// The report the player's last start asked for (the handset as its item, the animation); null
// when the pool is full.
ZLnkAction* MakePhoningAction(ZVelmor3& player, std::int32_t id);

static_assert(sizeof(ZVelmorPhoning) <= ZLnkAction::kMaxActionBytes, "an action pool slot holds it");

}  // namespace vq
