#include <gtest/gtest.h>

#include <cmath>

#include "engine/audio/synth/_wintel/ZSoundBufferWintel.h"

namespace vq {
namespace {

TEST(VoiceConversions, PitchIsAStraightLineOctave) {
  struct Case {
    std::uint32_t rate;
    std::int32_t cents;
    std::uint32_t hz;
  };
  const Case cases[] = {
      {22050, 0, 22050},     {22050, 1200, 44100}, {22050, -1200, 11025}, {22050, 600, 33075},
      {22050, -600, 14700},  {44100, 2400, 132300}, {44100, -2400, 14700}, {11025, 1, 11034},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ZSoundBufferWintel::FrequencyFromPitch(c.rate, c.cents), c.hz) << c.rate << " Hz, " << c.cents;
}

TEST(VoiceConversions, VolumeInMillibels) {
  struct Case {
    float percent;
    std::int32_t millibels;
  };
  const Case cases[] = {{100, 0}, {150, 0},      {50, -602},    {10, -2000},  {1, -4000},
                        {0.002f, -9397}, {0.001f, -10000}, {0.0005f, -10000}, {0, -10000}, {-5, -10000}};
  for (const Case& c : cases) EXPECT_EQ(ZSoundBufferWintel::VolumeToMillibels(c.percent), c.millibels) << c.percent;
}

// The listener at the origin with its right axis along x; the sound in the x-z plane.
ZSoundBufferWintel::PanAndVolume PanAt(float degrees, float distance, float minDistance, float volume = 80) {
  const float a = degrees * float(M_PI) / 180.0f;
  const float sound[3] = {distance * std::cos(a), 0.0f, distance * std::sin(a)};
  const float listener[3] = {0, 0, 0};
  const float right[3] = {2, 0, 0};
  return ZSoundBufferWintel::AnglePan(sound, listener, right, minDistance, volume);
}

// A device pan above 0 is heard on the right: a sound along the right axis (0°) is +1000, one
// straight ahead 0 and one opposite (180°, on the left) −1000.
TEST(VoiceConversions, AnglePanLeansToTheSoundsSide) {
  struct Case {
    float degrees;
    std::int32_t pan;
  };
  const Case cases[] = {{0, 1000}, {30, 900}, {60, 800}, {80, 200}, {90, 0},
                        {100, -200}, {120, -800}, {150, -900}, {180, -1000}};
  for (const Case& c : cases) {
    const auto pv = PanAt(c.degrees, 500, 100);
    EXPECT_NEAR(pv.pan, c.pan, 2) << c.degrees << " degrees";
  }
}

TEST(VoiceConversions, AnglePanEasesInsideAndFallsOffBeyondTheMinimumDistance) {
  EXPECT_NEAR(PanAt(180, 50, 100).pan, -500, 2);  // half the minimum distance: half the pan
  EXPECT_FLOAT_EQ(PanAt(180, 50, 100).volume, 80);
  EXPECT_FLOAT_EQ(PanAt(180, 100, 100).volume, 80);
  EXPECT_FLOAT_EQ(PanAt(180, 400, 100).volume, 20);  // four times as far: a quarter
  // A sound at the listener, or without a minimum distance, stays defined.
  const auto here = PanAt(0, 0, 100);
  EXPECT_EQ(here.pan, 0);
  EXPECT_FLOAT_EQ(here.volume, 80);
  const auto noMinimum = PanAt(180, 300, 0);
  EXPECT_NEAR(noMinimum.pan, -1000, 2);
  EXPECT_FLOAT_EQ(noMinimum.volume, 80);
}

TEST(VoiceConversions, PositionPan) {
  EXPECT_FLOAT_EQ(ZSoundBufferWintel::PositionPan(0, 0).volume, 100);
  EXPECT_NEAR(ZSoundBufferWintel::PositionPan(20, 0).volume, 10, 1e-4);
  EXPECT_NEAR(ZSoundBufferWintel::PositionPan(6.0206f, 0).volume, 50, 1e-3);
  EXPECT_EQ(ZSoundBufferWintel::PositionPan(0, 1).pan, -141);
  EXPECT_EQ(ZSoundBufferWintel::PositionPan(0, -0.5f).pan, 70);
  EXPECT_EQ(ZSoundBufferWintel::PositionPan(0, 0).pan, 0);
}

}  // namespace
}  // namespace vq
