// Shapes, editor splines, scatter objects and shadow meshes through `vqtool scene build` and
// `vqtool scene dump`: each loads as its own class from a package, says what it holds, and a
// damaged point block leaves its spline empty with a message while the rest of the scene loads.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/geomsbase/classes/ZGeomClassRegistry.h"
#include "tests/support/VqTestSupport.h"
#include "tools/vqtool/VqSceneDescription.h"

namespace vq {
namespace {

// Runs the real tool to build a package from a description and dump it, then reduces the dump to
// its geom lines and compares them with a list. The waypoint mistakes go straight to the parser in
// this process, with no package made. Broken blocks are written as raw blob statements, which the
// build accepts, so that the fault shows when the scene loads.
class SceneShapesTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_TRUE(FinaliseSceneClassRegistries()); }
};

// Errors are merged into the returned text, since the test looks there for the messages about
// refused blocks as well as for the dump itself.
std::string RunShapesTool(const std::string& args, int* status) {
  return test::RunCommand(std::string(VQ_VQTOOL_PATH) + " " + args + " 2>&1", status);
}

// Each dump line that names a geom, from its name to the end without ref, position and flags.
std::vector<std::string> GeomLines(const std::string& said) {
  std::vector<std::string> out;
  std::size_t at = 0;
  while (at < said.size()) {
    std::size_t end = said.find('\n', at);
    if (end == std::string::npos) end = said.size();
    std::string line = said.substr(at, end - at);
    // Lines without a ref, such as log messages mixed into the output, are skipped.
    const std::size_t ref = line.find(" ref=0x");
    if (ref != std::string::npos) {
      const std::size_t flags = line.find(" flags=0x", ref);
      // The search starts one past the match because " flags=0x" itself begins with a space; the
      // next space ends the flags value. A line "  A ZSHAPE ref=0x1 flags=0x0 curves=0" becomes "
      // A ZSHAPE curves=0". The indent stays, so the depth in the tree is compared too.
      const std::size_t rest = flags == std::string::npos ? std::string::npos : line.find(' ', flags + 1);
      out.push_back(line.substr(0, ref) + (rest == std::string::npos ? std::string() : line.substr(rest)));
    }
    at = end + 1;
  }
  return out;
}

TEST_F(SceneShapesTest, KindsLoadFromAPackageAndShowInTheDump) {
  test::TempDir dir;
  // Given has four tangents for its two segments, two for each. Lying and Unnamed hold blocks that
  // must be refused for different reasons: a count larger than the data, and an empty name.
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
  // Beginnings of lines, in dump order. Where no length is given, as for Route, it is left
  // unchecked. ROOT and DefaultCam appear although the description does not name them. Three
  // points of kind 1 give two segments, while four points of kind 3 give four.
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
  // The same lines and messages are expected from a plain dump and from one with the frame and
  // save-load options, so those must not change what the geoms hold.
  for (const char* options : {"", " --frames 3 --save-load"}) {
    said = RunShapesTool("scene dump " + zip + options, &status);
    EXPECT_EQ(status, 0) << said;
    const std::vector<std::string> lines = GeomLines(said);
    // Stops the test on a different count, as the loop below indexes both lists together.
    ASSERT_EQ(lines.size(), expected.size()) << said;
    for (std::size_t i = 0; i < lines.size(); ++i)
      EXPECT_EQ(lines[i].rfind(expected[i], 0), 0u) << options << "\n  got: " << lines[i];
    EXPECT_NE(said.find("editor spline \"Lying\": the point block counts more points than it holds"),
              std::string::npos)
        << said;
    EXPECT_NE(said.find("editor spline \"Unnamed\": a point has an empty name"), std::string::npos) << said;
    // A single point draws a message too, but unlike the refused blocks it is kept: Lonely still
    // shows points=1.
    EXPECT_NE(said.find("editor spline \"Lonely\" has 1 point"), std::string::npos) << said;
  }
}

// Each text has its waypoints statement on the second line, hence "t.scene:2:" throughout;
// "t.scene" is the name handed to the parser.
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
    // The message must begin with the expected text, which pins the file name and line number;
    // what follows is free.
    EXPECT_EQ(error.rfind(c.error, 0), 0u) << c.text << "\n  got: " << error;
  }
}

}  // namespace
}  // namespace vq
