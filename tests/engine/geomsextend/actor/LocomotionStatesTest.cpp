// Locomotion states: a dead actor's program and walker, the full-body state's last root motion,
// the follow-path frame with a walker whose answers never end its loop, the idle state after a
// route, and the links of a route: waiting in the special-link state, or crossed by a state the
// game installs and maps its links to.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "engine/geomsextend/actor/LocomotionStates.h"
#include "engine/geomsextend/registry/ZCharacterRegistrations.h"
#include "engine/boids/ZHumanBoid.h"
#include "engine/navigation/pf4/ZInterface.h"
#include "tests/engine/geomsextend/actor/ActorTestScene.h"
#include "tests/support/VqTestSupport.h"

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
    a->GetBoid()->m_eState = ZBoid::kSteering;  // whatever sets it otherwise
    Tick(a, 1.0f / 30.0f);
    EXPECT_EQ(a->m_Action0, ZActor::kProgramDead);
    EXPECT_EQ(a->GetBoid()->m_eState, ZBoid::kNotPushed);
  }
  // Revived: standing.
  a->EnsureAliveUnlessDown();
  Tick(a, 1.0f / 30.0f);
  EXPECT_EQ(a->m_Action0, ZActor::kProgramIdle);
  EXPECT_EQ(a->GetBoid()->m_eState, ZBoid::kConstructed);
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
  EXPECT_FLOAT_EQ(a->GetBoid()->GetTracker().z, 105.0f);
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

// An actor out of view walks its route with the simple step, a frame's travel at a time, and
// may end a frame within 0.5 of a waypoint on the way (short of it, or on it after passing the
// one before). That is not the end of its segment: it walks on and finishes at the route's end.
// The offsets move the waypoints through one frame's travel, so some frame ends near each.
TEST_F(LocomotionTest, AnActorOutOfViewWalksPastTheWaypointsOnItsWay) {
  for (int step = 0; step <= 12; ++step) {
    const float offset = 0.5f * float(step);
    SCOPED_TRACE(offset);
    RecordingActor* a = MakeActor();
    a->m_Mask1 &= ~(ZActor::kMask1PathDoneMsgSent | ZActor::kMask1PathNotifyMsgSent);
    std::vector<ZVec3> points;
    for (float z : {0.0f, 100.0f + offset, 200.0f + offset, 300.0f + offset, 400.0f}) points.push_back(ZVec3{0.0f, 0.0f, z});
    GiveRoute(a, points);
    a->m_vEndPos = ZVec3{0.0f, 0.0f, 400.0f};
    a->BuildProgram();
    a->m_Action0 = ZActor::kProgramFollowPath;
    Locomotion::GetState(ZActor::kProgramFollowPath)->Enter(*a, true);
    ++a->m_iQuePos;
    ASSERT_FALSE(a->m_pBaseGeom->m_Flags & ZActor::kRecordInView);
    for (int frame = 0; frame < 300 && a->HasRoute(); ++frame) Tick(a, 1.0f / 30.0f);
    EXPECT_FALSE(a->HasRoute()) << "stands with its route open at z " << a->GetActorPosition().z;
    EXPECT_EQ(a->Count(charmsg::PATHFINISHED.Id()), 1);
    EXPECT_NEAR(a->GetActorPosition().z, 400.0f, 0.5f);
  }
}

// A link state of the game's: entered when the stretch before the link is walked, it carries
// the actor across at once (to the link's last waypoint), and is finished from then on.
class CrossLinkState final : public Locomotion::ZState {
 public:
  void Update(ZActor&, float) override { ++updates; }
  bool Enter(ZActor& actor, bool force) override {
    if (!force) return false;
    ++entered;
    const ZActor::ProgramEntry& e = actor.GetProgramEntry(actor.m_iQuePos + 1);
    ZVec3 across;
    actor.GetPath().GetWaypointPosition(e.m_EndIndex, across);
    // The walker's agent goes over to the link's far side: it is registered there afresh.
    actor.GetPathSystem()->RemoveAgent(actor.m_PathObject);
    actor.GetBoid()->PlaceAt(across);
    actor.SetWorldPosition(across);
    return true;
  }
  bool Exit(ZActor&, bool) override { return true; }
  int entered = 0;
  int updates = 0;
};

class LocomotionLinkTest : public ActorTest {
 protected:
  LocomotionLinkTest() {
    // The floor cut across at z 280 .. 320, and a link (a door) of flag 6 over the cut.
    ZNavMeshSource source;
    source.m_Graphs.resize(2);
    source.m_Graphs[0].m_Polygons.push_back({{{-2000, 0, -2000}, {2000, 0, -2000}, {2000, 0, 280}, {-2000, 0, 280}}});
    source.m_Graphs[1].m_Polygons.push_back({{{-2000, 0, 320}, {2000, 0, 320}, {2000, 0, 2000}, {-2000, 0, 2000}}});
    ZNavMeshSource::Door door;
    door.m_vA = ZVec3{0.0f, 0.0f, 270.0f};
    door.m_vB = ZVec3{0.0f, 0.0f, 330.0f};
    door.m_Flags = 6;
    source.m_Doors.push_back(door);
    UseNavigation(source);
  }
  ~LocomotionLinkTest() override {
    Locomotion::SetPathActionProgram(6, ZActor::kProgramSpecialLink);
    Locomotion::SetState(6, nullptr);
  }
  // Walks an actor from the origin towards z 600 for up to `frames` frames or its finish.
  RecordingActor* Walk(int frames) {
    const int n = WalkingMoveSet();
    RecordingActor* a = MakeActor();
    a->ApplyMoveSet(n, 1, false);
    a->m_pBaseGeom->m_Flags |= ZActor::kRecordInView;
    a->m_Mask1 &= ~(ZActor::kMask1PathDoneMsgSent | ZActor::kMask1PathNotifyMsgSent);
    EXPECT_EQ(a->RequestPathTo(ZVec3{0.0f, 0.0f, 600.0f}, nullptr), 2);
    for (int frame = 0; frame < frames && a->Count(charmsg::PATHFINISHED.Id()) == 0; ++frame) Tick(a, 1.0f / 30.0f);
    return a;
  }
};

TEST_F(LocomotionLinkTest, TheGameMapsLinkFlagsToItsOwnStates) {
  struct Case {
    int flag;
    int program;
  };
  const Case defaults[] = {{0, 0}, {1, 4}, {6, 4}, {19, 4}, {20, 4}, {255, 4}, {-1, 4}};
  for (const Case& c : defaults) EXPECT_EQ(Locomotion::GetPathActionProgram(c.flag), c.program) << c.flag;
  Locomotion::SetPathActionProgram(6, 6);
  EXPECT_EQ(Locomotion::GetPathActionProgram(6), 6);
  EXPECT_EQ(Locomotion::GetPathActionProgram(7), 4);
  RecordingActor* a = MakeActor();
  const std::uint8_t flags[] = {0, 0, 6, 6, 0, 7, 7, 0};
  GiveRoute(a, std::vector<ZVec3>(std::size(flags), ZVec3{0.0f, 0.0f, 0.0f}));
  a->BuildProgramFromFlags(flags, int(std::size(flags)));
  std::vector<int> programs;
  for (int i = 0; i < a->m_iProgramQueSize; ++i) programs.push_back(a->GetProgramEntry(i).m_Program);
  EXPECT_EQ(programs, (std::vector<int>{0, 6, 0, 4, 0, 5}));
  a->ReleaseRoute();

  test::ScopedAssertThrow asserts;
  EXPECT_THROW(Locomotion::SetPathActionProgram(20, 6), test::AssertionFailure);
  EXPECT_THROW(Locomotion::SetPathActionProgram(6, 20), test::AssertionFailure);
}

// Without a state of the game's for the link the actor waits in the special-link state; with one mapped to the link's flag, that state takes it across and the
// actor walks on to the end of its route.
TEST_F(LocomotionLinkTest, ALinkWaitsForTheGamesStateThatCrossesIt) {
  RecordingActor* waiting = Walk(300);
  EXPECT_EQ(waiting->Count(charmsg::PATHFINISHED.Id()), 0);
  EXPECT_TRUE(waiting->HasRoute());
  EXPECT_EQ(waiting->m_Action0, ZActor::kProgramSpecialLink);
  // It walks up to the link's near end and waits there, on its side of the link.
  EXPECT_NEAR(waiting->GetActorPosition().z, 270.0f, 1.0f) << "it stays on its side of the link";

  CrossLinkState cross;
  Locomotion::SetState(6, &cross);
  Locomotion::SetPathActionProgram(6, 6);
  RecordingActor* crossing = Walk(600);
  EXPECT_EQ(cross.entered, 1);
  EXPECT_EQ(crossing->Count(charmsg::PATHFINISHED.Id()), 1);
  EXPECT_EQ(crossing->Count(charmsg::PATHERROR.Id()), 0);
  EXPECT_NEAR(crossing->GetActorPosition().z, 600.0f, 1.0f);
}

}  // namespace
}  // namespace vq
