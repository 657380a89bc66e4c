// vqtool scene render PACKAGE --frames N --size WxH --out FILE.bmp|.tga|.jpg [--camera PATH]:
// loads a scene package as `scene dump` does, ticks it N frames of 1/30 s of game time, and
// renders the scene as it then stands, once, headless on the OpenGL device (EGL, offscreen)
// through the game's own render module and renderer, at W x H; the back buffer is written with
// the renderer's screenshot writers (by the extension). --camera looks through the camera at
// that path below the root in place of the scene's own. The frame depends only on the package,
// N, the size and the camera, so two runs on one machine write the same bytes. The last line
// printed names the device ("device: OpenGL: RENDERER; VERSION"): which rasteriser, and with
// which vector width, made the image.
//
// Where no OpenGL context can be made the command fails (exit 1) and says why: an image from
// the null device would be a blank that looks like a result. Bad arguments exit with 2.
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "common/basic/ZMemory.h"
#include "engine/drawing/_wintel/renderd3d/ZRenderWintelD3D.h"
#include "engine/drawing/_wintel/renderd3d/ZRenderWintelD3DDll.h"
#include "engine/geomsbase/kinds/ZCAMERA.h"
#include "engine/system/interface/ZSysInterface.h"
#include "engine/zstdlib/containers/CGlobalCom.h"
#include "platform/d3d9/D3d9Factory.h"
#include "platform/window/PlatformWindow.h"
#include "tools/vqtool/VqSceneSession.h"
#include "tools/vqtool/VqTool.h"

namespace vq::tool {

namespace {

constexpr const char* kUsage =
    "usage: vqtool scene render PACKAGE --frames N --size WxH --out FILE.bmp|.tga|.jpg [--camera PATH]\n";

int RenderUsage(const char* why = nullptr) {
  if (why) std::fprintf(stderr, "vqtool scene render: %s\n", why);
  std::fputs(kUsage, stderr);
  return 2;
}

bool ParseRenderSize(const std::string& text, int& width, int& height) {
  char* end = nullptr;
  const long w = std::strtol(text.c_str(), &end, 10);
  if (!end || *end != 'x') return false;
  const char* rest = end + 1;
  const long h = std::strtol(rest, &end, 10);
  if (!end || end == rest || *end) return false;
  // The device's smallest and largest targets.
  if (w < 16 || h < 16 || w > 4096 || h > 4096) return false;
  width = int(w);
  height = int(h);
  return true;
}

bool IsImageName(const std::string& name) {
  for (const char* ext : {".bmp", ".tga", ".jpg"})
    if (name.size() > 4 && name.compare(name.size() - 4, 4, ext) == 0) return true;
  return false;
}

struct RenderDelete {
  void operator()(ZRenderWintelD3D* r) const { ZDelete(r); }
};

// The game's render module and one renderer in an offscreen window of the given size,
// installed as the process's render module while it lives.
class HeadlessRenderer {
 public:
  bool Open(int width, int height, std::string& error) {
    m_Sys.m_bFullScreen = false;
    m_Sys.m_iColorDepth = 32;
    m_Sys.m_iWidth = width;
    m_Sys.m_iHeight = height;
    if (!m_Host.Create("vqtool", width, height)) {
      error = "the offscreen window cannot be made";
      return false;
    }
    // The command renders on OpenGL or says why it cannot; the game's default device factory
    // would quietly fall back to the null device.
    d3d9::Direct3D* probe = d3d9::CreateDirect3D("gl", &error);
    if (!probe) {
      error = "no OpenGL device: " + error;
      return false;
    }
    probe->Release();
    m_PreviousFactory = SetDirect3DFactory(nullptr);
    m_pModule = std::make_unique<ZRenderWintelD3DDll>();
    g_pRenderModule = m_pModule.get();
    m_pModule->Init();
    try {
      m_pRender.reset(static_cast<ZRenderWintelD3D*>(m_pModule->CreateRenderer(&m_Host)));
    } catch (const ZExceptionRender& e) {
      error = std::string(e.Caption()) + ": " + e.what();
      return false;
    }
    if (!D3DState().glBackend) {
      error = "no OpenGL device";
      return false;
    }
    return true;
  }
  ~HeadlessRenderer() {
    m_pRender.reset();
    if (m_pModule) {
      m_pModule->Shutdown();
      g_pRenderModule = nullptr;
    }
    SetDirect3DFactory(m_PreviousFactory);
  }
  ZSysInterface& Sys() { return m_Sys; }
  ZRenderWintelD3D& Render() { return *m_pRender; }

 private:
  ZSysInterface m_Sys{nullptr};  // the clocks the scene reads and the engine's started flag
  window::HeadlessWindow m_Host;
  ZDirect3DFactory m_PreviousFactory = nullptr;
  std::unique_ptr<ZRenderWintelD3DDll> m_pModule;
  std::unique_ptr<ZRenderWintelD3D, RenderDelete> m_pRender;
};

}  // namespace

int SceneRenderMain(int argc, char** argv) {
  if (argc < 1) return RenderUsage();
  const std::string package = argv[0];
  int frames = -1, width = 0, height = 0;
  std::string out, cameraPath;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (i + 1 >= argc) return RenderUsage();
    const std::string value = argv[++i];
    if (arg == "--frames") {
      if (!ParseFrameCount(value.c_str(), frames)) return RenderUsage("--frames takes a count from 0 to 1000000");
    } else if (arg == "--size") {
      if (!ParseRenderSize(value, width, height)) return RenderUsage("--size takes WxH, each from 16 to 4096");
    } else if (arg == "--out") {
      if (!IsImageName(value)) return RenderUsage("--out names a .bmp, .tga or .jpg file");
      out = value;
    } else if (arg == "--camera") {
      cameraPath = value;
    } else {
      return RenderUsage();
    }
  }
  if (frames < 0 || width == 0 || out.empty()) return RenderUsage();

  CGlobalCom::Global().Clear();
  int status = 1;
  {
    HeadlessRenderer renderer;
    std::string error;
    if (!renderer.Open(width, height, error)) {
      std::fprintf(stderr, "vqtool scene render: %s\n", error.c_str());
      CGlobalCom::Global().Clear();
      return 1;
    }
    ZRenderWintelD3D& render = renderer.Render();
    VqSceneSession session;
    if (!session.Load(package, error)) {
      std::fprintf(stderr, "vqtool scene render: %s\n", error.c_str());
    } else {
      ZCAMERA* camera = nullptr;
      if (!cameraPath.empty()) {
        ZGEOM* geom = session.FindGeom(cameraPath);
        camera = geom && geom->IsKindOf<ZCAMERA>() ? static_cast<ZCAMERA*>(geom) : nullptr;
        if (!camera) std::fprintf(stderr, "vqtool scene render: no camera \"%s\" below the root\n", cameraPath.c_str());
      }
      if (cameraPath.empty() || camera) {
        // The views start as the game starts them after a load; the ticks draw nothing, so
        // the scene moves exactly as `scene dump --frames` moves it, and one frame is drawn.
        render.StartViews();
        session.Tick(renderer.Sys(), frames);
        if (camera) {
          render.ClearCameras();
          render.AddCamera(camera, 0, 0.0f);
          render.StartViews();
        }
        renderer.Sys().m_bEngineStarted = true;
        render.RenderFrame();
        renderer.Sys().m_bEngineStarted = false;
        if (render.SaveScreenshot(out.c_str())) {
          std::printf("%s: %dx%d, frame %d\n", out.c_str(), width, height, frames);
          d3d9::AdapterIdentifier device;
          if (D3DState().direct3d && d3d9::Succeeded(D3DState().direct3d->GetAdapterIdentifier(0, 0, &device)))
            std::printf("device: %s; %s\n", device.description, device.driver);
          status = 0;
        } else {
          std::fprintf(stderr, "vqtool scene render: '%s' cannot be written\n", out.c_str());
        }
      }
    }
    session.Unload();
  }
  CGlobalCom::Global().Clear();
  return status;
}

}  // namespace vq::tool
