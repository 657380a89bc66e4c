// The render module and its renderer on the OpenGL device (headless, offscreen): what a frame
// leaves in the back buffer, read back through the screenshot writers. A machine where no GL
// context can be made skips these with the reason.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "common/basic/ZMemory.h"
#include "engine/drawing/_wintel/renderd3d/ZD3DSharedResources.h"
#include "engine/drawing/_wintel/renderd3d/ZDirect3DDevice.h"
#include "engine/drawing/_wintel/renderd3d/ZRenderWintelD3D.h"
#include "engine/drawing/_wintel/renderd3d/ZRenderWintelD3DDll.h"
#include "engine/drawing/_wintel/renderd3d/ZTextureManagerD3D.h"
#include "engine/geomsbase/classes/ZSceneGeomClasses.h"
#include "engine/geomsbase/kinds/ZCAMERA.h"
#include "engine/system/interface/ZSysInterface.h"
#include "engine/zstdlib/containers/CGlobalCom.h"
#include "platform/d3d9/D3d9Factory.h"
#include "platform/window/PlatformWindow.h"
#include "tests/engine/geomsbase/SceneTestFixtures.h"
#include "tests/support/VqTestSupport.h"
#include "tools/vqtool/render/VqTexDescription.h"

namespace vq {
namespace {

class RenderD3DGlTest : public test::SceneTest {
 protected:
  RenderD3DGlTest() : sys((CGlobalCom::Global().Clear(), std::make_unique<ZSysInterface>(nullptr))) {}
  ~RenderD3DGlTest() override {
    render.reset();
    if (module) {
      module->Shutdown();
      g_pRenderModule = nullptr;
      module.reset();
    }
    if (root) scene->SetRootGeom(nullptr);
    sys.reset();
    CGlobalCom::Global().Clear();
  }
  void SetUp() override {
    std::string error;
    d3d9::Direct3D* probe = d3d9::CreateDirect3D("gl", &error);
    if (!probe) GTEST_SKIP() << "no GL here: " << error;
    probe->Release();
    root = MakeRoot();
    sys->m_bFullScreen = false;
    sys->m_iColorDepth = 32;
    sys->m_iWidth = 320;
    sys->m_iHeight = 240;
    host.Create("test", 320, 240);
    // The module as the game makes it: the default device factory, which picks GL here.
    SetDirect3DFactory(nullptr);
    module = std::make_unique<ZRenderWintelD3DDll>();
    g_pRenderModule = module.get();
    module->Init();
    render.reset(static_cast<ZRenderWintelD3D*>(module->CreateRenderer(&host)));
  }

  std::unique_ptr<ZSysInterface> sys;
  ZGROUP* root = nullptr;
  window::HeadlessWindow host;
  std::unique_ptr<ZRenderWintelD3DDll> module;
  // The module makes its renderer with ZNEW; ZDelete gives the block back.
  struct RenderDelete {
    void operator()(ZRenderWintelD3D* r) const { ZDelete(r); }
  };
  std::unique_ptr<ZRenderWintelD3D, RenderDelete> render;
};

// Where no OpenGL context can be made (here: no EGL vendor library to load), the game's render
// module still sets up: on the null device, and the log says why. Run in a child process so the
// broken EGL set-up stays out of the other tests.
TEST(RenderD3DNoGlTest, WithoutAContextTheModuleDrawsOnTheNullDeviceAndSaysWhy) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        setenv("__EGL_VENDOR_LIBRARY_FILENAMES", "/nonexistent/vendor.json", 1);
        CGlobalCom::Global().Clear();
        ZSysInterface sys(nullptr);
        sys.m_bFullScreen = false;
        sys.m_iColorDepth = 32;
        sys.m_iWidth = 320;
        sys.m_iHeight = 240;
        window::HeadlessWindow host;
        host.Create("test", 320, 240);
        SetDirect3DFactory(nullptr);
        ZRenderWintelD3DDll module;
        g_pRenderModule = &module;
        module.Init();
        ZRenderStackEntry* renderer = module.CreateRenderer(&host);
        const bool onNull = renderer != nullptr && !D3DState().glBackend && D3DState().device != nullptr;
        std::fprintf(stderr, "renderer %s\n", onNull ? "on the null device" : "not on the null device");
        std::_Exit(onNull ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "no OpenGL device(.|\n)*renderer on the null device");
}

TEST_F(RenderD3DGlTest, AFrameClearsToTheCameraColourInEveryScreenshotFormat) {
  ASSERT_TRUE(D3DState().glBackend);
  auto* camera = static_cast<ZCAMERA*>(root->CreateChildGeom("camera", geomclass::ZCAMERA.classConstant, 0));
  // Red, green and blue apart, so a swapped channel shows; the top byte is not the colour's.
  camera->m_lClearColor = 0x12C06020u;
  render->AddCamera(camera, 0, 0.0f);
  render->StartViews();
  module->BeginPrimitives();
  module->FinishPrimitives(0);
  sys->m_bEngineStarted = true;
  render->RenderFrame();
  sys->m_bEngineStarted = false;

  test::TempDir dir;
  for (const char* name : {"frame.tga", "frame.bmp", "frame.jpg"}) {
    const std::string path = dir.File(name);
    ASSERT_TRUE(render->SaveScreenshot(path.c_str())) << name;
    int status = -1;
    // The size, and the colour at a corner and in the middle, as 0–255 channels.
    const std::string out = test::RunCommand(
        "convert '" + path +
            "' -format '%w %h %[fx:int(255*p{1,1}.r+0.5)] %[fx:int(255*p{1,1}.g+0.5)] %[fx:int(255*p{1,1}.b+0.5)] "
            "%[fx:int(255*p{160,120}.r+0.5)] %[fx:int(255*p{160,120}.g+0.5)] %[fx:int(255*p{160,120}.b+0.5)]' info:",
        &status);
    ASSERT_EQ(status, 0) << name << ": " << out;
    int w = 0, h = 0, c[6] = {};
    ASSERT_EQ(std::sscanf(out.c_str(), "%d %d %d %d %d %d %d %d", &w, &h, &c[0], &c[1], &c[2], &c[3], &c[4], &c[5]), 8)
        << name << ": " << out;
    EXPECT_EQ(w, 320) << name;
    EXPECT_EQ(h, 240) << name;
    // Lossless writers keep the colour exactly; JPEG within a few steps.
    const int slack = std::string(name).ends_with(".jpg") ? 4 : 0;
    const int expected[3] = {0xC0, 0x60, 0x20};
    for (int i = 0; i < 6; ++i) EXPECT_NEAR(c[i], expected[i % 3], slack) << name << " channel " << i << ": " << out;
  }
}

// The demo's textures on the GL device: each kind in the format the device's answers chose,
// a texture level reading back what was written into it.
TEST_F(RenderD3DGlTest, SceneTexturesAreMadeOnTheGlDevice) {
  ASSERT_TRUE(D3DState().glBackend);
  const std::string path = test::SourceDir() + "/demo/scenes/demo.texdesc";
  std::vector<std::uint8_t> block;
  std::string error;
  ASSERT_TRUE(tool::BuildTexDescription(test::ReadFileText(path), path, block, error)) << error;
  ASSERT_TRUE(module->LoadTextures(block.data(), block.size(), error)) << error;
  ZTextureManagerD3D& textures = *D3DState().textures;
  auto* crate = static_cast<d3d9::Texture*>(textures.Record(1).texture);
  ASSERT_NE(crate, nullptr);
  EXPECT_EQ(crate->GetLevelCount(), 5u);
  d3d9::LockedRect locked;
  ASSERT_EQ(crate->LockRect(0, &locked, nullptr, d3d9::lock::kReadOnly), d3d9::kOk);
  // The crate's frame colour (60, 40, 20) at the top left, as an ARGB word.
  std::uint32_t first = 0;
  std::memcpy(&first, locked.bits, 4);
  crate->UnlockRect(0);
  EXPECT_EQ(first, 0xFF3C2814u);
  d3d9::SurfaceDesc desc;
  auto* dxt = static_cast<d3d9::Texture*>(textures.Record(2).texture);
  ASSERT_NE(dxt, nullptr);
  dxt->GetLevelDesc(0, &desc);
  EXPECT_EQ(desc.format, textures.SupportsDXT() && !module->m_Options.disableDXT ? d3d9::Format::Dxt1
                         : textures.IsFormatSupported(ZTextureManagerD3D::kFmtA1R5G5B5) ? d3d9::Format::A1R5G5B5
                                                                                         : d3d9::Format::A8R8G8B8);
  ASSERT_NE(textures.Record(10).texture, nullptr);
  EXPECT_EQ(textures.Record(10).texture->GetType(), d3d9::ResourceType::CubeTexture);
}

// The 0–255 channels of the pixels at `points` (from the top left) of an image file, through
// ImageMagick; a bottom-up TGA is turned upright first.
std::vector<int> PixelChannels(const std::string& path, const std::vector<std::pair<int, int>>& points) {
  std::string format;
  for (const auto& [x, y] : points)
    for (const char* c : {"r", "g", "b"})
      format += "%[fx:int(255*p{" + std::to_string(x) + "," + std::to_string(y) + "}." + c + "+0.5)] ";
  int status = -1;
  const std::string out = test::RunCommand("convert '" + path + "' -auto-orient -format '" + format + "' info:", &status);
  std::vector<int> channels;
  if (status != 0) return channels;
  std::istringstream in(out);
  for (int v; in >> v;) channels.push_back(v);
  return channels;
}

TEST_F(RenderD3DGlTest, ScreenQuadsAndTheLoadingBarReadBackAsDrawn) {
  ASSERT_TRUE(D3DState().glBackend);
  ZDirect3DDevice& device = *D3DState().device;
  ZD3DScreenQuads& quads = ZD3DSharedResources::Get()->Quads();
  ASSERT_TRUE(render->BeginFrame());
  render->Clear(3, 0xFF000000u);
  device.SetTextureStageState(0, d3d9::tss::kColorOp, d3d9::top::kSelectArg1);
  device.SetTextureStageState(0, d3d9::tss::kColorArg1, d3d9::ta::kDiffuse);
  device.SetTextureStageState(0, d3d9::tss::kAlphaOp, d3d9::top::kSelectArg1);
  device.SetTextureStageState(0, d3d9::tss::kAlphaArg1, d3d9::ta::kDiffuse);
  device.SetPixelShader(nullptr);
  // Two halves meeting at column 160, a small quad inside the right one.
  quads.DrawScreenQuad(device, 0, 0, 160, 240, 0xFF2080C0u, 0.0f, 1.0f, 1.0f);
  quads.DrawScreenQuad(device, 160, 0, 160, 240, 0xFFC04010u, 0.0f, 1.0f, 1.0f);
  quads.DrawScreenQuad2(device, 200, 40, 10, 20, 0xFF30F050u);
  render->EndFrame();
  render->Present();

  test::TempDir dir;
  const std::string shot = dir.File("quads.tga");
  ASSERT_TRUE(render->SaveScreenshot(shot.c_str()));
  const std::vector<int> c =
      PixelChannels(shot, {{0, 0}, {159, 239}, {160, 0}, {319, 239}, {200, 40}, {209, 59}, {210, 59}, {209, 60}});
  const std::vector<int> expected = {0x20, 0x80, 0xC0, 0x20, 0x80, 0xC0, 0xC0, 0x40, 0x10, 0xC0, 0x40, 0x10,
                                     0x30, 0xF0, 0x50, 0x30, 0xF0, 0x50, 0xC0, 0x40, 0x10, 0xC0, 0x40, 0x10};
  EXPECT_EQ(c, expected);

  // The loading bar draws and presents a frame of its own: red from 0.125 of the width, 0.48
  // to 0.52 of the height up from the bottom.
  D3DState().lastLoadingFraction = 0.0f;
  render->DrawLoadingBar(1.0f, 0, 0);
  const std::string bar = dir.File("bar.bmp");
  ASSERT_TRUE(render->SaveScreenshot(bar.c_str()));
  const std::vector<int> red = PixelChannels(bar, {{40, 116}, {279, 124}, {160, 120}});
  EXPECT_EQ(red, (std::vector<int>{255, 0, 0, 255, 0, 0, 255, 0, 0}));
}

}  // namespace
}  // namespace vq
