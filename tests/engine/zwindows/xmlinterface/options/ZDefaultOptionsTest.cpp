/*
 * Checks the twelve-key options store through the two ways it is driven, by index and by name,
 * against three places where a value can land: the settings, the process-wide g_UserOptions and
 * the volumes of the sound groups. A test calls Start before it touches the store, and ReadMainIni
 * where volumes should leave their plain default of 0. The order of the keys is fixed, volumes at
 * 0 to 4 and Vibration at 11, and the tests with bare index numbers depend on it.
 */
#include "engine/zwindows/xmlinterface/system/ZDefaultOptions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <map>
#include <string>

#include "engine/system/config/CConfiguration.h"
#include "engine/system/interface/ZSysInterface.h"
#include "tests/engine/zwindows/xmlinterface/options/OptionsTestRig.h"

namespace vq {
namespace {

class OptionsTest : public ::testing::Test, public test::OptionsRig {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(Prepare(error)) << error;
  }
  // ASSERT_TRUE can only return from a void function, so this hides the rig's bool version. A
  // failed save ends this helper, not the test that called it.
  void Restart() { ASSERT_TRUE(OptionsRig::Restart()); }
};

TEST_F(OptionsTest, KeysAreFoundExactlyAndVolumesBelongToTheirCategories) {
  const char* keys[] = {"Audio_Volume_Sfx", "Audio_Volume_Dialog", "Audio_Volume_Music", "Audio_Volume_Ambience",
                        "Audio_Volume_Movie", "UseEAX", "MouseSensitivity", "InvertVertical", "InvertHorizontal",
                        "Subtitles", "ShowBlood", "Vibration"};
  for (int i = 0; i < 12; ++i) EXPECT_EQ(ZDefaultOptions::FindKeyIndex(keys[i]), i) << keys[i];
  // 12, one past the last index, means not found. Case, a trailing blank and a shortened name all
  // count as a different key.
  for (const char* unknown : {"useeax", "UseEAX ", "", "Audio_Volume", "Fullscreen"})
    EXPECT_EQ(ZDefaultOptions::FindKeyIndex(unknown), 12) << unknown;
  EXPECT_EQ(ZDefaultOptions::FindKeyIndex(nullptr), 12);
  EXPECT_STREQ(ZDefaultOptions::GetCategoryName(2), "Music_User");
  EXPECT_STREQ(ZDefaultOptions::GetCategoryName(4), "Movie");
  Start();
  EXPECT_EQ(m_pOptions->GetOptionCount(), 12);
}

TEST_F(OptionsTest, WithoutSettingsEveryVolumeIsFullAfterReadMainIni) {
  Start();  // no ini file, no settings
  EXPECT_EQ(m_pOptions->GetByName("Audio_Volume_Music", 0), 0);  // before: the plain default
  m_pOptions->ReadMainIni();
  for (int i = 0; i < 5; ++i) EXPECT_EQ(m_pOptions->GetIndexedValue(i, 0), 100) << i;
  for (const char* category : {"SFX_User", "Dialog_User", "Music_User", "Ambient_User", "Movie"})
    EXPECT_NEAR(CategoryVolume(category), 1.0f, 1e-5f) << category;
  // Half of its parent's 1.0; it stood at 0.5 * 0.1 = 0.05 before.
  EXPECT_NEAR(CategoryVolume("Under"), 0.5f, 1e-5f);
  // The mark that the ini volumes were taken; a later ReadMainIni sees it and leaves the volumes
  // as they are.
  EXPECT_STREQ(m_pSys->settings.GetString("ReadMainIni"), "0");
}

TEST_F(OptionsTest, ReadMainIniTakesTheIniVolumesOnceOnly) {
  Start("Audio_Volume_Music 40\nAudio_Volume_Sfx 250\n");
  m_pOptions->ReadMainIni();
  EXPECT_EQ(m_pOptions->GetByName("Audio_Volume_Music", 0), 40);
  EXPECT_NEAR(CategoryVolume("Music_User"), 0.4f, 1e-5f);
  // A value past the range in the ini file is held to full volume, not wrapped to 0.5.
  EXPECT_EQ(m_pOptions->GetByName("Audio_Volume_Sfx", 0), 100);
  EXPECT_NEAR(CategoryVolume("SFX_User"), 1.0f, 1e-5f);
  EXPECT_EQ(m_pOptions->GetByName("Audio_Volume_Dialog", 0), 100);

  // The player chooses 70; the ini file is edited meanwhile. The next start keeps 70.
  m_pOptions->SetByName("Audio_Volume_Music", 70, 0);
  m_pSys->vars["Audio_Volume_Music"] = "10";
  m_pOptions->ReadMainIni();
  EXPECT_EQ(m_pOptions->GetByName("Audio_Volume_Music", 0), 70);
  EXPECT_NEAR(CategoryVolume("Music_User"), 0.7f, 1e-5f);
}

TEST_F(OptionsTest, AVolumeWrittenSetsItsCategoryAndNoOther) {
  Start();
  m_pOptions->ReadMainIni();
  ASSERT_TRUE(m_pOptions->SetIndexedValue(2, 35, 0));
  EXPECT_NEAR(CategoryVolume("Music_User"), 0.35f, 1e-5f);
  // The group below follows its parent: 0.5 * 0.35.
  EXPECT_NEAR(CategoryVolume("Under"), 0.175f, 1e-5f);
  EXPECT_NEAR(CategoryVolume("Ambient_User"), 1.0f, 1e-5f);
  ASSERT_TRUE(m_pOptions->SetByName("Audio_Volume_Movie", 0, 0));
  EXPECT_NEAR(CategoryVolume("Movie"), 0.0f, 1e-5f);
  // Out of range: held to 100, never the low byte of the value.
  ASSERT_TRUE(m_pOptions->SetIndexedValue(2, 300, 0));
  // As a single byte 300 would have become 44.
  EXPECT_EQ(m_pOptions->GetIndexedValue(2, 0), 100);
  EXPECT_NEAR(CategoryVolume("Music_User"), 1.0f, 1e-5f);
}

TEST_F(OptionsTest, MouseSensitivityIsTheSpeedInFifths) {
  Start();
  g_UserOptions.mouseSpeed = 1.0f;
  EXPECT_EQ(m_pOptions->GetByName("MouseSensitivity", 0), 5);
  // Seven fifths, 1.4; going back to 5 below must give exactly 5 again, so the conversion to a
  // whole number must not fall one short.
  m_pOptions->SetByName("MouseSensitivity", 7, 0);
  EXPECT_NEAR(g_UserOptions.mouseSpeed, 1.4f, 1e-5f);
  m_pOptions->SetByName("MouseSensitivity", 5, 0);
  EXPECT_NEAR(g_UserOptions.mouseSpeed, 1.0f, 1e-5f);
  EXPECT_EQ(m_pOptions->GetByName("MouseSensitivity", 0), 5);
}

TEST_F(OptionsTest, ValuesWrittenAreWhatTheNextStartReads) {
  struct Case {
    const char* key;
    std::int32_t value, player;
    std::int32_t before;  // the value of a first start without settings
  } cases[] = {
      {"Audio_Volume_Sfx", 12, 0, 0},   {"Audio_Volume_Dialog", 34, 0, 0}, {"Audio_Volume_Music", 56, 0, 0},
      {"Audio_Volume_Ambience", 78, 0, 0}, {"Audio_Volume_Movie", 90, 0, 0}, {"UseEAX", 0, 0, 1},
      {"MouseSensitivity", 9, 0, 5},    {"InvertVertical", 1, 0, 0},       {"InvertHorizontal", 1, 2, 0},
      {"Subtitles", 0, 0, 1},           {"ShowBlood", 0, 0, 1},            {"Vibration", 1, 0, 0},
  };
  dir.Write("main.ini", "ProjectPath Data\n");
  Start();
  // Each value differs from its default, so a write that was lost cannot pass. All keys are
  // written before the restart, so two keys sharing one setting would show as well.
  for (const Case& c : cases) {
    EXPECT_EQ(m_pOptions->GetByName(c.key, c.player), c.before) << c.key;
    ASSERT_TRUE(m_pOptions->SetByName(c.key, c.value, c.player)) << c.key;
    EXPECT_EQ(m_pOptions->GetByName(c.key, c.player), c.value) << c.key;
  }
  // g_UserOptions is reset in here, so the values below can only come from the saved file.
  // MouseSensitivity 9, for one, is a speed of 1.8 that must come back as 9.
  Restart();
  for (const Case& c : cases) EXPECT_EQ(m_pOptions->GetByName(c.key, c.player), c.value) << c.key;
  EXPECT_FALSE(m_pSys->m_bShowBlood);  // "WantBlood" reached the system interface at construction
  EXPECT_EQ(m_pOptions->GetByName("InvertVertical", 1), 0);  // another player's inversion is its own
  // The ini file's own lines stay.
  EXPECT_EQ(m_pSys->vars["ProjectPath"], "Data");
}

TEST_F(OptionsTest, SettingsOutsideAKeysRangeAreHeldToIt) {
  dir.Write("main.ini", "Audio_Volume_Ambience -20\nUseEAX 7\nVibrationMode 3\nMouseSpeed 9\n");
  Start();
  EXPECT_EQ(m_pOptions->GetByName("Audio_Volume_Ambience", 0), 0);
  EXPECT_EQ(m_pOptions->GetByName("UseEAX", 0), 1);
  EXPECT_EQ(m_pOptions->GetByName("Vibration", 0), 1);
  // 9 * 5 = 45 fifths, held to the top of 10.
  EXPECT_EQ(m_pOptions->GetByName("MouseSensitivity", 0), 10);
  // Written flags are 0 or 1 whatever number came.
  m_pOptions->SetByName("UseEAX", -5, 0);
  // Any number but 0 is on, so -5 is saved as "1".
  EXPECT_STREQ(m_pSys->settings.GetString("UseEAX"), "1");
}

TEST_F(OptionsTest, BadIndicesNamesAndPlayersAreRefusedAndWriteNothing) {
  Start();
  m_pOptions->ReadMainIni();
  // Counted after ReadMainIni, which writes settings of its own.
  const std::size_t settings = m_pSys->settings.GetSettingCount();
  const std::map<std::string, std::string> vars = m_pSys->vars;
  // 12 is what FindKeyIndex returns for an unknown name, so passing that on unchecked is refused
  // too.
  for (int index : {-1, 12, 13, 1 << 30}) {
    EXPECT_FALSE(m_pOptions->SetIndexedValue(index, 1, 0)) << index;
    EXPECT_EQ(m_pOptions->GetIndexedValue(index, 0), 0) << index;
  }
  for (const char* key : {"audio_volume_music", "Volume", ""}) EXPECT_FALSE(m_pOptions->SetByName(key, 1, 0)) << key;
  EXPECT_FALSE(m_pOptions->SetByName(nullptr, 1, 0));
  EXPECT_EQ(m_pOptions->GetByName("NoSuchKey", 0), 0);
  // The players next to the valid range 0 to 3.
  for (int player : {-1, 4}) {
    EXPECT_FALSE(m_pOptions->SetByName("InvertVertical", 1, player)) << player;
    EXPECT_EQ(m_pOptions->GetByName("InvertHorizontal", player), 0) << player;
  }
  EXPECT_EQ(m_pSys->settings.GetSettingCount(), settings);
  EXPECT_EQ(m_pSys->vars, vars);
  for (int p = 0; p < ZUserOptions::kPlayers; ++p) EXPECT_FALSE(g_UserOptions.invertVertical[p]);
}

TEST_F(OptionsTest, GetAllAndSetAllNeedRoomForEveryValueAndTwelveIsEnough) {
  Start();
  m_pOptions->ReadMainIni();
  const std::int32_t want[12] = {1, 2, 3, 4, 5, 0, 3, 1, 0, 0, 0, 1};
  EXPECT_FALSE(m_pOptions->SetAll(want, 11, 0));
  EXPECT_FALSE(m_pOptions->SetAll(nullptr, 12, 0));
  // Still 100 and not 1: the size is checked before the first value is written.
  EXPECT_EQ(m_pOptions->GetByName("Audio_Volume_Sfx", 0), 100);  // nothing set
  ASSERT_TRUE(m_pOptions->SetAll(want, 12, 0));

  std::int32_t got[13];
  // -7 is outside the values a key can hold, so an entry that was written shows.
  std::fill(std::begin(got), std::end(got), -7);
  EXPECT_FALSE(m_pOptions->GetAll(got, 11, 0));
  EXPECT_EQ(got[0], -7);  // nothing written
  ASSERT_TRUE(m_pOptions->GetAll(got, 12, 0));
  for (int i = 0; i < 12; ++i) EXPECT_EQ(got[i], want[i]) << i;
  EXPECT_EQ(got[12], -7);
  EXPECT_TRUE(m_pOptions->GetAll(got, 13, 0));
}

TEST_F(OptionsTest, OnlyASingleSwitchOnOfVibrationRumbles) {
  Start();
  std::int32_t values[12];
  ASSERT_TRUE(m_pOptions->GetAll(values, 12, 0));
  // Vibration, the last key.
  values[11] = 1;
  ASSERT_TRUE(m_pOptions->SetAll(values, 12, 0));  // off -> on in a bulk set
  EXPECT_TRUE(m_pPad->rumbles.empty());

  m_pOptions->SetByName("Vibration", 0, 0);
  m_pOptions->SetAutoApply(false);
  m_pOptions->SetByName("Vibration", 1, 0);
  EXPECT_TRUE(m_pPad->rumbles.empty());

  // Off again while auto-apply is still off, so that the next write is a real change from 0 to 1
  // with auto-apply on, the one case that rumbles.
  m_pOptions->SetByName("Vibration", 0, 0);
  m_pOptions->SetAutoApply(true);
  m_pOptions->SetByName("Vibration", 1, 0);
  ASSERT_EQ(m_pPad->rumbles.size(), 1u);
  EXPECT_EQ(m_pPad->rumbles[0].effect, 12);
  EXPECT_EQ(m_pPad->rumbles[0].strength, 1.0f);
  EXPECT_EQ(m_pPad->rumbles[0].count, 1);
  m_pOptions->SetByName("Vibration", 1, 0);  // on -> on
  EXPECT_EQ(m_pPad->rumbles.size(), 1u);
}

}  // namespace
}  // namespace vq
