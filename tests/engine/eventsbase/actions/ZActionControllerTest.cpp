/*
 * Checks how the action controller keeps objects sorted by distance for each character and tells
 * characters what comes into range. Adding an action registers its object in a master list; an
 * evaluator added for a character copies that list and sorts the objects into bands as frames
 * pass. Tests therefore place objects, add evaluators, run frames, and then read bands or the
 * characters' log. Several clear the log after a settling period, so that later entries belong to
 * the step being tested.
 */
#include "engine/eventsbase/actions/ZActionController.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <string>

#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "tests/engine/eventsbase/actions/ActionTestFixture.h"
#include "tests/support/VqTestSupport.h"

namespace vq {
namespace {

using test::CharacterEntry;

class ZActionControllerTest : public test::ActionSceneTest {
 protected:
  ZActionControllerTest() : ActionSceneTest(Sizes()) {}
  // Static because it is called to build the base class's argument, before the fixture exists. The
  // 1200 records leave room for the largest test, which places 1025 objects and a character
  // besides the controller's own geom.
  static test::SceneSizes Sizes() {
    test::SceneSizes sizes;
    sizes.recordBytes = 1200 * kBaseGeomStride;
    sizes.geomBytes = 0x80000;
    sizes.listBytes = 0x10000;
    sizes.eventBase = 0x100000;
    return sizes;
  }
  void Frames(int n) {
    for (int i = 0; i < n; ++i) Frame(34);
  }
  // Every object in the band its distance to the character gives, the bands read off a sort
  // of all objects by distance.
  void ExpectBandsOfADistanceSort(ZGEOM* character, const std::vector<ZAction*>& actions) {
    // Works out the expected bands independently of the evaluator's schedule, from the distances
    // at this moment, so the character and objects must have stood still long enough to be
    // re-sorted.
    ZVec3 from;
    character->GetWorldPosition(from);
    std::vector<std::pair<float, ZAction*>> sorted;
    for (ZAction* a : actions) sorted.push_back({a->GetOwnerGeom()->DistanceToPoint(from), a});
    std::sort(sorted.begin(), sorted.end(), [](const auto& x, const auto& y) { return x.first < y.first; });
    std::map<int, int> want, got;
    // Distances rise through the sorted list, so the band only climbs and need not restart for
    // each object. A distance equal to a band's upper limit belongs to the next band, and the last
    // band takes all that is left.
    int band = 0;
    for (const auto& [distance, action] : sorted) {
      while (band < ZActionEvaluator::kBands - 1 && !(distance < ZActionEvaluator::BandUpper(band))) ++band;
      ++want[band];
      const int in = BandOf(character, action);
      // An object missing from the evaluator is counted under -1, which also makes the two tallies
      // differ.
      ++got[in];
      EXPECT_EQ(in, band) << action->GetOwnerGeom()->GetName() << " at " << distance;
    }
    EXPECT_EQ(got, want);
  }
};

TEST_F(ZActionControllerTest, TheFirstActionMakesTheControllerAndPublishesIt) {
  EXPECT_EQ(Controller(), nullptr);
  ZGEOM* box = Place("box", 0);
  ASSERT_NE(AddAction(box), nullptr);
  ZActionController* controller = Controller();
  ASSERT_NE(controller, nullptr);
  EXPECT_EQ(std::string(controller->GetOwnerGeom()->GetName()), "ActionController");
  // Two level values are published, one for the controller event and one for the geom that carries
  // it; each must match the live object.
  EXPECT_EQ(ZEVENTREF(levelValues.MakeValueRef("rActionController").Get()), controller->GetRef());
  EXPECT_EQ(ZGEOMREF(levelValues.MakeValueRef("rActionControllerGeom").Get()), Ref(controller->GetOwnerGeom()));
  EXPECT_EQ(controller->Master().Count(), 1);
  ASSERT_NE(AddAction(Place("crate", 0)), nullptr);
  // Passing true may create a controller, as a later test relies on, yet here it must hand back
  // the existing one.
  EXPECT_EQ(GetActionController(true), controller) << "one controller a level";
  EXPECT_EQ(controller->Master().Count(), 2);

  // A second list carrying a controller (a character's track list) leaves the first in charge.
  ZGEOM* second = MakeGeomOf(ZLIST::StaticClassEntry().classConstant, "TrackLinkObjects");
  ASSERT_TRUE(root->AddChild(second->m_pBaseGeom, 0));
  {
    test::ScopedLogCapture capture;
    ASSERT_NE(second->AddEvent("ZLIST_ActionController"), nullptr);
    EXPECT_TRUE(capture.Contains("the one on \"TrackLinkObjects\" stays idle"));
  }
  EXPECT_EQ(GetActionController(false), controller);
  EXPECT_EQ(ZGEOMREF(levelValues.MakeValueRef("rActionControllerGeom").Get()), Ref(controller->GetOwnerGeom()));

  // The published values are checked after one more frame, not straight after Stop.
  controller->Stop();
  Frame(34);
  EXPECT_FALSE(levelValues.Contains("rActionController", 0));
  EXPECT_FALSE(levelValues.Contains("rActionControllerGeom", 0));
}

TEST_F(ZActionControllerTest, EvaluatorsCopyTheMasterUpToFourAndGoByMessage) {
  // Registered before the evaluators, so that the count of 1 in each of them shows the copy being
  // made.
  AddAction(Place("box", 0));
  ZActionController* controller = Controller();
  ASSERT_NE(controller, nullptr);
  std::vector<ZGEOM*> characters;
  for (const char* name : {"a", "b", "c", "d", "e"}) characters.push_back(Character(name, 100));
  test::ScopedLogCapture capture;
  for (ZGEOM* c : characters)
    controller->GetOwnerGeom()->HandleMessage(actionmsg::AddActionEvaluator.Id(), Ref(c), nullptr);
  controller->AddEvaluator(Ref(characters[0]));
  ASSERT_EQ(controller->EvaluatorCount(), 4) << "a fifth and a second one for a are ignored";
  EXPECT_TRUE(capture.Contains("fifth character"));
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(controller->Evaluator(i).m_rOwner, Ref(characters[std::size_t(i)]));
    EXPECT_EQ(controller->Evaluator(i).Count(), 1) << "a copy of the master";
  }
  // Removal closes the gap: c moves from index 2 to index 1, so an index held across a removal may
  // mean another character.
  controller->GetOwnerGeom()->HandleMessage(actionmsg::RemoveActionEvaluator.Id(), Ref(characters[1]), nullptr);
  ASSERT_EQ(controller->EvaluatorCount(), 3);
  EXPECT_EQ(controller->Evaluator(1).m_rOwner, Ref(characters[2]));
}

// Objects at random distances, sorted in band by band from band 7 as the schedule comes round;
// after the character has moved, they sort themselves again.
TEST_F(ZActionControllerTest, BandsMatchADistanceSortOnceTheScheduleHasComeRound) {
  // A fixed seed gives the same positions on each run of a build, so a failure can be repeated.
  std::mt19937 random(11);
  std::uniform_real_distribution<float> spread(-40000.0f, 40000.0f);
  std::vector<ZAction*> actions;
  for (int i = 0; i < 300; ++i) {
    const std::string name = "object" + std::to_string(i);
    ZGEOM* object = Place(name.c_str(), spread(random));
    ZAction* action = AddAction(object);
    ASSERT_NE(action, nullptr);
    actions.push_back(action);
  }
  test::TestCharacter* walker = Character("walker", 0);
  Controller()->AddEvaluator(Ref(walker));
  // Read before a frame has run, so the schedule has not yet moved anything.
  EXPECT_EQ(BandOf(walker, actions[0]), 7) << "every object starts in the last band";
  Frames(40);
  ExpectBandsOfADistanceSort(walker, actions);

  // After this move an object at -40000 is 52000 away and one at 12000 is at distance 0, so
  // objects must change bands in both directions. At the interval given below, 3000 frames hold
  // about 23 rounds of the last band.
  MoveTo(walker, 12000.0f);
  Frames(3000);  // the last band comes round about every 128 frames, band k 2^(6-k) times as often
  ExpectBandsOfADistanceSort(walker, actions);
}

TEST_F(ZActionControllerTest, OnlyBandZeroIsEvaluatedEachOfItsObjectsOnceInFiveFrames) {
  std::vector<ZGEOM*> objects;
  for (int i = 0; i < 12; ++i) {
    const std::string name = "near" + std::to_string(i);
    objects.push_back(Place(name.c_str(), 10.0f + 40.0f * float(i)));  // 10 .. 450
    AddAction(objects.back());
  }
  // Far enough to fall in band 1, while the near objects, up to 450 away, belong in band 0.
  ZGEOM* far = Place("far", 600.0f);
  ZAction* farAction = AddAction(far);
  test::TestCharacter* guard = Character("guard", 0);
  guard->logAsked = true;
  Controller()->AddEvaluator(Ref(guard));
  Frames(20);
  ASSERT_EQ(BandOf(guard, farAction), 1);
  // Throws away the questions logged while the bands settled; counting starts from here.
  TakeLog();
  std::map<std::string, std::vector<int>> asked;
  for (int frame = 0; frame < 30; ++frame) {
    Frames(1);
    for (const CharacterEntry& e : TakeLog())
      if (e.what == "asked") asked[e.object].push_back(frame);
  }
  // Uses count because indexing the map would insert an empty entry for "far".
  EXPECT_EQ(asked.count("far"), 0u) << "band 1 is not evaluated";
  for (ZGEOM* object : objects) {
    const std::vector<int>& frames = asked[object->GetName()];
    ASSERT_FALSE(frames.empty()) << object->GetName();
    // These three limits together cover the 30 frames: first asked in frames 0 to 4, never more
    // than 5 apart, and last asked in frames 25 to 29. No run of five frames passes without a
    // question for the object.
    EXPECT_LE(frames.front(), 4) << object->GetName();
    for (std::size_t i = 1; i < frames.size(); ++i) EXPECT_LE(frames[i] - frames[i - 1], 5) << object->GetName();
    EXPECT_GE(frames.back(), 25) << object->GetName();
  }
  // The guard steps up to the far object: it waits for band 1's re-sort, then is evaluated.
  MoveTo(guard, 300.0f);
  // -1 stands for "not seen yet" in both. The loop stops at the first question about the far
  // object, or after 400 frames.
  int evaluatedAt = -1, movedAt = -1;
  for (int frame = 0; frame < 400 && evaluatedAt < 0; ++frame) {
    Frames(1);
    // The band is read after the frame has run, so a move and a question in the same frame give
    // equal numbers, which the checks below accept.
    if (movedAt < 0 && BandOf(guard, farAction) == 0) movedAt = frame;
    for (const CharacterEntry& e : TakeLog())
      if (e.what == "asked" && e.object == "far" && evaluatedAt < 0) evaluatedAt = frame;
  }
  ASSERT_GE(movedAt, 0) << "band 1's re-sort brings it in";
  EXPECT_GE(evaluatedAt, movedAt) << "not evaluated before it is in band 0";
  EXPECT_LE(evaluatedAt - movedAt, 5);
}

// A character walks past a box whose action it can use within 200 units: it is told once that
// the box came in range and once that it left, each while it is on the right side of the reach.
TEST_F(ZActionControllerTest, ACharacterWalkingPastIsToldOfEnteringAndLeavingTheRange) {
  ZGEOM* box = Place("box", 0);
  ZAction* action = AddAction(box);
  test::TestCharacter* walker = Character("walker", -3000.0f);
  walker->reach = 200.0f;
  Controller()->AddEvaluator(Ref(walker));
  std::vector<std::pair<CharacterEntry, float>> seen;
  // One frame for each step of 10 units, so a delay of five frames shows as at most 50 units in
  // the positions recorded.
  for (float x = -3000.0f; x <= 3000.0f; x += 10.0f) {
    MoveTo(walker, x);
    Frames(1);
    for (const CharacterEntry& e : TakeLog()) seen.push_back({e, x});
  }
  // Exactly two entries means no repeats while the walker stays inside; the assert also protects
  // the indexing below.
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].first, (CharacterEntry{"walker", "enter", "box"}));
  EXPECT_EQ(seen[1].first, (CharacterEntry{"walker", "leave", "box"}));
  EXPECT_GE(seen[0].second, -200.0f);
  EXPECT_LE(seen[0].second, -150.0f) << "within five frames of reaching it";
  // At exactly 200 the box is still within reach, so 210 is the first position outside; five steps
  // from there end at 250.
  EXPECT_GT(seen[1].second, 200.0f);
  EXPECT_LE(seen[1].second, 250.0f);
  EXPECT_EQ(action->InRangeCount(), 0);
  EXPECT_TRUE(action->m_Flags & ZAction::kFlagNotUsable);
}

TEST_F(ZActionControllerTest, AtMostTwoCharactersAreInRangeOfAnObject) {
  ZGEOM* box = Place("box", 0);
  ZAction* action = AddAction(box);
  std::vector<test::TestCharacter*> characters;
  for (const char* name : {"a", "b", "c"}) {
    characters.push_back(Character(name, 50));
    Controller()->AddEvaluator(Ref(characters.back()));
  }
  Frames(20);
  const std::vector<CharacterEntry> entered = TakeLog();
  // All three stand within reach, but a and b were added first and take the two places, so c is
  // told nothing yet.
  EXPECT_EQ(entered, (std::vector<CharacterEntry>{{"a", "enter", "box"}, {"b", "enter", "box"}}));
  EXPECT_EQ(action->InRangeCount(), 2);
  // No distance is at or below -1, so a is refused from now on without being moved.
  characters[0]->reach = -1.0f;
  // Five frames are enough for one round of questions. The order of the entries matters: a must
  // leave before c can take the place.
  Frames(5);
  EXPECT_EQ(TakeLog(), (std::vector<CharacterEntry>{{"a", "leave", "box"}, {"c", "enter", "box"}}));
}

TEST_F(ZActionControllerTest, EnablingTheOwnerMovesItToItsBandAtOnce) {
  test::TestCharacter* guard = Character("guard", 0);
  // Makes the controller before any action exists, so the guard's evaluator starts with an empty
  // list and receives the box when its action is added.
  ZActionController* controller = GetActionController(true);
  ASSERT_NE(controller, nullptr);
  controller->AddEvaluator(Ref(guard));
  ZGEOM* box = Place("box", 2100.0f);  // band 3
  ZAction* owner = AddAction(box, "Open");
  ZAction* second = AddAction(box, "Close");
  // The first action on a geom owns its list and stands for the object in the bands; the second
  // does not.
  ASSERT_TRUE(owner->IsListOwner());
  ASSERT_FALSE(second->IsListOwner());
  EXPECT_EQ(BandOf(guard, owner), 7);
  second->Enable();
  EXPECT_EQ(BandOf(guard, owner), 7) << "only the owner is re-sorted";
  // No frames run anywhere in this test, so the jump from band 7 to band 3 can come from Enable
  // alone, not from the schedule.
  owner->Disable();
  owner->Enable();
  EXPECT_EQ(BandOf(guard, owner), 3);
  EXPECT_TRUE(owner->IsEnabled());
  // The distance is now 100, which belongs in band 0.
  MoveTo(guard, 2000.0f);
  owner->Enable();
  EXPECT_EQ(BandOf(guard, owner), 0);
  // The distance grows to 32100, yet the object keeps band 0.
  MoveTo(guard, -30000.0f);
  owner->Enable();
  EXPECT_EQ(BandOf(guard, owner), 0) << "enabling never moves an object farther";
}

TEST_F(ZActionControllerTest, AnObjectPastTheLimitIsRefusedWithAMessage) {
  ZActionController* controller = GetActionController(true);
  ASSERT_NE(controller, nullptr);
  controller->AddEvaluator(Ref(Character("guard", 0)));
  std::vector<ZAction*> actions;
  // Fills the list to its limit of 1024 with an evaluator present, so the master and the
  // evaluator's copy fill up together.
  for (int i = 0; i < ZActionEvaluator::kMaxObjects; ++i) {
    ZAction* action = AddAction(Place("o", float(i)));
    ASSERT_NE(action, nullptr) << i;
    actions.push_back(action);
  }
  test::ScopedLogCapture capture;
  ZGEOM* extra = Place("extra", 0);
  ZAction* refused = AddAction(extra);
  ASSERT_NE(refused, nullptr) << "the action lives on, unregistered";
  EXPECT_TRUE(capture.Contains("more than 1024 objects offer actions; \"extra\" is left out"));
  EXPECT_EQ(controller->Master().Count(), ZActionEvaluator::kMaxObjects);
  EXPECT_EQ(controller->Evaluator(0).Count(), ZActionEvaluator::kMaxObjects);
  // The refused action exists but cannot be found in the master list.
  EXPECT_EQ(controller->Master().Find(refused->GetRef()), -1);
  // Deleting a registered action must free its place in the master and in the evaluator alike.
  DeleteEvent(actions[0]);
  EXPECT_EQ(controller->Master().Count(), ZActionEvaluator::kMaxObjects - 1);
  EXPECT_EQ(controller->Evaluator(0).Count(), ZActionEvaluator::kMaxObjects - 1);
}

TEST_F(ZActionControllerTest, EvaluatorOwnersSurviveASavedGame) {
  AddAction(Place("box", 0));
  ZActionController* controller = Controller();
  controller->AddEvaluator(Ref(Character("a", 0)));
  controller->AddEvaluator(Ref(Character("b", 0)));
  const std::vector<std::uint8_t> saved = test::SaveObjectState(*controller);
  // Takes a out after saving, so the load has something to restore; without this the checks below
  // would pass even if loading did nothing.
  controller->RemoveEvaluator(Ref(GetGeomFromRef(controller->Evaluator(0).m_rOwner)));
  ASSERT_EQ(controller->EvaluatorCount(), 1);
  ASSERT_TRUE(test::LoadObjectState(*controller, saved));
  ASSERT_EQ(controller->EvaluatorCount(), 2);
  EXPECT_EQ(std::string(GetGeomFromRef(controller->Evaluator(0).m_rOwner)->GetName()), "a");
  EXPECT_EQ(controller->Evaluator(1).Count(), 1) << "rebuilt from the master";
  // Saving again must give the same bytes, which covers the rest of the saved state beyond the
  // owners checked by name.
  EXPECT_EQ(test::SaveObjectState(*controller), saved);
}

}  // namespace
}  // namespace vq
