// ZWQ3CameraDialog: camera mode 8, the letterboxed dialog camera. For now it holds the view where the last
// mode left it (ZWQ3CameraHeldView).
#pragma once

#include "velmor3/camera/ZWQ3CameraHeldView.h"

namespace vq {

class ZWQ3CameraDialog : public ZWQ3CameraHeldView {
 public:
  explicit ZWQ3CameraDialog(ZWQ3Camera* owner) : ZWQ3CameraHeldView(owner) {}
};

}  // namespace vq
