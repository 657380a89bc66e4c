// ZWQ3CameraObservation: camera mode 4 (peek hole) and 5 (hiding place). The game camera gives it its
// angle limits on every entry and a fixed eye frame; for now it holds the view where the last
// mode left it (ZWQ3CameraHeldView).
#pragma once

#include "velmor3/camera/ZWQ3CameraHeldView.h"

namespace vq {

class ZWQ3CameraObservation : public ZWQ3CameraHeldView {
 public:
  explicit ZWQ3CameraObservation(ZWQ3Camera* owner) : ZWQ3CameraHeldView(owner) {}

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

  float m_fPitchMin = 0.0f;
  float m_fPitchMax = 0.0f;
  float m_fYawMin = 0.0f;
  float m_fYawMax = 0.0f;
  ZMat3 m_mFrame{};
  ZVec3 m_vFrame{0.0f, 0.0f, 0.0f};
};

}  // namespace vq
