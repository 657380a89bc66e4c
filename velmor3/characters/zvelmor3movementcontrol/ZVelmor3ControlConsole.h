// ZVelmor3ControlConsole: game controller, normal form. The left stick gives a direction
// relative to the camera that the player turns to and walks along, its deflection beyond 0.6
// the speed fraction; the right stick turns the camera (its vertical a little slower). With
// the player's input disabled the right stick still turns while the camera is in the hiding
// place view, so he can look about there.
#pragma once

#include "velmor3/characters/zvelmor3movementcontrol/ZVelmor3ControlBase.h"
#include "velmor3/characters/zvelmor3movementcontrol/ZVelmor3ControlTurnCalcFacingBase.h"

namespace vq {

class ZVelmor3ControlConsole : public ZVelmor3ControlBase, public ZVelmor3ControlTurnCalcFacingBase {
 public:
  ZVelmor3ControlConsole(ZWQ3MovementControl* owner, ZVelmor3* player)
      : ZVelmor3ControlBase(owner), ZVelmor3ControlTurnCalcFacingBase(player) {}

  void ReadInput() override;
  void ApplyMovement() override;
  // Vertical turn x 0.8, then the base's.
  void ApplyTurn(ZVec2& turn) override;

  float m_fStickH = 0.0f;
  float m_fStickV = 0.0f;  // the stick's vertical negated: positive ahead
  float m_fMagnitude = 0.0f;
  float m_fAngle = 0.0f;  // radians, 0 ahead, positive to the right
};

}  // namespace vq
