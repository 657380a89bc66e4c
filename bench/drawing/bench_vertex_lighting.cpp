// CPU vertex lighting: vertex-lights per second of the engine's four-lane diffuse lighting
// (LightPointsSSE) and its scalar path for 1 to 12 spot lights, beside the same formula
// written with Eigen arrays (Debian libeigen3-dev, header-only, SSE2 like the engine's build),
// and beside the flop limit of the core.
//
// The same work on both sides: 32 points a batch (the engine's batch size), 64 batches a
// light set, the same spot lights in the geom's frame, every point facing its lights, inside
// their ranges and cones, so that no group-of-four early exit fires on the engine's side (checked
// after the timing); both clamp the sums to 0..1 and the sums are consumed. After the timing both
// sides' colours are checked against the same formula in double, within 0.002. Eigen computes
// 1/|d| and the projector division exactly (sqrt, divide), the engine with refined estimates:
// that is its advantage.
//
// Flop limit: BM_FlopLimit runs 12 independent register chains of four-lane adds and multiplies
// (as many adds as multiplies, enough chains to cover the latency of both kinds of unit) and reports the
// four-lane flops per second the core retires; its counter "limit_vl_per_s" divides that by
// the flops of one vertex-light of a spot light in the four-lane path (kFlopsPerSpot, counted
// below, min/max/compare counted as flops since they take the same units).
#include <benchmark/benchmark.h>
#include <xmmintrin.h>

#include <Eigen/Core>
#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/drawing/lighting/ZLightingBatch.h"

namespace {

using namespace vq;

constexpr int kPoints = ZLightingBatch::kMaxPoints;
constexpr int kBatches = 64;
// One spot vertex-light of LightPointsSSE, per lane: d 3, N·d 5, |d|² with floor 6, rsqrt with
// Newton step 6, r 1, attenuation 2, cone (d·forward 5, cone term 4, clamp 2, smoothstep 4,
// product 1) 16, weight 5, three channels of diffuse 9.
constexpr double kFlopsPerSpot = 53.0;

struct Inputs {
  std::vector<ZLightingBatch> batches;
  std::vector<ZLightRecord> lights;
  Inputs() : batches(kBatches) {
    std::uint32_t s = 12345;
    auto next = [&s] {
      s = s * 1664525u + 1013904223u;
      return float(s >> 8) * (1.0f / 16777216.0f);
    };
    for (ZLightingBatch& b : batches) {
      for (int i = 0; i < kPoints; ++i) {
        b.posX[i] = next() * 2.0f - 1.0f;
        b.posY[i] = next() * 0.2f;
        b.posZ[i] = next() * 2.0f - 1.0f;
        ZVec3 n{next() * 0.4f - 0.2f, 1.0f, next() * 0.4f - 0.2f};
        ZVec3::Normalize(n);
        b.normalX[i] = n.x, b.normalY[i] = n.y, b.normalZ[i] = n.z;
        b.factorR[i] = b.factorG[i] = b.factorB[i] = 0.8f;
      }
    }
    ZMat3 identity;
    ZMat3::SetIdentity(identity);
    for (int l = 0; l < ZLightingBatch::kMaxLights; ++l) {
      ZLightSource src;
      src.type = kLightSpot;
      src.position = {next() * 2.0f - 1.0f, 4.0f + next(), next() * 2.0f - 1.0f};
      const ZVec3 down{next() * 0.2f - 0.1f, -1.0f, next() * 0.2f - 0.1f};
      ZMat3::SetFromDirection(src.rotation, &down, nullptr);
      src.colour = 0x203040u + 0x010101u * std::uint32_t(l);
      src.innerRange = 1.0f;
      src.outerRange = 20.0f;
      src.cosOuter = std::cos(1.2f);
      src.cosInner = std::cos(0.3f);
      src.coneFactor = 1.0f / (src.cosInner - src.cosOuter);
      ZLightRecord r;
      FillLightRecord(r, src, identity, ZVec3{0, 0, 0});
      lights.push_back(r);
    }
  }
};

const Inputs& In() {
  static const Inputs in;
  return in;
}

// The lit colours of every point of every batch for the first `lightCount` lights, in double
// (three values a point, batch after batch), and whether every point faces every light, lies
// inside its range and inside its cone (so that no early exit fires on either side).
struct Reference {
  std::vector<double> rgb;
  bool allLit = true;
};

Reference ReferenceLighting(int lightCount) {
  Reference out;
  for (const ZLightingBatch& b : In().batches)
    for (int i = 0; i < kPoints; ++i) {
      double sum[3] = {0.0, 0.0, 0.0};
      for (int li = 0; li < lightCount; ++li) {
        const float* s = In().lights[std::size_t(li)].single;
        const double dx = s[kLanePosX] - b.posX[i], dy = s[kLanePosY] - b.posY[i], dz = s[kLanePosZ] - b.posZ[i];
        const double nd = b.normalX[i] * dx + b.normalY[i] * dy + b.normalZ[i] * dz;
        const double r = std::sqrt(std::max(dx * dx + dy * dy + dz * dz, 1e-20));
        const double atten = std::clamp((s[kLaneFarRange] - r) * s[kLaneRangeFactor], 0.0, 1.0);
        const double dFwd = dx * s[kLaneForwardX] + dy * s[kLaneForwardY] + dz * s[kLaneForwardZ];
        const double c = std::clamp((-dFwd / r - s[kLaneCosOuter]) * s[kLaneConeFactor], 0.0, 1.0);
        if (nd <= 0.0 || atten <= 0.0 || c <= 0.0) out.allLit = false;
        const double w = std::max(nd, 0.0) / r * atten * (c * c * (3.0 - 2.0 * c));
        sum[0] += w * b.factorR[i] * s[kLaneRed];
        sum[1] += w * b.factorG[i] * s[kLaneGreen];
        sum[2] += w * b.factorB[i] * s[kLaneBlue];
      }
      for (const double v : sum) out.rgb.push_back(std::clamp(v, 0.0, 1.0));
    }
  return out;
}

// A side's colours (read by `at(batch, point, channel)`) against the reference: the largest
// difference is a counter, and one past kTolerance (the estimates' error) fails the benchmark,
// as does a point that is not lit by every light.
template <class At>
void CheckAgainstReference(benchmark::State& state, int lightCount, At at) {
  constexpr double kTolerance = 2e-3;
  const Reference ref = ReferenceLighting(lightCount);
  double worst = 0.0;
  std::size_t k = 0;
  for (int b = 0; b < kBatches; ++b)
    for (int i = 0; i < kPoints; ++i)
      for (int c = 0; c < 3; ++c) worst = std::max(worst, std::abs(double(at(b, i, c)) - ref.rgb[k++]));
  state.counters["max_error"] = worst;
  if (!ref.allLit) state.SkipWithError("a point is not lit by every light: an early exit would fire");
  else if (worst > kTolerance) state.SkipWithError("the lit colours differ from the reference");
}

template <void (*Fn)(ZLightingBatch&, int, const ZLightRecord*, int, bool)>
void BM_Engine(benchmark::State& state) {
  const int lightCount = int(state.range(0));
  std::vector<ZLightingBatch> batches = In().batches;
  const ZLightRecord* lights = In().lights.data();
  for (auto _ : state) {
    float sum = 0.0f;
    for (ZLightingBatch& b : batches) {
      Fn(b, kPoints, lights, lightCount, false);
      sum += b.diffuseR[0] + b.diffuseG[kPoints - 1];
    }
    benchmark::DoNotOptimize(sum);
  }
  CheckAgainstReference(state, lightCount, [&](int b, int i, int c) {
    const ZLightingBatch& x = batches[std::size_t(b)];
    return c == 0 ? x.diffuseR[i] : c == 1 ? x.diffuseG[i] : x.diffuseB[i];
  });
  state.SetItemsProcessed(state.iterations() * kBatches * kPoints * lightCount);
}
BENCHMARK_TEMPLATE(BM_Engine, LightPointsSSE)->DenseRange(1, 12, 1)->Name("BM_EngineFourLane");
BENCHMARK_TEMPLATE(BM_Engine, LightPoints)->DenseRange(1, 12, 1)->Name("BM_EngineScalar");

// The same spot-light formula on Eigen arrays of 32 points.
using A = Eigen::Array<float, kPoints, 1>;
struct EigenBatch {
  A px, py, pz, nx, ny, nz, fr, fg, fb, dr, dg, db;
};

void BM_Eigen(benchmark::State& state) {
  const int lightCount = int(state.range(0));
  std::vector<EigenBatch> batches(kBatches);
  for (int k = 0; k < kBatches; ++k) {
    const ZLightingBatch& b = In().batches[std::size_t(k)];
    EigenBatch& e = batches[std::size_t(k)];
    e.px = Eigen::Map<const A>(b.posX), e.py = Eigen::Map<const A>(b.posY), e.pz = Eigen::Map<const A>(b.posZ);
    e.nx = Eigen::Map<const A>(b.normalX), e.ny = Eigen::Map<const A>(b.normalY), e.nz = Eigen::Map<const A>(b.normalZ);
    e.fr = Eigen::Map<const A>(b.factorR), e.fg = Eigen::Map<const A>(b.factorG), e.fb = Eigen::Map<const A>(b.factorB);
  }
  const std::vector<ZLightRecord>& lights = In().lights;
  for (auto _ : state) {
    float sum = 0.0f;
    for (EigenBatch& e : batches) {
      e.dr.setZero(), e.dg.setZero(), e.db.setZero();
      for (int li = 0; li < lightCount; ++li) {
        const float* s = lights[std::size_t(li)].single;
        const A dx = s[kLanePosX] - e.px, dy = s[kLanePosY] - e.py, dz = s[kLanePosZ] - e.pz;
        const A nd = e.nx * dx + e.ny * dy + e.nz * dz;
        const A dd = (dx * dx + dy * dy + dz * dz).max(1e-20f);
        const A q = dd.rsqrt();
        const A r = dd * q;
        const A atten = ((s[kLaneFarRange] - r) * s[kLaneRangeFactor]).max(0.0f).min(1.0f);
        const A dFwd = dx * s[kLaneForwardX] + dy * s[kLaneForwardY] + dz * s[kLaneForwardZ];
        const A c = ((-q * dFwd - s[kLaneCosOuter]) * s[kLaneConeFactor]).max(0.0f).min(1.0f);
        const A w = nd.max(0.0f) * q * atten * (c * c * (3.0f - 2.0f * c));
        e.dr += w * e.fr * s[kLaneRed];
        e.dg += w * e.fg * s[kLaneGreen];
        e.db += w * e.fb * s[kLaneBlue];
      }
      e.dr = e.dr.max(0.0f).min(1.0f), e.dg = e.dg.max(0.0f).min(1.0f), e.db = e.db.max(0.0f).min(1.0f);
      sum += e.dr(0) + e.dg(kPoints - 1);
    }
    benchmark::DoNotOptimize(sum);
  }
  CheckAgainstReference(state, lightCount, [&](int b, int i, int c) {
    const EigenBatch& x = batches[std::size_t(b)];
    return c == 0 ? x.dr(i) : c == 1 ? x.dg(i) : x.db(i);
  });
  state.SetItemsProcessed(state.iterations() * kBatches * kPoints * lightCount);
}
BENCHMARK(BM_Eigen)->DenseRange(1, 12, 1);

// Four-lane adds and multiplies in 12 independent chains held in registers (six of each: two
// units of each kind at a latency of three cycles): the flops per second one core retires, and
// that over the flops of a spot vertex-light.
void BM_FlopLimit(benchmark::State& state) {
  constexpr int kSteps = 4096;
  __m128 a0 = _mm_set1_ps(0), a1 = _mm_set1_ps(1), a2 = _mm_set1_ps(2), a3 = _mm_set1_ps(3), a4 = _mm_set1_ps(4),
         a5 = _mm_set1_ps(5);
  __m128 m0 = _mm_set1_ps(1.0f), m1 = _mm_set1_ps(1.1f), m2 = _mm_set1_ps(1.2f), m3 = _mm_set1_ps(1.3f),
         m4 = _mm_set1_ps(1.4f), m5 = _mm_set1_ps(1.5f);
  const __m128 step = _mm_set1_ps(1e-7f), scale = _mm_set1_ps(0.9999999f);
  for (auto _ : state) {
    for (int k = 0; k < kSteps; ++k) {
      a0 = _mm_add_ps(a0, step), a1 = _mm_add_ps(a1, step), a2 = _mm_add_ps(a2, step);
      a3 = _mm_add_ps(a3, step), a4 = _mm_add_ps(a4, step), a5 = _mm_add_ps(a5, step);
      m0 = _mm_mul_ps(m0, scale), m1 = _mm_mul_ps(m1, scale), m2 = _mm_mul_ps(m2, scale);
      m3 = _mm_mul_ps(m3, scale), m4 = _mm_mul_ps(m4, scale), m5 = _mm_mul_ps(m5, scale);
    }
    benchmark::ClobberMemory();
  }
  __m128 all = _mm_add_ps(_mm_add_ps(_mm_add_ps(a0, a1), _mm_add_ps(a2, a3)), _mm_add_ps(a4, a5));
  all = _mm_add_ps(all, _mm_add_ps(_mm_add_ps(_mm_add_ps(m0, m1), _mm_add_ps(m2, m3)), _mm_add_ps(m4, m5)));
  float out[4];
  _mm_storeu_ps(out, all);
  benchmark::DoNotOptimize(out[0]);
  const double flops = double(state.iterations()) * kSteps * 12 * 4;
  state.counters["flops_per_s"] = benchmark::Counter(flops, benchmark::Counter::kIsRate);
  state.counters["limit_vl_per_s"] = benchmark::Counter(flops / kFlopsPerSpot, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_FlopLimit);

}  // namespace

BENCHMARK_MAIN();
