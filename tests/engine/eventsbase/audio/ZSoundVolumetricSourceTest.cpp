// A sound filling a box: the volume and pan a listener hears outside it (expected values worked
// out apart from the engine), inside it and on its surface, in the box's own axes; the ramp
// between inside and outside; a fade-in it leaves alone; a positional sound moved to the
// nearest point of the box or to the listener's ear; and a save round trip.
#include "engine/eventsbase/audio/ZSoundVolumetricSource.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/audio/soundengine/ZSoundInstance.h"
#include "engine/zstdlib/math/ZMath.h"
#include "tests/engine/eventsbase/audio/SoundEventFixture.h"

namespace vq {
namespace {

const char* BoxSounds() {
  return R"(
sample Wave wave 64 length 1.0
sound Wind sample Wave distance 100 category 2 loop
sound Drone sample Wave distance 100 category 0 loop
)";
}

class SoundVolumetricSourceTest : public test::SoundEventFixture {
 protected:
  SoundVolumetricSourceTest() : test::SoundEventFixture(BoxSounds()) {}

  // A box of half-extents 100, 50, 200 round a sound geom at the origin.
  ZSoundVolumetricSource* Box(ZSNDOBJ* sound, float insideDb = 0.0f, float maxDistance = 0.0f) {
    return Attach<ZSoundVolumetricSource>(sound, "SoundVolumetricSource", [&](ZSoundVolumetricSource& e) {
      e.SetSize(0, 100.0f);
      e.SetSize(1, 50.0f);
      e.SetSize(2, 200.0f);
      e.m_fInsideAttenuation = insideDb;
      e.m_fSmoothingTime = 0.5f;
      e.m_fMaxDistance = maxDistance;
    });
  }
  void ListenAt(ZVec3 at) { camera->SetPosition(at); }
};

// Second size 100 and largest 200 put the zones at 31.8 and 63.7 units from the box; the
// reference distance is 1 m. A box on the listener's right is heard on the right.
TEST_F(SoundVolumetricSourceTest, ANonPositionalSoundIsHeardByItsDistanceFromTheBox) {
  ZSNDOBJ* sound = SoundGeom("Wind");
  ZSoundInstance* instance = sound->GetSoundInstance();
  struct Case {
    ZVec3 ear;
    float maxDistance;  // m
    float volume;
    int pan;
  };
  const Case cases[] = {
      {{0, 0, 220}, 0, 1.0f, 0},           // 20 from the box: full volume
      {{0, 0, 250}, 0, 0.92018f, 0},       // 50: a plane's fall
      {{0, 0, 700}, 0, 0.14671f, 0},       // 500: a line's fall on top
      {{-400, 0, 0}, 0, 0.23357f, 2859},   // the box on the right
      {{0, 0, 700}, 10, 0.10374f, 0},      // faded towards a maximum distance of 1000
      {{0, 0, 1300}, 10, 0.0f, 0},         // beyond it
      {{30, -20, 150}, 0, 1.0f, 0},        // inside
      {{0, 0, 200}, 0, 1.0f, 0},           // on the surface: inside
  };
  for (const Case& c : cases) {
    ZSoundVolumetricSource* box = Box(sound, 0.0f, c.maxDistance);
    ASSERT_NE(box, nullptr);
    EXPECT_FALSE(box->m_bSmoothing) << "audible inside at 0 dB";
    EXPECT_EQ(instance->m_afVolume[0], 0.0f) << "silent from the start";
    ListenAt(c.ear);
    Frame(box, 0.05f);
    EXPECT_NEAR(instance->m_afVolume[0], c.volume, 2e-4f) << c.ear.x << "," << c.ear.y << "," << c.ear.z;
    EXPECT_NEAR(instance->m_iPan, c.pan, 1) << c.ear.x << "," << c.ear.y << "," << c.ear.z;
    DeleteEvent(box);
  }
}

TEST_F(SoundVolumetricSourceTest, TheBoxLiesAlongItsGeomsAxes) {
  ZSNDOBJ* sound = SoundGeom("Wind");
  ZMat3 turned;
  ZMat3::SetAxisAngle(turned, kPi / 2.0f, ZVec3{0, 1, 0});
  sound->SetWorldTransform(turned, ZVec3{1000, 0, 0});
  ZSoundVolumetricSource* box = Box(sound);
  ASSERT_NE(box, nullptr);
  ListenAt(ZVec3{1150, 0, 0});  // 150 along the box's z (half-extent 200), beyond its x (100)
  Frame(box, 0.05f);
  EXPECT_TRUE(box->m_bInside);
  EXPECT_FLOAT_EQ(sound->GetSoundInstance()->m_afVolume[0], 1.0f);
  ListenAt(ZVec3{1000, 0, 150});
  Frame(box, 0.05f);
  EXPECT_FALSE(box->m_bInside);
  EXPECT_NEAR(sound->GetSoundInstance()->m_afVolume[0], 0.92018f, 2e-4f) << "50 beyond the turned x extent";
}

// Inside at 6 dB: the change between inside and outside ramps the volume over 0.5 s, in steps
// of at least 0.04 s; back outside, where the target lies below the ramp, it ends at once.
TEST_F(SoundVolumetricSourceTest, ARampCarriesTheVolumeBetweenInsideAndOutside) {
  ZSNDOBJ* sound = SoundGeom("Wind");
  ZSoundInstance* instance = sound->GetSoundInstance();
  ZSoundVolumetricSource* box = Box(sound, 6.0f);
  ASSERT_NE(box, nullptr);
  ASSERT_TRUE(box->m_bSmoothing);
  EXPECT_EQ(box->m_nSteps, 13) << "past the end: no ramp before the first change";
  ListenAt(ZVec3{0, 0, 700});
  Frame(box, 0.05f);
  Frame(box, 0.05f);
  EXPECT_NEAR(instance->m_afVolume[0], 0.14671f, 2e-4f) << "the target outside, without a ramp";

  ListenAt(ZVec3{0, 0, 0});
  const float inside = 0.50119f;  // 6 dB down
  std::vector<float> heard;
  for (int frame = 0; frame < 14; ++frame) {
    Frame(box, 0.05f);
    heard.push_back(instance->m_afVolume[0]);
  }
  for (std::size_t i = 1; i < heard.size(); ++i) EXPECT_GE(heard[i], heard[i - 1]) << i;
  // The ramp starts the frame after the change; six steps in, half its time has passed.
  EXPECT_NEAR(heard[6], 0.14671f + (inside - 0.14671f) * 0.498f, 0.01f);
  EXPECT_LT(heard[6], inside - 0.1f);
  EXPECT_NEAR(heard.back(), inside, 1e-4f) << "at the target once the smoothing time has passed";

  ListenAt(ZVec3{0, 0, 700});
  for (int frame = 0; frame < 3; ++frame) Frame(box, 0.05f);
  EXPECT_NEAR(instance->m_afVolume[0], 0.14671f, 2e-4f);
}

// While the started sound is below the target (a fade-in), only the pan is set.
TEST_F(SoundVolumetricSourceTest, LeavesAFadeInAlone) {
  ZSNDOBJ* sound = SoundGeom("Wind");
  ZSoundInstance* instance = sound->GetSoundInstance();
  ZSoundVolumetricSource* box = Box(sound);
  ASSERT_NE(box, nullptr);
  ListenAt(ZVec3{0, 0, 0});
  Frame(box, 0.05f);
  instance->m_uFlags |= ZSoundInstance::kStarted;
  instance->m_afVolume[0] = 0.1f;
  ListenAt(ZVec3{-400, 0, 0});
  Frame(box, 0.05f);
  EXPECT_FLOAT_EQ(instance->m_afVolume[0], 0.1f);
  EXPECT_NEAR(instance->m_iPan, 2859, 1);
  instance->m_afVolume[0] = 0.3f;  // the fade has come up past the target
  Frame(box, 0.05f);
  EXPECT_NEAR(instance->m_afVolume[0], 0.23357f, 2e-4f);
}

// A positional sound plays from the box's nearest point, and at the listener's ear inside.
TEST_F(SoundVolumetricSourceTest, APositionalSoundMovesToTheNearestPointOfTheBox) {
  ZSNDOBJ* sound = SoundGeom("Drone");
  ZSoundInstance* instance = sound->GetSoundInstance();
  sound->SetPosition(ZVec3{1000, 0, 0});
  ZSoundVolumetricSource* box = Box(sound);
  ASSERT_NE(box, nullptr);
  ListenAt(ZVec3{1300, 80, -50});
  Frame(box, 0.05f);
  const ZVec3 outside = Where(sound);
  EXPECT_FLOAT_EQ(outside.x, 1100.0f);
  EXPECT_FLOAT_EQ(outside.y, 50.0f);
  EXPECT_FLOAT_EQ(outside.z, -50.0f);
  EXPECT_FALSE(instance->m_uFlags & ZSoundInstance::kListenerRelative);
  EXPECT_EQ(instance->m_iCategory, 0);

  ListenAt(ZVec3{1050, 0, 0});
  Frame(box, 0.05f);
  EXPECT_TRUE(instance->m_uFlags & ZSoundInstance::kListenerRelative);
  const ZVec3 ear = Where(sound);
  EXPECT_FLOAT_EQ(ear.x, 0.0f);
  EXPECT_FLOAT_EQ(ear.z, 0.0f);

  ListenAt(ZVec3{1000, 0, 500});
  Frame(box, 0.05f);
  EXPECT_FALSE(instance->m_uFlags & ZSoundInstance::kListenerRelative);
  EXPECT_FLOAT_EQ(Where(sound).x, 1000.0f) << "measured from where the box was, not from the ear";
  EXPECT_FLOAT_EQ(Where(sound).z, 200.0f);
}

TEST_F(SoundVolumetricSourceTest, TheValuesAndStateComeBackFromASave) {
  ZSNDOBJ* sound = SoundGeom("Wind");
  ZSoundVolumetricSource* box = Box(sound, 6.0f, 25.0f);
  ASSERT_NE(box, nullptr);
  box->m_bReserved = true;
  ListenAt(ZVec3{0, 0, 700});
  Frame(box, 0.05f);
  ListenAt(ZVec3{0, 0, 0});
  Frame(box, 0.05f);
  Frame(box, 0.05f);
  const std::vector<std::uint8_t> saved = test::SaveObjectState(*box);
  const float ramp = box->m_fRampDelta, near = box->m_fNearTerm;
  const std::int32_t steps = box->m_nSteps;
  box->SetSize(2, 10.0f);
  box->m_fInsideAttenuation = box->m_fMaxDistance = box->m_fRampDelta = box->m_fNearTerm = 0.0f;
  box->m_bReserved = box->m_bInside = false;
  box->m_nSteps = 0;
  ASSERT_TRUE(test::LoadObjectState(*box, saved));
  EXPECT_FLOAT_EQ(box->GetSize(2), 200.0f);
  EXPECT_FLOAT_EQ(box->m_fInsideAttenuation, 6.0f);
  EXPECT_FLOAT_EQ(box->m_fMaxDistance, 25.0f);
  EXPECT_TRUE(box->m_bReserved);
  EXPECT_TRUE(box->m_bInside);
  EXPECT_EQ(box->m_nSteps, steps);
  EXPECT_FLOAT_EQ(box->m_fRampDelta, ramp);
  EXPECT_FLOAT_EQ(box->m_fNearTerm, near);
  EXPECT_EQ(test::SaveObjectState(*box), saved);
}

}  // namespace
}  // namespace vq
