// The demo's options window worked by recorded keys, as the demo's own run is: the run recorder
// records a key file on its scripted keyboard, and the game plays the recording back through
// its input path ("PlayFile"), in a copy of the demo. The keys open the options from the main
// menu, move the music slider down three steps, switch the subtitles off and leave with Back,
// which writes the user settings into the copy's main.ini. A second start reads them back and
// plays with them, and `vqtool scene listen` on the copy hears the music at the volume written
// (the music is a tone of its own pitch, so its level is measured apart from the other sounds).
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "common/basic/ZByteOrder.h"
#include "tests/support/VqTestSupport.h"

namespace vq {
namespace {

// The main menu opens with "Start the demo" focused: down twice to "Options", Return opens
// the options window with the profile name field focused. Down to the music slider, left
// three times (steps of 10: 100 to 70); down five times past the other volumes to the
// subtitles, Return switches them off; down four times past the mouse's options and the
// controls to Back, Return writes the settings and closes the window.
constexpr const char* kOptionKeys = R"(# the main menu: to Options, and in
4 down down
6 down up
10 down down
12 down up
16 return down
18 return up
# the music slider: three steps down
30 down down
32 down up
40 left down
42 left up
46 left down
48 left up
52 left down
54 left up
# the subtitles: off
60 down down
62 down up
66 down down
68 down up
72 down down
74 down up
78 down down
80 down up
84 down down
86 down up
92 return down
94 return up
# Back
100 down down
102 down up
106 down down
108 down up
112 down down
114 down up
118 down down
120 down up
126 return down
128 return up
)";

constexpr int kRate = 44100;
constexpr double kMusicHz = 740, kWarehouseHz = 110;  // demo/scenes/demo.banks

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// A copy of the demo (its scenes, script module, film and menus) whose main.ini ends the game
// after 3 s; `playFile`, when given, is the recording it plays.
void CopyDemo(const test::TempDir& dir, const char* playFile) {
  namespace fs = std::filesystem;
  for (const char* folder : {"SCENES", "scriptcs", "Movies", "Menu"})
    fs::copy(fs::path(VQ_DEMO_DIR) / folder, fs::path(dir.Path()) / folder, fs::copy_options::recursive);
  std::string ini = test::ReadFileText(std::string(VQ_DEMO_DIR) + "/main.ini");
  ini = std::regex_replace(ini, std::regex("\nAutoExit [^\n]*"), "\nAutoExit 3");
  ini = std::regex_replace(ini, std::regex("\nPlayFile [^\n]*"), playFile ? std::string("\nPlayFile ") + playFile : "");
  dir.Write("main.ini", ini);
}

// Runs a program in `dir`, headless, in a runtime folder of the copy's own; what it said.
std::string RunIn(const test::TempDir& dir, const std::string& command, int* status) {
  std::filesystem::create_directories(dir.File("runtime"));
  return test::RunCommand("cd '" + dir.Path() + "' && XDG_RUNTIME_DIR='" + dir.File("runtime") +
                              "' SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy " + command + " 2>&1",
                          status);
}

// Each of `lines` is in `said`, after the one before.
void ExpectInTurn(const std::string& said, const std::vector<std::string>& lines) {
  std::size_t at = 0;
  for (const std::string& line : lines) {
    const std::size_t found = said.find(line, at);
    ASSERT_NE(found, std::string::npos) << "\"" << line << "\" in its turn in:\n" << said;
    at = found + line.size();
  }
}

// The value of `key` on its own ini line ("" when there is none).
std::string IniValue(const std::string& ini, const std::string& key) {
  std::smatch match;
  if (!std::regex_search(ini, match, std::regex("(^|\n)" + key + " ([^\r\n]*)"))) return "";
  return match[2];
}

// The amplitude of a frequency in the left channel of a 16-bit stereo WAV file over
// [from, to) seconds (Goertzel), in dB of full scale.
double ToneDb(const std::string& wav, double hz, double from, double to) {
  const std::vector<std::uint8_t> bytes = test::ReadFileBytes(wav);
  std::vector<double> left;
  for (std::size_t at = 44; at + 3 < bytes.size(); at += 4) left.push_back(std::int16_t(LoadLE16(&bytes[at])) / 32768.0);
  const std::size_t a = std::size_t(from * kRate), b = std::min(std::size_t(to * kRate), left.size());
  if (b <= a) return -200;
  const double c = 2 * std::cos(2 * M_PI * hz / kRate);
  double s1 = 0, s2 = 0;
  for (std::size_t i = a; i < b; ++i) {
    const double s0 = left[i] + c * s1 - s2;
    s2 = s1;
    s1 = s0;
  }
  const double amplitude = 2 * std::sqrt(std::max(s1 * s1 + s2 * s2 - c * s1 * s2, 0.0)) / double(b - a);
  return 20 * std::log10(std::max(amplitude, 1e-9));
}

// The recording is made and played once for every test: the copy then holds the settings the
// keys chose.
class DemoOptionsTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    s_pCopy = new test::TempDir;
    CopyDemo(*s_pCopy, "options.rec");
    s_pCopy->Write("options.keys", kOptionKeys);
    s_Recorded = RunIn(*s_pCopy, std::string(VQ_RECORDER_PATH) + " --fixed-frames options.keys options.rec",
                       &s_nRecordStatus);
    s_Played = RunIn(*s_pCopy, VQ_VELMOR_PATH, &s_nPlayStatus);
    s_Ini = test::ReadFileText(s_pCopy->File("main.ini"));
  }
  static void TearDownTestSuite() {
    delete s_pCopy;
    s_pCopy = nullptr;
  }
  void SetUp() override {
    ASSERT_EQ(s_nRecordStatus, 0) << s_Recorded;
    ASSERT_EQ(s_nPlayStatus, 0) << s_Played;
  }

  static inline test::TempDir* s_pCopy = nullptr;
  static inline std::string s_Recorded, s_Played, s_Ini;
  static inline int s_nRecordStatus = -1, s_nPlayStatus = -1;
};

TEST_F(DemoOptionsTest, RecordedKeysSetTheOptionsAndBackWritesThemIntoTheUserSettings) {
  ExpectInTurn(s_Played, {"Menu: shows \"MainMenu\"", "Menu: focus on \"ShowOptions\"", "Menu: shows \"OptionsDemo\"",
                          "Menu: focus on \"Subtitles\"", "Menu: focus on \"OptionsBack\"",
                          "Options: \"OptionsBack\" wrote the user settings to main.ini",
                          "Menu: \"OptionsDemo\" closed", "Menu: shows \"MainMenu\""});
  EXPECT_FALSE(Has(s_Played, "Playback of")) << "the recording played to the end of the run:\n" << s_Played;
  // The music three steps down, the subtitles off; the other volumes as they were, and the
  // ini file's own lines kept.
  EXPECT_EQ(IniValue(s_Ini, "Audio_Volume_Music"), "70") << s_Ini;
  EXPECT_EQ(IniValue(s_Ini, "Subtitles"), "0") << s_Ini;
  for (const char* key : {"Audio_Volume_Sfx", "Audio_Volume_Dialog", "Audio_Volume_Ambience", "Audio_Volume_Movie"})
    EXPECT_EQ(IniValue(s_Ini, key), "100") << key << " in\n" << s_Ini;
  EXPECT_EQ(IniValue(s_Ini, "DefaultScene"), "\"Demo\"") << s_Ini;
  EXPECT_EQ(IniValue(s_Ini, "PlayFile"), "options.rec") << s_Ini;
}

// Started again (without the recording: nobody touches the keys), the game's options store
// reads the settings the keys chose, and the opening's subtitle is not shown.
TEST_F(DemoOptionsTest, ASecondStartReadsTheSettingsBack) {
  ASSERT_TRUE(Has(s_Played, "Subtitle: \"The harbour warehouse, before dawn\" for 2.00 s"))
      << "the first start shows the subtitle:\n" << s_Played;
  s_pCopy->Write("main.ini", std::regex_replace(s_Ini, std::regex("\nPlayFile [^\n]*"), ""));
  int status = -1;
  const std::string said = RunIn(*s_pCopy, VQ_VELMOR_PATH, &status);
  ASSERT_EQ(status, 0) << said;
  EXPECT_TRUE(Has(said, "Options: the user settings give Audio_Volume_Sfx 100, Audio_Volume_Dialog 100, "
                        "Audio_Volume_Music 70, Audio_Volume_Ambience 100, Audio_Volume_Movie 100"))
      << said;
  EXPECT_TRUE(Has(said, "Subtitles 0")) << said;
  EXPECT_TRUE(Has(said, "Subtitle: \"The harbour warehouse, before dawn\" not shown: subtitles are off")) << said;
  EXPECT_FALSE(Has(said, "Subtitle: \"The harbour warehouse, before dawn\" for")) << said;
}

// The same package heard with the settings the keys wrote and with none: the music 3.1 dB
// quieter (a volume of 70 is an amplitude of 0.7), the warehouse's hum as loud as before.
TEST_F(DemoOptionsTest, ListenHearsTheMusicAtTheVolumeTheSettingsHold) {
  test::TempDir fresh;
  CopyDemo(fresh, nullptr);
  struct Run {
    const test::TempDir* dir;
    std::string said, wav;
  } runs[] = {{&fresh, "", fresh.File("heard.wav")}, {s_pCopy, "", s_pCopy->File("heard.wav")}};
  for (Run& run : runs) {
    int status = -1;
    run.said = RunIn(*run.dir, std::string(VQ_VQTOOL_PATH) + " scene listen SCENES/Demo.zip --seconds 3 --out heard.wav",
                     &status);
    if (status != 0 && Has(run.said, "no loopback sound device")) GTEST_SKIP() << run.said;
    ASSERT_EQ(status, 0) << run.said;
    ASSERT_TRUE(Has(run.said, "the level's music plays")) << run.said;
  }
  EXPECT_TRUE(Has(runs[0].said, "Music_User 100")) << runs[0].said;
  EXPECT_TRUE(Has(runs[1].said, "sound volumes of main.ini: SFX_User 100, Dialog_User 100, Music_User 70")) << runs[1].said;

  const double full = ToneDb(runs[0].wav, kMusicHz, 0.1, 2.9), lowered = ToneDb(runs[1].wav, kMusicHz, 0.1, 2.9);
  EXPECT_GT(full, -45) << "the music is heard";
  EXPECT_NEAR(lowered - full, 20 * std::log10(0.7), 0.5);
  EXPECT_NEAR(ToneDb(runs[1].wav, kWarehouseHz, 0.1, 2.9), ToneDb(runs[0].wav, kWarehouseHz, 0.1, 2.9), 0.5);
}

}  // namespace
}  // namespace vq
