// The geom base class: control word, init stages, paths, events, messages, geom updates,
// deletion from inside the callbacks of the object being deleted, and cloning.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "engine/geomsbase/classes/ZSceneGeomClasses.h"
#include "engine/geomsbase/events/ZEventBase.h"
#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/geomsbase/geoms/ZGEOMSend.h"
#include "engine/geomsbase/groups/ZGROUP.h"
#include "engine/geomsbase/groups/ZGROUPTemplate.h"
#include "tests/engine/geomsbase/SceneTestFixtures.h"
#include "tests/support/VqTestSupport.h"

namespace vq {
namespace {

using test::RecordingEvent;

// A geom that records its init stages and messages; `onStage` may delete it.
class StageGeom : public ZGEOM {
  // The macro declares StaticClassEntry(); the class has to define it itself, which is done below
  // once its entry exists.
  VQ_GEOM_CLASS(StageGeom)

 public:
  // Shared by the stage geoms, so it outlives a geom that deletes itself and shows the order of
  // calls across several geoms.
  static std::vector<std::string> log;
  std::function<void(StageGeom*, int)> onStage;
  void UpdateBounds() override { m_pBaseGeom->UpdateBoundsFromPrim(true); }
  // Stage 2 has no override here, so it runs without leaving a log line.
  void OnInitStage0() override { Stage(0); }
  void OnInitStage1() override { Stage(1); }
  void OnInitStage3() override { Stage(3); }
  void OnInitStage4() override { Stage(4); }
  int OnMessage(std::uint32_t message, std::uint32_t) override {
    log.push_back(std::string(GetName()) + ":msg" + std::to_string(message));
    return 0;
  }

 private:
  void Stage(int n) {
    // Logged before the callback, because the callback may delete this geom and its name with it.
    log.push_back(std::string(GetName()) + ":stage" + std::to_string(n));
    if (onStage) onStage(this, n);
  }
};
std::vector<std::string> StageGeom::log;
// The key CreateChildGeom looks the class up by. It is given to both the entry and its class info,
// and must differ from the constants of other classes.
constexpr std::int32_t kStageGeomConstant = 0x7E200010;
ZGeomClassEntry s_StageGeom(kStageGeomConstant,
                            ZGeomClassInfo("TestStageGeom", sizeof(StageGeom), "ZSTDOBJ", kStageGeomConstant),
                            &CreateGeomOfClass<StageGeom>);
ZGeomClassEntry& StageGeom::StaticClassEntry() { return s_StageGeom; }

// A geom whose sends pass through its own SendMessageTo, which counts them.
class RelayGeom final : public StageGeom {
  VQ_GEOM_CLASS(RelayGeom)

 public:
  bool SendMessageTo(ZGEOM* target, std::uint32_t message, std::uint32_t data) override {
    // Counts, then forwards, so that delivery is the same as for a plain StageGeom.
    ++relayed;
    return StageGeom::SendMessageTo(target, message, data);
  }
  int relayed = 0;
};
constexpr std::int32_t kRelayGeomConstant = 0x7E200011;
// Names "TestStageGeom" as its base, so this text has to match the name given in the entry above.
ZGeomClassEntry s_RelayGeom(kRelayGeomConstant,
                            ZGeomClassInfo("TestRelayGeom", sizeof(RelayGeom), "TestStageGeom",
                                           kRelayGeomConstant),
                            &CreateGeomOfClass<RelayGeom>);
ZGeomClassEntry& RelayGeom::StaticClassEntry() { return s_RelayGeom; }

class ZGEOMTest : public test::SceneTest {
 protected:
  void SetUp() override {
    // The log is static and would otherwise still hold the lines of an earlier test.
    StageGeom::log.clear();
    root = MakeRoot();
  }
  StageGeom* MakeStageGeom(const char* name, ZGROUP* parent) {
    // The cast relies on kStageGeomConstant being registered with the factory for StageGeom. A
    // failed creation is reported by the check below, but the null pointer is still returned.
    auto* g = static_cast<StageGeom*>(parent->CreateChildGeom(name, kStageGeomConstant, 0));
    EXPECT_NE(g, nullptr);
    return g;
  }
  ZGROUP* root = nullptr;
};

TEST_F(ZGEOMTest, ControlWordRules) {
  struct Case {
    std::uint16_t start;
    // A pointer to member lets one table drive the different setters. The expected words show the
    // coupling: turning on bit 3 gives 0x0009 and bit 2 gives 0x0005, so both bring bit 0 along,
    // and turning them off leaves it set. Bit 4 stands alone and gives 0x0010.
    void (ZGEOM::*op)(bool);
    bool on;
    std::uint16_t expected;
  } cases[] = {
      {0x000D, &ZGEOM::SetControlBit0, false, 0x000D},  // refused while bits 1-3 are set
      {0x0001, &ZGEOM::SetControlBit0, false, 0x0000}, {0x0000, &ZGEOM::SetControlBit3, true, 0x0009},
      {0x0009, &ZGEOM::SetControlBit3, false, 0x0001}, {0x0000, &ZGEOM::SetControlBit2, true, 0x0005},
      {0x0005, &ZGEOM::SetControlBit2, false, 0x0001}, {0x0000, &ZGEOM::SetControlBit4, true, 0x0010},
  };
  test::TestGeom* g = MakeChild("g", root);
  for (const Case& c : cases) {
    // Written directly, so that a case doesn't depend on what the one before it left.
    g->m_GeomControl = c.start;
    (g->*c.op)(c.on);
    EXPECT_EQ(g->m_GeomControl, c.expected) << std::hex << c.start;
  }
}

TEST_F(ZGEOMTest, InitStagesRunUpToTheSceneCount) {
  StageGeom* g = MakeStageGeom("g", root);
  // With a count of 0 there is nothing to run, and the answer is still true: it says that the geom
  // is still there, not that a stage ran.
  scene->SetInitStageCount(0);
  EXPECT_TRUE(g->RunInitStages());
  EXPECT_TRUE(StageGeom::log.empty());
  scene->SetInitStageCount(4);
  EXPECT_TRUE(g->RunInitStages());
  // A count of 4 covers stages 0 to 3, and stage 2 logs nothing, so three lines stand for four
  // stages. m_nInitStage then holds 4, the next stage to run, which is where the run with a count
  // of 5 goes on.
  EXPECT_EQ(StageGeom::log, (std::vector<std::string>{"g:stage0", "g:stage1", "g:stage3"}));
  EXPECT_EQ(g->m_nInitStage, 4);
  scene->SetInitStageCount(5);
  EXPECT_TRUE(g->RunInitStages());
  EXPECT_EQ(StageGeom::log.back(), "g:stage4");
  EXPECT_EQ(g->m_nInitStage, 5);
}

TEST_F(ZGEOMTest, AGeomThatDeletesItselfInAStageEndsTheRun) {
  StageGeom* g = MakeStageGeom("g", root);
  // Taken before the run, since g can't be used to ask about itself once it is deleted.
  const ZGEOMREF ref = Ref(g);
  g->onStage = [](StageGeom* self, int n) {
    if (n == 1) ZGEOM::DeleteGeom(self);
  };
  scene->SetInitStageCount(5);
  // False tells the caller that the geom is gone and must not be touched. Stages 3 and 4 are not
  // run although the count allows them.
  EXPECT_FALSE(g->RunInitStages());
  EXPECT_EQ(StageGeom::log, (std::vector<std::string>{"g:stage0", "g:stage1"}));
  EXPECT_EQ(buffer->GetGeom(ref), nullptr);
  EXPECT_EQ(root->GetChildCount(), 0);
}

TEST_F(ZGEOMTest, PathNames) {
  ZGROUP* group = MakeGroup("Group", root);
  test::TestGeom* unnamed = MakeChild(nullptr, group);
  test::TestGeom* slashed = MakeChild("a/b", group);
  test::TestGeom* top = MakeChild("x/y", root);
  // Path parts are joined by backslashes, but names may hold a slash. The leaf of "Group\a/b" is
  // the whole name "a/b", while "x/y", a path without a backslash, gives "y". A geom without a
  // name appears as <NONAME>.
  struct Case {
    ZGEOM* geom;
    bool includeRoot;
    bool leaf;
    const char* expected;
  } cases[] = {
      {unnamed, false, false, "Group\\<NONAME>"},
      {unnamed, true, false, "ROOT\\Group\\<NONAME>"},
      {slashed, false, true, "a/b"},
      {top, false, true, "y"},
      {top, false, false, "x/y"},
  };
  for (const Case& c : cases) {
    std::string out;
    if (c.leaf) {
      c.geom->GetLeafPathName(out, c.includeRoot);
    } else {
      c.geom->GetPathName(out, c.includeRoot);
    }
    EXPECT_EQ(out, c.expected);
  }
}

TEST_F(ZGEOMTest, EventsAttachByRoutineClassName) {
  test::TestGeom* g = MakeChild("g", root);
  // With the scene at this stage, an added event is expected to be running by the time AddEvent
  // returns.
  scene->SetEventStage(5);
  ZEventBase* byShort = g->AddEvent(test::kRecordingShort);
  ZEventBase* byFull = g->AddEvent(test::kRecordingFull);
  ASSERT_NE(byShort, nullptr);
  ASSERT_NE(byFull, nullptr);
  EXPECT_EQ(byShort->GetState(), kEventRunning);
  EXPECT_EQ(byShort->GetOwner(), g);
  EXPECT_EQ(g->m_pEventList->m_List.Count(), 2);
  EXPECT_EQ(g->AddEvent("NoSuchRoutine"), nullptr);
  EXPECT_EQ(g->AddEvent("testrecording"), nullptr) << "routine class names are exact";
  // The two refused names have left nothing in the list.
  EXPECT_EQ(g->m_pEventList->m_List.Count(), 2);
  g->EnableGeomUpdate(0x10);
  EXPECT_EQ(g->GetEventByName("*"), byShort) << "the geom update event has no class name";
  // Looking up takes a pattern and ignores case, unlike AddEvent, which refused "testrecording"
  // above.
  EXPECT_EQ(g->GetEventByName("testrec*"), byShort);
  // Takes out the first match only: byFull is still there for the next look-up.
  g->RemoveEventByName("TestRecording");
  EXPECT_EQ(g->GetEventByName("*"), byFull);
}

TEST_F(ZGEOMTest, GeomUpdateRequests) {
  test::TestGeom* g = MakeChild("g", root);
  ZEventBase* first = g->EnableGeomUpdate(0x10);
  ASSERT_NE(first, nullptr);
  EXPECT_TRUE(first->m_bGeomUpdate);
  // Moves the clock, so that the second request can be seen to set the next time to the present
  // one.
  scene->now = 5000;
  EXPECT_EQ(g->EnableGeomUpdate(0x108), first) << "one update event per geom";
  // Requests add up on the one event: 0x10 | 0x108 = 0x118.
  EXPECT_EQ(first->m_Flags, 0x118u);
  EXPECT_EQ(first->m_NextTime, 5000);
  g->SetGeomUpdateInterval(0.5f);
  EXPECT_EQ(first->m_fInterval, 0.5f);
  g->DisableGeomUpdate(0x100);  // not a bit it can end
  EXPECT_EQ(g->m_pEventList->m_List.Count(), 1);
  // The handle has to be read while the event lives; first is dangling after the next call.
  const ZEVENTREF ref = first->GetRef();
  g->DisableGeomUpdate(0x10);
  EXPECT_EQ(GetEventFromRef(ref), nullptr) << "the whole event goes, 0x100 and 0x8 with it";
  EXPECT_FALSE(g->HasEvents());
  // 0x20 doesn't reach the event's flags: an event is made, but with flags 0, and so it takes no
  // interval below.
  ZEventBase* masked = g->EnableGeomUpdate(0x20);
  ASSERT_NE(masked, nullptr);
  EXPECT_EQ(masked->m_Flags, 0u);
  g->SetGeomUpdateInterval(2.0f);
  EXPECT_NE(masked->m_fInterval, 2.0f) << "no timed update, no interval";
}

TEST_F(ZGEOMTest, MessagesReachStartedEventsOnly) {
  test::TestGeom* sender = MakeChild("sender", root);
  test::TestGeom* target = MakeChild("target", root);
  // Three events in three states: created but not started, running, and stopping. Only the running
  // one may log the message.
  RecordingEvent* created = MakeEvent(target, "created", -1);
  MakeEvent(target, "running", 5);
  RecordingEvent* stopping = MakeEvent(target, "stopping", 5);
  // Stop() only marks the event. It stays in the list as stopping, which is the state the message
  // has to pass over.
  stopping->Stop();
  ASSERT_EQ(stopping->GetState(), kEventStopping);
  // Making and stopping the events may have logged their own callbacks; only the send is to be
  // compared.
  RecordingEvent::log.clear();
  // 0x10042 & 0xFFFF is 0x42, which is 66 in the log.
  EXPECT_TRUE(sender->SendMessageTo(target, 0x10042, 7));
  EXPECT_EQ(RecordingEvent::log, (std::vector<std::string>{"running:OnMessage66"}))
      << "ids are cut to 16 bits";
  (void)created;
}

// A walk may run the send in line only for a sender whose SendMessageTo is the geoms' own;
// the in-line send then delivers as that one does.
TEST_F(ZGEOMTest, TheSendInLineOnlyForASenderWithoutItsOwn) {
  test::TestGeom* plain = MakeChild("plain", root);
  StageGeom* stage = MakeStageGeom("stage", root);
  auto* relay = static_cast<RelayGeom*>(root->CreateChildGeom("relay", kRelayGeomConstant, 0));
  ASSERT_TRUE(plain && stage && relay);
  EXPECT_TRUE(geomsend::SendsThroughBase(*plain));
  EXPECT_TRUE(geomsend::SendsThroughBase(*stage)) << "its own OnMessage is the receiver's business";
  EXPECT_FALSE(geomsend::SendsThroughBase(*relay));
  // The answer has to follow the object's real class, so looking at the relay through a ZGEOM
  // reference changes nothing.
  EXPECT_FALSE(geomsend::SendsThroughBase(*static_cast<ZGEOM*>(relay)));

  MakeEvent(stage, "running", 5);
  StageGeom::log.clear();
  RecordingEvent::log.clear();
  // Calls the in-line form directly, without a sender. The stage geom's own OnMessage and its
  // running event both get the message, with the id cut to 66 as in the ordinary send.
  EXPECT_TRUE(geomsend::SendMessageToGeom(stage, 0x10042, 7));
  EXPECT_EQ(StageGeom::log, (std::vector<std::string>{"stage:msg66"}));
  EXPECT_EQ(RecordingEvent::log, (std::vector<std::string>{"running:OnMessage66"}));
  EXPECT_TRUE(relay->SendMessageTo(plain, 1, 0));
  EXPECT_EQ(relay->relayed, 1);
}

TEST_F(ZGEOMTest, MessageToAStaleReferenceSendsNothing) {
  test::TestGeom* sender = MakeChild("sender", root);
  test::TestGeom* target = MakeChild("target", root);
  MakeEvent(target, "t", 5);
  // Outlives the geom on purpose: both sends by reference have to resolve it, find nothing and
  // answer false.
  const ZGEOMREF ref = Ref(target);
  ZGEOM::DeleteGeom(target);
  RecordingEvent::log.clear();
  EXPECT_FALSE(sender->SendMessageToRef(ref, 1, 0));
  EXPECT_FALSE(sender->DeliverMessageToRef(ref, 1, 0));
  EXPECT_TRUE(RecordingEvent::log.empty());
}

TEST_F(ZGEOMTest, AMessageToAGroupReachesItsSubtreeInOrder) {
  ZGROUP* g = MakeGroup("g", root);
  StageGeom* first = MakeStageGeom("first", g);
  ZGROUP* sub = MakeGroup("sub", g);
  StageGeom* deep = MakeStageGeom("deep", sub);
  StageGeom* last = MakeStageGeom("last", g);
  RecordingEvent* onGroup = MakeEvent(g, "group", 5);
  RecordingEvent* onDeep = MakeEvent(deep, "deepEvent", 5);
  RecordingEvent::log.clear();
  test::TestGeom* sender = MakeChild("sender", root);
  // The walk finishes the child group, with deep inside it, before going on to first and last.
  // Geoms and events write to separate logs, so the checks below don't compare the order between a
  // geom and its events.
  EXPECT_TRUE(sender->DeliverMessageToRef(Ref(g), 9, 0));
  // The group first, then its children from the first: the child group stands first.
  EXPECT_EQ(StageGeom::log, (std::vector<std::string>{"deep:msg9", "first:msg9", "last:msg9"}));
  EXPECT_EQ(RecordingEvent::log, (std::vector<std::string>{"group:OnMessage9", "deepEvent:OnMessage9"}));
  (void)first, (void)last, (void)onGroup, (void)onDeep;
}

TEST_F(ZGEOMTest, DeletingAGeomDeletesItsEventsAndLeavesEveryHandleStale) {
  ZGROUP* g = MakeGroup("g", root);
  test::TestGeom* child = MakeChild("child", g);
  RecordingEvent* e = MakeEvent(child, "e", 5);
  const ZEVENTREF eventRef = e->GetRef();
  const ZGEOMREF childRef = Ref(child);
  const ZGEOMREF groupRef = Ref(g);
  // Only the group is deleted by hand; its child and the child's event have to go with it, which
  // the handles taken above show.
  ZGEOM::DeleteGeom(g);
  EXPECT_EQ(GetEventFromRef(eventRef), nullptr);
  EXPECT_EQ(buffer->GetBaseGeom(childRef), nullptr);
  EXPECT_EQ(buffer->GetBaseGeom(groupRef), nullptr);
  // The event gets its OnStop before it is freed.
  EXPECT_EQ(RecordingEvent::log.back(), "e:OnStop");
  EXPECT_EQ(root->GetChildCount(), 0);
  EXPECT_EQ(buffer->LiveRecordCount(), 1u) << "the root and nothing else";
}

// Callbacks of the object being deleted ask for its deletion again, or for its parent's: each
// deletion runs once, nothing is touched after it is freed (the sanitizer build checks).
TEST_F(ZGEOMTest, DeletionsAskedForFromTheCallbacksOfTheObjectBeingDeleted) {
  struct Case {
    const char* name;
    std::function<void(ZGROUP* group, test::TestGeom* child)> onStop;
  } cases[] = {
      {"owner again", [](ZGROUP*, test::TestGeom* child) { ZGEOM::DeleteGeom(child); }},
      {"owner's record", [](ZGROUP*, test::TestGeom* child) { child->m_pBaseGeom->Delete(); }},
      {"the parent group", [](ZGROUP* group, test::TestGeom*) { ZGEOM::DeleteGeom(group); }},
      {"the parent's record", [](ZGROUP* group, test::TestGeom*) { group->m_pBaseGeom->Delete(); }},
  };
  for (const Case& c : cases) {
    // Both outer deletions are tried: of the child itself, and of its group, where the child goes
    // as part of the subtree.
    for (bool deleteGroup : {false, true}) {
      ZGROUP* group = MakeGroup("group", root);
      test::TestGeom* child = MakeChild("child", group);
      test::TestGeom* sibling = MakeChild("sibling", group);
      RecordingEvent* e = MakeEvent(child, "e", 5);
      // The lambda refers to c, group and child, so the event has to be gone before this pass
      // ends. Other callbacks pass through without effect.
      e->script = [&](RecordingEvent*, const std::string& op) {
        if (op == "OnStop") c.onStop(group, child);
      };
      // Handles are taken up front because the pointers may dangle after the deletion, whichever
      // object the callback chose.
      const ZGEOMREF childRef = Ref(child);
      const ZGEOMREF groupRef = Ref(group);
      const ZGEOMREF siblingRef = Ref(sibling);
      if (deleteGroup) {
        ZGEOM::DeleteGeom(group);
      } else {
        ZGEOM::DeleteGeom(child);
      }
      EXPECT_EQ(buffer->GetBaseGeom(childRef), nullptr) << c.name;
      // The group goes when it is deleted directly or when the callback asks for it. The second is
      // read from the case name containing "parent", so renaming a case can change what is
      // expected.
      const bool groupGone = deleteGroup || std::string(c.name).find("parent") != std::string::npos;
      EXPECT_EQ(buffer->GetBaseGeom(groupRef) == nullptr, groupGone) << c.name;
      EXPECT_EQ(buffer->GetBaseGeom(siblingRef) == nullptr, groupGone) << c.name;
      if (!groupGone) {
        EXPECT_EQ(group->GetChildCount(), 1) << c.name;
        // The sibling and its group are still standing here. They are removed so that the checks
        // below, and the next pass, start from a bare root.
        ZGEOM::DeleteGeom(group);
      }
      EXPECT_EQ(root->GetChildCount(), 0) << c.name;
      EXPECT_EQ(buffer->LiveRecordCount(), 1u) << c.name;
    }
  }
}

// A record without a geom is deleted through its own path; the scene hooks it calls while
// leaving its memberships ask for its deletion again, or for its group's.
TEST_F(ZGEOMTest, DeletionsAskedForWhileARecordWithoutGeomLeavesItsMemberships) {
  struct Hooks final : ZSceneHooks {
    Hooks() { previous = SetSceneHooks(this); }
    ~Hooks() override { SetSceneHooks(previous); }
    void OnMembershipChanged(ZBaseGeom* record, ZGeomMembership, bool entering) override {
      // Reacts only to the chosen record leaving a membership, and only the first time.
      if (entering || record != target || fired) return;
      // Set before the callback: the deletion it asks for may bring further leave calls for the
      // same record, and those must not start it again.
      fired = true;
      onLeave();
    }
    ZSceneHooks* previous = nullptr;
    ZBaseGeom* target = nullptr;
    bool fired = false;
    std::function<void()> onLeave;
  };
  for (const char* again : {"the record", "its group"}) {
    for (bool deleteGroup : {false, true}) {
      ZGROUP* group = MakeGroup("group", root);
      // A record taken straight from the buffer has no geom, so its deletion doesn't pass through
      // ZGEOM.
      ZBaseGeom* record = buffer->AllocRecord();
      ASSERT_NE(record, nullptr);
      ASSERT_TRUE(group->AddChild(record, 0));
      MakeChild("sibling", group);
      Hooks hooks;
      // Set only once the group is complete, so membership changes made while building it are
      // ignored.
      hooks.target = record;
      const bool recordAgain = std::string(again) == "the record";
      hooks.onLeave = [&] { recordAgain ? record->Delete() : ZGEOM::DeleteGeom(group); };
      if (deleteGroup) {
        ZGEOM::DeleteGeom(group);
      } else {
        record->Delete();
      }
      // Proves that the nested deletion took place; without it the checks below could pass with
      // nothing tested.
      EXPECT_TRUE(hooks.fired) << again;
      // The one combination in which nobody asks for the group to go: it has to be left with just
      // the sibling, and is then removed by hand.
      if (!deleteGroup && recordAgain) {
        EXPECT_EQ(group->GetChildCount(), 1) << again;
        ZGEOM::DeleteGeom(group);
      }
      EXPECT_EQ(root->GetChildCount(), 0) << again << deleteGroup;
      EXPECT_EQ(buffer->LiveRecordCount(), 1u) << again << deleteGroup;
    }
  }
}

TEST_F(ZGEOMTest, AnEventThatDeletesItsOwnerDuringAMessageEndsTheWalk) {
  test::TestGeom* target = MakeChild("target", root);
  RecordingEvent* killer = MakeEvent(target, "killer", 5);
  RecordingEvent* after = MakeEvent(target, "after", 5);
  killer->script = [&](RecordingEvent*, const std::string& op) {
    // Matches the start of the text, so the message number doesn't matter and the OnStop that
    // follows doesn't ask again.
    if (op.rfind("OnMessage", 0) == 0) ZGEOM::DeleteGeom(target);
  };
  RecordingEvent::log.clear();
  test::TestGeom* sender = MakeChild("sender", root);
  // The walk has to notice that the geom went after the first event. "after" is stopped with its
  // owner and doesn't get the message, and the send answers false.
  EXPECT_FALSE(sender->SendMessageTo(target, 3, 0));
  EXPECT_EQ(RecordingEvent::log,
            (std::vector<std::string>{"killer:OnMessage3", "killer:OnStop", "after:OnStop"}));
  (void)after;
}

TEST_F(ZGEOMTest, AGeomThatDeletesItselfOnAMessageKeepsItFromItsEvents) {
  test::TestGeom* target = MakeChild("target", root);
  MakeEvent(target, "event", 5);
  test::TestGeom* sender = MakeChild("sender", root);
  // A handler that leaves the geom standing: its events get the message.
  target->onMessage = [](std::uint32_t, std::uint32_t) {};
  RecordingEvent::log.clear();
  EXPECT_TRUE(sender->SendMessageTo(target, 3, 0));
  EXPECT_EQ(RecordingEvent::log, (std::vector<std::string>{"event:OnMessage3"}));
  // One that deletes it: the send says so, and the events only stop.
  target->onMessage = [&](std::uint32_t, std::uint32_t) { ZGEOM::DeleteGeom(target); };
  RecordingEvent::log.clear();
  // The geom's own handler runs before its events are walked, so the event logs only its OnStop.
  EXPECT_FALSE(sender->SendMessageTo(target, 3, 0));
  EXPECT_EQ(RecordingEvent::log, (std::vector<std::string>{"event:OnStop"}));
}

// A stale handle ahead of live events in a geom's list: each walk that drops stale handles
// goes on to the events behind it (none may stand still on them) and the handle leaves the list.
TEST_F(ZGEOMTest, WalksGoPastAStaleHandleToTheLiveEventsBehindIt) {
  test::TestGeom* sender = MakeChild("sender", root);
  // A record without geom among the root's children: a walk down the tree passes it by.
  ZBaseGeom* plain = buffer->AllocRecord();
  ASSERT_NE(plain, nullptr);
  ASSERT_TRUE(root->AddChild(plain, 0));
  // run performs one kind of walk over the geom's events; reached tells whether it got to the live
  // event, or the update event, behind the stale handle.
  struct Case {
    const char* walk;
    std::function<void(test::TestGeom* g)> run;
    std::function<bool(test::TestGeom* g, RecordingEvent* live, ZEventBase* update)> reached;
  } cases[] = {
      {"a message", [&](test::TestGeom* g) { EXPECT_TRUE(sender->SendMessageTo(g, 4, 0)); },
       [](test::TestGeom*, RecordingEvent*, ZEventBase*) {
         return RecordingEvent::log == std::vector<std::string>{"live:OnMessage4"};
       }},
      {"disabling the geom (SyncEventLists)", [](test::TestGeom* g) { g->m_pBaseGeom->Disable(); },
       [](test::TestGeom*, RecordingEvent* live, ZEventBase*) { return live->m_ListFlags == 0; }},
      {"ResetEvents through the group", [&](test::TestGeom*) { root->ResetEvents(); },
       [](test::TestGeom*, RecordingEvent* live, ZEventBase*) { return live->resets == 1; }},
      {"NotifyEvents", [](test::TestGeom* g) { g->NotifyEvents(1, 2, 3, 4); },
       [](test::TestGeom*, RecordingEvent* live, ZEventBase*) { return live->notifies == 1; }},
      {"the geom update event look-up", [](test::TestGeom* g) { g->SetGeomUpdateInterval(0.5f); },
       [](test::TestGeom* g, RecordingEvent*, ZEventBase* update) {
         // Asking for the update again has to return the same event. A look-up that ended at the
         // stale handle would miss it and make a second one.
         return update->m_fInterval == 0.5f && g->EnableGeomUpdate(0x10) == update;
       }},
  };
  for (const Case& c : cases) {
    test::TestGeom* g = MakeChild("g", root);
    RecordingEvent* live = MakeEvent(g, "live", 5);
    // Puts the live event into an update list first, so that the disabling case has list flags to
    // take away.
    live->m_Flags |= kEventFrameUpdate;
    live->SyncUpdateLists();
    ZEventBase* update = g->EnableGeomUpdate(0x8);
    RecordingEvent* gone = MakeEvent(g, "gone", 5);
    // Read before the deletion below, after which the handle is stale.
    const ZEVENTREF stale = gone->GetRef();
    DeleteEvent(gone);
    // The list in the order under test: the stale handle first.
    ZGeomEventList& list = g->m_pEventList->m_List;
    // Deleting an event takes its handle out of its owner's list, so the stale handle has to be
    // put back by hand to get this order.
    list.Clear();
    for (ZEVENTREF h : {stale, live->GetRef(), update->GetRef()}) ASSERT_TRUE(list.Add(h));
    // The message case compares the whole log, so lines from making and deleting the events must
    // not remain.
    RecordingEvent::log.clear();
    c.run(g);
    EXPECT_TRUE(c.reached(g, live, update)) << c.walk;
    EXPECT_FALSE(g->m_pEventList->m_List.Contains(stale)) << c.walk;
    // Of the three handles, the live and the update event's are left: dropping the stale one must
    // not take a neighbour with it.
    EXPECT_EQ(g->m_pEventList->m_List.Count(), 2) << c.walk;
    ZGEOM::DeleteGeom(g);
  }
}

// An event attached to another geom leaves its previous owner's list, so no list keeps a
// handle that goes stale when the event is deleted.
TEST_F(ZGEOMTest, AnEventAttachedToAnotherGeomLeavesItsPreviousOwner) {
  test::TestGeom* first = MakeChild("first", root);
  test::TestGeom* second = MakeChild("second", root);
  RecordingEvent* e = MakeEvent(first, "e", 5);
  RecordingEvent* stays = MakeEvent(first, "stays", 5);
  // Attaching moves the event: the owner pointer and both lists change together, so the handle
  // stands in one list only.
  ASSERT_TRUE(second->AttachEvent(e));
  EXPECT_EQ(e->GetOwner(), second);
  EXPECT_FALSE(first->m_pEventList->m_List.Contains(e->GetRef()));
  EXPECT_TRUE(second->m_pEventList->m_List.Contains(e->GetRef()));
  ASSERT_TRUE(second->AttachEvent(e)) << "attaching to the owner again changes nothing";
  EXPECT_EQ(second->m_pEventList->m_List.Count(), 1);
  // The deletion has to clear the handle from the list of the present owner, second, and leave
  // first's remaining event alone.
  DeleteEvent(e);
  EXPECT_EQ(first->m_pEventList->m_List.Count(), 1);
  EXPECT_EQ(first->m_pEventList->m_List.GetAt(0), stays->GetRef());
  EXPECT_FALSE(second->HasEvents());
}

// An event taken out of its geom's list belongs to no geom: the geom going first leaves the
// event to be deleted alone, touching nothing of the geom (the sanitizer build checks).
TEST_F(ZGEOMTest, AnEventDetachedFromItsGeomOutlivesIt) {
  test::TestGeom* owner = MakeChild("owner", root);
  RecordingEvent* e = MakeEvent(owner, "e", 5);
  const ZEVENTREF ref = e->GetRef();
  // Clears the owner and the list entry but keeps the event alive; from here on the test has to
  // delete it.
  owner->DetachEvent(e);
  EXPECT_EQ(e->GetOwner(), nullptr);
  EXPECT_FALSE(owner->HasEvents());
  ZGEOM::DeleteGeom(owner);
  ASSERT_EQ(GetEventFromRef(ref), e) << "a detached event is not its old geom's to delete";
  DeleteEvent(e);
  EXPECT_EQ(GetEventFromRef(ref), nullptr);
}

// An event's OnStop deletes the event itself, its owner or its owner's record, whichever way
// the event comes to stop: OnStop runs once, nothing is touched after it is freed (the sanitizer
// build checks), and a message walk whose geom went answers false.
TEST_F(ZGEOMTest, DeletionsAskedForFromAnEventsOwnOnStop) {
  // Stays through all the passes, which is why the child count of the root is 1 and not 0 at the
  // end of each.
  test::TestGeom* sender = MakeChild("sender", root);
  // What OnStop deletes. ownerGoes says whether the owner is gone afterwards, and decides which
  // checks apply.
  const struct {
    const char* what;
    bool ownerGoes;
    std::function<void(RecordingEvent* e, test::TestGeom* owner)> onStop;
  } deletions[] = {
      {"itself", false, [](RecordingEvent* e, test::TestGeom*) { DeleteEvent(e); }},
      {"its owner", true, [](RecordingEvent*, test::TestGeom* owner) { ZGEOM::DeleteGeom(owner); }},
      {"its owner's record", true,
       [](RecordingEvent*, test::TestGeom* owner) { owner->m_pBaseGeom->Delete(); }},
  };
  // The ways an event can come to stop. CopyEventsFrom is one because it replaces the owner's
  // events, here with those of sender, which has none.
  const struct {
    const char* how;
    std::function<void(RecordingEvent* e, test::TestGeom* owner, bool ownerGoes)> stop;
  } stops[] = {
      {"DeleteEvent", [](RecordingEvent* e, test::TestGeom*, bool) { DeleteEvent(e); }},
      {"RemoveEvent", [](RecordingEvent* e, test::TestGeom* owner, bool) { owner->RemoveEvent(e); }},
      {"RemoveAllEvents", [](RecordingEvent*, test::TestGeom* owner, bool) { owner->RemoveAllEvents(); }},
      {"CopyEventsFrom",
       [&](RecordingEvent*, test::TestGeom* owner, bool) { owner->CopyEventsFrom(sender); }},
      {"the tick's dispatch after Stop",
       [](RecordingEvent* e, test::TestGeom*, bool) {
         // Stop() only marks the event; OnStop then runs inside the dispatch, and the object may
         // be freed before that call returns. The 1 is thus all the test may look at.
         e->Stop();
         EXPECT_EQ(e->SendMessage(kEventKindFrame, 0, 0), 1);
       }},
      {"a message that ends the event",
       [&](RecordingEvent* e, test::TestGeom* owner, bool ownerGoes) {
         // Wraps the script set by the loop below instead of replacing it. The copy in inner still
         // sees OnStop and performs the deletion under test, while the new part stops the event
         // during message 5.
         e->script = [inner = e->script](RecordingEvent* self, const std::string& op) {
           if (op == "OnMessage5") self->Stop();
           inner(self, op);
         };
         EXPECT_EQ(sender->SendMessageTo(owner, 5, 0), !ownerGoes) << "true only while the geom stays";
       }},
  };
  for (const auto& d : deletions) {
    for (const auto& s : stops) {
      const std::string what = std::string(d.what) + " / " + s.how;
      test::TestGeom* owner = MakeChild("owner", root);
      RecordingEvent* e = MakeEvent(owner, "e", 5);
      RecordingEvent* other = MakeEvent(owner, "other", 5);
      // The handles are taken before the stop, since e, other and owner may all be dangling after
      // it.
      const ZEVENTREF ref = e->GetRef();
      const ZEVENTREF otherRef = other->GetRef();
      const ZGEOMREF ownerRef = Ref(owner);
      // Set before s.stop runs, because the message case copies this script into its own.
      e->script = [&](RecordingEvent* self, const std::string& op) {
        if (op == "OnStop") d.onStop(self, owner);
      };
      RecordingEvent::log.clear();
      s.stop(e, owner, d.ownerGoes);
      // A deletion asked for within OnStop must not run OnStop a second time.
      EXPECT_EQ(std::count(RecordingEvent::log.begin(), RecordingEvent::log.end(), "e:OnStop"), 1) << what;
      EXPECT_EQ(GetEventFromRef(ref), nullptr) << what;
      EXPECT_EQ(buffer->GetBaseGeom(ownerRef) == nullptr, d.ownerGoes) << what;
      // The other event is checked only when the owner went. With a surviving owner its fate
      // depends on the way of stopping: RemoveAllEvents takes it too, DeleteEvent doesn't.
      if (d.ownerGoes) {
        EXPECT_EQ(GetEventFromRef(otherRef), nullptr) << what << ": the owner's other events go with it";
      } else {
        ZGEOM::DeleteGeom(owner);
      }
      EXPECT_EQ(root->GetChildCount(), 1) << what;
    }
  }
}

TEST_F(ZGEOMTest, CloningCopiesTheRecordAndRefusesUnrelatedClasses) {
  test::TestGeom* g = MakeChild("g", root);
  // Position and hidden flag differ from a new geom's, so finding them on the clone shows that
  // they were copied.
  g->m_pBaseGeom->SetPosition(ZVec3{1.0f, 2.0f, 3.0f});
  g->m_pBaseGeom->SetHidden(true);
  ZGEOM* clone = g->Clone(root, nullptr, 0);
  ASSERT_NE(clone, nullptr);
  EXPECT_STREQ(clone->GetName(), "g");
  EXPECT_EQ(clone->GetClassConstant(), g->GetClassConstant());
  EXPECT_EQ(clone->m_pBaseGeom->m_vPosition.z, 3.0f);
  EXPECT_TRUE(clone->m_pBaseGeom->m_Flags & kGeomHidden);
  // A source waiting in the geom control's queue: the clone does not take that mark, which
  // would keep it out of the queue for good; it is queued for its own move and re-placed.
  scene->GeomControl().Update();
  g->m_pBaseGeom->m_Flags |= kGeomQueued;
  ZGEOM* second = g->Clone(root, nullptr, 0);
  ASSERT_NE(second, nullptr);
  scene->GeomControl().Update();
  EXPECT_FALSE(second->m_pBaseGeom->m_Flags & kGeomQueued);
  // The mark was set by hand on the source, so it is taken off by hand as well.
  g->m_pBaseGeom->m_Flags &= ~kGeomQueued;
  EXPECT_EQ(g->Clone(nullptr, nullptr, 0), nullptr);
  ZGROUP* unrelated = MakeGroup("unrelated", root);
  // Counted after the group is made, so a record left behind by the refused copy would show.
  const std::uint32_t before = buffer->LiveRecordCount();
  EXPECT_FALSE(unrelated->CopyBaseGeomFrom(g));
  EXPECT_EQ(buffer->LiveRecordCount(), before);
}

TEST_F(ZGEOMTest, AGeomOfAnUnknownClassIsNotMade) {
  test::ScopedLogCapture log;
  EXPECT_EQ(root->CreateChildGeom("x", 0x7E7E7E01, 0), nullptr);
  // The failed creation must leave no half-made child in the group.
  EXPECT_EQ(root->GetChildCount(), 0);
  EXPECT_TRUE(log.Contains("unknown class constant"));
}

TEST_F(ZGEOMTest, BearingsAndBoxQueries) {
  test::TestGeom* me = MakeChild("me", root);
  test::TestGeom* ahead = MakeChild("ahead", root);
  test::TestGeom* right = MakeChild("right", root);
  test::TestGeom* same = MakeChild("same", root);
  // Forward is +z and gives 0. A target at +x gives -90, so bearings are in degrees and go
  // negative towards +x.
  ahead->m_pBaseGeom->SetPosition(ZVec3{0.0f, 0.0f, 10.0f});
  right->m_pBaseGeom->SetPosition(ZVec3{10.0f, 0.0f, 0.0f});
  EXPECT_NEAR(me->GetBearingTo(ahead), 0.0f, 1e-3f);
  EXPECT_NEAR(me->GetBearingTo(right), -90.0f, 1e-3f);
  EXPECT_EQ(me->GetBearingTo(same), 0.0f) << "coinciding centres give 0, not NaN";
  // Half sizes of 1 put the faces at -1 and 1. The point (1, -1, 0) lies on two of them and still
  // counts as inside, while 1.01 is out.
  me->m_pBaseGeom->SetSize(ZVec3{1.0f, 1.0f, 1.0f});
  EXPECT_TRUE(me->IsInsideBox(ZVec3{1.0f, -1.0f, 0.0f})) << "the face is inside";
  EXPECT_FALSE(me->IsInsideBox(ZVec3{1.01f, 0.0f, 0.0f}));
  // The excess is the distance beyond the face: 3 - 1 = 2.
  EXPECT_FLOAT_EQ(me->GetBoxExcess(ZVec3{3.0f, 0.0f, 0.0f}), 2.0f);
}

}  // namespace
}  // namespace vq
