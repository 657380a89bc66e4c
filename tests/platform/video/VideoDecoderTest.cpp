/*
 * Drives the decoder through small videos built in memory, whose frame k is a flat grey of 20 + 40
 * × k, so a single pixel tells which frame was decoded. The calls follow the order a player needs:
 * open, DoFrame for the current frame, read its pixels and sound or copy it to a surface, then
 * NextFrame. Failures are checked at the stage where they surface, container faults on opening and
 * picture faults in DoFrame.
 */
#include "platform/video/VideoDecoder.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "tests/platform/video/VideoTestFrames.h"

namespace vq::video {
namespace {

// Blue, green, red within 2 of `grey` (a flat JPEG decodes within rounding), alpha 0xFF.
static bool IsGrey(std::uint32_t pixel, int grey) {
  // Grey 20 accepts channel values 18 to 22. The test frames lie 40 apart, so the tolerance cannot
  // mistake one for its neighbour.
  for (int c = 0; c < 3; ++c)
    if (std::abs(int((pixel >> (8 * c)) & 0xFF) - grey) > 2) return false;
  return (pixel >> 24) == 0xFF;
}

TEST(VideoDecoder, DecodesEachFrameWithItsSoundAndStepsToTheEnd) {
  std::string error;
  auto decoder = VideoDecoder::OpenMemory(test::MakeVideo(24, 16, 3, 2), &error);
  ASSERT_TRUE(decoder) << error;
  EXPECT_EQ(24, decoder->GetWidth());
  EXPECT_EQ(16, decoder->GetHeight());
  EXPECT_EQ(3u, decoder->GetFrameCount());
  for (std::uint32_t k = 0; k < 3; ++k) {
    EXPECT_EQ(k, decoder->GetCurrentFrame());
    ASSERT_TRUE(decoder->DoFrame()) << decoder->GetLastError();
    ASSERT_EQ(24u * 16u, decoder->GetPixels().size());
    EXPECT_TRUE(IsGrey(decoder->GetPixels()[0], 20 + 40 * int(k))) << std::hex << decoder->GetPixels()[0];
    EXPECT_TRUE(IsGrey(decoder->GetPixels().back(), 20 + 40 * int(k)));
    // 100 sample frames × 2 channels give 200 samples, the last with j = 199: frame 2 ends in
    // 2199.
    ASSERT_EQ(200u, decoder->GetSound().size());
    EXPECT_EQ(std::int16_t(k * 1000 + 199), decoder->GetSound().back());
    decoder->NextFrame();
  }
  // The third NextFrame moved one past the last frame. There the index equals the frame count,
  // DoFrame fails, and a further NextFrame leaves the index where it is.
  EXPECT_EQ(3u, decoder->GetCurrentFrame());
  EXPECT_FALSE(decoder->DoFrame());
  EXPECT_NE(std::string::npos, decoder->GetLastError().find("no frame left"));
  decoder->NextFrame();
  EXPECT_EQ(3u, decoder->GetCurrentFrame());
}

TEST(VideoDecoder, FramesFallDueAtTheirRate) {
  auto thirty = VideoDecoder::OpenMemory(test::MakeVideo(8, 8, 2, 0, 30), nullptr);
  ASSERT_TRUE(thirty);
  EXPECT_EQ(0, thirty->FrameDueTicks(0));
  EXPECT_EQ(34, thirty->FrameDueTicks(1));      // 1024 / 30 = 34.13
  // Index 30 lies beyond this two-frame video: the due time follows from the rate alone. 30 frames
  // at 30 a second are one second, 1024 ticks.
  EXPECT_EQ(1024, thirty->FrameDueTicks(30));
  EXPECT_EQ(34952, thirty->FrameDueTicks(1024));  // 1024 × 1024 / 30, in 64 bits
}

TEST(VideoDecoder, CopiesCentredAndClipsToTheSurface) {
  auto decoder = VideoDecoder::OpenMemory(test::MakeVideo(4, 2, 1), nullptr);
  ASSERT_TRUE(decoder);
  // The fill value is no grey, so a pixel written outside the picture shows up. The pitch is in
  // bytes: 8 pixels × 4 = 32.
  std::vector<std::uint32_t> surface(8 * 4, 0x12345678u);
  EXPECT_FALSE(decoder->CopyToBuffer(surface.data(), 32, 8, 4, 2, 1));  // nothing decoded yet
  ASSERT_TRUE(decoder->DoFrame());
  ASSERT_TRUE(decoder->CopyToBuffer(surface.data(), 32, 8, 4, 2, 1));
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 8; ++x) {
      const bool inside = x >= 2 && x < 6 && y >= 1 && y < 3;
      const std::uint32_t p = surface[std::size_t(y * 8 + x)];
      EXPECT_TRUE(inside ? IsGrey(p, 20) : p == 0x12345678u) << x << "," << y;
    }
  // Hanging off every edge: only the overlap is written, nothing outside the surface.
  std::vector<std::uint32_t> small(3 * 3 + 1, 0u);
  // The 4x2 picture at (-2, 2) spans columns -2 to 1 and rows 2 to 3, so it meets the 3x3 surface
  // at indices 6 and 7. Element 9 lies past the surface and catches an overrun.
  ASSERT_TRUE(decoder->CopyToBuffer(small.data(), 12, 3, 3, -2, 2));
  EXPECT_TRUE(IsGrey(small[6], 20));
  EXPECT_TRUE(IsGrey(small[7], 20));
  EXPECT_EQ(0u, small[8]);
  EXPECT_EQ(0u, small[9]);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(0u, small[std::size_t(i)]);
  // Off the right and top edges: columns 1 and 2 of row 0 only.
  std::vector<std::uint32_t> right(3 * 3 + 1, 0u);
  ASSERT_TRUE(decoder->CopyToBuffer(right.data(), 12, 3, 3, 1, -1));
  // Untouched pixels are 0 and fail IsGrey by their alpha as well as their colour.
  for (int i = 0; i < 10; ++i) EXPECT_EQ(i == 1 || i == 2, IsGrey(right[std::size_t(i)], 20)) << i;
  EXPECT_FALSE(decoder->CopyToBuffer(small.data(), 8, 3, 3, 0, 0));  // pitch below a row
}

TEST(VideoDecoder, ADamagedPictureFailsAndKeepsTheLastGoodOne) {
  std::vector<std::uint8_t> bytes = test::MakeVideo(16, 16, 2);
  VideoFileView view;
  // Parsed just to learn where frame 1's picture starts.
  ASSERT_TRUE(ParseVideoFile(bytes.data(), bytes.size(), view, nullptr));
  // Frame 1's start-of-image marker gone: libjpeg refuses it.
  bytes[view.frames[1].offset + 1] = 0x00;
  auto decoder = VideoDecoder::OpenMemory(bytes, nullptr);
  // Opening succeeds despite the damage, which comes to light when that frame is decoded.
  ASSERT_TRUE(decoder);
  ASSERT_TRUE(decoder->DoFrame());
  decoder->NextFrame();
  EXPECT_FALSE(decoder->DoFrame());
  EXPECT_NE(std::string::npos, decoder->GetLastError().find("frame 1: picture:")) << decoder->GetLastError();
  EXPECT_TRUE(IsGrey(decoder->GetPixels()[0], 20));

  // A picture of another size than the header's.
  VideoHeader header;
  header.width = 8;
  header.height = 8;
  std::vector<VideoFrameInput> frames(1);
  frames[0].jpeg = test::FlatJpeg(16, 8, 1, 2, 3);
  std::vector<std::uint8_t> wrong;
  // The writer takes a 16x8 picture under an 8x8 header, so DoFrame has to catch the mismatch.
  ASSERT_TRUE(WriteVideoFile(header, frames, wrong, nullptr));
  auto other = VideoDecoder::OpenMemory(wrong, nullptr);
  ASSERT_TRUE(other);
  EXPECT_FALSE(other->DoFrame());
  EXPECT_NE(std::string::npos, other->GetLastError().find("picture is not 8x8")) << other->GetLastError();
}

TEST(VideoDecoder, OpenReportsWhyAFileIsRefused) {
  std::string error;
  EXPECT_FALSE(VideoDecoder::OpenFile("no/such/video.vqv", &error));
  EXPECT_NE(std::string::npos, error.find("cannot open")) << error;
  EXPECT_FALSE(VideoDecoder::OpenMemory({'V', 'Q'}, &error));
  EXPECT_NE(std::string::npos, error.find("shorter than the header")) << error;
}

}  // namespace
}  // namespace vq::video
