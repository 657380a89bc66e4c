// A reference for curve tests and benchmarks: a cubic Bezier in double precision, evaluated in
// Bernstein form from its four points (no polynomial coefficients shared with the engine), its
// arc length by adaptive Simpson quadrature, the inverse of that, and a nearest distance by
// dense sampling refined with golden-section search.
#pragma once

#include <cmath>

namespace vq::test {

struct Vec3d {
  double x, y, z;
};

inline Vec3d operator-(const Vec3d& a, const Vec3d& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline double Norm(const Vec3d& v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }

struct BezierD {
  Vec3d p0, p1, p2, p3;

  Vec3d Point(double t) const {
    const double s = 1.0 - t;
    const double b0 = s * s * s, b1 = 3.0 * s * s * t, b2 = 3.0 * s * t * t, b3 = t * t * t;
    return {b0 * p0.x + b1 * p1.x + b2 * p2.x + b3 * p3.x, b0 * p0.y + b1 * p1.y + b2 * p2.y + b3 * p3.y,
            b0 * p0.z + b1 * p1.z + b2 * p2.z + b3 * p3.z};
  }
  // 3 [ (1-t)^2 (p1-p0) + 2 (1-t) t (p2-p1) + t^2 (p3-p2) ]
  Vec3d Derivative(double t) const {
    const double s = 1.0 - t;
    const double a = 3.0 * s * s, b = 6.0 * s * t, c = 3.0 * t * t;
    const Vec3d d0 = p1 - p0, d1 = p2 - p1, d2 = p3 - p2;
    return {a * d0.x + b * d1.x + c * d2.x, a * d0.y + b * d1.y + c * d2.y, a * d0.z + b * d1.z + c * d2.z};
  }
  double Speed(double t) const { return Norm(Derivative(t)); }
};

namespace detail {

inline double SimpsonStep(const BezierD& b, double a, double fa, double m, double fm, double c, double fc,
                          double whole, double tolerance, int depth) {
  const double lm = 0.5 * (a + m), rm = 0.5 * (m + c);
  const double flm = b.Speed(lm), frm = b.Speed(rm);
  const double left = (m - a) / 6.0 * (fa + 4.0 * flm + fm);
  const double right = (c - m) / 6.0 * (fm + 4.0 * frm + fc);
  const double delta = left + right - whole;
  if (depth <= 0 || std::fabs(delta) <= 15.0 * tolerance) return left + right + delta / 15.0;
  return SimpsonStep(b, a, fa, lm, flm, m, fm, left, 0.5 * tolerance, depth - 1) +
         SimpsonStep(b, m, fm, rm, frm, c, fc, right, 0.5 * tolerance, depth - 1);
}

}  // namespace detail

// Arc length from t0 to t1 (t0 <= t1), absolute tolerance about `tolerance`.
inline double ArcLength(const BezierD& b, double t0 = 0.0, double t1 = 1.0, double tolerance = 1e-12) {
  if (t1 <= t0) return 0.0;
  // Four starting panels, so a symmetric curve cannot fool the first error estimate.
  double total = 0.0;
  for (int i = 0; i < 4; ++i) {
    const double a = t0 + (t1 - t0) * i / 4.0, c = t0 + (t1 - t0) * (i + 1) / 4.0, m = 0.5 * (a + c);
    const double fa = b.Speed(a), fm = b.Speed(m), fc = b.Speed(c);
    const double whole = (c - a) / 6.0 * (fa + 4.0 * fm + fc);
    total += detail::SimpsonStep(b, a, fa, m, fm, c, fc, whole, tolerance / 4.0, 48);
  }
  return total;
}

// The t in [0, 1] whose arc length from 0 is `length` (clamped to the curve).
inline double ParamAtArcLength(const BezierD& b, double length) {
  double lo = 0.0, hi = 1.0;
  for (int i = 0; i < 60; ++i) {
    const double mid = 0.5 * (lo + hi);
    if (ArcLength(b, 0.0, mid, 1e-13) < length) {
      lo = mid;
    } else {
      hi = mid;
    }
  }
  return 0.5 * (lo + hi);
}

// Smallest distance from q to the curve: the best of `samples` + 1 even samples, refined by
// golden-section search between its neighbours.
inline double NearestDistance(const BezierD& b, const Vec3d& q, int samples = 4096) {
  auto dist = [&](double t) { return Norm(b.Point(t) - q); };
  int best = 0;
  double bestD = dist(0.0);
  for (int i = 1; i <= samples; ++i) {
    const double d = dist(static_cast<double>(i) / samples);
    if (d < bestD) {
      bestD = d;
      best = i;
    }
  }
  double lo = std::fmax(0.0, (best - 1.0) / samples), hi = std::fmin(1.0, (best + 1.0) / samples);
  const double g = 0.5 * (std::sqrt(5.0) - 1.0);
  for (int i = 0; i < 100; ++i) {
    const double a = hi - g * (hi - lo), c = lo + g * (hi - lo);
    if (dist(a) < dist(c)) {
      hi = c;
    } else {
      lo = a;
    }
  }
  return std::fmin(bestD, dist(0.5 * (lo + hi)));
}

}  // namespace vq::test
