#include "engine/drawing/video/ZBaseVideo.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/drawing/_wintel/renderd3d/video/ZWintelVideo.h"

namespace vq {
namespace {

TEST(ZBaseVideo, SubtitleNamesGiveFramesAtThirtyASecondAsTicks) {
  const std::vector<std::string> names = {
      "Movie/150-240",                      // 5 s to 8 s
      "240-150",                            // ends before it starts
      "12-x",                               // not a number after the dash
      "x-12",                               // nor before it
      "12",                                 // no dash
      "-12",                                // nothing before the dash
      "0-0",                                // a moment
      "30-45",                              // 1 s to 1.5 s
      "0000000000000000000000000001-0031",  // 33 characters
      "000000000000000000000000001-0031",   // 32 characters: no room for the terminator
      "00000000000000000000000001-0031",    // 31 characters
      "1234567890-1234567891",              // more digits than any video has frames
  };
  const std::vector<ZSubtitleRecord> records = ZBaseVideo::ParseSubtitleNames(names);
  ASSERT_EQ(4u, records.size());
  EXPECT_EQ(5120, records[0].start);
  EXPECT_EQ(8192, records[0].end);
  EXPECT_STREQ("150-240", records[0].key);
  EXPECT_EQ(0, records[1].start);
  EXPECT_EQ(0, records[1].end);
  EXPECT_EQ(1024, records[2].start);
  EXPECT_EQ(1536, records[2].end);
  EXPECT_EQ(34, records[3].start);  // 1 × 1024 / 30, truncated
  EXPECT_EQ(1058, records[3].end);  // 31 × 1024 / 30
  EXPECT_STREQ("00000000000000000000000001-0031", records[3].key);
}

TEST(ZBaseVideo, OverlayFadesInOverTheSecondSecondAndOutAfterSix) {
  const struct {
    std::int32_t elapsed;
    float opacity;
  } cases[] = {{0, 0.0f},    {1023, 0.0f}, {1024, 0.0f}, {1536, 0.5f},  {2048, 1.0f},  {6144, 1.0f},
               {6656, 0.5f}, {7168, 0.0f}, {7680, -0.5f}, {8192, -1.0f}, {8193, 0.0f}};
  for (const auto& c : cases) EXPECT_FLOAT_EQ(c.opacity, ZBaseVideo::OverlayOpacity(c.elapsed)) << c.elapsed;
}

TEST(ZWintelVideo, MovieVolumeSitsTwentyTwoBelowTheSetting) {
  const struct {
    const char* setting;
    int volume;
  } cases[] = {{nullptr, 25559}, {"100", 25559}, {"23", 327}, {"22", 0}, {"5", 0},
               {"-40", 0},       {"nan", 0},     {"words", 0}, {"1e30", 65536}};
  for (const auto& c : cases) EXPECT_EQ(c.volume, ZWintelVideo::MovieVolume(c.setting)) << (c.setting ? c.setting : "none");
}

// The subtitle walk: each record shows once its start has passed and goes once its end has.
class SubtitleVideo final : public ZBaseVideo {
 public:
  explicit SubtitleVideo(std::vector<ZSubtitleRecord> records) {
    m_Subtitles = std::move(records);
    m_iSubtitleCount = int(m_Subtitles.size());
  }
  void Open(const char*) override {}
  void DrawFrame() override {}
};

TEST(ZBaseVideo, SubtitlesShowInTurnBetweenTheirTimes) {
  SubtitleVideo video(ZBaseVideo::ParseSubtitleNames({"30-60", "90-120"}));  // 1-2 s, 3-4 s
  const struct {
    std::int32_t elapsed;
    const char* shown;
    int current;
  } steps[] = {{0, "", -1},          {1024, "", -1},       {1025, "30-60", 0}, {2048, "30-60", 0},
               {2049, "", 0},        {3073, "90-120", 1},  {4097, "", 1},      {9000, "", 1}};
  for (const auto& s : steps) {
    video.UpdateSubtitles(s.elapsed);
    EXPECT_EQ(s.shown, video.GetShownSubtitle()) << s.elapsed;
    EXPECT_EQ(s.current, video.GetCurrentSubtitle()) << s.elapsed;
  }
  // No records: nothing shows.
  SubtitleVideo none({});
  none.UpdateSubtitles(5000);
  EXPECT_EQ("", none.GetShownSubtitle());
}

}  // namespace
}  // namespace vq
