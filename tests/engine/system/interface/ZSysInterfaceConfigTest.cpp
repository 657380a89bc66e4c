/*
 * Checks how ZSysInterfacePack gets its settings. The command line names an ini file,
 * ReadIniVariables then loads its keys into fields and into the variable table, and variables can
 * also be set and deleted directly. That table is the process-wide CGlobalCom, so the fixture
 * clears it around each test.
 */
#include <gtest/gtest.h>

#include <string>

#include "engine/system/interface/ZSysInterfacePack.h"
#include "engine/zstdlib/containers/CGlobalCom.h"
#include "tests/support/VqTestSupport.h"

namespace vq {
namespace {

class ZSysInterfaceConfigTest : public ::testing::Test {
 protected:
  void SetUp() override { CGlobalCom::Global().Clear(); }
  void TearDown() override { CGlobalCom::Global().Clear(); }
  test::TempDir dir;
};

TEST_F(ZSysInterfaceConfigTest, CommandLineNamesTheIniFileWhoseKeysFillTheFields) {
  std::string ini = dir.Write("My Game/engine.ini",
                              "DefaultScene \"Scenes\\Intro\"\r\n"
                              "AutoExit 2.5\r\n"
                              "HeroControlMode 3\r\n"
                              "PackPC C:/out\r\n"
                              "ScenesPath LEVELS\r\n");
  ZSysInterfacePack sys(nullptr);
  // The quotes keep the space in "My Game" inside the file name.
  ASSERT_TRUE(sys.ProcessCommandLine(("-o x @\"" + ini + "\"").c_str()));
  EXPECT_STREQ(sys.GetIniFileName(), ini.c_str());
  sys.ReadIniVariables();
  EXPECT_FLOAT_EQ(sys.m_fAutoExit, 2.5f);
  EXPECT_STREQ(sys.GetDefaultScene(), "Scenes\\Intro");
  EXPECT_EQ(sys.m_iHeroControlMode, 3);
  EXPECT_TRUE(sys.IsPackingEnabled());
  // C:/out gains backslashes and a closing one.
  EXPECT_STREQ(sys.GetPackFolder(), "C:\\out\\");
  const char* text = nullptr;
  // Stored as ScenesPath and found as SCENESPATH: lookup ignores case.
  ASSERT_TRUE(sys.GetVariable("SCENESPATH", &text));
  EXPECT_STREQ(text, "LEVELS");
}

TEST_F(ZSysInterfaceConfigTest, VariablesSetDeleteAndLookup) {
  ZSysInterfacePack sys(nullptr);
  sys.SetVariable("Window", "1");
  EXPECT_TRUE(sys.GetVariable("window"));
  EXPECT_TRUE(sys.DeleteVariable("WINDOW"));
  EXPECT_FALSE(sys.GetVariable("Window"));
  EXPECT_FALSE(sys.DeleteVariable("Window"));
}

TEST_F(ZSysInterfaceConfigTest, MissingIniNameOrFileKeepsDefaults) {
  test::ScopedLogCapture log;
  ZSysInterfacePack sys(nullptr);
  ASSERT_TRUE(sys.ProcessCommandLine("-i"));
  // A bare -i is still accepted; it leaves the name empty and logs a message.
  EXPECT_STREQ(sys.GetIniFileName(), "");
  ASSERT_TRUE(sys.ProcessCommandLine(("-i " + dir.File("absent.ini")).c_str()));
  sys.ReadIniVariables();
  // -1 means that no key has set the mode.
  EXPECT_EQ(sys.m_iHeroControlMode, -1);
  EXPECT_FALSE(sys.IsPackingEnabled());
  EXPECT_TRUE(log.Contains("without a file name"));
  EXPECT_TRUE(log.Contains("could not be read"));
}

}  // namespace
}  // namespace vq
