// ZWQ3CameraScope: camera mode 3, the view through a weapon's scope; a first-person view with
// the scope's eye (closer to the stock: 30 below the eye point and 15 forward, reach 5).
//
// Zoom: four levels, the field of view of level n being table[n] (radians), made on entry from
// the camera's field of view f: f x (0.4, 0.13333334, 0.06666667, 0.04), or with the centre
// view of the scope camera f x (0.2, 0.1, 0.057142857, 0.036363635). The scope descriptor of
// the weapon gives the highest level (the level count; 0: no zoom). Each level slows the
// player's turning: the control schemes' zoom turn factor is 0.5, 0.4, 0.3, 0.2 for levels 0
// to 3, and both turn scales 1 - min(1, (table[0] - table[n]) x 0.75 / (table[0] - table[3])).
// The zoom input zooms in, out, or cycles (in that order of precedence); without a shutter on
// the overlay it changes the level at most once every 0.2 s, with one it starts the shutter
// and applies the new level at the shutter's phase 1.
//
// Sway: the view wanders with the game time t = sway speed x seconds: yaw + sin(sin(1.13 t)) x
// f x A x 0.004, pitch + sin(sin(t)) x f x A x 0.02, with f the weapon's sway factor and A the
// amplitude, which hard turning raises (and AddSway, a shot), which decays by 0.995 per frame
// and which stays within [1, 10] ([0.75, 7.5] while crouch-sneaking).
//
// Half a second after entry the GUI's "ScopeHolster" flag closes the scope (firing stops),
// unless the GUI holds the game in a menu.
#pragma once

#include <cstdint>

#include "velmor3/camera/ZWQ3Camera1stPerson.h"

namespace vq {

class ZCAMERA;
class ZItem;

class ZWQ3CameraScope : public ZWQ3Camera1stPerson {
 public:
  static constexpr int kZoomLevels = 4;
  static constexpr float kPitchLimit = 1.5358897f;  // 88 degrees
  static constexpr float kNearClip = 5.0f;          // while zoomed
  static constexpr float kZoomInterval = 0.2f;      // seconds between changes without a shutter
  static constexpr float kHolsterDelay = 0.5f;      // seconds after entry
  // The last turn reading above which turning shakes the scope.
  static constexpr float kShakingTurn = 20.0f;

  explicit ZWQ3CameraScope(ZWQ3Camera* camera);

  const RTP::cDescriptor* GetPropertyDescriptor() const override;

  // The sway added to yaw and pitch, then the base's direction.
  void AnglesToDirection(ZVec3& out, float yaw, float pitch, float roll) override;
  // The look input, the holster check, the zoom input (while the scope is the top mode).
  void Update() override;
  // The first person's eye, given to the scope camera too when there is one.
  void GetMatrixAndPosition(ZMat3& matrix, ZVec3& position) override;
  // The first person's entry, then the scope's (zoom table, steadiness of the weapon in the
  // player's right hand, the centre view, the current zoom level).
  void Enter() override;
  void Exit() override;
  // pitch += look y x 0.04, clamped to +-88 degrees; the sway amplitude follows the turning.
  void UpdateInput() override;

  // What the weapon's scope descriptor says: the centre view and its rectangle (screen
  // fractions) and the highest zoom level.
  void SetDescriptor(bool useCentre, const float rect[4], std::int32_t levelCount);
  // The amplitude raised by amount x the sway factor, clamped (a shot through the scope).
  void AddSway(float amount);
  // Level n (0 to 3; above 3 keeps table[3] and a zoom turn factor of 1) applied to the target
  // camera (the scope camera with the centre view, else the camera geom).
  void ApplyZoomLevel(std::int32_t level);
  std::int32_t GetZoomLevel() const { return m_nZoomLevel; }

  float m_aZoomFov[kZoomLevels] = {};  // radians, by zoom level
  std::int32_t m_nZoomLevel = 0;
  bool m_bUseCenter = false;
  float m_aCenterRect[4] = {0.0f, 0.0f, 1.0f, 1.0f};  // x, y, width, height
  float m_fSavedNearClip = 0.0f;
  float m_fSwayAmplitude = 1.0f;
  float m_fSwaySpeed = 1.0f;
  float m_fSwayDecay = 0.995f;
  float m_fSwayFactor = 1.0f;
  std::int32_t m_nZoomLevelCount = 0;  // the highest zoom level
  float m_fLookScale = 1.0f;
  float m_fLastZoomTime = -0.2f;  // game seconds
  float m_fEnterTime = 0.0f;      // game seconds; 0 while not up

 protected:
  ZVec3 GetEyeDrop() const override { return ZVec3{0.0f, -30.0f, 15.0f}; }
  float GetEyeReach() const override { return 5.0f; }
  void ClampPitch() override;

 private:
  ZCAMERA* GetZoomCamera();
  void ClampSway();
  // The sway factor and speed of the weapon in hand: a plain template 0.65 at 0.75; the custom
  // pistol 0.3 at 0.3; any other custom weapon 1, or 0.6 at 0.75 with the steady hold, and a
  // third of that at half the speed with the steadier hold.
  void TakeSteadiness(ZItem* weapon);
  void UpdateZoomInput();
  // The GUI's scope holster flag, half a second after entry.
  void CheckHolster();
};

}  // namespace vq
