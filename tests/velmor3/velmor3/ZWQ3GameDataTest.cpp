// The game data's noise-event table: handed to the sound engine with the difficulty's hearing
// ranges written in, so that the game's noises are recorded for the characters that hear, and
// taken back from the engine when the game data goes, so that the engine never reads a table
// that is gone. The scene start also makes the level's music controller.
#include <gtest/gtest.h>

#include <memory>

#include "engine/audio/soundengine/ZSoundEventController.h"
#include "engine/audio/soundengine/ZSoundTrigger.h"
#include "engine/geomsbase/geoms/ZGEOM.h"
#include "tests/support/VqSoundEngineRig.h"
#include "velmor3/levelcontrol/ZMusicController.h"
#include "velmor3/velmor3/ZWQ3GameData.h"
#include "engine/zwindows/controls/ZMenuSounds.h"

namespace vq {
namespace {

class WQ3GameDataTest : public ::testing::Test {
 protected:
  bool Post(std::int32_t type) { return rig.engine.PostSoundEvent(nullptr, ZVec3{0, 0, 0}, type, nullptr, nullptr); }

  test::SoundEngineRig rig{"sample S wave 64 length 0.5\nsound Bang sample S\n"};
};

TEST_F(WQ3GameDataTest, TheTableGoesToTheEngineWithTheDifficultysRanges) {
  // Until the game hands its table over, no noise is recorded.
  EXPECT_FALSE(Post(ZWQ3GameData::kNoiseShot));

  ZWQ3GameData data;
  data.ApplyDifficultyHearingRanges(ZHearingRanges{35.0f, 9.0f, 1.5f});
  const ZSoundEventType* table = rig.engine.GetSoundEventTypes();
  ASSERT_EQ(table, data.GetNoiseEventTable());
  const struct {
    int row;
    const char* name;
    float range;
    std::uint32_t flags, value;
  } rows[] = {
      {1, "Shot", 35.0f, 3, 10},      {4, "Pain", 9.0f, 0, 10},        {5, "Die", 9.0f, 0, 10},
      {8, "FootStep", 1.5f, 0, 1},    {3, "ShotSilenced", 3.0f, 0, 10}, {14, "Explosion", 50.0f, 3, 10},
      {15, "HelpRequest", 5.0f, 3, 8}, {21, "ShotLowVelAmmo", 10.0f, 0, 10},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_STREQ(table[r.row].name, r.name);
    EXPECT_EQ(table[r.row].word, std::uint32_t(r.row));
    EXPECT_FLOAT_EQ(table[r.row].loudness, r.range);
    EXPECT_EQ(table[r.row].hearingFlags, r.flags);
    EXPECT_EQ(table[r.row].fieldB, r.value);
  }

  // The game's kinds are recorded; kind 0 and kinds past the table's 22 rows are not.
  EXPECT_TRUE(Post(ZWQ3GameData::kNoiseShot));
  EXPECT_TRUE(Post(21));
  EXPECT_FALSE(Post(0));
  EXPECT_FALSE(Post(ZWQ3GameData::kNoiseEventCount));
  // The shot carries its range in units, with the type's hearing flags.
  const ZSoundEventController* hearing = rig.engine.GetHearing();
  ASSERT_NE(hearing, nullptr);
  ASSERT_EQ(hearing->GetNoises().size(), 2u);
  EXPECT_FLOAT_EQ(hearing->GetNoises()[0].range, 3500.0f);
  EXPECT_EQ(hearing->GetNoises()[0].hearingFlags, 3u);
}

TEST_F(WQ3GameDataTest, TheEngineLetsGoOfTheTableWhenTheGameDataGoes) {
  auto data = std::make_unique<ZWQ3GameData>();
  data->OnSceneStart();
  ASSERT_EQ(rig.engine.GetSoundEventTypes(), data->GetNoiseEventTable());
  EXPECT_FLOAT_EQ(rig.engine.GetSoundEventTypes()[ZWQ3GameData::kNoiseShot].loudness, 20.0f) << "the default range";
  // The scene start made the level's music controller, which the engine knows while it lives.
  ASSERT_NE(data->GetMusicController(), nullptr);
  EXPECT_EQ(rig.engine.GetMusicController(), data->GetMusicController());
  data.reset();
  EXPECT_EQ(rig.engine.GetSoundEventTypes(), nullptr);
  EXPECT_EQ(rig.engine.GetMusicController(), nullptr);
  EXPECT_FALSE(Post(ZWQ3GameData::kNoiseShot));

  // A table someone else handed over stays with the engine.
  const ZSoundEventType other[2] = {{}, {1, "Other", 1.0f, 0, 0}};
  rig.engine.SetSoundEventTypes(other, 2, nullptr, 0);
  ZWQ3GameData().ApplyDifficultyHearingRanges();
  EXPECT_EQ(rig.engine.GetSoundEventTypes(), nullptr) << "the last game data took its own table back";
  rig.engine.SetSoundEventTypes(other, 2, nullptr, 0);
  { ZWQ3GameData unused; }
  EXPECT_EQ(rig.engine.GetSoundEventTypes(), other);
}

// The window system's menu sounds play from the game data's interface list 5 while the game data
// lives; variation 4 is the focus move, 5 the button.
TEST(WQ3GameDataMenuSoundTest, MenuSoundsPlayFromListFiveWhileTheGameDataLives) {
  test::SoundEngineRig rig{
      "sample S wave 64 length 0.5\n"
      "sound Other sample S\nsound Move sample S\nsound Button sample S\n"
      "list Menu sequential variations Other Other Other Other Move Button\n"};
  ZSoundTrigger list(rig.Id("Menu"));
  {
    ZWQ3GameData data;
    PlayMenuSound(4);  // no list yet: nothing
    EXPECT_EQ(rig.CountOf("Move"), 0);
    data.SetInterfaceSoundList(ZWQ3GameData::kMenuSoundList - 1, &list);
    PlayMenuSound(4);
    EXPECT_EQ(rig.CountOf("Move"), 0);
    data.SetInterfaceSoundList(ZWQ3GameData::kMenuSoundList, &list);
    PlayMenuSound(4);
    PlayMenuSound(5);
    EXPECT_EQ(rig.CountOf("Move"), 1);
    EXPECT_EQ(rig.CountOf("Button"), 1);
    EXPECT_EQ(rig.CountOf("Other"), 0);
  }
  EXPECT_EQ(FindMenuSounds(), nullptr);
  PlayMenuSound(5);
  EXPECT_EQ(rig.CountOf("Button"), 1);
}

// A level names an item's template after its kind: the game data gives the kind's number for
// the name, whatever its case, and none (0) for a name it does not know.
TEST(WQ3GameDataItemTypeTest, TemplateNamesGiveTheirItemTypes) {
  ZWQ3GameData data;
  const struct {
    const char* name;
    std::int32_t type;
  } kCases[] = {
      {"Custom_Pistol", 2},
      {"CC_StunGun_01", 47},
      {"Custom_Pistol_PICKUP", 3},
      {"custom_pistol_pickup", 3},
      {"Container_SuitcaseSniper_01", 195},
      {"Equip_Adrenaline_01", 267},
      {"Custom_Pistol_", 0},
      {"Custom_Pisto", 0},
      {"", 0},
      {"PistolTemplate", 0},
      {nullptr, 0},
  };
  for (const auto& c : kCases) EXPECT_EQ(data.GetItemTypeByName(c.name), c.type) << (c.name ? c.name : "null");
}

}  // namespace
}  // namespace vq
