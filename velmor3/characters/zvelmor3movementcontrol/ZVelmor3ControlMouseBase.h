// ZVelmor3ControlMouseBase: what the two keyboard-and-mouse schemes share: the speed fraction
// eases towards walking (0) or running (1). The target is running while run is requested (not
// crouched) or while the player moves crouch-sneaking or sneaks; never on a system set up for
// a game controller. The fraction rises by 3 and falls by 8 times the difference a second.
#pragma once

#include "velmor3/characters/zvelmor3movementcontrol/ZVelmor3ControlBase.h"

namespace vq {

class ZVelmor3ControlMouseBase : public ZVelmor3ControlBase {
 public:
  explicit ZVelmor3ControlMouseBase(ZWQ3MovementControl* owner) : ZVelmor3ControlBase(owner) {}

  // Clears the run target.
  void Activate() override { m_fRunTarget = 0.0f; }
  void UpdateSpeed() override;

  float GetRunTarget() const { return m_fRunTarget; }

 protected:
  float m_fRunTarget = 0.0f;  // 0 walk, 1 run
};

}  // namespace vq
