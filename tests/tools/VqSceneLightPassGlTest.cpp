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

// The frame of a package whose spot has `lightFlags`; false (with the test skipped) without GL.
bool DrawSpot(int lightFlags, test::SceneFrame& out, bool& noGl) {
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
  return drawn && saved && test::ReadSceneFrame(bmp, out);
}

TEST(SceneLightPassGl, APerPixelSpotBrightensTheWallInsideItsConeOnly) {
  ASSERT_TRUE(FinaliseSceneClassRegistries());
  test::SceneFrame lit, unlit;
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
