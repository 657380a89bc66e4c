// Static shadows through the scene description: shadow statements become the package's
// static-shadow block, the scene database loads it checked, `vqtool scene dump` shows it, and
// a damaged block costs the scene its shadows (with one log line) but not its load.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "common/basic/ZByteOrder.h"
#include "common/basic/ZMemory.h"
#include "engine/drawing/_wintel/renderd3d/ZRenderWintelD3D.h"
#include "engine/drawing/draw/ZRenderDraw.h"
#include "engine/drawing/entry/ZRenderEntryGeom.h"
#include "engine/drawing/lighting/ZStaticShadowSampling.h"
#include "engine/enginedata/database/ZEngineDataBase.h"
#include "engine/enginedata/package/ZScenePackageWriter.h"
#include "engine/enginedata/resources/ZStaticShadowBlock.h"
#include "engine/geomsbase/classes/ZGeomClassRegistry.h"
#include "engine/geomsbase/groups/ZROOM.h"
#include "engine/geomsbase/kinds/ZCAMERA.h"
#include "engine/system/interface/ZSysInterface.h"
#include "tests/support/VqTestSupport.h"
#include "tests/tools/SpotScene.h"
#include "tools/vqtool/render/VqHeadlessRender.h"
#include "tools/vqtool/scene/VqSceneDescription.h"
#include "tools/vqtool/scene/VqSceneSession.h"

namespace vq {
namespace {

// Feeds short scene descriptions through the parser, the package writer and the scene database,
// then checks the static-shadow blocks that come out, in memory or as dump text. The parser puts
// top-level shadow statements into the scene's staticShadows bytes and a room's into that room's
// geom description; the writer carries both into the package and the load checks them. A damaged
// block is therefore made by changing the parsed description before writing. The sampling tests
// look up the block for a record, update a render entry from it and read the entry's light links
// back as keys.
class SceneShadowsTest : public ::testing::Test {
 protected:
  // gtest runs this once before the suite's first test, so the tests can load scenes by class name
  // without finalising the registries themselves.
  static void SetUpTestSuite() { ASSERT_TRUE(FinaliseSceneClassRegistries()); }
};

// Three regions, numbered by the order of their lines: 0 is shadow with a 3x2 grid, 1 is
// constantly on without a grid, 2 is light with a 2x2 grid. The block test, the damage test and
// the dump test all hold numbers derived from this text, so a changed value or a reordered line
// changes their expectations too.
constexpr const char* kShadows =
    "object Post position=0,0,0\n"
    "shadow region 0,0,0 150,100,100 intensity 128 cells \"101\" \"011\"\n"
    "shadow region 150,0,0 300,100,100 on\n"
    "shadow light 0,0,0 100,100,100 colour 1,0.5,0.25 texture 3 cells \"11\" \"10\"\n"
    "shadow index 2 1\n";

// The bytes make the whole trip from description to loaded block, so a field that the parser, the
// writer and the loader do not agree on shows here as a wrong value.
TEST_F(SceneShadowsTest, ShadowStatementsReachTheLoadedBlock) {
  ZSceneDesc scene;
  std::string error;
  ASSERT_TRUE(tool::ParseSceneDescription(kShadows, "s.scene", scene, error)) << error;
  ZScenePackageFiles files;
  ASSERT_TRUE(WriteScenePackageFiles("S", scene, files, error)) << error;
  ZEngineDataBase db("S");
  ASSERT_TRUE(db.LoadScene("S", files)) << db.LastLoadError();
  // Dereferenced without a null check: the database gives a block object even when the scene has
  // no shadows, and IsAttached tells whether it holds data. The reference is for use while this
  // scene stays loaded.
  const ZStaticShadowBlock& block = *db.GetStaticShadows();
  ASSERT_TRUE(block.IsAttached());
  ASSERT_EQ(block.RegionCount(), 3u);
  const ZStaticShadowRegion first = block.Region(0);
  EXPECT_EQ(first.intensity, 128);
  const ZStaticShadowGrid grid = block.Grid(first);
  EXPECT_EQ(grid.width, 3);
  EXPECT_EQ(grid.height, 2);
  // Row "101" gives bits 0 and 2, row "011" gives bits 4 and 5 because the second row starts at
  // bit 3, the grid's width. Together that is 0b110101.
  EXPECT_EQ(grid.bits[0], 0b110101) << "rows from the first, bits from the first cell";
  EXPECT_EQ(block.Region(1).flags, staticshadow::kFlagConstantOn);
  ZStaticShadowProjector p;
  // A light region's payload is its projector: the region yields an offset into the block and the
  // projector is read from there. The fields of p mean something only when the read returns true,
  // hence the ASSERT.
  ASSERT_TRUE(block.ReadProjector(block.PayloadOffset(block.Region(2)), p));
  EXPECT_EQ(p.colour[1], 0.5f);
  EXPECT_EQ(p.textureWord, 3u);
  // No statement gives a position. It comes from the light's box, centred in x and z and at the
  // top in y, so 0,0,0 to 100,100,100 gives 50,100,50.
  EXPECT_EQ(p.position.y, 100.0f);
  EXPECT_EQ(block.CellIndex().columns, 2);
  // The block is asked for again after the unload, since the regions and the grid read above
  // belong to data that is now gone.
  db.UnloadScene();
  EXPECT_FALSE(db.GetStaticShadows()->IsAttached()) << "the block goes with the scene";
}

TEST_F(SceneShadowsTest, ADamagedBlockLeavesTheSceneWithoutShadows) {
  ZSceneDesc scene;
  std::string error;
  ASSERT_TRUE(tool::ParseSceneDescription(kShadows, "s.scene", scene, error)) << error;
  // The first cell's list names region 7 of 3.
  const std::uint32_t index = LoadLE32(scene.staticShadows.data() + 4);
  // The word at byte 4 is the offset of the cell index. Its table of 16-bit list offsets starts 28
  // bytes in, and a list offset counts from the table's start, so this lands on the first entry of
  // cell 0's list, which named region 0. Only this byte changes, so the refusal must come from the
  // check of the cell lists.
  scene.staticShadows[index + 28 + LoadLE16(scene.staticShadows.data() + index + 28)] = 7;
  ZScenePackageFiles files;
  // The writer has to take the damaged bytes as they are; if it refused them, the check at load
  // would not be reached.
  ASSERT_TRUE(WriteScenePackageFiles("Shady", scene, files, error)) << error;
  // The capture starts before the load because the refusal is logged while LoadScene runs, and
  // LoadScene itself still returns true.
  test::ScopedLogCapture log;
  ZEngineDataBase db("Shady");
  ASSERT_TRUE(db.LoadScene("Shady", files)) << db.LastLoadError();
  EXPECT_FALSE(db.GetStaticShadows()->IsAttached());
  EXPECT_TRUE(log.Contains("Scene \"Shady\": the static-shadow block is refused: cell 0: region 7 of 3 regions"));
}

TEST_F(SceneShadowsTest, ShadowStatementsAreChecked) {
  // Each text has one mistake, paired with a part of the message it must cause. An intensity of
  // 256 is past the largest value, 255, and is reported as an unknown word rather than as a range
  // error. "given twice" for the index counts per block: once at the top level, once in a room.
  const struct {
    const char* text;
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
      {"group G {\n  shadow region 0,0,0 1,1,1\n}\n", "belongs at the top level or inside a ZROOM's block"},
      {"geom ZROOM R {\n  shadow index 1 1\n  shadow index 1 1\n}\n", "given twice"},
      {"geom ZROOM R {\n  object O {\n    shadow region 0,0,0 1,1,1\n  }\n}\n", "belongs at the top level"},
  };
  // The scene and the error are new for each case, so a message left by one case cannot satisfy
  // the next.
  for (const auto& c : cases) {
    ZSceneDesc scene;
    std::string error;
    EXPECT_FALSE(tool::ParseSceneDescription(c.text, "t.scene", scene, error)) << c.text;
    EXPECT_NE(error.find(c.error), std::string::npos) << c.text << error;
  }
}

// A room with its own shadows (a shadowed box round the cellar's crate, a light beside it)
// beside the scene's (a shadowed box round the post, outside the room).
constexpr const char* kRoomShadows =
    "geom ZROOM Cellar {\n"
    "  shadow region 0,0,0 100,100,100 on\n"
    "  shadow light 100,0,0 200,100,100 cells \"11\" \"11\"\n"
    "  object Crate position=50,0,50\n"
    "  object Walker position=50,0,50 flags=0x40000\n"
    "}\n"
    "object Post position=500,0,0\n"
    "shadow region 400,0,-100 600,100,100 intensity 128 on\n";

// The scene database as the game's: the system interface's, which owns it.
struct SceneOfTheSystem {
  // FindStaticShadowBlock is given only a record, so the database it consults has to be the one
  // installed in the system interface. A ZEngineDataBase local to the test, as in the tests above,
  // would not do here.
  ZSysInterface sys{nullptr};
  ZEngineDataBase* db = ZNEW ZEngineDataBase("Rooms");
  SceneOfTheSystem() { sys.SetEngineDataBase(db); }
  // Runs before the members are destroyed, so the database is taken out while sys is still whole.
  // There is no delete here because ownership went to sys in the constructor.
  ~SceneOfTheSystem() { sys.SetEngineDataBase(nullptr); }
};

// Walks the records below the root and returns the first whose geom has this path, such as
// "Cellar/Crate", or null. NextDescendant advances r in place and leaves it null at the end;
// without a root the loop does not start. The record belongs to the database, so look it up again
// after each load.
ZBaseGeom* RecordAt(ZEngineDataBase& db, const char* path) {
  ZGROUP* root = db.GetRoot();
  for (ZBaseGeom* r = root ? root->GetBaseGeom() : nullptr; r; root->NextDescendant(r))
    if (r->m_pGeom && tool::GeomPathOf(r) == path) return r;
  return nullptr;
}

// Shadow statements in a room's block become the room's own block, checked at load with keys
// of its own; whatever stands in the room samples it, and what stands elsewhere (a dynamic
// record that left every room, a static record outside the room) samples the scene's.
TEST_F(SceneShadowsTest, ARoomsOwnBlockIsSampledByWhatStandsInTheRoom) {
  ZSceneDesc scene;
  std::string error;
  ASSERT_TRUE(tool::ParseSceneDescription(kRoomShadows, "r.scene", scene, error)) << error;
  // Cellar is the first geom of the description, so it is geoms[0]. Its two shadow statements must
  // land here and not among the scene's, where the third one goes.
  ASSERT_FALSE(scene.geoms[0].staticShadows.empty());
  ZScenePackageFiles files;
  ASSERT_TRUE(WriteScenePackageFiles("Rooms", scene, files, error)) << error;
  SceneOfTheSystem system;
  ZEngineDataBase& db = *system.db;
  ASSERT_TRUE(db.LoadScene("Rooms", files)) << db.LastLoadError();
  ZBaseGeom* cellar = RecordAt(db, "Cellar");
  ZBaseGeom* crate = RecordAt(db, "Cellar/Crate");
  ZBaseGeom* walker = RecordAt(db, "Cellar/Walker");
  ZBaseGeom* post = RecordAt(db, "Post");
  // The lookups return null for a wrong path, and the rest of the test dereferences these records,
  // so it stops here if one is missing.
  ASSERT_TRUE(cellar && crate && walker && post);
  const ZStaticShadowBlock* own = db.GetRoomStaticShadows(cellar);
  ASSERT_NE(own, nullptr);
  ASSERT_EQ(own->RegionCount(), 2u);
  EXPECT_EQ(db.GetStaticShadows()->RegionCount(), 1u) << "the scene's block keeps the top-level statements";
  EXPECT_EQ(db.GetRoomStaticShadows(post), nullptr);
  // Links store keys without naming a block, so the key ranges must not overlap. Starting the
  // room's keys at or beyond the scene block's byte size keeps them apart.
  EXPECT_GE(own->KeyBase(), db.GetStaticShadows()->Bytes().size()) << "keys after the scene block's";

  EXPECT_EQ(FindStaticShadowBlock(crate), own) << "a static record in the room";
  // Walker and Crate stand at the same position and differ in the description only by Walker's
  // flags=0x40000, so the two lookups cover both ways a record can belong to a room.
  ASSERT_EQ(walker->GetRoom(), static_cast<ZROOM*>(cellar->GetGeom()));
  EXPECT_EQ(FindStaticShadowBlock(walker), own) << "a dynamic record in the room's list";
  EXPECT_EQ(FindStaticShadowBlock(post), db.GetStaticShadows());

  // The character in the room's shadowed box goes dark; by the room's light it takes the
  // light's projector, named by a key of the room's block.
  ZMat3 identity;
  ZMat3::SetIdentity(identity);
  struct Case {
    const char* name;
    ZVec3 p;
    std::uint8_t ambient;
    int links;
  } inRoom[] = {
      {"in the room's shadow", {50, 0, 50}, 0, 0},
      {"by the room's light", {150, 0, 50}, 254, 1},
      {"where the scene's block shadows, in the room", {500, 0, 0}, 254, 0},
  };
  // The third position lies inside the scene's box, x 400 to 600 and z -100 to 100, yet stays at
  // 254: the block is chosen by the record's room, not by the position of the entry.
  for (const Case& c : inRoom) {
    // A new entry for each position, so neither the ambient nor the links of the case before can
    // show in this one.
    ZRenderEntryGeom entry(ZRenderEntryRequest{});
    entry.SetTransform(identity, c.p);
    int count = 0;
    // A region without a given intensity has 255, which takes the ambient to 0, while 254 is the
    // value where no shadow applies.
    EXPECT_EQ(UpdateEntryStaticLighting(entry, walker, FindStaticShadowBlock(walker), count, 1.0f / 30), c.ambient)
        << c.name;
    ASSERT_EQ(entry.GetLightLinkCount(), c.links) << c.name;
    ZStaticShadowProjector projector;
    // The same link is looked up in both blocks. It must resolve in the room's and fail in the
    // scene's, which shows that the key itself tells the two apart.
    if (c.links) { EXPECT_TRUE(ReadLinkProjector(own, entry, 0, projector)) << c.name; }
    if (c.links) { EXPECT_FALSE(ReadLinkProjector(db.GetStaticShadows(), entry, 0, projector)) << c.name; }
  }

  // Out of every room the walker samples the scene's block: the room's shadow is gone, the
  // scene's box shadows it by half.
  static_cast<ZROOM*>(cellar->GetGeom())->ClearDynamicGeoms();
  // Clearing the room's dynamic list must also change what the walker reports as its room, because
  // the block lookup below depends on it.
  ASSERT_NE(walker->GetRoom(), static_cast<ZROOM*>(cellar->GetGeom()));
  EXPECT_EQ(FindStaticShadowBlock(walker), db.GetStaticShadows());
  ZRenderEntryGeom left(ZRenderEntryRequest{});
  int count = 0;
  left.SetTransform(identity, {50, 0, 50});
  EXPECT_EQ(UpdateEntryStaticLighting(left, walker, FindStaticShadowBlock(walker), count, 1.0f / 30), 254);
  // Sets the ambient to a known value, so the second update does not start from what the first one
  // left.
  left.SetAmbient(255);
  left.SetTransform(identity, {500, 0, 0});
  // The scene's box has intensity 128, so the result is (1 - 128/255) * 254, about 126.5, cut to
  // 126 by the cast.
  EXPECT_EQ(UpdateEntryStaticLighting(left, walker, FindStaticShadowBlock(walker), count, 1.0f / 30),
            std::uint8_t((1.0f - 128.0f / 255) * 254));

  // The blocks go with the scene: the same room loaded again without shadows has none.
  scene.geoms[0].staticShadows.clear();
  // Only the room's bytes were cleared; the top-level statements are still in the scene, so the
  // walker has a scene block to fall back on.
  ASSERT_TRUE(WriteScenePackageFiles("Rooms", scene, files, error)) << error;
  ASSERT_TRUE(db.LoadScene("Rooms", files)) << db.LastLoadError();
  // The load replaced the records, so the pointers found before it, cellar included, must not be
  // used any more.
  cellar = RecordAt(db, "Cellar");
  ASSERT_NE(cellar, nullptr);
  EXPECT_EQ(db.GetRoomStaticShadows(cellar), nullptr);
  EXPECT_EQ(FindStaticShadowBlock(RecordAt(db, "Cellar/Walker")), db.GetStaticShadows());
}

// A room's block that does not hold together, or does not lie in the scene data, costs the
// room its own shadows (its characters sample the scene's) with a log line, not the scene its
// load.
TEST_F(SceneShadowsTest, ADamagedRoomBlockIsRefusedWithAMessage) {
  ZSceneDesc scene;
  std::string error;
  ASSERT_TRUE(tool::ParseSceneDescription(kRoomShadows, "r.scene", scene, error)) << error;
  // Each damage function changes the parsed room, and says is the start of the message after the
  // scene's name. The first case overwrites two bytes inside region 0, whose record starts at byte
  // 8, so its grid offset points past the block.
  struct Case {
    const char* name;
    std::function<void(ZSceneGeomDesc&)> damage;
    const char* says;
  } cases[] = {
      {"a grid past the block",
       [](ZSceneGeomDesc& room) { room.staticShadows[8 + 24] = 0xF0, room.staticShadows[8 + 25] = 0xFF; },
       "room \"Cellar\": the static-shadow block is refused: region 0: its grid offset"},
      {"a block past the scene data",
       [](ZSceneGeomDesc& room) {
         // Placed by hand instead of by the writer.
         room.staticShadows.clear();
         // With no bytes of its own the room gets no placement from the writer, so these two
         // properties stand alone. Offset 16 plus size 0x7FFFFFF0 is 0x80000000, one more than a
         // signed 32-bit value can hold, so a bounds check that adds them in that type would wrap
         // to a negative number.
         ZSceneProperty place;
         place.name = "m_lStaticShadowOffset";
         place.integer = 16;
         ZSceneProperty size = place;
         size.name = "m_lStaticShadowSize";
         size.integer = 0x7FFFFFF0;
         room.properties.push_back(place);
         room.properties.push_back(size);
       },
       "room \"Cellar\": the static-shadow block is refused: its 2147483632 bytes at offset 16 lie outside"},
  };
  for (const Case& c : cases) {
    // Damage is done to a copy, so the parsed scene stays whole for the next case.
    ZSceneDesc damaged = scene;
    c.damage(damaged.geoms[0]);
    ZScenePackageFiles files;
    ASSERT_TRUE(WriteScenePackageFiles("Rooms", damaged, files, error)) << error;
    test::ScopedLogCapture log;
    SceneOfTheSystem system;
    ZEngineDataBase& db = *system.db;
    ASSERT_TRUE(db.LoadScene("Rooms", files)) << c.name << ": " << db.LastLoadError();
    EXPECT_TRUE(log.Contains(std::string("Scene \"Rooms\": ") + c.says)) << c.name;
    ZBaseGeom* cellar = RecordAt(db, "Cellar");
    ASSERT_NE(cellar, nullptr);
    EXPECT_EQ(db.GetRoomStaticShadows(cellar), nullptr) << c.name;
    EXPECT_EQ(FindStaticShadowBlock(RecordAt(db, "Cellar/Walker")), db.GetStaticShadows()) << c.name;
  }
}

// A frame of `vqtool scene render` (the session on the headless device): the static geoms the
// camera collects in a room take the room's light regions where they stand as their links,
// from the room's own block, as the game's frame gives them theirs.
TEST_F(SceneShadowsTest, ARenderedFrameGivesStaticGeomsTheirRoomsLights) {
  test::TempDir dir;
  // The directory must exist before the tool writes Hall.zip into it.
  std::filesystem::create_directories(dir.File("SCENES"));
  const std::string description = dir.Write("hall.scene",
                                            "geom ZROOM Hall {\n"
                                            "  volume 0,0,0 300,100,300\n"
                                            "  shadow light -100,-50,-100 100,50,100 cells \"1111\" \"1111\" \"1111\" \"1111\"\n"
                                            "  geom ZCAMERA Eye position=0,0,-200\n"
                                            "  object Table position=0,0,50\n"
                                            "  object Bench position=200,0,50\n"
                                            "}\n");
  const std::string zip = dir.File("SCENES/Hall.zip");
  int status = -1;
  const std::string said =
      test::RunCommand(std::string(VQ_VQTOOL_PATH) + " scene build " + description + " " + zip + " 2>&1", &status);
  ASSERT_EQ(status, 0) << said;

  test::InProject project(zip);
  tool::VqHeadlessRender renderer;
  std::string error;
  // The device is opened before the scene is loaded, and the views start only once the session can
  // supply the camera. The session is declared after the renderer, so it is destroyed first.
  ASSERT_TRUE(renderer.Open("null", 320, 240, error)) << error;
  tool::VqSceneSession session;
  ASSERT_TRUE(session.Load(project.relative, error)) << error;
  ZGEOM* eye = session.FindGeom("Hall/Eye");
  ASSERT_TRUE(eye && eye->IsKindOf<ZCAMERA>());
  renderer.StartViews(static_cast<ZCAMERA*>(eye));
  renderer.DrawFrame();
  // GetEntryOf is reached through ZRenderDraw, so the cast must succeed; a draw of another class
  // gives null and ends the test.
  auto* draw = dynamic_cast<ZRenderDraw*>(renderer.Render().GetDraw());
  ASSERT_NE(draw, nullptr);
  const ZStaticShadowBlock* own = session.Database().GetRoomStaticShadows(session.FindGeom("Hall")->GetBaseGeom());
  ASSERT_NE(own, nullptr);
  const ZRenderEntry* table = draw->GetEntryOf(session.FindGeom("Hall/Table")->GetBaseGeom());
  const ZRenderEntry* bench = draw->GetEntryOf(session.FindGeom("Hall/Bench")->GetBaseGeom());
  ASSERT_TRUE(table && bench) << "the camera collects both";
  // The light box spans -100 to 100 in x and z with all 16 cells set. Table at 0,0,50 is inside
  // it, Bench at 200,0,50 is past its x limit.
  ASSERT_EQ(table->GetLightLinkCount(), 1);
  // The link is compared with the key made by the room's block for its only region, which also
  // proves that the link did not come from the scene's block.
  EXPECT_EQ(table->GetLightLink(0), own->PayloadKey(own->Region(0)));
  EXPECT_EQ(table->GetLightWeight(0), 1.0f);
  EXPECT_EQ(bench->GetLightLinkCount(), 0) << "outside the light region";
}

TEST_F(SceneShadowsTest, TheDumpShowsTheBlock) {
  test::TempDir dir;
  const std::string description = dir.Write("shadows.scene", kShadows);
  int status = -1;
  const std::string tool = std::string(VQ_VQTOOL_PATH);
  test::RunCommand(tool + " scene build " + description + " " + dir.File("Shadows.zip") + " 2>&1", &status);
  ASSERT_EQ(status, 0);
  // stderr is dropped here, unlike in the build, because the text is compared exactly and log
  // lines would break it.
  const std::string said = test::RunCommand(tool + " scene dump " + dir.File("Shadows.zip") + " 2>/dev/null", &status);
  EXPECT_EQ(status, 0);
  const std::size_t at = said.find("static shadows:");
  ASSERT_NE(at, std::string::npos) << said;
  // Everything from the heading to the end is compared, so the shadows must be the last thing the
  // dump prints. The two index cells split x 0 to 300 at 150. Regions 0 and 1 meet at that border
  // and are listed in both cells; region 2 ends at 100 and is only in the first.
  EXPECT_EQ(said.substr(at),
            "static shadows: 3 regions, 2x1 cell index\n"
            "  region 0: shadow, min 0 0 0, max 150 100 100, intensity 128, grid 3x2 (4 set)\n"
            "  region 1: shadow on, min 150 0 0, max 300 100 100, intensity 255, grid 0x0 (0 set)\n"
            "  region 2: light, min 0 0 0, max 100 100 100, intensity 255, grid 2x2 (3 set)\n"
            "    projector at 128: colour 1 0.5 0.25, position 50 100 50, texture word 0x00000003\n"
            "  cell 0,0: 0 1 2\n"
            "  cell 1,0: 0 1\n");
}

// Each room's own block follows the scene's, under the room's path.
TEST_F(SceneShadowsTest, TheDumpShowsEachRoomsBlockAfterTheScenes) {
  test::TempDir dir;
  const std::string description = dir.Write("rooms.scene", kRoomShadows);
  int status = -1;
  const std::string tool = std::string(VQ_VQTOOL_PATH);
  test::RunCommand(tool + " scene build " + description + " " + dir.File("Rooms.zip") + " 2>&1", &status);
  ASSERT_EQ(status, 0);
  const std::string said = test::RunCommand(tool + " scene dump " + dir.File("Rooms.zip") + " 2>/dev/null", &status);
  EXPECT_EQ(status, 0);
  const std::size_t at = said.find("static shadows:");
  ASSERT_NE(at, std::string::npos) << said;
  // Region numbers start again at 0 in the room's block. The light names neither colour nor
  // texture, so its projector shows the defaults, colour 1 1 1 and texture word 0.
  EXPECT_EQ(said.substr(at),
            "static shadows: 1 regions, no cell index\n"
            "  region 0: shadow on, min 400 0 -100, max 600 100 100, intensity 128, grid 0x0 (0 set)\n"
            "static shadows of room Cellar: 2 regions, no cell index\n"
            "  region 0: shadow on, min 0 0 0, max 100 100 100, intensity 255, grid 0x0 (0 set)\n"
            "  region 1: light, min 100 0 0, max 200 100 100, intensity 255, grid 2x2 (4 set)\n"
            "    projector at 88: colour 1 1 1, position 150 100 50, texture word 0x00000000\n");
}

}  // namespace
}  // namespace vq
