/*
 * Checks the static conversions of ZDllSound against small tables of worked values, with no engine
 * or scene set up.
 */
#include <gtest/gtest.h>

#include "engine/audio/soundengine/ZDllSound.h"

namespace vq {
namespace {

// Linear, not exponential: r = 1 + |cents| / 1200, and a fall takes 1 / r, so -600 gives 1 / 1.5 =
// 2/3.
TEST(ZDllSoundMath, PitchToRate) {
  struct Case {
    std::int32_t cents;
    float rate;
  } cases[] = {{0, 1.0f}, {600, 1.5f}, {-600, 2.0f / 3.0f}, {1200, 2.0f}, {-1200, 0.5f}};
  for (const Case& c : cases) EXPECT_FLOAT_EQ(ZDllSound::PitchToRate(c.cents), c.rate) << c.cents;
}

// 3000 × log10(percent / 100) with a floor of -10000: 50 gives -903, while 0.0001 would give
// -18000 and is clamped.
TEST(ZDllSoundMath, VolumeToAttenuation) {
  struct Case {
    float percent;
    std::int32_t millibels;
  } cases[] = {{100, 0}, {10, -3000}, {50, -903}, {0, -10000}, {-5, -10000}, {0.0001f, -10000}, {1, -6000}};
  for (const Case& c : cases) EXPECT_EQ(ZDllSound::VolumeToAttenuation(c.percent), c.millibels) << c.percent;
}

TEST(ZDllSoundMath, DistanceScoreAndTravelDelay) {
  // d = a / b when a > b: 400 / 100 = 4 -> -100 × 50 - 10 × 16.
  EXPECT_EQ(ZDllSound::DistanceScore(400, 100, 50), -5160);
  EXPECT_EQ(ZDllSound::DistanceScore(50, 100, 50), -5000);  // within b: no distance term
  // The third argument costs 100 per point short of 100, so here it costs nothing.
  EXPECT_EQ(ZDllSound::DistanceScore(0, 100, 100), 0);
  EXPECT_EQ(ZDllSound::DistanceScore(30, 0, 100), -9000);  // a zero base divides by 1
  EXPECT_FLOAT_EQ(ZDllSound::TravelDelay(999), 0.0f);
  // 1000 / 343 = 2.915452: the delay sets in at full size, with no ramp up from 999.
  EXPECT_FLOAT_EQ(ZDllSound::TravelDelay(1000), 2.915452f);
}

}  // namespace
}  // namespace vq
