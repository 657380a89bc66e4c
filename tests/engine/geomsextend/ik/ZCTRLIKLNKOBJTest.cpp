#include <gtest/gtest.h>

#include "engine/eventsbase/vision/ZCheckVisible.h"
#include "engine/geomsbase/classes/ZSceneGeomClasses.h"
#include "engine/geomsbase/groups/ZLIST.h"
#include "engine/geomsextend/ik/ZCTRLIKLNKOBJ.h"
#include "engine/geomsextend/ik/ZCharacterActionUsers.h"
#include "tests/engine/geomsextend/ik/IKTestScene.h"

namespace vq {
namespace {

using test::IKTest;
using test::TestCharacter;

// Without a render entry the bones hold no pose: the view point is 170 above the origin,
// looking along the object's -z, and the head position is the box centre.
TEST_F(IKTest, ViewPointWithoutRenderEntry) {
  renderer.reset();
  ZMat3 turn;
  ZMat3::SetAxisAngle(turn, 1.5707964f, ZVec3{0.0f, 1.0f, 0.0f});
  const ZVec3 at{10.0f, 2.0f, 20.0f};
  ZCTRLIKLNKOBJ* body = static_cast<ZCTRLIKLNKOBJ*>(MakeIK(ZCTRLIKLNKOBJ::kClassConstant, &turn, &at));
  ASSERT_EQ(body->GetRenderEntry(), nullptr);
  EXPECT_EQ(body->GetControllerType(), 1);
  EXPECT_EQ(body->GetLightReceived(), 1.0f);
  ZVec3 position, direction;
  body->GetViewPoint(position, direction);
  EXPECT_NEAR(position.x, 10.0f, 1e-4f);
  EXPECT_NEAR(position.y, 172.0f, 1e-4f);
  EXPECT_NEAR(position.z, 20.0f, 1e-4f);
  ZVec3 ahead{0.0f, 0.0f, -1.0f};
  ZMat3::RotateVec(ahead, ahead, turn);
  EXPECT_NEAR(direction.x, ahead.x, 1e-5f);
  EXPECT_NEAR(direction.z, ahead.z, 1e-5f);
  ZVec3 head;
  EXPECT_FALSE(body->GetHeadPosition(head));
  ZVec3 centre = body->GetBaseGeom()->GetCenter();
  body->GetBaseGeom()->LocalToWorldPoint(centre);
  EXPECT_NEAR(head.y, centre.y, 1e-4f);
  EXPECT_NEAR(head.x, centre.x, 1e-4f);
}

// With a render entry the view point sits 10 above the head bone; a down object of
// controller type 1 has its head 10 above its pelvis, one of another type keeps the head bone.
TEST_F(IKTest, HeadPositionFollowsTheBones) {
  const ZVec3 at{0.0f, 0.0f, 40.0f};
  ZMat3 identity;
  ZMat3::SetIdentity(identity);
  TestCharacter* body = static_cast<TestCharacter*>(MakeIK(test::kTestCharacterConstant, &identity, &at));
  ASSERT_NE(body->GetRenderEntry(), nullptr);
  // As a drawn frame leaves them: the rest pose.
  ZBones::ComposeDefaultPose(*body->GetSkeleton(), body->GetRenderBoneSet());
  ZMat3 rotation;
  ZVec3 headBone, pelvisBone;
  ASSERT_TRUE(body->GetBoneTransform(body->GetHeadBone(), rotation, headBone));
  ASSERT_TRUE(body->GetBoneTransform(body->GetPelvisBone(), rotation, pelvisBone));
  ASSERT_NE(headBone.y, pelvisBone.y);

  ZVec3 position, direction;
  body->GetViewPoint(position, direction);
  EXPECT_NEAR(position.y, headBone.y + 10.0f, 1e-4f);
  EXPECT_NEAR(position.z, headBone.z + 40.0f, 1e-4f);

  struct Case {
    bool down;
    std::int32_t controller;
    float expectedY;
  } cases[] = {{false, 1, headBone.y}, {true, 1, pelvisBone.y + 10.0f}, {true, 2, headBone.y}};
  for (const Case& c : cases) {
    body->down = c.down;
    body->SetControllerType(c.controller);
    ZVec3 head;
    EXPECT_TRUE(body->GetHeadPosition(head));
    EXPECT_NEAR(head.y, c.expectedY, 1e-4f) << c.down << " " << c.controller;
    EXPECT_NEAR(head.z, (c.expectedY == headBone.y ? headBone.z : pelvisBone.z) + 40.0f, 1e-4f);
  }
}

// The IK scene with room in its event buffer for the level's vision event.
class IKVisionTest : public IKTest {
 protected:
  IKVisionTest() : IKTest(0x10000) {}
};

// A guard, drawn in its rest pose, with the level's vision: whichever way he is turned, he
// sees a body standing a few metres before his face and not one standing as far behind his
// back. (A character's face is its local -z.)
TEST_F(IKVisionTest, AGuardSeesWhatStandsBeforeHimAndNotWhatStandsBehind) {
  const ZVec3 at{100.0f, 0.0f, 50.0f};
  TestCharacter* guard = static_cast<TestCharacter*>(MakeIK(test::kTestCharacterConstant, nullptr, &at));
  ASSERT_NE(guard->GetRenderEntry(), nullptr);
  ZBones::ComposeDefaultPose(*guard->GetSkeleton(), guard->GetRenderBoneSet());
  LinkCheckVisible();
  auto* list = static_cast<ZLIST*>(MakeGeomOf(geomclass::ZLIST.classConstant, "Vision"));
  root->AddChild(list->GetBaseGeom(), 0);
  ASSERT_TRUE(list->RunInitStages());
  ZEventBase* event = FindRoutClass(GetRoutClassRegistry(), "CheckVisible")->Create();
  ASSERT_TRUE(list->AttachEvent(event));
  auto* vision = static_cast<ZCheckVisible*>(AdvanceEventToStage(event, 5, true));
  ASSERT_NE(vision, nullptr);
  vision->SetGridExtent(ZVec3{-2000.0f, -100.0f, -2000.0f}, ZVec3{2000.0f, 400.0f, 2000.0f});
  ASSERT_GE(vision->AddSeer(guard, kSeeableBody), 0);
  ASSERT_TRUE(vision->GetSeerEntry(vision->FindSeer(guard)).lFlag & kSeerControlledIK);
  TestGeom* before = MakeChild("Before", root);
  TestGeom* behind = MakeChild("Behind", root);

  for (float yaw : {0.0f, 1.5707964f, 3.1415927f, 4.712389f}) {
    SCOPED_TRACE(yaw);
    ZMat3 turn;
    ZMat3::SetAxisAngle(turn, yaw, ZVec3{0.0f, 1.0f, 0.0f});
    hero->SetMatrixAndPosition(turn, at);
    ZVec3 face{0.0f, 0.0f, -1.0f};
    ZMat3::RotateVec(face, face, turn);
    ZVec3 head;
    ASSERT_TRUE(guard->GetHeadPosition(head));
    for (auto [geom, side] : {std::pair{before, 400.0f}, std::pair{behind, -400.0f}}) {
      const ZVec3 p{head.x + face.x * side, head.y, head.z + face.z * side};
      geom->GetBaseGeom()->SetPosition(p);
      std::uint8_t index = vision->FindSeeable(geom);
      if (index == ZCheckVisible::kNone) {
        ASSERT_NE(vision->AddSeeable(geom, p, kSeeableBody), ZCheckVisible::kNone);
      } else {
        vision->RemoveSeeable(index);
        ASSERT_NE(vision->AddSeeable(geom, p, kSeeableBody), ZCheckVisible::kNone);
      }
    }
    vision->RequestFullPass(guard);
    for (int frame = 0; frame < 90; ++frame) {
      scene->now += 17;
      scene->EventLists().Walk(scene->now, false, nullptr);
    }
    EXPECT_TRUE(vision->CanSee(guard, before));
    EXPECT_FALSE(vision->CanSee(guard, behind));
  }
}

// Object actions reach a controlled character through the framework's answers, with the
// action's event handle; any other geom uses nothing.
TEST_F(IKTest, ObjectActionsAskAndHandActionsToTheControlledCharacter) {
  ZMat3 identity;
  ZMat3::SetIdentity(identity);
  const ZVec3 at{0.0f, 0.0f, 0.0f};
  auto* body = static_cast<TestCharacter*>(MakeIK(test::kTestCharacterConstant, &identity, &at));
  ZGEOM* plain = MakeIK(ZIKLNKOBJ::kClassConstant, &identity, &at);
  ZCharacterActionUsers users;
  body->canUse = true;
  EXPECT_TRUE(users.CanUseGeomAction(body, 0x123456));
  body->canUse = false;
  EXPECT_FALSE(users.CanUseGeomAction(body, 0x123456));
  EXPECT_EQ(body->asked, (std::vector<std::array<std::uint32_t, 4>>{{0x123456, 0, 0, 0}, {0x123456, 0, 0, 0}}));
  users.UseGeomAction(body, 0x654321);
  EXPECT_EQ(body->used, std::vector<std::uint32_t>{0x654321});
  EXPECT_FALSE(users.CanUseGeomAction(plain, 1));
  users.UseGeomAction(plain, 1);
  EXPECT_FALSE(users.CanUseGeomAction(nullptr, 1));
  EXPECT_EQ(body->used.size(), 1u);
}

}  // namespace
}  // namespace vq
