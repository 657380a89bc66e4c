// The headless sound engine: instances of geoms and their notifications, pitch changes, play
// positions and values, the footstep mapping, and installing over another engine.
#include <gtest/gtest.h>

#include "engine/audio/ZSoundEngineStandIn.h"
#include "engine/enginedata/resources/ZMessageNameRegistry.h"
#include "engine/geomsbase/geoms/ZGEOM.h"
#include "tests/engine/geomsbase/SceneTestFixtures.h"

namespace vq {
namespace {

// Gives each test a root with two geoms under it and `sound` installed as the engine geoms play
// through. The event sits on `listener`, not on the geom that plays, so a logged message shows
// that the notify lists were followed.
class SoundStandInTest : public test::SceneTest {
 protected:
  // The log is static and shared between tests, so it is emptied once the scene is built.
  void SetUp() override {
    scene->SetMessageRegistry(&messages);
    root = MakeRoot();
    geom = MakeChild("speaker", root);
    listener = MakeChild("listener", root);
    event = MakeEvent(listener, "ear", 2);
    test::RecordingEvent::log.clear();
    sound.Install();
  }
  // Builds the log line from the id the registry gives the name, so no test depends on the number
  // itself.
  std::string Msg(const char* name) {
    return "ear:OnMessage" + std::to_string(scene->RegisterMessageName(name));
  }

  // The registry is a member of this fixture and is destroyed before the base fixture, so the
  // scene must let go of it first.
  void TearDown() override { scene->SetMessageRegistry(nullptr); }

  ZMessageNameRegistry messages;
  ZGROUP* root = nullptr;
  test::TestGeom* geom = nullptr;
  test::TestGeom* listener = nullptr;
  test::RecordingEvent* event = nullptr;
  ZSoundEngineStandIn sound;
};

TEST_F(SoundStandInTest, InstancesNotifyTheirGeomsOnceWhenTheyStartAndStop) {
  const ZVec3 at{0.0f, 0.0f, 0.0f};
  const std::uint32_t a = geom->PlaySound(nullptr, at, 77, 0, 0, 0);
  const std::uint32_t b = geom->PlaySound(nullptr, at, 78, 0, 0, 0);
  ASSERT_NE(a, 0u);
  ASSERT_NE(b, 0u);
  EXPECT_EQ(sound.GetInstanceGeom(a), Ref(geom));
  sound.AddStartNotify(a, Ref(listener));
  sound.AddStopNotify(a, Ref(listener));
  sound.AddStopNotify(b, Ref(listener));
  // Dropping b's lists before the first Update silences both its start and its stop, which leaves
  // a as the only source of messages.
  sound.ReleaseNotifyLists(b);  // b tells nobody

  sound.Update();
  sound.Update();  // started once only
  EXPECT_EQ(test::RecordingEvent::log, std::vector<std::string>{Msg("MSG_SOUNDMETASTREAMREADY")});

  test::RecordingEvent::log.clear();
  // Of these three releases only the first one of a may log: b has no lists left, and a is already
  // gone the second time.
  sound.ReleaseInstance(b);
  sound.ReleaseInstance(a);
  sound.ReleaseInstance(a);  // gone: nothing more
  EXPECT_EQ(test::RecordingEvent::log, std::vector<std::string>{Msg("MSG_SOUNDNOTIFYSTOPPED")});
  std::uint32_t flags = 0;
  EXPECT_FALSE(sound.GetInstanceFlags(a, flags));
  EXPECT_EQ(sound.GetInstanceCount(), 0);
}

TEST_F(SoundStandInTest, PitchKeepsTheChangeAndTheMappingAnswersZeroWhenUnmapped) {
  const std::uint32_t a = sound.CreateDefaultInstance(5);
  sound.SetInstancePitch(a, 300);
  sound.SetInstancePitch(a, 100);
  ASSERT_NE(sound.FindInstance(a), nullptr);
  // The change is the new pitch minus the one before it: 100 - 300 = -200.
  EXPECT_EQ(sound.FindInstance(a)->pitch, 100);
  EXPECT_EQ(sound.FindInstance(a)->pitchChange, -200);

  sound.SetSoundMapping(3, 12, 901);
  EXPECT_EQ(sound.MapSound(3, 12), 901);
  // Both numbers have to match; sharing only the 3 or only the 12 finds nothing.
  EXPECT_EQ(sound.MapSound(3, 13), 0);
  EXPECT_EQ(sound.MapSound(4, 12), 0);
}

// Play positions move while an instance plays and wrap at its sound's length; values never
// fall below the floor.
TEST_F(SoundStandInTest, PlayPositionsMoveWhilePlayingAndWrapAtTheLength) {
  // Lengths and values belong to the sound number, so they are set before any instance exists.
  sound.SetSoundLength(5, 1.0f);
  sound.SetSoundValue(5, 0.1f);
  sound.SetSoundValue(6, 2.5f);
  const std::uint32_t looped = sound.CreateDefaultInstance(5);
  const std::uint32_t held = sound.CreateDefaultInstance(6);
  // Clears the playing flag and sets none; a default instance starts out playing, so `held` has to
  // be stopped for its position to stay at 0.
  sound.ChangeInstanceFlags(held, 0, ZSoundEngineStandIn::kFlagPlaying);
  sound.Advance(0.75f);
  sound.Advance(0.5f);
  // 0.75 + 0.5 = 1.25 s, which wraps at the 1.0 s length to 0.25.
  EXPECT_FLOAT_EQ(sound.GetInstancePlayTime(looped), 0.25f);
  EXPECT_EQ(sound.GetInstancePlayTime(held), 0.0f) << "not playing";
  // Sound 5 was given 0.1, which is raised to the floor; the 2.5 of sound 6 is above it and comes
  // back unchanged.
  EXPECT_FLOAT_EQ(sound.GetInstanceValue(looped), ZSoundEngineStandIn::kMinimumValue);
  EXPECT_FLOAT_EQ(sound.GetInstanceValue(held), 2.5f);
  sound.ReleaseInstance(looped);
  EXPECT_EQ(sound.GetInstancePlayTime(looped), 0.0f);
  // The floor holds for existing instances only; a released one answers plain 0.
  EXPECT_EQ(sound.GetInstanceValue(looped), 0.0f);
}

// Fades end at once: an instance fading in has the volume it fades to (and remembers the
// fade's length), one fading out is gone. Only the instances Update started are active.
TEST_F(SoundStandInTest, FadesEndAtOnceAndStartedInstancesAreActive) {
  const std::uint32_t a = sound.CreateDefaultInstance(5);
  // Silenced first, so the 0.8 can only come from the fade.
  sound.SetInstanceVolume(a, 0.0f);
  sound.FadeInInstance(a, 0.2f, 0.8f);
  ASSERT_NE(sound.FindInstance(a), nullptr);
  EXPECT_FLOAT_EQ(sound.FindInstance(a)->volume, 0.8f);
  EXPECT_FLOAT_EQ(sound.FindInstance(a)->fadeIn, 0.2f);
  std::uint32_t flags = 0;
  ASSERT_TRUE(sound.GetInstanceFlags(a, flags));
  EXPECT_EQ(flags & ZSoundEngineStandIn::kFlagActive, 0u) << "not started yet";
  sound.Update();
  // Made after Update, so b lacks the active flag while a has it.
  const std::uint32_t b = sound.CreateDefaultInstance(6);
  ASSERT_TRUE(sound.GetInstanceFlags(a, flags));
  EXPECT_EQ(flags, ZSoundEngineStandIn::kFlagPlaying | ZSoundEngineStandIn::kFlagActive);
  ASSERT_TRUE(sound.GetInstanceFlags(b, flags));
  EXPECT_EQ(flags & ZSoundEngineStandIn::kFlagActive, 0u);
  sound.FadeOutInstance(a, 0.3f);
  EXPECT_EQ(sound.FindInstance(a), nullptr);
}

TEST_F(SoundStandInTest, InstallsOverAnotherEngineAndPutsItBack) {
  EXPECT_EQ(FindGeomSoundEngine(), &sound);
  {
    // The inner engine is never uninstalled by hand: leaving the block destroys it, and that puts
    // `sound` back.
    ZSoundEngineStandIn inner;
    inner.Install();
    EXPECT_EQ(FindGeomSoundEngine(), &inner);
  }
  EXPECT_EQ(FindGeomSoundEngine(), &sound);
  sound.Uninstall();
  // No engine was installed before `sound`, so none is left, and playing through a geom answers 0
  // instead of an instance.
  EXPECT_EQ(FindGeomSoundEngine(), nullptr);
  EXPECT_EQ(geom->PlaySound(nullptr, ZVec3{0.0f, 0.0f, 0.0f}, 77, 0, 0, 0), 0u);
}

}  // namespace
}  // namespace vq
