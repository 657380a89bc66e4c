// Arc length of a cubic by a fixed Gauss-Legendre rule in float, the rival of the engine's
// trapezoids of equal standing: the same float arithmetic, a fixed number of speed evaluations
// per interval and no error control, so it costs what a fixed rule costs; its accuracy is what
// the benchmarks measure. Stepping by arc length solves each step by safeguarded Newton on the
// rule's integral from the last position, the speed as the derivative.
#pragma once

#include <cmath>

#include "engine/geomsbase/shape/ParametricCurve.h"

namespace vq::bench {

// P'(t) = (a t + b) t + c per axis, from a curve's coefficients (a = 3 A, b = 2 B, c = C).
struct SpeedPolyF {
  float a[3], b[3], c[3];

  static SpeedPolyF Of(const ParametricCurve& curve) {
    const float* A = &curve.m_vA.x;
    const float* B = &curve.m_vB.x;
    const float* C = &curve.m_vC.x;
    SpeedPolyF p;
    for (int i = 0; i < 3; ++i) {
      p.a[i] = 3.0f * A[i];
      p.b[i] = 2.0f * B[i];
      p.c[i] = C[i];
    }
    return p;
  }
  float Speed(float t) const {
    float sq = 0.0f;
    for (int i = 0; i < 3; ++i) {
      const float d = (a[i] * t + b[i]) * t + c[i];
      sq += d * d;
    }
    return std::sqrt(sq);
  }
};

// Nodes and weights on [-1, 1].
template <int N>
struct GaussLegendre;
template <>
struct GaussLegendre<3> {
  static constexpr float x[3] = {-0.774596669241483f, 0.0f, 0.774596669241483f};
  static constexpr float w[3] = {0.555555555555556f, 0.888888888888889f, 0.555555555555556f};
};
template <>
struct GaussLegendre<5> {
  static constexpr float x[5] = {-0.906179845938664f, -0.538469310105683f, 0.0f, 0.538469310105683f,
                                 0.906179845938664f};
  static constexpr float w[5] = {0.236926885056189f, 0.478628670499366f, 0.568888888888889f,
                                 0.478628670499366f, 0.236926885056189f};
};

// The integral of the speed from t0 to t1.
template <int N>
float LengthGL(const SpeedPolyF& p, float t0, float t1) {
  const float half = 0.5f * (t1 - t0), mid = 0.5f * (t1 + t0);
  float sum = 0.0f;
  for (int k = 0; k < N; ++k) sum += GaussLegendre<N>::w[k] * p.Speed(mid + half * GaussLegendre<N>::x[k]);
  return half * sum;
}

// The parameter at the arc length `step` past `from`, which the caller knows to lie before
// t = 1: Newton on the rule's integral kept inside its bracket; stops within `tolerance` (a
// length) or after 8 rounds.
template <int N>
float StepGL(const SpeedPolyF& p, float from, float step, float tolerance) {
  float lo = from, hi = 1.0f;
  const float v0 = p.Speed(from);
  float t = v0 > 0.0f ? from + step / v0 : 0.5f * (lo + hi);
  if (!(t > lo && t < hi)) t = 0.5f * (lo + hi);
  for (int round = 0; round < 8; ++round) {
    const float g = LengthGL<N>(p, from, t) - step;
    if (std::fabs(g) <= tolerance) break;
    (g > 0.0f ? hi : lo) = t;
    const float v = p.Speed(t);
    float next = v > 0.0f ? t - g / v : 0.5f * (lo + hi);
    if (!(next > lo && next < hi)) next = 0.5f * (lo + hi);
    t = next;
  }
  return t;
}

}  // namespace vq::bench
