#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <set>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/enginedata/scheduler/ZScheduledEvent.h"
#include "engine/enginedata/scheduler/ZScheduler.h"
#include "engine/system/memory/ZPoolAllocator.h"
#include "platform/os/OsFiber.h"
#include "tests/engine/geomsbase/SceneTestFixtures.h"
#include "tests/support/VqTestSupport.h"

namespace vq {
namespace {

using Log = std::vector<std::string>;

// An event whose scheduled trigger runs a test script. The script is copied before it runs,
// so it may delete its own event.
class ScheduledTestEvent : public CBaseEvent<ZGEOM> {
 public:
  std::function<void(ScheduledTestEvent*)> trigger;
  void OnScheduledTrigger() override {
    auto script = trigger;
    if (script) script(this);
  }
};

// The script event class: its entries deliver the trigger as a message.
class ScriptCTestEvent : public ScheduledTestEvent {};

// An event that keeps its entries: it notes what the manager tells it, with the entry's
// remaining ticks at that moment.
class KeeperTestEvent : public ScheduledTestEvent, public IScheduleEntryKeeper {
 public:
  std::vector<std::string> heard;
  std::vector<ZScheduledEvent*> entries;
  void OnScheduleEntryAdded(ZScheduledEvent& entry) override {
    heard.push_back("added " + std::to_string(entry.GetRemainingTicks()));
    entries.push_back(&entry);
  }
  void OnScheduleEntryLeaving(ZScheduledEvent& entry, bool destroyed) override {
    heard.push_back(std::string(destroyed ? "destroyed " : "leaving ") + std::to_string(entry.GetRemainingTicks()));
    entries.push_back(&entry);
  }
};

}  // namespace

VQ_ROUTINE_CLASS(ScheduledTestEvent, ZGEOM, TestScheduled, 0, 0);
VQ_ROUTINE_CLASS(ScriptCTestEvent, ZGEOM, ScriptC, 0, 0);
VQ_ROUTINE_CLASS(KeeperTestEvent, ZGEOM, TestKeeper, 0, 0);

namespace {

// Frame time and pause are set by the test; the cycle counter moves `step` units per read, so
// a frame takes a known number of runs (RunFrame reads it at its start and after each run).
// Without a cycle counter it reads 0 (and, so a frame that ignores the steady clock still
// ends, a whole budget a read after 10,000 reads); the steady clock then moves `steadyStep`.
struct FakeHost : ISchedulerHost {
  bool paused = false;
  EngineTicks frame = 1000;
  std::uint64_t clock = 0;
  std::uint64_t step = 1;
  bool noCycleCounter = false;
  int zeroReads = 0;
  std::uint64_t steady = 0;
  std::uint64_t steadyStep = 0;
  bool IsPaused() const override { return paused; }
  EngineTicks GetFrameTime() const override { return frame; }
  std::uint64_t GetCycleCount() override {
    if (!noCycleCounter) return clock += step;
    return ++zeroReads > 10000 ? std::uint64_t(zeroReads) * ZScheduler::kFrameBudget : 0;
  }
  std::uint64_t GetSteadyClock() override { return steady += steadyStep; }
};

class ZSchedulerTest : public test::SceneTest {
 protected:
  ZSchedulerTest() {
    scene->SetScheduler(scheduler);
    owner = MakeGeom("owner");
    os::ReleaseSpareFiberStacks();
    stacksBefore = os::FiberStacksMapped();
  }
  ~ZSchedulerTest() override { scene->SetScheduler(nullptr); }

  void RunsPerFrame(std::uint64_t runs) { host.step = (ZScheduler::kFrameBudget + runs - 1) / runs; }

  // A running event of `routineClass` with its first entry, moved to `priority` at the next
  // frame; its trigger appends `name` to the log unless a script is given.
  ScheduledTestEvent* Schedule(const std::string& name, int priority = 0,
                               const char* routineClass = "ZGEOM_TestScheduled") {
    auto* event =
        static_cast<ScheduledTestEvent*>(FindRoutClass(GetRoutClassRegistry(), routineClass)->Create());
    EXPECT_NE(event, nullptr);
    EXPECT_TRUE(owner->AttachEvent(event));
    event = static_cast<ScheduledTestEvent*>(AdvanceEventToStage(event, kEventRunning, true));
    event->trigger = [this, name](ScheduledTestEvent*) { log.push_back(name); };
    event->m_Flags |= kEventScheduled;
    event->SyncUpdateLists();
    EXPECT_NE(event->m_pScheduledEvent, nullptr);
    if (priority != 0) event->m_pScheduledEvent->SetPriority(priority);
    return event;
  }

  std::string Joined() const {
    std::string text;
    for (const std::string& s : log) text += (text.empty() ? "" : " ") + s;
    return text;
  }

  bool StacksReleased() {
    os::ReleaseSpareFiberStacks();
    return os::FiberStacksMapped() == stacksBefore;
  }

  // A new manager: cursor 0, weight 256, no credits. Every event must be gone.
  void NewScheduler() {
    scene->SetScheduler(nullptr);
    owned.reset();
    owned = std::make_unique<ZScheduler>(host);
    scheduler = owned.get();
    scene->SetScheduler(scheduler);
  }

  FakeHost host;
  std::unique_ptr<ZScheduler> owned = std::make_unique<ZScheduler>(host);
  ZScheduler* scheduler = owned.get();
  test::TestGeom* owner = nullptr;
  Log log;
  std::size_t stacksBefore = 0;
};

TEST_F(ZSchedulerTest, ListsTakeTurnsByTheCreditPattern) {
  const struct {
    std::vector<std::pair<std::string, int>> entries;  // name, priority
    std::string expected;                              // the first runs of one frame
  } cases[] = {
      // List 0 gets 256 a cycle and list 3 gets 128: its entry runs every second cycle.
      {{{"A", 0}, {"B", 0}, {"C", 3}}, "A B C A B C A B C A B C"},
      // The first non-empty list runs every cycle whatever its number.
      {{{"A", 2}, {"B", 2}, {"C", 5}}, "A B C A B C A B C A B C"},
      {{{"x", 0}, {"y", 1}, {"z", 2}}, "x x y x x y z x x y x x y z"},
  };
  for (const auto& c : cases) {
    NewScheduler();
    log.clear();
    std::vector<ScheduledTestEvent*> events;
    for (const auto& [name, priority] : c.entries) events.push_back(Schedule(name, priority));
    RunsPerFrame(std::count(c.expected.begin(), c.expected.end(), ' ') + 1);
    scheduler->RunFrame();
    EXPECT_EQ(Joined(), c.expected);
    for (ScheduledTestEvent* e : events) DeleteEvent(e);
  }
}

TEST_F(ZSchedulerTest, CursorWeightAndCreditsCarryOverFrames) {
  Schedule("x", 0);
  Schedule("y", 1);
  Schedule("z", 2);
  RunsPerFrame(14);
  scheduler->RunFrame();
  const std::string oneFrame = Joined();
  ASSERT_EQ(oneFrame, "x x y x x y z x x y x x y z");
  // The same fourteen runs cut into frames at other places.
  const std::vector<std::vector<std::uint64_t>> splits = {
      {7, 7}, {5, 5, 4}, {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}, {3, 11}};
  for (const auto& frames : splits) {
    log.clear();
    for (const std::uint64_t runs : frames) {
      RunsPerFrame(runs);
      scheduler->RunFrame();
    }
    EXPECT_EQ(Joined(), oneFrame) << frames.size() << " frames";
  }
}

// The turn rule played out one turn at a time (a cursor over the sixteen lists, the halving
// weight, the credits, sixteen empty turns in a row ending a frame) against the manager, frame
// by frame: the same runs, and the same cursor, weight and credits carried over. Entries
// stop after a given number of runs, or stop another entry in their first run (it is taken
// out when it reaches the front of its list), so lists empty out in the middle of cycles and
// frames.
TEST_F(ZSchedulerTest, TurnsFollowTheRuleTurnByTurnAsListsEmpty) {
  struct Entry {
    std::string name;
    int priority;
    int runs;           // before it stops; 0: never
    std::string stops = {};  // the entry it stops in its first run
  };
  struct Case {
    const char* what;
    std::vector<Entry> entries;
    std::vector<std::uint64_t> frames;  // runs a frame's budget allows
  };
  const Case cases[] = {
      {"one entry in every list, stopping one by one",
       {{"a", 0, 3}, {"b", 1, 9}, {"c", 2, 1}, {"d", 3, 0}, {"e", 4, 2}, {"f", 5, 5}, {"g", 6, 1}, {"h", 7, 4},
        {"i", 8, 1}, {"j", 9, 2}, {"k", 10, 1}, {"l", 11, 1}, {"m", 12, 3}, {"n", 13, 1}, {"o", 14, 2}, {"p", 15, 1}},
       {7, 13, 40, 2000, 5, 2000}},
      {"a few sparse lists, every entry stopping",
       {{"a", 3, 4}, {"b", 3, 2}, {"c", 7, 6}, {"d", 15, 3}, {"e", 15, 1}, {"f", 11, 2}},
       {3, 5, 1, 2000, 2000}},
      {"the last lists only", {{"y", 14, 0}, {"z", 15, 5}}, {9, 300, 2000}},
      {"the last entry to stop in a low list", {{"a", 2, 6}, {"b", 9, 1}, {"c", 4, 2}}, {2000, 2000}},
      {"entries stopped by others",
       {{"a", 0, 0, "c"}, {"b", 1, 4}, {"c", 5, 0}, {"d", 5, 0, "f"}, {"e", 9, 3, "a"}, {"f", 12, 0}},
       {4, 30, 2000, 1000}},
      {"the last entry taken out at the front of its list", {{"a", 0, 1, "b"}, {"b", 6, 0}}, {2000, 2000}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    NewScheduler();
    log.clear();
    std::vector<std::vector<std::string>> lists(ZScheduler::kPriorities);
    std::map<std::string, int> left;
    std::vector<ScheduledTestEvent*> events;
    for (const Entry& e : c.entries) {
      ScheduledTestEvent* event = Schedule(e.name, e.priority);
      left[e.name] = e.runs;
      event->trigger = [this, &left, &events, &c, name = e.name, stops = e.stops,
                        first = true](ScheduledTestEvent* self) mutable {
        log.push_back(name);
        if (left[name] != 0 && --left[name] == 0) self->m_pScheduledEvent->SetInterval(0.0f);
        if (first && !stops.empty()) {
          for (std::size_t i = 0; i < c.entries.size(); ++i) {
            if (c.entries[i].name == stops) events[i]->m_pScheduledEvent->SetInterval(0.0f);
          }
        }
        first = false;
      };
      lists[std::size_t(e.priority)].push_back(e.name);
      events.push_back(event);
    }
    std::map<std::string, int> modelLeft;
    std::map<std::string, std::string> modelStops;
    std::set<std::string> stopped;  // by another entry, still listed until they reach the front
    for (const Entry& e : c.entries) {
      modelLeft[e.name] = e.runs;
      modelStops[e.name] = e.stops;
    }
    int cursor = 0, weight = 256;
    int credits[ZScheduler::kPriorities] = {};
    Log expected;
    const auto advance = [&] {
      if (++cursor >= ZScheduler::kPriorities) {
        cursor = 0;
        weight = 256;
      }
    };
    for (const std::uint64_t budget : c.frames) {
      std::uint64_t runs = 0;
      for (int empty = 0;;) {
        std::vector<std::string>& list = lists[std::size_t(cursor)];
        while (!list.empty() && stopped.erase(list.front())) list.erase(list.begin());
        if (list.empty()) {
          advance();
          if (++empty >= ZScheduler::kPriorities) break;
          continue;
        }
        empty = 0;
        credits[cursor] += weight;
        weight = weight > 1 ? weight / 2 : 1;
        const bool run = credits[cursor] >= 256;
        if (run) {
          credits[cursor] -= 256;
          const std::string name = list.front();
          list.erase(list.begin());
          expected.push_back(name);
          if (modelLeft[name] == 0 || --modelLeft[name] != 0) list.push_back(name);
          if (!modelStops[name].empty()) stopped.insert(std::exchange(modelStops[name], ""));
          ++runs;
        }
        advance();
        if (run && runs >= budget) break;
      }
      RunsPerFrame(budget);
      scheduler->RunFrame();
      ASSERT_EQ(log, expected) << "after a frame of " << budget;
      EXPECT_EQ(scheduler->GetCursor(), cursor);
      EXPECT_EQ(scheduler->GetWeight(), weight);
      for (int list = 0; list < ZScheduler::kPriorities; ++list) EXPECT_EQ(scheduler->GetCredit(list), credits[list]) << list;
    }
    for (ScheduledTestEvent* e : events) DeleteEvent(e);
  }
}

// Where the cycle counter reads 0 the frame is timed on the steady clock, with its own budget.
TEST_F(ZSchedulerTest, WithoutACycleCounterTheSteadyClockEndsTheFrame) {
  Schedule("A");
  Schedule("B");
  host.noCycleCounter = true;
  host.steadyStep = (ZScheduler::kSteadyFrameBudget + 2) / 3;  // three runs a frame
  scheduler->RunFrame();
  EXPECT_EQ(Joined(), "A B A");
  log.clear();
  scheduler->RunFrame();
  EXPECT_EQ(Joined(), "B A B");
  EXPECT_EQ(host.zeroReads, 2) << "the cycle counter is read once a frame, then the steady clock";
}

TEST_F(ZSchedulerTest, ListsPastTheNinthNonEmptyOneStillRun) {
  for (int list = 0; list < 10; ++list) Schedule(std::to_string(list), list);
  RunsPerFrame(1);
  scheduler->RunFrame();  // moves the entries to their lists
  log.clear();
  // About 300 cycles: a credit of 1 a cycle reaches 256 once.
  RunsPerFrame(600);
  scheduler->RunFrame();
  int ninth = 0, tenth = 0;
  for (const std::string& s : log) {
    ninth += s == "8";
    tenth += s == "9";
  }
  EXPECT_EQ(ninth, 1) << "the ninth list gets a credit of 1 a cycle";
  EXPECT_EQ(tenth, 1) << "and so does the tenth";
}

TEST_F(ZSchedulerTest, NothingRunsWhilePaused) {
  Schedule("a");
  host.paused = true;
  RunsPerFrame(1);
  scheduler->RunFrame();
  EXPECT_TRUE(log.empty());
  host.paused = false;
  scheduler->RunFrame();
  EXPECT_EQ(Joined(), "a");
}

TEST_F(ZSchedulerTest, AnEntryWithAnIntervalSleepsUntilItsWakeTime) {
  ScheduledTestEvent* e = Schedule("a");
  e->trigger = [this](ScheduledTestEvent* self) {
    log.push_back("run@" + std::to_string(host.frame));
    if (host.frame == 1000) self->m_pScheduledEvent->SetInterval(0.5f);
  };
  RunsPerFrame(1);
  ZScheduledEvent* entry = e->m_pScheduledEvent;
  for (const EngineTicks t : {1000, 1100, 1256, 1511, 1512, 1513}) {
    host.frame = t;
    scheduler->RunFrame();
    if (t == 1256) {
      EXPECT_FLOAT_EQ(entry->GetRemainingSeconds(), 0.25f);
    }
  }
  // Woken with interval 0, it stays in its list and runs every frame again.
  EXPECT_EQ(Joined(), "run@1000 run@1512 run@1513");
}

// GetNext walks a list in turn order and leads from its last entry back to its first: a
// priority list in the order the entries joined it, the timed list in wake order.
TEST_F(ZSchedulerTest, GetNextGoesRoundEachListInTurnOrder) {
  ZScheduledEvent* a = Schedule("a")->m_pScheduledEvent;
  ZScheduledEvent* b = Schedule("b")->m_pScheduledEvent;
  ZScheduledEvent* c = Schedule("c")->m_pScheduledEvent;
  ZScheduledEvent* x = Schedule("x")->m_pScheduledEvent;
  ZScheduledEvent* y = Schedule("y")->m_pScheduledEvent;
  ZScheduledEvent* w = Schedule("w")->m_pScheduledEvent;
  x->ResumeWait(20);
  y->ResumeWait(10);
  w->ResumeWait(10);
  const std::vector<std::pair<int, std::vector<ZScheduledEvent*>>> lists = {{0, {a, b, c}},
                                                                          {ZScheduler::kTimedList, {y, w, x}}};
  for (const auto& [list, order] : lists) {
    SCOPED_TRACE(list);
    EXPECT_EQ(scheduler->PeekFirst(list), order.front());
    EXPECT_EQ(scheduler->CountList(list), int(order.size()));
    for (std::size_t i = 0; i < order.size(); ++i) {
      EXPECT_EQ(order[i]->GetList(), list);
      EXPECT_EQ(order[i]->GetNext(), order[(i + 1) % order.size()]) << i;
    }
  }
}

// Sleepers that wake in the same frame join the end of their lists by wake time, equal wake
// times in the order they went to sleep, behind the entries that stayed.
TEST_F(ZSchedulerTest, SleepersWakeByWakeTimeThenByTheOrderTheySlept) {
  const struct {
    const char* name;
    int priority;
    std::int32_t sleep;  // ticks, set in the first run; 0: stays in its list
  } entries[] = {{"a", 0, 20}, {"b", 0, 10}, {"c", 3, 20}, {"d", 0, 10}, {"e", 0, 30},
                 {"f", 0, 20}, {"g", 3, 10}, {"z", 0, 0},  {"y", 3, 0}};
  std::map<std::string, int> runs;  // the trigger is copied for each run: counts live here
  for (const auto& entry : entries) {
    ScheduledTestEvent* event = Schedule(entry.name, entry.priority);
    event->trigger = [this, &runs, name = std::string(entry.name), sleep = entry.sleep](ScheduledTestEvent* self) {
      log.push_back(name);
      if (runs[name]++ == 0 && sleep > 0) self->m_pScheduledEvent->SetIntervalTicks(sleep);
    };
  }
  RunsPerFrame(1);
  host.frame = 990;
  scheduler->RunFrame();  // files the entries in their lists; a runs and sleeps until 1010
  const struct {
    EngineTicks frame;
    std::uint64_t runs;
    const char* expected;
  } frames[] = {
      // List 3 gets half of list 0's weight: it runs every second cycle.
      {1000, 9, "b c d e g f z y z"},
      {1005, 3, "z y z"},
      // a, b, d and g (1010) wake before c and f (1020), each behind its list's entries;
      // e (1030) sleeps on.
      {1020, 9, "z y a b g d f c z"},
      {1030, 5, "a y b d g"},
      {1031, 5, "f z c e a"},
  };
  for (const auto& f : frames) {
    log.clear();
    host.frame = f.frame;
    RunsPerFrame(f.runs);
    scheduler->RunFrame();
    EXPECT_EQ(Joined(), f.expected) << "frame " << f.frame;
  }
}

TEST_F(ZSchedulerTest, AnIntervalChangedWhileSleepingCountsFromTheFrameItIsFiledIn) {
  ScheduledTestEvent* e = Schedule("a");
  e->trigger = [this](ScheduledTestEvent* self) {
    log.push_back("run@" + std::to_string(host.frame));
    if (host.frame == 1000) self->m_pScheduledEvent->SetInterval(10.0f);  // wakes at 11240
  };
  RunsPerFrame(1);
  scheduler->RunFrame();
  // Changed by someone else in the frame its old wake time comes.
  host.frame = 11240;
  e->m_pScheduledEvent->SetInterval(0.5f);
  for (const EngineTicks t : {11240, 11751, 11752}) {
    host.frame = t;
    scheduler->RunFrame();
  }
  EXPECT_EQ(Joined(), "run@1000 run@11752");
}

TEST_F(ZSchedulerTest, AResumedWaitCountsFromTheFrameItIsSetIn) {
  // A restored wait of 512 ticks set at frame 1000 on a fresh entry of list 0 (as a restore
  // finds it) and on one asleep: both wake at 1512, where a changed interval would count from
  // the next frame's filing; a wait of 0 keeps the entry in its list.
  ScheduledTestEvent* fresh = Schedule("fresh");
  ScheduledTestEvent* asleep = Schedule("asleep");
  ScheduledTestEvent* ready = Schedule("ready");
  for (ScheduledTestEvent* e : {fresh, asleep}) {
    e->trigger = [this](ScheduledTestEvent*) { log.push_back("woke@" + std::to_string(host.frame)); };
  }
  ready->trigger = nullptr;
  asleep->m_pScheduledEvent->SetIntervalTicks(5000);
  RunsPerFrame(4);
  host.frame = 900;
  scheduler->RunFrame();
  log.clear();
  host.frame = 1000;
  fresh->m_pScheduledEvent->ResumeWait(512);
  asleep->m_pScheduledEvent->ResumeWait(512);
  ready->m_pScheduledEvent->ResumeWait(0);
  EXPECT_EQ(fresh->m_pScheduledEvent->GetList(), ZScheduler::kTimedList);
  EXPECT_EQ(asleep->m_pScheduledEvent->GetWakeTime(), 1512);
  EXPECT_EQ(ready->m_pScheduledEvent->GetList(), 0);
  for (const EngineTicks t : {1034, 1511, 1512}) {
    host.frame = t;
    scheduler->RunFrame();
  }
  EXPECT_EQ(Joined(), "woke@1512 woke@1512");
}

TEST_F(ZSchedulerTest, SetIntervalZeroInARunMakesItTheLastRun) {
  ScheduledTestEvent* e = Schedule("a");
  e->trigger = [this](ScheduledTestEvent* self) {
    log.push_back("a");
    self->m_pScheduledEvent->SetInterval(0.0f);
  };
  RunsPerFrame(4);
  scheduler->RunFrame();
  scheduler->RunFrame();
  EXPECT_EQ(Joined(), "a");
  ZScheduledEvent* entry = e->m_pScheduledEvent;
  EXPECT_EQ(entry->GetList(), ZScheduler::kNoList);
  EXPECT_FLOAT_EQ(entry->GetRemainingSeconds(), -1.0f);
  // Given an interval again, a stopped entry is filed at once.
  entry->SetInterval(0.25f);
  EXPECT_EQ(entry->GetList(), ZScheduler::kTimedList);
}

TEST_F(ZSchedulerTest, IntervalTicksAreTakenAsTheyAre) {
  // A script's wake values: 0 runs again at the next pass, a negative one suspends, a
  // positive one sleeps that many ticks.
  ScheduledTestEvent* e = Schedule("a");
  int step = 0;
  e->trigger = [&](ScheduledTestEvent* self) {
    log.push_back("run@" + std::to_string(host.frame));
    self->m_pScheduledEvent->SetIntervalTicks(step++ == 0 ? 0 : -1536);
  };
  RunsPerFrame(1);
  host.frame = 1000;
  scheduler->RunFrame();
  host.frame = 1001;
  scheduler->RunFrame();
  host.frame = 1002;
  scheduler->RunFrame();
  EXPECT_EQ(Joined(), "run@1000 run@1001");
  ZScheduledEvent* entry = e->m_pScheduledEvent;
  EXPECT_EQ(entry->GetList(), ZScheduler::kNoList);
  EXPECT_FLOAT_EQ(entry->GetRemainingSeconds(), -1.5f);
  entry->SetIntervalTicks(512);
  EXPECT_EQ(entry->GetList(), ZScheduler::kTimedList);
}

TEST_F(ZSchedulerTest, APriorityChangeMovesTheEntryAtTheNextFrame) {
  ScheduledTestEvent* a = Schedule("a");
  Schedule("b");
  RunsPerFrame(1);
  scheduler->RunFrame();
  a->m_pScheduledEvent->SetPriority(4);
  EXPECT_EQ(a->m_pScheduledEvent->GetList(), 0) << "filed again only at the next frame";
  scheduler->RunFrame();
  EXPECT_EQ(a->m_pScheduledEvent->GetList(), 4);
  EXPECT_EQ(scheduler->CountList(0), 1);
}

TEST_F(ZSchedulerTest, DisabledSchedulingIsNotRunAgainWhenItsListIsCleanedUp) {
  ScheduledTestEvent* a = Schedule("a", 2);
  ScheduledTestEvent* b = Schedule("b", 2);
  RunsPerFrame(1);
  scheduler->RunFrame();
  log.clear();
  a->DisableScheduling();
  b->m_pScheduledEvent->SetPriority(5);  // marks list 2 for a clean-up
  for (int frame = 0; frame < 4; ++frame) scheduler->RunFrame();
  EXPECT_EQ(Joined(), "b b b b");
  EXPECT_EQ(scheduler->GetLiveEntries(), 1);
}

// A keeper hears of its entry when it is made, when the event loses it (the schedule still
// as it was: a sleeper's remaining ticks) and when it is destroyed, and of the new one when
// the event is scheduled again.
TEST_F(ZSchedulerTest, AnEventThatKeepsItsEntriesHearsOfEachOneMadeTakenAndDestroyed) {
  auto* e = static_cast<KeeperTestEvent*>(Schedule("k", 0, "ZGEOM_TestKeeper"));
  RunsPerFrame(1);
  host.frame = 1000;
  e->trigger = [](ScheduledTestEvent* self) { self->m_pScheduledEvent->SetIntervalTicks(1536); };
  scheduler->RunFrame();
  ZScheduledEvent* first = e->m_pScheduledEvent;
  host.frame = 1512;
  e->DisableScheduling();  // the entry sleeps in the timed list: it goes at the next filing
  EXPECT_EQ(e->m_pScheduledEvent, nullptr);
  scheduler->RunFrame();
  EXPECT_EQ(scheduler->GetLiveEntries(), 0);
  e->m_Flags |= kEventScheduled;
  e->SyncUpdateLists();
  const std::vector<std::string> expected = {"added 0", "leaving 1024", "destroyed -2048", "added 0"};
  EXPECT_EQ(e->heard, expected);
  ASSERT_EQ(e->entries.size(), 4u);
  EXPECT_EQ(e->entries[0], first);
  EXPECT_EQ(e->entries[1], first);
  EXPECT_EQ(e->entries[2], first);
  EXPECT_EQ(e->entries[3], e->m_pScheduledEvent);
}

TEST_F(ZSchedulerTest, ARoutineContinuesWhereItSuspendedWithItsLocals) {
  ScheduledTestEvent* e = Schedule("a");
  e->trigger = [this](ScheduledTestEvent*) {
    std::string text = "a";
    for (int n = 0; n < 3; ++n) {
      log.push_back(text + std::to_string(n));
      text += "b";
      if (!ZScheduledEvent::Suspend()) log.push_back("refused");
    }
    log.push_back("done " + text);
  };
  RunsPerFrame(1);
  for (int frame = 0; frame < 3; ++frame) {
    scheduler->RunFrame();
    EXPECT_TRUE(e->m_pScheduledEvent->HasSavedState());
  }
  scheduler->RunFrame();
  EXPECT_FALSE(e->m_pScheduledEvent->HasSavedState());
  scheduler->RunFrame();  // the next run starts the routine anew
  EXPECT_EQ(Joined(), "a0 ab1 abb2 done abbb a0");
}

TEST_F(ZSchedulerTest, SuspendOutsideAScheduledRoutineIsRefused) {
  EXPECT_FALSE(ZScheduledEvent::Suspend());
  ScheduledTestEvent* e = Schedule("s", 0, "ZGEOM_ScriptC");
  e->trigger = [this](ScheduledTestEvent*) {
    log.push_back(ZScheduledEvent::Suspend() ? "suspended" : "refused");
  };
  RunsPerFrame(1);
  scheduler->RunFrame();
  EXPECT_EQ(Joined(), "refused");
}

// A local of a routine that says when it is destroyed.
struct Witness {
  Log* log;
  ~Witness() { log->push_back("unwound"); }
};

TEST_F(ZSchedulerTest, ARoutineWhoseEventGoesIsUnwoundAndNeverResumed) {
  const struct {
    const char* what;
    bool stopped;  // the entry left the lists before it suspended
  } cases[] = {{"waiting in its list", false}, {"stopped", true}};
  for (const auto& c : cases) {
    log.clear();
    ScheduledTestEvent* e = Schedule("a");
    const bool stopped = c.stopped;
    e->trigger = [this, stopped](ScheduledTestEvent* self) {
      Witness witness{&log};
      if (stopped) self->m_pScheduledEvent->SetInterval(0.0f);
      log.push_back("suspend");
      ZScheduledEvent::Suspend();
      log.push_back("resumed");
    };
    RunsPerFrame(1);
    scheduler->RunFrame();
    EXPECT_FALSE(StacksReleased()) << c.what << ": the suspended routine holds a stack";
    DeleteEvent(e);
    scheduler->RunFrame();
    EXPECT_EQ(Joined(), "suspend unwound") << c.what;
    EXPECT_EQ(scheduler->GetLiveEntries(), 0) << c.what;
    EXPECT_TRUE(StacksReleased()) << c.what;
  }
  EXPECT_EQ(ZScheduledEvent::s_PoolAllocator.GetBytesInUse(), 0);
}

TEST_F(ZSchedulerTest, AnEventDeletedDuringItsOwnRunLosesItsEntryAfterTheRun) {
  for (const bool suspend : {false, true}) {
    log.clear();
    ScheduledTestEvent* e = Schedule("a");
    e->trigger = [this, suspend](ScheduledTestEvent* self) {
      Witness witness{&log};
      DeleteEvent(self);
      log.push_back("deleted");
      if (suspend) ZScheduledEvent::Suspend();
      log.push_back("went on");
    };
    RunsPerFrame(1);
    scheduler->RunFrame();
    scheduler->RunFrame();
    EXPECT_EQ(Joined(), suspend ? "deleted unwound" : "deleted went on unwound");
    EXPECT_EQ(scheduler->GetLiveEntries(), 0);
    EXPECT_TRUE(StacksReleased());
  }
}

TEST_F(ZSchedulerTest, AClonesRoutineIsDroppedWhenItsEventGoes) {
  ScheduledTestEvent* e = Schedule("a");
  e->trigger = [this](ScheduledTestEvent*) {
    Witness witness{&log};
    while (ZScheduledEvent::Suspend()) log.push_back("resumed");
  };
  ZScheduledEvent* first = e->m_pScheduledEvent;
  ZScheduledEvent* clone = first->Clone();
  ASSERT_NE(clone, nullptr);
  EXPECT_EQ(first->GetNextSibling(), clone);
  EXPECT_EQ(clone->GetNextSibling(), first);
  RunsPerFrame(3);
  scheduler->RunFrame();
  ASSERT_TRUE(first->HasSavedState() && clone->HasSavedState()) << "both routines started and suspended";
  log.clear();
  DeleteEvent(e);  // takes the event's own entry; the clone finds the event gone at its run
  RunsPerFrame(1);
  for (int frame = 0; frame < 3; ++frame) scheduler->RunFrame();
  EXPECT_EQ(Joined(), "unwound unwound");
  EXPECT_EQ(scheduler->GetLiveEntries(), 0);
  EXPECT_TRUE(StacksReleased());
}

TEST_F(ZSchedulerTest, DestroyReleasesEveryEntryAndEveryStack) {
  ScheduledTestEvent* sleeping = Schedule("s");
  sleeping->trigger = [](ScheduledTestEvent* self) {
    self->m_pScheduledEvent->SetInterval(100.0f);
    ZScheduledEvent::Suspend();
  };
  ScheduledTestEvent* stopped = Schedule("t");
  stopped->trigger = [](ScheduledTestEvent* self) {
    self->m_pScheduledEvent->SetInterval(0.0f);
    ZScheduledEvent::Suspend();
  };
  Schedule("u")->m_pScheduledEvent->Clone();
  RunsPerFrame(8);
  scheduler->RunFrame();
  EXPECT_EQ(scheduler->GetLiveEntries(), 4);
  scheduler->Destroy();
  EXPECT_EQ(FindScheduler(), nullptr);
  EXPECT_EQ(ZScheduledEvent::s_PoolAllocator.GetBytesInUse(), 0);
  EXPECT_EQ(sleeping->m_pScheduledEvent, nullptr);
  EXPECT_TRUE(StacksReleased());
}

TEST_F(ZSchedulerTest, ScriptEntriesDeliverTheTriggerAsAMessageOnTheCallersStack) {
  ScheduledTestEvent* e = Schedule("s", 0, "ZGEOM_ScriptC");
  ZScheduledEvent* first = e->m_pScheduledEvent;
  ZScheduledEvent* clone = first->Clone();
  ASSERT_NE(dynamic_cast<ZScheduledScript*>(clone), nullptr) << "a clone is of its original's class";
  std::vector<ZScheduledEvent*> runs;
  e->trigger = [this, &runs](ScheduledTestEvent* self) {
    log.push_back(os::OsFiber::Current() ? "fiber" : "caller");
    runs.push_back(self->m_pScheduledEvent);
  };
  RunsPerFrame(3);
  scheduler->RunFrame();
  EXPECT_EQ(Joined(), "caller caller caller");
  // The clone is filed behind the first entry before its first turn.
  EXPECT_EQ(runs, (std::vector<ZScheduledEvent*>{first, first, clone}))
      << "the event's entry is the one running";
}

TEST_F(ZSchedulerTest, ARunOverTheWholeBudgetIsReportedOnce) {
  test::ScopedLogCapture capture;
  ScheduledTestEvent* slow = Schedule("slow");
  slow->trigger = [this](ScheduledTestEvent*) {
    log.push_back("slow");
    host.clock += 2 * ZScheduler::kFrameBudget;
  };
  Schedule("quick", 1);
  RunsPerFrame(2);
  for (int frame = 0; frame < 5; ++frame) scheduler->RunFrame();
  // Each frame ends after the slow run; the cursor moves on, so list 1 still gets its credit
  // and runs every second cycle.
  EXPECT_EQ(Joined(), "slow slow quick slow slow quick slow");
  int reports = 0;
  for (const std::string& line : capture.Lines())
    reports += line.find("more than a frame's budget") != std::string::npos;
  EXPECT_EQ(reports, 1);
}

}  // namespace
}  // namespace vq
