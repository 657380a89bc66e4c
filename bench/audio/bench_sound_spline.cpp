// A sound spread along a spline, one frame as the game runs it: a listener walking past a
// river of 256 sample points (width 2 m, no maximum distance: heard up to the instance's far
// distance of 60 m) hears the side levels the points sum
// to, through the event's own per-frame sums (HearSplinePoints, then SplineVolumeAndPan), with
// the decibel sum of two levels read from the 76-entry table, against the same sums with the
// decibel sum computed by log10 and pow at the same 0.2 dB steps (so both sides compute the
// same levels). Before either is timed, every frame of the walk must give exactly the same
// volume and pan on both sides. Both run on one thread over the same
// points and the same 512 listener places, one place a frame; the anchor differs only in the
// function it is given, so neither side has another advantage.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "engine/eventsbase/audio/ZSoundSourceLevel.h"

namespace vq {
namespace {

constexpr int kPoints = 256;
constexpr int kFrames = 512;

// T(x) as the table holds it, from log10 and pow: the difference taken at its 0.2 dB step and
// the sum rounded to four decimals as the table's values are (a rounding that costs the anchor
// a nanosecond or two), so both sides combine exactly the same levels.
float DirectDecibelSum(float x) {
  const float step = std::trunc(x * 5.0f) / 5.0f;
  const float t = 10.0f * std::log10(1.0f + std::pow(10.0f, -step / 10.0f));
  return std::nearbyint(t * 10000.0f) / 10000.0f;
}
struct ZDecibelSumDirect {
  float operator()(float x) const { return DirectDecibelSum(x); }
};

struct River {
  std::vector<ZVec3> points;
  std::vector<ZVec3> ears;
  soundlevel::ZSplineSpread spread;
  ZVec3 right{1, 0, 0};

  River() {
    // A wide S of 256 points 200 apart, as a river of width 2 m samples.
    for (int i = 0; i < kPoints; ++i) {
      const float t = float(i) / float(kPoints - 1);
      points.push_back(ZVec3{3000.0f * std::sin(t * 6.2831853f), 0.0f, 51000.0f * t});
    }
    // The listener walks across and along the river, 40 units a frame.
    for (int f = 0; f < kFrames; ++f)
      ears.push_back(ZVec3{-4000.0f + 16.0f * float(f), 180.0f, 12000.0f + 40.0f * float(f)});
    spread.width = 200.0f;
    spread.halfWidth = 100.0f;
    spread.attenuationFactor = 1.0f;
    spread.panFactor = 1.0f;
    spread.hearingDistance = 6000.0f;
    spread.sumDistances = false;  // no maximum distance: no fade
  }

  template <class Sum>
  soundlevel::ZVolumeAndPan Frame(int f, Sum&& sum) const {
    const soundlevel::ZSplineSides sides =
        soundlevel::HearSplinePoints(points.data(), points.size(), ears[std::size_t(f)], right, spread, sum);
    return soundlevel::SplineVolumeAndPan(sides, points.size(), 0.0f);
  }
};

const River& TheRiver() {
  static const River river = [] {
    River r;
    for (int i = 0; i < soundlevel::kDecibelSumEntries; ++i) {
      const float x = float(i) / 5.0f + 0.01f;
      if (DirectDecibelSum(x) != soundlevel::DecibelSum(x)) {
        std::fprintf(stderr, "T(%g): table %.5f, direct %.5f\n", double(x), double(soundlevel::DecibelSum(x)),
                     double(DirectDecibelSum(x)));
        std::abort();
      }
    }
    int heard = 0;
    for (int f = 0; f < kFrames; ++f) {
      const soundlevel::ZVolumeAndPan table = r.Frame(f, soundlevel::ZDecibelSumTable{});
      const soundlevel::ZVolumeAndPan direct = r.Frame(f, ZDecibelSumDirect{});
      if (table.volume != direct.volume || table.pan != direct.pan) {
        std::fprintf(stderr, "frame %d: table %g %g, direct %g %g\n", f, double(table.volume), double(table.pan),
                     double(direct.volume), double(direct.pan));
        std::abort();
      }
      heard += table.volume > 0.0f;
    }
    // The walk must pass through the river's hearing, or the sums would not be tested.
    if (heard < kFrames / 2) {
      std::fprintf(stderr, "only %d frames of %d hear the river\n", heard, kFrames);
      std::abort();
    }
    return r;
  }();
  return river;
}

template <class Sum>
void RunFrames(benchmark::State& state, Sum sum) {
  const River& river = TheRiver();
  int f = 0;
  double volumes = 0.0;
  for (auto _ : state) {
    const soundlevel::ZVolumeAndPan out = river.Frame(f, sum);
    benchmark::DoNotOptimize(out);
    volumes += out.volume;
    if (++f == kFrames) f = 0;
  }
  state.counters["points/s"] = benchmark::Counter(double(state.iterations()) * kPoints, benchmark::Counter::kIsRate);
  benchmark::DoNotOptimize(volumes);
}

void BM_SplineFrameTable(benchmark::State& state) { RunFrames(state, soundlevel::ZDecibelSumTable{}); }
void BM_SplineFrameLog10Pow(benchmark::State& state) { RunFrames(state, ZDecibelSumDirect{}); }

BENCHMARK(BM_SplineFrameTable);
BENCHMARK(BM_SplineFrameLog10Pow);

}  // namespace
}  // namespace vq

BENCHMARK_MAIN();
