// ZWQ3Camera1stPerson: camera mode 2, the player's first-person view. For now it holds the view where the last
// mode left it (ZWQ3CameraHeldView); its eye point is that view's position.
#pragma once

#include "velmor3/camera/ZWQ3CameraHeldView.h"

namespace vq {

class ZWQ3Camera1stPerson : public ZWQ3CameraHeldView {
 public:
  explicit ZWQ3Camera1stPerson(ZWQ3Camera* owner) : ZWQ3CameraHeldView(owner) {}

  // The eye point in world space.
  void GetEyePoint(ZVec3& out) const { out = m_vHeld; }
};

}  // namespace vq
