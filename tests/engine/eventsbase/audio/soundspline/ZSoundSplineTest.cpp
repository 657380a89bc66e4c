// A sound spread along editor splines: where the event samples a spline, the volume and pan a
// listener hears at places along and beside it (expected values worked out apart from the
// engine, with the same decibel table), the fade towards the maximum distance, a fade-in it
// leaves alone, spline lists it refuses, the bound on the sample points, and a save round trip.
#include "engine/eventsbase/audio/soundspline/ZSoundSpline.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/audio/soundengine/ZSoundInstance.h"
#include "engine/geomsbase/splines/ZEditorSpline.h"
#include "tests/engine/eventsbase/audio/SoundEventFixture.h"
#include "tests/engine/geomsbase/splines/EditorSplineBlock.h"
#include "tests/support/VqTestSupport.h"

namespace vq {
namespace {

const char* SplineSounds() {
  return R"(
sample Wave wave 64 length 1.0
sound River sample Wave distance 100 category 0 loop
)";
}

class SoundSplineTest : public test::SoundEventFixture {
 protected:
  SoundSplineTest() : test::SoundEventFixture(SplineSounds()) {}

  // An editor spline through `points`, its geom at `origin`.
  ZEditorSpline* Spline(const char* name, std::vector<ZVec3> points, ZVec3 origin = {}) {
    auto* spline = static_cast<ZEditorSpline*>(MakeGeomOf(geomclass::ZEditorSpline.classConstant, name));
    root->AddChild(spline->GetBaseGeom(), 0);
    spline->SetPosition(origin);
    const std::vector<std::uint8_t> block = test::EditorSplineBlockThrough(points);
    EXPECT_TRUE(spline->LoadPoints(block.data(), block.size()));
    return spline;
  }
  ZSoundSpline* Spread(ZSNDOBJ* sound, std::vector<ZGEOMREF> splines, float width = 1.0f, float maxDistance = 0.0f) {
    return Attach<ZSoundSpline>(sound, "SoundSpline", [&](ZSoundSpline& e) {
      e.m_Splines = splines;
      e.m_fWidth = width;
      e.m_fMaxDistance = maxDistance;
    });
  }
  // The listener stands at `at`, facing +z with its right along +x.
  void ListenAt(ZVec3 at) { camera->SetPosition(at); }
};

// A straight spline 1000 long, width 1 m: the points lie 150, 250 ... 950 along it, and the
// last step stops short at its end.
TEST_F(SoundSplineTest, SamplesEveryWidthFromOneAndAHalfWidthsInWorldSpace) {
  ZEditorSpline* river = Spline("River", {{0, 0, 0}, {1000, 0, 0}}, ZVec3{0, 0, 500});
  ZSNDOBJ* sound = SoundGeom("River");
  ZSoundSpline* spread = Spread(sound, {Ref(river)});
  ASSERT_NE(spread, nullptr);
  ASSERT_EQ(spread->m_Points.size(), 10u);
  for (std::size_t i = 0; i < 9; ++i) {
    EXPECT_NEAR(spread->m_Points[i].x, 150.0f + 100.0f * float(i), 0.5f) << i;
    EXPECT_NEAR(spread->m_Points[i].z, 500.0f, 0.01f) << i;
  }
  EXPECT_NEAR(spread->m_Points[9].x, 1000.0f, 0.5f);
  EXPECT_NEAR(Where(sound).x, 0.0f, 0.01f) << "the geom stands at the first spline's start";
  EXPECT_NEAR(Where(sound).z, 500.0f, 0.01f);
  EXPECT_FLOAT_EQ(spread->m_fHalfWidth, 50.0f);
  EXPECT_EQ(sound->GetSoundInstance()->m_iCategory, ZSoundSpline::kSpreadCategory) << "a positional sound is spread";

  // Two splines: the second's points follow the first's; a width of 0 counts as 1 m.
  ZEditorSpline* brook = Spline("Brook", {{0, 0, 0}, {0, 0, 320}});
  ZSoundSpline* both = Spread(SoundGeom("River"), {Ref(river), Ref(brook)}, 0.0f);
  ASSERT_NE(both, nullptr);
  EXPECT_FLOAT_EQ(both->m_fWidth, 1.0f);
  ASSERT_EQ(both->m_Points.size(), 13u);
  for (std::size_t i = 10; i < 13; ++i) EXPECT_NEAR(both->m_Points[i].x, 0.0f, 0.01f) << i;
  EXPECT_NEAR(both->m_Points[10].z, 150.0f, 0.5f);
  EXPECT_NEAR(both->m_Points[11].z, 250.0f, 0.5f);
  EXPECT_NEAR(both->m_Points[12].z, 320.0f, 0.5f);
}

// The points of the spline above, heard from places along and beside it (k = 1, pan factor 1).
// The pan is in the device's sense: the points lie to the right of a listener before the
// spline's start, who hears them on the right.
TEST_F(SoundSplineTest, ThePointsSumToTheLevelAListenerHears) {
  ZEditorSpline* river = Spline("River", {{0, 0, 0}, {1000, 0, 0}});
  ZSNDOBJ* sound = SoundGeom("River");
  ZSoundInstance* instance = sound->GetSoundInstance();
  instance->m_fFar = 1.0e9f;
  struct Case {
    ZVec3 ear;
    float maxDistance;  // m
    float volume;
    int pan;
  };
  const Case cases[] = {
      {{500, 0, 0}, 0, 1.0f, 0},                 // on the spline: within half a width of points
      {{500, 0, 60}, 0, 0.98847f, -6},           // beside it
      {{500, 0, 300}, 0, 0.28572f, 71},          // farther off
      {{-300, 0, 0}, 0, 0.18059f, 3430},         // before its start: every point on the right
      {{1200, 0, 100}, 0, 0.34200f, -2049},      // past its end: every point on the left
      {{500, 0, 300}, 20, 0.27099f, 71},         // faded by cos(average distance × π/2 / 2000)
      {{500, 0, 2500}, 20, 0.0f, 0},             // every point beyond the maximum distance
  };
  for (const Case& c : cases) {
    ZSoundSpline* spread = Spread(sound, {Ref(river)}, 1.0f, c.maxDistance);
    ASSERT_NE(spread, nullptr);
    ListenAt(c.ear);
    Frame(spread, 0.05f);
    EXPECT_NEAR(instance->m_afVolume[0], c.volume, 2e-4f) << c.ear.x << "," << c.ear.z << " max " << c.maxDistance;
    EXPECT_NEAR(instance->m_iPan, c.pan, 1) << c.ear.x << "," << c.ear.z << " max " << c.maxDistance;
    DeleteEvent(spread);
  }
}

// One point heard in each zone, then two points in one place: the second adds T(0) = 3.01 dB;
// then points on either side.
TEST_F(SoundSplineTest, ZonesOfOnePointAndTheDecibelSumOfTwo) {
  ZEditorSpline* river = Spline("River", {{0, 0, 0}, {1000, 0, 0}});
  ZSNDOBJ* sound = SoundGeom("River");
  ZSoundInstance* instance = sound->GetSoundInstance();
  instance->m_fFar = 1.0e9f;
  ZSoundSpline* spread = Spread(sound, {Ref(river)});
  ASSERT_NE(spread, nullptr);
  spread->m_Points = {ZVec3{0, 0, 0}};
  struct Case {
    float distance;  // straight ahead
    float volume;
  };
  const Case cases[] = {{30, 1.0f}, {50, 1.0f}, {70, 0.84564f}, {200, 0.23840f}};
  for (const Case& c : cases) {
    ListenAt(ZVec3{0, 0, c.distance});
    Frame(spread, 0.05f);
    EXPECT_NEAR(instance->m_afVolume[0], c.volume, 2e-4f) << c.distance;
  }
  spread->m_Points = {ZVec3{0, 0, 0}, ZVec3{0, 0, 0}};
  Frame(spread, 0.05f);
  EXPECT_NEAR(20.0f * std::log10(instance->m_afVolume[0] / 0.23840f), 3.0103f, 2e-3f);
  EXPECT_NEAR(instance->m_iPan, 0, 1);

  // A point 200 to the right is heard on the right, its left side 17.5 dB down; one far to the
  // left, 15 dB below the right side, still fills the left side and draws the pan back.
  ListenAt(ZVec3{0, 0, 0});
  spread->m_Points = {ZVec3{200, 0, 0}};
  Frame(spread, 0.05f);
  EXPECT_NEAR(instance->m_afVolume[0], 0.23840f, 2e-4f);
  EXPECT_NEAR(instance->m_iPan, 1749, 1);
  spread->m_Points = {ZVec3{200, 0, 0}, ZVec3{-1000, 0, 0}};
  Frame(spread, 0.05f);
  EXPECT_NEAR(instance->m_afVolume[0], 0.23840f, 2e-4f);
  EXPECT_NEAR(instance->m_iPan, 1310, 1);
}

// A fade-in in progress keeps its volume (the pan still follows); once the volume has come up,
// or the sound has stopped, the event sets it again. Silence in between does not stick.
TEST_F(SoundSplineTest, LeavesAFadeInAloneAndComesBackFromSilence) {
  ZEditorSpline* river = Spline("River", {{0, 0, 0}, {1000, 0, 0}});
  ZSNDOBJ* sound = SoundGeom("River");
  ZSoundInstance* instance = sound->GetSoundInstance();
  instance->m_fFar = 1.0e9f;
  ZSoundSpline* spread = Spread(sound, {Ref(river)}, 1.0f, 40.0f);
  ASSERT_NE(spread, nullptr);
  instance->m_uFlags |= ZSoundInstance::kStarted;
  ListenAt(ZVec3{500, 0, 300});
  Frame(spread, 0.05f);
  const float heard = instance->m_afVolume[0];
  ASSERT_GT(heard, 0.2f);

  instance->m_afVolume[0] = 0.05f;  // a fade-in from low
  ListenAt(ZVec3{-300, 0, 0});
  Frame(spread, 0.05f);
  EXPECT_FLOAT_EQ(instance->m_afVolume[0], 0.05f);
  EXPECT_GT(instance->m_iPan, 3000) << "the pan follows all the same";
  EXPECT_FALSE(spread->m_bFollowVolume);

  instance->m_uFlags &= ~ZSoundInstance::kStarted;
  Frame(spread, 0.05f);
  EXPECT_GT(instance->m_afVolume[0], 0.1f) << "not started: it sets the volume";
  instance->m_uFlags |= ZSoundInstance::kStarted;

  ListenAt(ZVec3{500, 0, 5000});  // out of hearing: silent
  Frame(spread, 0.05f);
  EXPECT_FLOAT_EQ(instance->m_afVolume[0], 0.0f);
  EXPECT_EQ(instance->m_iPan, 0);
  ListenAt(ZVec3{500, 0, 300});
  Frame(spread, 0.05f);
  EXPECT_NEAR(instance->m_afVolume[0], heard, 1e-5f) << "back in hearing, the volume comes back";
}

TEST_F(SoundSplineTest, RefusesSplineListsThatNameNoSpline) {
  ZSNDOBJ* sound = SoundGeom("River");
  test::TestGeom* rock = Point("Rock", ZVec3{0, 0, 0});
  ZEditorSpline* gone = Spline("Gone", {{0, 0, 0}, {1000, 0, 0}});
  const ZGEOMREF goneRef = Ref(gone);
  ZGEOM::DeleteGeom(gone);
  ZEditorSpline* river = Spline("River", {{0, 0, 0}, {1000, 0, 0}});
  struct Case {
    std::vector<ZGEOMREF> splines;
    const char* message;
  };
  const Case cases[] = {
      {{}, "SoundSpline on \"Sound\": its spline list is empty; it stops"},
      {{Ref(river), Ref(rock)}, "SoundSpline on \"Sound\": a geom of its spline list is gone or is no editor spline; it stops"},
      {{goneRef}, "SoundSpline on \"Sound\": a geom of its spline list is gone or is no editor spline; it stops"},
  };
  for (const Case& c : cases) {
    test::ScopedLogCapture log;
    EXPECT_EQ(Spread(sound, c.splines), nullptr) << c.message;
    EXPECT_TRUE(log.Contains(c.message)) << c.message;
  }
  // A spline without a segment gives no point and ends the sampling there.
  ZEditorSpline* puddle = Spline("Puddle", {{0, 0, 0}});
  ZSoundSpline* spread = Spread(sound, {Ref(puddle), Ref(river)});
  ASSERT_NE(spread, nullptr);
  EXPECT_TRUE(spread->m_Points.empty());
  Frame(spread, 0.05f);
  EXPECT_FLOAT_EQ(sound->GetSoundInstance()->m_afVolume[0], 0.0f);
}

// 0.1 units a point along 1000 would be 10,000 points: the first kMaxSamplePoints are kept.
TEST_F(SoundSplineTest, ATinyWidthIsBoundedWithAMessage) {
  std::vector<ZVec3> points;
  for (int i = 0; i <= 10; ++i) points.push_back(ZVec3{100.0f * float(i), 0, 0});
  ZEditorSpline* river = Spline("River", points);
  test::ScopedLogCapture log;
  ZSoundSpline* spread = Spread(SoundGeom("River"), {Ref(river)}, 0.001f);
  ASSERT_NE(spread, nullptr);
  EXPECT_EQ(spread->m_Points.size(), std::size_t(ZSoundSpline::kMaxSamplePoints));
  EXPECT_NEAR(spread->m_Points.back().x, 0.05f + 0.1f * float(ZSoundSpline::kMaxSamplePoints), 1.0f);
  EXPECT_TRUE(log.Contains("SoundSpline on \"Sound\": a width of 0.001 m would take more than 4096 sample "
                           "points; it keeps the first 4096"));
}

TEST_F(SoundSplineTest, TheValuesAndPointsComeBackFromASave) {
  ZEditorSpline* river = Spline("River", {{0, 0, 0}, {1000, 0, 0}});
  ZSNDOBJ* sound = SoundGeom("River");
  sound->GetSoundInstance()->m_fFar = 1.0e9f;
  ZSoundSpline* spread = Spread(sound, {Ref(river)}, 1.5f, 30.0f);
  ASSERT_NE(spread, nullptr);
  spread->m_fPanFactor = 0.5f;
  ListenAt(ZVec3{-300, 0, 0});
  Frame(spread, 0.05f);
  const std::vector<std::uint8_t> saved = test::SaveObjectState(*spread);
  const std::vector<ZVec3> points = spread->m_Points;
  const float volume = spread->m_fVolume, pan = spread->m_fPan;
  spread->m_Splines.clear();
  spread->m_Points.clear();
  spread->m_fWidth = spread->m_fPanFactor = spread->m_fMaxDistance = spread->m_fVolume = spread->m_fPan = 0.0f;
  ASSERT_TRUE(test::LoadObjectState(*spread, saved));
  EXPECT_EQ(spread->m_Splines, (std::vector<ZGEOMREF>{Ref(river)}));
  EXPECT_FLOAT_EQ(spread->m_fWidth, 1.5f);
  EXPECT_FLOAT_EQ(spread->m_fPanFactor, 0.5f);
  EXPECT_FLOAT_EQ(spread->m_fMaxDistance, 30.0f);
  EXPECT_FLOAT_EQ(spread->m_fVolume, volume);
  EXPECT_FLOAT_EQ(spread->m_fPan, pan);
  ASSERT_EQ(spread->m_Points.size(), points.size());
  EXPECT_FLOAT_EQ(spread->m_Points.back().x, points.back().x);
  EXPECT_EQ(test::SaveObjectState(*spread), saved);
}

}  // namespace
}  // namespace vq
