// ZWQ3CameraBullet: camera mode 6, the camera that follows a bullet. For now it holds the view where the
// last mode left it (ZWQ3CameraHeldView).
#pragma once

#include "velmor3/camera/ZWQ3CameraHeldView.h"

namespace vq {

class ZWQ3CameraBullet : public ZWQ3CameraHeldView {
 public:
  explicit ZWQ3CameraBullet(ZWQ3Camera* owner) : ZWQ3CameraHeldView(owner) {}
};

}  // namespace vq
