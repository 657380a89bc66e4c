// Rooms and portals through `vqtool scene build` and `vqtool scene dump --visible`: portals of
// a description reach the loaded rooms, and a camera sees the rooms its walk enters through
// them, the items that pass its planes, the render entries the pass collects from them and the
// draw lists the camera's pass records.
#include <gtest/gtest.h>

#include <string>

#include "engine/geomsbase/classes/ZGeomClassRegistry.h"
#include "tests/support/VqTestSupport.h"
#include "tools/vqtool/scene/VqSceneDescription.h"

namespace vq {
namespace {

class SceneRoomsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_TRUE(FinaliseSceneClassRegistries()); }
};

std::string RunRoomsTool(const std::string& args, int* status) {
  return test::RunCommand(std::string(VQ_VQTOOL_PATH) + " " + args + " 2>/dev/null", status);
}

TEST_F(SceneRoomsTest, ACameraSeesTheRoomsBehindItsDoorsAndNoMore) {
  test::TempDir dir;
  const std::string zip = dir.File("Rooms.zip");
  int status = -1;
  RunRoomsTool("scene build " + test::SourceDir() + "/demo/scenes/rooms.scene " + zip, &status);
  ASSERT_EQ(status, 0);
  // The side room's door lies outside the first door's frustum, the cellar's is closed, the
  // vault's doors back face the camera but lead into rooms already walked; the vault's Aside
  // stands outside the frustum through the corridor's far door.
  const std::string expected =
      "visible camera=Hall/Eye rooms=3 items=5\n"
      "room Hall frustums=0\n"
      "room Corridor frustums=1\n"
      "room Vault frustums=1\n"
      "group Hall\n"
      "  item Hall/Bench\n"
      "  item Hall/Table\n"
      "group Corridor\n"
      "  item Corridor/Crate\n"
      "  item Corridor/Barrel\n"
      "group Vault\n"
      "  item Vault/Chest\n"
      "entry 1 Hall/Bench\n"
      "entry 1 Hall/Table\n"
      "entry 1 Corridor/Crate\n"
      "entry 1 Corridor/Barrel\n"
      "entry 1 Vault/Chest\n"
      // The camera's pass: ambient, opaque and transparent lists. The rooms' objects are cubes
      // without meshes, so no list holds an item.
      "drawlist 1 items=0\n"
      "drawlist 6 items=0\n"
      "drawlist 7 items=0\n"
      "drawlist 8 items=0\n"
      "drawlist 1 items=0\n"
      "drawlist 7 items=0\n"
      "drawlist 8 items=0\n";
  EXPECT_EQ(RunRoomsTool("scene dump " + zip + " --visible Hall/Eye", &status), expected);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(RunRoomsTool("scene dump " + zip + " --frames 3 --visible Hall/Eye", &status), expected);
  RunRoomsTool("scene dump " + zip + " --visible Hall/Bench", &status);
  EXPECT_EQ(status, 1) << "not a camera";
}

TEST_F(SceneRoomsTest, PortalStatementsAreChecked) {
  const struct {
    const char* text;
    const char* error;
  } cases[] = {
      {"group G {\n  portal \"G\" 0,0,0 0,1,0 1,1,0 1,0,0\n}\n", "belongs inside a ZROOM's block"},
      {"geom ZROOM R {\n  portal \"R\" 0,0,0 0,1,0 1,1,0\n}\n", "expected: portal"},
      {"geom ZROOM R {\n  portal \"R\" 0,0,0 0,1,0 1,1,0 1,0 \n}\n", "expected: portal"},
      {"geom ZROOM R {\n  portal \"R\" 0,0,0 0,1,0 1,1,0 1,0,0 shut\n}\n", "expected: portal"},
  };
  for (const auto& c : cases) {
    ZSceneDesc scene;
    std::string error;
    EXPECT_FALSE(tool::ParseSceneDescription(c.text, "t.scene", scene, error)) << c.text;
    EXPECT_NE(error.find(c.error), std::string::npos) << error;
  }
  // A portal into a room that does not exist is refused when the package is written.
  test::TempDir dir;
  const std::string description = dir.Write("bad.scene", "geom ZROOM R {\n  portal \"Nowhere\" 0,0,0 0,1,0 1,1,0 1,0,0\n}\n");
  int status = -1;
  const std::string said =
      test::RunCommand(std::string(VQ_VQTOOL_PATH) + " scene build " + description + " " + dir.File("Bad.zip") + " 2>&1", &status);
  EXPECT_NE(status, 0);
  EXPECT_NE(said.find("leads into \"Nowhere\", which names no geom"), std::string::npos) << said;
}

}  // namespace
}  // namespace vq
