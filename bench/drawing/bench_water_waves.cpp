// The water surface's wave stream: the 16-byte wave vector (slope x, 1, slope z, height) of
// every grid point of a patch under its gathered ripples, written little-endian for the
// dynamic vertex buffer. Reported as grid points x ripples a second.
//
//   WaveStream    ComputeWaveStream: a 64 x 64 cell patch (4,225 points) of 2-unit cells under
//                 8 ripples whose squares cover the whole grid (every point is tested against
//                 every ripple), and the same patch under 8 small ripples (radius 20: each
//                 square covers about 400 points), where the clamp to the square does the work.
//   PlainLoop     the limit: one loop over every point for every ripple with the same
//                 arithmetic (distance test, the slope and height terms) into a float array,
//                 no square and no byte order; the same points and ripples.
// Both run on one thread; results are consumed (a sum of the output).
// Run: build/bench/bench_water_waves --benchmark_min_time=0.3
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "engine/drawing/_wintel/renderd3d/ZMaterialDrawContext.h"
#include "engine/drawing/_wintel/renderd3d/materials/ZRenderMaterialClassWaterPatchD3D.h"
#include "engine/drawing/water/ZWaterManager.h"

namespace vq {
namespace {

struct Patch {
  ZWaterGrid grid;
  std::vector<std::uint8_t> vertices;
  ZWaterRipple ripples[8];
  ZWaterPatch patch;

  explicit Patch(float radius) {
    grid.columns = grid.rows = 64;
    grid.sizeX = grid.sizeZ = 128.0f;
    BuildWaterVertices(grid, vertices);
    patch.columns = patch.rows = 64;
    patch.cellX = patch.cellZ = 2.0f;
    patch.rippleCount = 8;
    for (int r = 0; r < 8; ++r) {
      ZWaterRipple& w = ripples[r];
      w.x = 20.0f + 12.0f * float(r);
      w.z = 100.0f - 9.0f * float(r);
      w.radius = radius;
      w.falloff = 1.0f / radius;
      w.amplitude = 8.0f - 0.5f * float(r);
      w.waveNumber = 6.2831855f / 110.0f;
      w.phase = 0.3f * float(r);
      patch.ripples[r] = &w;
    }
  }
};

void BM_WaveStream(benchmark::State& state) {
  Patch p(float(state.range(0)));
  std::vector<std::uint8_t> out(16 * p.grid.PointCount());
  const ZMatPos world = ZMaterialDrawContext::Identity();
  for (auto _ : state) {
    ComputeWaveStream(&p.patch, p.grid, p.vertices.data(), world, out.data());
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(std::int64_t(state.iterations()) * p.grid.PointCount() * 8);
}
BENCHMARK(BM_WaveStream)->Arg(200)->Arg(20);

void BM_PlainLoop(benchmark::State& state) {
  Patch p(float(state.range(0)));
  const std::uint32_t n = p.grid.PointCount();
  std::vector<float> xs(n), zs(n), out(4 * n);
  for (std::uint32_t i = 0; i < n; ++i) {
    std::memcpy(&xs[i], p.vertices.data() + 48 * i, 4);
    std::memcpy(&zs[i], p.vertices.data() + 48 * i + 8, 4);
  }
  for (auto _ : state) {
    for (std::uint32_t i = 0; i < n; ++i) out[4 * i] = 0.0f, out[4 * i + 1] = 1.0f, out[4 * i + 2] = 0.0f, out[4 * i + 3] = 0.0f;
    for (const ZWaterRipple& r : p.ripples) {
      const float radius2 = r.radius * r.radius;
      for (std::uint32_t i = 0; i < n; ++i) {
        const float dx = xs[i] - r.x, dz = zs[i] - r.z, d2 = dx * dx + dz * dz;
        if (!(d2 < radius2)) continue;
        const float d = std::sqrt(d2), phase = d * r.waveNumber + r.phase, m = r.amplitude * (1.0f - r.falloff * d);
        if (d > 0.0f) {
          const float slope = m * r.waveNumber * std::cos(phase) / d;
          out[4 * i] += dx * slope;
          out[4 * i + 2] += dz * slope;
        }
        out[4 * i + 3] += m * std::sin(phase);
      }
    }
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(std::int64_t(state.iterations()) * n * 8);
}
BENCHMARK(BM_PlainLoop)->Arg(200)->Arg(20);

}  // namespace
}  // namespace vq

BENCHMARK_MAIN();
