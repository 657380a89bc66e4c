// The level's music controller: it registers with the sound engine, plays one track at a time as
// an instance without a place, refuses what is no sound, and unregisters when it goes.
#include <gtest/gtest.h>

#include "tests/support/VqSoundEngineRig.h"
#include "velmor3/levelcontrol/ZMusicController.h"

namespace vq {
namespace {

constexpr const char* kSounds =
    "sample S wave 64 length 2\n"
    "sound Theme sample S loop category 3\n"
    "sound Chase sample S loop category 3\n";

TEST(MusicController, PlaysOneTrackAtATimeWithoutAPlace) {
  test::SoundEngineRig rig{kSounds};
  {
    ZMusicController music(&rig.engine);
    EXPECT_EQ(rig.engine.GetMusicController(), &music);
    ASSERT_TRUE(music.PlayTrack(rig.Id("Theme")));
    const std::uint32_t theme = music.GetTrackInstance();
    EXPECT_EQ(rig.Find("Theme"), theme);
    const ZSoundInstance* instance = rig.Instance(theme);
    ASSERT_NE(instance, nullptr);
    // Without a place: no geom to follow, heard the same from every side.
    EXPECT_EQ(instance->m_Target, 0u);
    EXPECT_EQ(instance->m_fInnerCone, 360.0f);

    // A second track becomes the current one.
    ASSERT_TRUE(music.PlayTrack(rig.Id("Chase")));
    EXPECT_NE(music.GetTrackInstance(), theme);
    EXPECT_EQ(rig.Find("Chase"), music.GetTrackInstance());

    // What is no sound plays nothing and leaves no current track.
    for (std::uint32_t none : {0u, rig.Id("S"), 0x7FFFFFu}) {
      EXPECT_FALSE(music.PlayTrack(none)) << none;
      EXPECT_EQ(music.GetTrackInstance(), 0u) << none;
    }
  }
  // Gone: the engine keeps no music controller.
  EXPECT_EQ(rig.engine.GetMusicController(), nullptr);

  // Without a sound engine nothing plays.
  ZMusicController silent(nullptr);
  const int before = rig.CountOf("Theme");
  EXPECT_FALSE(silent.PlayTrack(rig.Id("Theme")));
  EXPECT_EQ(silent.GetTrackInstance(), 0u);
  EXPECT_EQ(rig.CountOf("Theme"), before);
}

}  // namespace
}  // namespace vq
