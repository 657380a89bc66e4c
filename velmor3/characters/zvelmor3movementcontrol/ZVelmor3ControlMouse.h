// ZVelmor3ControlMouse: keyboard and mouse, normal form. The keys give a direction relative to
// the camera; the player turns to it (and on the spot first while it lies further round than
// the owner's turn-to-walk angle) and walks ahead. The mouse only turns the camera. Standing,
// an aiming player (or one who must face the camera) turns to the view once it lies too far
// round. The key magnitude is capped at 0.5: speed is the speed fraction's business.
#pragma once

#include "velmor3/characters/zvelmor3movementcontrol/ZVelmor3ControlMouseBase.h"
#include "velmor3/characters/zvelmor3movementcontrol/ZVelmor3ControlTurnCalcFacingBase.h"

namespace vq {

class ZVelmor3ControlMouse : public ZVelmor3ControlMouseBase, public ZVelmor3ControlTurnCalcFacingBase {
 public:
  static constexpr float kTurnGain = 0.05f;
  static constexpr float kMaxMagnitude = 0.5f;

  ZVelmor3ControlMouse(ZWQ3MovementControl* owner, ZVelmor3* player)
      : ZVelmor3ControlMouseBase(owner), ZVelmor3ControlTurnCalcFacingBase(player) {}

  void ReadInput() override;
  void ApplyMovement() override;

  float GetMagnitude() const { return m_fMagnitude; }
  float GetAngle() const { return m_fAngle; }

 private:
  float m_fMagnitude = 0.0f;  // 0 .. kMaxMagnitude
  float m_fAngle = 0.0f;      // radians, 0 ahead, positive to the right
};

// The idle turn of both normal schemes: an aiming player, or one who must face the camera,
// turns to the view once his forward axis lies further from it than the limit (cos 15 degrees
// when facing the camera, cos 110 degrees when only aiming).
void TurnToViewWhenIdle(ZVelmor3ControlTurnCalcFacingBase& facing, ZVelmor3& player, const ZVec3& view,
                        bool faceCamera);

}  // namespace vq
