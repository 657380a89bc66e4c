// The level rules of extended sound sources taken on their own: the block test of which points
// lie in hearing, the walk over a spline's points that skips the others, and the angle value
// against the library's arc cosine.
#include "engine/eventsbase/audio/ZSoundSourceLevel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "engine/audio/synth/_wintel/ZSoundBufferWintel.h"

namespace vq {
namespace {

TEST(SoundSourceLevelTest, ABlockTestFindsThePointsAScalarTestFinds) {
  std::mt19937 random(11);
  std::uniform_real_distribution<float> coordinate(-300.0f, 300.0f);
  const ZVec3 at{10.0f, -20.0f, 30.0f};
  const float limit2 = 250.0f * 250.0f;
  // Every block length, so that each point is tested in every lane and in the tail; a point
  // exactly at the limit is out, as the scalar test has it.
  for (std::size_t count = 1; count <= soundlevel::kPointBlock; ++count) {
    std::vector<ZVec3> points(count);
    for (ZVec3& p : points) p = ZVec3{coordinate(random), coordinate(random), coordinate(random)};
    points[count / 2] = ZVec3{at.x + 250.0f, at.y, at.z};
    std::uint64_t expected = 0;
    for (std::size_t m = 0; m < count; ++m)
      if (ZVec3::DistanceSq(points[m], at) < limit2) expected |= std::uint64_t(1) << m;
    EXPECT_EQ(soundlevel::PointsWithin(points.data(), count, at, limit2), expected) << count << " points";
  }
}

TEST(SoundSourceLevelTest, TheWalkThatSkipsUnheardPointsHearsWhatTheFullWalkHears) {
  // 200 points along x, 100 apart; only a few groups lie within 600 of the listener's line,
  // spread over blocks and across their borders (63|64, 127|128).
  std::vector<ZVec3> points;
  for (int i = 0; i < 200; ++i) {
    const bool near = (i >= 2 && i <= 4) || (i >= 62 && i <= 66) || i == 127 || i == 128 || i == 199;
    points.push_back(ZVec3{100.0f * float(i), 0.0f, near ? 300.0f + 10.0f * float(i % 7) : 5000.0f});
  }
  soundlevel::ZSplineSpread spread;
  spread.width = 200.0f;
  spread.halfWidth = 100.0f;
  spread.hearingDistance = 600.0f;
  const ZVec3 right{1.0f, 0.0f, 0.0f};
  for (const float x : {0.0f, 400.0f, 6400.0f, 12750.0f, 19900.0f, 30000.0f}) {
    const ZVec3 ear{x, 0.0f, 0.0f};
    spread.sumDistances = false;  // the walk that skips
    const soundlevel::ZSplineSides skipping =
        soundlevel::HearSplinePoints(points.data(), points.size(), ear, right, spread, soundlevel::ZDecibelSumTable{});
    spread.sumDistances = true;  // every point measured
    const soundlevel::ZSplineSides full =
        soundlevel::HearSplinePoints(points.data(), points.size(), ear, right, spread, soundlevel::ZDecibelSumTable{});
    EXPECT_EQ(skipping.left, full.left) << x;
    EXPECT_EQ(skipping.right, full.right) << x;
    if (x <= 19900.0f) EXPECT_LT(std::min(full.left, full.right), soundlevel::kSilence) << x << " hears a group";
  }
}

TEST(SoundSourceLevelTest, TheAngleValueFollowsTheLibrarysArcCosine) {
  const ZVec3 right{0.0f, 0.0f, 2.0f};
  for (int step = 0; step <= 3600; ++step) {
    const float angle = 3.14159265f * float(step) / 3600.0f;
    // Directions in the plane of the axis and in a tilted one, some of them long.
    for (const ZVec3 to : {ZVec3{std::sin(angle), 0.0f, std::cos(angle)},
                           ZVec3{300.0f * std::sin(angle), 400.0f * std::sin(angle), 500.0f * std::cos(angle)}}) {
      const float c = std::clamp(ZVec3::Dot(to, right) / std::sqrt(ZVec3::Dot(to, to) * ZVec3::Dot(right, right)),
                                 -1.0f, 1.0f);
      const float expected = ZSoundBufferWintel::AnglePanFactor(std::acos(c));
      // The steepest piece rises 17.2 a radian: a few millionths of a radian apart at most.
      EXPECT_NEAR(soundlevel::AngleValue(to, right), expected, 1e-4f) << angle;
      EXPECT_NEAR(soundlevel::AngleValue(to, ZVec3::Dot(to, to), right, ZVec3::Dot(right, right)), expected, 1e-4f)
          << angle;
    }
  }
  EXPECT_EQ(soundlevel::AngleValue(ZVec3{0.0f, 0.0f, 0.0f}, right), 0.0f) << "no direction";
}

}  // namespace
}  // namespace vq
