// ZWQ3CameraObservation: camera modes 4 (peek hole) and 5 (hiding place), the view from a fixed
// eye frame with limited turning. The game camera gives it its limits on every entry (radians:
// +-10 degrees both ways for a peek hole; +-25 up and down and +-20 sideways for a hiding
// place) and the eye frame (SetFrame). The look input turns the view by 0.04 per unit and
// frame, within the limits; the view looks along the eye frame's forward row turned by the
// angles.
#pragma once

#include "velmor3/camera/ZWQ3CameraBase.h"

namespace vq {

class ZWQ3CameraObservation : public ZWQ3CameraBase {
 public:
  static constexpr float kLookFactor = 0.04f;

  explicit ZWQ3CameraObservation(ZWQ3Camera* camera);

  const RTP::cDescriptor* GetPropertyDescriptor() const override;
  void Update() override { UpdateInput(); }
  // The eye position; the view turned from the eye frame's facing by yaw and pitch.
  void GetMatrixAndPosition(ZMat3& matrix, ZVec3& position) override;
  void Enter() override {}
  // Yaw and pitch back to 0.
  void Exit() override;
  // yaw -= look x x 0.04, pitch += look y x 0.04, each clamped to its limits.
  void UpdateInput() override;

  // Radians: pitch minimum and maximum, yaw minimum and maximum.
  void SetLimits(float pitchMin, float pitchMax, float yawMin, float yawMax) {
    m_fPitchMin = pitchMin;
    m_fPitchMax = pitchMax;
    m_fYawMin = yawMin;
    m_fYawMax = yawMax;
  }
  void SetFrame(const ZMat3& matrix, const ZVec3& position) {
    m_mFrame = matrix;
    m_vFrame = position;
  }

  ZVec3 m_vFrame{0.0f, 0.0f, 0.0f};  // the eye, world
  ZMat3 m_mFrame{};                  // the eye's rotation, world
  float m_fPitchMin = -0.34906584f;
  float m_fPitchMax = 0.34906584f;
  float m_fYawMin = -0.43633232f;
  float m_fYawMax = 0.43633232f;
};

}  // namespace vq
