// The positional view: placed by points, by a carrier geom, by a look-at geom, pulled in front
// of a wall between the carrier's point and what it looks at; the animation camera's cut list
// in the order its cuts are taken.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

#include "engine/geomsbase/kinds/ZCAMERA.h"
#include "engine/geomsextend/animation/controller/ActiveAnimation.h"
#include "engine/geomsextend/animation/skeleton/ZSkeletonPrim.h"
#include "tests/velmor3/camera/CameraModeTestScene.h"
#include "velmor3/camera/ZWQ3CameraPositional.h"

namespace vq {
namespace {

class PositionalTest : public test::CameraModeScene {};

TEST_F(PositionalTest, PlacedByPointsCarrierAndLookAtGeom) {
  Make();
  ZWQ3CameraPositional* positional = camera->m_pCameraPositional.get();
  ZGEOM* carrier = MakeChild("Carrier", root);
  ZGEOM* target = MakeChild("Target", root);
  ZMat3 identity;
  ZMat3::SetIdentity(identity);
  carrier->SetWorldTransform(identity, ZVec3{0.0f, 100.0f, 0.0f});
  target->SetWorldTransform(identity, ZVec3{0.0f, 100.0f, 400.0f});
  enum Set { Points, CarrierOnly, LookAtOnly, Both };
  const struct {
    Set set;
    ZVec3 position, forward;
  } kRows[] = {
      {Points, {10.0f, 20.0f, 30.0f}, {1.0f, 0.0f, 0.0f}},          // from the point toward the point
      {CarrierOnly, {10.0f, 120.0f, 30.0f}, {0.0f, 0.0f, 1.0f}},    // the carrier's rotation
      {LookAtOnly, {10.0f, 20.0f, 30.0f}, {-0.70710677f, 0.70710677f, 0.0f}},  // toward the geom's point
      {Both, {10.0f, 120.0f, 30.0f}, {0.0f, 0.0f, 1.0f}},
  };
  for (const auto& row : kRows) {
    SCOPED_TRACE(int(row.set));
    positional->m_rCarrier = row.set == CarrierOnly || row.set == Both ? Ref(carrier) : 0;
    positional->m_rLookAtGeom = row.set == LookAtOnly || row.set == Both ? Ref(target) : 0;
    positional->m_vPos = ZVec3{10.0f, 20.0f, 30.0f};
    // As a world point (Points), or in the look-at geom's frame.
    positional->m_vLookAt = row.set == Points ? ZVec3{110.0f, 20.0f, 30.0f}
                            : row.set == Both ? ZVec3{10.0f, 20.0f, 30.0f}
                                              : ZVec3{-50.0f, -20.0f, -370.0f};
    ZMat3 matrix;
    ZVec3 position;
    positional->GetMatrixAndPosition(matrix, position);
    EXPECT_NEAR(ZVec3::Distance(position, row.position), 0.0f, 1e-3f);
    EXPECT_GT(ZVec3::Dot(matrix.row0, row.forward), 0.9999f);
  }
  // A wall between the carrier's point and the look-at point: the camera comes in front of it
  // (by the collision radius), the view unchanged; without a carrier there is no collision.
  AddBox(ZVec3{10.0f, 120.0f, 200.0f}, ZVec3{200.0f, 200.0f, 10.0f});
  ZMat3 matrix;
  ZVec3 position;
  positional->m_rCarrier = Ref(carrier);
  positional->GetMatrixAndPosition(matrix, position);
  EXPECT_NEAR(position.z, 210.0f + 15.0f, 0.5f);
  positional->m_rCarrier = 0;
  positional->GetMatrixAndPosition(matrix, position);
  EXPECT_NEAR(position.z, 30.0f, 1e-3f);
}

// Cuts are kept smallest frame last; of equal frames the one added last is taken first; a
// sixth is refused.
TEST_F(PositionalTest, AnimationCameraCutsAreTakenByFrame) {
  ZWQ3AnimCameraCuts cuts;
  const struct {
    float frame;
    std::int32_t kind;
  } kAdded[] = {{40.0f, 8}, {10.0f, 7}, {25.0f, 8}, {10.0f, 8}, {60.0f, 7}};
  for (const auto& cut : kAdded) EXPECT_TRUE(cuts.Add(cut.frame, cut.kind));
  EXPECT_FALSE(cuts.Add(5.0f, 7));
  const float frames[] = {60.0f, 40.0f, 25.0f, 10.0f, 10.0f};
  const std::int32_t kinds[] = {7, 8, 8, 7, 8};
  ASSERT_EQ(cuts.count, 5);
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(cuts.frames[i], frames[i]) << i;
    EXPECT_EQ(cuts.kinds[i], kinds[i]) << i;
  }
}

}  // namespace
}  // namespace vq
namespace vq {
namespace {

// An animation camera with cuts at frames 10 (follow) and 40 (freeze): frozen before 10, on
// the camera bone (moving with the character) from 10, frozen where it was from 40. The camera
// bone is the one the character's skeleton names for it (here his head bone), not his bone of
// that number. The character stays drawn by the camera while it rides him; leaving the mode
// stops the animation camera and lets him go.
TEST_F(PositionalTest, AnimationCameraFollowsTheBoneFromItsCutAndFreezesAtTheNext) {
  Make();
  auto* skeleton = const_cast<ZSkeletonPrim*>(player->GetSkeleton());
  ASSERT_NE(skeleton, nullptr);
  const int head = skeleton->ChannelBone(5);
  ASSERT_GE(head, 0);
  ASSERT_NE(head, ZWQ3CameraPositional::kCameraBone);
  skeleton->channelTable[ZWQ3CameraPositional::kCameraBone] = std::uint8_t(head);
  Animation::ActiveAnimation animation;
  camera->StartAnimCamera(player, &animation);
  ASSERT_EQ(camera->GetCurrentMode(), WQ3CAM_POSITIONAL);
  EXPECT_EQ(camera->m_pAnimCameraGeom, Ref(player));
  ZCAMERA* lens = camera->GetCameraGeom();
  ASSERT_NE(lens, nullptr);
  EXPECT_EQ(lens->GetAlwaysDrawCount(), 1);
  EXPECT_EQ(lens->GetAlwaysDrawGeom(0), Ref(player));
  ZWQ3CameraPositional* positional = camera->m_pCameraPositional.get();
  EXPECT_EQ(positional->m_nBone, ZWQ3CameraPositional::kCameraBone);
  camera->m_AnimCameraCuts.count = 0;
  camera->m_AnimCameraCuts.Add(40.0f, ZWQ3CameraPositional::kCutFreeze);
  camera->m_AnimCameraCuts.Add(10.0f, ZWQ3CameraPositional::kCutFollow);
  ZMat3 bone;
  ZVec3 boneAt, numbered;
  ASSERT_TRUE(player->GetBoneTransform(head, bone, boneAt));
  ASSERT_TRUE(player->GetBoneTransform(ZWQ3CameraPositional::kCameraBone, bone, numbered));
  ASSERT_GT(std::fabs(numbered.x - boneAt.x) + std::fabs(numbered.y - boneAt.y), 1.0f);

  ZMat3 identity;
  ZMat3::SetIdentity(identity);
  const struct {
    float frame;
    float playerX;
    bool following;
    float cameraX;  // relative to the bone's x in the player's frame
    int cutsLeft;
  } kSteps[] = {
      {5.0f, 0.0f, false, -1.0f, 2},  // -1: not yet on the bone
      {10.0f, 0.0f, true, 0.0f, 1},
      {20.0f, 100.0f, true, 100.0f, 1},
      {40.0f, 200.0f, false, 100.0f, 0},  // frozen where frame 20 left it
      {50.0f, 300.0f, false, 100.0f, 0},
  };
  for (const auto& step : kSteps) {
    SCOPED_TRACE(step.frame);
    animation.m_fFrame = step.frame;
    player->ZGEOM::SetWorldTransform(identity, ZVec3{step.playerX, 0.0f, 0.0f});
    ZMat3 matrix;
    ZVec3 position;
    positional->GetMatrixAndPosition(matrix, position);
    EXPECT_EQ(positional->m_bFollowBone, step.following);
    EXPECT_EQ(camera->m_AnimCameraCuts.count, step.cutsLeft);
    if (step.cameraX >= 0.0f) {
      EXPECT_NEAR(position.x, boneAt.x + step.cameraX, 1e-3f);
      EXPECT_NEAR(position.y, boneAt.y, 1e-3f);
    }
  }
  camera->PopCameraMode(WQ3CAM_POSITIONAL);
  EXPECT_EQ(camera->m_pAnimCameraGeom, 0u);
  EXPECT_EQ(lens->GetAlwaysDrawCount(), 0);
  EXPECT_EQ(camera->m_iAnimCameraAnim, 0);
  EXPECT_EQ(positional->m_pAnimation, nullptr);
}

}  // namespace
}  // namespace vq
