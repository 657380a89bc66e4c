/*
 * Checks how a scene's event lists file events and what a walk over them runs, above all when an
 * update deletes, moves or stops events in the middle of that walk. The lists are circular and
 * linked through the events themselves, with a head node that marks the end, so the order can be
 * read straight from the links. Recording events append "name:operation" lines to one shared log.
 * A test clears that log after its set-up and then compares it whole, which makes it a record of
 * both the calls and their order. The walk tests build on the list fixture and add a fully
 * initialised owner and timed events.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/enginedata/scene/ZEventLists.h"
#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/geomsbase/buffers/ZEventBuffer.h"
#include "engine/geomsbase/geoms/ZGEOM.h"
#include "tests/engine/geomsbase/SceneTestFixtures.h"

namespace vq {
namespace {

using test::RecordingEvent;

// A geom that counts the frame and timed updates its geom update event brings it.
class UpdatedGeom : public ZGEOM {
  VQ_GEOM_CLASS(UpdatedGeom)

 public:
  void UpdateBounds() override { m_pBaseGeom->UpdateBoundsFromPrim(true); }
  void OnFrameUpdate() override { ++frames; }
  void OnTimedUpdate() override { ++timed; }
  int frames = 0;
  int timed = 0;
};
// Registers the class and is also what the last test passes to MakeGeomOf. The static_cast to
// UpdatedGeom there holds only while this number leads to the entry below.
constexpr std::int32_t kUpdatedGeomConstant = 0x7E200031;
ZGeomClassEntry s_UpdatedGeom(kUpdatedGeomConstant,
                              ZGeomClassInfo("TestUpdatedGeom", sizeof(UpdatedGeom), "ZSTDOBJ", kUpdatedGeomConstant),
                              &CreateGeomOfClass<UpdatedGeom>);
ZGeomClassEntry& UpdatedGeom::StaticClassEntry() { return s_UpdatedGeom; }

class ZEventListsTest : public test::SceneTest {
 protected:
  void SetUp() override { owner = MakeGeom("owner"); }
  ZEventLists& lists() { return scene->EventLists(); }
  // The events of one list, first to last.
  std::vector<ZEventBase*> Events(int list) {
    // Works on a copy, so a caller may delete each event while going through the result. The head
    // holds no event: reaching it again ends the loop, and an empty list gives an empty vector.
    std::vector<ZEventBase*> out;
    const ZListNode* head = lists().Head(list);
    for (ZListNode* n = head->next; n != head; n = n->next) out.push_back(ZEventLists::EventOf(n));
    return out;
  }
  // Makes an event at stage 5 that gets a frame update on unpaused walks. Each new one goes to the
  // front of its list, so events made in the order a, b are walked b, a.
  RecordingEvent* PerFrame(const char* name, int priority) {
    RecordingEvent* e = MakeEvent(owner, name, 5);
    // Has to come before enabling, which files the event in the list of its current priority. A
    // later change of priority moves nothing until MoveToPriorityList is called.
    e->priority = priority;
    e->EnableFrameUpdate(false);
    return e;
  }
  test::TestGeom* owner = nullptr;
};

// The idle list grows at its end, unlike the priority lists, which take new events at the front.
TEST_F(ZEventListsTest, NewEventsAreCountedInTheIdleListInCreationOrder) {
  RecordingEvent* a = MakeEvent(owner, "a");
  RecordingEvent* b = MakeEvent(owner, "b");
  EXPECT_EQ(lists().Count(), 2);
  EXPECT_EQ(Events(ZEventLists::kIdleList), (std::vector<ZEventBase*>{a, b}));
  DeleteEvent(a);
  EXPECT_EQ(lists().Count(), 1);
  EXPECT_EQ(Events(ZEventLists::kIdleList), (std::vector<ZEventBase*>{b}));
}

TEST_F(ZEventListsTest, EventsMovedIntoOneListRunLastMovedFirst) {
  RecordingEvent* low = PerFrame("low", 0);
  RecordingEvent* a = PerFrame("a", 8);
  RecordingEvent* b = PerFrame("b", 8);
  EXPECT_EQ(Events(8), (std::vector<ZEventBase*>{b, a}));
  EXPECT_EQ(Events(0), (std::vector<ZEventBase*>{low}));
  a->DisableFrameUpdate();
  EXPECT_EQ(Events(ZEventLists::kIdleList).back(), a) << "back to the end of the idle list";
}

// The walk keeps its next node in the lists: removing or moving that event steps it on, and
// the event being updated is forgotten when it goes.
TEST_F(ZEventListsTest, RemovingTheWalksNextEventStepsTheCursorOn) {
  RecordingEvent* first = PerFrame("first", 3);
  RecordingEvent* second = PerFrame("second", 3);
  RecordingEvent* third = PerFrame("third", 3);  // list 3: third, second, first
  // Sets the walk's cursor by hand, as it would stand while third is being updated and second is
  // due next.
  lists().m_pNext = second;
  lists().m_pCurrent = third;
  DeleteEvent(second);
  EXPECT_EQ(lists().m_pNext, static_cast<ZListNode*>(first));
  lists().m_pNext = first;
  // With second gone, first is the last event of list 3, so the cursor can only step on to the
  // list's head.
  first->DisableFrameUpdate();
  EXPECT_EQ(lists().m_pNext, lists().Head(3)) << "the moved event's successor: the list's end";
  DeleteEvent(third);
  EXPECT_EQ(lists().m_pCurrent, nullptr);
}

TEST_F(ZEventListsTest, AdvanceAllToStageBringsEveryListedEventUpAndDropsTheDead) {
  RecordingEvent* a = MakeEvent(owner, "a");
  RecordingEvent* b = MakeEvent(owner, "b");
  // Starts at stage 3, so it is past OnInit and OnStage1 and the first call it can log here is
  // OnStart.
  RecordingEvent* c = MakeEvent(owner, "c", 3);
  // b deletes a when it initialises: a is skipped, not touched.
  b->script = [&](RecordingEvent*, const std::string& op) {
    if (op == "OnInit") DeleteEvent(a);
  };
  c->script = [](RecordingEvent* self, const std::string& op) {
    if (op == "OnStart") self->Stop();
  };
  // The references are taken while both events live. Afterwards the pointers may dangle, while a
  // reference to a destroyed event looks up as null.
  const ZEVENTREF ra = a->GetRef(), rc = c->GetRef();
  // a runs first (creation order) unless b deletes it first; make b go first.
  lists().MoveToIdleList(a);
  // The idle list now reads b, c, a, so a is still ahead of the pass when b's OnInit deletes it.
  RecordingEvent::log.clear();
  lists().AdvanceAllToStage(5);
  EXPECT_EQ(GetEventFromRef(ra), nullptr);
  EXPECT_EQ(GetEventFromRef(rc), nullptr) << "an event that stopped during its start is deleted";
  EXPECT_EQ(b->GetState(), kEventRunning);
  // Neither a nor c logs an OnStop, as both go before they are running. The stop also keeps c from
  // reaching OnStage4.
  EXPECT_EQ(RecordingEvent::log,
            (std::vector<std::string>{"b:OnInit", "b:OnStage1", "b:OnStart", "b:OnStage4", "c:OnStart"}));
}

// --- the world tick's walk

class ZEventListsWalkTest : public ZEventListsTest {
 protected:
  void SetUp() override {
    ZEventListsTest::SetUp();
    owner->m_nInitStage = 5;  // a fully initialised geom
    RecordingEvent::log.clear();
  }
  // The next time is written after enabling, so the first update is due exactly at the tick the
  // caller gives. The priority stays as created; a test that needs a certain list moves the event
  // itself.
  RecordingEvent* Timed(const char* name, float interval, EngineTicks next) {
    RecordingEvent* e = MakeEvent(owner, name, 5);
    e->EnableTimedUpdate(interval);
    e->m_NextTime = next;
    return e;
  }
};

// The walk goes from list 8 to list 5 to list 0. The quitter's OnStop comes after its own update
// and before low's, so deleting the current event neither ends the walk nor skips the rest.
TEST_F(ZEventListsWalkTest, HigherPriorityListsRunFirstAndSelfRemovalContinuesTheWalk) {
  PerFrame("low", 0);
  RecordingEvent* quitter = PerFrame("quitter", 5);
  PerFrame("high", 8);
  PerFrame("after", 5);  // list 5: after, quitter
  quitter->script = [](RecordingEvent* e, const std::string& op) {
    if (op == "OnFrameUpdate") DeleteEvent(e);
  };
  RecordingEvent::log.clear();
  lists().Walk(0, false, nullptr);
  EXPECT_EQ(RecordingEvent::log, (std::vector<std::string>{"high:OnFrameUpdate", "after:OnFrameUpdate",
                                                           "quitter:OnFrameUpdate", "quitter:OnStop",
                                                           "low:OnFrameUpdate"}));
  EXPECT_EQ(lists().m_pCurrent, nullptr);
}

TEST_F(ZEventListsWalkTest, AnEventDeletedBeforeItsTurnIsNotVisited) {
  RecordingEvent* victim = PerFrame("victim", 0);
  RecordingEvent* killer = PerFrame("killer", 8);
  const ZEVENTREF victimRef = victim->GetRef();
  // Captures the reference rather than the pointer, so the script looks the victim up at the
  // moment it deletes it. The OnStop is logged within the killer's update, and list 0 is empty
  // when the walk gets there.
  killer->script = [victimRef](RecordingEvent*, const std::string& op) {
    if (op == "OnFrameUpdate") DeleteEvent(GetEventFromRef(victimRef));
  };
  RecordingEvent::log.clear();
  lists().Walk(0, false, nullptr);
  EXPECT_EQ(RecordingEvent::log, (std::vector<std::string>{"killer:OnFrameUpdate", "victim:OnStop"}));
}

// Changes made by an update on a walk after the first (the lists' order kept from the walk
// before) show in that walk as the links say and in the next walk as the lists then stand.
// List 5 holds a, b, c (a first), list 0 holds z; a acts in its second update.
TEST_F(ZEventListsWalkTest, ChangesDuringALaterWalkFollowTheLinks) {
  using Log = std::vector<std::string>;
  // `act` runs in a's second update, and a null one does nothing. `during` is what that second
  // walk logs and `after` what the third one does.
  struct Case {
    const char* what;
    std::function<void(RecordingEvent* a, RecordingEvent* b, RecordingEvent* c)> act;
    Log during, after;
  };
  // What counts is where an event lands relative to the cursor. Moved to the front of list 0, b is
  // still ahead and runs before z. Moved to the front of list 5, c is behind a and misses this
  // walk, then leads the next one.
  const Case cases[] = {
      {"nothing", nullptr, {"a", "b", "c", "z"}, {"a", "b", "c", "z"}},
      {"deletes the next event", [](auto*, auto* b, auto*) { DeleteEvent(b); },
       {"a", "b:OnStop", "c", "z"}, {"a", "c", "z"}},
      {"deletes itself", [](auto* a, auto*, auto*) { DeleteEvent(a); },
       {"a", "a:OnStop", "b", "c", "z"}, {"b", "c", "z"}},
      {"moves the next event to list 0",
       [this](auto*, auto* b, auto*) {
         b->priority = 0;
         lists().MoveToPriorityList(b);
       },
       {"a", "c", "b", "z"}, {"a", "c", "b", "z"}},
      {"moves the last event to the front of its list",
       [this](auto*, auto*, auto* c) { lists().MoveToPriorityList(c); },
       {"a", "b", "z"}, {"c", "a", "b", "z"}},
      {"adds an event to list 0", [this](auto*, auto*, auto*) { PerFrame("n", 0); },
       {"a", "b", "c", "n", "z"}, {"a", "b", "c", "n", "z"}},
      {"stops the next event's updates",
       [](auto*, auto* b, auto*) { b->DisableFrameUpdate(); }, {"a", "c", "z"}, {"a", "c", "z"}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    // Made in reverse, since each goes to the front: c, b, a leaves list 5 as a, b, c.
    RecordingEvent* z = PerFrame("z", 0);
    RecordingEvent* c = PerFrame("c", 5);
    RecordingEvent* b = PerFrame("b", 5);
    RecordingEvent* a = PerFrame("a", 5);
    int updates = 0;
    a->script = [&](RecordingEvent* self, const std::string& op) {
      // The count goes up on each frame update, so the act happens once, in the second walk, and
      // the third shows only its lasting effect.
      if (op == "OnFrameUpdate" && ++updates == 2 && k.act) k.act(self, b, c);
    };
    const auto walk = [&] {
      RecordingEvent::log.clear();
      lists().Walk(0, false, nullptr);
      Log heard;
      for (const std::string& line : RecordingEvent::log) {
        // Updates are kept as the bare name and stops as the whole line, so "b" and "b:OnStop"
        // stay distinct; other operations are dropped.
        if (line.ends_with(":OnFrameUpdate")) heard.push_back(line.substr(0, line.find(':')));
        if (line.ends_with(":OnStop")) heard.push_back(line);
      }
      return heard;
    };
    EXPECT_EQ(walk(), (Log{"a", "b", "c", "z"}));
    EXPECT_EQ(walk(), k.during);
    EXPECT_EQ(walk(), k.after);
    // Empties the lists for the next case. It must happen inside the loop body, because a's script
    // refers to locals of this iteration and is still called when a stops.
    for (int list = 0; list < ZEventLists::kLists; ++list) {
      for (ZEventBase* e : Events(list)) DeleteEvent(e);
    }
    (void)z;
  }
}

// An event that ends itself in its update is finished (OnStop) and destroyed right after it,
// whether it is still listed, has left its list meanwhile, or was deleted by its update; the
// walk goes on to the next event.
TEST_F(ZEventListsWalkTest, AnEventThatEndsItselfInItsUpdateIsFinishedAtOnce) {
  using Log = std::vector<std::string>;
  struct Case {
    const char* what;
    bool timer;
    std::function<void(RecordingEvent* self)> act;
    Log expected;
  };
  // One log serves all cases: however the event ends itself, its OnStop falls between its own
  // update and the next event's. Even moved to list 0, which is walked later, it is not updated a
  // second time.
  const Log stopped = {"quitter:update", "quitter:OnStop", "next:update"};
  const Case cases[] = {
      {"stops", false, [](RecordingEvent* e) { e->Stop(); }, stopped},
      {"stops and leaves the update lists", false,
       [](RecordingEvent* e) {
         e->Stop();
         e->DisableFrameUpdate();
       },
       stopped},
      {"stops and moves to another list", false,
       [this](RecordingEvent* e) {
         e->Stop();
         e->priority = 0;
         lists().MoveToPriorityList(e);
       },
       stopped},
      {"deletes itself", false, [](RecordingEvent* e) { DeleteEvent(e); }, stopped},
      {"stops as a timer", true, [](RecordingEvent* e) { e->Stop(); }, stopped},
      {"stops as a timer and leaves the update lists", true,
       [](RecordingEvent* e) {
         e->Stop();
         e->DisableTimedUpdate();
       },
       stopped},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PerFrame("next", 5);
    RecordingEvent* quitter = c.timer ? Timed("quitter", 0.1f, 0) : PerFrame("quitter", 5);
    if (c.timer) {
      // Puts the timer at the front of list 5, ahead of "next", where PerFrame would have put it.
      // Its next time of 0 makes it due in the walk at 0.
      quitter->priority = 5;
      lists().MoveToPriorityList(quitter);
    }
    const ZEVENTREF ref = quitter->GetRef();
    quitter->script = [&c](RecordingEvent* self, const std::string& op) {
      if (op == "OnFrameUpdate" || op == "OnTimedUpdate") c.act(self);
    };
    RecordingEvent::log.clear();
    lists().Walk(0, false, nullptr);
    Log heard;
    for (const std::string& line : RecordingEvent::log) {
      // Frame and timed updates are both written as ":update", so timer cases can share the
      // expected log.
      const bool update = line.ends_with(":OnFrameUpdate") || line.ends_with(":OnTimedUpdate");
      heard.push_back(update ? line.substr(0, line.find(':')) + ":update" : line);
    }
    EXPECT_EQ(heard, c.expected);
    EXPECT_EQ(GetEventFromRef(ref), nullptr);
    for (int list = 0; list < ZEventLists::kLists; ++list) {
      for (ZEventBase* e : Events(list)) DeleteEvent(e);
    }
  }
}

// A late timer catches up one interval per frame, never by skipping intervals.
TEST_F(ZEventListsWalkTest, LateTimersFireOncePerFrameUntilTheyCatchUp) {
  struct Case {
    float interval;
    EngineTicks next;
    EngineTicks frameTime;
    int frames;
    int fired;
    EngineTicks nextAfter;
  };
  // An event fires when its next time is not past the frame time, and the next time then grows by
  // one interval in whole ticks, 1024 to the second. In the first row five of the ten frames fire;
  // the other five find 1280 still ahead of 1024.
  const Case cases[] = {
      {0.25f, 0, 1024, 10, 5, 1280},      // 1 s late: 0, 256, 512, 768, 1024 fire
      {0.25f, 2000, 1024, 3, 0, 2000},    // not due
      {0.1f, 1024, 1024, 1, 1, 1126},     // due exactly: 0.1 × 1024 truncated to 102
      {0.001f, 0, 0, 2, 1, 1},            // 1.024 ticks truncated to 1
  };
  for (const Case& c : cases) {
    RecordingEvent* e = Timed("t", c.interval, c.next);
    RecordingEvent::log.clear();
    // The frame time stands still, so only the event's own next time changes from one walk to the
    // next.
    for (int f = 0; f < c.frames; ++f) lists().Walk(c.frameTime, false, nullptr);
    EXPECT_EQ(int(RecordingEvent::log.size()), c.fired) << c.interval << " " << c.next;
    EXPECT_EQ(e->m_NextTime, c.nextAfter) << c.interval << " " << c.next;
    DeleteEvent(e);
  }
}

TEST_F(ZEventListsWalkTest, PausedWalksRunOnlyWhilePausedEventsAndExclusiveRunsAlone) {
  PerFrame("plain", 3);
  RecordingEvent* keeper = MakeEvent(owner, "keeper", 5);
  keeper->priority = 2;
  // True lets the event be updated on paused walks too, which PerFrame's false does not.
  keeper->EnableFrameUpdate(true);
  RecordingEvent::log.clear();
  lists().Walk(0, true, nullptr);
  EXPECT_EQ(RecordingEvent::log, (std::vector<std::string>{"keeper:OnFrameUpdate"}));
  RecordingEvent::log.clear();
  // The walk is not paused here, so plain is left out only because keeper is given as the
  // exclusive event.
  lists().Walk(0, false, keeper);
  EXPECT_EQ(RecordingEvent::log, (std::vector<std::string>{"keeper:OnFrameUpdate"}));
  RecordingEvent::log.clear();
  lists().Walk(0, false, nullptr);
  EXPECT_EQ(RecordingEvent::log, (std::vector<std::string>{"plain:OnFrameUpdate", "keeper:OnFrameUpdate"}));
}

// The geom update event hands its frame and timed updates to its geom, not to an event.
TEST_F(ZEventListsWalkTest, TheGeomUpdateEventUpdatesItsGeom) {
  scene->SetEventStage(5);
  auto* geom = static_cast<UpdatedGeom*>(MakeGeomOf(kUpdatedGeomConstant, "updated"));
  ASSERT_NE(geom, nullptr);
  geom->m_nInitStage = 5;
  // The first timed update is then due in the walk at 0. The walks at 0, 256, 512 and 768 bring
  // four frame updates, and timed ones at 0 and 512, which leaves the next due at 1024.
  scene->now = 0;
  ASSERT_NE(geom->EnableGeomUpdate(kEventFrameUpdate | kEventTimedUpdate), nullptr);
  geom->SetGeomUpdateInterval(0.5f);  // 512 ticks
  for (EngineTicks t = 0; t < 1024; t += 256) lists().Walk(t, false, nullptr);
  EXPECT_EQ(geom->frames, 4);
  EXPECT_EQ(geom->timed, 2) << "at 0 and 512";
  geom->DisableGeomUpdate(kEventFrameUpdate | kEventTimedUpdate);
  // 2048 is well past the due time of 1024, so a timer still enabled would fire here and raise the
  // count.
  lists().Walk(2048, false, nullptr);
  EXPECT_EQ(geom->frames, 4);
  EXPECT_EQ(geom->timed, 2);
  EXPECT_TRUE(RecordingEvent::log.empty());
}

}  // namespace
}  // namespace vq
