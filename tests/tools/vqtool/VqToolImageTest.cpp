/*
 * Runs the tool's image commands as separate processes and checks their exit status and the files
 * they leave. Each test makes a small raw picture in its own temporary directory, encodes it to a
 * blob where one is needed, and passes that on to the command under test. Decoded pixels are
 * compared with the bitmap library's own conversion, and written image files are read by an
 * outside program. Bad input has to end in exit status 1.
 */
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "common/basic/ZMemory.h"
#include "engine/zstdlib/images/ZBitmap.h"
#include "tests/support/VqTestSupport.h"

namespace vq {
namespace {

int RunImage(const std::string& args, const std::string& stdoutFile = "/dev/null") {
  std::string cmd = std::string("'") + VQ_VQTOOL_PATH + "' image " + args + " > '" + stdoutFile + "' 2>/dev/null";
  // std::system returns a wait status and not the exit code, so it has to be unpacked. A process
  // that did not exit normally gives -1, which no test here expects.
  int status = std::system(cmd.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Writes four bytes per pixel, row by row, so 8 by 6 pixels make 192 bytes. Alpha is 0 where x + y
// is a multiple of 4 and 255 elsewhere. The file name is fixed, so a second call in the same
// directory replaces the first picture.
std::string RawImage(const test::TempDir& dir, int w, int h) {
  std::string bytes;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      bytes += static_cast<char>(x * 30);
      bytes += static_cast<char>(y * 30);
      bytes += static_cast<char>((x ^ y) * 20);
      bytes += static_cast<char>((x + y) % 4 ? 255 : 0);
    }
  return dir.Write("in.rgba", bytes);
}

TEST(VqToolImageTest, EncodeInfoDecodeRoundTrip) {
  test::TempDir dir;
  std::string raw = RawImage(dir, 8, 6);
  std::string blob = dir.File("tex.blob");
  ASSERT_EQ(RunImage("encode dxt1 '" + raw + "' 8 6 '" + blob + "' --mips"), 0);
  std::string info = dir.File("info.txt");
  ASSERT_EQ(RunImage("info '" + blob + "'", info), 0);
  std::string text = test::ReadFileText(info);
  EXPECT_EQ(text.rfind("DXT1 8x6 levels 3", 0), 0u) << text;
  // DXT1 stores each block of 4 by 4 pixels in 8 bytes. A level of 8 by 6 rounds up to 2 by 2
  // blocks, which is 32 bytes.
  EXPECT_NE(text.find("level 0: 8x6, 32 bytes"), std::string::npos) << text;

  // The tool's decode is the library's: the level converted to canonical RGBA bytes.
  std::string decoded = dir.File("out.rgba");
  ASSERT_EQ(RunImage("decode '" + blob + "' '" + decoded + "'"), 0);
  std::vector<std::uint8_t> bytes = test::ReadFileBytes(blob);
  ZBitmapDXT1 dxt;
  ASSERT_NE(dxt.Deserialize(bytes.data(), bytes.size()), nullptr);
  std::vector<std::uint32_t> expected(8 * 6);
  ZBitmapConvertRequest req;
  req.width = 8;
  req.height = 6;
  // The pitch is in bytes: 8 pixels of 4 bytes. With red in the lowest byte of each word, a
  // little-endian machine holds the result in the byte order R, G, B, A, the same as the decoded
  // file.
  req.pitch = 32;
  req.redMask = 0xFF;
  req.greenMask = 0xFF00;
  req.blueMask = 0xFF0000;
  req.alphaMask = 0xFF000000;
  req.dest = expected.data();
  ASSERT_TRUE(dxt.ConvertRect(req, 0));
  std::vector<std::uint8_t> got = test::ReadFileBytes(decoded);
  ASSERT_EQ(got.size(), expected.size() * 4);
  EXPECT_EQ(0, std::memcmp(got.data(), expected.data(), got.size()));
  // Transparent source pixels stay transparent.
  EXPECT_EQ(got[3], 0);
  // Byte 3 is the alpha of pixel (0, 0), where x + y is 0, and byte 7 that of pixel (1, 0), which
  // is opaque.
  EXPECT_EQ(got[7], 255);
}

TEST(VqToolImageTest, WritesImageFilesByExtension) {
  test::TempDir dir;
  std::string raw = RawImage(dir, 5, 4);
  std::string blob = dir.File("rgba.blob");
  ASSERT_EQ(RunImage("encode rgba '" + raw + "' 5 4 '" + blob + "'"), 0);
  // The upper-case extensions show that the format is chosen without regard to case.
  for (const char* name : {"a.bmp", "b.JPG", "c.TGA"}) {
    std::string out = dir.File(name);
    ASSERT_EQ(RunImage("write '" + blob + "' '" + out + "'"), 0) << name;
    std::string dims = dir.File("dims.txt");
    std::string cmd = "identify -format '%m %w %h' '" + out + "' > '" + dims + "' 2>/dev/null";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << name;
    std::string text = test::ReadFileText(dims);
    EXPECT_NE(text.find(" 5 4"), std::string::npos) << name << ": " << text;
  }
  // The file still holds the answer for the last name in the loop, so this checks that c.TGA
  // really became a TGA.
  EXPECT_EQ(test::ReadFileText(dir.File("dims.txt")).rfind("TGA", 0), 0u);
  ASSERT_EQ(RunImage("raw '" + raw + "' 5 4 '" + dir.File("d.bmp") + "'"), 0);
  // Writing straight from raw pixels must give the same bytes as going through the RGBA blob, so
  // the blob loses nothing on the way.
  EXPECT_EQ(test::ReadFileBytes(dir.File("d.bmp")), test::ReadFileBytes(dir.File("a.bmp")));
}

TEST(VqToolImageTest, RefusesBadInput) {
  test::TempDir dir;
  // The text starts like a format name, so a check of the first four characters alone would let it
  // through.
  std::string junk = dir.Write("junk.blob", "RGBA but not really a blob");
  EXPECT_EQ(RunImage("info '" + junk + "'"), 1);
  EXPECT_EQ(RunImage("decode '" + junk + "' '" + dir.File("x") + "'"), 1);
  std::string raw = RawImage(dir, 4, 4);
  // The file has 4 * 4 * 4 = 64 bytes, while 5 by 4 pixels need 80.
  EXPECT_EQ(RunImage("encode dxt1 '" + raw + "' 5 4 '" + dir.File("y") + "'"), 1) << "size does not match the file";
  // The size is right this time, so only the unknown format name can cause the refusal.
  EXPECT_EQ(RunImage("encode dxt9 '" + raw + "' 4 4 '" + dir.File("y") + "'"), 1);
  EXPECT_EQ(RunImage("frobnicate"), 1);
}

}  // namespace
}  // namespace vq
