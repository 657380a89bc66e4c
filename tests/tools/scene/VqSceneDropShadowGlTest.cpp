// A character's drop shadow on the OpenGL device (Mesa's llvmpipe): a lamp above and behind a
// character throws its shadow forwards across the floor, towards the camera. The frame is drawn
// twice, the floor receiving shadows (record flag 0x20000) and not; only the floor under the
// shadow may differ, and it must be darker there.
//
// The camera "Eye" stands 80 up and 250 back in a room of stone, looking along +z; the character
// stands at z = 50 (150 tall, 32 wide), the lamp 500 up behind it at z = 350. On the 320 x 240
// frame the character's feet stand on row 186 at the middle column, and its shadow runs from
// them down to the frame's bottom edge, about 20 to 25 columns either side of the middle (the
// legs' shadows leave the middle column lit down to row 197).
//
// Tolerance: a channel outside the shadow may differ by kUnshadowedSame levels (of 255); a
// pixel in the shadow must lose at least kShadowDarker levels over the three channels.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <utility>

#include "engine/geomsbase/classes/ZGeomClassRegistry.h"
#include "tests/support/VqTestSupport.h"
#include "tests/tools/SceneFrame.h"
#include "tests/tools/SpotScene.h"

namespace vq {
namespace {

constexpr int kUnshadowedSame = 2;
constexpr int kShadowDarker = 120;

std::string BuildShadowScene(const test::TempDir& dir, bool floorReceives) {
  std::ofstream(dir.File("shadow.prims"))
      << "light Lamp point colour 0xFFFFFFFF intensity 1 near 400 range 1500\n"
         "mesh RoomBox material 1 flags 0x80 {\n"
         "  cuboid -300,0,-400 300,600,500 inward colour 0xFFFFFFFF\n}\n"
         "model Room {\n  sub RoomBox\n}\n"
         // The demo's character: torso, head and two legs of two parts on the standard skeleton.
         "mesh CharacterBody material 2 layout weighted flags 0x80 {\n"
         "  cuboid -14,84,-8 14,128,8 weights 0.5,0.5,0 bones 2,4,0,0 colour 0xFF4A5A3A\n"
         "  cuboid -8,128,-8 8,150,8 bones 6,0,0,0 colour 0xFFC8A080\n"
         "  cuboid 4,42,-5 16,84,5 bones 7,0,0,0 colour 0xFF30302C\n"
         "  cuboid 4,0,-5 16,42,5 bones 8,0,0,0 colour 0xFF30302C\n"
         "  cuboid -16,42,-5 -4,84,5 bones 11,0,0,0 colour 0xFF30302C\n"
         "  cuboid -16,0,-5 -4,42,5 bones 12,0,0,0 colour 0xFF30302C\n}\n"
         "model Character skeleton standard {\n  sub CharacterBody\n}\n";
  const std::string demo = test::SourceDir() + "/demo";
  std::filesystem::copy(demo + "/Shaders", dir.File("Shaders"), std::filesystem::copy_options::recursive);
  std::ofstream(dir.File("shadow.scene"))
      << "animations \"" << demo << "/scenes/demo.anim\"\n"
      << "textures \"" << demo << "/scenes/demo.texdesc\"\n"
      << "materials \"" << demo << "/scenes/demo.matdesc\"\n"
      << "prims \"shadow.prims\"\n"
      << "geom ZCAMERA Eye position=0,80,-250\n"
         "geom ZOMNILIGHT Lamp position=0,500,350 flags=lightlisted|0x10000 prim=Lamp\n"
      << "object Room " << (floorReceives ? "flags=0x20000 " : "") << "prim=Room\n"
      << "group Guard position=0,0,50 flags=dynamic {\n"
         "  geom ZIKLNKOBJ Body flags=0x10000 prim=Character {\n"
         "    string m_AnimationSet \"Sets\\Guard\"\n"
         "  }\n"
         "}\n";
  const std::string zip = dir.File("SCENES/Shadow.zip");
  int status = -1;
  const std::string said = test::RunCommand(
      std::string(VQ_VQTOOL_PATH) + " scene build " + dir.File("shadow.scene") + " " + zip + " 2>&1", &status);
  EXPECT_EQ(status, 0) << said;
  return zip;
}

// The frame of the package; false (with `noGl` set) without GL.
bool DrawShadowScene(bool floorReceives, test::SceneFrame& out, bool& noGl) {
  test::TempDir dir;
  const std::string package = BuildShadowScene(dir, floorReceives);
  if (::testing::Test::HasFailure()) return false;
  return test::DrawEyeFrame(dir, package, out, noGl, [](tool::VqHeadlessRender&) {});
}

TEST(SceneDropShadowGl, ACharactersShadowDarkensTheFloorWhereItFallsOnly) {
  ASSERT_TRUE(FinaliseSceneClassRegistries());
  test::SceneFrame shadowed, plain;
  bool noGl = false;
  const bool drew = DrawShadowScene(true, shadowed, noGl);
  if (noGl) GTEST_SKIP() << "no OpenGL device";
  ASSERT_TRUE(drew);
  ASSERT_TRUE(DrawShadowScene(false, plain, noGl));
  ASSERT_EQ(shadowed.width, 320);
  ASSERT_EQ(shadowed.height, 240);
  ASSERT_EQ(plain.width, shadowed.width);

  for (const auto& [x, y] : {std::pair{160, 210}, {150, 220}, {170, 230}, {145, 190}}) {
    EXPECT_GE(plain.Sum(x, y) - shadowed.Sum(x, y), kShadowDarker) << x << "," << y;
  }
  // The floor either side of the shadow, between the legs and behind the character, the walls
  // and the character itself.
  for (const auto& [x, y] : {std::pair{110, 210}, {215, 220}, {60, 235}, {260, 200}, {160, 190}, {160, 170},
                             {100, 160}, {160, 40}, {280, 120}, {160, 120}}) {
    for (int c = 0; c < 3; ++c) {
      EXPECT_NEAR(shadowed.Channel(x, y, c), plain.Channel(x, y, c), kUnshadowedSame) << x << "," << y << " channel " << c;
    }
  }
}

}  // namespace
}  // namespace vq
