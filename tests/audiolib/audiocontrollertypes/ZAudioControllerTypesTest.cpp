#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "audiolib/audiocontrollertypes/ZAudioControllerTypes.h"
#include "audiolib/audiocontrollertypes/placement/audiocontrollertype_roomcontrolled.h"
#include "common/basic/ZByteOrder.h"
#include "engine/audio/soundengine/ZSoundDefinitions.h"
#include "engine/geomsextend/actor/ZActor.h"
#include "tests/audiolib/audiocontrollertypes/AudioControllerTestScene.h"
#include "tests/support/VqTestSupport.h"

namespace vq {
namespace {

using test::ControllerTypesTest;
using Check = std::function<void(const ZSoundInstance*)>;

// `controller` is the record after its name ("TYPE VALUE ..."); the sound S carries it.
std::string WithController(const std::string& controller, const std::string& soundOptions = "",
                           const char* sample = "Wave") {
  return "controller K " + controller + "\nsound S sample " + sample + " category 3 " + soundOptions +
         " controllers K\n";
}

// What the hooks of a start do to the instance they start (positioned at (5, 0, 0)).
TEST_F(ControllerTypesTest, StartHooksShapeTheInstanceTheyStart) {
  struct Case {
    const char* what;
    std::string controller;
    std::vector<float> randoms;
    Check check;
  };
  const Case cases[] = {
      {"delay", "2 1.5", {}, [](const ZSoundInstance* s) { EXPECT_FLOAT_EQ(s->m_fStartDelay, 1.5f); }},
      {"disableautocull",
       "3",
       {},
       [](const ZSoundInstance* s) { EXPECT_FALSE(s->m_uFlags & ZSoundInstance::kAutoCull); }},
      // The offset is whole before the negative minimum is added: 50.5 - 100 gives -50, not -49.
      {"dynamicstartpitch, negative minimum",
       "8 -100 100",
       {0.2525f},
       [](const ZSoundInstance* s) { EXPECT_EQ(s->m_iPitch, -50); }},
      {"dynamicstartpitch, positive minimum",
       "8 100 300",
       {0.5f},
       [](const ZSoundInstance* s) { EXPECT_EQ(s->m_iPitch, 200); }},
      {"dynamicstartvolume",
       "9 -20 0",
       {0.5f},
       [](const ZSoundInstance* s) { EXPECT_NEAR(s->m_afVolume[0], 0.31623f, 1e-4f); }},
      {"dynamicstartvolume above 0 dB",
       "9 6 6",
       {},
       [](const ZSoundInstance* s) { EXPECT_FLOAT_EQ(s->m_afVolume[0], 1.0f); }},
      {"fadein",
       "13 0.5 2",
       {},
       [](const ZSoundInstance* s) {
         EXPECT_FLOAT_EQ(s->m_afVolume[0], 0.0f);
         EXPECT_TRUE(s->m_uFlags & ZSoundInstance::kFadingUp);
         EXPECT_FLOAT_EQ(s->m_fFadeTarget, 1.0f);
         EXPECT_FLOAT_EQ(s->m_fFadeStart, 10.5f);  // now + delay
         EXPECT_FLOAT_EQ(s->m_fFadeRate, 0.5f);
       }},
      {"movex",
       "21 250",
       {},
       [](const ZSoundInstance* s) { EXPECT_FLOAT_EQ(s->m_vLocalPosition.x, 255.0f); }},
      {"movey",
       "22 -40",
       {},
       [](const ZSoundInstance* s) { EXPECT_FLOAT_EQ(s->m_vLocalPosition.y, -40.0f); }},
      {"movez", "23 7", {}, [](const ZSoundInstance* s) { EXPECT_FLOAT_EQ(s->m_vLocalPosition.z, 7.0f); }},
      {"prioritybooster", "24", {}, [](const ZSoundInstance* s) { EXPECT_EQ(s->m_nPriorityClass, 7); }},
      {"setpriority level 4", "31 4", {}, [](const ZSoundInstance* s) { EXPECT_EQ(s->m_nPriorityClass, 9); }},
      {"setpriority level 1", "31 1", {}, [](const ZSoundInstance* s) { EXPECT_EQ(s->m_nPriorityClass, 0); }},
      {"setpriority level 12 is no level",
       "31 12",
       {},
       [](const ZSoundInstance* s) { EXPECT_EQ(s->m_nPriorityClass, 2); }},
      {"randomstartoffset taken",
       "28 0.5 1.5 50",
       {0.5f, 0.25f},
       [](const ZSoundInstance* s) { EXPECT_FLOAT_EQ(s->m_fStartOffset, 1.0f); }},
      {"randomstartoffset not taken",
       "28 0.5 1.5 50",
       {0.5f, 0.75f},
       [](const ZSoundInstance* s) { EXPECT_FLOAT_EQ(s->m_fStartOffset, 0.0f); }},
      {"groupcontrolled", "18 Fx", {}, nullptr},
      {"randomplay's first start is silent",
       "25 1 2 100 0",
       {},
       [](const ZSoundInstance* s) { EXPECT_EQ(s->m_nBaseVolume, 0); }},
      {"randomplayonce, chance met",
       "26 50",
       {0.25f},
       [](const ZSoundInstance* s) { EXPECT_NE(s, nullptr); }},
      {"randomplayonce, chance missed",
       "26 50",
       {0.75f},
       [](const ZSoundInstance* s) { EXPECT_EQ(s, nullptr); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Load(WithController(c.controller));
    random.Set(c.randoms);
    const ZSoundInstance* s = Play("S");
    if (std::string(c.what).find("randomplayonce") == std::string::npos) {
      ASSERT_NE(s, nullptr);
    }
    if (c.check) {
      c.check(s);
    } else {
      EXPECT_EQ(s->m_uGroup, Id("Fx"));
    }
  }
}

TEST_F(ControllerTypesTest, ExcludingTypesMakeNoUpdaterWhereOthersMakeOne) {
  for (const char* type : {"10", "11", "12", "3"}) {
    SCOPED_TRACE(type);
    Load(WithController(type));
    ZSoundInstance* s = Play("S");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->Controllers().GetGroupCount(), std::string(type) == "3" ? 1 : 0);
  }
}

// A segment glides from the value at its start to the target, and lands on it at its end.
TEST_F(ControllerTypesTest, SegmentsGlideToTheirTargetsAndEndOnThem) {
  struct Case {
    const char* controller;
    std::function<float(const ZSoundInstance&)> value;
    std::vector<float> expected;  // after each frame of 0.25 s
  } cases[] = {
      // The first step comes 0.1 s after the segment's start, so the glide falls short of the
      // target until the end puts it there.
      {"6 0.4 1.5 600",
       [](const ZSoundInstance& s) { return float(s.m_iPitch); },
       {0, 136, 272, 409, 545, 600, 600}},
      {"7 0 1 0.2", [](const ZSoundInstance& s) { return s.m_afVolume[0]; }, {0.8f, 0.6f, 0.4f, 0.2f, 0.2f}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.controller);
    Load(WithController(c.controller, "", "Long"));
    const std::uint32_t handle = engine->GetHandle(Play("S"));
    for (float expected : c.expected) {
      Frame(0.25f);
      ZSoundInstance* s = engine->GetInstance(handle);
      ASSERT_NE(s, nullptr);
      EXPECT_NEAR(c.value(*s), expected, 1e-4f) << Seconds();
    }
  }
}

TEST_F(ControllerTypesTest, FadeOutBeginsOnceItsTimeHasCome) {
  Load(WithController("14 1.0 2.0"));
  ZSoundInstance* s = Play("S");
  ASSERT_NE(s, nullptr);
  Frame(0.5f);
  EXPECT_FALSE(s->m_uFlags & ZSoundInstance::kFadingDown);
  Frame(0.5f);
  EXPECT_TRUE(s->m_uFlags & ZSoundInstance::kFadingDown);
  EXPECT_FLOAT_EQ(s->m_fFadeTarget, 0.0f);
  EXPECT_FLOAT_EQ(s->m_fFadeRate, 0.5f);
}

// One draw when the wait runs out decides both the next wait and the pitch.
TEST_F(ControllerTypesTest, DynamicPitchJumpsFromTheStartingPitchWhenItsWaitRunsOut) {
  Load(WithController("5 -100 100 0.5 1.5", "pitch 50"));
  random.Set({0.0f, 0.75f});
  ZSoundInstance* s = Play("S");
  ASSERT_NE(s, nullptr);
  Frame(0.25f);
  EXPECT_EQ(s->m_iPitch, 50);
  EXPECT_EQ(random.Drawn(), 1);
  Frame(0.25f);
  EXPECT_EQ(s->m_iPitch, 100);  // 50 - 100 + 0.75 * 200
  EXPECT_EQ(random.Drawn(), 2);
  Frames(4, 0.25f);  // the next wait: 0.5 + 0.75 * 1.0 s
  EXPECT_EQ(random.Drawn(), 2);
  Frame(0.25f);
  EXPECT_EQ(random.Drawn(), 3);
  EXPECT_EQ(s->m_iPitch, 50);  // the random source's 0.5 once the script runs out
}

// The listener hears from (1, 0, 0); the list's controller has a reach of 10 m.
TEST_F(ControllerTypesTest, DistanceToListenerChoosesTheVariationByTheListenersDistance) {
  struct Case {
    const char* what;
    const char* list;
    int variation;
    ZVec3 position;
    const char* plays;  // null: the instance stops
  } cases[] = {
      {"far", "A B C", 2, {5000, 0, 0}, "C"},
      {"near: the one after", "A B C", 2, {50, 0, 0}, "A"},
      {"far uses the low byte", "A B C", 0x101, {5000, 0, 0}, "B"},
      {"near uses all of it", "A B C", 0x101, {50, 0, 0}, "A"},
      {"far beyond the list", "A B C", 5, {5000, 0, 0}, nullptr},
      {"near with one variation", "A", 0, {50, 0, 0}, nullptr},
      {"far with one variation", "A", 0, {5000, 0, 0}, "A"},
      {"at the origin", "A B C", 2, {0, 0, 0}, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Load("controller K 4 " + std::to_string(c.variation) + " 10\nlist L sequential variations " + c.list +
         " controllers K\n");
    const ZSoundInstance* s = Play("L", c.position);
    if (!c.plays) {
      EXPECT_EQ(s, nullptr);
      continue;
    }
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->m_uCurrentSound, Id(c.plays));
  }
}

TEST_F(ControllerTypesTest, GameIntensityChoosesTheVariationOfItsLevel) {
  struct Case {
    const char* bytes;
    int intensity;
    const char* plays;
  } cases[] = {{"2 0 1", 0, "C"},  {"2 0 1", 34, "C"}, {"2 0 1", 35, "A"},
               {"2 0 1", 74, "A"}, {"2 0 1", 75, "B"}, {"7 0 1", 10, nullptr}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.bytes) + " at " + std::to_string(c.intensity));
    gameData.SetIntensity(c.intensity);
    Load(std::string("controller K 15 ") + c.bytes + "\nlist L sequential variations A B C controllers K\n");
    const ZSoundInstance* s = Play("L");
    if (!c.plays) {
      EXPECT_EQ(s, nullptr);
      continue;
    }
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->m_uCurrentSound, Id(c.plays));
  }
}

TEST_F(ControllerTypesTest, ActivateUponIntensityPlaysAtMatchingLevelsAndMarksTheRecord) {
  struct Case {
    const char* record;
    int intensity;
    bool plays;
  } cases[] = {{"1 0", 0, true},  {"1 0", 50, true}, {"1 0", 80, false},
               {"1 1", 0, false}, {"1 1", 50, true}, {"1 1", 80, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.record) + " at " + std::to_string(c.intensity));
    gameData.SetIntensity(c.intensity);
    Load(WithController(std::string("17 ") + c.record));
    EXPECT_EQ(Play("S") != nullptr, c.plays);
    EXPECT_EQ(engine->Definitions().GetRecordAnyKind(Id("K"))[6], c.plays ? 1 : 0);
  }
  // A playing instance fades out once the level no longer matches.
  gameData.SetIntensity(0);
  Load(WithController("17 1 0"));
  ZSoundInstance* s = Play("S");
  ASSERT_NE(s, nullptr);
  Frame(0.1f);
  EXPECT_FALSE(s->m_uFlags & ZSoundInstance::kFadingDown);
  gameData.SetIntensity(80);
  Frame(0.1f);
  EXPECT_TRUE(s->m_uFlags & ZSoundInstance::kFadingDown);
  EXPECT_NEAR(s->m_fFadeRate, 1.0f / 2.2f, 1e-5f);
}

// Bytes: play in mode 0, in mode 2, in mode 1.
TEST_F(ControllerTypesTest, MusicControlledFollowsTheMusicModeAndStartsSomewhereInTheSample) {
  Load(WithController("32 1 0 1"));
  // Without a level controller it plays: r × (L − 25) + L = −9.5 s, taken round the 2 s sample.
  ZSoundInstance* s = Play("S");
  ASSERT_NE(s, nullptr);
  EXPECT_FLOAT_EQ(s->m_fStartOffset, 0.5f);
  EXPECT_FALSE(s->m_uFlags & ZSoundInstance::kFreeOnStop);

  gameData.hasLevelControl = true;
  gameData.control.mode = 2;
  EXPECT_EQ(Play("S"), nullptr);
  gameData.control.mode = 1;
  random.Set({0.75f});
  s = Play("S");
  ASSERT_NE(s, nullptr);
  EXPECT_FLOAT_EQ(s->m_fStartOffset, 0.75f);  // 0.75 × −23 + 2 = −15.25, less −16
  Frame(0.1f);
  EXPECT_FALSE(s->m_uFlags & ZSoundInstance::kFadingDown);
  gameData.control.mode = 2;
  Frame(0.1f);
  EXPECT_TRUE(s->m_uFlags & ZSoundInstance::kFadingDown);

  // A sound without a sample starts at its beginning.
  gameData.hasLevelControl = false;
  Load("controller K 32 1 1 1\nsound N category 3 controllers K\n");
  s = Play("N");
  ASSERT_NE(s, nullptr);
  EXPECT_FLOAT_EQ(s->m_fStartOffset, 0.0f);
}

// Three groups registered in RoomA, each holding an actor: one alive with the game's flag, one
// alive without it, one dead. Selection 0 counts the down or dead, 1 the others without the
// flag, 2 the others with it; comparison 0 is "fewer than", 1 "as many as", 2 "more than".
TEST_F(ControllerTypesTest, ActivateUponActorsStateCountsTheActorsInTheSoundsRoom) {
  ZActor* actors[3] = {};
  for (int i = 0; i < 3; ++i) {
    ZGROUP* group = MakeGroup(("Guard" + std::to_string(i)).c_str(), rooms.roomA);
    ZGEOM* geom = MakeGeomOf(ZActor::kClassConstant, "Body");
    ASSERT_TRUE(group && geom && geom->IsKindOf<ZActor>());
    ASSERT_TRUE(group->AddChild(geom->GetBaseGeom(), 0));
    rooms.roomA->AddDynamicGeom(group->GetBaseGeom());
    actors[i] = static_cast<ZActor*>(geom);
  }
  actors[0]->SetMask1Bit4(true);
  actors[1]->SetMask1Bit4(false);
  actors[2]->SetActorState(ZActor::kStateDead);
  struct Case {
    const char* record;
    ZVec3 position;
    bool plays;
  } cases[] = {
      {"1 1 0", {-5, 0, 0}, true},  {"1 1 1", {-5, 0, 0}, true},  {"1 1 2", {-5, 0, 0}, true},
      {"0 1 0", {-5, 0, 0}, false}, {"2 0 0", {-5, 0, 0}, true},  {"0 2 1", {-5, 0, 0}, true},
      {"3 0 0", {-5, 0, 0}, false}, {"1 0 0", {5, 0, 0}, true},   {"2 0 0", {5, 0, 0}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.record) + (c.position.x < 0 ? " in RoomA" : " in RoomB"));
    Load(WithController(std::string("16 ") + c.record));
    EXPECT_EQ(Play("S", c.position) != nullptr, c.plays);
  }
  // While it plays it fades out once the count no longer holds.
  Load(WithController("16 1 1 0"));
  ZSoundInstance* s = Play("S", {-5, 0, 0});
  ASSERT_NE(s, nullptr);
  EXPECT_FALSE(s->m_uFlags & ZSoundInstance::kFreeOnStop);
  Frame(0.1f);
  EXPECT_FALSE(s->m_uFlags & ZSoundInstance::kFadingDown);
  actors[1]->SetActorState(ZActor::kStateDown);
  Frame(0.1f);
  EXPECT_TRUE(s->m_uFlags & ZSoundInstance::kFadingDown);
  EXPECT_NEAR(s->m_fFadeRate, 1.0f / 2.2f, 1e-5f);
}

class GroupModifierTest : public ControllerTypesTest {
 protected:
  struct Values {
    float volume, pitch;
    int maxMembers;
  };
  Values Group() const {
    const std::uint8_t* g = engine->GetSoundRecord(Id("Fx"));
    return {LoadLEFloat(g + snd::kGroupVolume), LoadLEFloat(g + snd::kGroupPitch),
            LoadLE16(g + snd::kGroupMaxMembers)};
  }
  void ExpectGroup(float volume, float pitch, int maxMembers) const {
    const Values v = Group();
    EXPECT_NEAR(v.volume, volume, 1e-5f) << Seconds();
    EXPECT_NEAR(v.pitch, pitch, 1e-3f) << Seconds();
    EXPECT_EQ(v.maxMembers, maxMembers) << Seconds();
  }
};

// Fx: volume 0.5, pitch 0, at most 4 members. The modifier halves the volume and raises the
// pitch by 100 over 1 s, holds 1 s, and takes 1 s back.
TEST_F(GroupModifierTest, ChangesTheGroupHoldsAndGivesItBackThenReleasesTheInstance) {
  Load(WithController("19 0.5 100 0 1 1 1 Fx 1 1", "loop"));
  const std::uint32_t handle = engine->GetHandle(Play("S"));
  ASSERT_NE(handle, 0u);
  Frame(0.25f);
  ExpectGroup(0.4375f, 25.0f, 100);
  Frames(3, 0.25f);
  ExpectGroup(0.25f, 100.0f, 100);
  Frames(3, 0.25f);  // held
  ExpectGroup(0.25f, 100.0f, 100);
  Frame(0.25f);
  ExpectGroup(0.3125f, 75.0f, 100);
  Frames(4, 0.25f);
  ExpectGroup(0.5f, 0.0f, 100);
  ASSERT_NE(engine->GetInstance(handle), nullptr);
  Frame(0.25f);  // past the end
  ExpectGroup(0.5f, 0.0f, 4);
  EXPECT_EQ(engine->GetInstance(handle), nullptr);
}

TEST_F(GroupModifierTest, HoldTimeZeroHoldsForAlmostEverAndAStopWithoutFadeOutRestoresAtOnce) {
  Load(WithController("19 0.5 100 0 0 1 0 Fx 1 0", "loop"));
  ZSoundInstance* s = Play("S");
  ASSERT_NE(s, nullptr);
  Frames(40, 0.25f);
  ExpectGroup(0.25f, 0.0f, 100);  // pitch is not modified
  s->Stop();
  ExpectGroup(0.5f, 0.0f, 4);
}

TEST_F(GroupModifierTest, AnUpdaterWhoseSoundNeverPlayedLeavesTheGroupAlone) {
  Load(WithController("19 0.5 100 0 1 1 1 Fx 1 1"));
  ZSoundInstance* s = engine->AllocInstance();
  ASSERT_NE(s, nullptr);
  s->SetSound(Id("S"));
  ASSERT_EQ(s->Controllers().GetGroupCount(), 1);
  s->Release();
  engine->FreeInstance(s);
  ExpectGroup(0.5f, 0.0f, 4);
}

TEST_F(GroupModifierTest, ASoundWithoutASampleWaitsWhileItsModifierActs) {
  Load("controller K 19 0.5 0 0 1 1 1 Fx 1 0\nsound N category 3 controllers K\n");
  ZSoundInstance* s = Play("N");
  ASSERT_NE(s, nullptr);
  EXPECT_FLOAT_EQ(s->m_fStartDelay, 10000.0f);
}

// Waits of 1 to 3 s; a play by a 50 % chance; the first start is silent.
TEST_F(ControllerTypesTest, RandomPlayRestartsTheEndedSoundWhenItsChanceComesUp) {
  Load(WithController("25 1 3 50 0"));
  random.Set({1.0f, 0.75f, 0.25f});  // a wait of 3 s; then no play (and 2.5 s); then a play
  ZSoundInstance* s = Play("S");
  ASSERT_NE(s, nullptr);
  const std::uint32_t handle = s->GetHandle();
  EXPECT_EQ(s->m_nBaseVolume, 0);
  Frames(6, 0.5f);
  ASSERT_EQ(engine->GetInstance(handle), s) << "the instance outlives its sound";
  EXPECT_EQ(random.Drawn(), 2);
  EXPECT_FALSE(s->m_uFlags & ZSoundInstance::kStarted);
  Frames(4, 0.5f);
  EXPECT_EQ(random.Drawn(), 2);
  Frame(0.5f);
  EXPECT_EQ(random.Drawn(), 3);
  EXPECT_TRUE(s->m_uFlags & ZSoundInstance::kStarted);
  EXPECT_EQ(s->m_nBaseVolume, 100);
}

TEST_F(ControllerTypesTest, RandomPlayOnceStopsForGoodOnItsFirstMissedChance) {
  Load(WithController("26 50"));
  ZSoundInstance* s = engine->AllocInstance();
  ASSERT_NE(s, nullptr);
  s->SetSound(Id("S"));
  random.Set({0.9f, 0.9f});
  EXPECT_FALSE(s->Play());
  EXPECT_TRUE(s->m_uFlags & ZSoundInstance::kFreeOnStop);
  // Kept for a second start, which the same missed chance no longer stops.
  s->m_uFlags &= ~std::uint32_t(ZSoundInstance::kFreeOnStop);
  Frame(0.1f);
  EXPECT_TRUE(s->Play());
  EXPECT_EQ(random.Drawn(), 2);
}

// 2 to 4 loops after a wait of 1 s, by a certain chance, while the sound does not play.
TEST_F(ControllerTypesTest, RandomLoopPlaysARandomNumberOfLoopsWhileTheSoundIsSilent) {
  Load(WithController("27 2 4 1 1 100 1"));
  random.Set({0.5f, 0.0f, 0.6f});
  ZSoundInstance* s = engine->AllocInstance();
  ASSERT_NE(s, nullptr);
  s->SetSound(Id("S"));
  EXPECT_FALSE(s->Play()) << "flags bit 0: the first start is silent";
  EXPECT_EQ(random.Drawn(), 1);
  Frames(2, 0.5f);
  EXPECT_EQ(random.Drawn(), 3);
  EXPECT_TRUE(s->m_uFlags & ZSoundInstance::kStarted);
  EXPECT_TRUE(s->m_uFlags & ZSoundInstance::kLooping);
  EXPECT_EQ(s->m_nRepeat, 3);  // 2 + 0.6 × 2
  EXPECT_TRUE(s->m_uFlags & ZSoundInstance::kRepeating);
  EXPECT_FLOAT_EQ(s->m_fRemaining, 5.5f);  // three times 2 s, less the frame's 0.5 s
}

TEST_F(ControllerTypesTest, RandomPositionedPlacesTheOwnerBeyondTheBaseDistanceOnEveryAxis) {
  Load(WithController("29 2 1 1 1"));
  test::TestGeom* owner = MakeChild("Owner", root);
  struct Case {
    std::vector<float> randoms;  // per axis: the side, then how far beyond the base
    ZVec3 position;
  } cases[] = {{{0.9f, 0.5f, 0.1f, 0.0f, 0.6f, 1.0f}, {250, -200, 300}},
               {{0.5f, 1.0f, 0.51f, 0.0f, 0.0f, 0.25f}, {-300, 200, -225}}};
  for (const auto& c : cases) {
    ZSoundInstance* s = engine->AllocInstance();
    ASSERT_NE(s, nullptr);
    s->SetSound(Id("S"));
    s->m_Owner = GetRefFromGeom(owner);
    random.Set(c.randoms);
    ASSERT_TRUE(s->Play());
    ZVec3 p;
    owner->GetWorldPosition(p);  // its parent, the root, stands at the origin
    EXPECT_FLOAT_EQ(p.x, c.position.x);
    EXPECT_FLOAT_EQ(p.y, c.position.y);
    EXPECT_FLOAT_EQ(p.z, c.position.z);
    EXPECT_FALSE(s->m_uFlags & ZSoundInstance::kAutoCull);
    EXPECT_TRUE(s->m_uFlags & ZSoundInstance::kDirectWithoutRoom);
  }
  // Once it has played and no longer plays it moves again.
  ZSoundInstance* s = Play("S");
  ASSERT_NE(s, nullptr);
  const int drawn = random.Drawn();
  s->m_iState = ZSoundInstance::kStatePlaying;
  Frame(0.1f);
  EXPECT_EQ(random.Drawn(), drawn);
  s->m_iState = ZSoundInstance::kStateIdle;
  Frame(0.1f);
  EXPECT_EQ(random.Drawn(), drawn + 6);
}

TEST(AudioControllerTypeRoomControlledTest, PortalFactorFallsWithTheSquaredDistanceAndStepsAt015) {
  using Updater = ZAudioControllerType<30>::ZUpdater;
  struct Case {
    float opening, distanceSq, factor;
  } cases[] = {
      {1.0f, 0.0f, 1170000.0f / 1210000.0f - 0.15f},
      {0.5f, 0.0f, 0.5f * (1170000.0f / 1210000.0f - 0.15f)},
      {1.0f, 988500.0f, 0.15f},  // v = 0.15 is used as it is
      {1.0f, 976400.0f, 0.01f},  // v = 0.16 loses 0.15: less than at 0.15
      {1.0f, 1190000.0f, 0.0f},  // v below 0 near the reach
      {1.0f, 1210000.0f, 0.0f},
      {1.0f, 1210001.0f, 0.0f},
  };
  for (const auto& c : cases)
    EXPECT_NEAR(Updater::PortalFactor(c.opening, c.distanceSq), c.factor, 1e-5f) << c.distanceSq;
}

// The listener's camera stands in RoomB (after a frame has placed it).
TEST_F(ControllerTypesTest, RoomControlledPlaysFullInARoomOfItsKindAndNotElsewhere) {
  Load(WithController("30 1"));
  EXPECT_EQ(Play("S"), nullptr) << "before the engine's first frame";
  Frame(0.1f);
  EXPECT_EQ(Play("S"), nullptr) << "RoomB is no outside room and has no portals";
  rooms.roomB->m_eLocation = eOUTSIDE;
  ZSoundInstance* s = Play("S");
  ASSERT_NE(s, nullptr);
  EXPECT_FLOAT_EQ(s->m_afVolume[0], 1.0f);
  EXPECT_FALSE(s->m_uFlags & ZSoundInstance::kAutoCull);

  // A looping sound that could not start starts when the listener's room turns outside.
  Load(WithController("30 1", "loop"));
  Frame(0.1f);
  rooms.roomB->m_eLocation = eINSIDE;
  s = engine->AllocInstance();
  ASSERT_NE(s, nullptr);
  s->SetSound(Id("S"));
  EXPECT_FALSE(s->Play());
  EXPECT_EQ(s->m_nBaseVolume, 0);
  rooms.roomB->m_eLocation = eOUTSIDE;
  Frames(2, 0.1f);  // the engine lets go of the stopped instance first
  EXPECT_TRUE(s->m_uFlags & ZSoundInstance::kStarted);
  EXPECT_FLOAT_EQ(s->m_afVolume[0], 1.0f);
}

// The sound in RoomB (x >= 0) or RoomA; the listener's room follows the camera a frame later.
TEST_F(ControllerTypesTest, BindToRoomPlaysOnlyInTheListenersRoom) {
  Load(WithController("1", "loop"));
  Frame(0.1f);
  EXPECT_EQ(Play("S", {-5, 0, 0}), nullptr);
  ZSoundInstance* s = Play("S", {5, 0, 0});
  ASSERT_NE(s, nullptr);
  camera->SetPosition({-1.0f, 0.0f, 0.0f});
  Frames(2, 0.1f);
  EXPECT_TRUE(s->m_uFlags & ZSoundInstance::kFadingDown);
  EXPECT_NEAR(s->m_fFadeRate, 1.0f / 3.2f, 1e-5f);

  // A looping sound stopped elsewhere starts, fading in, when the listener comes to its room.
  ZSoundInstance* other = engine->AllocInstance();
  ASSERT_NE(other, nullptr);
  other->SetSound(Id("S"));
  other->m_vLocalPosition = {5.0f, 0.0f, 0.0f};
  EXPECT_FALSE(other->Play());
  camera->SetPosition({1.0f, 0.0f, 0.0f});
  Frames(2, 0.1f);
  EXPECT_TRUE(other->m_uFlags & ZSoundInstance::kStarted);
  EXPECT_TRUE(other->m_uFlags & ZSoundInstance::kFadingUp);
}

// K1 delays, K2 makes no difference to the start, K3 boosts the priority: a record whose type
// names no controller is said at load; type 20 is skipped, any other ends the list.
TEST_F(ControllerTypesTest, ControllerRecordsOfNoTypeAreSaidAtLoadAndBoundTheList) {
  struct Case {
    std::int32_t type;
    bool boosted;
  } cases[] = {{20, true}, {0, false}, {40, false}, {-3, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    std::string error;
    tool::SoundDefinitionBlock b;
    ASSERT_TRUE(tool::BuildSoundDefinitions(std::string(test::ControllerTestSounds()) +
                                                "controller K1 2 1.5\ncontroller K2 3\ncontroller K3 24\n"
                                                "sound S sample Wave category 3 controllers K1 K2 K3\n",
                                            "unknown", b, error))
        << error;
    StoreLE32(&b.bytes[b.ids.at("K2")], std::uint32_t(c.type));
    block = b;
    engine = std::make_unique<test::RecordingSoundEngine>();
    ASSERT_TRUE(engine->Init());
    engine->StartScene("test");
    {
      test::ScopedLogCapture log;
      ASSERT_TRUE(engine->SetSoundDefinitions(b.bytes));
      EXPECT_TRUE(log.Contains("controller record " + std::to_string(b.ids.at("K2")) + " has type " +
                               std::to_string(c.type) + ", which names no controller"));
    }
    const ZSoundInstance* s = Play("S");
    ASSERT_NE(s, nullptr);
    EXPECT_FLOAT_EQ(s->m_fStartDelay, 1.5f);
    EXPECT_EQ(s->m_nPriorityClass, c.boosted ? 7 : 2);
  }
}

}  // namespace
}  // namespace vq
