// ZVelmorBreakUtilBox (id 0x10000027): the player breaks a utility box, cutting the power or
// the antenna it feeds. He stands at the box's local point (0, 0, -77) facing it and plays the
// animation with callbacks at frames 121 and 160 and at its last frame.
//
// The box's first child with a "MatPosAnim" event is its animated part (the lid); the first
// visible child of the part named with "Power" or "Antenna" (any case) says which kind of box
// it is. The part is started when he begins. First callback: the part's children named with
// the kind's "_OFF" name are enabled and those with its "_ON" name disabled, the box hides its
// offered operation ("ActionHide"), the mission controller hears of it, and the box's effects
// (particle emitters, "ParamAnim" children) start. Second callback: the lid plays back closed
// (frames 38 to 33). Any later callback ends the action; the lid's range returns to 0..210. A
// box without an animated part only plays the animation.
//
// While it runs he counts as busy (m_bInjecting) and the view is the console camera.
#pragma once

#include <cstdint>

#include "engine/geomsbase/buffers/ZSceneRefs.h"
#include "engine/zstdlib/math/ZMat.h"
#include "velmor3/characters/zvelmor3actions/ZVelmorAction.h"

namespace vq {

class ZVelmorBreakUtilBox : public ZVelmorAction {
 public:
  static constexpr std::int32_t kActionId = 0x10000027;
  static constexpr float kBreakFrame = 121.0f;
  static constexpr float kCloseFrame = 160.0f;
  static constexpr float kArrivalFrames = 5.0f;
  static constexpr ZVec3 kStandPoint{0.0f, 0.0f, -77.0f};  // in the box's space
  // The lid's key range while it closes again, and its whole range.
  static constexpr std::int32_t kCloseStart = 38;
  static constexpr std::int32_t kCloseEnd = 33;
  static constexpr std::int32_t kFullStart = 0;
  static constexpr std::int32_t kFullEnd = 210;

  explicit ZVelmorBreakUtilBox(ZVelmor3* player) : ZVelmorAction(kActionId, player) {}

  // The box and the animation are required (false otherwise, with a log line).
  bool Begin() override;
  bool OnAnimationEvent() override;
  void OnEnd() override;
  const char* GetName() const override { return "ZVelmorBreakUtilBox"; }

  // Where he stands; false when the box is gone.
  bool FindStandTransform(ZMat3& rotation, ZVec3& position) const;

  const Animation::Header* m_pAnimation = nullptr;
  ZGEOMREF m_rBox = 0;
  std::int32_t m_nStep = 0;        // callbacks handled: 0, 1, 2
  ZGEOMREF m_rPart = 0;            // the animated part; 0 none
  std::uint8_t m_bAntenna = 0;     // an antenna box (else power)

 private:
  bool m_bBegun = false;
};

// The break the player's last start asked for (animation, box); null when the pool is full.
ZLnkAction* MakeBreakUtilBoxAction(ZVelmor3& player, std::int32_t id);

static_assert(sizeof(ZVelmorBreakUtilBox) <= ZLnkAction::kMaxActionBytes, "an action pool slot holds it");

}  // namespace vq
