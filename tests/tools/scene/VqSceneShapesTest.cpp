// Shapes, editor splines, scatter objects and shadow meshes through `vqtool scene build` and
// `vqtool scene dump`: each loads as its own class from a package, says what it holds, and a
// damaged point block leaves its spline empty with a message while the rest of the scene loads.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "engine/drawing/prim/ZPrimControlWintel.h"
#include "engine/geomsbase/classes/ZGeomClassRegistry.h"
#include "tests/support/VqTestSupport.h"
#include "tools/vqtool/scene/VqSceneDescription.h"

namespace vq {
namespace {

// Runs scene descriptions with shapes and splines either through the tool, comparing the dump's
// geom lines, or straight through the parser, comparing errors and the prim data it builds. For
// the dump, GeomLines strips the columns that are not under test, and the rest is compared as
// prefixes. Parser mistakes are compared from the first character, so the file name and line
// number are part of what is checked. The prim test hands the parser's primitives to a prim
// control and reads the spline back from there.
class SceneShapesTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_TRUE(FinaliseSceneClassRegistries()); }
};

// Joins stderr to the output, so the returned text holds the load's messages as well as the dump
// lines. GeomLines later separates them.
std::string RunShapesTool(const std::string& args, int* status) {
  return test::RunCommand(std::string(VQ_VQTOOL_PATH) + " " + args + " 2>&1", status);
}

// Each dump line that names a geom, from its name to the end without ref, position and flags.
std::vector<std::string> GeomLines(const std::string& said) {
  // For example "  Track ZSHAPE ref=0x1 position=1,0,0 flags=0x0 curves=0" becomes "  Track ZSHAPE
  // curves=0". The indent stays, so the comparison also covers the depth in the tree.
  std::vector<std::string> out;
  std::size_t at = 0;
  while (at < said.size()) {
    std::size_t end = said.find('\n', at);
    // A last line without a newline ends at the end of the text; at then moves past the size and
    // the loop stops.
    if (end == std::string::npos) end = said.size();
    std::string line = said.substr(at, end - at);
    const std::size_t ref = line.find(" ref=0x");
    if (ref != std::string::npos) {
      const std::size_t flags = line.find(" flags=0x", ref);
      // The search starts one past the match because " flags=0x" itself begins with a space. From
      // there the next space is the one after the flags' value, and it is kept as the separator.
      const std::size_t rest = flags == std::string::npos ? std::string::npos : line.find(' ', flags + 1);
      out.push_back(line.substr(0, ref) + (rest == std::string::npos ? std::string() : line.substr(rest)));
    }
    at = end + 1;
  }
  return out;
}

TEST_F(SceneShapesTest, KindsLoadFromAPackageAndShowInTheDump) {
  test::TempDir dir;
  const std::string description = dir.Write("kinds.scene", R"(
geom ZSHAPE Track position=1,0,0
geom ZEditorSpline Route {
  waypoints Points 1 Start 0,0,0 Bend 4,0,1 "Top Hill" 6,3,2
}
geom ZEditorSpline Loop {
  waypoints Points 3 A 0,0,0 B 4,0,0 C 4,4,0 D 0,4,0
}
geom ZEditorSpline Given {
  waypoints Points 2 A 0,0,0 B 5,0,0 C 5,5,0 tangents 1,0,0 1,0,0 0,1,0 0,1,0
}
geom ZEditorSpline Lonely {
  waypoints Points 1 Only 1,2,3
}
geom ZEditorSpline Lying {
  blob Points 31545057 e8030000 01000000
}
geom ZEditorSpline Unnamed {
  blob Points 31545057 01000000 01000000 000000000000000000000000 0000000000000000 00000000 00
}
geom ZScatterObj Field
geom ZShadowMesh Shade
)");
  const std::string zip = dir.File("Kinds.zip");
  int status = -1;
  std::string said = RunShapesTool("scene build " + description + " " + zip, &status);
  ASSERT_EQ(status, 0) << said;
  // The description declares nine geoms; ROOT and DefaultCam come in addition. An open spline has
  // one segment fewer than points (Route: 3 points, 2 segments), while kind 3 joins the last point
  // to the first (Loop: 4 and 4). The two splines with bad blobs are still listed, with no points.
  const std::vector<std::string> expected = {
      "ROOT ZROOM",
      "  Track ZSHAPE curves=0 length=0",
      "  Route ZEditorSpline points=3 kind=1 segments=2",
      "  Loop ZEditorSpline points=4 kind=3 segments=4",
      "  Given ZEditorSpline points=3 kind=2 segments=2",
      "  Lonely ZEditorSpline points=1 kind=1 segments=0 length=0",
      "  Lying ZEditorSpline points=0 kind=0 segments=0 length=0",
      "  Unnamed ZEditorSpline points=0 kind=0 segments=0 length=0",
      "  Field ZScatterObj center=0,0,0 half=50,50,50 radius=51",
      "  Shade ZShadowMesh center=0,0,0 half=50,50,50 radius=51",
      "  DefaultCam ZCAMERA",
  };
  // The second run steps three frames and goes through a save and load, and must show the same
  // geoms. The options begin with a space because they are appended directly to the zip's path.
  for (const char* options : {"", " --frames 3 --save-load"}) {
    said = RunShapesTool("scene dump " + zip + options, &status);
    EXPECT_EQ(status, 0) << said;
    const std::vector<std::string> lines = GeomLines(said);
    // An ASSERT, because the loop below indexes expected by the number of lines found.
    ASSERT_EQ(lines.size(), expected.size()) << said;
    // rfind with position 0 can match only at the start of the line, so this is a prefix test, and
    // columns after the expected text, such as Route's length, are left unchecked.
    for (std::size_t i = 0; i < lines.size(); ++i)
      EXPECT_EQ(lines[i].rfind(expected[i], 0), 0u) << options << "\n  got: " << lines[i];
    EXPECT_NE(said.find("editor spline \"Lying\": the point block counts more points than it holds"),
              std::string::npos)
        << said;
    EXPECT_NE(said.find("editor spline \"Unnamed\": a point has an empty name"), std::string::npos) << said;
    EXPECT_NE(said.find("editor spline \"Lonely\" has 1 point"), std::string::npos) << said;
  }
}

TEST_F(SceneShapesTest, WaypointMistakesAreReportedWithTheirLine) {
  struct Case {
    const char* text;
    const char* error;
  } cases[] = {
      {"object A {\n  waypoints P\n}\n", "t.scene:2: expected: waypoints NAME KIND"},
      {"object A {\n  waypoints P 4 a 0,0,0\n}\n", "t.scene:2: the spline kind is 0"},
      {"object A {\n  waypoints P 1 a 0,0\n}\n", "t.scene:2: a waypoint is a name followed by x,y,z"},
      {"object A {\n  waypoints P 1 a\n}\n", "t.scene:2: a waypoint is a name followed by x,y,z"},
      {"object A {\n  waypoints P 1 \"\" 0,0,0\n}\n", "t.scene:2: a waypoint's name is not empty"},
      {"object A {\n  waypoints P 2 a 0,0,0 b 1,0,0 tangents 1,0,0\n}\n", "t.scene:2: a spline of kind 2"},
      {"object A {\n  waypoints P 1 a 0,0,0 b 1,0,0 tangents 1,0,0 1,0,0\n}\n",
       "t.scene:2: a spline of kind 2"},
      {"object A {\n  waypoints P 2 a 0,0,0 b 1,0,0 tangents 1,0 1,0,0\n}\n",
       "t.scene:2: a tangent is x,y,z"},
  };
  for (const Case& c : cases) {
    ZSceneDesc scene;
    std::string error;
    EXPECT_FALSE(tool::ParseSceneDescription(c.text, "t.scene", scene, error)) << c.text;
    EXPECT_EQ(error.rfind(c.error, 0), 0u) << c.text << "\n  got: " << error;
  }
}

// Skeletons and splines are prims of the package's prim data; a knot given by its position
// alone runs straight to the next one.
TEST_F(SceneShapesTest, SplinesBecomePrimsOfThePackage) {
  ZSceneDesc scene;
  std::string error;
  ASSERT_TRUE(tool::ParseSceneDescription(R"(
skeleton Hero standard
spline Rail knot 0,0,0 knot 30,0,-60 knot 30,90,-60 1,2,3 4,5,6 knot 0,0,9
skeleton Guard standard
geom ZSHAPE Track spline=Rail
object Body skeleton=Guard
)",
                                          "t.scene", scene, error))
      << error;
  // Only the two geom lines count; skeletons and splines are not geoms and are reached through a
  // geom's renderPrim. The spline is declared between two skeletons, so each name has to resolve
  // to its own prim.
  ASSERT_EQ(scene.geoms.size(), 2u);
  const std::uint32_t rail = scene.geoms[0].renderPrim, guard = scene.geoms[1].renderPrim;
  ZPrimControlWintel prims;
  // The capacity is larger than the data by kDynamicReserve, which leaves room for prims made
  // after the install.
  ASSERT_TRUE(prims.InstallPrimData(scene.primitives, scene.primitives.size() + primdata::kDynamicReserve));
  std::string why;
  EXPECT_TRUE(prims.CheckPrim(rail, why)) << why;
  EXPECT_EQ(prims.GetPrimType(rail), primdata::kTypeSpline);
  EXPECT_NE(prims.GetBonePrim(guard), nullptr);
  int count = 0;
  const ZSplineKnot* knots = prims.GetSplineKnots(rail, count);
  // Stops here on a wrong count, since the loop uses it to index both the knots and the four
  // expected entries.
  ASSERT_EQ(count, 4);
  struct Expected {
    ZVec3 position, control1, control2;
  };
  // A knot without control points gets them at one and two thirds of the way to the next knot:
  // from 0,0,0 to 30,0,-60 that is 10,0,-20 and 20,0,-40. The third knot keeps the points it was
  // given, and the last has no next knot, so both its control points equal its position.
  const Expected expected[] = {
      {{0, 0, 0}, {10, 0, -20}, {20, 0, -40}},
      {{30, 0, -60}, {30, 30, -60}, {30, 60, -60}},
      {{30, 90, -60}, {1, 2, 3}, {4, 5, 6}},
      {{0, 0, 9}, {0, 0, 9}, {0, 0, 9}},
  };
  for (int k = 0; k < count; ++k) {
    const Expected& e = expected[k];
    for (const auto& [got, want] :
         {std::pair{knots[k].position, e.position}, std::pair{knots[k].control1, e.control1},
          std::pair{knots[k].control2, e.control2}}) {
      // Compared with a tolerance because thirds are not exact in floating point.
      EXPECT_NEAR(got.x, want.x, 1e-4f) << "knot " << k;
      EXPECT_NEAR(got.y, want.y, 1e-4f) << "knot " << k;
      EXPECT_NEAR(got.z, want.z, 1e-4f) << "knot " << k;
    }
  }
}

TEST_F(SceneShapesTest, SplineMistakesAreReportedWithTheirLine) {
  // A knot takes one point or three, so two are refused, and knots are counted from 1 in the
  // message. Names resolve only to splines declared on an earlier line, and a geom can hold just
  // one render prim, whichever attribute sets it.
  struct Case {
    const char* text;
    const char* error;
  } cases[] = {
      {"spline R\n", "t.scene:1: expected: spline NAME knot"},
      {"spline R 0,0,0\n", "t.scene:1: expected: spline NAME knot"},
      {"spline R knot\n", "t.scene:1: expected: spline NAME knot"},
      {"spline R knot knot 0,0,0\n", "t.scene:1: knot 1 is a position, or a position and two control points"},
      {"spline R knot 0,0,0 1,1,1\n",
       "t.scene:1: knot 1 is a position, or a position and two control points"},
      {"spline R knot 0,0,0 knot 1,1\n", "t.scene:1: a knot's points are x,y,z, found \"1,1\""},
      {"spline R knot 0,0,0 knot 1,nan,1\n", "t.scene:1: a knot's points are x,y,z"},
      {"spline R knot 0,0,0\nspline R knot 1,1,1\n", "t.scene:2: the spline \"R\" is declared twice"},
      {"object A {\n  spline R knot 0,0,0\n}\n", "t.scene:2: \"spline\" belongs at the top level"},
      {"geom ZSHAPE A spline=R\n", "t.scene:1: no spline \"R\" is declared above"},
      {"spline R knot 0,0,0\ngeom ZSHAPE A spline=R spline=R\n",
       "t.scene:2: the attribute \"spline\" is given twice"},
      {"skeleton H standard\nspline R knot 0,0,0\ngeom ZSHAPE A skeleton=H spline=R\n",
       "t.scene:3: a geom has one render prim: skeleton=, spline= or prim="},
  };
  for (const Case& c : cases) {
    ZSceneDesc scene;
    std::string error;
    // The description is parsed alone, with no package written, so each of these mistakes must be
    // caught by the parser itself.
    EXPECT_FALSE(tool::ParseSceneDescription(c.text, "t.scene", scene, error)) << c.text;
    EXPECT_EQ(error.rfind(c.error, 0), 0u) << c.text << "\n  got: " << error;
  }
}

}  // namespace
}  // namespace vq
