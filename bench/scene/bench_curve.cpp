// Arc length of cubic segments and stepping along them by arc length: the engine's curve (float,
// trapezoids at step 0.1, the adaptive walk with minimum step 0.01) against GSL's adaptive
// Gauss-Kronrod quadrature gsl_integration_qag (double; workspace made once; 15-point rule,
// the cheapest that meets its tolerance) on the same segments, one thread each.
//
// Two sets of 256 segments: "paths" (control points a third of the way along, arms within 60
// degrees of the chord: what level paths look like) and "sharp" (control points anywhere in a
// box: loops and cusps). Errors are against tests/support/VqCurveOracle.h (adaptive Simpson to
// 1e-11), computed after the timed loop and reported as counters: rel_err_max / rel_err_mean
// (length: |L - L_true| / L_true; stepping: |s(t_k) - k/10 L_true| / L_true over the ten
// steps of every segment). The engine's float arithmetic and fixed step are its advantage in
// time; GSL's double precision and error control are its advantage in accuracy.
//
// The rival of equal standing is a fixed Gauss-Legendre rule of 3 or 5 points in float
// (bench/support/BenchGaussLegendre.h): float like the engine, a fixed count of speed evaluations and
// no error control (the engine's ten trapezoids take 11 evaluations, the rules 3 and 5); it
// steps by Newton on the rule's integral from the last position, to 1e-4 of the segment's
// length. The engine's rule is not free to change: the curve's length is the ten-trapezoid sum
// (it is saved with the curve, and the walk's fractions are fractions of it), so the rival
// shows what a better fixed rule would cost, not a replacement.
#include <benchmark/benchmark.h>
#include <gsl/gsl_errno.h>
#include <gsl/gsl_integration.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "bench/support/BenchGaussLegendre.h"
#include "engine/geomsbase/shape/ParametricCurve.h"
#include "tests/support/VqCurveOracle.h"

namespace {

using vq::ParametricCurve;
using vq::ZVec3;
using vq::test::BezierD;

constexpr int kCurves = 256;
constexpr int kSteps = 10;

// The polynomial's derivative coefficients in double, for GSL: P'(t) = (a t + b) t + c.
struct SpeedPoly {
  double a[3], b[3], c[3];
};

double SpeedOf(double t, void* params) {
  const auto* p = static_cast<const SpeedPoly*>(params);
  double sq = 0.0;
  for (int i = 0; i < 3; ++i) {
    const double d = (p->a[i] * t + p->b[i]) * t + p->c[i];
    sq += d * d;
  }
  return std::sqrt(sq);
}

struct CurveSet {
  std::vector<ParametricCurve> curves;  // engine form (lengths computed at step 0.1)
  std::vector<SpeedPoly> speeds;        // GSL form, from the same control points in double
  std::vector<BezierD> oracles;
  std::vector<double> trueLengths;
};

SpeedPoly SpeedFromBezier(const BezierD& b) {
  const double p0[3] = {b.p0.x, b.p0.y, b.p0.z}, p1[3] = {b.p1.x, b.p1.y, b.p1.z};
  const double p2[3] = {b.p2.x, b.p2.y, b.p2.z}, p3[3] = {b.p3.x, b.p3.y, b.p3.z};
  SpeedPoly s;
  for (int i = 0; i < 3; ++i) {
    // P' = 3(1-t)^2 d0 + 6(1-t)t d1 + 3t^2 d2 = 3(d0 - 2d1 + d2) t^2 + 6(d1 - d0) t + 3 d0.
    const double d0 = p1[i] - p0[i], d1 = p2[i] - p1[i], d2 = p3[i] - p2[i];
    s.a[i] = 3.0 * (d0 - 2.0 * d1 + d2);
    s.b[i] = 6.0 * (d1 - d0);
    s.c[i] = 3.0 * d0;
  }
  return s;
}

struct Qag {
  gsl_integration_workspace* work = gsl_integration_workspace_alloc(100);
  ~Qag() { gsl_integration_workspace_free(work); }
  int failures = 0;
  double Integrate(SpeedPoly& poly, double a, double b, double epsRel) {
    gsl_function f{&SpeedOf, &poly};
    double result = 0.0, error = 0.0;
    if (gsl_integration_qag(&f, a, b, 0.0, epsRel, 100, GSL_INTEG_GAUSS15, work, &result, &error) != GSL_SUCCESS)
      ++failures;
    return result;
  }
};

CurveSet& Curves(int kind) {
  static CurveSet sets[2];
  CurveSet& set = sets[kind];
  if (!set.curves.empty()) return set;
  gsl_set_error_handler_off();
  std::mt19937 rng(kind == 0 ? 1234 : 5678);
  std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
  auto random = [&](float scale) { return ZVec3{unit(rng) * scale, unit(rng) * scale, unit(rng) * scale}; };
  for (int i = 0; i < kCurves; ++i) {
    ZVec3 p0 = random(50.0f), p1, p2, p3;
    if (kind == 0) {
      ZVec3 chord = random(1.0f);
      ZVec3::SetLength(chord, 2.0f + 18.0f * (unit(rng) * 0.5f + 0.5f));
      ZVec3::Add(p3, p0, chord);
      // Arms of a third of the chord, turned off it by up to about 60 degrees.
      const float third = ZVec3::Length(chord) / 3.0f;
      ZVec3 arm0 = chord, arm1 = chord, off0 = random(third), off1 = random(third);
      ZVec3::SetLength(arm0, third);
      ZVec3::SetLength(arm1, third);
      ZVec3::AddTo(arm0, off0);
      ZVec3::AddTo(arm1, off1);
      ZVec3::SetLength(arm0, third);
      ZVec3::SetLength(arm1, third);
      ZVec3::Add(p1, p0, arm0);
      ZVec3::Sub(p2, p3, arm1);
    } else {
      p1 = p0, p2 = p0, p3 = p0;
      ZVec3::AddTo(p1, random(10.0f));
      ZVec3::AddTo(p2, random(10.0f));
      ZVec3::AddTo(p3, random(10.0f));
    }
    ParametricCurve curve;
    curve.SetFromBezier(p0, p1, p2, p3, 0.1f);
    const BezierD oracle{{p0.x, p0.y, p0.z}, {p1.x, p1.y, p1.z}, {p2.x, p2.y, p2.z}, {p3.x, p3.y, p3.z}};
    set.curves.push_back(curve);
    set.oracles.push_back(oracle);
    set.speeds.push_back(SpeedFromBezier(oracle));
    set.trueLengths.push_back(vq::test::ArcLength(oracle, 0.0, 1.0, 1e-11));
  }
  return set;
}

void ReportErrors(benchmark::State& state, const std::vector<double>& errors) {
  double worst = 0.0, sum = 0.0;
  for (double e : errors) {
    worst = std::max(worst, e);
    sum += e;
  }
  state.counters["rel_err_max"] = worst;
  state.counters["rel_err_mean"] = sum / static_cast<double>(errors.size());
}

// ---- length ----

void BM_LengthEngine(benchmark::State& state) {
  const CurveSet& set = Curves(static_cast<int>(state.range(0)));
  std::vector<float> lengths(kCurves);
  for (auto _ : state) {
    for (int i = 0; i < kCurves; ++i) lengths[i] = set.curves[i].ComputeLength(0.1f);
    benchmark::DoNotOptimize(lengths.data());
    benchmark::ClobberMemory();
  }
  std::vector<double> errors;
  for (int i = 0; i < kCurves; ++i) errors.push_back(std::fabs(lengths[i] - set.trueLengths[i]) / set.trueLengths[i]);
  ReportErrors(state, errors);
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * kCurves);
}

void BM_LengthGslQag(benchmark::State& state) {
  CurveSet& set = Curves(static_cast<int>(state.range(0)));
  const double epsRel = std::pow(10.0, -static_cast<double>(state.range(1)));
  Qag qag;
  std::vector<double> lengths(kCurves);
  for (auto _ : state) {
    for (int i = 0; i < kCurves; ++i) lengths[i] = qag.Integrate(set.speeds[i], 0.0, 1.0, epsRel);
    benchmark::DoNotOptimize(lengths.data());
    benchmark::ClobberMemory();
  }
  std::vector<double> errors;
  for (int i = 0; i < kCurves; ++i) errors.push_back(std::fabs(lengths[i] - set.trueLengths[i]) / set.trueLengths[i]);
  ReportErrors(state, errors);
  state.counters["gsl_failures"] = qag.failures;
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * kCurves);
}

template <int N>
void BM_LengthGaussLegendre(benchmark::State& state) {
  const CurveSet& set = Curves(static_cast<int>(state.range(0)));
  std::vector<vq::bench::SpeedPolyF> polys;
  for (const ParametricCurve& c : set.curves) polys.push_back(vq::bench::SpeedPolyF::Of(c));
  std::vector<float> lengths(kCurves);
  for (auto _ : state) {
    for (int i = 0; i < kCurves; ++i) lengths[i] = vq::bench::LengthGL<N>(polys[i], 0.0f, 1.0f);
    benchmark::DoNotOptimize(lengths.data());
    benchmark::ClobberMemory();
  }
  std::vector<double> errors;
  for (int i = 0; i < kCurves; ++i) errors.push_back(std::fabs(lengths[i] - set.trueLengths[i]) / set.trueLengths[i]);
  ReportErrors(state, errors);
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * kCurves);
}

// ---- stepping: ten equal arc-length steps along each segment, carrying the position ----

void StepErrors(const CurveSet& set, const std::vector<double>& params, std::vector<double>& errors) {
  errors.clear();
  for (int i = 0; i < kCurves; ++i) {
    const double total = set.trueLengths[i];
    for (int k = 1; k <= kSteps; ++k) {
      const double at = vq::test::ArcLength(set.oracles[i], 0.0, params[i * kSteps + k - 1], 1e-11);
      errors.push_back(std::fabs(at - total * k / kSteps) / total);
    }
  }
}

void BM_StepEngine(benchmark::State& state) {
  const CurveSet& set = Curves(static_cast<int>(state.range(0)));
  std::vector<double> params(kCurves * kSteps);
  for (auto _ : state) {
    for (int i = 0; i < kCurves; ++i) {
      const ParametricCurve& curve = set.curves[i];
      float t = 0.0f, length = 0.0f;
      for (int k = 1; k <= kSteps; ++k) {
        t = curve.ParamAtLength(static_cast<float>(k) / kSteps, t, length, 0.01f);
        params[i * kSteps + k - 1] = t;
      }
    }
    benchmark::DoNotOptimize(params.data());
    benchmark::ClobberMemory();
  }
  std::vector<double> errors;
  StepErrors(set, params, errors);
  ReportErrors(state, errors);
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * kCurves * kSteps);
}

// Safeguarded Newton on g(t) = integral from the last position to t of the speed, minus the
// step's length; each g comes from one qag over that short interval.
void BM_StepGslQag(benchmark::State& state) {
  CurveSet& set = Curves(static_cast<int>(state.range(0)));
  const double epsRel = std::pow(10.0, -static_cast<double>(state.range(1)));
  Qag qag;
  // Each side steps along lengths it computed beforehand, at its own accuracy.
  std::vector<double> lengths(kCurves);
  for (int i = 0; i < kCurves; ++i) lengths[i] = qag.Integrate(set.speeds[i], 0.0, 1.0, epsRel);
  std::vector<double> params(kCurves * kSteps);
  for (auto _ : state) {
    for (int i = 0; i < kCurves; ++i) {
      SpeedPoly& poly = set.speeds[i];
      const double stepLength = lengths[i] / kSteps;
      const double tolerance = epsRel * lengths[i];
      double from = 0.0;
      for (int k = 1; k <= kSteps; ++k) {
        double lo = from, hi = 1.0;
        double t = std::min(1.0, from + 1.0 / kSteps);
        if (k == kSteps) {
          t = 1.0;
        } else {
          for (int iter = 0; iter < 30; ++iter) {
            const double g = qag.Integrate(poly, from, t, epsRel) - stepLength;
            if (std::fabs(g) <= tolerance) break;
            if (g > 0.0) {
              hi = t;
            } else {
              lo = t;
            }
            const double speed = SpeedOf(t, &poly);
            double next = speed > 0.0 ? t - g / speed : 0.5 * (lo + hi);
            if (!(next > lo && next < hi)) next = 0.5 * (lo + hi);
            t = next;
          }
        }
        params[i * kSteps + k - 1] = t;
        from = t;
      }
    }
    benchmark::DoNotOptimize(params.data());
    benchmark::ClobberMemory();
  }
  std::vector<double> errors;
  StepErrors(set, params, errors);
  ReportErrors(state, errors);
  state.counters["gsl_failures"] = qag.failures;
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * kCurves * kSteps);
}

// The fixed rule: its own length, then ten steps of a tenth of it, each from the last position.
template <int N>
void BM_StepGaussLegendre(benchmark::State& state) {
  const CurveSet& set = Curves(static_cast<int>(state.range(0)));
  std::vector<vq::bench::SpeedPolyF> polys;
  for (const ParametricCurve& c : set.curves) polys.push_back(vq::bench::SpeedPolyF::Of(c));
  std::vector<double> params(kCurves * kSteps);
  for (auto _ : state) {
    for (int i = 0; i < kCurves; ++i) {
      const vq::bench::SpeedPolyF& poly = polys[i];
      const float length = vq::bench::LengthGL<N>(poly, 0.0f, 1.0f);
      const float step = length / kSteps, tolerance = 1e-4f * length;
      float t = 0.0f;
      for (int k = 1; k < kSteps; ++k) {
        t = vq::bench::StepGL<N>(poly, t, step, tolerance);
        params[i * kSteps + k - 1] = t;
      }
      params[i * kSteps + kSteps - 1] = 1.0;
    }
    benchmark::DoNotOptimize(params.data());
    benchmark::ClobberMemory();
  }
  std::vector<double> errors;
  StepErrors(set, params, errors);
  ReportErrors(state, errors);
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * kCurves * kSteps);
}

// Arguments: segment set (0 paths, 1 sharp); for GSL also -log10 of its relative tolerance.
BENCHMARK(BM_LengthEngine)->ArgName("set")->Arg(0)->Arg(1);
BENCHMARK(BM_LengthGslQag)->ArgNames({"set", "eps"})->Args({0, 3})->Args({0, 7})->Args({1, 3})->Args({1, 7});
BENCHMARK_TEMPLATE(BM_LengthGaussLegendre, 3)->ArgName("set")->Arg(0)->Arg(1);
BENCHMARK_TEMPLATE(BM_LengthGaussLegendre, 5)->ArgName("set")->Arg(0)->Arg(1);
BENCHMARK(BM_StepEngine)->ArgName("set")->Arg(0)->Arg(1);
BENCHMARK(BM_StepGslQag)->ArgNames({"set", "eps"})->Args({0, 3})->Args({0, 7})->Args({1, 3})->Args({1, 7});
BENCHMARK_TEMPLATE(BM_StepGaussLegendre, 3)->ArgName("set")->Arg(0)->Arg(1);
BENCHMARK_TEMPLATE(BM_StepGaussLegendre, 5)->ArgName("set")->Arg(0)->Arg(1);

}  // namespace
