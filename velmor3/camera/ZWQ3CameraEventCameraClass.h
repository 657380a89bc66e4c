// ZWQ3CameraEventCameraClass: the picture-in-picture camera that shows a level event in a
// corner of the screen. The least of it: the hide counter the full-screen camera modes raise
// and lower (the picture is shown while it is 0); the view itself is not built yet.
#pragma once

#include <cstdint>

namespace vq {

class ZWQ3CameraEventCameraClass {
 public:
  void Hide() { ++m_nHideCount; }
  // Never below 0.
  void Unhide() {
    if (m_nHideCount > 0) --m_nHideCount;
  }
  bool IsHidden() const { return m_nHideCount > 0; }

  std::int32_t m_nHideCount = 0;  // saved with the camera
};

}  // namespace vq
