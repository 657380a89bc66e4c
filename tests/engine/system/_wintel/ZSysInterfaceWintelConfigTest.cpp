/*
 * Takes video options on a round trip: a command line picks an ini, its keys fill the system
 * interface's fields, and changed fields go back to that ini. Command line, read, then write is
 * the order needed. CGlobalCom is shared by the whole process, so it is cleared around each test.
 */
#include <gtest/gtest.h>

#include <string>

#include "engine/system/_wintel/ZSysInterfaceWintel.h"
#include "engine/zstdlib/containers/CGlobalCom.h"
#include "platform/os/OsFile.h"
#include "tests/support/VqTestSupport.h"

namespace vq {
namespace {

class ZSysInterfaceWintelConfigTest : public ::testing::Test {
 protected:
  void SetUp() override { CGlobalCom::Global().Clear(); }
  void TearDown() override { CGlobalCom::Global().Clear(); }
  test::TempDir dir;
};

TEST_F(ZSysInterfaceWintelConfigTest, HostKeysFillTheFieldsAndVideoOptionsGoBackToTheIniInUse) {
  std::string ini = dir.Write("cfg/Engine.ini",
                              "// comment kept\r\n"
                              "Resolution 800x600\r\n"
                              "window\r\n"
                              "ShadowDetail 7\r\n"
                              "DrawDll Headless\r\n"
                              "TextureResolution -1\r\n"
                              "Other value\r\n");
  ZSysInterfaceWintel sys(nullptr, false);
  ASSERT_TRUE(sys.ProcessCommandLine(("-D Fast -i " + ini + " -o x").c_str()));
  sys.ReadIniVariables();
  EXPECT_EQ(sys.m_iWidth, 800);
  EXPECT_EQ(sys.m_iHeight, 600);
  EXPECT_FALSE(sys.m_bFullScreen);
  // Out-of-range values are clamped on reading: 7 drops to 2, and -1 below rises to 0.
  EXPECT_EQ(sys.m_iShadowDetail, 2);
  EXPECT_EQ(sys.m_iTextureResolution, 0);

  sys.m_iWidth = 1024;
  sys.m_iHeight = 768;
  sys.m_bFullScreen = true;
  ASSERT_TRUE(sys.WriteVideoOptions());
  // Known keys change in place and unknown lines stay put. The bare "window" line goes because
  // full screen is now on, and ColorDepth, absent before, is appended.
  EXPECT_EQ(test::ReadFileText(ini),
            "// comment kept\r\n"
            "Resolution 1024x768\r\n"
            "ShadowDetail 2\r\n"
            "DrawDll Headless\r\n"
            "TextureResolution 0\r\n"
            "Other value\r\n"
            "ColorDepth 0\r\n");
  EXPECT_FALSE(os::FileExists(dir.File("main.ini").c_str()));
}

TEST_F(ZSysInterfaceWintelConfigTest, DisabledOptionsOrNoIniWriteNothing) {
  test::ScopedLogCapture log;
  std::string original = "DisableOptions\r\nWindow\r\n";
  std::string ini = dir.Write("main.ini", original);
  ZSysInterfaceWintel sys(nullptr, false);
  ASSERT_TRUE(sys.ProcessCommandLine(("@" + ini).c_str()));
  sys.ReadIniVariables();
  // Without DisableOptions this change would remove the "Window" line, so an identical file proves
  // nothing was written.
  sys.m_bFullScreen = true;
  // A disabled write still reports success.
  EXPECT_TRUE(sys.WriteVideoOptions());
  EXPECT_EQ(test::ReadFileText(ini), original);

  CGlobalCom::Global().Clear();
  // "-i" without a name leaves no ini to write to, hence the failure.
  ASSERT_TRUE(sys.ProcessCommandLine("-i"));
  EXPECT_FALSE(sys.WriteVideoOptions());
}

}  // namespace
}  // namespace vq
