// The observation view from a fixed eye frame: a peek hole turns at most 10 degrees each way,
// a hiding place 20 degrees sideways and 25 up or down; leaving returns the angles to 0.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/zstdlib/math/ZMath.h"
#include "tests/velmor3/camera/CameraModeTestScene.h"
#include "velmor3/camera/ZWQ3CameraObservation.h"

namespace vq {
namespace {

class ObservationTest : public test::CameraModeScene {};

TEST_F(ObservationTest, EachPlaceLimitsHowFarTheViewTurns) {
  Make();
  ZMat3 frame;
  ZMat3::SetIdentity(frame);  // facing -z, as characters do
  camera->SetObservationFrame(frame, ZVec3{50.0f, 150.0f, 20.0f});
  const struct {
    std::int32_t mode;
    float lookX, lookY;
    float yawDegrees, pitchDegrees;
  } kRows[] = {
      {WQ3CAM_PEEKHOLE, 100.0f, 100.0f, -10.0f, 10.0f},
      {WQ3CAM_PEEKHOLE, -100.0f, -100.0f, 10.0f, -10.0f},
      {WQ3CAM_HIDINGPLACE, 100.0f, 100.0f, -20.0f, 25.0f},
      {WQ3CAM_HIDINGPLACE, -100.0f, -100.0f, 20.0f, -25.0f},
      {WQ3CAM_HIDINGPLACE, 2.0f, -1.0f, -2.0f * 0.04f / kDegToRad, -0.04f / kDegToRad},
  };
  for (const auto& row : kRows) {
    SCOPED_TRACE(testing::Message() << "mode " << row.mode << " look " << row.lookX << ", " << row.lookY);
    player->m_fTurnSpeedH = 0.0f;
    player->m_fTurnSpeedV = 0.0f;
    camera->PushCameraMode(row.mode);
    auto* observation = static_cast<ZWQ3CameraObservation*>(camera->GetCurrentModeObject());
    ASSERT_EQ(observation, camera->m_pCameraObservation.get());
    player->m_fTurnSpeedH = row.lookX;
    player->m_fTurnSpeedV = row.lookY;
    observation->Update();
    EXPECT_NEAR(observation->m_fAngleYaw / kDegToRad, row.yawDegrees, 1e-3f);
    EXPECT_NEAR(observation->m_fAnglePitch / kDegToRad, row.pitchDegrees, 1e-3f);
    ZMat3 matrix;
    ZVec3 eye;
    observation->GetMatrixAndPosition(matrix, eye);
    EXPECT_NEAR(ZVec3::Distance(eye, ZVec3{50.0f, 150.0f, 20.0f}), 0.0f, 1e-4f);
    // The view leaves the frame's facing (-z) by the turned angles.
    EXPECT_NEAR(std::acos(-matrix.row0.z) / kDegToRad,
                std::acos(std::cos(row.yawDegrees * kDegToRad) * std::cos(row.pitchDegrees * kDegToRad)) / kDegToRad,
                1e-2f);
    camera->PopCameraMode(row.mode);
    EXPECT_EQ(observation->m_fAngleYaw, 0.0f);
    EXPECT_EQ(observation->m_fAnglePitch, 0.0f);
  }
}

}  // namespace
}  // namespace vq
