// The per-pixel spot of a scene package on the OpenGL device (Mesa's llvmpipe): the wall it
// faces is brighter inside the spot's cone than in the same frame drawn with a spot that is
// not per-pixel, and the same outside it.
//
// The lit area is bounded by the light pass's scissor (the screen rectangle of the spot's
// pyramid), which holds the cone's circle with a little to spare at its corners; the lighting
// shader itself fades with distance only. So the pixels checked lie well inside the cone or
// well outside the rectangle. Tolerance: a channel outside may differ by kSame levels (of 255);
// the middle of the cone must gain at least kBrighter levels over the three channels.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "engine/geomsbase/classes/ZGeomClassRegistry.h"
#include "tests/support/VqTestSupport.h"
#include "tests/tools/SpotScene.h"

namespace vq {
namespace {

constexpr int kSame = 2;
constexpr int kBrighter = 60;

struct Image {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> bgr;  // rows from the top, three bytes a pixel
  int Sum(int x, int y) const {
    const std::size_t at = (std::size_t(y) * std::size_t(width) + std::size_t(x)) * 3;
    return bgr[at] + bgr[at + 1] + bgr[at + 2];
  }
  int Channel(int x, int y, int c) const { return bgr[(std::size_t(y) * std::size_t(width) + std::size_t(x)) * 3 + c]; }
};

std::uint32_t Le(const std::vector<std::uint8_t>& b, std::size_t at, int bytes) {
  std::uint32_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = v << 8 | b[at + std::size_t(i)];
  return v;
}

// An uncompressed 24- or 32-bit BMP, as the renderer's screenshot writer makes them.
bool ReadBmp(const std::string& path, Image& out) {
  const std::vector<std::uint8_t> b = test::ReadFileBytes(path);
  if (b.size() < 54 || b[0] != 'B' || b[1] != 'M') return false;
  const std::uint32_t offset = Le(b, 10, 4), bpp = Le(b, 28, 2);
  const auto height = std::int32_t(Le(b, 22, 4));
  out.width = int(Le(b, 18, 4));
  out.height = std::abs(height);
  if ((bpp != 24 && bpp != 32) || Le(b, 30, 4) != 0) return false;
  const std::size_t pixel = bpp / 8, stride = (std::size_t(out.width) * pixel + 3) & ~std::size_t(3);
  if (offset + stride * std::size_t(out.height) > b.size()) return false;
  out.bgr.resize(std::size_t(out.width) * std::size_t(out.height) * 3);
  for (int y = 0; y < out.height; ++y) {
    const int row = height > 0 ? out.height - 1 - y : y;
    for (int x = 0; x < out.width; ++x) {
      const std::size_t from = offset + std::size_t(row) * stride + std::size_t(x) * pixel;
      for (int c = 0; c < 3; ++c) out.bgr[(std::size_t(y) * std::size_t(out.width) + std::size_t(x)) * 3 + c] = b[from + c];
    }
  }
  return true;
}

// The frame of a package whose spot has `lightFlags`; false (with the test skipped) without GL.
bool DrawSpot(int lightFlags, Image& out, bool& noGl) {
  test::TempDir dir;
  const std::string package = test::BuildSpotScene(dir, lightFlags);
  if (::testing::Test::HasFailure()) return false;
  const std::string bmp = dir.File("frame.bmp");
  std::string error;
  bool saved = false;
  const bool drawn = test::DrawThroughEye(
      "gl", package,
      [&](tool::VqHeadlessRender& renderer) {
        // The device's caps alone choose the quality: the light pass needs 2 or more.
        EXPECT_EQ(ZD3DSharedResources::Get()->m_lShaderQuality, 3u);
        saved = renderer.Render().SaveScreenshot(bmp.c_str());
      },
      error, &noGl);
  if (noGl) return false;
  EXPECT_TRUE(drawn) << error;
  EXPECT_TRUE(saved);
  return drawn && saved && ReadBmp(bmp, out);
}

TEST(SceneLightPassGl, APerPixelSpotBrightensTheWallInsideItsConeOnly) {
  ASSERT_TRUE(FinaliseSceneClassRegistries());
  Image lit, unlit;
  bool noGl = false;
  const bool drewLit = DrawSpot(2, lit, noGl);
  if (noGl) GTEST_SKIP() << "no OpenGL device";
  ASSERT_TRUE(drewLit);
  ASSERT_TRUE(DrawSpot(0, unlit, noGl));
  ASSERT_EQ(lit.width, 320);
  ASSERT_EQ(lit.height, 240);
  ASSERT_EQ(unlit.width, lit.width);

  // The cone meets the wall 400 units before the eye in a circle of radius 92.8, about 42
  // pixels across the 67° view of 240 rows; the pyramid's rectangle reaches about 45.
  const int cx = lit.width / 2, cy = lit.height / 2;
  for (const auto& [dx, dy] : {std::pair{0, 0}, {12, 0}, {0, -12}, {-10, 10}}) {
    EXPECT_GE(lit.Sum(cx + dx, cy + dy) - unlit.Sum(cx + dx, cy + dy), kBrighter) << dx << "," << dy;
  }
  for (const auto& [dx, dy] : {std::pair{80, 0}, {-80, 0}, {0, 70}, {0, -70}, {70, 70}, {-120, -90}, {130, 100}}) {
    for (int c = 0; c < 3; ++c) {
      EXPECT_NEAR(lit.Channel(cx + dx, cy + dy, c), unlit.Channel(cx + dx, cy + dy, c), kSame)
          << dx << "," << dy << " channel " << c;
    }
  }
}

}  // namespace
}  // namespace vq
