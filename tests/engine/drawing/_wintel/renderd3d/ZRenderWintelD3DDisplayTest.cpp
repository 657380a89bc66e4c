// The render module on the OpenGL device in a real window on an X display: the game window it
// opens, what its frames leave in that window (read back from the X server), display-mode
// changes and resets on it, and the swap interval its options ask for. Without a display (no
// DISPLAY, or SDL cannot reach it) or without OpenGL these skip with the reason; scripts/test
// runs them under a private Xvfb.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "common/basic/ZMemory.h"
#include "engine/drawing/_wintel/renderd3d/ZDirect3DDevice.h"
#include "engine/drawing/_wintel/renderd3d/ZRenderWintelD3D.h"
#include "engine/drawing/_wintel/renderd3d/ZRenderWintelD3DDll.h"
#include "engine/geomsbase/classes/ZSceneGeomClasses.h"
#include "engine/geomsbase/kinds/ZCAMERA.h"
#include "engine/system/interface/ZSysInterface.h"
#include "engine/zstdlib/containers/CGlobalCom.h"
#include "platform/d3d9/D3d9Factory.h"
#include "platform/d3d9/gl/GlDevice.h"
#include "platform/window/PlatformWindow.h"
#include "tests/engine/drawing/_wintel/renderd3d/XWindowReader.h"
#include "tests/engine/geomsbase/SceneTestFixtures.h"

namespace vq {
namespace {

// The game window as the X server has it.
struct XWindowView {
  void* sdl;
  explicit XWindowView(window::Window& host) : sdl(host.NativeHandle()) {}
  bool Size(int& width, int& height) const { return test::XWindowSize(sdl, width, height); }
  // 0xRRGGBB, or ~0 where the server has no pixel.
  std::uint32_t Pixel(int x, int y) const {
    std::uint32_t rgb = ~0u;
    return test::XWindowPixel(sdl, x, y, rgb) ? rgb : ~0u;
  }
};

class RenderD3DDisplayTest : public test::SceneTest {
 protected:
  RenderD3DDisplayTest() { CGlobalCom::Global().Clear(); }
  ~RenderD3DDisplayTest() override {
    Stop();
    if (root) scene->SetRootGeom(nullptr);
    CGlobalCom::Global().Clear();
  }

  void SetUp() override {
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display) GTEST_SKIP() << "no display: DISPLAY is not set";
    {
      std::unique_ptr<window::Window> probe = window::CreateSdlWindow();
      if (!probe || !probe->HasDisplay())
        GTEST_SKIP() << "SDL reaches no display at " << display << " (" << SDL_GetError() << ")";
    }
    std::string error;
    d3d9::Direct3D* gl = d3d9::CreateDirect3D("gl", &error);
    if (!gl) GTEST_SKIP() << "no GL here: " << error;
    gl->Release();
    root = MakeRoot();
  }

  // The module as the game makes it at start-up: windowed at 320 x 240, the ini's EnableVSync
  // as given (null: not set), the renderer opening its own game window.
  void Start(const char* enableVSync = nullptr) {
    sys = std::make_unique<ZSysInterface>(nullptr);
    sys->m_bFullScreen = false;
    sys->m_iColorDepth = 32;
    sys->m_iWidth = 320;
    sys->m_iHeight = 240;
    if (enableVSync) sys->SetVariable("EnableVSync", enableVSync);
    SetDirect3DFactory(nullptr);
    module = std::make_unique<ZRenderWintelD3DDll>();
    g_pRenderModule = module.get();
    module->Init();
    render.reset(static_cast<ZRenderWintelD3D*>(module->CreateRenderer(nullptr)));
    ASSERT_NE(module->GetGameWindow(), nullptr);
    ASSERT_TRUE(D3DState().glBackend);
    ASSERT_NE(D3DState().device, nullptr);
  }
  void Stop() {
    render.reset();
    if (module) {
      module->Shutdown();
      g_pRenderModule = nullptr;
      module.reset();
    }
    sys.reset();
  }

  // One frame of the renderer with a camera clearing to `colour` (0xRRGGBB).
  void DrawFrame(std::uint32_t colour) {
    if (!camera) {
      camera = static_cast<ZCAMERA*>(root->CreateChildGeom("camera", geomclass::ZCAMERA.classConstant, 0));
      render->AddCamera(camera, 0, 0.0f);
      render->StartViews();
      module->BeginPrimitives();
      module->FinishPrimitives(0);
    }
    camera->m_lClearColor = colour;
    sys->m_bEngineStarted = true;
    render->RenderFrame();
    sys->m_bEngineStarted = false;
  }

  d3d9::GlSwapInterval SwapInterval() const { return d3d9::GetGlSwapInterval(D3DState().device->GetDevice()); }

  std::unique_ptr<ZSysInterface> sys;
  ZGROUP* root = nullptr;
  ZCAMERA* camera = nullptr;
  std::unique_ptr<ZRenderWintelD3DDll> module;
  struct RenderDelete {
    void operator()(ZRenderWintelD3D* r) const { ZDelete(r); }
  };
  std::unique_ptr<ZRenderWintelD3D, RenderDelete> render;
};

TEST_F(RenderD3DDisplayTest, TheGameWindowOpensAtTheOptionsSizeAndShowsThePresentedFrame) {
  Start();
  window::Window& game = *module->GetGameWindow();
  EXPECT_TRUE(game.HasDisplay());
  const XWindowView x(game);
  int width = 0, height = 0;
  ASSERT_TRUE(x.Size(width, height)) << "the game window is not an X window";
  EXPECT_EQ(width, 320);
  EXPECT_EQ(height, 240);

  // Red, green and blue apart, so a swapped channel or a flipped row order shows.
  DrawFrame(0xC06020);
  for (const auto& [px, py] : {std::pair{1, 1}, std::pair{160, 120}, std::pair{318, 238}})
    EXPECT_EQ(x.Pixel(px, py), 0xC06020u) << "at " << px << ", " << py;

  // The next frame replaces it, the top rows of the back buffer at the top of the window.
  ASSERT_TRUE(render->BeginFrame());
  render->SetViewport(0, 0, 320, 240);
  render->Clear(1, 0xFF2060C0u);
  render->SetViewport(0, 0, 320, 60);
  render->Clear(1, 0xFF00FF00u);
  render->EndFrame();
  render->Present();
  EXPECT_EQ(x.Pixel(160, 10), 0x00FF00u) << "top";
  EXPECT_EQ(x.Pixel(160, 230), 0x2060C0u) << "bottom";
}

TEST_F(RenderD3DDisplayTest, ADisplayModeChangeAndAResetKeepTheWindowShowingFrames) {
  Start();
  const XWindowView x(*module->GetGameWindow());
  DrawFrame(0x102030);

  ZDisplayMode mode;
  mode.width = 400;
  mode.height = 300;
  mode.depth = 32;
  render->SetDisplayMode(mode);
  EXPECT_FALSE(D3DState().deviceLost) << "the mode change's reset went through";
  EXPECT_EQ(render->GetPresentParameters().backBufferWidth, 400u);
  EXPECT_EQ(render->GetPresentParameters().backBufferHeight, 300u);
  int width = 0, height = 0;
  ASSERT_TRUE(x.Size(width, height));
  EXPECT_EQ(width, 400);
  EXPECT_EQ(height, 300);
  // Views keep their viewport until they start again (as they do when a scene starts).
  render->StartViews();
  DrawFrame(0x40C080);
  // The far corner lies outside the old back buffer: the new one covers the whole window.
  for (const auto& [px, py] : {std::pair{1, 1}, std::pair{398, 298}})
    EXPECT_EQ(x.Pixel(px, py), 0x40C080u) << "at " << px << ", " << py;

  render->RequestReset();
  EXPECT_FALSE(D3DState().deviceLost) << "the requested reset went through";
  DrawFrame(0xE0A000);
  for (const auto& [px, py] : {std::pair{1, 1}, std::pair{398, 298}})
    EXPECT_EQ(x.Pixel(px, py), 0xE0A000u) << "after the reset, at " << px << ", " << py;
}

// Windowed, the swap interval follows "EnableVSync" and the vsync render option (after the
// reset that applies it). Presenting paces the main loop only where the display's driver took
// the interval: otherwise the loop keeps pacing itself.
TEST_F(RenderD3DDisplayTest, WindowedVsyncAsksTheSwapIntervalTheOptionsSay) {
  struct Case {
    const char* enableVSync;
    int interval;
  } cases[] = {{nullptr, 1}, {"0", 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.enableVSync ? c.enableVSync : "EnableVSync not set");
    Start(c.enableVSync);
    DrawFrame(0x000000);
    const d3d9::GlSwapInterval swap = SwapInterval();
    EXPECT_EQ(swap.asked, c.interval);
    EXPECT_EQ(module->PacesFrames(), c.interval == 1 && swap.taken);
    Stop();
    camera = nullptr;
  }

  Start();
  render->SetRenderOption(5, 0);
  render->RequestReset();
  DrawFrame(0x000000);
  EXPECT_EQ(SwapInterval().asked, 0) << "vsync turned off";
  EXPECT_FALSE(module->PacesFrames());
  render->SetRenderOption(5, 1);
  render->RequestReset();
  DrawFrame(0x000000);
  EXPECT_EQ(SwapInterval().asked, 1) << "vsync turned on again";
  EXPECT_EQ(module->PacesFrames(), SwapInterval().taken);
}

// A display whose driver takes swap intervals (here through EGL on X11, where Mesa's GLX
// on Xvfb takes none): with vsync on, presenting paces the main loop.
TEST_F(RenderD3DDisplayTest, WhereTheDriverTakesTheIntervalPresentingPacesTheFrames) {
  SDL_SetHint(SDL_HINT_VIDEO_X11_FORCE_EGL, "1");
  Start();
  SDL_SetHint(SDL_HINT_VIDEO_X11_FORCE_EGL, nullptr);
  DrawFrame(0x000000);
  if (!SwapInterval().taken) GTEST_SKIP() << "this display's driver takes no swap interval";
  EXPECT_EQ(SwapInterval().asked, 1);
  EXPECT_TRUE(module->PacesFrames());
}

}  // namespace
}  // namespace vq
