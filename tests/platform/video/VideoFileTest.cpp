/*
 * Pins down the video container byte by byte and the reasons for which its reader and writer
 * refuse input. A good file comes from test::MakeVideo, is parsed into a view of header and frame
 * table, and is then damaged one field at a time to see that ParseVideoFile names that fault. The
 * writer is tested the other way round, starting from unusable input that is mended step by step
 * until it is accepted.
 */
#include "platform/video/VideoFile.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "tests/platform/video/VideoTestFrames.h"

namespace vq::video {
namespace {

// Writes the low byte first, as the container stores its numbers: 22050 (0x5622) becomes 22 56 00
// 00. The vector is not grown, so at + 4 must not exceed its size.
static void Store32(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + std::size_t(i)] = std::uint8_t(v >> (8 * i));
}

TEST(VideoFile, WritesTheHeaderFieldByFieldAndReadsItBack) {
  const std::vector<std::uint8_t> bytes = test::MakeVideo(16, 8, 3, 2, 25);
  // The fixed fields, byte for byte.
  ASSERT_GE(bytes.size(), kHeaderSize + 3 * kFrameEntrySize);
  const std::uint8_t head[] = {'V', 'Q', 'V', 'D', 1, 0, 40, 0, 16, 0, 0, 0, 8, 0, 0, 0, 25, 0, 0, 0,
                               1,   0,   0,   0,   3, 0, 0,  0, 0x22, 0x56, 0, 0, 2, 0, 16, 0, 0, 0, 0, 0};
  EXPECT_EQ(0, std::memcmp(bytes.data(), head, sizeof head));
  VideoFileView view;
  std::string error;
  ASSERT_TRUE(ParseVideoFile(bytes.data(), bytes.size(), view, &error)) << error;
  EXPECT_EQ(16u, view.header.width);
  EXPECT_EQ(8u, view.header.height);
  EXPECT_EQ(3u, view.header.frameCount);
  EXPECT_EQ(22050u, view.header.soundRate);
  ASSERT_EQ(3u, view.frames.size());
  // Chunks follow the table in order, each picture then its 100 stereo sample frames.
  EXPECT_EQ(kHeaderSize + 3 * kFrameEntrySize, view.frames[0].offset);
  for (std::uint32_t k = 0; k < 3; ++k) {
    EXPECT_EQ(100u, view.frames[k].soundFrames);
    EXPECT_EQ(0xFF, view.Picture(k)[0]);  // a JPEG starts with FF D8
    EXPECT_EQ(0xD8, view.Picture(k)[1]);
    const std::uint8_t* s = view.Sound(k);
    // Bytes 2 and 3 are the second sample, j = 1, low byte first. In frame 2 it is 2001 = 0x07D1,
    // stored as D1 07.
    EXPECT_EQ(std::int16_t(k * 1000 + 1), std::int16_t(s[2] | s[3] << 8));
    if (k) {
      // 400 is the sound's size: 100 sample frames × 2 channels × 2 bytes. Equality also shows
      // that no padding separates the chunks.
      EXPECT_EQ(view.frames[k - 1].offset + view.frames[k - 1].pictureBytes + 400, view.frames[k].offset);
    }
  }
  EXPECT_EQ(bytes.size(), view.frames[2].offset + view.frames[2].pictureBytes + 400u);
}

// Every damage the reader must refuse, each on a good three-frame video with sound.
TEST(VideoFile, RefusesDamagedContainers) {
  const std::vector<std::uint8_t> good = test::MakeVideo(16, 8, 3, 1);
  const std::size_t table = kHeaderSize;
  // `reason` is a piece of the expected message, so a file refused for some other fault fails the
  // test.
  struct Case {
    const char* name;
    std::function<void(std::vector<std::uint8_t>&)> damage;
    const char* reason;
  };
  // Offsets from `table` follow its 12-byte entries: chunk offset at 0, picture bytes at 4, sound
  // frames at 8. So table + 24 + 8 is frame 2's sound length. The huge values also probe the
  // arithmetic: 0xFFFFFFF0 plus a picture's size would wrap to a small number in 32 bits and seem
  // to fit. 100000 frames would need a table of 1,200,000 bytes, far more than the file holds.
  const Case cases[] = {
      {"empty", [](auto& b) { b.clear(); }, "shorter than the header"},
      {"cut header", [](auto& b) { b.resize(39); }, "shorter than the header"},
      {"magic", [](auto& b) { b[0] = 'X'; }, "magic"},
      {"version", [](auto& b) { b[4] = 2; }, "version 2"},
      {"header size", [](auto& b) { b[6] = 44; }, "header size 44"},
      {"width 0", [](auto& b) { Store32(b, 8, 0); }, "picture size"},
      {"height 4097", [](auto& b) { Store32(b, 12, 4097); }, "picture size"},
      {"rate 0", [](auto& b) { Store32(b, 16, 0); }, "frame rate"},
      {"rate 1001", [](auto& b) { Store32(b, 16, 1001); }, "outside 1/1000..1000"},
      {"no frames", [](auto& b) { Store32(b, 24, 0); }, "frame count 0"},
      {"too many frames", [](auto& b) { Store32(b, 24, kMaxFrames + 1); }, "frame count"},
      {"table past the end", [](auto& b) { Store32(b, 24, 100000); }, "frame table"},
      {"sound rate", [](auto& b) { Store32(b, 28, 100); }, "sound rate 100"},
      {"channels 3", [](auto& b) { b[32] = 3; }, "sound channels 3"},
      {"bits 8", [](auto& b) { b[34] = 8; }, "bits per sample 8"},
      {"chunk inside the table", [=](auto& b) { Store32(b, table, 8); }, "frame 0 chunk"},
      {"chunk past the end", [=](auto& b) { Store32(b, table + 12, 0xFFFFFFF0u); }, "frame 1 chunk"},
      {"picture past the end", [=](auto& b) { Store32(b, table + 24 + 4, 0x7FFFFFFFu); }, "frame 2 chunk"},
      {"sound past the end", [=](auto& b) { Store32(b, table + 24 + 8, 0xFFFFFFFFu); }, "frame 2 chunk"},
      {"empty picture", [=](auto& b) { Store32(b, table + 4, 0); }, "frame 0 has no picture"},
      {"cut last chunk", [](auto& b) { b.pop_back(); }, "frame 2 chunk"},
  };
  for (const Case& c : cases) {
    // A fresh copy for each case keeps the damages from adding up.
    std::vector<std::uint8_t> bytes = good;
    c.damage(bytes);
    VideoFileView view;
    std::string error;
    EXPECT_FALSE(ParseVideoFile(bytes.data(), bytes.size(), view, &error)) << c.name;
    EXPECT_NE(std::string::npos, error.find(c.reason)) << c.name << ": " << error;
    // Holds even when frame 2 is at fault and frames 0 and 1 were sound: a refused file yields no
    // partial table.
    EXPECT_TRUE(view.frames.empty()) << c.name;
  }
  // Sound in a video that has none.
  std::vector<std::uint8_t> silent = test::MakeVideo(16, 8, 2);
  // Gives frame 0 one sample frame while the header still says there are no channels.
  Store32(silent, table + 8, 1);
  VideoFileView view;
  std::string error;
  EXPECT_FALSE(ParseVideoFile(silent.data(), silent.size(), view, &error));
  EXPECT_NE(std::string::npos, error.find("has sound, the video none")) << error;
}

TEST(VideoFile, WriterRefusesWhatTheReaderWould) {
  VideoHeader header;
  header.width = 8;
  header.height = 8;
  std::vector<std::uint8_t> out;
  std::string error;
  EXPECT_FALSE(WriteVideoFile(header, {}, out, &error));
  EXPECT_NE(std::string::npos, error.find("frame count 0")) << error;
  // One frame with an empty jpeg gets past the frame count check and fails on its picture. From
  // here each step mends the last fault and exposes the next, so the order of the statements
  // matters.
  std::vector<VideoFrameInput> frames(1);
  EXPECT_FALSE(WriteVideoFile(header, frames, out, &error));
  EXPECT_NE(std::string::npos, error.find("no picture")) << error;
  // Three arbitrary bytes are enough: the writer wants a picture to be present and does not decode
  // it, as the final success shows.
  frames[0].jpeg = {1, 2, 3};
  frames[0].samples = {1, 2, 3};
  EXPECT_FALSE(WriteVideoFile(header, frames, out, &error));
  EXPECT_NE(std::string::npos, error.find("has sound")) << error;
  header.soundRate = 8000;
  header.soundChannels = 2;
  // Three samples over two channels make one and a half sample frames. The fourth sample added
  // below makes two.
  EXPECT_FALSE(WriteVideoFile(header, frames, out, &error));
  EXPECT_NE(std::string::npos, error.find("whole number")) << error;
  frames[0].samples.push_back(4);
  EXPECT_TRUE(WriteVideoFile(header, frames, out, &error)) << error;
  // After the header and one table entry come 3 picture bytes and 4 samples × 2 bytes = 8.
  EXPECT_TRUE(out.size() == kHeaderSize + kFrameEntrySize + 3 + 8);
}

}  // namespace
}  // namespace vq::video
