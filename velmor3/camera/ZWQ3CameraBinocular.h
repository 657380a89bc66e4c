// ZWQ3CameraBinocular: camera mode 9, the view through the binoculars; a first-person view
// that zooms continuously between half the camera's field of view (widest, where it starts) and
// 1/45 of it (narrowest) while the binoculars carry the zoom upgrade. A zoom button sets the
// zoom moving (its velocity -1 to 1 in steps of 0.5); it runs on until a limit or the other
// button, the field of view changing by velocity x (current - narrowest + 0.1) per second. The
// player turns slower the narrower the view: both turn scales are
// 1 - min(1, (widest - current) x 0.95 / (widest - narrowest)). The view sways as the scope's
// does, with the factor 0.05 and an amplitude within [2, 12].
#pragma once

#include <cstdint>

#include "velmor3/camera/ZWQ3Camera1stPerson.h"

namespace vq {

class ZCAMERA;

class ZWQ3CameraBinocular : public ZWQ3Camera1stPerson {
 public:
  static constexpr float kPitchLimit = 1.5358897f;  // 88 degrees
  static constexpr float kNearClip = 5.0f;
  static constexpr float kHolsterDelay = 0.5f;  // seconds after entry
  static constexpr std::int32_t kBinocularsType = 266;
  static constexpr std::uint32_t kZoomUpgrade = 1u << 2;

  explicit ZWQ3CameraBinocular(ZWQ3Camera* camera);

  const RTP::cDescriptor* GetPropertyDescriptor() const override;
  void AnglesToDirection(ZVec3& out, float yaw, float pitch, float roll) override;
  // The look input, the holster check, the zoom (while the binoculars are the top mode and zoom).
  void Update() override;
  void Enter() override;
  void Exit() override;
  void UpdateInput() override;
  // base field of view / current field of view.
  float GetZoom() const override;
  // The current field of view to the target camera, the turn scales to the player.
  void ApplyZoom();
  // One frame of the zoom input, `seconds` long.
  void UpdateZoom(float seconds);

  bool m_bUseCenter = false;
  float m_aCenterRect[4] = {0.0f, 0.0f, 1.0f, 1.0f};
  float m_fSwayAmplitude = 1.0f;
  float m_fSwaySpeed = 1.0f;
  float m_fSwayDecay = 0.995f;
  float m_fSwayFactor = 1.0f;
  float m_fSavedNearClip = 0.0f;
  std::int32_t m_nZoomAvailable = 0;  // 3 with the zoom upgrade, else 0
  float m_fBaseFov = 0.0f;            // radians
  float m_fCurrentFov = 0.0f;
  float m_fNarrowestFov = 0.0f;
  float m_fWidestFov = 0.0f;
  float m_fZoomVelocity = 0.0f;  // -1 to 1
  float m_fEnterTime = 0.0f;     // game seconds; 0 while not up

 protected:
  void ClampPitch() override;

 private:
  ZCAMERA* GetZoomCamera();
};

}  // namespace vq
