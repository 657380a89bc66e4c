/*
 * Checks how ini variables become a filled ZIniOptions. The text passes through ParseIniText into
 * a CGlobalCom store and from there through ReadIniVariables, which applies defaults, limits, path
 * rules and the effects one key has on another. Read wraps these steps for every test and starts
 * from an empty store each time, so several texts can be tried in one test.
 */
#include "engine/system/config/ZIniOptions.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/system/config/ZIniFile.h"
#include "engine/zstdlib/containers/CGlobalCom.h"
#include "tests/support/VqTestSupport.h"

namespace vq {
namespace {

class ZIniOptionsTest : public ::testing::Test {
 protected:
  // Backs the store declared next and therefore has to come first.
  std::vector<std::uint8_t> buffer = std::vector<std::uint8_t>(CGlobalCom::kGlobalCapacity);
  CGlobalCom vars{buffer.data(), CGlobalCom::kGlobalCapacity};
  // The documents folder and the name used below it. The name also gives the default settings
  // file, Velmor.cfg, and the folder replaces %USERPROFILE% in ConfigFile.
  ZIniEnvironment env{"/home/u/Documents", "Velmor"};

  ZIniOptions Read(const char* ini) {
    // Without this, keys from an earlier Read in the same test would still be present and hide the
    // defaults.
    vars.Clear();
    ParseIniText(ini, vars);
    ZIniOptions o;
    ReadIniVariables(vars, o, env);
    return o;
  }
};

TEST_F(ZIniOptionsTest, DefaultsWithoutKeys) {
  ZIniOptions o = Read("");
  EXPECT_TRUE(o.fullScreen);
  EXPECT_EQ(o.width, 640);
  EXPECT_EQ(o.height, 480);
  EXPECT_EQ(o.shadowDetail, 2);
  EXPECT_EQ(o.heroControlMode, -1);
  EXPECT_STREQ(o.configFile.c_str(), "Velmor.cfg");
  EXPECT_STREQ(o.scenesPath.c_str(), "SCENES");
  EXPECT_STREQ(o.textureExtension.c_str(), "_pc");
  EXPECT_STREQ(o.autoDumpName.c_str(), "pic0001.tga");
  EXPECT_TRUE(o.captureMouse);
  EXPECT_TRUE(o.stitchingEnabled);
  EXPECT_TRUE(o.bloodEnabled);
  EXPECT_TRUE(o.framePacing);
  EXPECT_EQ(o.startUpperX, -1);
}

TEST_F(ZIniOptionsTest, SampleFile) {
  std::string text = test::ReadFileText(test::SourceDir() + "/tests/engine/system/data/sample.ini");
  ZIniOptions o = Read(text.c_str());
  EXPECT_FALSE(o.fullScreen);
  EXPECT_EQ(o.width, 1280);  // the later line replaces the earlier one
  EXPECT_EQ(o.height, 720);
  EXPECT_EQ(o.shadowDetail, 2);  // 7 clamped
  EXPECT_EQ(o.textureResolution, 0);  // -1 clamped
  EXPECT_STREQ(o.defaultScene.c_str(), "Scenes\\Intro");
  EXPECT_FLOAT_EQ(o.autoExit, 2.5f);
  EXPECT_EQ(o.startUpperX, 10);
  EXPECT_EQ(o.startUpperY, 20);
  EXPECT_TRUE(o.packingEnabled);
  EXPECT_STREQ(o.packFolder.c_str(), "C:\\out\\xbox\\");
}

// The demo's own ini file, as velmor reads it from demo/.
TEST_F(ZIniOptionsTest, DemoIniFile) {
  std::string text = test::ReadFileText(test::SourceDir() + "/demo/main.ini");
  ZIniOptions o = Read(text.c_str());
  EXPECT_FALSE(o.fullScreen);
  EXPECT_EQ(o.width, 800);
  EXPECT_EQ(o.height, 600);
  EXPECT_EQ(o.shadowDetail, 2);
  EXPECT_STREQ(o.defaultScene.c_str(), "Demo");
  EXPECT_GT(o.autoExit, 0.0f);  // the demo ends by itself
}

TEST_F(ZIniOptionsTest, Conversions) {
  struct Case { const char* ini; int width, height; bool fullScreen; bool stitching; };
  // A resolution counts only as a whole: "800x" has a readable width, but both defaults stay. A
  // minus sign before the width is dropped. Window and DisableStitch act when they stand alone or
  // have a value other than 0, and 0 is the same as leaving them out.
  const Case cases[] = {
      {"Resolution 800x600", 800, 600, true, true},
      {"Resolution -800x600", 800, 600, true, true},
      {"Resolution 800", 640, 480, true, true},   // malformed: defaults kept
      {"Resolution x", 640, 480, true, true},
      {"Resolution 800x", 640, 480, true, true},
      {"window", 640, 480, false, true},
      {"WINDOW 1", 640, 480, false, true},
      {"Window 0", 640, 480, true, true},
      {"DisableStitch", 640, 480, true, false},
      {"DisableStitch 0", 640, 480, true, true},
      {"DisableStitch 1", 640, 480, true, false},
  };
  for (const Case& c : cases) {
    ZIniOptions o = Read(c.ini);
    EXPECT_EQ(o.width, c.width) << c.ini;
    EXPECT_EQ(o.height, c.height) << c.ini;
    EXPECT_EQ(o.fullScreen, c.fullScreen) << c.ini;
    EXPECT_EQ(o.stitchingEnabled, c.stitching) << c.ini;
  }
  // Out of range values go to the nearest limit, 9 to 3 here and -3 to 0 in the next check. The
  // one TextureResolution key also sets textureResolution2.
  EXPECT_EQ(Read("TextureResolution 9").textureResolution2, 3);
  EXPECT_EQ(Read("ShadowDetail -3").shadowDetail, 0);
  EXPECT_EQ(Read("CaptureMouse 0").captureMouse, false);
  // Any run of blanks and commas separates the two numbers.
  EXPECT_EQ(Read("StartUpperPos -5 ,, 7").startUpperY, 7);
  EXPECT_FALSE(Read("DisableFramePacing").framePacing);  // a flag: present is enough
  EXPECT_FALSE(Read("DisableFramePacing 0").framePacing);
}

// Numbers from the file are read without overflow: what does not fit is held at the 32-bit
// limits, and a resolution outside 1 to kIniMaxResolution never reaches the window.
TEST_F(ZIniOptionsTest, NumbersAreBoundedInsteadOfOverflowing) {
  struct Size {
    const char* ini;
    int width, height;
  };
  // 16384 is the largest side accepted and 16385 is refused. -2147483648 has no positive
  // counterpart in 32 bits, so dropping its sign must not overflow. 4294967296 would become 0 if
  // cut to 32 bits. A minus sign is accepted before the width only, so 800x-600 fails. One bad
  // side puts both back to the defaults.
  const Size sizes[] = {
      {"Resolution 1x1", 1, 1},
      {"Resolution 16384x16384", 16384, 16384},
      {"Resolution -2147483648x768", 640, 480},
      {"Resolution 99999999999x768", 640, 480},
      {"Resolution 1024x4294967296", 640, 480},
      {"Resolution 16385x600", 640, 480},
      {"Resolution 0x0", 640, 480},
      {"Resolution 800x-600", 640, 480},
  };
  for (const Size& c : sizes) {
    test::ScopedLogCapture log;
    ZIniOptions o = Read(c.ini);
    EXPECT_EQ(o.width, c.width) << c.ini;
    EXPECT_EQ(o.height, c.height) << c.ini;
    // The width 640 doubles as the mark of a refused row, since no accepted row uses it. A refusal
    // must be logged, and a good resolution must not be.
    EXPECT_EQ(log.Contains("Resolution"), c.width == 640) << c.ini;
  }
  struct Int {
    const char* ini;
    // A pointer to member, so one table can check different fields of the options.
    std::int32_t ZIniOptions::*field;
    std::int32_t expected;
  };
  // 4294967297 is 2^32 + 1 and would turn into 1 if cut to 32 bits. It is held at 2147483647 first
  // and then clamped to 2. HeroControlMode and StartUpperPos have no range of their own, so they
  // show the 32-bit limits directly. Text after the digits is ignored, so "32bits" reads as 32.
  const Int ints[] = {
      {"ShadowDetail 4294967297", &ZIniOptions::shadowDetail, 2},
      {"ShadowDetail -99999999999", &ZIniOptions::shadowDetail, 0},
      {"TextureResolution 99999999999", &ZIniOptions::textureResolution, 3},
      {"HeroControlMode 99999999999", &ZIniOptions::heroControlMode, 2147483647},
      {"HeroControlMode -99999999999", &ZIniOptions::heroControlMode, -2147483647 - 1},
      {"ColorDepth 32bits", &ZIniOptions::colorDepth, 32},
      {"StartUpperPos 99999999999, -99999999999", &ZIniOptions::startUpperX, 2147483647},
      {"StartUpperPos 99999999999, -99999999999", &ZIniOptions::startUpperY, -2147483647 - 1},
  };
  for (const Int& c : ints) EXPECT_EQ(Read(c.ini).*c.field, c.expected) << c.ini;
  EXPECT_TRUE(Read("CaptureMouse 4294967296").captureMouse);  // not 0 once cut to 32 bits
  // 4294967296 has only zeros in its low 32 bits; cut down, it would read as "Window 0" and select
  // full screen.
  EXPECT_FALSE(Read("Window 4294967296").fullScreen);
  EXPECT_FALSE(Read("DisableStitch 4294967296").stitchingEnabled);
  struct Seconds {
    const char* ini;
    float expected;
  };
  // Unlike the integers, a time that is not finite or too large is not held at a limit but becomes
  // 0. Negative times pass through.
  const Seconds seconds[] = {{"AutoExit 2.5", 2.5f}, {"AutoExit -1", -1.0f},  {"AutoExit nan", 0.0f},
                             {"AutoExit inf", 0.0f}, {"AutoExit 1e30", 0.0f}, {"AutoExit 2097152", 0.0f}};
  for (const Seconds& c : seconds) EXPECT_EQ(Read(c.ini).autoExit, c.expected) << c.ini;
}

TEST_F(ZIniOptionsTest, PathsAndViewerModes) {
  // Slashes are turned into backslashes and the folder Final is appended. RawProjectPath, next,
  // adds no folder and does not double a backslash already at the end.
  ZIniOptions o = Read("ProjectPath C:/Game/Data");
  EXPECT_STREQ(o.projectPath.c_str(), "C:\\Game\\Data\\Final\\");
  o = Read("RawProjectPath C:/Raw\\");
  EXPECT_STREQ(o.projectPath.c_str(), "C:\\Raw\\");
  EXPECT_TRUE(o.rawProjectPath);
  // ProjectFile selects viewer mode 2 and clears the default scene, although that key is set as
  // well. A quoted value ends at its closing quote, so "extra" is dropped, and the slashes in it
  // are kept.
  o = Read("DefaultScene Intro\r\nProjectFile \"C:/p/x.prj\" extra");
  EXPECT_EQ(o.viewerMode, 2);
  EXPECT_STREQ(o.defaultScene.c_str(), "");
  EXPECT_STREQ(o.projectFile.c_str(), "C:/p/x.prj");
  EXPECT_EQ(Read("AnimFile a").viewerMode, 3);
  EXPECT_EQ(Read("CharacterViewer\r\nViewer").viewerMode, 2);
  EXPECT_STREQ(Read("DefaultScene \"Quoted\"").defaultScene.c_str(), "Quoted");
  // A single quote mark has no partner, so it is kept as text.
  EXPECT_STREQ(Read("DefaultScene \"").defaultScene.c_str(), "\"");
}

TEST_F(ZIniOptionsTest, ConfigFileInTheDocumentsFolder) {
  struct Case { const char* value; const char* expected; };
  // %USERPROFILE% becomes the documents folder followed by the name from env. The separators right
  // after it, in any number and of either kind, shrink to one backslash. Other variables are left
  // as they are written.
  const Case cases[] = {
      {"%USERPROFILE%/x.cfg", "/home/u/Documents\\Velmor\\x.cfg"},
      {"%USERPROFILE%\\\\/x.cfg", "/home/u/Documents\\Velmor\\x.cfg"},
      {"%FOO%x.cfg", "%FOO%x.cfg"},
      {"%USERPROFILEx.cfg", "%USERPROFILEx.cfg"},  // no closing '%': a plain name
      {"plain.cfg", "plain.cfg"},
  };
  for (const Case& c : cases) {
    std::string ini = std::string("ConfigFile ") + c.value;
    EXPECT_STREQ(Read(ini.c_str()).configFile.c_str(), c.expected) << c.value;
  }
}

TEST_F(ZIniOptionsTest, PackLayer) {
  // Packing overrides SimpleRepack: with both keys present the flag ends up off, while alone, as
  // in the next text, it stays on.
  ZIniOptions o = Read("SimpleRepack\r\nPackXenon out");
  EXPECT_FALSE(o.simpleRepack);
  EXPECT_TRUE(o.packingEnabled);
  o = Read("SimpleRepack");
  EXPECT_TRUE(o.simpleRepack);
  EXPECT_FALSE(o.packingEnabled);
  o = Read("PackXBOX out");  // the same variable as PackXBox
  EXPECT_STREQ(o.packFolder.c_str(), "out\\");
  // Opened just before the conflicting text is read. A load filter cannot be combined with a raw
  // project path, so it is emptied and the log names the key; on its own it is kept, as the last
  // check shows.
  test::ScopedLogCapture log;
  o = Read("RawProjectPath raw\r\nLoadFilter *.tex");
  EXPECT_STREQ(o.loadFilter.c_str(), "");
  EXPECT_TRUE(log.Contains("LoadFilter"));
  EXPECT_STREQ(Read("LoadFilter *.tex").loadFilter.c_str(), "*.tex");
}

}  // namespace
}  // namespace vq
