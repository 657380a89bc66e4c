// ZWQ3CameraBinocular: camera mode 9, the binoculars. For now it holds the view where the last mode left it
// (ZWQ3CameraHeldView).
#pragma once

#include "velmor3/camera/ZWQ3CameraHeldView.h"

namespace vq {

class ZWQ3CameraBinocular : public ZWQ3CameraHeldView {
 public:
  explicit ZWQ3CameraBinocular(ZWQ3Camera* owner) : ZWQ3CameraHeldView(owner) {}
};

}  // namespace vq
