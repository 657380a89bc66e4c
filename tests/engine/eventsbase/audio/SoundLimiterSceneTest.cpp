// The sound limiters in a level built by the scene tool, as a listener walking through it
// hears them: a limited sound plays only while the listener stands in its rooms, a fading one
// comes in and goes out over its fade times as the listener enters and leaves its rooms or a
// volume (a box), and a level saved mid-fade loads and saves to the same bytes and goes on fading.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/audio/soundengine/ZDllSound.h"
#include "engine/eventsbase/audio/soundlimiter/ZSoundLimiter.h"
#include "tests/engine/eventsbase/audio/ToolSoundScene.h"

namespace vq {
namespace {

// Hall holds the listener, a booth (a box volume) and the sounds; Cellar lies apart.
const char* const kLimiterLevel = R"(sound "level.sound"
geom ZROOM Hall position=0,0,0 {
  geom ZDummy Ear position=0,0,0
  geom ZBoxPrimitive Booth position=500,0,0 {
    vec3 m_vHalfSize 100,100,100
  }
  geom ZSNDOBJ HallHum position=10,0,0 {
    sound m_SoundId Hum
    controller SoundLimiter {
      geoms m_IncludeList "Hall"
    }
  }
  geom ZSNDOBJ NotHallHum position=20,0,0 {
    sound m_SoundId Hum
    controller SoundLimiter {
      geoms m_ExcludeList "Hall"
      bool m_bClearAutoCull true
    }
  }
  geom ZSNDOBJ FreeHum position=30,0,0 {
    sound m_SoundId Hum
  }
  geom ZSNDOBJ CellarFade position=40,0,0 {
    sound m_SoundId Hum
    controller SoundLimiterFade {
      geoms m_IncludeList "Cellar"
      float m_fFadeInTime 1
      float m_fFadeOutTime 0.5
    }
  }
  geom ZSNDOBJ BoothFade position=50,0,0 {
    sound m_SoundId Hum
    controller SoundLimiterFade {
      geoms m_IncludeList "Hall/Booth"
      float m_fFadeInTime 0.5
      float m_fFadeOutTime 0
    }
  }
  geom ZSNDOBJ NowhereFade position=60,0,0 {
    sound m_SoundId Hum
    controller SoundLimiterFade {
      geoms m_IncludeList
    }
  }
  geom ZSNDOBJ AnywhereFade position=70,0,0 {
    sound m_SoundId Hum
    controller SoundLimiterFade {
      geoms m_ExcludeList "Hall/NoSuchRoom"
    }
  }
}
geom ZROOM Cellar position=2000,0,0
)";

class SoundLimiterSceneTest : public test::ToolSoundScene {
 protected:
  ZSoundLimiterFade* Fade(const char* path) {
    ZSNDOBJ* geom = SoundGeom(path);
    return geom ? static_cast<ZSoundLimiterFade*>(geom->GetEventByName("SoundLimiterFade")) : nullptr;
  }
  float Volume(const char* path) {
    const ZSoundInstance* instance = Instance(path);
    return instance ? instance->m_afVolume[0] : -1.0f;
  }
};

TEST_F(SoundLimiterSceneTest, ALimitedSoundIsHeardOnlyInItsRooms) {
  test::ScopedLogCapture log;
  ASSERT_TRUE(BuildAndLoad(kLimiterLevel));
  // The limiter hands its lists over at start and goes.
  EXPECT_EQ(SoundGeom("Hall\\HallHum")->GetEventByName("SoundLimiter"), nullptr);
  const ZSoundInstance* hall = Instance("Hall\\HallHum");
  const ZSoundInstance* notHall = Instance("Hall\\NotHallHum");
  ASSERT_TRUE(hall && notHall);
  EXPECT_TRUE(hall->m_uFlags & ZSoundInstance::kRoomBound);
  EXPECT_TRUE(hall->m_uFlags & ZSoundInstance::kAutoCull);
  EXPECT_FALSE(notHall->m_uFlags & ZSoundInstance::kAutoCull) << "cleared as its data asks";
  // A path of a list that names no geom is left out, with a message naming the geom.
  EXPECT_TRUE(log.Contains("Hall\\AnywhereFade")) << testing::PrintToString(log.Lines());

  Frames(3);
  EXPECT_TRUE(Heard("Hall\\HallHum"));
  EXPECT_FALSE(Heard("Hall\\NotHallHum"));
  EXPECT_TRUE(Started("Hall\\FreeHum"));

  MoveEar("Cellar", {0, 0, 0});
  Frames(3);
  EXPECT_FALSE(Heard("Hall\\HallHum"));
  EXPECT_TRUE(Heard("Hall\\NotHallHum"));
  EXPECT_TRUE(Started("Hall\\FreeHum"));
}

TEST_F(SoundLimiterSceneTest, AFadingSoundComesInAndGoesOutWithTheListenersRoom) {
  ASSERT_TRUE(BuildAndLoad(kLimiterLevel));
  Frames(3);
  // In the hall the cellar's sound is silent and stopped; the booth's too (the listener
  // stands outside the booth); with an empty include list nowhere; with an exclude list
  // whose one room does not exist everywhere.
  for (const char* path : {"Hall\\CellarFade", "Hall\\BoothFade", "Hall\\NowhereFade"}) {
    EXPECT_FALSE(Started(path)) << path;
    EXPECT_EQ(Fade(path)->m_fLevel, 0.0f) << path;
    EXPECT_FALSE(Fade(path)->m_bStarted) << path;
  }
  EXPECT_TRUE(Started("Hall\\AnywhereFade"));
  EXPECT_EQ(Volume("Hall\\AnywhereFade"), 1.0f);

  // Into the cellar: the sound starts and rises over its second of fade-in.
  MoveEar("Cellar", {0, 0, 0});
  Frames(15);
  ZSoundLimiterFade* fade = Fade("Hall\\CellarFade");
  EXPECT_TRUE(fade->m_bInside);
  EXPECT_TRUE(fade->m_bStarted);
  EXPECT_TRUE(Started("Hall\\CellarFade"));
  EXPECT_GT(Volume("Hall\\CellarFade"), 0.3f);
  EXPECT_LT(Volume("Hall\\CellarFade"), 0.7f);
  Frames(20);
  EXPECT_EQ(Volume("Hall\\CellarFade"), 1.0f);
  EXPECT_TRUE(Started("Hall\\CellarFade"));
  EXPECT_FALSE(Started("Hall\\NowhereFade"));

  // Back in the hall: it falls over half a second and stops.
  MoveEar("Hall", {0, 0, 0});
  Frames(6);
  EXPECT_FALSE(fade->m_bInside);
  EXPECT_GT(Volume("Hall\\CellarFade"), 0.2f);
  EXPECT_LT(Volume("Hall\\CellarFade"), 0.8f);
  Frames(12);
  EXPECT_EQ(fade->m_fLevel, 0.0f);
  EXPECT_FALSE(fade->m_bStarted);
  EXPECT_FALSE(Started("Hall\\CellarFade"));
  ASSERT_NE(Instance("Hall\\CellarFade"), nullptr) << "kept for its next start";

  // And in again: it starts once more.
  MoveEar("Cellar", {0, 0, 0});
  Frames(40);
  EXPECT_TRUE(Started("Hall\\CellarFade"));
  EXPECT_EQ(Volume("Hall\\CellarFade"), 1.0f);
}

TEST_F(SoundLimiterSceneTest, AFadingSoundFollowsTheListenerIntoAVolume) {
  ASSERT_TRUE(BuildAndLoad(kLimiterLevel));
  // The booth spans 400..600 along x.
  MoveEar("Hall", {350, 0, 0});
  Frames(10);
  EXPECT_FALSE(Fade("Hall\\BoothFade")->m_bInside);
  EXPECT_FALSE(Started("Hall\\BoothFade"));

  MoveEar("Hall", {450, 0, 0});
  Frames(20);
  EXPECT_TRUE(Fade("Hall\\BoothFade")->m_bInside);
  EXPECT_TRUE(Started("Hall\\BoothFade"));
  EXPECT_EQ(Volume("Hall\\BoothFade"), 1.0f);

  // Its fade-out time of 0 stands for the shortest fade: gone in the next frames.
  MoveEar("Hall", {0, 0, 0});
  Frames(2);
  EXPECT_FALSE(Fade("Hall\\BoothFade")->m_bInside);
  EXPECT_EQ(Fade("Hall\\BoothFade")->m_fFadeOut, ZSoundLimiterFade::kMinFadeTime);
  EXPECT_FALSE(Started("Hall\\BoothFade"));
}

TEST_F(SoundLimiterSceneTest, ALevelSavedMidFadeSavesTheSameBytesAndFadesOn) {
  ASSERT_TRUE(BuildAndLoad(kLimiterLevel));
  MoveEar("Hall", {450, 0, 0});
  Frames(8);
  struct {
    float m_fLevel;
    bool m_bInside, m_bStarted, m_bRoomsOnly;
  } saved{};
  {
    const ZSoundLimiterFade* fade = Fade("Hall\\BoothFade");
    saved = {fade->m_fLevel, fade->m_bInside, fade->m_bStarted, fade->m_bRoomsOnly};
  }
  ASSERT_GT(saved.m_fLevel, 0.0f);
  ASSERT_LT(saved.m_fLevel, 1.0f);
  PinHostClocks();
  std::vector<std::uint8_t> control, data;
  ASSERT_TRUE(db->SaveSceneState(control, data));

  ASSERT_TRUE(BuildAndLoad(kLimiterLevel, &control, &data));
  ZSoundLimiterFade* fade = Fade("Hall\\BoothFade");
  ASSERT_NE(fade, nullptr);
  EXPECT_EQ(fade->m_fLevel, saved.m_fLevel);
  EXPECT_EQ(fade->m_bInside, saved.m_bInside);
  EXPECT_EQ(fade->m_bStarted, saved.m_bStarted);
  EXPECT_EQ(fade->m_bRoomsOnly, saved.m_bRoomsOnly);
  EXPECT_EQ(fade->m_fFadeIn, 0.5f);
  ASSERT_EQ(fade->m_IncludeList.size(), 1u);
  EXPECT_EQ(fade->m_IncludeList[0], GetRefFromGeom(Geom("Hall\\Booth")));
  PinHostClocks();
  std::vector<std::uint8_t> control2, data2;
  ASSERT_TRUE(db->SaveSceneState(control2, data2));
  EXPECT_EQ(control2, control);
  EXPECT_EQ(data2, data);

  // The listener is where it was saved: the fade goes on up.
  Frames(40);
  EXPECT_EQ(Volume("Hall\\BoothFade"), 1.0f);
  EXPECT_TRUE(Started("Hall\\BoothFade"));
}

}  // namespace
}  // namespace vq
