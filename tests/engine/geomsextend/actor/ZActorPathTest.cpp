// The actor's program queue built from a route's waypoint flags, ending paths and the path
// messages with their guards, and the per-frame driver's near-end request and finish.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/geomsextend/registry/ZCharacterRegistrations.h"
#include "engine/boids/ZHumanBoid.h"
#include "engine/navigation/ZPathRequestBudget.h"
#include "tests/engine/geomsextend/actor/ActorTestScene.h"
#include "tests/support/VqNavMeshes.h"
#include "tests/support/VqTestSupport.h"

namespace vq {
namespace {

using test::ActorTest;
using test::RecordingActor;

class ActorPathTest : public ActorTest {
 protected:
  // A straight route along z, its program built from a flag byte per waypoint.
  void Route(ZActor* a, const std::vector<std::uint8_t>& flags) {
    std::vector<ZVec3> points;
    for (std::size_t i = 0; i < flags.size(); ++i) points.push_back(ZVec3{0.0f, 0.0f, 100.0f * float(i)});
    if (points.empty()) {
      a->ReleaseRoute();
    } else {
      GiveRoute(a, points);
    }
    a->BuildProgramFromFlags(flags.data(), int(flags.size()));
  }
  // The entries in use as "program:start..end".
  static std::vector<std::string> Program(const ZActor* a) {
    std::vector<std::string> out;
    for (int i = 0; i < a->m_iProgramQueSize; ++i) {
      const ZActor::ProgramEntry& e = a->GetProgramEntry(i);
      out.push_back(std::to_string(e.m_Program) + ":" + std::to_string(e.m_StartIndex) + ".." +
                    std::to_string(e.m_EndIndex));
    }
    return out;
  }
};

TEST_F(ActorPathTest, TheProgramFollowsTheRouteAndItsLinks) {
  RecordingActor* a = MakeActor();
  struct Case {
    std::vector<std::uint8_t> flags;
    std::uint8_t endAction;
    std::vector<std::string> program;
  };
  const Case cases[] = {
      {{}, 255, {"5:0..0"}},
      {{0, 0, 0, 0}, 255, {"0:0..3", "5:0..0"}},
      {{0, 0, 3, 3, 0}, 255, {"0:0..1", "4:2..3", "0:3..4", "5:0..0"}},
      {{2, 2, 0}, 255, {"4:0..1", "0:1..2", "5:0..0"}},
      {{0, 0}, 6, {"0:0..1", "6:0..0", "5:0..0"}},
  };
  for (const Case& c : cases) {
    a->m_iEndAction = c.endAction;
    Route(a, c.flags);
    EXPECT_EQ(Program(a), c.program);
    EXPECT_EQ(a->m_iQuePos, -1);
    EXPECT_EQ(a->GetProgramEntry(a->m_iProgramQueSize).m_Program, ZActor::kProgramNone);  // the terminator
    EXPECT_FALSE(a->m_Mask1 & ZActor::kMask1CancelPathWhenPossible);
  }

  // More links than the queue holds: the route goes, only the idle entry stays, and the path
  // is canceled at the next chance.
  std::vector<std::uint8_t> many;
  for (int i = 0; i < 90; ++i) many.push_back(std::uint8_t(i % 2));
  a->m_iEndAction = 255;
  Route(a, many);
  EXPECT_EQ(Program(a), std::vector<std::string>{"5:0..0"});
  EXPECT_FALSE(a->HasRoute());
  EXPECT_TRUE(a->m_Mask1 & ZActor::kMask1CancelPathWhenPossible);
  // 37 changes of flag (38 entries) still fit with the idle entry and the terminator; 38 do not.
  for (int changes : {37, 38}) {
    std::vector<std::uint8_t> flags;
    for (int i = 0; i <= changes; ++i) flags.push_back(std::uint8_t(i % 2));
    a->m_Mask1 &= ~ZActor::kMask1CancelPathWhenPossible;
    Route(a, flags);
    EXPECT_EQ(a->HasRoute(), changes == 37) << changes;
  }
}

TEST_F(ActorPathTest, EndingAPathReportsOnceAndACancelBlocksTheFinish) {
  RecordingActor* a = MakeActor();
  const std::uint32_t canceled = charmsg::PATHCANCELED.Id(), finished = charmsg::PATHFINISHED.Id(),
                      notify = charmsg::PATHNOTIFY.Id(), error = charmsg::PATHERROR.Id();
  a->m_Mask1 &= ~(ZActor::kMask1PathDoneMsgSent | ZActor::kMask1PathNotifyMsgSent);
  Route(a, {0, 0});
  a->m_Mask1 |= ZActor::kMask1AwaitingPathResult;
  a->StopPath(2, 5);
  EXPECT_FALSE(a->HasRoute());
  EXPECT_EQ(a->Count(canceled), 1);
  EXPECT_EQ(a->messages.back().second, 5u);
  EXPECT_FALSE(a->m_Mask1 & ZActor::kMask1AwaitingPathResult);
  EXPECT_EQ(a->m_lPathDoneFlag, 0);
  // The finish of the same path is not reported; nor is a second cancel.
  a->m_lPathDoneFlag = 1;
  a->DispatchPathResult();
  a->SendPathCanceled(3);
  a->SendPathError(0);
  EXPECT_EQ(a->Count(finished), 0);
  EXPECT_EQ(a->Count(canceled), 1);
  EXPECT_EQ(a->Count(error), 0);

  // A new path: the finish carries a pending notify first, once.
  a->m_Mask1 &= ~(ZActor::kMask1PathDoneMsgSent | ZActor::kMask1PathNotifyMsgSent);
  a->m_fPathNotify = -100.0f;
  Route(a, {0, 0});
  a->StopPath(1, 0);
  ASSERT_GE(a->messages.size(), 2u);
  EXPECT_EQ(a->messages[a->messages.size() - 2].first, notify);
  EXPECT_EQ(a->messages.back().first, finished);
  EXPECT_FLOAT_EQ(a->m_fPathNotify, 0.0f);
  // Without a route nothing is sent: the result waits for the next stop.
  a->StopPath(2, 4);
  EXPECT_EQ(a->m_lPathDoneFlag, 2);
  EXPECT_EQ(a->Count(canceled), 1);

  test::ScopedAssertThrow asserts;
  a->m_Mask1 &= ~ZActor::kMask1PathDoneMsgSent;
  Route(a, {0, 0});
  EXPECT_THROW(a->StopPath(2, 0), test::AssertionFailure);  // a cancel needs its reason
}

TEST_F(ActorPathTest, TheDriverAsksForTheNextRouteNearTheEndAndFinishesThere) {
  RecordingActor* a = MakeActor();
  ASSERT_EQ(a->RequestPathTo(ZVec3{0.0f, 0.0f, 300.0f}, nullptr), 2);
  // The actor stands on the first waypoint: the walker heads for the second.
  EXPECT_EQ(a->m_iNextPathTarget, 1);
  ZHumanBoid& walker = *a->GetBoid();
  EXPECT_FLOAT_EQ(walker.GetCurrentWaypoint().position.z, 300.0f);
  const std::uint32_t request = charmsg::PATHREQUEST.Id(), finished = charmsg::PATHFINISHED.Id();
  ZActor::s_bFullUpdate = true;
  a->UpdateLocomotion();  // 300 to go: nothing yet
  EXPECT_EQ(a->Count(request), 0);
  // The walker's steering point runs ahead; the body follows it (140 to go).
  walker.MoveTo(ZVec3{0.0f, 0.0f, 200.0f});
  walker.MoveTracker(-1.0f, 0.0f, -40.0f, 0.1f);
  a->UpdateLocomotion();
  EXPECT_EQ(a->Count(request), 1);
  EXPECT_EQ(a->messages.back().second, 1u);
  EXPECT_FLOAT_EQ(a->GetActorPosition().z, 160.0f);  // the actor follows the walker
  a->UpdateLocomotion();
  EXPECT_EQ(a->Count(request), 1);  // once a path
  walker.MoveTo(ZVec3{0.0f, 0.0f, 300.0f});
  a->UpdateLocomotion();
  EXPECT_EQ(a->Count(finished), 1);
  EXPECT_FALSE(a->HasRoute());
  EXPECT_FLOAT_EQ(walker.m_fSpeed, 0.0f);
  a->UpdateLocomotion();
  EXPECT_EQ(a->m_Action0, ZActor::kProgramIdle);  // standing from then on
  EXPECT_EQ(walker.m_eState, ZBoid::kConstructed);
  ZActor::s_bFullUpdate = false;
}

}  // namespace
}  // namespace vq

namespace vq {
namespace {

class ActorRouteTest : public test::ActorTest {
 protected:
  static std::uint64_t FakeCounter() { return s_Counter += s_Step; }
  static std::uint64_t s_Counter, s_Step;
};
std::uint64_t ActorRouteTest::s_Counter = 0, ActorRouteTest::s_Step = 1;

TEST_F(ActorRouteTest, AnActorWalksItsRouteAndReportsTheFinish) {
  const int n = WalkingMoveSet();
  test::RecordingActor* a = MakeActor();
  a->ApplyMoveSet(n, 1, false);
  a->m_pBaseGeom->m_Flags |= ZActor::kRecordInView;
  a->m_Mask1 &= ~(ZActor::kMask1PathDoneMsgSent | ZActor::kMask1PathNotifyMsgSent);
  const ZVec3 end{0.0f, 0.0f, 600.0f};
  ASSERT_EQ(a->RequestPathTo(end, nullptr), 2);
  ASSERT_TRUE(a->HasRoute());
  EXPECT_EQ(a->m_Action0, ZActor::kProgramFollowPath);
  EXPECT_EQ(a->GetBoid()->m_eState, ZBoid::kSteering);
  const std::uint32_t finished = charmsg::PATHFINISHED.Id();
  for (int frame = 0; frame < 900 && a->Count(finished) == 0; ++frame) Tick(a, 1.0f / 30.0f);
  EXPECT_EQ(a->Count(finished), 1);
  EXPECT_EQ(a->Count(charmsg::PATHERROR.Id()), 0);
  EXPECT_FALSE(a->HasRoute());
  EXPECT_NEAR(a->GetActorPosition().z, 600.0f, 1.0f);

  // Without a path service: PATHERROR.
  access->Uninstall();
  a->m_Mask1 &= ~ZActor::kMask1PathDoneMsgSent;
  EXPECT_EQ(a->RequestPathTo(ZVec3{0.0f, 0.0f, 100.0f}, nullptr), 2);
  EXPECT_EQ(a->Count(charmsg::PATHERROR.Id()), 1);
}

// Two actors in view whose routes cross in the lane beside a stack of crates (a floor of 100-unit
// cells, 1400 by 800, the crates filling x 600..800, z 300..500): their walkers steer round each
// other, the bodies keep clear of each other, neither leaves the floor, and both arrive.
TEST_F(ActorRouteTest, ActorsOnCrossingRoutesPassEachOther) {
  test::NavGrid grid;
  grid.m_CellsX = grid.m_BlockX = 14;
  grid.m_CellsZ = grid.m_BlockZ = 8;
  grid.m_Blocked = {{6, 3}, {7, 3}, {6, 4}, {7, 4}};
  UseNavigation(test::NavGridSource(grid));
  const int n = WalkingMoveSet();
  const ZVec3 starts[2] = {{100.0f, 0.0f, 150.0f}, {1300.0f, 0.0f, 150.0f}};
  const ZVec3 goals[2] = {{1300.0f, 0.0f, 250.0f}, {100.0f, 0.0f, 250.0f}};
  test::RecordingActor* actors[2];
  for (int i = 0; i < 2; ++i) {
    actors[i] = MakeActor(starts[i]);
    actors[i]->ApplyMoveSet(n, 1, false);
    actors[i]->m_pBaseGeom->m_Flags |= ZActor::kRecordInView;
    actors[i]->m_Mask1 &= ~(ZActor::kMask1PathDoneMsgSent | ZActor::kMask1PathNotifyMsgSent);
    ASSERT_EQ(actors[i]->RequestPathTo(goals[i], nullptr), 2);
  }
  const std::uint32_t finished = charmsg::PATHFINISHED.Id();
  float closest = 1e30f;
  for (int frame = 0; frame < 1200 && (actors[0]->Count(finished) == 0 || actors[1]->Count(finished) == 0);
       ++frame) {
    scene->now += EngineTicks(1024 / 30);
    ZBoidList::Scene()->UpdateAll(1.0f / 30.0f);
    for (test::RecordingActor* a : actors) {
      a->OnFrameUpdate();
      ASSERT_TRUE(pathFinder->IsOnMesh(a->GetActorPosition())) << "frame " << frame;
    }
    const ZVec3 p = actors[0]->GetActorPosition(), q = actors[1]->GetActorPosition();
    closest = std::min(closest, std::hypot(p.x - q.x, p.z - q.z));
  }
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(actors[i]->Count(finished), 1);
    EXPECT_NEAR(actors[i]->GetActorPosition().x, goals[i].x, 1.0f);
    EXPECT_NEAR(actors[i]->GetActorPosition().z, goals[i].z, 1.0f);
  }
  // The push acts between bodies closer than 50; steering keeps them about that far apart (the
  // push alone, without the sidestep, lets them come within 40).
  EXPECT_GE(closest, 45.0f);
}

TEST_F(ActorRouteTest, NotifyDistancesCountFromTheEndOfTheRoute) {
  struct Case {
    float notify;
    float pending;
    int sentAtOnce;
  };
  // The route is 1000 long; each actor walks a lane of its own (a goal another has reserved
  // would be moved aside).
  const Case cases[] = {{300.0f, -700.0f, 0}, {-2000.0f, 0.0f, 1}, {-200.0f, -200.0f, 0}};
  float lane = 0.0f;
  for (const Case& c : cases) {
    test::RecordingActor* a = MakeActor(ZVec3{lane, 0.0f, 0.0f});
    a->m_Mask1 &= ~(ZActor::kMask1PathDoneMsgSent | ZActor::kMask1PathNotifyMsgSent);
    a->SetPathNotifyNext(c.notify);
    ASSERT_EQ(a->RequestPathTo(ZVec3{lane, 0.0f, 1000.0f}, nullptr), 2);
    lane += 400.0f;
    ASSERT_NEAR(a->GetPath().GetCost(), 1000.0f, 0.01f) << c.notify;
    EXPECT_FLOAT_EQ(a->m_fPathNotify, c.pending) << c.notify;
    EXPECT_FLOAT_EQ(a->m_fPathNotifyNext, 0.0f);
    EXPECT_EQ(a->Count(charmsg::PATHNOTIFY.Id()), c.sentAtOnce) << c.notify;
  }
}

TEST_F(ActorRouteTest, RequestsOfOneFrameShareTheSearchBudget) {
  test::RecordingActor* a = MakeActor();
  test::RecordingActor* b = MakeActor(ZVec3{100.0f, 0.0f, 0.0f});
  ZPathRequestBudget::Shared().SetCounter(&FakeCounter);
  s_Step = 150000;  // each request measures 150000 units
  scene->now += 10;
  EXPECT_EQ(a->RequestPathTo(ZVec3{0.0f, 0.0f, 300.0f}, nullptr), 2);
  EXPECT_EQ(b->RequestPathTo(ZVec3{100.0f, 0.0f, 300.0f}, nullptr), 2);  // 150000 spent: still within
  EXPECT_EQ(a->RequestPathTo(ZVec3{0.0f, 0.0f, 400.0f}, nullptr), 0);    // 300000 spent: refused
  EXPECT_TRUE(b->HasRoute());
  scene->now += 10;  // the next frame starts afresh
  EXPECT_EQ(a->RequestPathTo(ZVec3{0.0f, 0.0f, 400.0f}, nullptr), 2);
}

}  // namespace
}  // namespace vq
