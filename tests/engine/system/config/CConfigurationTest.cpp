/*
 * Checks the settings objects against a fake host that keeps the ini variables in a map and its
 * files in a temporary directory. ReadSettings carries variables into the process-wide
 * g_UserOptions, the typed setters store a value and mirror it into the variables, and SaveToIni
 * merges the stored values into an ini file that must already exist. BuildSettingsText and
 * ParseSettingsText carry the same settings through save data. Bindings travel by a static file
 * name in ZActionManager, which the fixture clears after each test.
 */
#include "engine/system/config/CConfiguration.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "engine/system/input/ZActionManager.h"
#include "engine/system/input/ZSysInput.h"
#include "engine/system/_wintel/CConfigurationWintel.h"
#include "platform/os/OsFile.h"
#include "tests/support/VqTestSupport.h"

namespace vq {
namespace {

// Keeps only a reference to the directory, which must outlive the host. The name getters return
// pointers into the strings ini and settings, so a test that assigns to settings changes what the
// next call sees. videoResult and disabled let a test make the video step fail or switch option
// writing off.
class FakeHost : public ZConfigurationHost {
 public:
  explicit FakeHost(const test::TempDir& dir) : m_dir(dir), ini(dir.File("main.ini")) {}
  bool GetVariable(const char* name, const char** text) override {
    // The map compares names exactly, unlike the settings lookup, so tests must spell variables
    // the way the configuration code asks for them.
    auto it = vars.find(name);
    if (it == vars.end()) return false;
    // A null text asks only whether the variable exists. Otherwise the pointer refers to the
    // string in the map and lasts until that variable is changed or erased.
    if (text) *text = it->second.c_str();
    return true;
  }
  void SetVariable(const char* name, const char* value) override { vars[name] = value; }
  bool DeleteVariable(const char* name) override { return vars.erase(name) > 0; }
  const char* GetIniFileName() override { return ini.c_str(); }
  const char* GetSettingsFileName() override { return settings.c_str(); }
  MYSTR MakeAbsolutePath(const char* name) override { return MYSTR((m_dir.Path() + "/" + name).c_str()); }
  bool WriteVideoOptions() override {
    ++videoWrites;
    return videoResult;
  }
  bool AreOptionsDisabled() override { return disabled; }

  const test::TempDir& m_dir;
  std::map<std::string, std::string> vars;
  std::string ini;
  std::string settings = "Velmor.cfg";
  int videoWrites = 0;
  bool videoResult = true;
  bool disabled = false;
};

struct SettingsTest : ::testing::Test {
  // The binding file name is static and would otherwise still point into this test's temporary
  // directory when a later test creates a manager.
  ~SettingsTest() override { ZActionManager::SetUserBindingFile(nullptr); }
  test::TempDir dir;
  // Declared after dir, so it is built after the directory it refers to and destroyed before it.
  FakeHost host{dir};
};

TEST_F(SettingsTest, ReadSettingsClampsAndParsesEveryKey) {
  struct Case {
    const char* key;
    const char* value;
  };
  // The digit at the end of a key is the player index, so InvertVerticalPlayer3 sets
  // invertVertical[3]. Switches need not be 0 or 1: 2 and 7 both count as on, and -4 further down
  // as off.
  const Case vars[] = {{"MouseSpeed", "5"},          {"InvertVerticalPlayer3", "1"}, {"InvertHorizontalPlayer0", "2"},
                       {"UseMouse", "7"},            {"ControlModePlayer2", "-9"},   {"AutoSaveEnabledPlayer1", "1"},
                       {"EnableCheats", "1"}};
  for (const Case& v : vars) host.vars[v.key] = v.value;
  CConfiguration config(host);
  // Starts out true so that the check below proves ReadSettings clears it, even though
  // EnableCheats is 1.
  g_UserOptions.cheatsEnabled = true;
  config.ReadSettings();
  EXPECT_EQ(g_UserOptions.mouseSpeed, 2.0f);
  EXPECT_TRUE(g_UserOptions.invertVertical[3]);
  EXPECT_FALSE(g_UserOptions.invertVertical[0]);
  EXPECT_TRUE(g_UserOptions.invertHorizontal[0]);
  EXPECT_TRUE(g_UserOptions.useMouse);
  EXPECT_EQ(g_UserOptions.controlMode[2], -9);  // not clamped
  EXPECT_TRUE(g_UserOptions.autoSaveEnabled[1]);
  EXPECT_FALSE(g_UserOptions.cheatsEnabled);

  // The lower end of the range: 0.01 is raised to 0.1, just as 5 was lowered to 2.
  host.vars["MouseSpeed"] = "0.01";
  host.vars["UseMouse"] = "-4";
  config.ReadSettings();
  EXPECT_EQ(g_UserOptions.mouseSpeed, 0.1f);
  EXPECT_FALSE(g_UserOptions.useMouse);
}

TEST_F(SettingsTest, SettersFormatStoreAndMirrorIntoTheVariables) {
  CConfiguration config(host);
  config.SetInt("Lives", 3);
  config.SetFloat("Gamma", 1.5f);
  // A byte keeps the low eight bits, so 300 is stored as 300 - 256 = 44, in the settings and in
  // the variable alike.
  config.SetByte("Small", 300);
  config.SetBool("Flag", true);
  config.SetString("Name", "Ada");
  EXPECT_STREQ(config.GetString("Lives"), "3");
  // Found under another letter case, and written with six decimals.
  EXPECT_STREQ(config.GetString("gamma"), "1.500000");
  EXPECT_EQ(host.vars["Small"], "44");
  EXPECT_EQ(host.vars["Flag"], "1");
  EXPECT_EQ(host.vars.count("Name"), 0u);  // SetString alone stays in the settings
  EXPECT_EQ(config.GetInt("Small", 0), 44);
  EXPECT_EQ(config.GetFloat("Gamma", 0), 1.5f);
  EXPECT_TRUE(config.GetBool("Flag", false));
  // Present in the host's variables alone, so GetInt has to fall back to them. The caller's
  // default is used only when both places lack the name.
  host.vars["FromIni"] = "12";
  EXPECT_EQ(config.GetInt("FromIni", 0), 12);
  EXPECT_EQ(config.GetString("Nothing"), nullptr);
  EXPECT_EQ(config.GetInt("Nothing", -5), -5);
  EXPECT_TRUE(config.GetBool("Nothing", true));

  // The limit is applied before the value is stored, so the option and the variable both hold 2
  // and not 9.
  config.SetMouseSpeed(9.0f);
  EXPECT_EQ(g_UserOptions.mouseSpeed, 2.0f);
  EXPECT_EQ(host.vars["MouseSpeed"], "2.000000");

  EXPECT_TRUE(config.SetInvertVertical(true, 2));
  EXPECT_TRUE(g_UserOptions.invertVertical[2]);
  // Player indices run from 0 to 3; one outside that range is refused with false instead of being
  // written past the array.
  EXPECT_FALSE(config.SetInvertVertical(true, 4));
  EXPECT_FALSE(config.SetInvertHorizontal(true, -1));
}

TEST_F(SettingsTest, LaterSettingsObjectsKeepTheProcessOptions) {
  CConfiguration first(host);
  // Set between the two constructions, so a constructor that put the defaults back would lose it.
  g_UserOptions.mouseSpeed = 1.7f;
  CConfiguration second(host);
  EXPECT_EQ(g_UserOptions.mouseSpeed, 1.7f);
}

TEST_F(SettingsTest, SaveToFileKeepsForeignLinesAndMatchesWholeKeys) {
  // Each kind of line has a case here. Both Lives lines match without regard to case or leading
  // blanks: the first is rewritten in place and the second is dropped. OldKey goes, but
  // OldKeyFriend stays because whole keys are compared, and for the same reason setting Use leaves
  // UseMouse alone. The last line has no line end and must get one before Use and New are appended
  // in the order they were set.
  const std::string ini =
      "// engine options\r\n"
      "DefaultScene Intro\r\n"
      "UseMouse 1\r\n"
      "Lives 1\r\n"
      "Gamma 0.8\r\n"
      "  lives 2\r\n"
      "\tOldKey 5\r\n"
      "OldKeyFriend 6\r\n"
      "Last line";
  dir.Write("main.ini", ini);
  CConfiguration config(host);
  config.SetInt("Lives", 3);
  config.SetInt("Use", 1);
  config.SetFloat("Gamma", 2.0f);
  config.SetInt("New", 7);
  config.Remove("OldKey");
  ASSERT_TRUE(config.SaveToIni());
  EXPECT_EQ(test::ReadFileText(host.ini),
            "// engine options\r\n"
            "DefaultScene Intro\r\n"
            "UseMouse 1\r\n"
            "Lives 3\r\n"
            "Gamma 2.000000\r\n"
            "OldKeyFriend 6\r\n"
            "Last line\n"
            "Use 1\r\n"
            "New 7\r\n");
  std::vector<os::DirEntry> entries;
  ASSERT_TRUE(os::ListDirectory(dir.Path().c_str(), entries));
  EXPECT_EQ(entries.size(), 1u);  // no temporary file left behind

  // A removed name can be set again and leaves the removed list.
  config.SetInt("OldKey", 9);
  EXPECT_FALSE(config.IsRemoved("OldKey"));
  ASSERT_TRUE(config.SaveToIni());
  EXPECT_NE(test::ReadFileText(host.ini).find("OldKey 9\r\n"), std::string::npos);
}

TEST_F(SettingsTest, SaveToFileNeedsAnExistingFileAndHonoursDisableOptions) {
  CConfiguration config(host);
  // Something to save, so the failure comes from the missing file. Saving never creates the ini
  // file.
  config.SetInt("A", 1);
  EXPECT_FALSE(config.SaveToIni());
  EXPECT_FALSE(os::FileExists(host.ini.c_str()));
  // With options disabled both writers report success without touching the disk, so a caller does
  // not take it for an error.
  host.disabled = true;
  EXPECT_TRUE(config.SaveToIni());
  EXPECT_TRUE(config.WriteDefaultSettingsFile());
  EXPECT_FALSE(os::FileExists(dir.File("Velmor.cfg").c_str()));
}

TEST_F(SettingsTest, SaveDataTextRoundTrip) {
  CConfiguration config(host);
  config.SetInt("Lives", 3);
  config.SetInt("Level", 12);
  config.Remove("Cheat");
  MYSTR text;
  config.BuildSettingsText(text);
  // Removed names come first, marked strCr, then the settings in the order they were set, marked
  // strCC, each item closed by a semicolon.
  EXPECT_STREQ(text.c_str(), "strCrCheat;strCCLives=3;strCCLevel=12;");

  CConfiguration restored(host);
  restored.ParseSettingsText(text.c_str());
  EXPECT_TRUE(restored.IsRemoved("Cheat"));
  EXPECT_EQ(restored.GetInt("Lives", 0), 3);
  EXPECT_EQ(restored.GetInt("Level", 0), 12);
  MYSTR again;
  restored.BuildSettingsText(again);
  EXPECT_STREQ(again.c_str(), text.c_str());

  CConfiguration other(host);
  // An item without a known mark, such as junk, or without an equals sign, such as strCCNoValue,
  // is passed over and the items after it are still read.
  other.ParseSettingsText("strCCMouseSpeed=1.5;junk;strCCNoValue;strCCa=b=4;");
  EXPECT_STREQ(other.GetString("MouseSpeed"), "1");  // restored as an integer
  EXPECT_EQ(other.GetString("NoValue"), nullptr);
  EXPECT_EQ(other.GetInt("a", 0), 4);  // name to the first '=', value after the last
}

// Save data and game code must not be able to add a line of their own to the ini file (a
// planted "RecordFile" line deletes a file at the next start).
TEST_F(SettingsTest, NamesAndValuesThatWouldAddIniLinesAreRefused) {
  dir.Write("main.ini", "Lives 1\r\n");
  test::ScopedLogCapture log;
  CConfiguration config(host);
  struct Case {
    const char* name;
    const char* value;
  };
  // A name may not be null or empty, nor hold a blank, a control character, an equals sign or a
  // semicolon. A value may not hold control characters, which here include 0x7F.
  const Case refused[] = {
      {"A\r\nRecordFile", "1"}, {"B\nRecordFile", "1"},
      {"C\rRecordFile", "1"},   {"RecordFile victim", "1"},
      {"Tab\tKey", "1"},        {"Eq=Key", "1"},
      {"Semi;Colon", "1"},      {"", "1"},
      {nullptr, "1"},           {"Title", "x\r\nRecordFile y"},
      {"Title", "x\ny"},        {"Bell", "a\x07"},
      {"Del", "\x7f"},
  };
  // Rows with a bad value have an acceptable name. There SetInt does store 1, and Remove has to
  // take it out again for the count below to be 0.
  for (const Case& c : refused) {
    EXPECT_FALSE(config.SetString(c.name, c.value)) << (c.name ? c.name : "null");
    config.SetInt(c.name, 1);
    config.Remove(c.name);
  }
  EXPECT_EQ(config.GetSettingCount(), 0u);
  EXPECT_TRUE(log.Contains("refused"));
  // The same names arriving in save data.
  config.ParseSettingsText("strCCA\r\nRecordFile=5;strCCRecordFile victim=1;strCrB\nRecordFile;strCCok=2;");
  // Values are freer than names: blanks, an equals sign and bytes above 0x7F are accepted and
  // reach the file unchanged.
  EXPECT_TRUE(config.SetString("Name", "Zo\xEB, with blanks = fine"));
  ASSERT_TRUE(config.SaveToIni());
  EXPECT_EQ(test::ReadFileText(host.ini), "Lives 1\r\nok 2\r\nName Zo\xEB, with blanks = fine\r\n");
  // Names are mirrored into the host's variables as well, so a refused one must not have slipped
  // in there either.
  for (const auto& [name, value] : host.vars)
    EXPECT_EQ(name.find_first_of("\r\n "), std::string::npos) << name;

  // A ';' in a value cannot add items to the save-data text.
  EXPECT_TRUE(config.SetString("Title", "7;strCCRecordFile=5;strCrok"));
  MYSTR text;
  config.BuildSettingsText(text);
  CConfiguration restored(host);
  restored.ParseSettingsText(text.c_str());
  EXPECT_EQ(restored.GetInt("Title", 0), 7);
  EXPECT_EQ(restored.GetString("RecordFile"), nullptr);
  EXPECT_FALSE(restored.IsRemoved("ok"));
}

TEST_F(SettingsTest, SettingsFileIsCreatedWithItsSkeletonAndNeverLosesBindings) {
  CConfigurationWintel config(host);
  const std::string cfg = dir.File("Velmor.cfg");
  ASSERT_TRUE(config.WriteDefaultSettingsFile());
  EXPECT_EQ(test::ReadFileText(cfg), "<Settings>\n<Controls>\n</Controls>\n</Settings>\n");

  const std::string withBindings =
      "<Settings>\n<Controls>\nFire=hold(kb,f);\nMenus={Back=tap(kb,esc);};\n</Controls>\n</Settings>\n";
  // SaveAll also runs the step that creates the settings file. With the file already there, it has
  // to leave the user's bindings byte for byte as they were.
  dir.Write("Velmor.cfg", withBindings);
  dir.Write("main.ini", "Lives 1\r\n");
  config.SetInt("Lives", 2);
  EXPECT_TRUE(config.SaveAll());
  EXPECT_EQ(test::ReadFileText(cfg), withBindings);
  EXPECT_EQ(test::ReadFileText(host.ini), "Lives 2\r\n");

  ZSysInput input;
  input.AddDevice(std::make_unique<ZKeyboardDevice>());
  ZActionManager manager(false);
  // ReadSettings loads the bindings into the manager this global points to. It is reset straight
  // after the call because the manager is a local object.
  g_pActionManager = &manager;
  config.ReadSettings();
  g_pActionManager = nullptr;
  EXPECT_NE(manager.FindAction("Fire"), nullptr);
  // Back stands inside the Menus group in the file but is found by its own name.
  EXPECT_NE(manager.FindAction("Back"), nullptr);
  EXPECT_EQ(manager.FindAction("Fire")->m_iControl, 33);

  // A manager created later (the next scene) loads the bindings as well.
  ZActionManager nextScene;
  // Cleared only after nextScene is built, so what is found below was loaded by its constructor.
  // Pause is not in the file, which shows that user bindings do not displace the other actions.
  ZActionManager::SetUserBindingFile(nullptr);
  EXPECT_NE(nextScene.FindAction("Fire"), nullptr);
  EXPECT_NE(nextScene.FindAction("Pause"), nullptr);
}

TEST_F(SettingsTest, SaveAllRunsEveryStepAndReportsAnyFailure) {
  CConfigurationWintel config(host);
  // The ini step fails here, yet the video step has run and the settings file exists, so one
  // failure does not cut the sequence short.
  EXPECT_FALSE(config.SaveAll());  // no ini file
  EXPECT_EQ(host.videoWrites, 1);
  EXPECT_TRUE(os::FileExists(dir.File("Velmor.cfg").c_str()));

  dir.Write("main.ini", "");
  host.videoResult = false;
  EXPECT_FALSE(config.SaveAll());
  host.videoResult = true;
  host.settings = "";
  EXPECT_FALSE(config.SaveAll());
  host.settings = "Velmor.cfg";
  EXPECT_TRUE(config.SaveAll());
  // One video write for each of the four SaveAll calls, the three failed ones included.
  EXPECT_EQ(host.videoWrites, 4);
}

TEST_F(SettingsTest, HostSettingsSoundKeysAndTerminator) {
  CConfigurationWintel config(host);
  EXPECT_STREQ(config.GetLineTerminator().c_str(), "\r\n");
  EXPECT_STREQ(CConfiguration(host).GetLineTerminator().c_str(), "\n");
  // Both variables must be set before ReadSettings, which copies them into the configuration
  // object.
  host.vars["UseEAX"] = "0";
  host.vars["NumSoundBuffers"] = "32";
  config.ReadSettings();
  EXPECT_FALSE(config.IsEAXEnabled());
  EXPECT_EQ(config.GetNumSoundBuffers(), 32);
  config.SetNumSoundBuffers(8);
  EXPECT_EQ(host.vars["NumSoundBuffers"], "8");
  EXPECT_FALSE(config.GetUseEAX());
  EXPECT_TRUE(config.IsMouseCaptured());
  // No ReadSettings follows, so IsMouseCaptured has to look the variable up at the time of the
  // call.
  host.vars["UseGameController"] = "";
  EXPECT_FALSE(config.IsMouseCaptured());
}

}  // namespace
}  // namespace vq
