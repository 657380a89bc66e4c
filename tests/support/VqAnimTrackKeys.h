// Keys for the compressed key-track tests and benchmarks: tracks of any kind whose keys move
// smoothly (as animations do) or jump at random every frame (every rotation code, wide deltas),
// with elements held constant on request. Header-only; the user links vq_engine_geomsextend.
#pragma once

#include <cmath>
#include <random>

#include "engine/geomsextend/animation/tracks/AnimTrackEncoder.h"
#include "engine/geomsextend/animation/tracks/AnimTrackStream.h"

namespace vq::test {

struct AnimTrackShape {
  bool randomKeys = false;     // false: smooth curves
  bool constRotation = false;  // the rotation is the same every frame
  bool constValues = false;    // every scalar is the same every frame
};

inline float AnimKeyUnit(std::mt19937& rng) { return std::uniform_real_distribution<float>(0.0f, 1.0f)(rng); }

inline ZQuat AnimKeyRandomQuat(std::mt19937& rng) {
  std::normal_distribution<float> n;
  ZQuat q{n(rng), n(rng), n(rng), n(rng)};
  ZQuat::Normalize(q);
  return q;
}

// The value range a kind's keys are drawn from (kind 2: the track's own).
inline void AnimKeyRange(int kind, const Animation::TrackKeys& t, float* lo, float* hi) {
  static const float kHalf[9] = {3.1415f, 1.0f, 0.0f, 0.0f, 10.0f, 100.0f, 1000.0f, 10000.0f, 100000.0f};
  if (kind == 2) {
    *lo = float(t.rangeMin);
    *hi = float(t.rangeMax);
    return;
  }
  *lo = -kHalf[kind];
  *hi = kHalf[kind];
}

inline Animation::TrackKeys MakeAnimTrackKeys(std::mt19937& rng, int id, int kind, int bits, int frames,
                                              const AnimTrackShape& shape = {}) {
  Animation::TrackKeys t;
  t.id = id;
  t.kind = kind;
  t.bits = bits;
  if (kind == 2) {
    t.rangeMin = std::int16_t(-50 - int(AnimKeyUnit(rng) * 100.0f));
    t.rangeMax = std::int16_t(20 + int(AnimKeyUnit(rng) * 300.0f));
  }
  if (Animation::TrackHasRotation(kind)) {
    const ZQuat fixed = AnimKeyRandomQuat(rng);
    const ZQuat axisQ = AnimKeyRandomQuat(rng);
    ZVec3 axis{axisQ.x, axisQ.y, axisQ.z};
    const float len = std::sqrt(axis.x * axis.x + axis.y * axis.y + axis.z * axis.z);
    axis = ZVec3{axis.x / len, axis.y / len, axis.z / len};
    const float start = AnimKeyUnit(rng) * 6.0f, speed = 0.05f + AnimKeyUnit(rng) * 0.3f;
    for (int f = 0; f < frames; ++f) {
      if (shape.constRotation) {
        t.rotations.push_back(fixed);
      } else if (shape.randomKeys) {
        t.rotations.push_back(AnimKeyRandomQuat(rng));
      } else {
        ZQuat q;
        ZQuat::FromAxisAngle(q, axis, start + speed * float(f));
        t.rotations.push_back(q);
      }
    }
  }
  float lo, hi;
  AnimKeyRange(kind, t, &lo, &hi);
  const int scalars = Animation::TrackScalarCount(kind);
  float phase[3], speed[3], fixed[3];
  for (int e = 0; e < scalars; ++e) {
    phase[e] = AnimKeyUnit(rng) * 6.0f;
    speed[e] = 0.02f + AnimKeyUnit(rng) * 0.2f;
    fixed[e] = lo + (hi - lo) * AnimKeyUnit(rng);
  }
  for (int f = 0; f < frames; ++f) {
    for (int e = 0; e < scalars; ++e) {
      float v;
      if (shape.constValues)
        v = fixed[e];
      else if (shape.randomKeys)
        v = lo + (hi - lo) * AnimKeyUnit(rng);
      else
        v = lo + (hi - lo) * (0.5f + 0.45f * std::sin(phase[e] + speed[e] * float(f)));
      t.values.push_back(v);
    }
  }
  return t;
}

}  // namespace vq::test
