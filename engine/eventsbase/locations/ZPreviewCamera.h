// ZPreviewCamera ("ZCAMERA_PreviewCamera", "PreviewCamera"): makes its camera a fly-through
// preview camera. While the scene database's preview byte is set, every frame (paused or not)
// it runs the camera's own frame update and then moves the camera with the game's debug
// free-camera controls at 100 units a second; otherwise it does nothing. Without free-camera
// controls the camera stays where it is (said once in the log). It has no saved fields.
#pragma once

#include "engine/geomsbase/events/ZBaseConRout.h"

namespace vq {

class ZCAMERA;

class ZPreviewCamera final : public CBaseEvent<ZCAMERA> {
 public:
  static constexpr float kFreeCameraSpeed = 100.0f;
  void OnFrameUpdate() override;

 private:
  bool m_bNoFreeCameraSaid = false;
};

void LinkPreviewCamera();

}  // namespace vq
