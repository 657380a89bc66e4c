// The bundled demo on a render device for the frame benchmarks: loaded from the build's demo
// folder (VQ_DEMO_DIR, which the benchmark defines), its views started as the game starts them
// after a load, its ticks drawing, with a system-memory surface to read the back buffer into
// (the read waits until llvmpipe's rasteriser threads have drawn every pixel).
// LIBGL_ALWAYS_SOFTWARE=1, GALLIUM_DRIVER=llvmpipe and LP_NUM_THREADS=2 are set when unset.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>

#include "engine/drawing/_wintel/renderd3d/ZDirect3DDevice.h"
#include "engine/zstdlib/containers/CGlobalCom.h"
#include "tools/vqtool/render/VqHeadlessRender.h"
#include "tools/vqtool/scene/VqSceneSession.h"

namespace vq::bench {

// CPU seconds of a clock (the calling thread's, or the whole process's).
inline double CpuSeconds(clockid_t clock) {
  timespec t{};
  clock_gettime(clock, &t);
  return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// The demo on a device (above).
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
    m_pRender->StartViews();
    m_pRender->SetTicksDraw(true);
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
  int Frame() const { return m_iFrame; }
  tool::VqSceneSession& Session() { return *m_pSession; }
  tool::VqHeadlessRender& Render() { return *m_pRender; }
  // The next frame of the demo's run: ticked and drawn as the game draws it.
  void PlayFrame() {
    m_pSession->Tick(m_pRender->Sys(), 1);
    ++m_iFrame;
  }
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
  int m_iFrame = 0;
  bool m_bReady = false;
};

// The demo loaded afresh and played up to (not including) frame `first`; null with the reason
// in `error`.
inline std::unique_ptr<DemoOnDevice> DemoBefore(const char* backend, int width, int height, int first, std::string& error) {
  auto demo = std::make_unique<DemoOnDevice>(backend, width, height);
  if (!demo->Ready()) {
    error = demo->Error();
    return nullptr;
  }
  while (demo->Frame() + 1 < first) demo->PlayFrame();
  demo->ReadBack();
  return demo;
}

// The timing loop over the demo's frames: each iteration plays a frame and reads it back; at
// frame `last` the run starts over from `restart(error)` (a null demo: skipped with the error),
// outside the timing. The counters "main_ms" (the calling thread's CPU time) and "raster_ms"
// (the rest of the process's: the rasteriser's threads) are per frame. False when a restart
// failed.
template <typename Restart>
bool PlayDemoFrames(benchmark::State& state, std::unique_ptr<DemoOnDevice>& demo, int last, Restart restart) {
  std::string error;
  double main = 0.0, all = 0.0;
  double main0 = CpuSeconds(CLOCK_THREAD_CPUTIME_ID), all0 = CpuSeconds(CLOCK_PROCESS_CPUTIME_ID);
  for (auto _ : state) {
    if (demo->Frame() == last) {
      state.PauseTiming();
      main += CpuSeconds(CLOCK_THREAD_CPUTIME_ID) - main0;
      all += CpuSeconds(CLOCK_PROCESS_CPUTIME_ID) - all0;
      demo = restart(error);
      if (!demo) {
        state.SkipWithError(error.c_str());
        return false;
      }
      main0 = CpuSeconds(CLOCK_THREAD_CPUTIME_ID);
      all0 = CpuSeconds(CLOCK_PROCESS_CPUTIME_ID);
      state.ResumeTiming();
    }
    demo->PlayFrame();
    benchmark::DoNotOptimize(demo->ReadBack());
  }
  main += CpuSeconds(CLOCK_THREAD_CPUTIME_ID) - main0;
  all += CpuSeconds(CLOCK_PROCESS_CPUTIME_ID) - all0;
  const double frames = double(state.iterations());
  state.counters["main_ms"] = main * 1e3 / frames;
  state.counters["raster_ms"] = (all - main) * 1e3 / frames;
  return true;
}

}  // namespace vq::bench
