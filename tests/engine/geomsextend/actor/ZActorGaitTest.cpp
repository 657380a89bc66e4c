// The gait: braking for the end of a segment, the bound on mode switches in one update, turn
// transitions started only near the cycle's speed, and a walk from standing to standing.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/geomsextend/actor/LocomotionStates.h"
#include "engine/geomsextend/animation/controller/ActiveAnimation.h"
#include "engine/geomsextend/registry/ZCharacterRegistrations.h"
#include "engine/boids/ZHumanBoid.h"
#include "tests/engine/geomsextend/actor/ActorTestScene.h"

namespace vq {
namespace {

using test::ActorTest;
using test::RecordingActor;

class ActorGaitTest : public ActorTest {
 protected:
  // The walking move set with a quarter turn right on the move (1 -> 1) as transition 2.
  int TurningMoveSet() {
    const int n = WalkingMoveSet();
    ZMoveSet* set = ZActorMoveSets::GetMoveSet(n);
    set->m_nTransitions = 3;
    ZActorMoveSets::AddMoveSetTransition(&set->m_Transitions[2], 1, 1, "TurnRight", 1.0f, 0.0f);
    return n;
  }
  // One gait step of `t` seconds facing along z, after the walkers' step.
  void Step(ZActor* a, float t) {
    ZBoidList::Scene()->UpdateAll(t);
    ZVec3 walker, facing;
    ZMat3 m;
    ZVec3 p;
    a->GetActorTransform(m, p);
    a->UpdatePathMovement(p, m.row0, walker, facing, true, t);
  }
};

TEST_F(ActorGaitTest, TheWalkerBrakesForTheEndOfItsSegmentOnlyWhenItStopsThere) {
  struct Case {
    float endSpeed;
    float speedAfter;
    float travelled;
  };
  // Gait speed 200 (the walk's 100 x 2); at 200 with 40 to go the walker needs 500 a second
  // squared, more than the allowed 200 x 200 / 127: it brakes, 0.1 s takes it to 150.
  const Case cases[] = {{0.0f, 150.0f, 17.5f}, {100.0f, 200.0f, 20.0f}};
  for (const Case& c : cases) {
    const int n = WalkingMoveSet();
    RecordingActor* a = MakeActor();
    a->SetMoveSpeedMultiplier(2.0f);
    ZHumanBoid& walker = *a->GetBoid();
    // The steering point stands at the route's end, 40 ahead of the body.
    walker.SetPosition(ZVec3{0.0f, 0.0f, 40.0f});
    walker.m_eState = ZBoid::kSteering;
    walker.m_ActualSpeed = 200.0f;
    walker.m_fEndSpeed = c.endSpeed;
    a->ApplyMoveSet(n, 1, false);
    ASSERT_EQ(a->GetGaitMode(), ZActor::kGaitMoving);
    walker.SetSpeed(200.0f);
    Step(a, 0.1f);
    EXPECT_NEAR(walker.m_fSpeed, c.speedAfter, 1e-3f) << c.endSpeed;
    EXPECT_NEAR(walker.GetTracker().z, c.travelled, 1e-3f) << c.endSpeed;
    EXPECT_NEAR(a->GetActorPosition().z, c.travelled, 1e-3f) << c.endSpeed;
    EXPECT_FLOAT_EQ(walker.m_fMaxSpeed, 200.0f);
  }
}

TEST_F(ActorGaitTest, AnEleventhModeSwitchInOneUpdateClearsTheGait) {
  const int n = WalkingMoveSet();
  RecordingActor* a = MakeActor();
  a->ApplyMoveSet(n, 1, false);
  ZActor::GaitContext c;
  c.set = ZActorMoveSets::GetMoveSet(n);
  c.reentries = 9;
  a->SetGaitMode(c, ZActor::kGaitStanding, 0);
  EXPECT_EQ(a->GetGaitMode(), ZActor::kGaitStanding);
  c.reentries = 10;
  a->SetGaitMode(c, ZActor::kGaitStanding, 0);
  EXPECT_EQ(a->GetGaitMode(), ZActor::kGaitNone);
  EXPECT_EQ(a->m_pGaitAnimation, nullptr);
  EXPECT_EQ(a->m_ChosenCycle, 255);
}

TEST_F(ActorGaitTest, ATurnOnTheMoveStartsOnlyNearTheCyclesSpeed) {
  const int n = TurningMoveSet();
  struct Case {
    float speed;
    float path[2];
    bool starts;
  };
  const Case cases[] = {
      {100.0f, {1.0f, 0.0f}, true},    // a right angle at the walk's speed
      {200.0f, {1.0f, 0.0f}, false},   // twice as fast
      {40.0f, {1.0f, 0.0f}, false},    // too slow
      {100.0f, {0.0f, 1.0f}, false},   // no change of direction
      {100.0f, {-1.0f, 0.0f}, false},  // the move set turns only to the right
  };
  for (const Case& k : cases) {
    RecordingActor* a = MakeActor();
    a->ApplyMoveSet(n, 1, false);
    ZHumanBoid& walker = *a->GetBoid();
    walker.m_eState = ZBoid::kSteering;
    walker.SetNextWaypoint(ZVec3{0.0f, 0.0f, 100.0f}, ZVec3{0.0f, 0.0f, 0.0f}, 0.0f, true);
    walker.SetNextWaypoint(ZVec3{0.0f, 0.0f, 100.0f}, ZVec3{0.0f, 0.0f, 0.0f}, 0.0f, true);
    ASSERT_EQ(walker.GetArrivalState(), ZHumanBoid::kKeepGoing);
    a->m_GaitWord = ZActor::kGaitMoving;
    a->m_ChosenCycle = 1;
    ZActor::GaitContext c;
    c.set = ZActorMoveSets::GetMoveSet(n);
    c.moving = true;
    c.currentSpeed = k.speed;
    c.pathDirection[0] = k.path[0];
    c.pathDirection[1] = k.path[1];
    EXPECT_EQ(a->TryStartTurn(c), k.starts) << k.speed << " " << k.path[0];
    if (k.starts) {
      EXPECT_EQ(a->GetGaitMode(), ZActor::kGaitTransition);
      EXPECT_EQ(a->m_pGaitAnimation, AnimByName("TurnRight"));
      EXPECT_NE(a->GetTransitionChannel(), nullptr);
    }
  }
}

TEST_F(ActorGaitTest, AWalkStartsWithItsTransitionAndStopsOnTheSpot) {
  const int n = WalkingMoveSet();
  RecordingActor* a = MakeActor();
  a->ApplyMoveSet(n, 1, false);
  ZHumanBoid& walker = *a->GetBoid();
  walker.m_eState = ZBoid::kSteering;
  walker.SetNextWaypoint(ZVec3{0.0f, 0.0f, 400.0f}, ZVec3{0.0f, 0.0f, 0.0f}, 0.0f, true);
  walker.SetNextWaypoint(ZVec3{0.0f, 0.0f, 400.0f}, ZVec3{0.0f, 0.0f, 0.0f}, 0.0f, true);
  bool started = false, cycled = false, stopped = false;
  for (int frame = 0; frame < 600 && !(stopped && a->GetGaitMode() == ZActor::kGaitStanding &&
                                       walker.GetRemainingDistance() <= 0.5f);
       ++frame) {
    a->UpdateAnimation(1.0f / 30.0f);
    Step(a, 1.0f / 30.0f);
    started = started || a->m_pGaitAnimation == AnimByName("StartWalk");
    cycled = cycled || (started && a->m_pGaitAnimation == AnimByName("Walk"));
    stopped = stopped || (cycled && a->m_pGaitAnimation == AnimByName("StopWalk"));
  }
  EXPECT_TRUE(started);
  EXPECT_TRUE(cycled);
  EXPECT_TRUE(stopped);
  EXPECT_LE(walker.GetRemainingDistance(), 0.5f);
  EXPECT_NEAR(a->GetActorPosition().z, 400.0f, 1.0f);
  EXPECT_NEAR(a->GetActorPosition().x, 0.0f, 1e-3f);
  EXPECT_EQ(a->GetGaitMode(), ZActor::kGaitStanding);
}

// An actor in view whose route turns after a short first leg: however near that first
// waypoint is (25 and less is too short for the straight start transition), it sets off and
// walks the route to its end.
TEST_F(ActorGaitTest, AShortFirstLegStillStartsTheWalk) {
  for (float first : {5.0f, 20.0f, 25.0f, 40.0f}) {
    SCOPED_TRACE(first);
    const int n = WalkingMoveSet();
    RecordingActor* a = MakeActor();
    a->ApplyMoveSet(n, 1, false);
    a->m_pBaseGeom->m_Flags |= ZActor::kRecordInView;
    a->m_Mask1 &= ~(ZActor::kMask1PathDoneMsgSent | ZActor::kMask1PathNotifyMsgSent);
    GiveRoute(a, {ZVec3{0.0f, 0.0f, 0.0f}, ZVec3{0.0f, 0.0f, first}, ZVec3{300.0f, 0.0f, first}});
    a->m_vEndPos = ZVec3{300.0f, 0.0f, first};
    a->BuildProgram();
    a->m_Action0 = ZActor::kProgramFollowPath;
    Locomotion::GetState(ZActor::kProgramFollowPath)->Enter(*a, true);
    ++a->m_iQuePos;
    ASSERT_FLOAT_EQ(a->GetBoid()->GetCurrentWaypoint().position.z, first);
    for (int frame = 0; frame < 900 && a->HasRoute(); ++frame) Tick(a, 1.0f / 30.0f);
    EXPECT_EQ(a->Count(charmsg::PATHFINISHED.Id()), 1);
    EXPECT_NEAR(a->GetActorPosition().x, 300.0f, 1.0f);
    EXPECT_NEAR(a->GetActorPosition().z, first, 1.0f);
  }
}

}  // namespace
}  // namespace vq

namespace vq {
namespace {

TEST_F(ActorGaitTest, TheWalkLookFollowsTheRouteWithItsSlopeLimited) {
  RecordingActor* a = MakeActor();
  ZActor::GaitContext c;
  c.gaitSpeed = 150.0f;
  const ZVec3 here{0.0f, 0.0f, 0.0f};
  // Without a route the head is left alone.
  a->m_vHeadTarget = ZVec3{1.0f, 2.0f, 3.0f};
  a->UpdateWalkLook(c, here, ZVec3{0.0f, 0.0f, 1000.0f}, 0.1f);
  EXPECT_FLOAT_EQ(a->m_vHeadTarget.z, 3.0f);
  GiveRoute(a, {here, ZVec3{0.0f, 0.0f, 1000.0f}});
  struct Case {
    float targetY;
    float slope;  // of the look: its vertical over its horizontal part
  };
  // The head is 180 above the origin; looks up are held to 0.2, down to -0.4.
  const Case cases[] = {{800.0f, 0.2f}, {-900.0f, -0.4f}, {280.0f, 0.1f}};
  for (const Case& k : cases) {
    a->UpdateWalkLook(c, here, ZVec3{0.0f, k.targetY, 1000.0f}, 0.1f);
    const ZVec3& t = a->m_vHeadTarget;
    EXPECT_NEAR((t.y - 180.0f) / t.z, k.slope, 1e-4f) << k.targetY;
    EXPECT_NEAR(std::sqrt(t.z * t.z + (t.y - 180.0f) * (t.y - 180.0f)), 1000.0f, 0.05f);
  }
}

}  // namespace
}  // namespace vq
