// Locomotion states: a dead actor's program and walker, the full-body state's last root motion,
// and the idle state after a route.
#include <gtest/gtest.h>

#include "engine/geomsextend/actor/LocomotionStates.h"
#include "engine/geomsextend/registry/ZCharacterRegistrations.h"
#include "engine/navigation/ZHumanBoid.h"
#include "tests/engine/geomsextend/actor/ActorTestScene.h"

namespace vq {
namespace {

using test::ActorTest;
using test::RecordingActor;

class LocomotionTest : public ActorTest {};

TEST_F(LocomotionTest, ADeadActorsProgramIsDeadAndItsWalkerStaysStopped) {
  const int n = WalkingMoveSet();
  RecordingActor* a = MakeActor();
  a->ApplyMoveSet(n, 1, false);
  a->m_pBaseGeom->m_Flags |= ZActor::kRecordInView;
  ASSERT_EQ(a->RequestPathTo(ZVec3{0.0f, 0.0f, 500.0f}, nullptr), 2);
  for (int frame = 0; frame < 10; ++frame) Tick(a, 1.0f / 30.0f);
  EXPECT_EQ(a->m_Action0, ZActor::kProgramFollowPath);
  a->Kill();
  EXPECT_FALSE(a->HasRoute());
  EXPECT_EQ(a->Count(charmsg::PATHCANCELED.Id()), 1);
  for (int frame = 0; frame < 5; ++frame) {
    a->GetBoid()->SetMode(ZHumanBoid::kModeFollowing);  // whatever sets it otherwise
    Tick(a, 1.0f / 30.0f);
    EXPECT_EQ(a->m_Action0, ZActor::kProgramDead);
    EXPECT_EQ(a->GetBoid()->GetMode(), ZHumanBoid::kModeStopped);
  }
  // Revived: standing.
  a->EnsureAliveUnlessDown();
  Tick(a, 1.0f / 30.0f);
  EXPECT_EQ(a->m_Action0, ZActor::kProgramIdle);
  EXPECT_EQ(a->GetBoid()->GetMode(), ZHumanBoid::kModeStanding);
}

TEST_F(LocomotionTest, LeavingTheFullBodyStateAppliesTheLastRootMotionOnce) {
  RecordingActor* a = MakeActor(ZVec3{0.0f, 0.0f, 100.0f});
  Locomotion::ZState* full = Locomotion::GetState(ZActor::kProgramFullBody);
  ASSERT_NE(full, nullptr);
  EXPECT_FALSE(full->Enter(*a, false));  // never takes over early
  full->Enter(*a, true);
  EXPECT_TRUE(a->m_Mask1 & ZActor::kMask1FullBody);
  a->m_RootDeltaPosition = ZVec3{0.0f, 0.0f, 5.0f};
  ZActor::s_bFullUpdate = false;
  full->Update(*a, 0.1f);  // no full update: the body stays
  EXPECT_FLOAT_EQ(a->GetActorPosition().z, 100.0f);
  EXPECT_FALSE(full->Exit(*a, false));
  EXPECT_TRUE(full->Exit(*a, true));
  EXPECT_FLOAT_EQ(a->GetActorPosition().z, 105.0f);
  EXPECT_FLOAT_EQ(a->GetBoid()->GetPosition().z, 105.0f);
  EXPECT_FALSE(a->m_Mask1 & ZActor::kMask1FullBody);
  EXPECT_FALSE(ZActor::s_bFullUpdate);

  // A root-motion animation asks for the full-body program.
  a->PlayAnimationDefault(AnimByName("StartWalk"), 0);
  EXPECT_EQ(a->GetDesiredProgram(), ZActor::kProgramFullBody);
  a->SynchroniseProgram();
  EXPECT_EQ(a->m_Action0, ZActor::kProgramFullBody);
  EXPECT_TRUE(a->m_Mask1 & ZActor::kMask1FullBody);
}

TEST_F(LocomotionTest, TheSpecialLinkNeverTakesOverNorFinishes) {
  RecordingActor* a = MakeActor();
  Locomotion::ZState* link = Locomotion::GetState(ZActor::kProgramSpecialLink);
  EXPECT_FALSE(link->Enter(*a, false));
  EXPECT_FALSE(link->Enter(*a, true));
  EXPECT_FALSE(link->Exit(*a, false));
  EXPECT_TRUE(link->Exit(*a, true));
  EXPECT_EQ(Locomotion::GetState(6), nullptr);
  EXPECT_EQ(Locomotion::GetState(255), nullptr);
}

}  // namespace
}  // namespace vq
