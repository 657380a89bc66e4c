// ZWQ3CameraScope: camera mode 3, the weapon scope. For now it holds the view where the last mode left it
// (ZWQ3CameraHeldView).
#pragma once

#include "velmor3/camera/ZWQ3CameraHeldView.h"

namespace vq {

class ZWQ3CameraScope : public ZWQ3CameraHeldView {
 public:
  explicit ZWQ3CameraScope(ZWQ3Camera* owner) : ZWQ3CameraHeldView(owner) {}
};

}  // namespace vq
