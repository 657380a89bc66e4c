// How loud, and from which side, a listener hears an extended sound source (ZSoundSpline,
// ZSoundVolumetricSource): the rules both share and the spline's sum over its sample points.
//
// Levels are attenuations in dB (0 full, larger quieter; 100 is silence). Two levels combine
// as decibels do: the louder one gains T(x) = 10 log10(1 + 10^(-x/10)) dB, x the difference,
// read from a table of 76 values 0.2 dB apart (0 to 15 dB); more than 15 dB apart, the louder
// one alone counts.
//
// The angle value of a direction is −10 along the listener's right axis, 0 straight ahead or
// behind, +10 opposite the right axis (piecewise straight, the voice's angle pan). A pan goes
// out in the device's sense: negative is heard on the left, positive on the right, in
// hundredths of a dB (−10000 to 10000).
#pragma once

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "engine/zstdlib/math/ZVec.h"

namespace vq {

class ZDllSound;
class ZGEOM;
class ZSoundInstance;

namespace soundlevel {

constexpr int kDecibelSumEntries = 76;
// T(x) for x = 0, 0.2, 0.4, ... 15 dB.
extern const float kDecibelSum[kDecibelSumEntries];
// Levels more than this many dB apart: the louder one alone counts.
constexpr float kDecibelSumRange = 15.0f;
constexpr float kSilence = 100.0f;
constexpr float kMaxPan = 10000.0f;
// log2(2 / π).
constexpr float kLog2TwoOverPi = -0.65149612947f;

// T(x) from the table, 0 <= x <= 15 (index: the whole part of 5x).
inline float DecibelSum(float x) { return kDecibelSum[int(x * 5.0f)]; }
// DecibelSum as a function object, so that the sums below read the table in line.
struct ZDecibelSumTable {
  float operator()(float x) const { return DecibelSum(x); }
};

// Level `level` received into the side level `side`; `sum(x)` gives T(x) for 0 <= x <= 15.
template <class Sum>
inline void Receive(float& side, float level, Sum&& sum) {
  if (side > level) {
    const float x = side - level;
    side = x > kDecibelSumRange ? level : level - sum(x);
  } else if (level - side < kDecibelSumRange) {
    side -= sum(level - side);
  }
}

// The angle value of `toSource` against the listener's `right` axis; 0 when either is null.
float AngleValue(const ZVec3& toSource, const ZVec3& right);
// The same, given the squared lengths of both (the per-point loops have them already).
float AngleValue(const ZVec3& toSource, float toSourceLength2, const ZVec3& right, float rightLength2);

// The listener of extended sources: the engine's first camera, or its second when there is
// no first one or the second follows the room of its attached geom. Null without either.
ZGEOM* FindListener(const ZDllSound& engine);

// Volume component 0 becomes `volume` when `followVolume` is set; the pan value always becomes
// the whole part of `pan`, held to ±10000 (0 when not a number).
void SetVolumeAndPan(ZSoundInstance& instance, bool followVolume, float volume, float pan);

// A spline source's spread, in engine units.
struct ZSplineSpread {
  float width = 100.0f;
  float halfWidth = 50.0f;
  float attenuationFactor = 1.0f;
  float panFactor = 1.0f;
  float hearingDistance = 0.0f;  // a point at this distance or farther is not heard
  bool sumDistances = true;      // the sum of the distances is wanted (a fade needs it)
};

// The side levels of a spline's sample points heard at `ear`, and (when the spread asks for
// it) the sum of the distances of all points, heard or not.
struct ZSplineSides {
  float left = kSilence;
  float right = kSilence;
  float distanceSum = 0.0f;
};

// The zones of a point at distance d: within the half-width w/2 it is at full level and
// centred; up to w/2 + w/π its level falls 3 × k dB per doubling of d / (w/2) (a plane), beyond
// 6 × k dB per doubling of (d − w/π) / (w/2) (a line), less 3 × k × log2(2/π). Its pan value is
// the angle value × pan factor × the zone's log term: with p > 0 (the source to the left) the
// right side receives the level + p, otherwise the left side receives the level − p. A side
// level below 0 becomes 0. `sum` gives T(x) (DecibelSum, or another form of it).
// The points of a block tested at once by PointsWithin.
constexpr std::size_t kPointBlock = 64;
// Bit m set when the squared distance from `at` to points[m] (m < count <= kPointBlock),
// computed as ZVec3::DistanceSq does, is below `limit2`.
std::uint64_t PointsWithin(const ZVec3* points, std::size_t count, const ZVec3& at, float limit2);

template <class Sum>
ZSplineSides HearSplinePoints(const ZVec3* points, std::size_t count, const ZVec3& ear, const ZVec3& right,
                              const ZSplineSpread& spread, Sum&& sum) {
  // The loop reads copies: the result may live where the caller's spread, ear or axis does, so
  // every write to it would otherwise make the compiler read them again for each point.
  const ZVec3 at = ear;
  const ZVec3 axis = right;
  const float axisLength2 = ZVec3::Dot(axis, axis);
  const float k = spread.attenuationFactor;
  const float halfWidth = spread.halfWidth;
  const float panFactor = spread.panFactor;
  const float hearing = spread.hearingDistance;
  const bool sumDistances = spread.sumDistances;
  const float plane = halfWidth + spread.width / 3.14159265f;
  const float lineStart = spread.width / 3.14159265f;
  const float hearing2 = hearing * hearing;
  float left = kSilence, rightSide = kSilence, distanceSum = 0.0f;
  // Without a sum to make, a point out of hearing costs nothing more than its share of a test
  // of a block of points at once: most points of a long spline lie out of hearing.
  std::uint64_t heard = ~std::uint64_t(0);
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t j = i % kPointBlock;
    if (!sumDistances) {
      if (j == 0) heard = PointsWithin(points + i, std::min(kPointBlock, count - i), at, hearing2);
      const std::uint64_t rest = heard >> j;
      if (!(rest & 1u)) {
        // On to the next point heard in the block, or past the block.
        i += (rest ? std::size_t(std::countr_zero(rest)) : kPointBlock - j) - 1;
        continue;
      }
    }
    ZVec3 to;
    ZVec3::Sub(to, points[i], at);
    const float d2 = ZVec3::Dot(to, to);
    const float d = std::sqrt(d2);
    distanceSum += d;
    if (!(d < hearing)) continue;
    float level = 0.0f;
    float p = 0.0f;
    if (d > halfWidth) {
      float v;
      if (d <= plane) {
        v = std::log2(d / halfWidth);
        level = 3.0f * k * v;
      } else {
        v = std::log2((d - lineStart) / halfWidth);
        level = 6.0f * k * v - 3.0f * k * kLog2TwoOverPi;
      }
      // Both sides receive the level or more: 15 dB below both, the point changes neither,
      // whatever its pan.
      if (!(level - std::max(left, rightSide) < kDecibelSumRange)) continue;
      p = AngleValue(to, d2, axis, axisLength2) * panFactor * v;
    }
    if (p > 0.0f) {
      Receive(left, level, sum);
      Receive(rightSide, level + p, sum);
    } else {
      Receive(rightSide, level, sum);
      Receive(left, level - p, sum);
    }
    if (left < 0.0f) left = 0.0f;
    if (rightSide < 0.0f) rightSide = 0.0f;
  }
  ZSplineSides sides;
  sides.left = left;
  sides.right = rightSide;
  sides.distanceSum = distanceSum;
  return sides;
}

struct ZVolumeAndPan {
  float volume = 0.0f;  // 0..1
  float pan = 0.0f;     // device sense
};

// The volume and pan of the side levels of `count` points: silent and centred when there is
// no point or the louder side is at 100 dB or more; otherwise 10^(−level / 20), and with a
// `fadeDistance` (units, 0 none) times cos(average distance × π/2 / fadeDistance) while the
// average distance is below it, 0 beyond.
ZVolumeAndPan SplineVolumeAndPan(const ZSplineSides& sides, std::size_t count, float fadeDistance);

}  // namespace soundlevel
}  // namespace vq
