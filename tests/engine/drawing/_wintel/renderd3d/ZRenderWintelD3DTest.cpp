#include "engine/drawing/_wintel/renderd3d/ZRenderWintelD3D.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "common/basic/ZMemory.h"
#include "engine/drawing/_wintel/renderd3d/ZD3DSharedResources.h"
#include "engine/drawing/_wintel/renderd3d/ZDirect3DDevice.h"
#include "engine/drawing/_wintel/renderd3d/ZRenderWintelD3DDll.h"
#include "engine/system/interface/ZSysInterface.h"
#include "engine/zstdlib/containers/CGlobalCom.h"
#include "platform/d3d9/null/NullDevice.h"
#include "platform/d3d9/recording/RecordingDevice.h"
#include "platform/window/PlatformWindow.h"
#include "tests/support/VqTestSupport.h"

namespace vq {
namespace {

using namespace d3d9;

// What the next device set-up finds: the null device under a script, logged.
std::shared_ptr<NullScript> g_script;
std::shared_ptr<CallLog> g_log;

Direct3D* ScriptedDirect3D(std::string*) {
  Direct3D* null = CreateNullDirect3D(g_script);
  Direct3D* recording = CreateRecordingDirect3D(null, g_log);
  null->Release();
  return recording;
}

class RenderD3DTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_script = std::make_shared<NullScript>();
    g_log = std::make_shared<CallLog>();
    m_pPrevious = SetDirect3DFactory(&ScriptedDirect3D);
    CGlobalCom::Global().Clear();
    sys = std::make_unique<ZSysInterface>(nullptr);
    sys->m_bFullScreen = false;
    sys->m_iColorDepth = 32;
    sys->m_iWidth = 320;
    sys->m_iHeight = 240;
    host.Create("test", 320, 240);
  }
  void TearDown() override {
    render.reset();
    if (module) {
      module->Shutdown();
      g_pRenderModule = nullptr;
      module.reset();
    }
    SetDirect3DFactory(m_pPrevious);
    sys.reset();
    CGlobalCom::Global().Clear();
  }
  // A module and its renderer, set up on the scripted device.
  void Start() {
    module = std::make_unique<ZRenderWintelD3DDll>();
    g_pRenderModule = module.get();
    module->Init();
    render.reset(static_cast<ZRenderWintelD3D*>(module->CreateRenderer(&host)));
  }
  std::string SetUpFailure() {
    try {
      Start();
    } catch (const ZExceptionRender& e) {
      render.reset(static_cast<ZRenderWintelD3D*>(GetCurrentRender()));
      return std::string(e.Caption()) + ": " + e.what();
    }
    return "";
  }

  std::unique_ptr<ZSysInterface> sys;
  window::HeadlessWindow host;
  std::unique_ptr<ZRenderWintelD3DDll> module;
  // The module makes its renderer with ZNEW; ZDelete gives the block back.
  struct RenderDelete {
    void operator()(ZRenderWintelD3D* r) const { ZDelete(r); }
  };
  std::unique_ptr<ZRenderWintelD3D, RenderDelete> render;
  ZDirect3DFactory m_pPrevious = nullptr;
};

TEST_F(RenderD3DTest, ShaderQualityFollowsPixelShadersAndTheRequest) {
  struct Case {
    std::uint32_t ps;
    const char* request;
    std::uint32_t quality;
  } cases[] = {{PixelShaderVersion(1, 4), "VeryHigh", 1}, {PixelShaderVersion(3, 0), "Medium", 1},
               {PixelShaderVersion(2, 0), nullptr, 2},    {PixelShaderVersion(3, 0), "high", 2},
               {PixelShaderVersion(1, 0), "High", 0},     {PixelShaderVersion(3, 0), "Ultra", 3},
               {0, nullptr, 0}};
  for (const Case& c : cases) {
    SetUp();
    g_script->caps.pixelShaderVersion = c.ps;
    if (c.request) sys->SetVariable("ShaderQuality", c.request);
    Start();
    EXPECT_EQ(ZD3DSharedResources::Get()->m_lShaderQuality, c.quality) << std::hex << c.ps << " " << (c.request ? c.request : "");
    TearDown();
  }
}

TEST_F(RenderD3DTest, PostFiltersGoOffWithoutPixelShadersOrWithPowerOfTwoTextures) {
  const std::uint32_t pow2 = texcaps::kPow2, conditional = texcaps::kPow2 | texcaps::kNonPow2Conditional;
  struct Case {
    std::uint32_t ps;
    const char* request;
    std::uint32_t textureCaps;  // replaces the power-of-two bits of the default caps
    bool enabled;
  } cases[] = {{PixelShaderVersion(2, 0), nullptr, 0, true},
               {PixelShaderVersion(2, 0), "Low", 0, true},
               {PixelShaderVersion(1, 0), nullptr, 0, false},
               {0, nullptr, 0, false},
               {PixelShaderVersion(3, 0), nullptr, pow2, false},
               {PixelShaderVersion(3, 0), nullptr, conditional, true}};
  for (const Case& c : cases) {
    SetUp();
    g_script->caps.pixelShaderVersion = c.ps;
    g_script->caps.textureCaps = (g_script->caps.textureCaps & ~conditional) | c.textureCaps;
    if (c.request) sys->SetVariable("ShaderQuality", c.request);
    Start();
    EXPECT_EQ(module->StandIn().PostFilters().IsPostFilterEnabled(), c.enabled)
        << std::hex << c.ps << " " << c.textureCaps << " " << (c.request ? c.request : "");
    TearDown();
  }
}

TEST_F(RenderD3DTest, DepthFormatsAreTriedInOrderAndStencilFollows) {
  g_script->supports = [](std::uint32_t usage, ResourceType, Format f) {
    return !(usage & usage::kDepthStencil) || f == Format::D16 || f == Format::D32;
  };
  Start();
  EXPECT_EQ(render->GetDepthFormat(), Format::D32);
  EXPECT_FALSE(render->HasStencil());
  // Colour and depth clears leave the stencil alone without stencil bits.
  g_log->Clear();
  render->Clear(3, 0xFF102030u);
  EXPECT_EQ(g_log->Texts("Clear"), (std::vector<std::string>{"Clear(0, null, 0x3, 0xFF102030, 1, 0)"}));
  TearDown();

  SetUp();
  g_script->supports = [](std::uint32_t usage, ResourceType, Format) {
    return !(usage & usage::kDepthStencil);
  };
  EXPECT_EQ(SetUpFailure(), "Direct3D: Unable to create device. Try changing resolution or color depth");
}

TEST_F(RenderD3DTest, SetUpFailuresThrowTheirMessages) {
  g_script->displayModeResult = kErrNotAvailable;
  EXPECT_EQ(SetUpFailure(), "Direct3D: Unable to get adapter display mode");
  TearDown();
  SetUp();
  g_script->createDeviceResult = kErrOutOfVideoMemory;
  EXPECT_EQ(SetUpFailure(), "Direct3D: Not enough video memory. Try changing resolution or color depth");
  TearDown();
  SetUp();
  g_script->createDeviceResult = kErrNotAvailable;
  EXPECT_EQ(SetUpFailure(), "Direct3D: Unable to create device. Try changing resolution or color depth");
}

TEST_F(RenderD3DTest, AntiAliasingOnlyInFullScreenWithinItsRange) {
  struct Case {
    bool fullScreen;
    const char* level;
    std::uint32_t mask;
    int expected;
  } cases[] = {{true, "1", 0xFFFF, 0}, {true, "20", 1u << 16, 16}, {true, "4", 1u << 4, 4},
               {true, "4", 1u << 2, 0}, {false, "4", 0xFFFF, 0}};
  for (const Case& c : cases) {
    SetUp();
    sys->m_bFullScreen = c.fullScreen;
    sys->SetVariable("Antialias", c.level);
    g_script->multiSampleMask = c.mask;
    Start();
    EXPECT_EQ(module->m_Options.antiAlias, c.expected) << c.level << " " << c.fullScreen;
    EXPECT_EQ(int(render->GetPresentParameters().multiSampleType), c.expected);
    TearDown();
  }
}

TEST_F(RenderD3DTest, ShadowMapsTakeTheCheaperFloatFormat) {
  g_script->supports = [](std::uint32_t, ResourceType, Format f) { return f != Format::R16F; };
  Start();
  EXPECT_EQ(ZD3DSharedResources::Get()->m_ShadowMapFormat, Format::R32F);
  TearDown();
  SetUp();
  Start();
  EXPECT_EQ(ZD3DSharedResources::Get()->m_ShadowMapFormat, Format::R16F);
  TearDown();
  SetUp();
  g_script->supports = [](std::uint32_t usage, ResourceType, Format f) {
    return !((usage & usage::kRenderTarget) && (f == Format::R16F || f == Format::R32F));
  };
  Start();
  EXPECT_EQ(ZD3DSharedResources::Get()->m_ShadowMapFormat, Format::A8R8G8B8);
}

TEST_F(RenderD3DTest, VeryWideBackBuffersSetTheThirdSwitch) {
  sys->m_iWidth = 3840;
  sys->m_iHeight = 1024;
  host.SetDesktopMode({7680, 4320, 32, false});
  Start();
  EXPECT_TRUE(render->GetRenderSwitchC());
  TearDown();
  SetUp();
  sys->m_iWidth = 3840;
  sys->m_iHeight = 1281;
  host.SetDesktopMode({7680, 4320, 32, false});
  Start();
  EXPECT_FALSE(render->GetRenderSwitchC());
}

TEST_F(RenderD3DTest, ALostDeviceSkipsFramesUntilItCanBeReset) {
  Start();
  ASSERT_TRUE(render->IsActive());
  EXPECT_TRUE(render->BeginFrame());
  EXPECT_TRUE(render->EndFrame());
  g_script->cooperativeLevel = kErrDeviceLost;
  render->Present();  // reports the loss
  g_log->Clear();
  for (int frame = 0; frame < 3; ++frame) {
    EXPECT_FALSE(render->BeginFrame());
    render->Present();
  }
  EXPECT_EQ(g_log->Count("TestCooperativeLevel"), 3u);
  EXPECT_EQ(g_log->Count("Reset"), 0u);

  // The first frame the device may be reset, it is: every default-pool object goes first, then
  // the reset, then they come back, and frames draw again.
  g_script->cooperativeLevel = kErrDeviceNotReset;
  g_log->Clear();
  EXPECT_FALSE(render->BeginFrame());
  render->Present();
  const std::vector<std::string> calls = g_log->Texts();
  std::size_t reset = calls.size(), lastDestroyed = 0, firstCreated = calls.size();
  for (std::size_t i = 0; i < calls.size(); ++i) {
    if (calls[i].rfind("Reset(", 0) == 0) reset = i;
    if (calls[i].find(".Destroyed()") != std::string::npos) lastDestroyed = i;
    if (calls[i].rfind("Create", 0) == 0 && firstCreated == calls.size()) firstCreated = i;
  }
  ASSERT_LT(reset, calls.size());
  EXPECT_LT(lastDestroyed, reset);
  EXPECT_GT(firstCreated, reset);
  EXPECT_EQ(g_script->resets, 1u);
  EXPECT_TRUE(render->BeginFrame());
  EXPECT_TRUE(render->EndFrame());
}

TEST_F(RenderD3DTest, GammaRampAndAnisotropyOptions) {
  sys->SetVariable("GammaValue", "1.5");
  sys->SetVariable("Anisotropy", "16");
  g_script->caps.maxAnisotropy = 8;
  Start();
  // Entry i is (i / 256)^(2 - gamma) × 65535, truncated.
  EXPECT_EQ(g_script->gammaRamp.red[0], 0);
  EXPECT_EQ(g_script->gammaRamp.green[64], std::uint16_t(std::pow(64.0 / 256.0, 0.5) * 65535.0));
  EXPECT_EQ(g_script->gammaRamp.blue[255], std::uint16_t(std::pow(255.0 / 256.0, 0.5) * 65535.0));
  EXPECT_EQ(D3DState().maxAnisotropy, 8u);
  EXPECT_EQ(D3DState().minFilter, 3u);
  EXPECT_EQ(module->m_Options.anisotropy, 16);
}

TEST_F(RenderD3DTest, ScreenshotsAreWrittenByTheirExtension) {
  Start();
  ASSERT_TRUE(render->BeginFrame());
  render->Clear(1, 0xFF4080C0u);
  render->EndFrame();
  render->Present();
  test::TempDir dir;
  for (const char* name : {"shot.tga", "shot.BMP", "shot.jpg", "shot"}) {
    const std::string path = dir.File(name);
    ASSERT_TRUE(render->SaveScreenshot(path.c_str())) << name;
    int status = -1;
    const std::string size = test::RunCommand("identify -format '%m %w %h' '" + path + "'", &status);
    EXPECT_EQ(status, 0) << name << ": " << size;
    const std::string kind = std::string(name).find(".tga") != std::string::npos   ? "TGA"
                             : std::string(name).find(".BMP") != std::string::npos ? "BMP"
                                                                                   : "JPEG";
    EXPECT_EQ(size.substr(0, kind.size()), kind) << name;
    EXPECT_EQ(size.substr(size.find(' ')), " 320 240") << name;
  }
}

TEST_F(RenderD3DTest, GivenNoWindowTheRendererOpensItsOwnAtTheScreenSize) {
  setenv("SDL_VIDEODRIVER", "dummy", 0);
  module = std::make_unique<ZRenderWintelD3DDll>();
  g_pRenderModule = module.get();
  module->Init();
  render.reset(static_cast<ZRenderWintelD3D*>(module->CreateRenderer(nullptr)));
  window::Window* own = module->GetGameWindow();
  ASSERT_NE(own, nullptr);
  EXPECT_EQ(render->GetWindow(), own);
  EXPECT_TRUE(render->IsActive());
  int width = 0, height = 0;
  ASSERT_TRUE(own->GetClientSize(width, height));
  EXPECT_EQ(width, 320);
  EXPECT_EQ(height, 240);
  // One device set-up, run when the window was created, with a back buffer of the window's size.
  EXPECT_EQ(g_log->Count("GetDeviceCaps"), 1u);
  const std::vector<std::string> devices = g_log->Texts("CreateDevice");
  ASSERT_EQ(devices.size(), 1u);
  EXPECT_NE(devices[0].find("{320x240 "), std::string::npos) << devices[0];

  // A later renderer (a scene reload) draws into the same window and hears its messages.
  render.reset();
  render.reset(static_cast<ZRenderWintelD3D*>(module->CreateRenderer(nullptr)));
  EXPECT_EQ(module->GetGameWindow(), own);
  EXPECT_EQ(render->GetWindow(), own);
  own->PostMessage({window::MessageType::Close});
  render->RenderFrame();
  EXPECT_TRUE(sys->m_bQuitRequested);
}

TEST_F(RenderD3DTest, AGameWindowThatCannotBeMadeFailsTheSetUpWithAMessage) {
  setenv("SDL_VIDEODRIVER", "dummy", 0);
  sys->m_iWidth = 0;
  module = std::make_unique<ZRenderWintelD3DDll>();
  g_pRenderModule = module.get();
  module->Init();
  try {
    render.reset(static_cast<ZRenderWintelD3D*>(module->CreateRenderer(nullptr)));
    FAIL() << "a renderer without a window";
  } catch (const ZExceptionRender& e) {
    render.reset(static_cast<ZRenderWintelD3D*>(GetCurrentRender()));
    EXPECT_STREQ(e.Caption(), "RenderWintel");
    EXPECT_STREQ(e.what(), "Unable to create the game window (0 x 240)");
  }
  EXPECT_EQ(module->GetGameWindow(), nullptr);
  EXPECT_EQ(g_log->Count("CreateDevice"), 0u);
}

}  // namespace
}  // namespace vq
