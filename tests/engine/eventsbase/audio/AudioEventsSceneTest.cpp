// The events that tie level data to the audio layer, in a level built by the scene tool: what
// the engine plays when a geom is activated, deactivated or placed, which sound lists the game
// plays from (and that it lets them go with the level), the level's positional music source,
// sound geoms grouped to start together, damaged data refused with a message, and a level
// saved with a sound playing that loads and saves to the same bytes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/audio/soundengine/ZDllSound.h"
#include "engine/enginedata/gamedata/ZGameData.h"
#include "engine/enginedata/gamedata/ZGameStats.h"
#include "engine/eventsbase/audio/audio_playsound/ZAudioEvents.h"
#include "engine/geomsbase/services/ZSceneServices.h"
#include "engine/system/modules/ZGameDataFactoryBase.h"
#include "tests/engine/eventsbase/audio/ToolSoundScene.h"
#include "velmor3/levelcontrol/ZMusicController.h"

namespace vq {
namespace {

// One level serves several tests, which rely on its numbers and names. Speaker keeps the default
// messages while Horn names its own. Bell sits inside Stand, so its world place is the sum of two
// positions. Left's group names Speaker on purpose: it is no sound geom and must be left out with
// a message. Paths inside the data use forward slashes, while the tests look geoms up with
// backslashes.
const char* const kAudioLevel = R"(sound "level.sound"
geom ZROOM Hall position=0,0,0 {
  geom ZDummy Ear position=0,0,0
  object Speaker position=100,0,0 {
    controller Audio_PlaySound {
      sound m_SoundId Click
    }
  }
  object Horn position=120,0,0 {
    controller Audio_PlaySound {
      sound m_SoundId Click
      string m_ActivateMessage "Honk"
      string m_DeactivateMessage "Hush"
    }
  }
  group Stand position=200,0,0 {
    object Bell position=10,0,5 {
      controller Audio_AttachToGeom {
        sound m_SoundId Hum
      }
    }
  }
  object Lists {
    controller Audio_Definitions {
      sound m_GlobalSoundList Steps
      sound m_InterfaceSoundList Steps
    }
  }
  geom ZSNDOBJ Music position=300,0,0 {
    sound m_SoundId Hum
    controller Audio_Set3DMusic {
    }
  }
  geom ZSNDOBJ Left position=400,0,0 {
    sound m_SoundId Hum
    bool m_bEnabled false
    controller Audio_GroupSources {
      geoms m_SoundGeoms "Hall/Left" "Hall/Right" "Hall/Speaker"
    }
  }
  geom ZSNDOBJ Right position=500,0,0 {
    sound m_SoundId Hum
    bool m_bEnabled false
  }
}
)";

// Gives the level's music event a real music controller to register its source with, without a
// running game behind it.
class MusicLevelControl final : public IGameLevelControl {
 public:
  int GetMusicMode() const override { return 0; }
  IGameMusicControl* GetMusicControl() const override { return &music; }
  // Mutable because the const getter has to return a pointer through which the controller can be
  // changed.
  mutable ZMusicController music{nullptr};
};

class MusicGameData final : public ZGameData {
 public:
  IGameLevelControl* GetLevelControl() const override { return &control; }
  mutable MusicLevelControl control;
};

// Puts its own game data in the global pointer before a test loads a level, and restores the
// previous one in the destructor. TearDown runs before that, so the game data is still installed
// while the level unloads.
class AudioEventsSceneTest : public test::ToolSoundScene {
 protected:
  AudioEventsSceneTest() : m_pPrevious(g_pGameData) { g_pGameData = &game; }
  ~AudioEventsSceneTest() override { g_pGameData = m_pPrevious; }
  // The base unloads the level first, and only then can the lists be checked. The check applies to
  // each test of this fixture, so a test that sets a list of its own has to clear it before it
  // ends.
  void TearDown() override {
    test::ToolSoundScene::TearDown();
    EXPECT_EQ(game.GetGlobalSoundList(), nullptr) << "the level's lists went with it";
    EXPECT_EQ(game.GetActiveSoundList(), nullptr);
  }

  std::uint32_t Id(const char* name) const { return definitions.ids.at(name); }
  void Send(const char* path, const char* message) {
    ZGEOM* geom = Geom(path);
    // A failed assertion leaves this helper only; the calling test carries on and fails at its own
    // checks.
    ASSERT_NE(geom, nullptr) << path;
    geom->HandleMessage(FindSceneServices()->RegisterMessageName(message), 0, nullptr);
  }
  // The cast is unchecked: T must be the class registered under `name`. The result is null when
  // the geom or the event is missing.
  template <class T>
  T* Event(const char* path, const char* name) {
    ZGEOM* geom = Geom(path);
    return geom ? static_cast<T*>(geom->GetEventByName(name)) : nullptr;
  }
  // The queued or playing instances of a sound.
  std::vector<ZSoundInstance*> Playing(const char* sound) {
    std::vector<ZSoundInstance*> out;
    for (ZSoundInstanceHandle handle : engine->GetSources()) {
      ZSoundInstance* instance = engine->GetInstance(handle);
      // A handle may no longer resolve, hence the null test. Instances that are fading out still
      // count, so a sound restarted during its fade is listed twice.
      if (instance && instance->m_uRequestedSound == Id(sound)) out.push_back(instance);
    }
    return out;
  }

  MusicGameData game;
  ZGameData* m_pPrevious;
};

TEST_F(AudioEventsSceneTest, AnActivatedGeomPlaysItsSoundAndAnotherActivateFadesTheFirstOut) {
  ASSERT_TRUE(BuildAndLoad(kAudioLevel));
  auto* play = Event<ZAudio_PlaySound>("Hall\\Speaker", "Audio_PlaySound");
  ASSERT_NE(play, nullptr);
  EXPECT_EQ(play->m_hPlaying, 0u);
  EXPECT_TRUE(Playing("Click").empty());

  Send("Hall\\Speaker", "Activate");
  const std::uint32_t first = play->m_hPlaying;
  ZSoundInstance* one = engine->GetInstance(first);
  ASSERT_NE(one, nullptr);
  EXPECT_EQ(one->m_uRequestedSound, Id("Click"));
  EXPECT_TRUE(one->m_uFlags & ZSoundInstance::kStarted);
  // While the event holds the handle the instance must not free itself on stopping. The flag is
  // expected once the event has let go of it, as the first instance shows after the second
  // Activate.
  EXPECT_FALSE(one->m_uFlags & ZSoundInstance::kFreeOnStop);
  EXPECT_FLOAT_EQ(one->m_vWorldPosition.x, 100.0f);
  Frames(3);

  Send("Hall\\Speaker", "Activate");
  const std::uint32_t second = play->m_hPlaying;
  ASSERT_NE(second, first);
  ZSoundInstance* two = engine->GetInstance(second);
  ASSERT_NE(two, nullptr);
  EXPECT_TRUE(two->m_uFlags & ZSoundInstance::kStarted);
  one = engine->GetInstance(first);
  ASSERT_NE(one, nullptr) << "still fading";
  EXPECT_TRUE(one->m_uFlags & ZSoundInstance::kFadingDown);
  EXPECT_TRUE(one->m_uFlags & ZSoundInstance::kFreeOnStop);
  EXPECT_EQ(Playing("Click").size(), 2u);
  // A fifth of a second on, the first is gone and the second plays on.
  engine->step = 1.0f / 30;
  // Nine steps of 1/30 s make 0.3 s, comfortably past the fifth of a second.
  Frames(9);
  EXPECT_EQ(engine->GetInstance(first), nullptr);
  ASSERT_NE(engine->GetInstance(second), nullptr);
  EXPECT_TRUE(engine->GetInstance(second)->m_uFlags & ZSoundInstance::kStarted);

  // The deactivate message fades it out too; the event forgets it.
  Send("Hall\\Speaker", "Deactivate");
  // The handle is cleared at once although the instance lives on through its fade, so the next
  // check finds it by the value saved earlier.
  EXPECT_EQ(play->m_hPlaying, 0u);
  EXPECT_TRUE(engine->GetInstance(second)->m_uFlags & ZSoundInstance::kFadingDown);

  // Messages named in the data replace "Activate" and "Deactivate".
  Send("Hall\\Horn", "Activate");
  // The horn's own message takes the place of the default one and is not an addition to it, so
  // "Activate" must start nothing here.
  EXPECT_EQ(Event<ZAudio_PlaySound>("Hall\\Horn", "Audio_PlaySound")->m_hPlaying, 0u);
  Send("Hall\\Horn", "Honk");
  EXPECT_NE(Event<ZAudio_PlaySound>("Hall\\Horn", "Audio_PlaySound")->m_hPlaying, 0u);
  Send("Hall\\Horn", "Hush");
  EXPECT_EQ(Event<ZAudio_PlaySound>("Hall\\Horn", "Audio_PlaySound")->m_hPlaying, 0u);
}

TEST_F(AudioEventsSceneTest, AGeomPlacesItsSoundInItsRoomAtLoad) {
  ASSERT_TRUE(BuildAndLoad(kAudioLevel));
  // The bell's hum plays where the bell stands, following the hall.
  int atBell = 0;
  for (ZSoundInstance* instance : Playing("Hum")) {
    // Stand at x = 200 plus Bell at 10 gives 210, and z is 5. Music, Left and Right use the same
    // sound at x = 300, 400 and 500 and are skipped here. Sums of small whole numbers are exact in
    // float, so plain comparison works.
    if (instance->m_vWorldPosition.x != 210.0f || instance->m_vWorldPosition.z != 5.0f) continue;
    ++atBell;
    EXPECT_EQ(instance->m_Target, GetRefFromGeom(Geom("Hall")));
    EXPECT_TRUE(instance->m_uFlags & ZSoundInstance::kStarted);
  }
  // Zero would mean the hum never started or was misplaced, two that it was started twice.
  EXPECT_EQ(atBell, 1);
}

TEST_F(AudioEventsSceneTest, TheGamePlaysFromTheLevelsListsAndLetsThemGoWithIt) {
  ASSERT_TRUE(BuildAndLoad(kAudioLevel));
  auto* lists = Event<ZAudio_Definitions>("Hall\\Lists", "Audio_Definitions");
  ASSERT_NE(lists, nullptr);
  // The game data points at a member of the event itself and holds no copy, which is why it has to
  // let go before the level is destroyed.
  ASSERT_EQ(game.GetGlobalSoundList(), &lists->m_GlobalList);
  EXPECT_EQ(game.GetGlobalSoundList()->GetCount(), 2);
  EXPECT_EQ(game.GetGlobalSoundList()->GetSound(0), Id("Click"));
  ASSERT_EQ(game.GetActiveSoundList(), &lists->m_InterfaceList);
  EXPECT_TRUE(lists->m_InterfaceList.IsEnabled());
  // Steps holds Click at index 0 and Hum at index 1, so playing entry 1 must request Hum.
  ZSoundInstance* played = lists->m_InterfaceList.Play(1);
  ASSERT_NE(played, nullptr);
  EXPECT_EQ(played->m_uRequestedSound, Id("Hum"));
  // The fixture's end unloads the level: the game data must hold neither list then.
}

TEST_F(AudioEventsSceneTest, ListsTheGameAlreadyHasStay) {
  ZSoundTrigger own;
  // Set before loading, so the level's event finds the global place taken but the interface place
  // free, and lends just the latter.
  game.SetGlobalSoundList(&own);
  ASSERT_TRUE(BuildAndLoad(kAudioLevel));
  EXPECT_EQ(game.GetGlobalSoundList(), &own);
  EXPECT_EQ(game.GetActiveSoundList(), &Event<ZAudio_Definitions>("Hall\\Lists", "Audio_Definitions")->m_InterfaceList);
  // Unloads the level in mid-test, while `own` is still alive, to see whether the event clears a
  // list it did not lend.
  db.reset();
  EXPECT_EQ(game.GetGlobalSoundList(), &own) << "not the level's to take back";
  // `own` is a local that dies with this body, and TearDown expects no global list.
  game.SetGlobalSoundList(nullptr);
}

TEST_F(AudioEventsSceneTest, TheLevelsMusicHasAPlaceAndGroupedSoundsStartTogether) {
  // Capturing starts before the load because the grouping message is written while the level is
  // being set up.
  test::ScopedLogCapture log;
  ASSERT_TRUE(BuildAndLoad(kAudioLevel));
  ZSNDOBJ* music = SoundGeom("Hall\\Music");
  ASSERT_NE(music, nullptr);
  EXPECT_EQ(game.control.music.GetPositionalMusicSource(), GetRefFromGeom(music));
  ASSERT_NE(music->GetSoundInstance(), nullptr);
  EXPECT_FALSE(music->GetSoundInstance()->m_uFlags & ZSoundInstance::kFreeOnStop);

  ZSoundInstance* left = Instance("Hall\\Left");
  ZSoundInstance* right = Instance("Hall\\Right");
  ASSERT_TRUE(left && right);
  EXPECT_TRUE(left->m_uFlags & ZSoundInstance::kGrouped);
  EXPECT_TRUE(right->m_uFlags & ZSoundInstance::kGrouped);
  EXPECT_NE(left->m_uGroupList, 0u);
  EXPECT_EQ(left->m_uGroupList, right->m_uGroupList);
  // The data names three geoms, but the shared list holds two values, one each for Left and Right.
  EXPECT_EQ(engine->NodePool().Values(left->m_uGroupList).size(), 2u) << "the speaker is no sound geom";
  EXPECT_TRUE(log.Contains("Audio_GroupSources on \"Hall\\Left\": a geom of its list is no sound geom"));
}

TEST_F(AudioEventsSceneTest, DamagedValuesAreRefusedWithAMessage) {
  test::ScopedLogCapture log;
  // Both kinds of bad reference are here: Click exists but is a sound where a list is wanted,
  // while 99999 and 77777 match nothing. Those two are written as int, since a sound line refers
  // to a sound by name.
  const std::string bad = std::string(R"(sound "level.sound"
geom ZROOM Hall position=0,0,0 {
  geom ZDummy Ear position=0,0,0
  object Lists {
    controller Audio_Definitions {
      sound m_GlobalSoundList Click
      int m_InterfaceSoundList 99999
    }
  }
  object Speaker {
    controller Audio_PlaySound {
      int m_SoundId 77777
    }
  }
}
)");
  // Bad references do not fail the load; the values concerned are dropped and reported.
  ASSERT_TRUE(BuildAndLoad(bad));
  auto* lists = Event<ZAudio_Definitions>("Hall\\Lists", "Audio_Definitions");
  ASSERT_NE(lists, nullptr);
  EXPECT_EQ(lists->m_GlobalList.GetList(), 0u) << "a sound, not a list";
  EXPECT_EQ(lists->m_InterfaceList.GetList(), 0u);
  EXPECT_TRUE(log.Contains("Audio_Definitions on \"Hall\\Lists\": the level's sounds hold no sound list " +
                           std::to_string(Id("Click"))));
  EXPECT_TRUE(log.Contains("no sound list 99999"));
  // With no list behind it the trigger returns null, so callers have to check what Play gives
  // them.
  EXPECT_EQ(lists->m_GlobalList.Play(0), nullptr);

  Send("Hall\\Speaker", "Activate");
  EXPECT_EQ(Event<ZAudio_PlaySound>("Hall\\Speaker", "Audio_PlaySound")->m_hPlaying, 0u);
  EXPECT_TRUE(log.Contains("Audio_PlaySound on \"Hall\\Speaker\": the level's sounds hold no sound 77777"));
}

TEST_F(AudioEventsSceneTest, ALevelSavedWithASoundPlayingSavesTheSameBytes) {
  ASSERT_TRUE(BuildAndLoad(kAudioLevel));
  Send("Hall\\Speaker", "Activate");
  Frames(2);
  const std::uint32_t handle = Event<ZAudio_PlaySound>("Hall\\Speaker", "Audio_PlaySound")->m_hPlaying;
  ASSERT_NE(handle, 0u);
  // Pinned before both saves, since any host time that reached the state would make the byte
  // comparison fail.
  PinHostClocks();
  std::vector<std::uint8_t> control, data;
  ASSERT_TRUE(db->SaveSceneState(control, data));

  ASSERT_TRUE(BuildAndLoad(kAudioLevel, &control, &data));
  auto* play = Event<ZAudio_PlaySound>("Hall\\Speaker", "Audio_PlaySound");
  ASSERT_NE(play, nullptr);
  // The event's number alone is not enough: the engine must also bring the instance back under the
  // same handle, which the next check covers.
  EXPECT_EQ(play->m_hPlaying, handle);
  ASSERT_NE(engine->GetInstance(handle), nullptr);
  auto* lists = Event<ZAudio_Definitions>("Hall\\Lists", "Audio_Definitions");
  // The reloaded level has a new event at a new address, so the pointer cannot come from the saved
  // bytes and has to be set afresh.
  EXPECT_EQ(game.GetGlobalSoundList(), &lists->m_GlobalList) << "lent again as the level loads";
  EXPECT_EQ(lists->m_GlobalList.GetList(), Id("Steps"));
  PinHostClocks();
  std::vector<std::uint8_t> control2, data2;
  ASSERT_TRUE(db->SaveSceneState(control2, data2));
  // Saving, loading and saving again must lose and add nothing, so both streams are compared
  // whole.
  EXPECT_EQ(control2, control);
  EXPECT_EQ(data2, data);

  // The restored handle is the one the deactivate message fades.
  Send("Hall\\Speaker", "Deactivate");
  EXPECT_TRUE(engine->GetInstance(handle)->m_uFlags & ZSoundInstance::kFadingDown);
}

}  // namespace
}  // namespace vq
