// ZWQ3CameraPositional: camera mode 7, the scripted and animation camera. It keeps the point it stands at
// and the point it looks at, and the geom that carries it; for now it holds the view where the
// last mode left it (ZWQ3CameraHeldView).
#pragma once

#include "velmor3/camera/ZWQ3CameraHeldView.h"

namespace vq {

class ZWQ3CameraPositional : public ZWQ3CameraHeldView {
 public:
  explicit ZWQ3CameraPositional(ZWQ3Camera* owner) : ZWQ3CameraHeldView(owner) {}

  ZVec3 m_vPos{0.0f, 0.0f, 0.0f};
  ZVec3 m_vLookAt{0.0f, 0.0f, 0.0f};
  ZGEOMREF m_rCarrier = 0;  // 0: the points are world points
};

}  // namespace vq
