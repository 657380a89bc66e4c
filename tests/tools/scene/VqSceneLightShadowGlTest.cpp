// A per-pixel light's own shadow on the OpenGL device (Mesa's llvmpipe): a crate between the
// light and the far wall keeps the light off the wall behind it. Each light is drawn three
// times: casting (its record renders, 0x10000, so the light pass draws its shadow map of the
// wall and the crate, which both cast), not casting, and with no strength (intensity 0), which
// leaves the ambient light alone; a pixel's share of the light is its frame less the last one.
//
// The camera "Eye" stands at z = -100 looking along +z at the wall at z = 300; the light 150
// up at the origin faces +z too, and the crate (40 on a side) stands half-way, 75 up at
// z = 150, so its shadow falls on the wall's middle, 80 across and longer downwards (the
// crate's top throws it): about rows 88 to 162 and columns 133 to 188 of the 320 x 240 frame.
// The crate's face is seen above it, rows 21 to 62. A point light's shadow map is its frustum
// along its forward axis; a spot's is fitted to the casters' box.
//
// Tolerances (levels of 255): without its shadow the light gives every point checked, in the
// shadow and beside it, a share of at least kLitShare over the three channels; casting, the
// points in the shadow keep at most a tenth of their share, and the points beside it (which
// the shadow map holds too) and on the lit crate lose at most kBesideSame per channel.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "engine/geomsbase/classes/ZGeomClassRegistry.h"
#include "tests/support/VqTestSupport.h"
#include "tests/tools/SceneFrame.h"
#include "tests/tools/SpotScene.h"

namespace vq {
namespace {

constexpr int kBesideSame = 2;
constexpr int kLitShare = 60;

// The package of the light (its prim line after the name) over the wall and the crate.
std::string BuildCrateScene(const test::TempDir& dir, const std::string& light, const char* geomClass, bool casts) {
  std::ofstream(dir.File("crate.prims")) << "light Lamp " << light
                                         << "\n"
                                            "mesh Wall material 1 flags 0x80 {\n"
                                            "  cuboid -400,-100,-400 400,400,300 inward\n}\n"
                                            "model WallModel {\n  sub Wall\n}\n"
                                            "mesh Crate material 1 flags 0x80 {\n"
                                            "  cuboid -20,55,130 20,95,170\n}\n"
                                            "model CrateModel {\n  sub Crate\n}\n";
  const std::string demo = test::SourceDir() + "/demo";
  std::filesystem::copy(demo + "/Shaders", dir.File("Shaders"), std::filesystem::copy_options::recursive);
  std::ofstream(dir.File("crate.scene")) << "prims \"crate.prims\"\n"
                                         << "textures \"" << demo << "/scenes/demo.texdesc\"\n"
                                         << "materials \"" << demo << "/scenes/demo.matdesc\"\n"
                                         << "geom ZCAMERA Eye position=0,0,-100\n"
                                         << "geom " << geomClass << " Lamp position=0,150,0 "
                                         << (casts ? "flags=0x10000 " : "") << "prim=Lamp\n"
                                         << "object Wall flags=0x10000 prim=WallModel\n"
                                         << "object Crate flags=0x10000 prim=CrateModel\n";
  const std::string zip = dir.File("SCENES/Crate.zip");
  int status = -1;
  const std::string said = test::RunCommand(
      std::string(VQ_VQTOOL_PATH) + " scene build " + dir.File("crate.scene") + " " + zip + " 2>&1", &status);
  EXPECT_EQ(status, 0) << said;
  return status == 0 ? zip : std::string();
}

bool DrawCrate(const std::string& light, const char* geomClass, bool casts, test::SceneFrame& out, bool& noGl) {
  test::TempDir dir;
  const std::string package = BuildCrateScene(dir, light, geomClass, casts);
  if (package.empty()) return false;
  const bool drawn = test::DrawEyeFrame(dir, package, out, noGl, [](tool::VqHeadlessRender&) {
    // The light pass runs at quality 2 and above.
    EXPECT_GE(ZD3DSharedResources::Get()->m_lShaderQuality, 2u);
  });
  EXPECT_TRUE(noGl || (out.width == 320 && out.height == 240));
  return drawn && out.width == 320 && out.height == 240;
}

struct LightCase {
  const char* name;
  const char* geomClass;
  std::string light;  // the prim line after the name, with strength "intensity N"
  std::string strength;
  bool floorInMap;  // the floor by the wall lies in the map (and the light), sloping across it
};

TEST(SceneLightShadowGl, ACasterKeepsAPerPixelLightOffTheWallBehindIt) {
  ASSERT_TRUE(FinaliseSceneClassRegistries());
  const LightCase cases[] = {
      {"point", "ZOMNILIGHT", "point near 0 range 600 flags 2", "intensity 2", true},
      {"spot", "ZSPOTLIGHT", "cone near 0 range 600 outer 0.7 inner 0.6 flags 2", "intensity 2", false},
  };
  for (const LightCase& c : cases) {
    SCOPED_TRACE(c.name);
    test::SceneFrame cast, plain, dark;
    bool noGl = false;
    const bool drew = DrawCrate(c.light + " " + c.strength, c.geomClass, true, cast, noGl);
    if (noGl) GTEST_SKIP() << "no OpenGL device";
    ASSERT_TRUE(drew);
    ASSERT_TRUE(DrawCrate(c.light + " " + c.strength, c.geomClass, false, plain, noGl));
    ASSERT_TRUE(DrawCrate(c.light + " intensity 0", c.geomClass, true, dark, noGl));
    const auto share = [&dark](const test::SceneFrame& f, int x, int y) { return f.Sum(x, y) - dark.Sum(x, y); };

    // The shadow's middle and points well inside it; points on the wall beside it, level with
    // it and below it (the crate hides the wall above it), on the crate's face towards the
    // camera, which the light reaches too, and on the floor by the wall, which slopes away
    // across the map (a spot's cone misses it).
    const std::pair<int, int> shadowed[] = {{160, 120}, {150, 112}, {172, 130}, {140, 128}};
    std::vector<std::pair<int, int>> beside = {{100, 120}, {220, 120}, {160, 165}, {120, 100},
                                               {200, 100}, {160, 40},  {148, 28},  {172, 52}};
    if (c.floorInMap) beside.insert(beside.end(), {{160, 184}, {130, 184}, {190, 184}});
    for (const auto& [x, y] : shadowed) {
      EXPECT_GE(share(plain, x, y), kLitShare) << x << "," << y;
      EXPECT_LE(share(cast, x, y) * 10, share(plain, x, y)) << x << "," << y;
    }
    for (const auto& [x, y] : beside) {
      EXPECT_GE(share(plain, x, y), kLitShare) << x << "," << y;
      for (int ch = 0; ch < 3; ++ch)
        EXPECT_NEAR(cast.Channel(x, y, ch), plain.Channel(x, y, ch), kBesideSame) << x << "," << y << " channel " << ch;
    }
  }
}

}  // namespace
}  // namespace vq
