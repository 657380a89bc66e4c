// A cloth banner on the OpenGL device (Mesa's llvmpipe): the sheet a prim description's cloth
// statement makes, hung by a cloth geom and drawn through the deforming entry, shows its
// material's grey stone tinted by the sheet's vertex colour and lit like the stone wall behind
// it, not colours the lighting never gave it.
//
// The camera "Eye" stands 100 up and 250 back in a room of stone, looking along +z; a white lamp
// over the camera's shoulder reaches everything at full strength. The banner (6 x 8 particles
// 12 apart, 60 wide and 84 tall, pinned along its top) hangs at z = 0 from y = 150, its face
// towards the camera; on the 320 x 240 frame it covers about columns 131 to 189 and rows 69 to
// 150, the inner block used here well inside that. The wall behind it (z = 500) takes the same
// texture untinted.
//
// The stone texture is grey, so where the banner is lit as it should be each pixel's green and
// blue stand to its red as the tint's do (0x30 and 0x28 to 0xB0), and its red to the wall's as
// 0xB0 to 0xFF.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "engine/geomsbase/classes/ZGeomClassRegistry.h"
#include "tests/support/VqTestSupport.h"
#include "tests/tools/SceneFrame.h"
#include "tests/tools/SpotScene.h"

namespace vq {
namespace {

std::string BuildBannerScene(const test::TempDir& dir) {
  std::ofstream(dir.File("banner.prims"))
      << "light Lamp point colour 0xFFFFFFFF intensity 1 near 1500 range 2000\n"
         "mesh RoomBox material 1 flags 0x80 {\n"
         "  cuboid -300,0,-400 300,600,500 inward colour 0xFFFFFFFF\n}\n"
         "model Room {\n  sub RoomBox\n}\n"
         "cloth BannerCloth sheet 6,8 spacing 12 plane xy pin edge mesh BannerSheet material 1 colour 0xFFB03028 "
         "pass 255 flags 0x80\n"
         "model Banner {\n  sub BannerSheet\n}\n";
  const std::string demo = test::SourceDir() + "/demo";
  std::filesystem::copy(demo + "/Shaders", dir.File("Shaders"), std::filesystem::copy_options::recursive);
  std::ofstream(dir.File("banner.scene"))
      << "textures \"" << demo << "/scenes/demo.texdesc\"\n"
      << "materials \"" << demo << "/scenes/demo.matdesc\"\n"
      << "prims \"banner.prims\"\n"
      << "geom ZCAMERA Eye position=0,100,-250\n"
         "geom ZOMNILIGHT Lamp position=0,300,-350 flags=lightlisted prim=Lamp\n"
         "object Room prim=Room\n"
         "geom ZCloth Banner position=-30,150,0 flags=dynamic|roaming prim=Banner {\n"
         "  prim ClothPrim BannerCloth\n"
         "}\n";
  const std::string zip = dir.File("SCENES/Banner.zip");
  int status = -1;
  const std::string said = test::RunCommand(
      std::string(VQ_VQTOOL_PATH) + " scene build " + dir.File("banner.scene") + " " + zip + " 2>&1", &status);
  EXPECT_EQ(status, 0) << said;
  return zip;
}

TEST(SceneClothGl, ABannerShowsItsStoneTintedByItsColour) {
  ASSERT_TRUE(FinaliseSceneClassRegistries());
  test::TempDir dir;
  const std::string package = BuildBannerScene(dir);
  ASSERT_FALSE(::testing::Test::HasFailure());
  test::SceneFrame frame;
  bool noGl = false;
  const bool drawn = test::DrawEyeFrame(dir, package, frame, noGl, [](tool::VqHeadlessRender&) {});
  if (noGl) GTEST_SKIP() << "no OpenGL device";
  ASSERT_TRUE(drawn);
  ASSERT_EQ(frame.width, 320);
  ASSERT_EQ(frame.height, 240);

  // Channels of the frame are blue, green, red.
  long banner[3] = {0, 0, 0}, wall[3] = {0, 0, 0};
  int pixels = 0;
  for (int y = 85; y <= 135; ++y) {
    for (int x = 140; x <= 180; ++x, ++pixels) {
      const int b = frame.Channel(x, y, 0), g = frame.Channel(x, y, 1), r = frame.Channel(x, y, 2);
      for (int c = 0; c < 3; ++c) banner[c] += frame.Channel(x, y, c);
      // Per pixel: red well above the others, green and blue as the tint's, within rounding.
      ASSERT_GT(r, 30) << x << "," << y;
      EXPECT_NEAR(double(g) / r, 48.0 / 176.0, 0.03) << x << "," << y << " green " << g << " red " << r;
      EXPECT_NEAR(double(b) / r, 40.0 / 176.0, 0.03) << x << "," << y << " blue " << b << " red " << r;
    }
  }
  // The wall beside the banner, as far from the frame's middle.
  int wallPixels = 0;
  for (int y = 85; y <= 135; ++y) {
    for (int x = 220; x <= 260; ++x, ++wallPixels) {
      for (int c = 0; c < 3; ++c) wall[c] += frame.Channel(x, y, c);
    }
  }
  ASSERT_GT(wall[2], 0);
  // The wall lies twice as far from the lamp, which still reaches it at full strength, and
  // meets its light at much the same angle.
  const double red = double(banner[2]) / pixels, wallRed = double(wall[2]) / wallPixels;
  EXPECT_NEAR(red / wallRed, 176.0 / 255.0, 0.08) << "banner red " << red << ", wall red " << wallRed;
}

}  // namespace
}  // namespace vq
