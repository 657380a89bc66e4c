// The cut sequence list: its clock, segments and commands, what its starter is told, binding in
// place and by clone, the queue, skipping, and the commands' targets.
#include "engine/eventsbase/cutsequence/ZCutSequenceList.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/eventsbase/cutsequence/ZCutSequenceCamera.h"
#include "engine/eventsbase/cutsequence/ZCutSequenceCommands.h"
#include "engine/eventsbase/services/ZEventGameLinks.h"
#include "engine/eventsbase/services/ZStandardEvents.h"
#include "engine/geomsbase/classes/ZSceneGeomClasses.h"
#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/geomsbase/groups/ZLIST.h"
#include "engine/geomsextend/animation/linked/ZLNKOBJ.h"
#include "engine/system/input/ZActionManager.h"
#include "engine/system/input/ZInputDevice.h"
#include "engine/system/input/ZSysInput.h"
#include "engine/system/modules/ZRenderCameras.h"
#include "engine/zstdlib/containers/CCom.h"
#include "engine/zstdlib/containers/CGlobalCom.h"
#include "tests/engine/eventsbase/cutsequence/CutSequenceTestScene.h"

namespace vq {
namespace {

using test::MessageSink;
using test::SinkEntry;

// Drives cut sequence lists from start message to end message. A list geom holds segment geoms,
// each segment holds the objects it uses, and commands hang on the list as further events; the
// fixture's helpers build this from the inside out. Most tests then send CutSequence_Start, step
// the clock and compare what the sinks, the links or the queue have recorded. A start either runs
// at once or waits in the shared queue, depending on the level's integer values.
TEST(CutSequenceNames, AnimationNamesAndShortNames) {
  struct Case {
    const char* list;
    int n;
    const char* name;
  } cases[] = {{"Walk,Turn, Sit", 0, "Walk"}, {"Walk,Turn, Sit", 2, "Sit"}, {"Walk,Turn, Sit", 3, ""},
               {"Walk,,Sit", 1, ""},          {"", 0, ""},                   {" \tLean", 0, "Lean"}};
  for (const Case& c : cases) EXPECT_EQ(CutSequenceAnimationName(c.list, c.n), c.name) << c.list << " " << c.n;
  // The limit is 62 characters inclusive. A name of 63 gives an empty result and is not cut down
  // to fit.
  EXPECT_EQ(CutSequenceAnimationName(std::string(62, 'a'), 0).size(), 62u);
  EXPECT_EQ(CutSequenceAnimationName(std::string(63, 'a'), 0), "") << "longer than 62 characters";
  EXPECT_STREQ(CutSequenceShortName("Intro!Guard"), "Guard");
  // The short name begins after the last exclamation mark, not the first.
  EXPECT_STREQ(CutSequenceShortName("A!B!Guard"), "Guard");
  EXPECT_STREQ(CutSequenceShortName("Guard"), "Guard");
}

// Builds sequences in the order the events need: objects go into a segment before its event is
// attached, segments go into the list before the list's event, and commands are added last.
class CutSequenceListTest : public test::CutSequenceScene {
 protected:
  ZLIST* MakeList(const char* name) { return MakeUnderRoot<ZLIST>(geomclass::ZLIST.classConstant, name); }
  // Objects are sinks, so a test can read from the log which messages the sequence sent them.
  ZGEOM* MakeObject(const char* name) { return MakeSink(name); }
  // A segment over [start, end] naming `objects`; `infos` says what some of them do.
  ZLIST* MakeSegment(const char* name, float start, float end, const std::vector<ZGEOM*>& objects,
                     const std::vector<std::function<void(CCutSequenceInfo*)>>& infos = {}) {
    // The infos are attached to the segment geom itself, next to its CutSequence event, and name
    // the object they are about.
    ZLIST* segment = MakeList(name);
    for (ZGEOM* object : objects) segment->AddGeom(object);
    EXPECT_TRUE(root->RunInitStages());
    Attach<CCutSequence>(segment, "CutSequence", [&](CCutSequence* e) {
      e->m_fStartFrame = start;
      e->m_fEndFrame = end;
    });
    for (const auto& setup : infos) Attach<CCutSequenceInfo>(segment, "CutSequenceInfo", setup);
    return segment;
  }
  CCutSequenceList* MakeSequence(const char* name, const std::vector<ZLIST*>& segments,
                                 const std::function<void(CCutSequenceList*)>& setup = nullptr) {
    ZLIST* list = MakeList(name);
    // The segments must be in the list before the event is attached; the length a test reads
    // straight after the attach already counts them.
    for (ZLIST* segment : segments) list->AddGeom(segment);
    EXPECT_TRUE(root->RunInitStages());
    return Attach<CCutSequenceList>(list, "CutSequenceList", setup);
  }
  // Commands are events on the same geom as the list event, and they may be attached after it.
  template <class T>
  T* AddCommand(ZGEOM* listGeom, const char* shortName, const std::function<void(T*)>& setup) {
    return Attach<T>(listGeom, shortName, setup);
  }
};

// Steps one sequence through its whole length with hand-picked tick counts. At 25 frames a second,
// 1024 ticks are 25 frames and one tick is about 0.024 of a frame.
TEST_F(CutSequenceListTest, SegmentsAndCommandsRunOnTheirFramesAndTheStarterIsToldTheEnd) {
  ZGEOM* actor = MakeObject("Actor");
  ZGEOM* prop = MakeObject("Prop");
  ZLIST* first = MakeSegment("Opening", 50, 80, {actor}, {[](CCutSequenceInfo* i) {
                               i->m_sName = "Actor";
                               i->m_fAnimStart = 50;
                               i->m_fAnimEnd = 80;
                             }});
  ZLIST* second = MakeSegment("Closing", 90, 110, {prop});
  CCutSequenceList* sequence = MakeSequence("Intro", {first, second});
  ZGEOM* listGeom = sequence->GetOwner();
  struct Command {
    std::int32_t frame;
    const char* message;
    const char* target;
  };
  // The commands join out of frame order on purpose: 100 comes before the two at 75, which share a
  // frame. A frame of -1 marks a command that must not run at all.
  for (const Command& command : {Command{100, "Late", "Prop"}, Command{75, "Early", "Actor"},
                                 Command{75, "Second", "Actor"}, Command{-1, "Never", "Actor"}}) {
    AddCommand<CCutSequenceCommand>(listGeom, "CutSequenceCommand", [&](CCutSequenceCommand* c) {
      c->m_iFrame = command.frame;
      c->m_Message = Id(command.message);
      c->m_sTarget = command.target;
    });
  }
  ZGEOM* starter = MakeObject("Starter");
  // The length is the end frame of the last segment, counted from frame 0, although play starts at
  // 50 and covers 60 frames.
  EXPECT_FLOAT_EQ(sequence->GetLength(), 110.0f);

  Send(listGeom, "CutSequence_Start", Ref(starter));
  ASSERT_TRUE(sequence->IsRunning());
  Frame(0);  // the clock starts at the first segment's start: frame 50 begins it at once
  EXPECT_FLOAT_EQ(sequence->CurrentFrame(), 50.0f);
  // Actor has an info with an animation range and gets four messages. Prop, which no info names,
  // gets RunOffScreen alone when its segment begins.
  EXPECT_EQ(ReceivedIds(actor), (std::vector<std::uint32_t>{Id("RunOffScreen"), 2058, 2059, Id("Activate")}));
  ASSERT_EQ(sequence->BorrowedObjects().size(), 1u) << "an enabled object plays in place";

  // 1024 ticks are one second, so 50 + 25 = 75. Unlike a segment, which begins on its exact start
  // frame, a command needs the clock to have gone beyond its frame.
  Frame(1024);  // exactly frame 75: a command at 75 waits for a frame past it
  EXPECT_FLOAT_EQ(sequence->CurrentFrame(), 75.0f);
  EXPECT_EQ(ReceivedIds(actor).size(), 4u);
  Frame(1);  // past 75: both run, in the order they joined
  EXPECT_EQ(ReceivedIds(actor), (std::vector<std::uint32_t>{Id("RunOffScreen"), 2058, 2059, Id("Activate"), Id("Early"),
                                                         Id("Second")}));
  // Now 301 ticks past frame 75, which is about 82.3.
  Frame(300);  // past 80: the first segment ends (no release flag: given back without release)
  EXPECT_TRUE(sequence->BorrowedObjects().empty());
  EXPECT_TRUE(ReceivedIds(prop).empty());
  // Another 9.8 frames bring the clock to about 92.1.
  Frame(400);  // past 90: the second segment begins
  EXPECT_EQ(ReceivedIds(prop), (std::vector<std::uint32_t>{Id("RunOffScreen")}));
  // About 101.9 now, so the command at 100 is due even though it joined first.
  Frame(400);  // past 100
  EXPECT_EQ(ReceivedIds(prop).back(), Id("Late"));
  Frame(250);  // frame 107.9: not the last frame yet
  EXPECT_TRUE(ReceivedIds(starter).empty());
  // 60 ticks add about 1.5 frames, giving 109.4, and 109.4 + 1 is past 110. The sequence therefore
  // ends without its clock ever showing 110.
  Frame(60);  // frame + 1 reaches the length 110: the last frame; the end comes on the next update
  EXPECT_EQ(ReceivedIds(starter), (std::vector<std::uint32_t>{Id("CutSequence_LastFrame")}));
  // A single tick is enough, because the end hangs on the next update and not on further frames.
  Frame(1);
  EXPECT_FALSE(sequence->IsRunning());
  EXPECT_EQ(ReceivedIds(starter), (std::vector<std::uint32_t>{Id("CutSequence_LastFrame"), Id("CutSequence_End")}));
  // Looks at both objects, so a command at -1 sent to the wrong target would be noticed too.
  for (ZGEOM* geom : {actor, prop}) {
    const std::vector<std::uint32_t> got = ReceivedIds(geom);
    EXPECT_EQ(std::count(got.begin(), got.end(), Id("Never")), 0);
  }
}

// Covers the two ways an object is bound: a disabled one is played by a clone the sequence makes,
// an enabled one is borrowed as it stands and counted per segment.
TEST_F(CutSequenceListTest, DisabledObjectsAreClonedAndTheClonesGoAtTheEnd) {
  ZGEOM* ghost = MakeObject("Ghost");
  ghost->GetBaseGeom()->Disable();
  ZGEOM* shared = MakeObject("Shared");
  ZLIST* a = MakeSegment("A", 0, 5, {ghost, shared});
  ZLIST* b = MakeSegment("B", 0, 9, {shared});
  CCutSequenceList* sequence = MakeSequence("Scene", {a, b});
  // Data 0 means there is no starter to tell about the end.
  Send(sequence->GetOwner(), "CutSequence_Start", 0);
  Frame(0);
  ASSERT_EQ(sequence->CreatedObjects().size(), 1u);
  // Keeps the reference and not just the pointer, because a reference can still be looked up after
  // the clone is gone and then gives null.
  const ZGEOMREF clone = sequence->CreatedObjects()[0].geom;
  ZGEOM* cloneGeom = GetGeomFromRef(clone);
  ASSERT_NE(cloneGeom, nullptr);
  EXPECT_NE(cloneGeom, ghost);
  EXPECT_EQ(cloneGeom->GetBaseGeom()->GetFlags() & kGeomDisabled, 0u);
  EXPECT_TRUE(ghost->GetBaseGeom()->GetFlags() & kGeomDisabled) << "the authored object stays disabled";
  ASSERT_EQ(sequence->BorrowedObjects().size(), 1u);
  // Both segments begin at frame 0 and name the same object, so one entry with a count of 2 is
  // expected and not two entries.
  EXPECT_EQ(sequence->BorrowedObjects()[0].useCount, 2) << "two segments share one binding";

  // Six updates make about 6 frames: past A's end at 5, short of B's at 9.
  Frames(6);  // A ends: the clone goes, the shared object is still used by B
  EXPECT_EQ(GetGeomFromRef(clone), nullptr);
  ASSERT_EQ(sequence->BorrowedObjects().size(), 1u);
  EXPECT_EQ(sequence->BorrowedObjects()[0].useCount, 1);
  // Ten updates in all, about frame 10, so B has ended as well and the last use is given back.
  Frames(4);
  EXPECT_TRUE(sequence->BorrowedObjects().empty());
}

// Checks two things on one sequence: a repeated start leaves one queue entry, and the skip acts
// when the key is let go.
TEST_F(CutSequenceListTest, StartsWaitInTheQueueOnceAndTheSkipNeedsARelease) {
  CCutSequenceList* sequence = MakeSequence("Queued", {MakeSegment("S", 0, 100, {MakeObject("Thing")})});
  // A plain key binding of the skip action (the list's own map taps a key).
  ZSysInput input;
  input.AddDevice(std::make_unique<ZKeyboardDevice>());
  ZActionManager manager(false);
  ZActionManager* previous = g_pActionManager;
  g_pActionManager = &manager;
  ZInputDevice& kb = *input.GetDevice(0);
  // The list's skip action is DropCutSequence2, while the cut-sequence camera listens for
  // DropCutSequence22. Binding the wrong one would make the skip do nothing.
  ASSERT_TRUE(manager.ParseScript("DropCutSequence2=hold(kb,esc);"));
  ZGEOM* starter = MakeObject("Starter");
  levelInts["VelmorDisabled"] = 1;
  Send(sequence->GetOwner(), "CutSequence_Start", Ref(starter));
  Send(sequence->GetOwner(), "CutSequence_Start", Ref(starter));
  EXPECT_FALSE(sequence->IsRunning());
  ASSERT_EQ(GetCutSequenceQueue().Entries().size(), 1u);
  // The entry keeps the starter, so the start that is sent later still knows whom to tell.
  EXPECT_EQ(GetCutSequenceQueue().Entries()[0].starter, Ref(starter));

  levelInts["VelmorDisabled"] = 0;
  // Sends the queue by hand, without an update. It succeeds because the flag was cleared just
  // before.
  ASSERT_TRUE(GetCutSequenceQueue().SendNext());
  ASSERT_TRUE(sequence->IsRunning());
  kb.SetControlState(kb.FindControl("esc"), true, 0);
  // The segment is 100 frames long and the test runs about 5, so an end within it can't be the
  // natural one.
  Frames(3);
  EXPECT_TRUE(ReceivedIds(starter).empty()) << "holding the key does nothing";
  kb.SetControlState(kb.FindControl("esc"), false, 0);
  Frames(2);
  EXPECT_FALSE(sequence->IsRunning());
  // A skipped sequence sends CutSequence_Cancel first and then the same two messages as one that
  // plays out, so a starter that waits for CutSequence_End works in both cases.
  EXPECT_EQ(ReceivedIds(starter), (std::vector<std::uint32_t>{Id("CutSequence_Cancel"), Id("CutSequence_LastFrame"),
                                                           Id("CutSequence_End")}));
  g_pActionManager = previous;
}

// A start queued while the player character is disabled waits as long as the flag holds and
// plays once it clears, with nothing else (no cut-sequence camera) ever sending the queue.
TEST_F(CutSequenceListTest, AStartQueuedWhileDisabledPlaysOnceTheFlagClears) {
  CCutSequenceList* sequence = MakeSequence("Later", {MakeSegment("S", 0, 10, {MakeObject("Thing")})});
  ZGEOM* starter = MakeObject("Starter");
  levelInts["VelmorDisabled"] = 1;
  Send(sequence->GetOwner(), "CutSequence_Start", Ref(starter));
  // Three updates with the flag set must neither start the sequence nor lose its entry.
  Frames(3);
  EXPECT_FALSE(sequence->IsRunning());
  ASSERT_EQ(GetCutSequenceQueue().Entries().size(), 1u);

  levelInts["VelmorDisabled"] = 0;
  // Here the update itself sends the queue; the test never calls SendNext.
  Frames(1);
  EXPECT_TRUE(sequence->IsRunning());
  EXPECT_TRUE(GetCutSequenceQueue().Entries().empty());
  // Twenty updates are about 20 frames, twice the sequence's length.
  Frames(20);
  EXPECT_FALSE(sequence->IsRunning());
  EXPECT_EQ(ReceivedIds(starter), (std::vector<std::uint32_t>{Id("CutSequence_LastFrame"), Id("CutSequence_End")}));
}

// The picture-in-picture view is hidden from the first start request until the end, once
// however often the start is asked for (queued, then again while running), and shown after.
TEST_F(CutSequenceListTest, ThePictureInPictureViewIsHiddenOnceUntilTheEnd) {
  CCutSequenceList* sequence = MakeSequence("Pip", {MakeSegment("S", 0, 10, {MakeObject("Thing")})});
  ZGEOM* starter = MakeObject("Starter");
  levelInts["VelmorDisabled"] = 1;
  Send(sequence->GetOwner(), "CutSequence_Start", Ref(starter));
  EXPECT_FALSE(sequence->IsRunning());
  // The view is hidden although the sequence is still waiting: the request hides it, not the start
  // of play.
  EXPECT_EQ(links.pipCalls, (std::vector<bool>{true}));
  levelInts["VelmorDisabled"] = 0;
  Frames(1);
  ASSERT_TRUE(sequence->IsRunning());
  // A start sent to a running sequence must not hide the view again, nor lead to a second run, as
  // the single hide and show after the next updates prove.
  Send(sequence->GetOwner(), "CutSequence_Start", Ref(starter));
  EXPECT_EQ(links.pipCalls, (std::vector<bool>{true}));
  Frames(20);
  EXPECT_FALSE(sequence->IsRunning());
  EXPECT_EQ(links.pipCalls, (std::vector<bool>{true, false}));
  // A second run hides and shows it again.
  Send(sequence->GetOwner(), "CutSequence_Start", Ref(starter));
  Frames(20);
  EXPECT_EQ(links.pipCalls, (std::vector<bool>{true, false, true, false}));
}

TEST_F(CutSequenceListTest, ADestinationGroupThatIsNotAGroupIsRefused) {
  // The list looks for its destination group by this name, so the plain geom is found in the
  // group's place.
  MakeChild("CutSeqDestGroup", root);  // a plain geom takes the name
  CCutSequenceList* sequence = MakeSequence("Placed", {MakeSegment("S", 0, 10, {MakeObject("Thing")})},
                                            [](CCutSequenceList* l) { l->m_bUseDestGroup = true; });
  Send(sequence->GetOwner(), "CutSequence_Start", 0);
  // The refusal costs just the destination group: its reference stays 0 and the sequence plays all
  // the same.
  EXPECT_TRUE(sequence->IsRunning());
  EXPECT_EQ(sequence->GetDestGroup(), 0u);
}

// Puts four commands on one list, two of which leave fields at their defaults, and reads the
// results from the lamp's flags and the links.
TEST_F(CutSequenceListTest, ShowHideAndSubtitleCommands) {
  ZGEOM* lamp = MakeObject("Lamp");
  CCutSequenceList* sequence = MakeSequence("Show", {MakeSegment("S", 0, 10, {lamp})});
  ZGEOM* listGeom = sequence->GetOwner();
  AddCommand<CCutSequenceShowHide>(listGeom, "CutSequenceShowHide", [](CCutSequenceShowHide* c) {
    c->m_iFrame = 1;
    c->m_sTarget = "Lamp";
    c->m_bHide = true;
  });
  AddCommand<CCutSequenceShowHide>(listGeom, "CutSequenceShowHide", [](CCutSequenceShowHide* c) {
    c->m_iFrame = 1;  // neither reference nor name: nothing
  });
  AddCommand<CCutsequenceShowSubtitle>(listGeom, "CutsequenceShowSubtitle", [](CCutsequenceShowSubtitle* c) {
    c->m_iFrame = 2;
    c->m_sText = "INTRO_LINE_1";
    // The duration is given in frames: 50 frames at 25 a second are the 2.0 seconds expected
    // below.
    c->m_iDuration = 50;
  });
  // No duration is set here, and the display is then called with 0 seconds and active false.
  AddCommand<CCutsequenceShowSubtitle>(listGeom, "CutsequenceShowSubtitle", [](CCutsequenceShowSubtitle* c) {
    c->m_iFrame = 3;
    c->m_sText = "INTRO_LINE_2";
  });
  Send(listGeom, "CutSequence_Start", 0);
  // Three updates reach about frame 3, well past the hide command at 1. The empty show/hide
  // command on the same frame must not undo it.
  Frames(3);
  EXPECT_TRUE(lamp->GetBaseGeom()->GetFlags() & kGeomHidden);
  // The clock is now near 5, so both subtitle commands, at 2 and 3, have run.
  Frames(2);
  ASSERT_EQ(links.subtitles.size(), 2u);
  EXPECT_EQ(links.subtitles[0].text, "INTRO_LINE_1");
  EXPECT_FLOAT_EQ(links.subtitles[0].seconds, 2.0f);
  EXPECT_TRUE(links.subtitles[0].active);
  EXPECT_EQ(links.subtitles[1].seconds, 0.0f) << "duration 0: the display's own default";
  EXPECT_FALSE(links.subtitles[1].active);
}

// An extern command sits on a geom outside the sequence and finds its list through a reference,
// where an ordinary command belongs to the geom it is attached to.
TEST_F(CutSequenceListTest, AnExternCommandRunsFromItsFrameWordAndAMissingListStopsIt) {
  ZGEOM* target = MakeObject("Target");
  CCutSequenceList* sequence = MakeSequence("Host", {MakeSegment("S", 0, 10, {target})});
  ZLIST* elsewhere = MakeList("Elsewhere");
  ASSERT_TRUE(root->RunInitStages());
  // Attached to a list that has no sequence of its own; m_rCutSequenceList points to the one it
  // joins. Its target is still given by name.
  auto* extern1 = Attach<CExternCutSequenceCommand>(elsewhere, "ExternCutSequenceCommand",
                                                    [&](CExternCutSequenceCommand* c) {
                                                      c->m_rCutSequenceList = Ref(sequence->GetOwner());
                                                      c->m_Message = Id("FromOutside");
                                                      c->m_sTarget = "Target";
                                                    });
  ASSERT_NE(extern1, nullptr);
  // The setup sets no frame, so it is 0 and the command is due as soon as the clock has moved on
  // from the start.
  EXPECT_EQ(extern1->GetFrame(), 0);
  auto* orphan = Attach<CExternCutSequenceCommand>(elsewhere, "ExternCutSequenceCommand",
                                                   [&](CExternCutSequenceCommand* c) { c->m_rCutSequenceList = 0; });
  // Attach hands back null for an event that stops itself while starting.
  EXPECT_EQ(orphan, nullptr) << "no list: the command stops";
  Send(sequence->GetOwner(), "CutSequence_Start", 0);
  Frames(2);
  const std::vector<std::uint32_t> got = ReceivedIds(target);
  // Counts the one message, because the target also receives what the sequence sends to its
  // objects.
  EXPECT_EQ(std::count(got.begin(), got.end(), Id("FromOutside")), 1);
}

// A double is matched to its twin by short name, so "Intro!Guard" stands for "Guard". What is
// copied depends on the first child of each group.
TEST_F(CutSequenceListTest, ACharacterDoubleTakesItsHiddenTwinsRenderVariant) {
  // Per case a scene group hidden while its double plays; the double's group opens with a
  // linked object, the twin's with one (its variant is taken) or with a plain geom before it
  // (nothing is taken).
  struct Case {
    const char* twin;
    bool twinOpensLinked;
    std::uint32_t expected;
  } cases[] = {{"Guard", true, 3u}, {"Lamp", false, 0u}};
  ZLIST* hidden = MakeList("Hidden");
  std::vector<ZGROUP*> doubles, twins;
  for (const Case& c : cases) {
    twins.push_back(MakeGroup(c.twin, root, geomclass::ZGROUP.classConstant));
    doubles.push_back(
        MakeGroup((std::string("Intro!") + c.twin).c_str(), root, geomclass::ZGROUP.classConstant));
    hidden->AddGeom(twins.back());
  }
  // Level values are integers, so the list of hidden objects is passed as its geom reference.
  levelInts["HiddenCutsequenceObjects"] = std::int32_t(Ref(hidden));
  CCutSequenceList* sequence =
      MakeSequence("Intro", {MakeSegment("S", 0, 10, {doubles.begin(), doubles.end()})});
  // The bodies join once the init stages have run: a linked object without a render prim
  // leaves the scene at its first stage.
  auto linked = [&](ZGROUP* group, const std::string& name) {
    auto* geom = static_cast<ZLNKOBJ*>(MakeGeomOf(ZLNKOBJ::kClassConstant, name.c_str()));
    EXPECT_TRUE(group->AddChild(geom->GetBaseGeom(), 0));
    return geom;
  };
  std::vector<ZLNKOBJ*> doubleBodies;
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const std::string name = cases[i].twin;
    if (!cases[i].twinOpensLinked) MakeChild((name + "Shade").c_str(), twins[i]);
    // Both twins get a body with variant 3. Lamp's double must still end with 0, which shows that
    // a linked object further down the twin's group is not searched for.
    linked(twins[i], name + "Body")->m_RenderVariant = 3u;
    // Makes sure of the setup before the sequence runs: Guard has to open with the linked body and
    // Lamp with the plain geom.
    ASSERT_EQ(twins[i]->GetFirstChild()->GetGeom()->IsKindOf<ZLNKOBJ>(), cases[i].twinOpensLinked) << name;
    // The double's variant is left as created; only the sequence can change it to the twin's.
    doubleBodies.push_back(linked(doubles[i], name + "Double"));
  }
  Send(sequence->GetOwner(), "CutSequence_Start", 0);
  Frame(0);
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    // Hiding doesn't depend on the variant: both twins are hidden, including the one that nothing
    // is taken from.
    EXPECT_TRUE(twins[i]->GetBaseGeom()->GetFlags() & kGeomHidden) << cases[i].twin;
    EXPECT_EQ(doubleBodies[i]->m_RenderVariant, cases[i].expected) << cases[i].twin;
  }
}

// Three lists are started, two that run side by side and one that is queued, and the test reads
// what each start leaves in the two stores.
TEST_F(CutSequenceListTest, StartsArePublishedInTheLevelValuesAndTheSharedStore) {
  CCom levels, shared;
  scene->SetLevelValues(&levels);
  // Both stores are locals of this test, so the global pointer and the scene's level values are
  // set back before they go out of scope.
  CSharedCom* previousShared = g_pSharedVariables;
  g_pSharedVariables = &shared;
  CCutSequenceList* first = MakeSequence("First", {MakeSegment("A", 0, 10, {MakeObject("One")})});
  CCutSequenceList* second = MakeSequence("Second", {MakeSegment("B", 0, 10, {MakeObject("Two")})});
  CCutSequenceList* waiting = MakeSequence("Waiting", {MakeSegment("C", 0, 10, {MakeObject("Three")})});
  Send(first->GetOwner(), "CutSequence_Start", 0);
  EXPECT_STREQ(shared.GetString("strCutsequenceAutostarted"), "1");
  Send(second->GetOwner(), "CutSequence_Start", 0);
  // Removes the value the earlier starts wrote, so that finding it again can only come from the
  // third list.
  shared.Remove("strCutsequenceAutostarted", 0);
  levelInts["VelmorDisabled"] = 1;
  Send(waiting->GetOwner(), "CutSequence_Start", 0);
  EXPECT_STREQ(shared.GetString("strCutsequenceAutostarted"), "1") << "written before a start is queued";
  // Room for four words although three are expected. If the queued list were published too, the
  // size would come out as 16 bytes and not 12.
  std::uint32_t running[4] = {};
  ASSERT_EQ(levels.GetIntKind("rRunningCutScenes", running, sizeof(running)), 12u) << "the queued list is not running";
  // The two references follow the first word in the order the lists were started.
  EXPECT_EQ(running[1], Ref(first->GetOwner()));
  EXPECT_EQ(running[2], Ref(second->GetOwner()));
  g_pSharedVariables = previousShared;
  scene->SetLevelValues(nullptr);
}

}  // namespace
}  // namespace vq
