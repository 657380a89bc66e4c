// Crowd grids through the scene description: a ZHFlow's "crowdgrid" block becomes the grid in
// the scene data that the loaded crowd reads, with its open and blocked cells, quadrant
// openness, parade lane, lighting records and static circles; a block that does not describe a
// grid is refused with FILE:LINE.
#include <gtest/gtest.h>

#include <string>

#include "engine/enginedata/database/ZEngineDataBase.h"
#include "engine/enginedata/package/ZScenePackageWriter.h"
#include "engine/eventsbase/projectiles/ZProjectileLinks.h"
#include "engine/geomsbase/classes/ZGeomClassRegistry.h"
#include "engine/geomsbase/groups/ZGROUP.h"
#include "tests/support/VqTestSupport.h"
#include "tools/vqtool/scene/VqSceneDescription.h"
#include "velmor3/background/crowds/ZHFlow.h"

namespace vq {
namespace {

// Runs crowd grid text through the scene parser and checks what comes out. Two tests take the
// whole path: the text is parsed into a ZSceneDesc, written as package files held in memory,
// loaded by a ZEngineDataBase and read back from the ZHFlow in the tree. The third stops at the
// parser, since a refused block yields no scene to load. The class registries are finalised once,
// before the first test, and the tests share them; each test builds its own scene.
class SceneCrowdTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_TRUE(FinaliseSceneClassRegistries()); }
};

// The first row is z = 0 and the first column x = 0, so the two '#' form a wall at x = 4 across z
// = 0 and 1, leaving 40 - 2 = 38 open cells. The parade and light rows use the same layout.
constexpr const char* kCrowd =
    "group Yard {\n"
    "  geom ZHFlow Crowd {\n"
    "    float m_fWidth 10\n"
    "    float m_fDepth 4\n"
    "    int m_lPersonCount 50\n"
    "    crowdgrid {\n"
    "      size 10 4\n"
    "      floor 20\n"
    "      row \"....#.....\"\n"
    "      row \"....#.....\"\n"
    "      row \"..........\"\n"
    "      row \"..........\"\n"
    "      parade \"..........\"\n"
    "      parade \">>>>>>>>>v\"\n"
    "      parade \"^<<<<<<<<<\"\n"
    "      parade \"..........\"\n"
    "      light \"0000000000\"\n"
    "      light \"0000000000\"\n"
    "      light \"000000000A\"\n"
    "      light \"0000000000\"\n"
    "      lighting 10 ffeedd\n"
    "      circle 100,0,50 40\n"
    "    }\n"
    "  }\n"
    "}\n";

TEST_F(SceneCrowdTest, TheGridBlockReachesTheLoadedCrowd) {
  ZSceneDesc scene;
  std::string error;
  ASSERT_TRUE(tool::ParseSceneDescription(kCrowd, "c.scene", scene, error)) << error;
  ZScenePackageFiles files;
  ASSERT_TRUE(WriteScenePackageFiles("C", scene, files, error)) << error;
  ZEngineDataBase db("C");
  ASSERT_TRUE(db.LoadScene("C", files)) << db.LastLoadError();
  ZGEOM* geom = db.GetRoot()->FindByPath("Yard\\Crowd");
  ASSERT_NE(geom, nullptr);
  ASSERT_TRUE(geom->IsKindOf<ZHFlow>());
  auto* crowd = static_cast<ZHFlow*>(geom);
  // The name is looked up apart from the scene tree, so this shows that loading alone registered
  // the crowd.
  EXPECT_EQ(projectile::LevelGeom("rCrowd"), crowd) << "the crowd makes itself known";
  const ZHFlowGrid* grid = crowd->GetGrid();
  ASSERT_NE(grid, nullptr);
  EXPECT_EQ(grid->Width(), 10);
  // A blocked cell is zero as a whole, which is why the person check below needs no more than a
  // comparison with 0.
  EXPECT_EQ(grid->Cell(4, 1), 0u);
  // Left of the wall: +x (quadrants 0 and 3) blocked at once, -x +z three steps open.
  const std::uint32_t nextToWall = grid->Cell(3, 0);
  EXPECT_EQ(ZHFlowGrid::Openness(nextToWall, 0), 1);
  EXPECT_EQ(ZHFlowGrid::Openness(nextToWall, 3), 1);
  // The value is one more than the number of open steps, and the nearer edge limits it. From (3,
  // 0) there are three cells towards -x and three towards +z, giving 4.
  EXPECT_EQ(ZHFlowGrid::Openness(nextToWall, 1), 4);
  // From (3, 2) only row 3 is left towards +z, so one step gives 2 although -x still has three
  // cells.
  EXPECT_EQ(ZHFlowGrid::Openness(grid->Cell(3, 2), 1), 2);
  EXPECT_EQ(ZHFlowGrid::FloorHeight(nextToWall), 20);
  // Positions are in cell units, so 0.5, 1.5 is the middle of column 0 in row 1. The arrows read
  // back as numbers: '>' is 0, 'v' is 32 and '^' is 96, while '.' is off the route.
  EXPECT_EQ(grid->ParadeAt(0.5f, 1.5f), 0);
  EXPECT_EQ(grid->ParadeAt(9.5f, 1.5f), 32);
  EXPECT_EQ(grid->ParadeAt(0.5f, 2.5f), 96);
  EXPECT_EQ(grid->ParadeAt(0.5f, 0.5f), ZHFlowGrid::kOffRoute);
  // A light digit is hexadecimal and picks a lighting record: the 'A' at column 9, row 2 selects
  // record 10, whose bytes ff ee dd end in 0xDD.
  EXPECT_EQ(grid->LightIndexAt(9.5f, 2.5f), 10);
  EXPECT_EQ(grid->LightingRecord(10)[2], 0xDD);
  ASSERT_EQ(grid->Circles().size(), 1u);
  EXPECT_EQ(grid->Circles()[0].radius, 40.0f);
  // 50 asked for, 38 open cells.
  ASSERT_EQ(crowd->Persons().size(), 38u);
  // The count is cut to the open cells, and nobody may stand in the wall.
  for (const ZHFlowInstance& p : crowd->Persons()) EXPECT_NE(grid->CellAt(p.m_X, p.m_Z), 0u);
  db.UnloadScene();
}

// A crowd takes at most 16 line boxes and 16 moving boxes (the rest is logged), and leaves out
// the editor's area boxes ("...HFlowBox") from its line boxes.
TEST_F(SceneCrowdTest, TheBoxListsAreCappedAndAreaBoxesLeftOut) {
  std::string text;
  std::string paths;
  // Seventeen boxes are one more than the moving list takes, so exactly one has to be dropped.
  for (int i = 0; i < 17; ++i) {
    text += "object B" + std::to_string(i) + " position=" + std::to_string(i * 20) + ",0,0\n";
    paths += " \"B" + std::to_string(i) + "\"";
  }
  text += "object AreaHFlowBox\n";
  text += "geom ZHFlow Crowd {\n  float m_fWidth 10\n  float m_fDepth 4\n  int m_lPersonCount 30\n";
  // The area box comes first, so leaving it out must also move B0 into slot 0.
  text += "  geoms m_LineBoxes \"AreaHFlowBox\" \"B0\" \"B1\"\n";
  text += "  geoms m_MovingBoxes" + paths + "\n";
  // With no floor, parade or light lines the grid is still accepted. Its 40 open cells exceed the
  // 30 persons asked for, so the count is not cut here.
  text += "  crowdgrid {\n    size 10 4\n    row \"..........\"\n    row \"..........\"\n"
          "    row \"..........\"\n    row \"..........\"\n  }\n}\n";
  ZSceneDesc scene;
  std::string error;
  ASSERT_TRUE(tool::ParseSceneDescription(text, "c.scene", scene, error)) << error;
  ZScenePackageFiles files;
  ASSERT_TRUE(WriteScenePackageFiles("C", scene, files, error)) << error;
  // The capture has to exist before the load, because the message about the dropped box is logged
  // while loading.
  test::ScopedLogCapture log;
  ZEngineDataBase db("C");
  ASSERT_TRUE(db.LoadScene("C", files)) << db.LastLoadError();
  auto* crowd = static_cast<ZHFlow*>(db.GetRoot()->FindByPath("Crowd"));
  ASSERT_NE(crowd, nullptr);
  EXPECT_EQ(crowd->m_nMovingBoxes, 16);
  EXPECT_TRUE(log.Contains("more than 16 moving boxes"));
  ASSERT_EQ(crowd->m_nLineBoxes, 2);
  EXPECT_EQ(crowd->m_arLineBoxes[0], GetRefFromGeom(db.GetRoot()->FindByPath("B0")));
  EXPECT_EQ(crowd->Persons().size(), 30u);
  db.UnloadScene();
}

TEST_F(SceneCrowdTest, CrowdGridStatementsAreChecked) {
  const auto wrap = [](const std::string& body) {
    return "geom ZHFlow Crowd {\n  crowdgrid {\n" + body + "  }\n}\n";
  };
  const struct {
    std::string text;
    const char* error;
  } cases[] = {
      {"object O {\n  crowdgrid {\n  }\n}\n", "c.scene:2: \"crowdgrid\" belongs inside a ZHFlow's block"},
      {wrap("    row \"..\"\n"), "c.scene:3: \"size\" comes before the rows"},
      {wrap("    size 3 1\n    row \"..\"\n"), "c.scene:4: a row holds 3 cells, not 2"},
      {wrap("    size 3 1\n    row \".x.\"\n"), "'x' is not a cell of a row"},
      {wrap("    size 3 2\n    row \"...\"\n"), "c.scene:2: the grid has 2 row rows, not 1"},
      {wrap("    size 3 1\n    row \"...\"\n    row \"...\"\n"), "c.scene:5: more than 1 row rows"},
      {wrap("    size 0 4\n"), "expected: size W H"},
      {wrap("    size 3000 4\n"), "expected: size W H"},
      {wrap("    size 3 1\n    parade \".>z\"\n"), "'z' is not a cell of a parade row"},
      {wrap("    lighting 256 00\n"), "expected: lighting N"},
      {wrap("    lighting 1 0a0\n"), "is not pairs of hexadecimal digits"},
      {wrap("    circle 1,2 30\n"), "expected: circle X,Y,Z RADIUS"},
      {wrap("    circle 1,2,3 -1\n"), "expected: circle X,Y,Z RADIUS"},
      {wrap("    crowd 1\n"), "\"crowd\" is no statement of a crowd grid"},
      {wrap(""), "a crowd grid needs its size"},
      {"geom ZHFlow Crowd {\n  crowdgrid {\n    size 1 1\n", "c.scene:2: the crowd grid's block is not closed"},
  };
  for (const auto& c : cases) {
    ZSceneDesc scene;
    std::string error;
    EXPECT_FALSE(tool::ParseSceneDescription(c.text, "c.scene", scene, error)) << c.text;
    // A substring is enough: entries that begin with the file and line pin the position too, the
    // others only the wording.
    EXPECT_NE(error.find(c.error), std::string::npos) << error;
  }
}

}  // namespace
}  // namespace vq
