/*
 * Drives events through their life, from state 0 over the running state 5 to destruction, and
 * checks which operations run on the way. RecordingEvent logs its operations and can run a script
 * inside them, so a test can stop or delete an event in mid-call. Its log is static and shared by
 * the events, so tests clear it after the start-up steps. An event may be destroyed inside the
 * call under test, so its ref is taken beforehand and looked up afterwards instead of touching the
 * pointer.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/geomsbase/events/ZEventBase.h"
#include "tests/engine/geomsbase/SceneTestFixtures.h"

namespace vq {
namespace {

using test::RecordingEvent;
using Log = std::vector<std::string>;

class ZEventBaseTest : public test::SceneTest {
 protected:
  void SetUp() override { owner = MakeGeom("owner"); }
  test::TestGeom* owner = nullptr;
};

// Reaching 3 leaves states 0, 1 and 2 but logs two operations, so one of those states has none to
// log. From 3 to 5 come OnStart and OnStage4.
TEST_F(ZEventBaseTest, AdvancingRunsTheOperationOfEachStateLeft) {
  const struct {
    int target;
    Log expected;
    int state;  // -1: destroyed
  } cases[] = {
      {5, {"e:OnInit", "e:OnStage1", "e:OnStart", "e:OnStage4"}, 5},
      {3, {"e:OnInit", "e:OnStage1"}, 3},
      {0, {}, 0},
      {7, {}, -1},  // an event that never ran dies without OnStop
  };
  for (const auto& c : cases) {
    RecordingEvent::log.clear();
    RecordingEvent* e = MakeEvent(owner, "e");
    const ZEVENTREF ref = e->GetRef();
    ZEventBase* result = AdvanceEventToStage(e, c.target, true);
    EXPECT_EQ(RecordingEvent::log, c.expected) << "target " << c.target;
    if (c.state < 0) {
      EXPECT_EQ(result, nullptr);
      EXPECT_EQ(GetEventFromRef(ref), nullptr);
    } else {
      ASSERT_EQ(result, e);
      EXPECT_EQ(e->GetState(), c.state);
      DeleteEvent(e);
    }
  }
}

TEST_F(ZEventBaseTest, StopDuringOnStartKillsTheEventWithoutOnStop) {
  RecordingEvent* e = MakeEvent(owner, "e");
  // The script gets the bare operation name, without the "e:" that the log puts before it.
  e->script = [](RecordingEvent* self, const std::string& op) {
    if (op == "OnStart") self->Stop();
  };
  const ZEVENTREF ref = e->GetRef();
  // OnStage4 is not reached: the advance ends after OnStart and gives back null for the destroyed
  // event.
  EXPECT_EQ(AdvanceEventToStage(e, 5, true), nullptr);
  EXPECT_EQ(RecordingEvent::log, (Log{"e:OnInit", "e:OnStage1", "e:OnStart"}));
  EXPECT_EQ(GetEventFromRef(ref), nullptr);
  EXPECT_FALSE(owner->HasEvents()) << "the dead event left its owner's list";
}

TEST_F(ZEventBaseTest, StopWhileRunningGetsOnStopAtTheNextMessage) {
  RecordingEvent* e = MakeEvent(owner, "e", 5);
  e->Stop();
  EXPECT_EQ(e->GetState(), kEventStopping);
  RecordingEvent::log.clear();
  const ZEVENTREF ref = e->GetRef();
  // Stop only changed the state. This message is what runs OnStop and destroys the event, and it
  // still returns 1.
  EXPECT_EQ(e->SendMessage(kEventKindFrame, 0, 0), 1);
  EXPECT_EQ(RecordingEvent::log, (Log{"e:OnStop"})) << "not dispatched, but finished";
  EXPECT_EQ(GetEventFromRef(ref), nullptr);
  EXPECT_FALSE(owner->HasEvents());
}

TEST_F(ZEventBaseTest, EventThatStopsItselfDuringDispatchIsFinishedAndDestroyed) {
  RecordingEvent* e = MakeEvent(owner, "e", 5);
  e->script = [](RecordingEvent* self, const std::string& op) {
    if (op == "OnFrameUpdate") self->Stop();
  };
  const ZEVENTREF ref = e->GetRef();
  RecordingEvent::log.clear();
  // Stop does not end the event under its own handler: OnFrameUpdate returns first, then the same
  // SendMessage runs OnStop and destroys it.
  EXPECT_EQ(e->SendMessage(kEventKindFrame, 0, 0), 1);
  EXPECT_EQ(RecordingEvent::log, (Log{"e:OnFrameUpdate", "e:OnStop"}));
  EXPECT_EQ(GetEventFromRef(ref), nullptr);
}

TEST_F(ZEventBaseTest, EventDeletedDuringItsOwnDispatchIsNotTouchedAgain) {
  RecordingEvent* e = MakeEvent(owner, "e", 5);
  e->script = [](RecordingEvent* self, const std::string& op) {
    if (op == "OnMessage9") DeleteEvent(self);
  };
  const ZEVENTREF ref = e->GetRef();
  EXPECT_EQ(e->SendMessage(kEventKindMessage, 0, 9), 0);
  EXPECT_EQ(GetEventFromRef(ref), nullptr);
  EXPECT_FALSE(owner->HasEvents());
}

TEST_F(ZEventBaseTest, DispatchRoutesKindsAndSkipsUnstartedEvents) {
  RecordingEvent* e = MakeEvent(owner, "e");
  EXPECT_EQ(e->SendMessage(kEventKindFrame, 0, 0), 1);
  EXPECT_EQ(RecordingEvent::log, Log{}) << "state 0 gets nothing";
  AdvanceEventToStage(e, 5, true);
  RecordingEvent::log.clear();
  // Kind 64 has no operation and leaves no log entry. The last argument, 3, becomes the number in
  // OnMessage3.
  for (std::uint32_t kind : {std::uint32_t(kEventKindTimed), std::uint32_t(kEventKindFrame),
                             std::uint32_t(kEventKindMessage), 64u}) {
    e->SendMessage(kind, 0, 3);
  }
  EXPECT_EQ(RecordingEvent::log, (Log{"e:OnTimedUpdate", "e:OnFrameUpdate", "e:OnMessage3"}));
}

TEST_F(ZEventBaseTest, DeleteEventRunsOnStopOnlyForEventsThatRan) {
  // State 4 is already past OnStart, yet deletion there runs no OnStop; of these three, only state
  // 5 counts as having run.
  const struct {
    int stage;
    Log expected;
  } cases[] = {{3, {}}, {4, {}}, {5, {"e:OnStop"}}};
  for (const auto& c : cases) {
    RecordingEvent* e = MakeEvent(owner, "e", c.stage);
    RecordingEvent::log.clear();
    DeleteEvent(e);
    EXPECT_EQ(RecordingEvent::log, c.expected) << "stage " << c.stage;
  }
  DeleteEvent(nullptr);
  EXPECT_EQ(buffer->Events().UsedBytes(), 0u);
}

// Ten events in a row start their timers 0, 10, 20, 30, 40, 51, 61, 71, 81, 92 ticks ahead;
// the eleventh starts again at 0.
TEST_F(ZEventBaseTest, NewTimersAreSpreadOverTenPhases) {
  // Phase k starts truncate(k × 0.1 × 0.1 × 1024) ticks ahead: phase 5 gives 51.2, cut to 51, and
  // phase 9 gives 92.16, cut to 92.
  const EngineTicks expected[] = {0, 10, 20, 30, 40, 51, 61, 71, 81, 92, 0};
  for (EngineTicks delta : expected) {
    RecordingEvent* e = MakeEvent(owner);
    EXPECT_EQ(e->m_NextTime - scene->now, delta);
  }
  // Removing the events does not restart the phases. The eleventh event took phase 0, so the next
  // takes 0.1 and EnableTimedUpdate moves on to 0.2.
  owner->RemoveAllEvents();
  // EnableTimedUpdate spreads with the event's interval.
  RecordingEvent* e = MakeEvent(owner);  // phase 0.1 now
  e->EnableTimedUpdate(2.0f);
  EXPECT_EQ(e->m_NextTime - scene->now, 409) << "truncate(0.2 × 2 × 1024)";
  EXPECT_FLOAT_EQ(e->m_fInterval, 2.0f);
}

TEST_F(ZEventBaseTest, UpdateRequestsMoveTheEventBetweenLists) {
  RecordingEvent* e = MakeEvent(owner, "e", 5);
  e->priority = 4;
  ZEventLists& lists = scene->EventLists();
  EXPECT_EQ(lists.ListOf(e), ZEventLists::kIdleList);
  e->EnableFrameUpdate(true);
  EXPECT_EQ(lists.ListOf(e), 4);
  EXPECT_EQ(e->m_Flags & 0x110u, 0x110u);
  e->EnableTimedUpdate(0.5f);
  EXPECT_EQ(e->m_ListFlags, 0x18u);
  // Both requests keep the event in the one list of its priority, so it goes idle only when the
  // second is withdrawn.
  e->DisableFrameUpdate();
  EXPECT_EQ(lists.ListOf(e), 4) << "still timed";
  e->DisableTimedUpdate();
  EXPECT_EQ(lists.ListOf(e), ZEventLists::kIdleList);
  EXPECT_EQ(e->m_ListFlags, 0u);
}

// A disabled owner keeps its events out of the update lists but their flags stay.
TEST_F(ZEventBaseTest, DisabledOwnerTakesItsEventsOutOfTheUpdateLists) {
  RecordingEvent* e = MakeEvent(owner, "e", 5);
  e->EnableFrameUpdate(false);
  owner->m_pBaseGeom->m_Flags |= kGeomDisabled;
  e->SyncUpdateLists();
  EXPECT_EQ(scene->EventLists().ListOf(e), ZEventLists::kIdleList);
  EXPECT_TRUE(e->m_Flags & kEventFrameUpdate);
  owner->m_pBaseGeom->m_Flags &= ~kGeomDisabled;
  e->SyncUpdateLists();
  EXPECT_EQ(scene->EventLists().ListOf(e), 0);
}

// Writes down refs, not pointers, so the calls can still be compared after the event is gone.
class RecordingScheduler final : public IEventScheduler {
 public:
  void AddEvent(ZEventBase* e) override { calls.push_back("add " + std::to_string(e->GetRef())); }
  void RequestDelete(ZEventBase* e) override { calls.push_back("delete " + std::to_string(e->GetRef())); }
  Log calls;
};

TEST_F(ZEventBaseTest, ScheduledFlagFilesAndWithdrawsTheEvent) {
  RecordingScheduler scheduler;
  scene->SetScheduler(&scheduler);
  RecordingEvent* e = MakeEvent(owner, "e", 5);
  const std::string ref = std::to_string(e->GetRef());
  e->m_Flags |= kEventScheduled;
  e->SyncUpdateLists();
  // The second sync finds the event already filed and adds nothing.
  e->SyncUpdateLists();
  e->DisableScheduling();
  e->m_Flags |= kEventScheduled;
  e->SyncUpdateLists();
  DeleteEvent(e);  // a scheduled event withdraws its entry as it goes
  EXPECT_EQ(scheduler.calls, (Log{"add " + ref, "delete " + ref, "add " + ref, "delete " + ref}));
  // The scheduler is a local object, so the scene must let go of it before it is destroyed.
  scene->SetScheduler(nullptr);
}

TEST_F(ZEventBaseTest, SoloUpdateIsClearedByItsOwnerOnly) {
  RecordingEvent* a = MakeEvent(owner, "a", 5);
  RecordingEvent* b = MakeEvent(owner, "b", 5);
  a->SetSoloUpdate(true);
  b->SetSoloUpdate(false);
  EXPECT_EQ(scene->GetExclusiveEvent(), a);
  DeleteEvent(a);
  EXPECT_EQ(scene->GetExclusiveEvent(), nullptr) << "a deleted exclusive event is not left dangling";
}

TEST_F(ZEventBaseTest, EventsUnderASkipSaveGroupAreMarked) {
  ZGEOM* group = MakeGeomOf(test::kTestSkipSaveConstant, "skip");
  owner->m_pBaseGeom->m_pParent = group->m_pBaseGeom;
  test::TestGeom* other = MakeGeom("other");
  RecordingEvent* under = MakeEvent(owner);
  RecordingEvent* outside = MakeEvent(other);
  EXPECT_TRUE(under->IsUnderSkipSaveGroup());
  EXPECT_FALSE(outside->IsUnderSkipSaveGroup());
  // The parent link was set by hand, so it is taken off by hand before the fixture tears the scene
  // down.
  owner->m_pBaseGeom->m_pParent = nullptr;
}

}  // namespace
}  // namespace vq
