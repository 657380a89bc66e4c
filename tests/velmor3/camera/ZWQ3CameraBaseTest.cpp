#include "velmor3/camera/ZWQ3CameraBase.h"

#include <gtest/gtest.h>

#include <cmath>

#include "engine/geomsbase/kinds/ZCAMERA.h"
#include "tests/support/VqScopedGameData.h"
#include "tests/velmor3/camera/CameraTestModes.h"
#include "tests/velmor3/characters/PlayerTestScene.h"
#include "tests/velmor3/characters/SavedBytes.h"
#include "velmor3/camera/ZWQ3Camera.h"
#include "velmor3/characters/zvelmor3movement/ZWQ3MovementIds.h"

namespace vq::test {
namespace {

constexpr float kPi = 3.14159265f;

void ExpectNear(const ZVec3& a, const ZVec3& b, float tolerance, const char* what) {
  EXPECT_NEAR(a.x, b.x, tolerance) << what;
  EXPECT_NEAR(a.y, b.y, tolerance) << what;
  EXPECT_NEAR(a.z, b.z, tolerance) << what;
}

// The direction of an angle triple: the roll turns about the view direction itself, so it never
// moves it; pitch raises it, yaw turns it about the up axis.
TEST(CameraBaseAngles, DirectionOfAngles) {
  TestCameraMode mode(nullptr);
  const struct {
    float yaw, pitch, roll;
    ZVec3 expected;
  } kCases[] = {
      {0.0f, 0.0f, 0.0f, {0.0f, 0.0f, 1.0f}},
      {0.0f, 0.0f, 1.2f, {0.0f, 0.0f, 1.0f}},
      {0.0f, kPi / 2, 0.0f, {0.0f, 1.0f, 0.0f}},
      {0.0f, -kPi / 6, 0.7f, {0.0f, -0.5f, 0.8660254f}},
      {kPi, 0.0f, 0.0f, {0.0f, 0.0f, -1.0f}},
      {kPi / 2, 0.0f, 0.0f, {-1.0f, 0.0f, 0.0f}},
      {kPi / 2, kPi / 6, 2.0f, {-0.8660254f, 0.5f, 0.0f}},
  };
  for (const auto& c : kCases) {
    ZVec3 out;
    mode.AnglesToDirection(out, c.yaw, c.pitch, c.roll);
    ExpectNear(out, c.expected, 1e-5f, "AnglesToDirection");
    mode.m_fAngleYaw = c.yaw, mode.m_fAnglePitch = c.pitch, mode.m_fAngleRoll = c.roll;
    mode.GetDirection(out);
    ExpectNear(out, c.expected, 1e-5f, "GetDirection");
  }
}

// Saved games carry the angles and the pose offset; a stream of another channel carries
// nothing of the mode.
TEST(CameraBaseAngles, SaveAndLoad) {
  TestCameraMode saved(nullptr);
  saved.m_fAngleYaw = 0.25f, saved.m_fAnglePitch = -0.5f, saved.m_fAngleRoll = 1.5f;
  saved.m_vPoseOffset = ZVec3{1.0f, -20.0f, 3.0f};
  TestCameraMode loaded(nullptr);
  ASSERT_TRUE(LoadInto(loaded, SaveOf(saved, 1)));
  EXPECT_EQ(loaded.m_fAngleYaw, 0.25f);
  EXPECT_EQ(loaded.m_fAnglePitch, -0.5f);
  EXPECT_EQ(loaded.m_fAngleRoll, 1.5f);
  ExpectNear(loaded.m_vPoseOffset, saved.m_vPoseOffset, 0.0f, "pose offset");

  TestCameraMode other(nullptr);
  ASSERT_TRUE(LoadInto(other, SaveOf(saved, 0)));
  EXPECT_EQ(other.m_fAngleYaw, 0.0f);
  EXPECT_EQ(other.m_fAngleRoll, 0.0f);
  ExpectNear(other.m_vPoseOffset, ZVec3{0.0f, 0.0f, 0.0f}, 0.0f, "pose offset");
}

class CameraBaseTest : public PlayerTestScene {
 protected:
  CameraBaseTest() {
    player = MakePlayerOf(PlayerSetup{});
    if (player) gameData.data.SetPlayer(player, 0);
    EXPECT_EQ(ZWQ3CameraBase::GetPlayer(), player);
    ZMat3 identity;
    ZMat3::SetIdentity(identity);
    pCamera = MakeGameCamera("Cam", identity, ZVec3{0.0f, 0.0f, 0.0f});
    EXPECT_NE(pCamera, nullptr);
    cameraGeom = pCamera ? pCamera->GetOwnerGeom() : nullptr;
  }

  ScopedGameData gameData;
  ZVelmor3* player = nullptr;
  ZCAMERA* cameraGeom = nullptr;
  ZWQ3Camera* pCamera = nullptr;
};

// Every mode reaches the game camera that made it last, and through it the camera geom: the
// geom takes the transforms the modes write.
TEST_F(CameraBaseTest, ModesReachTheCameraAndItsGeom) {
  ASSERT_NE(pCamera, nullptr);
  ZMat3 identity;
  ZMat3::SetIdentity(identity);
  ZWQ3Camera* other = MakeGameCamera("Other", identity, ZVec3{0.0f, 0.0f, 0.0f});
  ASSERT_NE(other, nullptr);
  TestCameraMode first(other);
  EXPECT_EQ(ZWQ3CameraBase::s_pCamera, other);
  EXPECT_EQ(first.GetCameraGeom(), other->GetOwnerGeom());
  TestCameraMode mode(pCamera);
  EXPECT_EQ(ZWQ3CameraBase::s_pCamera, pCamera);
  EXPECT_EQ(first.GetCameraGeom(), cameraGeom);

  const ZVec3 from{10.0f, 20.0f, 30.0f}, to{10.0f, 20.0f, -70.0f};
  mode.LookAtFromGeom(from, to);
  ZMat3 matrix;
  ZVec3 position;
  cameraGeom->GetWorldTransform(matrix, position);
  ExpectNear(position, from, 1e-4f, "position");
  ExpectNear(matrix.row0, ZVec3{0.0f, 0.0f, -1.0f}, 1e-5f, "forward row");
  ExpectNear(matrix.row1, ZVec3{0.0f, 1.0f, 0.0f}, 1e-5f, "up row");

  ZMat3 turned;
  ZMat3::SetAxisAngle(turned, 0.5f, ZVec3{0.0f, 1.0f, 0.0f});
  mode.ApplyToCameraGeom(turned, ZVec3{1.0f, 2.0f, 3.0f});
  cameraGeom->GetWorldTransform(matrix, position);
  ExpectNear(position, ZVec3{1.0f, 2.0f, 3.0f}, 1e-4f, "position");
  ExpectNear(matrix.row0, turned.row0, 1e-5f, "forward row");
}

// The follow geom is the one the camera was told to follow, else the player; the look input is
// the player's turn rates, and nothing without a game camera.
TEST_F(CameraBaseTest, FollowGeomAndLookInput) {
  TestCameraMode mode(pCamera);
  EXPECT_EQ(mode.GetFollowGeom(), player);
  ZGEOM* box = MakeGeomOf(geomclass::ZCAMERA.classConstant, "Target");
  pCamera->SetFollowGeom(Ref(box));
  EXPECT_EQ(mode.GetFollowGeom(), box);

  player->m_fTurnSpeedH = 0.75f;
  player->m_fTurnSpeedV = -0.25f;
  ZVec2 look;
  mode.GetLookInput(look);
  EXPECT_EQ(look.x, 0.75f);
  EXPECT_EQ(look.y, -0.25f);
  ZWQ3CameraBase::s_pCamera = nullptr;
  mode.GetLookInput(look);
  EXPECT_EQ(look.x, 0.0f);
  EXPECT_EQ(look.y, 0.0f);
}

// The pose offset follows the stance call by call while the player walks: crouched its height
// eases toward -32, sneak-walking toward -12, x and z shrinking, 2.5 % a call; upright it
// shrinks by 4 % a call. Out of the walking state it neither changes nor moves the point.
TEST_F(CameraBaseTest, PoseOffsetEasesWithTheStance) {
  TestCameraMode mode(pCamera);
  const struct {
    const char* what;
    std::int32_t movement;
    std::int32_t stance;
    std::uint32_t state;
    ZVec3 expected;  // the offset after one call from (4, -20, 8)
  } kCases[] = {
      {"crouched", wq3movement::kPrimaryMove, ZVelmor3::kStanceCrouch, 0, {3.9f, -20.3f, 7.8f}},
      {"moving crouched", wq3movement::kPrimaryMove, ZVelmor3::kStanceCrouchMove, 0, {3.9f, -20.3f, 7.8f}},
      {"sneak-walking", wq3movement::kPrimaryMove, 0, ZPlayer::kStateSneaking, {3.9f, -19.8f, 7.8f}},
      {"sneak mode", wq3movement::kPrimaryMove, ZVelmor3::kStanceSneak, 0, {3.9f, -19.8f, 7.8f}},
      {"crouched sneak mode", wq3movement::kPrimaryMove, ZVelmor3::kStanceSneak | ZVelmor3::kStanceCrouchMove, 0,
       {3.9f, -20.3f, 7.8f}},
      {"upright", wq3movement::kPrimaryMove, 0, 0, {3.84f, -19.2f, 7.68f}},
      {"standing state", wq3movement::kStand, ZVelmor3::kStanceCrouch, 0, {4.0f, -20.0f, 8.0f}},
  };
  for (const auto& c : kCases) {
    player->SetMovementMode(c.movement);
    ASSERT_EQ(player->GetMovementModeId(), c.movement) << c.what;
    player->m_nStanceFlags = c.stance;
    player->SetStateFlags(c.state);
    mode.m_vPoseOffset = ZVec3{4.0f, -20.0f, 8.0f};
    ZVec3 point{100.0f, 200.0f, 300.0f};
    mode.ApplyPoseOffset(point);
    ExpectNear(mode.m_vPoseOffset, c.expected, 1e-4f, c.what);
    const bool applies = c.movement == wq3movement::kPrimaryMove;
    ZVec3 expectedPoint{100.0f, 200.0f, 300.0f};
    if (applies) ZVec3::AddTo(expectedPoint, c.expected);
    ExpectNear(point, expectedPoint, 1e-3f, c.what);
  }
}

// Crouching while walking: 2.5 % of the remaining height a call, whatever the frame time, so
// after n calls the height is -32 (1 - 0.975^n).
TEST_F(CameraBaseTest, CrouchedHeightAfterManyCalls) {
  TestCameraMode mode(pCamera);
  player->SetMovementMode(wq3movement::kPrimaryMove);
  player->m_nStanceFlags = ZVelmor3::kStanceCrouch;
  for (int n = 1; n <= 120; ++n) {
    ZVec3 point{0.0f, 0.0f, 0.0f};
    mode.ApplyPoseOffset(point);
    if (n == 1 || n == 30 || n == 120) {
      EXPECT_NEAR(mode.m_vPoseOffset.y, -32.0f * (1.0f - std::pow(0.975f, float(n))), 1e-3f) << n;
    }
  }
  // Standing up again, the whole offset shrinks toward zero.
  player->m_nStanceFlags = 0;
  const float before = mode.m_vPoseOffset.y;
  for (int n = 0; n < 10; ++n) {
    ZVec3 point{0.0f, 0.0f, 0.0f};
    mode.ApplyPoseOffset(point);
  }
  EXPECT_NEAR(mode.m_vPoseOffset.y, before * std::pow(0.96f, 10.0f), 1e-3f);
}

}  // namespace
}  // namespace vq::test
