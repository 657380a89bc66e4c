// The first-person family's eye (first person and scope): where the eye sits against the head
// as the view pitches, where it looks, how far the pelvis bends, and the pitch limits of each
// view; entering turns the player to the point the follow view looked at and narrows the field
// of view to 80 degrees until the view is left.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/geomsbase/kinds/ZCAMERA.h"
#include "engine/geomsextend/ik/ZIKLNKOBJ.h"
#include "engine/zstdlib/math/ZMath.h"
#include "tests/velmor3/camera/CameraModeTestScene.h"
#include "velmor3/camera/ZWQ3Camera1stPerson.h"
#include "velmor3/camera/ZWQ3CameraScope.h"
#include "velmor3/characters/zvelmor3movement/ZWQ3MovementIds.h"

namespace vq {
namespace {

class FirstPersonTest : public test::CameraModeScene {
 protected:
  // The eye's offset from the head-height point and the view direction, both in the player's
  // frame, for the current mode at `pitch` degrees.
  void EyeAt(float pitchDegrees, ZVec3& eyeOffset, ZVec3& view) {
    auto* mode = static_cast<ZWQ3Camera1stPerson*>(camera->GetCurrentModeObject());
    mode->m_fAnglePitch = pitchDegrees * kDegToRad;
    ZMat3 body;
    ZVec3 origin;
    player->ZGEOM::GetWorldTransform(body, origin);
    ZMat3 matrix;
    ZVec3 eye;
    mode->GetMatrixAndPosition(matrix, eye);
    ZVec3 head;
    player->GetHeadHeightPoint(head);
    ZVec3::Sub(eyeOffset, eye, head);
    ZMat3::InvRotateVec(eyeOffset, eyeOffset, body);
    ZMat3::InvRotateVec(view, matrix.row0, body);
  }
};

TEST_F(FirstPersonTest, EyeSinksAndLeansForwardAsTheViewPitchesDown) {
  Make();
  ZCAMERA* geom = camera->GetOwnerGeom();
  const float wideFov = geom->GetFov();
  camera->PushCameraMode(WQ3CAM_FIRSTPERSON);
  ASSERT_EQ(camera->GetCurrentModeObject(), camera->GetModeObject(WQ3CAM_FIRSTPERSON));
  EXPECT_NEAR(geom->GetFov(), 80.0f, 1e-3f);

  // Pitch in degrees (positive looks down) -> the eye against the head point in the player's
  // frame (he faces -z) and the pelvis bend (-1: left as it was). The eye's lean stops at 50.
  const struct {
    float pitch;
    float y, z;
    float pelvis;
  } kRows[] = {
      {0.0f, -38.0f, 0.0f, -1.0f},
      {30.0f, -53.0f + 15.0f * 0.8660254f, -35.0f * 0.5f, 15.0f},
      {50.0f, -53.0f + 15.0f * 0.6427876f, -35.0f * 0.7660444f, 25.0f},
      {60.0f, -53.0f + 15.0f * 0.6427876f, -35.0f * 0.7660444f, 25.0f},
      {-40.0f, -53.0f + 15.0f * 0.7660444f, 35.0f * 0.6427876f, -1.0f},
  };
  for (const auto& row : kRows) {
    SCOPED_TRACE(row.pitch);
    player->m_fPelvisBoneOffset = -1.0f;
    ZVec3 offset, view;
    EyeAt(row.pitch, offset, view);
    EXPECT_NEAR(offset.x, 0.0f, 1e-3f);
    EXPECT_NEAR(offset.y, row.y, 1e-3f);
    EXPECT_NEAR(offset.z, row.z, 1e-3f);
    EXPECT_NEAR(player->m_fPelvisBoneOffset, row.pelvis, 1e-3f);
    // The view looks along his facing, pitched (not clamped at 50 like the eye).
    const float p = row.pitch * kDegToRad;
    EXPECT_NEAR(view.x, 0.0f, 1e-4f);
    EXPECT_NEAR(view.y, -std::sin(p), 1e-4f);
    EXPECT_NEAR(view.z, -std::cos(p), 1e-4f);
  }
  // The player's direction is the way back from what the view looks at.
  ZVec3 back;
  ASSERT_TRUE(camera->GetViewDirection(back));
  ZMat3 matrix;
  ZVec3 position;
  geom->GetWorldTransform(matrix, position);
  EXPECT_NEAR(ZVec3::Dot(back, matrix.row0), -1.0f, 1e-4f);

  camera->PopCameraMode(WQ3CAM_FIRSTPERSON);
  EXPECT_NEAR(geom->GetFov(), wideFov, 1e-3f);
  EXPECT_EQ(camera->GetFovCount(), 0);
}

// The scope's eye sits closer to the stock: 30 below the head point and 15 behind, reach 5.
TEST_F(FirstPersonTest, ScopeEyeSitsOnTheStock) {
  Make();
  camera->PushCameraMode(WQ3CAM_SCOPE);
  ASSERT_EQ(camera->GetCurrentModeObject(), camera->GetModeObject(WQ3CAM_SCOPE));
  const struct {
    float pitch, y, z;
  } kRows[] = {
      {0.0f, -25.0f, 15.0f},
      {30.0f, -30.0f + 5.0f * 0.8660254f, 15.0f - 25.0f * 0.5f},
  };
  for (const auto& row : kRows) {
    SCOPED_TRACE(row.pitch);
    ZVec3 offset, view;
    EyeAt(row.pitch, offset, view);
    EXPECT_NEAR(offset.y, row.y, 1e-3f);
    EXPECT_NEAR(offset.z, row.z, 1e-3f);
  }
}

// Entering turns the player on the spot toward what the follow view looked at and aims the
// view at it.
TEST_F(FirstPersonTest, EnteringTurnsThePlayerToTheFollowViewsPoint) {
  Make();
  // The camera behind and to the left, looking at a point down to the right of the player.
  ZMat3 look;
  const ZVec3 from{-200.0f, 200.0f, 0.0f};
  const ZVec3 point{300.0f, 0.0f, 0.0f};
  ZVec3 toward;
  ZVec3::Sub(toward, point, from);
  ZMat3::SetFromDirection(look, &toward, nullptr);
  camera->GetOwnerGeom()->SetWorldTransform(look, from);
  AddBox(ZVec3{300.0f, -10.0f, 0.0f}, ZVec3{50.0f, 10.0f, 50.0f});
  camera->PushCameraMode(WQ3CAM_FIRSTPERSON);
  ZMat3 body;
  ZVec3 origin;
  player->ZGEOM::GetWorldTransform(body, origin);
  // He faces +x (his facing is -row0).
  EXPECT_NEAR(body.row0.x, -1.0f, 1e-3f);
  ZMat3 matrix;
  ZVec3 eye;
  camera->GetOwnerGeom()->GetWorldTransform(matrix, eye);
  ZVec3 aim;
  ZVec3::Sub(aim, camera->m_OldCameraData.m_vCurrentLookAtPoint, eye);
  ZVec3::Normalize(aim);
  // Aimed from the eye of the level view; pitching moves the eye a little.
  EXPECT_GT(ZVec3::Dot(aim, matrix.row0), 0.999f);
  EXPECT_GT(camera->GetCurrentModeObject()->m_fAnglePitch, 0.0f);  // looking down
}

// Look input turns the pitch by 0.04 per unit; each view has its limits.
TEST_F(FirstPersonTest, PitchStaysWithinEachViewsLimits) {
  Make();
  const float k70 = 1.2217305f, k55 = 0.95993114f, k88 = 1.5358897f;
  const struct {
    std::int32_t mode;
    std::int32_t movement;
    float start, look, expected;
  } kRows[] = {
      {WQ3CAM_FIRSTPERSON, 0, 0.0f, 10.0f, 0.4f},
      {WQ3CAM_FIRSTPERSON, 0, 1.0f, 10.0f, k70},
      {WQ3CAM_FIRSTPERSON, 0, -1.0f, -10.0f, -k70},
      {WQ3CAM_FIRSTPERSON, wq3movement::kPassObstacle, 0.8f, 10.0f, k55},
      {WQ3CAM_FIRSTPERSON, wq3movement::kPassObstacle, -1.0f, -10.0f, -k70},
      {WQ3CAM_SCOPE, 0, 1.3f, 10.0f, k88},
      {WQ3CAM_SCOPE, wq3movement::kPassObstacle, -1.3f, -10.0f, -k88},
      {WQ3CAM_BINOCULARS, 0, 1.3f, 10.0f, k88},
  };
  for (const auto& row : kRows) {
    SCOPED_TRACE(testing::Message() << "mode " << row.mode << " movement " << row.movement << " start " << row.start);
    ZWQ3CameraBase* mode = camera->GetModeObject(row.mode);
    ASSERT_NE(mode, nullptr);
    player->movementId = row.movement;
    player->m_fTurnSpeedV = row.look;
    mode->m_fAnglePitch = row.start;
    mode->UpdateInput();
    EXPECT_NEAR(mode->m_fAnglePitch, row.expected, 1e-5f);
  }
}

}  // namespace
}  // namespace vq
