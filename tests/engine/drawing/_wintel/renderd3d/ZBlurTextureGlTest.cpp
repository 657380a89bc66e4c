// The shadow blur texture on the OpenGL device (Mesa's llvmpipe, headless): what its passes
// leave in the textures. Skips where no GL can be had.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/drawing/_wintel/renderd3d/shadows/ZBlurTextureWintelD3D.h"
#include "engine/drawing/_wintel/renderd3d/ZDirect3DDevice.h"
#include "tests/engine/drawing/_wintel/renderd3d/GlTestDevice.h"

namespace vq {
namespace {

constexpr std::uint32_t kMapSize = 64;

class BlurTextureGl : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string noGl;
    if (!gl.Open(kMapSize, noGl)) {
      if (!gl.d3d) GTEST_SKIP() << "no GL here: " << noGl;
      FAIL() << "GL made no device";
    }
    device = gl.device;
    manager = gl.manager;
    ASSERT_EQ(manager->BeginSceneAndReset(), d3d9::kOk);
    blur.SetSize(kMapSize, kMapSize);
    blur.RestoreDeviceObjects(*manager);
    ASSERT_EQ(blur.GetLevelCount(), 5);
    ASSERT_EQ(device->CreateTexture(kMapSize, kMapSize, 1, d3d9::usage::kRenderTarget, d3d9::Format::A8R8G8B8,
                                    d3d9::Pool::Default, &map),
              d3d9::kOk);
  }
  void TearDown() override {
    blur.ReleaseDeviceObjects();
    if (map) map->Release();
    if (manager) manager->EndScene();
    gl.Close();
  }

  // Fills the map black with a white square of side `side` in its middle (none for 0).
  void Paint(std::uint32_t side) {
    d3d9::Surface* surface = nullptr;
    ASSERT_EQ(map->GetSurfaceLevel(0, &surface), d3d9::kOk);
    ASSERT_EQ(device->ColorFill(surface, nullptr, 0xFF000000u), d3d9::kOk);
    if (side > 0) {
      const std::int32_t a = std::int32_t((kMapSize - side) / 2), b = a + std::int32_t(side);
      const d3d9::Rect square{a, a, b, b};
      ASSERT_EQ(device->ColorFill(surface, &square, 0xFFFFFFFFu), d3d9::kOk);
    }
    surface->Release();
  }
  // The texels of a render-target texture, rows from the top, as ARGB.
  std::vector<std::uint32_t> Read(d3d9::Texture* texture, std::uint32_t& width) {
    d3d9::SurfaceDesc desc{};
    texture->GetLevelDesc(0, &desc);
    width = desc.width;
    d3d9::Surface* surface = nullptr;
    texture->GetSurfaceLevel(0, &surface);
    d3d9::Surface* copy = nullptr;
    device->CreateOffscreenPlainSurface(desc.width, desc.height, d3d9::Format::A8R8G8B8, d3d9::Pool::SystemMem,
                                        &copy);
    std::vector<std::uint32_t> texels(std::size_t(desc.width) * desc.height);
    if (copy && d3d9::Succeeded(device->GetRenderTargetData(surface, copy))) {
      d3d9::LockedRect lr{};
      copy->LockRect(&lr, nullptr, d3d9::lock::kReadOnly);
      for (std::uint32_t y = 0; y < desc.height; ++y)
        std::memcpy(&texels[std::size_t(y) * desc.width], static_cast<const std::uint8_t*>(lr.bits) + y * lr.pitch,
                    4 * desc.width);
      copy->UnlockRect();
    }
    if (copy) copy->Release();
    surface->Release();
    return texels;
  }
  static std::uint32_t Red(std::uint32_t argb) { return (argb >> 16) & 0xFF; }

  test::GlTestDevice gl;
  d3d9::Device* device = nullptr;
  ZDirect3DDevice* manager = nullptr;
  ZBlurTextureWintelD3D blur;
  d3d9::Texture* map = nullptr;
};

// Keeping the border: the 32 × 32 level keeps a white frame of one texel at the left and top
// and two at the right and bottom around the blurred (black) map.
TEST_F(BlurTextureGl, KeepingTheBorderLeavesAWhiteFrameAroundTheBlur) {
  Paint(0);
  blur.Begin();
  d3d9::Texture* out = blur.Blur(map, 2.0f, 0, ZBlurTextureWintelD3D::kFlagFourTapFirst, true);
  blur.End();
  ASSERT_EQ(out, blur.GetLevel(1));
  std::uint32_t width = 0;
  const std::vector<std::uint32_t> texels = Read(out, width);
  ASSERT_EQ(width, kMapSize / 2);
  for (std::uint32_t y = 0; y < width; ++y) {
    for (std::uint32_t x = 0; x < width; ++x) {
      const bool frame = x < 1 || y < 1 || x >= width - 2 || y >= width - 2;
      EXPECT_EQ(Red(texels[y * width + x]), frame ? 255u : 0u) << x << ", " << y;
    }
  }
}

// A blur of two levels goes down and back up into the map: a white square's hard edge becomes
// a ramp, its middle stays white and the far corners black.
TEST_F(BlurTextureGl, TwoLevelsSoftenTheMapInPlace) {
  Paint(16);
  std::uint32_t width = 0;
  const std::vector<std::uint32_t> sharp = Read(map, width);
  blur.Begin();
  ASSERT_EQ(blur.Blur(map, 2.0f, 0, ZBlurTextureWintelD3D::kFlagFourTapFirst, false), map);
  blur.End();
  const std::vector<std::uint32_t> soft = Read(map, width);
  ASSERT_EQ(width, kMapSize);
  const std::uint32_t row = kMapSize / 2;
  EXPECT_EQ(Red(sharp[row * kMapSize + 24]), 255u);
  EXPECT_EQ(Red(sharp[row * kMapSize + 23]), 0u);
  EXPECT_EQ(Red(soft[row * kMapSize + 0]), 0u);
  EXPECT_GT(Red(soft[row * kMapSize + 32]), 200u);
  int between = 0;
  for (std::uint32_t x = 16; x < 32; ++x) {
    const std::uint32_t r = Red(soft[row * kMapSize + x]);
    if (r > 10 && r < 245) ++between;
  }
  EXPECT_GE(between, 3) << "the edge is no ramp";
}

}  // namespace
}  // namespace vq
