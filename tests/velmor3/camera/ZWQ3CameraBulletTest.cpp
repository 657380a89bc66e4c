// The bullet view: it rides 3 above the bullet looking along its flight; when the bullet stops
// (or is gone) the game camera returns to the mode below in the same frame; a second look in
// one frame is no stop.
#include <gtest/gtest.h>

#include "engine/geomsbase/kinds/ZCAMERA.h"
#include "tests/velmor3/camera/CameraModeTestScene.h"
#include "velmor3/camera/ZWQ3CameraBullet.h"

namespace vq {
namespace {

class BulletCameraTest : public test::CameraModeScene {};

TEST_F(BulletCameraTest, RidesTheBulletAndPopsWhenItStops) {
  Make();
  ZGEOM* bullet = MakeChild("Bullet", root);
  ASSERT_NE(bullet, nullptr);
  ZMat3 identity;
  ZMat3::SetIdentity(identity);
  bullet->SetWorldTransform(identity, ZVec3{0.0f, 150.0f, 0.0f});
  camera->m_pCameraBullet->SetBullet(bullet);
  camera->PushCameraMode(WQ3CAM_BULLET);
  ASSERT_EQ(camera->GetCurrentMode(), WQ3CAM_BULLET);
  {
    // Asked again in the frame it was entered in (the player takes the frame's view after the
    // push looked once), before the bullet could move: the ride goes on.
    ZMat3 matrix;
    ZVec3 position;
    ASSERT_TRUE(camera->GetCameraTransform(matrix, position));
    EXPECT_EQ(camera->GetCurrentMode(), WQ3CAM_BULLET);
    EXPECT_NEAR(position.y, 153.0f, 1e-3f);
  }

  for (float z : {100.0f, 200.0f}) {
    Advance(1.0f / 30.0f);
    bullet->SetWorldTransform(identity, ZVec3{0.0f, 150.0f, z});
    ZMat3 matrix;
    ZVec3 position;
    ASSERT_TRUE(camera->GetCameraTransform(matrix, position));
    EXPECT_NEAR(position.z, z, 1e-3f);
    EXPECT_NEAR(position.y, 153.0f, 1e-3f);
    EXPECT_NEAR(matrix.row0.z, 1.0f, 1e-4f);  // along the flight, rolled about it
    EXPECT_EQ(camera->GetCurrentMode(), WQ3CAM_BULLET);
  }
  // Stopped: the follow view comes back within the same frame and gives its view.
  Advance(1.0f / 30.0f);
  ZMat3 matrix;
  ZVec3 position;
  ASSERT_TRUE(camera->GetCameraTransform(matrix, position));
  EXPECT_EQ(camera->GetCurrentMode(), WQ3CAM_FOLLOW);
  EXPECT_EQ(camera->GetStackMode(1), WQ3CAM_NONE);
  EXPECT_GT(ZVec3::Distance(position, ZVec3{0.0f, 153.0f, 200.0f}), 50.0f);

  // A bullet that is gone ends the ride as well.
  camera->m_pCameraBullet->SetBullet(bullet);
  camera->PushCameraMode(WQ3CAM_BULLET);
  ZGEOM::DeleteGeom(bullet);
  ASSERT_TRUE(camera->GetCameraTransform(matrix, position));
  EXPECT_EQ(camera->GetCurrentMode(), WQ3CAM_FOLLOW);
}

}  // namespace
}  // namespace vq
