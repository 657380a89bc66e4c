// vqtool video draw and build: the drawn pictures and tone become a container the engine's
// reader takes, each frame with its share of the sound; bad inputs are refused by name.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "engine/zstdlib/images/ZImageWriters.h"
#include "platform/os/OsFile.h"
#include "platform/video/VideoDecoder.h"
#include "platform/video/VideoFile.h"
#include "tests/support/VqTestSupport.h"

namespace vq {
namespace {

std::string RunTool(const std::string& args, int* status) {
  return test::RunCommand(std::string(VQ_VQTOOL_PATH) + " " + args + " 2>&1", status);
}

TEST(VqToolVideo, DrawnFramesAndToneBuildAVideoTheEngineReads) {
  test::TempDir dir;
  int status = -1;
  RunTool("video draw " + dir.File("frames") + " 5 32x16", &status);
  ASSERT_EQ(0, status);
  std::string text = RunTool("video build " + dir.File("v.vqv") + " " + dir.File("frames") + " " +
                                 dir.File("frames/tone.wav") + " --rate 10",
                             &status);
  ASSERT_EQ(0, status) << text;
  std::vector<std::uint8_t> bytes;
  ASSERT_TRUE(os::ReadWholeFile(dir.File("v.vqv").c_str(), bytes));
  std::string error;
  auto decoder = video::VideoDecoder::OpenMemory(bytes, &error);
  ASSERT_TRUE(decoder) << error;
  const video::VideoHeader& h = decoder->GetHeader();
  EXPECT_EQ(32u, h.width);
  EXPECT_EQ(16u, h.height);
  EXPECT_EQ(5u, h.frameCount);
  EXPECT_EQ(10u, h.rateNumerator);
  EXPECT_EQ(1u, h.rateDenominator);
  EXPECT_EQ(22050u, h.soundRate);
  EXPECT_EQ(1u, h.soundChannels);
  // 0.5 s of tone at 10 frames a second: 2205 sample frames each, none lost or repeated.
  std::size_t total = 0;
  for (std::uint32_t k = 0; k < 5; ++k) {
    ASSERT_TRUE(decoder->DoFrame()) << decoder->GetLastError();
    EXPECT_EQ(2205u, decoder->GetSound().size()) << k;
    total += decoder->GetSound().size();
    // The light bar (an eighth of the width) moves from the left edge to the right one; the
    // middle of it, below the frame-number blocks, is light in every frame.
    const int bar = (32 - 4) * int(k) / 4 + 2;
    const std::uint32_t p = decoder->GetPixels()[std::size_t(12 * 32 + bar)];
    EXPECT_GT(int(p & 0xFF), 180) << k;
    EXPECT_GT(int(p >> 8 & 0xFF), 180) << k;
    decoder->NextFrame();
  }
  EXPECT_EQ(22050u / 2, total);
}

// The dump shows the header and every frame's sizes as the reader has them; a picture that is
// no JPEG of the header's size is named (exit 2), a damaged container refused (exit 1).
TEST(VqToolVideo, DumpShowsTheHeaderAndFrameTable) {
  test::TempDir dir;
  int status = -1;
  RunTool("video draw " + dir.File("frames") + " 2 16x8", &status);
  ASSERT_EQ(0, status);
  std::string text = RunTool("video build " + dir.File("v.vqv") + " " + dir.File("frames") + " " +
                                 dir.File("frames/tone.wav") + " --rate 10",
                             &status);
  ASSERT_EQ(0, status) << text;
  text = RunTool("video dump " + dir.File("v.vqv"), &status);
  EXPECT_EQ(0, status) << text;
  EXPECT_EQ(text.rfind("{\"kind\": \"video\", \"width\": 16, \"height\": 8, \"rate\": [10, 1], \"frame_count\": 2, "
                       "\"sound_rate\": 22050, \"sound_channels\": 1, \"frames\": [{\"frame\": 0, \"picture_bytes\": ",
                       0),
            0u)
      << text;
  EXPECT_NE(text.find("\"sound_frames\": 2205, \"picture\": [16, 8]}, {\"frame\": 1,"), std::string::npos) << text;
  EXPECT_NE(text.find("\"errors\": []}"), std::string::npos) << text;

  // The second frame's picture damaged at its start: named, the rest dumped.
  std::vector<std::uint8_t> bytes = test::ReadFileBytes(dir.File("v.vqv"));
  const std::uint32_t second = std::uint32_t(bytes[52]) | std::uint32_t(bytes[53]) << 8 | std::uint32_t(bytes[54]) << 16 |
                               std::uint32_t(bytes[55]) << 24;
  bytes[second] = 0;
  ASSERT_TRUE(os::WriteFileAtomically(dir.File("bad.vqv").c_str(), bytes.data(), bytes.size()));
  text = RunTool("video dump " + dir.File("bad.vqv"), &status);
  EXPECT_EQ(2, status) << text;
  EXPECT_NE(text.find("\"errors\": [{\"frame\": 1, \"error\": "), std::string::npos) << text;

  bytes.resize(30);
  ASSERT_TRUE(os::WriteFileAtomically(dir.File("short.vqv").c_str(), bytes.data(), bytes.size()));
  text = RunTool("video dump " + dir.File("short.vqv"), &status);
  EXPECT_EQ(1, status) << text;
  EXPECT_EQ(text.rfind("{\"kind\": \"video\", \"refused\": ", 0), 0u) << text;
}

TEST(VqToolVideo, BuildRefusesBadInputs) {
  test::TempDir dir;
  int status = -1;
  RunTool("video draw " + dir.File("a") + " 2 16x16", &status);
  ASSERT_EQ(0, status);
  RunTool("video draw " + dir.File("b") + " 1 24x16", &status);
  ASSERT_EQ(0, status);
  // A folder whose frames differ in size.
  ASSERT_TRUE(os::CopyFile(dir.File("b/frame0000.bmp").c_str(), dir.File("a/frame0009.bmp").c_str(), false));
  os::CreateDirectories(dir.File("empty").c_str());
  const std::vector<std::uint8_t> notWave = {'R', 'I', 'F', 'F', 4, 0, 0, 0, 'A', 'V', 'I', ' '};
  ASSERT_TRUE(os::WriteFileAtomically(dir.File("avi.wav").c_str(), notWave.data(), notWave.size()));
  std::vector<std::uint8_t> cut;
  ASSERT_TRUE(os::ReadWholeFile(dir.File("b/tone.wav").c_str(), cut));
  cut.resize(36);  // the format chunk whole, no data chunk
  ASSERT_TRUE(os::WriteFileAtomically(dir.File("nodata.wav").c_str(), cut.data(), cut.size()));
  cut.resize(30);  // the format chunk cut
  ASSERT_TRUE(os::WriteFileAtomically(dir.File("cut.wav").c_str(), cut.data(), cut.size()));
  const std::string out = dir.File("v.vqv");
  struct Case {
    std::string args;
    const char* message;
  } cases[] = {
      {"video build " + out + " " + dir.File("a") + " " + dir.File("b/tone.wav"), "differs from the first frame's 16x16"},
      {"video build " + out + " " + dir.File("empty") + " " + dir.File("b/tone.wav"), "no images in"},
      {"video build " + out + " " + dir.File("b") + " " + dir.File("avi.wav"), "not a RIFF WAVE file"},
      {"video build " + out + " " + dir.File("b") + " " + dir.File("cut.wav"), "chunk past the end of the file"},
      {"video build " + out + " " + dir.File("b") + " " + dir.File("nodata.wav"), "no data chunk"},
      {"video build " + out + " " + dir.File("b") + " " + dir.File("b/tone.wav") + " --rate 0", "bad --rate"},
      {"video build " + out + " " + dir.File("b") + " " + dir.File("b/tone.wav") + " --rate 5000", "outside 1/1000..1000"},
      {"video draw " + dir.File("c") + " 0 16x16", "usage: video draw"},
  };
  for (const Case& c : cases) {
    const std::string text = RunTool(c.args, &status);
    EXPECT_EQ(1, status) << c.args;
    EXPECT_NE(std::string::npos, text.find(c.message)) << c.args << "\n" << text;
  }
  EXPECT_FALSE(os::FileExists(out.c_str()));
}

}  // namespace
}  // namespace vq
