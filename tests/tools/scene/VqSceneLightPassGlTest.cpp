// Per-pixel lights of a scene package on the OpenGL device (Mesa's llvmpipe), each frame
// compared with the same frame drawn with a light that is not per-pixel (which lights the wall's
// far-off corners only, so that frame shows the ambient light): a spot brightens the wall it
// faces inside its cone and nowhere else, not even in the corners of its pyramid's scissor
// rectangle; a point light's share fades with distance as the Standard material's lighting
// program says, (r² - d²) / (r² - n²) times the cosine of its incidence, and ends at its range.
// Tolerance: a channel outside may differ by kSame levels (of 255); the middle of the cone must
// gain at least kBrighter levels over the three channels.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>

#include "engine/geomsbase/classes/ZGeomClassRegistry.h"
#include "tests/support/VqTestSupport.h"
#include "tests/tools/SceneFrame.h"
#include "tests/tools/SpotScene.h"

namespace vq {
namespace {

constexpr int kSame = 2;
constexpr int kBrighter = 60;

// The frame of a package whose light (as BuildLightScene takes it) is `light`; false (with the
// test skipped) without GL.
bool DrawLight(const std::string& light, const char* geomClass, test::SceneFrame& out, bool& noGl) {
  test::TempDir dir;
  const std::string package = test::BuildLightScene(dir, light, geomClass);
  if (::testing::Test::HasFailure()) return false;
  return test::DrawEyeFrame(dir, package, out, noGl, [](tool::VqHeadlessRender&) {
    // The device's caps alone choose the quality: the light pass needs 2 or more.
    EXPECT_EQ(ZD3DSharedResources::Get()->m_lShaderQuality, 3u);
  });
}

// The frames of a per-pixel light and of the same light not per-pixel, 320 x 240.
bool DrawBoth(const std::string& light, const char* geomClass, test::SceneFrame& lit, test::SceneFrame& unlit, bool& noGl) {
  if (!DrawLight(light + " flags 2", geomClass, lit, noGl) || !DrawLight(light + " flags 0", geomClass, unlit, noGl))
    return false;
  EXPECT_EQ(lit.width, 320);
  EXPECT_EQ(lit.height, 240);
  return lit.width == 320 && lit.height == 240 && unlit.width == 320 && unlit.height == 240;
}

TEST(SceneLightPassGl, APerPixelSpotBrightensTheWallInsideItsConeOnly) {
  ASSERT_TRUE(FinaliseSceneClassRegistries());
  test::SceneFrame lit, unlit;
  bool noGl = false;
  const bool drawn = DrawBoth("cone intensity 2 near 0 range 400 outer 0.3 inner 0.2", "ZSPOTLIGHT", lit, unlit, noGl);
  if (noGl) GTEST_SKIP() << "no OpenGL device";
  ASSERT_TRUE(drawn);

  // The cone meets the wall 400 units before the eye in a circle of radius 92.8, about 56
  // pixels across the view of 67° over 320 columns; the pyramid's rectangle, which the scissor
  // keeps, reaches about 60 pixels each way, so the points 50 pixels out on both axes (71 on
  // the diagonals) lie inside it and beyond the cone.
  const int cx = lit.width / 2, cy = lit.height / 2;
  for (const auto& [dx, dy] : {std::pair{0, 0}, {12, 0}, {0, -12}, {-10, 10}, {30, 0}}) {
    EXPECT_GE(lit.Sum(cx + dx, cy + dy) - unlit.Sum(cx + dx, cy + dy), kBrighter) << dx << "," << dy;
  }
  for (const auto& [dx, dy] : {std::pair{50, 50}, {-50, 50}, {50, -50}, {-50, -50}, {80, 0}, {-80, 0}, {0, 70},
                               {0, -70}, {70, 70}, {-120, -90}, {130, 100}}) {
    for (int c = 0; c < 3; ++c) {
      EXPECT_NEAR(lit.Channel(cx + dx, cy + dy, c), unlit.Channel(cx + dx, cy + dy, c), kSame)
          << dx << "," << dy << " channel " << c;
    }
  }
}

// A point light at the wall's middle 300 units away, reaching 400 with no near range: at a
// distance d its share is (400² - d²) / 400² times the cosine 300 / d, over an ambient light of
// 0.1 on the same texels. The shares are taken over blocks of 5 x 5 pixels on the wall's middle
// row, 1.65 units a pixel; beyond 265 units from the middle the light no longer reaches.
TEST(SceneLightPassGl, APerPixelPointLightFadesWithDistanceToItsRange) {
  ASSERT_TRUE(FinaliseSceneClassRegistries());
  test::SceneFrame lit, unlit;
  bool noGl = false;
  const bool drawn = DrawBoth("point intensity 1 near 0 range 400", "ZOMNILIGHT", lit, unlit, noGl);
  if (noGl) GTEST_SKIP() << "no OpenGL device";
  ASSERT_TRUE(drawn);

  const int cx = lit.width / 2, cy = lit.height / 2;
  const double unitsPerPixel = 400.0 * std::tan(67.0 / 2.0 * M_PI / 180.0) / 160.0;
  // The light's share over the ambient light's in the block about (cx + dx, cy).
  auto share = [&](int dx) {
    long added = 0, ambient = 0;
    for (int y = cy - 2; y <= cy + 2; ++y) {
      for (int x = cx + dx - 2; x <= cx + dx + 2; ++x) {
        added += lit.Sum(x, y) - unlit.Sum(x, y);
        ambient += unlit.Sum(x, y);
      }
    }
    return ambient > 0 ? 0.1 * double(added) / double(ambient) : -1.0;
  };
  for (const int dx : {0, 40, 70, 100, -100}) {
    const double r = dx * unitsPerPixel, d = std::sqrt(300.0 * 300.0 + r * r);
    const double expected = (400.0 * 400.0 - d * d) / (400.0 * 400.0) * (300.0 / d);
    EXPECT_NEAR(share(dx), expected, 0.1 * expected + 0.01) << "at " << r << " units";
  }
  for (const auto& [dx, dy] : {std::pair{150, 110}, {-150, -110}, {150, -110}}) {
    for (int c = 0; c < 3; ++c) {
      EXPECT_NEAR(lit.Channel(cx + dx, cy + dy, c), unlit.Channel(cx + dx, cy + dy, c), kSame) << dx << "," << dy;
    }
  }
}

}  // namespace
}  // namespace vq
