// Walking an editor spline by arc length: the engine's cursor (ZEditorSpline::Advance: float,
// segments measured with ten trapezoids, the adaptive walk with minimum step 0.01, segments
// rebuilt as the cursor crosses them) against the same walk done with GSL's adaptive
// Gauss-Kronrod quadrature gsl_integration_qag (double; 15-point rule; segment lengths
// integrated once beforehand; each step solved by safeguarded Newton on qag integrals), one
// thread each, on the same Hermite segments (GSL takes the engine's own coefficients).
//
// 32 splines of 24 points through a winding path (points 4 to 12 units apart, turning up to
// about 70 degrees), walked in steps of 0.5 units from start to end. Errors are against
// tests/support/VqCurveOracle.h (adaptive Simpson to 1e-11), computed after the timed loop:
// pos_err_max / pos_err_mean are |s - k h| over all steps, in world units, where s is the true
// arc length from the spline's start to where step k stopped. The engine's float arithmetic and
// fixed rules are its advantage in time; GSL's double precision and error control its
// advantage in accuracy. The rival of equal standing walks the same segments with a fixed
// Gauss-Legendre rule of 3 or 5 points in float (bench/support/BenchGaussLegendre.h): segment lengths
// by the rule once beforehand, as GSL's; each step by Newton on the rule's integral, to 1e-4 of
// the step. The engine's rules are the ones its curves are defined by (a segment's length is
// the ten-trapezoid sum), so the rival shows what a better fixed rule costs, not a replacement.
#include <benchmark/benchmark.h>
#include <gsl/gsl_errno.h>
#include <gsl/gsl_integration.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "bench/support/BenchGaussLegendre.h"
#include "common/basic/ZLog.h"
#include "engine/enginedata/scene/ZSceneContext.h"
#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/geomsbase/splines/ZEditorSpline.h"
#include "engine/geomsbase/buffers/ZGeomBuffer.h"
#include "engine/geomsbase/classes/ZGeomClassRegistry.h"
#include "engine/geomsbase/classes/ZSceneGeomClasses.h"
#include "tests/support/VqCurveOracle.h"

namespace {

using vq::ParametricCurve;
using vq::ZVec3;

constexpr int kSplines = 32;
constexpr int kPoints = 24;
constexpr float kStep = 0.5f;

struct Poly {  // P'(t) = (a t + b) t + c, in double
  double a[3], b[3], c[3];
};

double SpeedOf(double t, void* params) {
  const auto* p = static_cast<const Poly*>(params);
  double sq = 0.0;
  for (int i = 0; i < 3; ++i) {
    const double d = (p->a[i] * t + p->b[i]) * t + p->c[i];
    sq += d * d;
  }
  return std::sqrt(sq);
}

struct Where {
  int segment;
  double t;
};

struct SplineSet {
  std::unique_ptr<vq::ZSceneContext> scene;
  std::unique_ptr<vq::ZGeomBuffer> buffer;
  std::vector<vq::ZEditorSpline*> splines;
  std::vector<std::vector<Poly>> polys;                 // per spline, per segment
  std::vector<std::vector<vq::bench::SpeedPolyF>> polysF;  // the same in float
  std::vector<std::vector<vq::test::BezierD>> oracles;  // per spline, per segment
  bool ok = false;
};

void Put(std::vector<std::uint8_t>& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(std::uint8_t(v >> (8 * i)));
}

SplineSet& Splines() {
  static SplineSet set;
  if (set.scene) return set;
  set.scene = std::make_unique<vq::ZSceneContext>();
  if (!vq::FinaliseSceneClassRegistries()) return set;
  set.buffer = std::make_unique<vq::ZGeomBuffer>(std::uint32_t(kSplines + 8) * vq::kBaseGeomStride,
                                                 std::uint32_t(kSplines + 8) * 512u, 1u << 16, 0x4000);
  std::mt19937 rng(4321);
  std::uniform_real_distribution<float> unit(-1.0f, 1.0f), gap(4.0f, 12.0f);
  for (int s = 0; s < kSplines; ++s) {
    std::vector<std::uint8_t> block;
    Put(block, vq::ZEditorSpline::kPointTag);
    Put(block, kPoints);
    Put(block, vq::kSplineThroughPoints);
    ZVec3 at{0, 0, 0};
    float heading = unit(rng) * 3.14159f;
    for (int p = 0; p < kPoints; ++p) {
      for (float f : {at.x, at.y, at.z}) Put(block, std::bit_cast<std::uint32_t>(f));
      Put(block, 0);
      Put(block, 0);
      Put(block, 0);
      heading += unit(rng) * 1.2f;
      const float d = gap(rng);
      at = ZVec3{at.x + d * std::cos(heading), at.y + unit(rng), at.z + d * std::sin(heading)};
    }
    for (int p = 0; p < kPoints; ++p) {
      block.push_back('p');
      block.push_back(std::uint8_t('a' + p));
      block.push_back(0);
    }
    vq::ZBaseGeom* record =
        set.buffer->CreateGeom("spline", vq::geomclass::ZEditorSpline.classConstant, nullptr);
    auto* spline = record ? static_cast<vq::ZEditorSpline*>(record->m_pGeom) : nullptr;
    if (!spline || !spline->LoadPoints(block.data(), block.size())) return set;
    set.splines.push_back(spline);
    std::vector<Poly> polys;
    std::vector<vq::bench::SpeedPolyF> polysF;
    std::vector<vq::test::BezierD> oracles;
    for (int i = 0; i < spline->GetSegmentCount(); ++i) {
      ParametricCurve c;
      spline->BuildSegment(c, i);
      const float* A = &c.m_vA.x;
      const float* B = &c.m_vB.x;
      const float* C = &c.m_vC.x;
      Poly poly;
      for (int k = 0; k < 3; ++k) {
        poly.a[k] = 3.0 * A[k];
        poly.b[k] = 2.0 * B[k];
        poly.c[k] = C[k];
      }
      polys.push_back(poly);
      polysF.push_back(vq::bench::SpeedPolyF::Of(c));
      ZVec3 end, endTangent;
      c.PointAt(end, 1.0f);
      c.TangentAt(endTangent, 1.0f);
      const vq::test::Vec3d p0{c.m_vD.x, c.m_vD.y, c.m_vD.z}, p3{end.x, end.y, end.z};
      oracles.push_back({p0,
                         {p0.x + c.m_vC.x / 3.0, p0.y + c.m_vC.y / 3.0, p0.z + c.m_vC.z / 3.0},
                         {p3.x - endTangent.x / 3.0, p3.y - endTangent.y / 3.0, p3.z - endTangent.z / 3.0},
                         p3});
    }
    set.polys.push_back(std::move(polys));
    set.polysF.push_back(std::move(polysF));
    set.oracles.push_back(std::move(oracles));
  }
  set.ok = true;
  return set;
}

void ReportErrors(benchmark::State& state, const SplineSet& set,
                  const std::vector<std::vector<Where>>& walks) {
  double worst = 0.0, sum = 0.0;
  std::size_t count = 0;
  for (std::size_t s = 0; s < walks.size(); ++s) {
    double before = 0.0;  // true length of the segments before the current one
    int segment = 0;
    for (std::size_t k = 0; k < walks[s].size(); ++k) {
      const Where w = walks[s][k];
      for (; segment < w.segment; ++segment)
        before += vq::test::ArcLength(set.oracles[s][std::size_t(segment)]);
      const double at = before + vq::test::ArcLength(set.oracles[s][std::size_t(w.segment)], 0.0, w.t, 1e-11);
      const double e = std::fabs(at - double(kStep) * double(k + 1));
      worst = std::max(worst, e);
      sum += e;
      ++count;
    }
  }
  state.counters["pos_err_max"] = worst;
  state.counters["pos_err_mean"] = count ? sum / double(count) : 0.0;
  state.counters["steps"] = double(count);
}

// The splines both walks run over, made quietly once; null (and the run skipped) when they
// could not be made.
SplineSet* ReadySplines(benchmark::State& state) {
  const vq::LogSink quiet = vq::SetLogSink([](const char*, void*) {});
  SplineSet& set = Splines();
  vq::SetLogSink(quiet);
  if (set.ok) return &set;
  state.SkipWithError("the splines could not be made");
  return nullptr;
}

void BM_SplineWalkEngine(benchmark::State& state) {
  SplineSet* made = ReadySplines(state);
  if (!made) return;
  SplineSet& set = *made;
  std::vector<std::vector<Where>> walks(set.splines.size());
  std::size_t steps = 0;
  for (auto _ : state) {
    for (std::size_t s = 0; s < set.splines.size(); ++s) {
      const vq::ZEditorSpline* spline = set.splines[s];
      std::vector<Where>& walk = walks[s];
      walk.clear();
      vq::ZSplineCursor cursor;
      spline->InitCursorAtStart(cursor);
      const int last = spline->GetSegmentCount() - 1;
      // A step cut short by the end is not a full step: only full ones are kept.
      while (spline->Advance(cursor, kStep) >= kStep * 0.999f)
        walk.push_back({std::min(cursor.iCurve, last), cursor.iCurve > last ? 1.0 : double(cursor.t)});
      steps += walk.size();
    }
    benchmark::DoNotOptimize(walks.data());
    benchmark::ClobberMemory();
  }
  ReportErrors(state, set, walks);
  state.SetItemsProcessed(std::int64_t(steps));
}

struct Qag {
  gsl_integration_workspace* work = gsl_integration_workspace_alloc(100);
  ~Qag() { gsl_integration_workspace_free(work); }
  int failures = 0;
  double Integrate(Poly& poly, double a, double b, double epsRel) {
    gsl_function f{&SpeedOf, &poly};
    double result = 0.0, error = 0.0;
    if (gsl_integration_qag(&f, a, b, 0.0, epsRel, 100, GSL_INTEG_GAUSS15, work, &result, &error) !=
        GSL_SUCCESS)
      ++failures;
    return result;
  }
};

void BM_SplineWalkGslQag(benchmark::State& state) {
  SplineSet* made = ReadySplines(state);
  if (!made) return;
  SplineSet& set = *made;
  gsl_set_error_handler_off();
  const double epsRel = std::pow(10.0, -double(state.range(0)));
  Qag qag;
  std::vector<std::vector<double>> lengths(set.splines.size());
  for (std::size_t s = 0; s < set.splines.size(); ++s)
    for (Poly& poly : set.polys[s]) lengths[s].push_back(qag.Integrate(poly, 0.0, 1.0, epsRel));
  std::vector<std::vector<Where>> walks(set.splines.size());
  std::size_t steps = 0;
  for (auto _ : state) {
    for (std::size_t s = 0; s < set.splines.size(); ++s) {
      std::vector<Poly>& polys = set.polys[s];
      std::vector<Where>& walk = walks[s];
      walk.clear();
      const int segments = int(polys.size());
      int segment = 0;
      double t = 0.0;
      double segmentLeft = lengths[s][0];  // what remains of the current segment
      for (;;) {
        double remaining = kStep;
        // Whole segments first, by their lengths.
        while (segment < segments && segmentLeft < remaining) {
          remaining -= segmentLeft;
          if (++segment < segments) {
            t = 0.0;
            segmentLeft = lengths[s][std::size_t(segment)];
          }
        }
        if (segment >= segments) break;
        Poly& poly = polys[std::size_t(segment)];
        const double tolerance = epsRel * double(kStep);
        double lo = t, hi = 1.0, next = std::min(1.0, t + remaining / std::max(SpeedOf(t, &poly), 1e-9));
        for (int iter = 0; iter < 30; ++iter) {
          const double g = qag.Integrate(poly, t, next, epsRel) - remaining;
          if (std::fabs(g) <= tolerance) break;
          if (g > 0.0) {
            hi = next;
          } else {
            lo = next;
          }
          const double speed = SpeedOf(next, &poly);
          double guess = speed > 0.0 ? next - g / speed : 0.5 * (lo + hi);
          if (!(guess > lo && guess < hi)) guess = 0.5 * (lo + hi);
          next = guess;
        }
        segmentLeft -= remaining;
        t = next;
        walk.push_back({segment, t});
      }
      steps += walk.size();
    }
    benchmark::DoNotOptimize(walks.data());
    benchmark::ClobberMemory();
  }
  ReportErrors(state, set, walks);
  state.counters["gsl_failures"] = qag.failures;
  state.SetItemsProcessed(std::int64_t(steps));
}

// The walk of BM_SplineWalkGslQag with the fixed rule in float.
template <int N>
void BM_SplineWalkGaussLegendre(benchmark::State& state) {
  SplineSet* made = ReadySplines(state);
  if (!made) return;
  SplineSet& set = *made;
  std::vector<std::vector<float>> lengths(set.splines.size());
  for (std::size_t s = 0; s < set.splines.size(); ++s)
    for (const vq::bench::SpeedPolyF& poly : set.polysF[s]) lengths[s].push_back(vq::bench::LengthGL<N>(poly, 0.0f, 1.0f));
  std::vector<std::vector<Where>> walks(set.splines.size());
  std::size_t steps = 0;
  const float tolerance = 1e-4f * kStep;
  for (auto _ : state) {
    for (std::size_t s = 0; s < set.splines.size(); ++s) {
      const std::vector<vq::bench::SpeedPolyF>& polys = set.polysF[s];
      std::vector<Where>& walk = walks[s];
      walk.clear();
      const int segments = int(polys.size());
      int segment = 0;
      float t = 0.0f;
      float segmentLeft = lengths[s][0];
      for (;;) {
        float remaining = kStep;
        while (segment < segments && segmentLeft < remaining) {
          remaining -= segmentLeft;
          if (++segment < segments) {
            t = 0.0f;
            segmentLeft = lengths[s][std::size_t(segment)];
          }
        }
        if (segment >= segments) break;
        t = vq::bench::StepGL<N>(polys[std::size_t(segment)], t, remaining, tolerance);
        segmentLeft -= remaining;
        walk.push_back({segment, double(t)});
      }
      steps += walk.size();
    }
    benchmark::DoNotOptimize(walks.data());
    benchmark::ClobberMemory();
  }
  ReportErrors(state, set, walks);
  state.SetItemsProcessed(std::int64_t(steps));
}

BENCHMARK(BM_SplineWalkEngine);
BENCHMARK_TEMPLATE(BM_SplineWalkGaussLegendre, 3);
BENCHMARK_TEMPLATE(BM_SplineWalkGaussLegendre, 5);
// Argument: -log10 of GSL's relative tolerance.
BENCHMARK(BM_SplineWalkGslQag)->ArgName("eps")->Arg(3)->Arg(7);

}  // namespace
