/*
 * Covers both directions of ini handling: text parsed into a CGlobalCom variable store, and video
 * options written back into an existing file. ParseIniText works on text in memory and ReadIniFile
 * fetches that text from disk first. Likewise RewriteVideoOptions builds the new text in a
 * caller's buffer, while WriteVideoOptions replaces the file and keeps the old one on failure.
 */
#include "engine/system/config/ZIniFile.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/zstdlib/containers/CGlobalCom.h"
#include "platform/os/OsFile.h"
#include "tests/support/VqTestSupport.h"

namespace vq {
namespace {

class ZIniFileTest : public ::testing::Test {
 protected:
  // Must be declared before vars, which takes a pointer to this memory when it is built. Resizing
  // the vector later would leave the store with a stale pointer.
  std::vector<std::uint8_t> buffer = std::vector<std::uint8_t>(CGlobalCom::kGlobalCapacity);
  CGlobalCom vars{buffer.data(), CGlobalCom::kGlobalCapacity};
  const char* Value(const char* name) { return vars.GetString(name); }
};

TEST_F(ZIniFileTest, LineForms) {
  // Line ends may be CR LF, LF or a lone CR, so "Dup 1" and "dup 2" are two lines. The name ends
  // at the first blank, tab or equals sign, and blanks around the value are trimmed. A slash in
  // the name makes the line a comment, even after other characters as in x/Comment3.
  std::string text =
      "Window\r\n"
      "Resolution   800x600  \r\n"
      "DrawDll=vq.dll\n"
      "  Indented = spaced value \t\r\n"
      "//Comment 1\r\n"
      " /Comment2 2\r\n"
      "x/Comment3\r\n"
      "=\r\n"
      "Key=a=b\r\n"
      "\r\n\r\n\n"
      "Dup 1\rdup 2\r"
      "Tabbed\tvalue";
  ParseIniText(text.c_str(), vars);
  EXPECT_STREQ(Value("Window"), "");
  EXPECT_STREQ(Value("resolution"), "800x600");
  EXPECT_STREQ(Value("DRAWDLL"), "vq.dll");
  EXPECT_STREQ(Value("Indented"), "spaced value");
  EXPECT_EQ(Value("//Comment"), nullptr);
  EXPECT_EQ(Value("/Comment2"), nullptr);
  EXPECT_EQ(Value("x/Comment3"), nullptr);
  EXPECT_STREQ(Value("Key"), "a=b");  // only the first '=' is a blank
  EXPECT_STREQ(Value("Dup"), "2");    // later lines replace, names are case-blind
  EXPECT_STREQ(Value("Tabbed"), "value");
  // Window, Resolution, DrawDll, Indented, Key, Dup and Tabbed. The line with only an equals sign,
  // the empty lines and the comments add nothing.
  EXPECT_EQ(vars.LiveCount(), 7u);
}

TEST_F(ZIniFileTest, OverLongLinesAreSkipped) {
  test::ScopedLogCapture log;
  // "K510 " has five characters, so this line is exactly kIniMaxLine long and the next one is one
  // character longer. The limit itself is still accepted.
  std::string fits = "K510 " + std::string(kIniMaxLine - 5, 'v');
  std::string tooLong = "K511 " + std::string(kIniMaxLine - 4, 'v');
  std::string text = fits + "\r\n" + tooLong + "   \r\nAfter 1\r\n";
  ParseIniText(text.c_str(), vars);
  ASSERT_NE(Value("K510"), nullptr);
  EXPECT_EQ(std::string(Value("K510")).size(), kIniMaxLine - 5);
  EXPECT_EQ(Value("K511"), nullptr);
  // Skipping has to go on to the end of the long line, so that its tail is not read as a line of
  // its own and the next line is read normally.
  EXPECT_STREQ(Value("After"), "1");
  EXPECT_TRUE(log.Contains("skipped"));
}

TEST_F(ZIniFileTest, MissingFileLeavesTheStoreEmpty) {
  test::ScopedLogCapture log;
  EXPECT_FALSE(ReadIniFile("no/such/file.ini", vars));
  EXPECT_FALSE(ReadIniFile("", vars));
  EXPECT_EQ(vars.LiveCount(), 0u);
  EXPECT_TRUE(log.Contains("could not be read"));
  // A pointer that is neither null nor valid, to prove that a failed read sets it to null instead
  // of leaving it alone.
  char* text = reinterpret_cast<char*>(1);
  EXPECT_EQ(ReadWholeFile("no/such/file.ini", text), 0u);
  EXPECT_EQ(text, nullptr);
}

TEST_F(ZIniFileTest, ReadsAFileFoundCaseBlind) {
  test::TempDir dir;
  // The file differs in case from the name asked for below, which matters where the file system
  // tells the two apart.
  dir.Write("Main.INI", "ShadowDetail 1\r\n");
  EXPECT_TRUE(ReadIniFile(dir.File("main.ini").c_str(), vars));
  EXPECT_STREQ(Value("shadowdetail"), "1");
}

// The values the expected texts and golden files are built on; tests change only fullScreen.
ZVideoOptions Windowed() {
  ZVideoOptions o;
  o.fullScreen = false;
  o.width = 800;
  o.height = 600;
  o.drawDll = "Vq";
  o.colorDepth = 32;
  o.shadowDetail = 2;
  o.textureResolution = 1;
  return o;
}

TEST(WriteVideoOptionsTest, GoldenFiles) {
  const std::string data = test::SourceDir() + "/tests/engine/system/data/";
  const std::string input = test::ReadFileText(data + "video_options.ini");
  struct Case { bool fullScreen; const char* golden; };
  for (Case c : {Case{false, "video_options_windowed.golden"}, Case{true, "video_options_fullscreen.golden"}}) {
    test::TempDir dir;
    std::string ini = dir.Write("main.ini", input);
    ZVideoOptions o = Windowed();
    o.fullScreen = c.fullScreen;
    ASSERT_TRUE(WriteVideoOptions(ini.c_str(), o, false));
    std::string got = test::ReadFileText(ini);
    EXPECT_EQ(got, test::ReadFileText(data + c.golden)) << c.golden;
    // Exactly one "Window" line when windowed, none in full screen ("Windowed" is another key).
    std::size_t windowLines = 0;
    // Steps through the text one line at a time. end is one past the line feed, or the size of the
    // text when the last line has none, so the loop always moves on and stops.
    for (std::size_t p = 0; p < got.size();) {
      std::size_t end = got.find('\n', p);
      end = end == std::string::npos ? got.size() : end + 1;
      if (IniLineHasKey(got.data() + p, end - p, "Window")) ++windowLines;
      p = end;
    }
    EXPECT_EQ(windowLines, c.fullScreen ? 0u : 1u);
    // The new text goes through a temporary file next to the ini file, which must be gone after
    // success.
    EXPECT_FALSE(os::FileExists((ini + ".tmp~").c_str()));
  }
}

TEST(WriteVideoOptionsTest, LineEndsAndWholeKeys) {
  struct Case { const char* in; const char* out; bool fullScreen = false; };
  // A video option already in the text is replaced where it stands, as ColorDepth in the first
  // row. The ones not found are appended in a fixed order: Window, Resolution, DrawDll,
  // ColorDepth, ShadowDetail, TextureResolution. In full screen no Window line is added, and the
  // last row loses both of its old ones, with or without a value.
  const Case cases[] = {
      // Line feeds only: old lines keep theirs, new lines get "\r\n".
      {"A 1\nColorDepth 16\nB 2\n",
       "A 1\nColorDepth 32\r\nB 2\nWindow\r\nResolution 800x600\r\nDrawDll Vq\r\nShadowDetail 2\r\n"
       "TextureResolution 1\r\n"},
      // Carriage returns only: lines end after each one; the last copied line gets "\r\n".
      {"A 1\rB 2",
       "A 1\rB 2\r\nWindow\r\nResolution 800x600\r\nDrawDll Vq\r\nColorDepth 32\r\nShadowDetail 2\r\n"
       "TextureResolution 1\r\n"},
      {"",
       "Window\r\nResolution 800x600\r\nDrawDll Vq\r\nColorDepth 32\r\nShadowDetail 2\r\nTextureResolution 1\r\n"},
      // Keys are whole words after leading blanks, as the parser reads them: longer keys
      // that begin with a video key are other options and stay.
      {"WindowTitle Velmor\r\nResolutionScale 2\r\n\tWINDOW=1\r\n  Resolution 1x1\r\n",
       "WindowTitle Velmor\r\nResolutionScale 2\r\nWindow\r\nResolution 800x600\r\nDrawDll Vq\r\n"
       "ColorDepth 32\r\nShadowDetail 2\r\nTextureResolution 1\r\n"},
      {"WindowTitle Velmor\r\n  Window\r\nResolutionScale 2\r\nwindow=0\r\n",
       "WindowTitle Velmor\r\nResolutionScale 2\r\nResolution 800x600\r\nDrawDll Vq\r\nColorDepth 32\r\n"
       "ShadowDetail 2\r\nTextureResolution 1\r\n",
       true},
  };
  for (const Case& c : cases) {
    std::string in = c.in;
    ZVideoOptions o = Windowed();
    o.fullScreen = c.fullScreen;
    // With no buffer the call only returns the size needed. The second call must get the same
    // input and options, since it fills a buffer of exactly that size. The size counts no
    // terminating zero.
    std::uint64_t n = RewriteVideoOptions(in.data(), in.size(), o, nullptr, 0);
    std::string out(n, '\0');
    EXPECT_EQ(RewriteVideoOptions(in.data(), in.size(), o, out.data(), n), n);
    EXPECT_EQ(out, c.out) << c.in;
  }
}

TEST(WriteVideoOptionsTest, FailuresKeepTheFile) {
  test::ScopedLogCapture log;
  test::TempDir dir;
  // One line with a video key and one without, so that a rewrite would alter the text.
  const std::string original = "Window\r\nKeep me\r\n";
  std::string ini = dir.Write("main.ini", original);
  // Options disabled: nothing written, success.
  EXPECT_TRUE(WriteVideoOptions(ini.c_str(), ZVideoOptions(), true));
  EXPECT_EQ(test::ReadFileText(ini), original);
  // No ini file in use, or a missing one.
  EXPECT_FALSE(WriteVideoOptions("", ZVideoOptions(), false));
  EXPECT_FALSE(WriteVideoOptions(dir.File("missing.ini").c_str(), ZVideoOptions(), false));
  EXPECT_FALSE(os::FileExists(dir.File("missing.ini").c_str()));
  // The new file cannot be written whole: the old file stays as it was.
  {
    // The line "Keep me" alone takes 9 bytes with its line end, so the new text cannot fit into 8
    // and the write breaks off. The block lifts the limit before the file is read back.
    test::ScopedFileSizeLimit limit(8);
    EXPECT_FALSE(WriteVideoOptions(ini.c_str(), ZVideoOptions(), false));
  }
  EXPECT_EQ(test::ReadFileText(ini), original);
  EXPECT_TRUE(log.Contains("unchanged"));
}

}  // namespace
}  // namespace vq
