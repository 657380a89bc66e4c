// A camera mode for the tests of the modes' base: it adds nothing to the base but the two
// operations every mode must give.
#pragma once

#include "velmor3/camera/ZWQ3CameraBase.h"

namespace vq::test {

class TestCameraMode final : public ZWQ3CameraBase {
 public:
  explicit TestCameraMode(ZWQ3Camera* camera) : ZWQ3CameraBase(camera) {}
  void Update() override {}
  void GetMatrixAndPosition(ZMat3& matrix, ZVec3& position) override {
    ZMat3::SetIdentity(matrix);
    position = ZVec3{0.0f, 0.0f, 0.0f};
  }
};

}  // namespace vq::test
