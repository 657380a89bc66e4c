// The demo's frame at 640 x 480 on Mesa's llvmpipe (two rasteriser threads) with the
// picture-in-picture window on, against the same frames without it: what the second view costs
// beside the main view. Each frame ticks the demo 1/30 s and draws it through its cameras as the
// game does, then reads the back buffer back (which waits for the rasterisers). The frames are
// those of the demo's run from 76 to 375 (the level's main camera on the guard and the player's
// course); past 375 the demo is loaded afresh and played up to 76 again, outside the timing.
//
//   PipFrame/gl/off   the main view over the whole screen (the plain frame).
//   PipFrame/gl/on    an orbit view of the lantern in the picture-in-picture window: the window
//                     (render view 2, the right third, 214 x 480) drawn through the event camera,
//                     the main view narrowed to the 426 x 480 left of it.
//   PipFrame/gl/main  the window's view on but drawing nothing (its camera taken out): the main
//                     view alone at its narrowed size, with the event camera's own frame work.
// The second view's cost is PipFrame/gl/on - PipFrame/gl/main; the main view's share of a frame
// is PipFrame/gl/main (its raster work shrinks with the narrower view, so on - off understates
// the window's cost). Counters per frame: main_ms, the CPU time of the calling thread (tick,
// engine drawing, GL device and Mesa's state tracking and binning); raster_ms, the CPU time of
// the other threads (llvmpipe's rasterisers). Each iteration checks that the window is as the
// variant wants it (the views, their rectangles and cameras) and stops with an error otherwise.
// Run: build/bench/bench_pip_frame --benchmark_min_time=3
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "bench/support/BenchDemoOnDevice.h"
#include "engine/drawing/draw/IDraw.h"
#include "engine/drawing/renderer/ZRender.h"
#include "engine/geomsbase/groups/ZGROUP.h"
#include "velmor3/camera/ZWQ3CameraEventCameraClass.h"

namespace {

using namespace vq;
using namespace vq::bench;

enum class Pip { kOff, kOn, kMainOnly };

constexpr int kFirst = 76, kLast = 375;
constexpr int kWidth = 640, kHeight = 480;
constexpr std::uint32_t kWindowLeft = 426;  // 640 - 640 / 3, truncated

// The event camera made in the loaded demo, showing an orbit of the lantern; null with the
// reason in `error`.
ZWQ3CameraEventCameraClass* StartPip(DemoOnDevice& demo, Pip pip, std::string& error) {
  ZGROUP* root = demo.Session().Database().GetRoot();
  ZGEOM* lantern = demo.Session().FindGeom("Lantern");
  if (!root || !lantern) {
    error = "the demo has no root or no lantern";
    return nullptr;
  }
  auto* camera = static_cast<ZWQ3CameraEventCameraClass*>(
      root->CreateChildAndInit(kEventCameraName, ZWQ3CameraEventCameraClass::kClassConstant, 0));
  if (!camera) {
    error = "no event camera could be made";
    return nullptr;
  }
  if (pip == Pip::kOff) return camera;
  if (camera->AddView(lantern, ZWQ3CameraEventCameraClass::kOrbit, nullptr, nullptr, nullptr,
                      ZWQ3CameraEventCameraClass::kPositionRight) == 0) {
    error = "the event camera refused the view";
    return nullptr;
  }
  return camera;
}

// The window and the main view as the variant wants them, after the slide (0.125 s) is over.
bool ViewsAsWanted(const ZWQ3CameraEventCameraClass& camera, Pip pip, std::string& error) {
  // The main view: the renderer's view of key 0 (the demo keeps no game data of the game's
  // own to record its main camera).
  ZRender* render = GetCurrentRender();
  IDraw* draw = render ? render->GetDraw() : nullptr;
  IView* main = nullptr;
  for (int i = 0; draw && i < draw->GetViewCount() && !main; ++i)
    if (IView* view = draw->GetView(i); view && view->GetKey() == 0) main = view;
  IView* window = camera.GetWindowView();
  if (!main) {
    error = "no main view";
    return false;
  }
  const ZViewRect m = main->GetViewport();
  if (pip == Pip::kOff) {
    if (camera.IsActive() || m.x1 != std::uint32_t(kWidth)) error = "the window is on, or the main view narrowed";
    return error.empty();
  }
  if (!camera.IsActive() || !window) {
    error = "the event camera is off, or its view is missing";
    return false;
  }
  const ZViewRect w = window->GetViewport();
  const bool drawing = window->HasCamera(camera.GetBaseGeom());
  if (m.x1 != kWindowLeft || w.x0 != kWindowLeft || w.x1 != std::uint32_t(kWidth) || w.y1 != std::uint32_t(kHeight) ||
      drawing != (pip == Pip::kOn))
    error = "the window (" + std::to_string(w.x0) + "," + std::to_string(w.y0) + "," + std::to_string(w.x1) + "," +
            std::to_string(w.y1) + ") or the main view (to " + std::to_string(m.x1) + ") is not where it should be";
  return error.empty();
}

// The demo played up to the span, the window set up as the variant wants it.
std::unique_ptr<DemoOnDevice> Prepare(Pip pip, ZWQ3CameraEventCameraClass*& camera, std::string& error) {
  std::unique_ptr<DemoOnDevice> demo = DemoBefore("gl", kWidth, kHeight, kFirst - 8, error);
  if (!demo) return nullptr;
  camera = StartPip(*demo, pip, error);
  if (!camera) return nullptr;
  // Eight frames: the window has slid in.
  while (demo->Frame() + 1 < kFirst) demo->PlayFrame();
  if (pip == Pip::kMainOnly) {
    if (IView* window = camera->GetWindowView()) window->RemoveCamera(camera);
  }
  demo->ReadBack();
  if (!ViewsAsWanted(*camera, pip, error)) return nullptr;
  return demo;
}

void PipFrame(benchmark::State& state, Pip pip) {
  std::string error;
  ZWQ3CameraEventCameraClass* camera = nullptr;
  std::unique_ptr<DemoOnDevice> demo = Prepare(pip, camera, error);
  if (!demo) {
    state.SkipWithError(error.c_str());
    return;
  }
  // Each run's views are checked as it ends, before the next starts, and after the last.
  const bool played = PlayDemoFrames(state, demo, kLast, [&](std::string& why) -> std::unique_ptr<DemoOnDevice> {
    const bool fine = ViewsAsWanted(*camera, pip, why);
    demo.reset();
    return fine ? Prepare(pip, camera, why) : nullptr;
  });
  if (played && !ViewsAsWanted(*camera, pip, error)) state.SkipWithError(error.c_str());
}

BENCHMARK_CAPTURE(PipFrame, gl/off, Pip::kOff)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(PipFrame, gl/on, Pip::kOn)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(PipFrame, gl/main, Pip::kMainOnly)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
