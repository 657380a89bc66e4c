// The sound-geom events on sound geoms over the real sound engine: a sound that travels a path
// goes back and forth and stands at its overshoot, one that jumps between points lands on
// them, one that reports its start tells its target once, one on a spline jumps to whole
// steps, one in a box stays within half the box; lists that are empty or name geoms that are
// gone stop the event with a message; the working state comes back from a save.
#include "engine/eventsbase/audio/ZSoundGeomEvents.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/enginedata/resources/ZMessageNameRegistry.h"
#include "engine/eventsbase/audio/soundspline/ZSoundSplineFollow.h"
#include "engine/geomsbase/classes/ZRoutClassRegistry.h"
#include "engine/geomsbase/classes/ZSceneGeomClasses.h"
#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/geomsbase/groups/ZROOM.h"
#include "engine/geomsbase/splines/ZEditorSpline.h"
#include "engine/zstdlib/math/ZMath.h"
#include "tests/engine/eventsbase/audio/SoundEventFixture.h"
#include "tests/engine/geomsbase/SceneTestFixtures.h"
#include "tests/engine/geomsbase/splines/EditorSplineBlock.h"

namespace vq {

namespace {

constexpr std::int32_t kListenerConstant = 0x7E2000C1;  // base ZSTDOBJ

}  // namespace

// A geom that keeps the messages it receives.
class SoundEventListener : public test::TestGeom {
  VQ_GEOM_CLASS(SoundEventListener)
 public:
  int OnMessage(std::uint32_t message, std::uint32_t) override {
    received.push_back(message);
    return 0;
  }
  std::vector<std::uint32_t> received;
};

ZGeomClassEntry s_SoundEventListener(kListenerConstant,
                                     ZGeomClassInfo("SoundEventListener", sizeof(SoundEventListener), "ZSTDOBJ",
                                                    kListenerConstant),
                                     &CreateGeomOfClass<SoundEventListener>);
ZGeomClassEntry& SoundEventListener::StaticClassEntry() { return s_SoundEventListener; }

namespace {

// Random numbers the test chooses, in turn (the last one again when they run out).
class ChosenRandom {
 public:
  explicit ChosenRandom(std::vector<float> values) : m_Values(std::move(values)) {
    m_Source = {&Unit, &Unit, this};
    m_pPrevious = SetMathRandomSource(&m_Source);
  }
  ~ChosenRandom() { SetMathRandomSource(m_pPrevious); }

 private:
  static float Unit(void* self) {
    auto* r = static_cast<ChosenRandom*>(self);
    const float v = r->m_Values[r->m_nNext];
    if (r->m_nNext + 1 < r->m_Values.size()) ++r->m_nNext;
    return v;
  }
  std::vector<float> m_Values;
  std::size_t m_nNext = 0;
  ZMathRandomSource m_Source{};
  const ZMathRandomSource* m_pPrevious = nullptr;
};

const char* Sounds() {
  return R"(
sample Short wave 64 length 0.5
sound Click sample Short distance 100 category 0
sound Hum sample Short distance 100 category 0 loop
)";
}

class SoundEventTest : public test::SoundEventFixture {
 protected:
  SoundEventTest() : test::SoundEventFixture(Sounds()) {}
  ZSNDOBJ* SoundGeom(const char* sound = "Hum") { return test::SoundEventFixture::SoundGeom(sound); }
};

TEST_F(SoundEventTest, RegisteredUnderBothNamesForSoundGeoms) {
  for (const char* name : {"ZSNDOBJ_SoundMoveAround", "SoundMoveAround", "ZSNDOBJ_SoundReposition", "SoundReposition",
                           "ZSNDOBJ_SoundNotify", "SoundNotify", "ZSNDOBJ_SoundSplineFollow", "SoundSplineFollow",
                           "ZSNDOBJ_SoundVolumetricRandom", "SoundVolumetricRandom"}) {
    const ZRoutClassEntry* entry = FindRoutClass(GetRoutClassRegistry(), name);
    ASSERT_NE(entry, nullptr) << name;
    EXPECT_EQ(entry->info.initialFlags, 16u) << name;
    EXPECT_STREQ(entry->info.ownerName, "ZSNDOBJ") << name;
  }
}

// Speed 10 is 100 units a second; a quarter second is 25 units.
TEST_F(SoundEventTest, MoveGoesBackAndForthAndStandsAtTheOvershoot) {
  ZSNDOBJ* sound = SoundGeom();
  test::TestGeom* a = Point("A", ZVec3{0, 0, 0});
  test::TestGeom* b = Point("B", ZVec3{100, 0, 0});
  auto* move = Attach<ZSoundMove>(sound, "SoundMoveAround", [&](ZSoundMove& e) {
    e.m_fSpeed = 10.0f;
    e.m_Path = {Ref(a), Ref(b)};
  });
  ASSERT_NE(move, nullptr);
  const std::vector<float> expected = {25, 50, 75, 100, 125 /* overshoot */, 75, 50, 25, 0, -25 /* overshoot */, 25};
  for (float x : expected) {
    Frame(move, 0.25f);
    EXPECT_NEAR(Where(sound).x, x, 0.01f);
  }
}

TEST_F(SoundEventTest, AnEmptyOrVanishedListStopsTheEvent) {
  ZSNDOBJ* sound = SoundGeom();
  EXPECT_EQ(Attach<ZSoundMove>(sound, "SoundMoveAround", [](ZSoundMove&) {}), nullptr);
  EXPECT_EQ(Attach<ZSoundReposition>(sound, "SoundReposition", [](ZSoundReposition&) {}), nullptr);

  test::TestGeom* a = Point("A", ZVec3{0, 0, 0});
  test::TestGeom* gone = Point("Gone", ZVec3{50, 0, 0});
  const ZGEOMREF goneRef = Ref(gone);
  ZGEOM::DeleteGeom(gone);
  EXPECT_EQ(Attach<ZSoundMove>(sound, "SoundMoveAround", [&](ZSoundMove& e) { e.m_Path = {Ref(a), goneRef}; }),
            nullptr);
  EXPECT_EQ(Attach<ZSoundReposition>(sound, "SoundReposition", [&](ZSoundReposition& e) { e.m_Points = {goneRef}; }),
            nullptr);

  // A point that goes later stops the walk when it is its turn.
  test::TestGeom* c = Point("C", ZVec3{100, 0, 0});
  test::TestGeom* d = Point("D", ZVec3{200, 0, 0});
  auto* move = Attach<ZSoundMove>(sound, "SoundMoveAround", [&](ZSoundMove& e) {
    e.m_fSpeed = 10.0f;
    e.m_Path = {Ref(a), Ref(c), Ref(d)};
  });
  ASSERT_NE(move, nullptr);
  const ZEVENTREF moveRef = move->GetRef();
  ZGEOM::DeleteGeom(d);
  Frame(move, 1.1f);  // past C: D is next and gone
  EXPECT_EQ(GetEventFromRef(moveRef), nullptr);
}

TEST_F(SoundEventTest, RepositionJumpsToItsPointEveryInterval) {
  ZSNDOBJ* sound = SoundGeom();
  test::TestGeom* p = Point("P", ZVec3{300, 0, 40});
  ChosenRandom r({0.5f});
  auto* jump = Attach<ZSoundReposition>(sound, "SoundReposition", [&](ZSoundReposition& e) {
    e.m_fMinInterval = 1.0f;
    e.m_fMaxInterval = 3.0f;
    e.m_Points = {Ref(p)};
  });
  ASSERT_NE(jump, nullptr);
  EXPECT_FLOAT_EQ(jump->m_fInterval, 2.0f);
  Frame(jump, 1.5f);
  EXPECT_FLOAT_EQ(Where(sound).x, 0.0f) << "not yet";
  Frame(jump, 1.0f);
  EXPECT_FLOAT_EQ(Where(sound).x, 300.0f);
  EXPECT_FLOAT_EQ(Where(sound).z, 40.0f);
  sound->SetPosition(ZVec3{0, 0, 0});
  Frame(jump, 1.0f);
  EXPECT_FLOAT_EQ(Where(sound).x, 0.0f);
  Frame(jump, 1.5f);
  EXPECT_FLOAT_EQ(Where(sound).x, 300.0f) << "the one point again";
}

TEST_F(SoundEventTest, NotifyTellsItsTargetOnceTheSoundHasBegun) {
  auto* listener = static_cast<SoundEventListener*>(MakeGeomOf(kListenerConstant, "Listener"));
  root->AddChild(listener->GetBaseGeom(), 0);
  ZSNDOBJ* sound = SoundGeom("Click");
  const std::uint16_t message = scene->RegisterMessageName("MSG_Heard");
  auto* notify = Attach<ZSoundNotify>(sound, "SoundNotify", [&](ZSoundNotify& e) {
    e.m_rTarget = Ref(listener);
    e.m_Message = message;
  });
  ASSERT_NE(notify, nullptr);
  Frame(notify, 0.05f);
  EXPECT_TRUE(listener->received.empty()) << "the synthesiser has not begun it";
  rig->Frame();
  rig->Started(sound->m_hInstance);
  Frame(notify, 0.05f);
  Frame(notify, 0.05f);
  EXPECT_EQ(listener->received, (std::vector<std::uint32_t>{message}));
  EXPECT_FALSE(notify->m_Flags & kEventFrameUpdate);

  // A target that is gone gets nothing, and the event stops asking all the same.
  ZSNDOBJ* other = SoundGeom("Click");
  test::TestGeom* gone = Point("Gone", ZVec3{0, 0, 0});
  auto* lost = Attach<ZSoundNotify>(other, "SoundNotify", [&](ZSoundNotify& e) {
    e.m_rTarget = Ref(gone);
    e.m_Message = message;
  });
  ZGEOM::DeleteGeom(gone);
  rig->Frame();
  rig->Started(other->m_hInstance);
  Frame(lost, 0.05f);
  EXPECT_FALSE(lost->m_Flags & kEventFrameUpdate);
  EXPECT_EQ(listener->received.size(), 1u);
}

// A straight spline 1000 units long: ten steps of 100; four jump places, 250 apart.
TEST_F(SoundEventTest, SplineFollowJumpsToWholeStepsWhenItsSoundIsNotPlaying) {
  auto* spline = static_cast<ZEditorSpline*>(MakeGeomOf(geomclass::ZEditorSpline.classConstant, "Water"));
  root->AddChild(spline->GetBaseGeom(), 0);
  const std::vector<std::uint8_t> block = test::EditorSplineBlockThrough({{0, 0, 0}, {1000, 0, 0}});
  ASSERT_TRUE(spline->LoadPoints(block.data(), block.size()));
  ZSNDOBJ* sound = SoundGeom("Click");
  ChosenRandom r({0.3f, 0.99f, 0.0f, 1.0f});
  auto* follow = Attach<ZSoundSplineFollow>(sound, "SoundSplineFollow", [&](ZSoundSplineFollow& e) {
    e.m_rSpline = Ref(spline);
    e.m_eType = ZSoundSplineFollow::RANDOM;
    e.m_nSteps = 4;
  });
  ASSERT_NE(follow, nullptr);
  EXPECT_EQ(follow->m_nSplineSteps, 10);
  EXPECT_FLOAT_EQ(follow->m_fStepLength, 250.0f);
  EXPECT_NEAR(Where(sound).x, 0.0f, 0.5f) << "it starts at the spline's start";
  for (float x : {250.0f, 750.0f, 0.0f}) {
    Frame(follow, 0.1f);
    EXPECT_NEAR(Where(sound).x, x, 1.0f);
    EXPECT_FALSE(follow->m_bNeedsJump);
    follow->m_bNeedsJump = true;  // as after the sound played again
  }
  Frame(follow, 0.1f);  // r = 1: four steps, the spline's end, where it does not stay
  EXPECT_NEAR(Where(sound).x, 0.0f, 1.0f);

  // Not a spline: the event stops at its start.
  EXPECT_EQ(Attach<ZSoundSplineFollow>(sound, "SoundSplineFollow",
                                       [&](ZSoundSplineFollow& e) { e.m_rSpline = Ref(sound); }),
            nullptr);
}

TEST_F(SoundEventTest, VolumetricRandomStaysWithinHalfItsBox) {
  ZSNDOBJ* sound = SoundGeom("Click");
  sound->SetPosition(ZVec3{100, 50, -20});
  ChosenRandom r({0.0f, 1.0f, 0.5f, 0.25f});
  auto* box = Attach<ZSoundVolumetricRandom>(sound, "SoundVolumetricRandom", [&](ZSoundVolumetricRandom& e) {
    e.m_fExtentX = 200.0f;
    e.m_fExtentY = 40.0f;
    e.m_fExtentZ = 10.0f;
  });
  ASSERT_NE(box, nullptr);
  Frame(box, 0.1f);  // not playing: a new place
  const ZVec3 p = Where(sound);
  EXPECT_FLOAT_EQ(p.x, 0.0f);    // 100 - 100
  EXPECT_FLOAT_EQ(p.y, 70.0f);   // 50 + 20
  EXPECT_FLOAT_EQ(p.z, -20.0f);  // the middle
  Frame(box, 0.1f);
  EXPECT_FLOAT_EQ(Where(sound).x, 0.0f) << "once between two plays";
}

TEST_F(SoundEventTest, TheWorkingStateComesBackFromASave) {
  ZSNDOBJ* sound = SoundGeom();
  test::TestGeom* a = Point("A", ZVec3{0, 0, 0});
  test::TestGeom* b = Point("B", ZVec3{100, 0, 0});
  auto* move = Attach<ZSoundMove>(sound, "SoundMoveAround", [&](ZSoundMove& e) {
    e.m_fSpeed = 10.0f;
    e.m_Path = {Ref(a), Ref(b)};
  });
  ASSERT_NE(move, nullptr);
  Frame(move, 1.25f);
  const std::vector<std::uint8_t> saved = test::SaveObjectState(*move);
  const ZVec3 start = move->m_vStart, target = move->m_vTarget;
  move->m_vStart = move->m_vTarget = ZVec3{};
  move->m_Path.clear();
  move->m_nIndex = 7;
  ASSERT_TRUE(test::LoadObjectState(*move, saved));
  EXPECT_FLOAT_EQ(move->m_vStart.x, start.x);
  EXPECT_FLOAT_EQ(move->m_vTarget.x, target.x);
  EXPECT_EQ(move->m_Path, (std::vector<ZGEOMREF>{Ref(a), Ref(b)}));
  EXPECT_EQ(move->m_nIndex, 1);
  EXPECT_EQ(test::SaveObjectState(*move), saved);
}

}  // namespace

}  // namespace vq
