// ZVelmor3ControlConsoleStrafe: game controller, strafe form. The player keeps facing the
// camera; the left stick side-steps him by its sector and its deflection beyond 0.6 sets the
// speed fraction; the right stick turns (its sector sets the turn bits), faster while the game
// runs in slow motion.
#pragma once

#include "velmor3/characters/zvelmor3movementcontrol/ZVelmor3ControlBase.h"

namespace vq {

class ZVelmor3ControlConsoleStrafe : public ZVelmor3ControlBase {
 public:
  explicit ZVelmor3ControlConsoleStrafe(ZWQ3MovementControl* owner) : ZVelmor3ControlBase(owner) {}

  void ReadInput() override;
  // Horizontal turn x 2.5, and x 1 / time scale in slow motion; then the base's.
  void ApplyTurn(ZVec2& turn) override;
  // The camera's view direction, negated.
  void GetViewDirection(ZVec3& out) override;

  float m_fStick1h = 0.0f;
  float m_fStick1v = 0.0f;
  float m_fStick1Magnitude = 0.0f;
  float m_fStick1Angle = 0.0f;  // radians, 0 along +Stick1v, positive towards +Stick1h
  float m_fTurnX = 0.0f;
  float m_fTurnY = 0.0f;
  float m_fTurnMagnitude = 0.0f;
  float m_fTurnAngle = 0.0f;
};

// The controller schemes' speed fraction from the stick's deflection: nothing up to 0.6, then
// 2.5 per unit to 1; while a body is dragged a fixed `dragSpeed`.
float ControllerSpeedFraction(float magnitude, bool dragging, float dragSpeed);

}  // namespace vq
