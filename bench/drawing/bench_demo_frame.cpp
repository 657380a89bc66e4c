// The bundled demo's frames at 640 x 480 on Mesa's llvmpipe with two rasteriser threads, played
// as the game plays them and as `vqtool scene render` plays the frames before its last: each
// frame ticks the scene 1/30 s and draws it through the scene's own cameras (the opening cut
// sequence's camera while it shows, then the level's main camera), then the back buffer is read
// into system memory, which waits until the rasteriser threads have drawn every pixel. One
// iteration is one played frame. Each benchmark plays a span of the demo's run; past the span's
// end the demo is loaded afresh and played up to the span again, outside the timing.
//
//   DemoFrame/gl/opening   frames 1 to 75: the opening cut sequence (the room across, then the
//                          walker close by the shelf).
//   DemoFrame/gl/watch     frames 76 to 375: the main camera on the guard, the shot, then the
//                          player's course from over its far end.
//   DemoFrame/null/...     the same frames on the null device, which draws nothing, at 64 x 48
//                          (the same aspect, so the same things are seen; the null device clears
//                          its targets in memory, which at 640 x 480 would cost more than the
//                          frame): the engine's own share (the tick, entries, passes, command
//                          list, material binding, the device front's state filter).
//   Readback/gl            the read-back alone, to take out of DemoFrame/gl.
// Counters, per frame: main_ms, the CPU time of the calling thread (the scene's tick, the
// engine's drawing, the GL device and Mesa's state tracking and binning on that thread);
// raster_ms, the CPU time of every other thread of the process (llvmpipe's rasterisers). The
// driver's share of a frame is then DemoFrame/gl - DemoFrame/null - Readback/gl on the calling
// thread, plus raster_ms on the others. A span is covered once by about 40 ms x its frames of
// minimum time: --benchmark_min_time=15 for the whole run.
// Run: build/bench/bench_demo_frame --benchmark_min_time=3
// (LIBGL_ALWAYS_SOFTWARE=1, GALLIUM_DRIVER=llvmpipe and LP_NUM_THREADS=2 are set when unset.)
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "bench/support/BenchDemoOnDevice.h"

namespace {

using namespace vq;
using namespace vq::bench;

void DemoFrame(benchmark::State& state, const char* backend, int width, int height, int first, int last) {
  std::string error;
  std::unique_ptr<DemoOnDevice> demo = DemoBefore(backend, width, height, first, error);
  if (!demo) {
    state.SkipWithError(error.c_str());
    return;
  }
  PlayDemoFrames(state, demo, last, [&](std::string& why) {
    demo.reset();
    return DemoBefore(backend, width, height, first, why);
  });
}

void Readback(benchmark::State& state) {
  std::string error;
  std::unique_ptr<DemoOnDevice> demo = DemoBefore("gl", 640, 480, 2, error);
  if (!demo) {
    state.SkipWithError(error.c_str());
    return;
  }
  for (auto _ : state) benchmark::DoNotOptimize(demo->ReadBack());
}

constexpr int kOpeningFirst = 1, kOpeningLast = 75;
constexpr int kWatchFirst = 76, kWatchLast = 375;

BENCHMARK_CAPTURE(DemoFrame, gl/opening, "gl", 640, 480, kOpeningFirst, kOpeningLast)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(DemoFrame, gl/watch, "gl", 640, 480, kWatchFirst, kWatchLast)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(DemoFrame, null/opening, "null", 64, 48, kOpeningFirst, kOpeningLast)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(DemoFrame, null/watch, "null", 64, 48, kWatchFirst, kWatchLast)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(Readback)->Name("Readback/gl")->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
