// ZWQ3Camera1stPerson: camera mode 2, the view out of the player's eyes, and the base of the
// scope (3) and binocular (9) views.
//
// The player's body carries the yaw (he turns with the look input); the mode adds the pitch
// (radians, positive looks down), clamped to +-70 degrees (-70 to 55 while he passes an
// obstacle). The eye (GetMatrixAndPosition), in the player's own frame:
//
//   E = the eye point + (0, -53, 0)                      (scope: + (0, -30, 15))
//       + (0, a cos p', -a sin p') - (0, 0, 20 sin p')   with p' = min(pitch, 50 degrees),
//                                                         a = 15 (scope: 5)
//
// so that looking down moves the eye forward over the chest, as the body bends; the pelvis
// bends with it (the player's m_fPelvisBoneOffset, 0 to 25 over 0 to 50 degrees down). The
// view looks along the player's facing, pitched.
//
// Entering aims the view (and turns the player on the spot) at the point the last mode looked
// at, except after the dialog view, and pushes the camera's field of view 80; leaving pops it.
// Saved (save-game channel), after the base's: "m_bEntered".
#pragma once

#include "velmor3/camera/ZWQ3CameraBase.h"

namespace vq {

class ZWQ3Camera1stPerson : public ZWQ3CameraBase {
 public:
  static constexpr float kLookFactor = 0.04f;         // look input to pitch, per frame
  static constexpr float kPitchLimit = 1.2217305f;    // 70 degrees
  static constexpr float kObstaclePitchMax = 0.95993114f;  // 55 degrees, passing an obstacle
  static constexpr float kEyePitchLimit = 0.87266463f;     // 50 degrees
  static constexpr float kMaxPelvisOffset = 25.0f;
  static constexpr float kFov = 80.0f;  // degrees, while the view is up
  // Pose offset heights: crouch-sneaking crouched, and sneaking upright.
  static constexpr float kCrouchEyeHeight = -55.0f;
  static constexpr float kSneakEyeHeight = -12.0f;

  explicit ZWQ3Camera1stPerson(ZWQ3Camera* camera);

  const RTP::cDescriptor* GetPropertyDescriptor() const override;

  // The way from what the view looks at back to the eye: the camera geom's forward row,
  // negated (as every mode's direction, so that the player's forward input walks him into the
  // view).
  void GetDirection(ZVec3& out) override;
  void Update() override { UpdateInput(); }
  // The eye transform (above); nothing changes without a player.
  void GetMatrixAndPosition(ZMat3& matrix, ZVec3& position) override;
  void Enter() override;
  // Pops the field of view; no longer entered.
  void Exit() override;
  // pitch += look y x 0.04, clamped.
  void UpdateInput() override;
  // Crouch-sneaking: crouched the height eases 5 % of the way to -55 per call (x, z shrink by
  // 5 %), upright 10 % to -12 (x, z by 10 %); otherwise the offset shrinks by 40 % per call.
  void ApplyPoseOffset(ZVec3& point) override;
  // The magnification the overlay shows; 0 for a view that does not zoom.
  virtual float GetZoom() const { return 0.0f; }

  bool IsEntered() const { return m_bEntered; }

  bool m_bEntered = false;

 protected:
  // Moves `yaw` and `pitch` by a held view's sway (the scope's, the binoculars'): a double sine of
  // the game time times `speed`, `gain` strong.
  static void AddHeldViewSway(float& yaw, float& pitch, float speed, float gain);
  // The eye's drop below the eye point and its reach over the chest (a above).
  virtual ZVec3 GetEyeDrop() const { return ZVec3{0.0f, -53.0f, 0.0f}; }
  virtual float GetEyeReach() const { return 15.0f; }
  // Pitch clamped to this view's limits.
  virtual void ClampPitch();
};

}  // namespace vq
