// The stepping loop the physics benchmarks share: steps the scene (its Step) once an iteration,
// putting it back (its Reset, untimed) every `resetSteps` steps, so a long run measures bodies
// in motion rather than bodies long come to rest.
#pragma once

#include <benchmark/benchmark.h>

namespace vq::bench {

template <class Scene>
void RunSteps(benchmark::State& state, Scene& scene, int resetSteps) {
  int step = 0;
  for (auto _ : state) {
    if (++step % resetSteps == 0) {
      state.PauseTiming();
      scene.Reset();
      state.ResumeTiming();
    }
    scene.Step();
  }
}

}  // namespace vq::bench
