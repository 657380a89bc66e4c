// Static shadows through the scene description: shadow statements become the package's
// static-shadow block, the scene database loads it checked, `vqtool scene dump` shows it, and
// a damaged block costs the scene its shadows (with one log line) but not its load.
#include <gtest/gtest.h>

#include <string>

#include "common/basic/ZByteOrder.h"
#include "engine/enginedata/database/ZEngineDataBase.h"
#include "engine/enginedata/package/ZScenePackageWriter.h"
#include "engine/enginedata/resources/ZStaticShadowBlock.h"
#include "engine/geomsbase/classes/ZGeomClassRegistry.h"
#include "tests/support/VqTestSupport.h"
#include "tools/vqtool/VqSceneDescription.h"

namespace vq {
namespace {

// Follows one set of shadow statements from text to loaded scene: parsed into a ZSceneDesc,
// written as package files, loaded by ZEngineDataBase and read back through ZStaticShadowBlock.
// The damage test changes bytes in the ZSceneDesc after parsing and before writing, so it is the
// load that has to refuse them. The table of mistakes stops at the parser, and the dump test runs
// the tool as a separate process on the same statements. The scene class registries are finalised
// once, before the first test.
class SceneShadowsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_TRUE(FinaliseSceneClassRegistries()); }
};

// Three regions, one of each sort: a shadow with a grid, one that is constantly on and has no
// cells, and a light with a projector. Both tests of a good block spell out values from this text,
// so a change here has to be carried into them.
constexpr const char* kShadows =
    "object Post position=0,0,0\n"
    "shadow region 0,0,0 150,100,100 intensity 128 cells \"101\" \"011\"\n"
    "shadow region 150,0,0 300,100,100 on\n"
    "shadow light 0,0,0 100,100,100 colour 1,0.5,0.25 texture 3 cells \"11\" \"10\"\n"
    "shadow index 2 1\n";

TEST_F(SceneShadowsTest, ShadowStatementsReachTheLoadedBlock) {
  ZSceneDesc scene;
  std::string error;
  ASSERT_TRUE(tool::ParseSceneDescription(kShadows, "s.scene", scene, error)) << error;
  ZScenePackageFiles files;
  ASSERT_TRUE(WriteScenePackageFiles("S", scene, files, error)) << error;
  ZEngineDataBase db("S");
  ASSERT_TRUE(db.LoadScene("S", files)) << db.LastLoadError();
  const ZStaticShadowBlock& block = *db.GetStaticShadows();
  ASSERT_TRUE(block.IsAttached());
  ASSERT_EQ(block.RegionCount(), 3u);
  const ZStaticShadowRegion first = block.Region(0);
  EXPECT_EQ(first.intensity, 128);
  const ZStaticShadowGrid grid = block.Grid(first);
  EXPECT_EQ(grid.width, 3);
  EXPECT_EQ(grid.height, 2);
  // Cell x of row y is bit y * 3 + x. Row "101" sets bits 0 and 2, row "011" sets bits 4 and 5,
  // which together make 0b110101.
  EXPECT_EQ(grid.bits[0], 0b110101) << "rows from the first, bits from the first cell";
  EXPECT_EQ(block.Region(1).flags, staticshadow::kFlagConstantOn);
  ZStaticShadowProjector p;
  ASSERT_TRUE(block.ReadProjector(block.PayloadOffset(block.Region(2)), p));
  EXPECT_EQ(p.colour[1], 0.5f);
  EXPECT_EQ(p.textureWord, 3u);
  // The statement gives no projector position; it comes from the region's box, at the top (y =
  // 100) and, as the dump test shows, in the middle of x and z (50 and 50).
  EXPECT_EQ(p.position.y, 100.0f);
  EXPECT_EQ(block.CellIndex().columns, 2);
  db.UnloadScene();
  EXPECT_FALSE(db.GetStaticShadows()->IsAttached()) << "the block goes with the scene";
}

TEST_F(SceneShadowsTest, ADamagedBlockLeavesTheSceneWithoutShadows) {
  ZSceneDesc scene;
  std::string error;
  ASSERT_TRUE(tool::ParseSceneDescription(kShadows, "s.scene", scene, error)) << error;
  // The first cell's list names region 7 of 3.
  const std::uint32_t index = LoadLE32(scene.staticShadows.data() + 4);
  // The offset read from byte 4 leads to the cell index. The 16-bit value 28 bytes into it counts
  // from its own place to the first cell's list, so this overwrites the first byte of that list.
  // Only 0 to 2 are valid with three regions.
  scene.staticShadows[index + 28 + LoadLE16(scene.staticShadows.data() + index + 28)] = 7;
  ZScenePackageFiles files;
  ASSERT_TRUE(WriteScenePackageFiles("Shady", scene, files, error)) << error;
  // The capture has to be in place before LoadScene, which is what logs the refusal.
  test::ScopedLogCapture log;
  ZEngineDataBase db("Shady");
  ASSERT_TRUE(db.LoadScene("Shady", files)) << db.LastLoadError();
  EXPECT_FALSE(db.GetStaticShadows()->IsAttached());
  EXPECT_TRUE(log.Contains("Scene \"Shady\": the static-shadow block is refused: cell 0: region 7 of 3 regions"));
}

TEST_F(SceneShadowsTest, ShadowStatementsAreChecked) {
  const struct {
    const char* text;
    // A part of the message, looked for anywhere in it, so the file and line before it are not
    // checked here.
    const char* error;
  } cases[] = {
      {"shadow region 0,0,0 100,10\n", "corners"},
      {"shadow region 0,0,0\n", "expected: shadow"},
      {"shadow box 0,0,0 1,1,1\n", "expected: shadow"},
      {"shadow region 10,0,0 0,10,10\n", "MIN below MAX"},
      {"shadow region 0,0,0 100,10,100 cells \"10\" \"1\"\n", "all of one width"},
      {"shadow region 0,0,0 100,10,100 cells \"12\"\n", "quoted runs of 0 and 1"},
      {"shadow region 0,0,0 100,10,100 intensity 256\n", "unknown shadow word \"intensity\""},
      {"shadow light 0,0,0 100,10,100 on cells \"1\"\n", "unknown shadow word \"on\""},
      {"shadow light 0,0,0 100,10,100\n", "a light region needs its cells"},
      {"shadow index 0 1\n", "each 1 to 255"},
      {"shadow index 1 1\nshadow index 2 2\n", "given twice"},
      {"group G {\n  shadow region 0,0,0 1,1,1\n}\n", "belongs at the top level"},
  };
  for (const auto& c : cases) {
    // A fresh description for each case, so that "given twice" can only come from the two index
    // statements within one text.
    ZSceneDesc scene;
    std::string error;
    EXPECT_FALSE(tool::ParseSceneDescription(c.text, "t.scene", scene, error)) << c.text;
    EXPECT_NE(error.find(c.error), std::string::npos) << c.text << error;
  }
}

TEST_F(SceneShadowsTest, TheDumpShowsTheBlock) {
  test::TempDir dir;
  const std::string description = dir.Write("shadows.scene", kShadows);
  int status = -1;
  const std::string tool = std::string(VQ_VQTOOL_PATH);
  test::RunCommand(tool + " scene build " + description + " " + dir.File("Shadows.zip") + " 2>&1", &status);
  ASSERT_EQ(status, 0);
  // The tool's error stream is dropped here, because the text is compared exactly and a stray
  // message would break the match.
  const std::string said = test::RunCommand(tool + " scene dump " + dir.File("Shadows.zip") + " 2>/dev/null", &status);
  EXPECT_EQ(status, 0);
  const std::size_t at = said.find("static shadows:");
  ASSERT_NE(at, std::string::npos) << said;
  // Compares everything from the heading to the end of the output, so the shadows must stay the
  // last thing the dump prints. Regions 0 and 1 meet at x = 150 and are listed in both cells;
  // region 2 ends at x = 100 and is in the first only.
  EXPECT_EQ(said.substr(at),
            "static shadows: 3 regions, 2x1 cell index\n"
            "  region 0: shadow, min 0 0 0, max 150 100 100, intensity 128, grid 3x2 (4 set)\n"
            "  region 1: shadow on, min 150 0 0, max 300 100 100, intensity 255, grid 0x0 (0 set)\n"
            "  region 2: light, min 0 0 0, max 100 100 100, intensity 255, grid 2x2 (3 set)\n"
            "    projector at 128: colour 1 0.5 0.25, position 50 100 50, texture word 0x00000003\n"
            "  cell 0,0: 0 1 2\n"
            "  cell 1,0: 0 1\n");
}

}  // namespace
}  // namespace vq
