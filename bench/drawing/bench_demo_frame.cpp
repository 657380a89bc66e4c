// The bundled demo's frame at 640 x 480 on Mesa's llvmpipe with two rasteriser threads, drawn
// through the game's render module exactly as `vqtool scene render` draws it: the demo loaded
// and ticked 40 frames (the room, its crates, shelf and characters through Camera01), then one
// frame per iteration.
//
//   DemoFrame/gl     a whole frame on the OpenGL device: RenderFrame (begin, the draw object's
//                    frame, end, present), then the back buffer read into system memory, which
//                    waits until the rasteriser threads have drawn every pixel. Counters, per
//                    frame: main_ms, the CPU time of the calling thread (the engine, and the
//                    GL device and Mesa's state tracking and binning on that thread);
//                    raster_ms, the CPU time of every other thread of the process (llvmpipe's
//                    rasterisers).
//   DemoFrame/null   the same frame on the null device, which draws nothing, at 64 x 48 (the
//                    same aspect, so the same things are seen; the null device clears its
//                    targets in memory, which at 640 x 480 would cost more than the frame):
//                    the engine's own share (entries, passes, command list, material binding,
//                    the device front's state filter) with a device that only keeps state.
//   Readback/gl      the read-back alone, to take out of DemoFrame/gl.
// The driver's share of a frame is then DemoFrame/gl - DemoFrame/null - Readback/gl on the
// calling thread, plus raster_ms on the others.
// Run: build/bench/bench_demo_frame --benchmark_min_time=1
// (LIBGL_ALWAYS_SOFTWARE=1, GALLIUM_DRIVER=llvmpipe and LP_NUM_THREADS=2 are set when unset.)
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>

#include "engine/drawing/_wintel/renderd3d/ZDirect3DDevice.h"
#include "engine/geomsbase/kinds/ZCAMERA.h"
#include "engine/zstdlib/containers/CGlobalCom.h"
#include "tools/vqtool/render/VqHeadlessRender.h"
#include "tools/vqtool/scene/VqSceneSession.h"

namespace {

using namespace vq;

constexpr int kTicks = 40;

double CpuSeconds(clockid_t clock) {
  timespec t{};
  clock_gettime(clock, &t);
  return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// The demo on a device, ticked and looking through Camera01, with a system-memory surface to
// read the back buffer into.
class DemoOnDevice {
 public:
  DemoOnDevice(const char* backend, int width, int height) {
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
    setenv("GALLIUM_DRIVER", "llvmpipe", 0);
    setenv("LP_NUM_THREADS", "2", 0);
    // The demo's folder, where its level scripts load from.
    std::filesystem::current_path(VQ_DEMO_DIR);
    CGlobalCom::Global().Clear();
    m_pRender = std::make_unique<tool::VqHeadlessRender>();
    if (!m_pRender->Open(backend, width, height, m_Error)) return;
    m_pSession = std::make_unique<tool::VqSceneSession>();
    if (!m_pSession->Load("SCENES/Demo.zip", m_Error)) return;
    ZGEOM* camera = m_pSession->FindGeom("Camera01");
    if (!camera || !camera->IsKindOf<ZCAMERA>()) {
      m_Error = "the demo has no Camera01";
      return;
    }
    m_pRender->StartViews();
    m_pSession->Tick(m_pRender->Sys(), kTicks);
    m_pRender->StartViews(static_cast<ZCAMERA*>(camera));
    ZDirect3DDevice* device = D3DState().device;
    if (!device || d3d9::Failed(device->CreateOffscreenPlainSurface(std::uint32_t(width), std::uint32_t(height), d3d9::Format::A8R8G8B8,
                                                                     d3d9::Pool::SystemMem, &m_pCopy))) {
      m_Error = "no surface to read the frame into";
      return;
    }
    m_bReady = true;
  }
  ~DemoOnDevice() {
    if (m_pCopy) m_pCopy->Release();
    if (m_pSession) m_pSession->Unload();
    m_pSession.reset();
    m_pRender.reset();
    CGlobalCom::Global().Clear();
  }
  bool Ready() const { return m_bReady; }
  const std::string& Error() const { return m_Error; }
  void DrawFrame() { m_pRender->DrawFrame(); }
  // Waits for the frame's pixels: one pixel of the back buffer's copy.
  std::uint32_t ReadBack() {
    std::uint32_t pixel = 0;
    d3d9::LockedRect locked{};
    if (d3d9::Succeeded(D3DState().device->GetDevice()->GetRenderTargetData(m_pRender->Render().GetBackBufferSurface(),
                                                                             m_pCopy)) &&
        d3d9::Succeeded(m_pCopy->LockRect(&locked, nullptr, d3d9::lock::kReadOnly))) {
      pixel = *static_cast<const std::uint32_t*>(locked.bits);
      m_pCopy->UnlockRect();
    }
    return pixel;
  }

 private:
  std::unique_ptr<tool::VqHeadlessRender> m_pRender;
  std::unique_ptr<tool::VqSceneSession> m_pSession;
  d3d9::Surface* m_pCopy = nullptr;
  std::string m_Error;
  bool m_bReady = false;
};

void DemoFrame(benchmark::State& state, const char* backend, int width, int height) {
  DemoOnDevice demo(backend, width, height);
  if (!demo.Ready()) {
    state.SkipWithError(demo.Error().c_str());
    return;
  }
  demo.DrawFrame();  // the first frame makes the entries and objects
  demo.ReadBack();
  const double main0 = CpuSeconds(CLOCK_THREAD_CPUTIME_ID), all0 = CpuSeconds(CLOCK_PROCESS_CPUTIME_ID);
  for (auto _ : state) {
    demo.DrawFrame();
    benchmark::DoNotOptimize(demo.ReadBack());
  }
  const double main = CpuSeconds(CLOCK_THREAD_CPUTIME_ID) - main0;
  const double others = CpuSeconds(CLOCK_PROCESS_CPUTIME_ID) - all0 - main;
  const double frames = double(state.iterations());
  state.counters["main_ms"] = main * 1e3 / frames;
  state.counters["raster_ms"] = others * 1e3 / frames;
}

void Readback(benchmark::State& state) {
  DemoOnDevice demo("gl", 640, 480);
  if (!demo.Ready()) {
    state.SkipWithError(demo.Error().c_str());
    return;
  }
  demo.DrawFrame();
  for (auto _ : state) benchmark::DoNotOptimize(demo.ReadBack());
}

BENCHMARK_CAPTURE(DemoFrame, gl, "gl", 640, 480)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(DemoFrame, null, "null", 64, 48)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Readback)->Name("Readback/gl")->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
