// ZVelmor3ControlMouseStrafe: keyboard and mouse, strafe form. The player keeps facing the
// camera: the mouse turns him directly (its horizontal motion sets the turn bits and a body
// turn rate per second of frame time), and the keys side-step him relative to his facing.
#pragma once

#include "velmor3/characters/zvelmor3movementcontrol/ZVelmor3ControlMouseBase.h"

namespace vq {

class ZVelmor3ControlMouseStrafe : public ZVelmor3ControlMouseBase {
 public:
  static constexpr float kTurnGainH = 0.18f;
  static constexpr float kTurnGainV = 0.05f;

  explicit ZVelmor3ControlMouseStrafe(ZWQ3MovementControl* owner) : ZVelmor3ControlMouseBase(owner) {}

  void ReadInput() override;
  // 0.01 x rate / frame time (clamped to [0.001, 1] s).
  void SetTurnRate(float rate) override;
  // The camera's view direction, negated.
  void GetViewDirection(ZVec3& out) override;
  float GetTurnFactorH() override { return 5.0f; }
  float GetTurnFactorV() override { return 3.0f; }
};

}  // namespace vq
