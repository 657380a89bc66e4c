// The scene description parser, and `vqtool scene build` end to end: the demo description
// becomes a package that the engine's checked reader opens.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "common/basic/ZByteOrder.h"
#include "engine/drawing/_wintel/renderd3d/material/ZRenderMaterialBufferD3D.h"
#include "engine/drawing/prim/ZPrimControlWintel.h"
#include "engine/enginedata/database/ZEngineDataBase.h"
#include "engine/enginedata/package/ZScenePackage.h"
#include "engine/enginedata/package/ZScenePackageWriter.h"
#include "engine/geomsbase/groups/ZGROUP.h"
#include "engine/enginedata/resources/ZMaterialDescriptionDB.h"
#include "engine/eventsbase/keyanim/ZAnimEventCommon.h"
#include "engine/eventsbase/keyanim/ZAnimExtraInitData.h"
#include "engine/eventsbase/keyanim/ZParamAnim.h"
#include "engine/zstdlib/files/ZChunk.h"
#include "engine/zstdlib/math/ZAnimTrack.h"
#include "engine/zstdlib/math/ZRunParamAnim.h"
#include "engine/geomsextend/animation/skeleton/ZStandardSkeleton.h"
#include "engine/geomsextend/hands/ZLNKWHANDS.h"
#include "engine/zstdlib/files/ZFileZip.h"
#include "engine/geomsbase/classes/ZGeomClassRegistry.h"
#include "engine/collision/ZCollisionWintel.h"
#include "engine/geomsbase/spatial/ZOctreeCompiled.h"
#include "tests/support/VqTestSupport.h"
#include "tools/vqtool/scene/VqSceneDescription.h"
#include "tools/vqtool/sound/VqSoundDescription.h"

namespace vq {
namespace {

class SceneDescriptionTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_TRUE(FinaliseSceneClassRegistries()); }
};

TEST_F(SceneDescriptionTest, ParsesTheTreeValuesAndTexts) {
  const std::string text =
      "define Colour ints 1 0x10 -3   # a comment\n"
      "define Target geom \"Room/Box\"\n"
      "define Names geoms\n"
      "text Mission/Title \"Say \\\"hi\\\"\"\n"
      "geom ZROOM Room position=1,2,3 groupflags=0x12 {\n"
      "  geom ZPICOBJ Box flags=hidden|0x1 {\n"
      "    int m_lPictureColors -7\n"
      "    vec3 m_vPictureScale 1 2 3\n"
      "    blob m_Picture12 0aFF 00\n"
      "    controller TimeOutDelete {\n"
      "      float m_fDelay 2\n"
      "    }\n"
      "  }\n"
      "  geom ZLightOverlay Glow {\n"
      "    ints m_iElementMaterials 4 -5\n"
      "    floats m_fElementSizes\n"
      "  }\n"
      "  object -\n"
      "}\n";
  ZSceneDesc scene;
  std::string error;
  ASSERT_TRUE(tool::ParseSceneDescription(text, "t.scene", scene, error)) << error;
  ASSERT_EQ(scene.defines.size(), 3u);
  EXPECT_EQ(scene.defines[0].ints, (std::vector<std::int32_t>{1, 16, -3}));
  EXPECT_EQ(scene.defines[1].type, kDefineGeomPath);
  EXPECT_TRUE(scene.defines[2].paths.empty());
  ASSERT_EQ(scene.texts.size(), 1u);
  EXPECT_TRUE(scene.texts[0].isFolder);
  EXPECT_EQ(scene.texts[0].children[0].text, "Say \"hi\"");
  ASSERT_EQ(scene.geoms.size(), 1u);
  const ZSceneGeomDesc& room = scene.geoms[0];
  EXPECT_EQ(room.classConstant, 0x100021);
  EXPECT_EQ(room.groupFlags, 0x12);
  ASSERT_EQ(room.properties.size(), 1u);
  EXPECT_EQ(room.properties[0].name, "Position");
  EXPECT_EQ(room.properties[0].vec[2], 3.0f);
  ASSERT_EQ(room.children.size(), 3u);
  const ZSceneGeomDesc& box = room.children[0];
  EXPECT_EQ(box.classConstant, 0x200011);
  EXPECT_EQ(box.flags, 0x801u);
  ASSERT_EQ(box.properties.size(), 3u);
  EXPECT_EQ(box.properties[0].integer, -7);
  EXPECT_EQ(box.properties[1].vec[1], 2.0f);
  EXPECT_EQ(box.properties[2].text, std::string("\x0a\xff\x00", 3));
  ASSERT_EQ(box.controllers.size(), 1u);
  EXPECT_EQ(box.controllers[0].className, "TimeOutDelete");
  EXPECT_EQ(box.controllers[0].properties[0].vec[0], 2.0f);
  const ZSceneGeomDesc& glow = room.children[1];
  ASSERT_EQ(glow.properties.size(), 2u);
  EXPECT_EQ(glow.properties[0].ints, (std::vector<std::int32_t>{4, -5}));
  EXPECT_EQ(glow.properties[1].type, ZSceneProperty::kFloats);
  EXPECT_TRUE(glow.properties[1].floats.empty());
  EXPECT_EQ(room.children[2].name, "");
}

// What the values of classes look like when they are right: numbered keys within their count,
// inherited values, geoms' "Position", a controller class not built yet (the load skips it with
// its data, so its values are not checked), and a file value with backslashes in it.
// A room's volumes become the room collision and membership payloads, naming each room by its
// geom id (depth first, as the package writer numbers them); a bad volume line is refused.
// The animation names the game's scenes share become the scene's game-data block, a name list.
TEST_F(SceneDescriptionTest, GlobalAnimationNamesBecomeTheGameDataBlock) {
  ZSceneDesc scene;
  std::string error;
  ASSERT_TRUE(tool::ParseSceneDescription("globalanimations Wave \"/Weapon/UB_Hold\"\n", "t.scene", scene, error)) << error;
  const std::vector<std::uint8_t> expected = {2,   0,   0,   0,   4,   'W', 'a', 'v', 'e', 15,  '/', 'W', 'e',
                                              'a', 'p', 'o', 'n', '/', 'U', 'B', '_', 'H', 'o', 'l', 'd'};
  EXPECT_EQ(scene.gameDataBlock, expected);
}

TEST_F(SceneDescriptionTest, RoomVolumesBecomeTheCollisionPayloads) {
  const std::string text =
      "object First\n"
      "geom ZROOM Hall {\n"
      "  volume 0,0,0 100,50,100\n"
      "  geom ZROOM Alcove {\n"
      "    volume 50,0,50 20,20,20 30\n"
      "  }\n"
      "}\n";
  ZSceneDesc scene;
  std::string error;
  ASSERT_TRUE(tool::ParseSceneDescription(text, "t.scene", scene, error)) << error;
  ASSERT_FALSE(scene.roomCollision.empty());
  EXPECT_EQ(scene.roomMembership, scene.roomCollision);
  ZOctreeCompiled tree;
  ASSERT_TRUE(tree.Attach(scene.roomCollision.data(), std::uint32_t(scene.roomCollision.size()), "t"));
  std::vector<std::pair<std::uint32_t, bool>> rooms;  // geom id, axis-aligned
  for (std::uint32_t i = 0; i < tree.ItemCount(); ++i) {
    ZRoomVolume v;
    ASSERT_TRUE(ZCollisionWintel::ReadRoomVolume(tree.Data(), tree.DataSize(), tree.ItemValue(i), v));
    rooms.push_back({v.room, v.axisAligned});
  }
  std::sort(rooms.begin(), rooms.end());
  EXPECT_EQ(rooms, (std::vector<std::pair<std::uint32_t, bool>>{{2, true}, {3, false}}));

  ZSceneDesc plain;
  ASSERT_TRUE(tool::ParseSceneDescription("geom ZROOM Hall\n", "t.scene", plain, error)) << error;
  EXPECT_TRUE(plain.roomCollision.empty() && plain.roomMembership.empty()) << "no volumes, no payloads";

  const char* bad[] = {
      "group G {\n  volume 0,0,0 1,1,1\n}\n",           // not a room
      "geom ZROOM R {\n  volume 0,0,0 -1,1,1\n}\n",     // negative half extent
      "geom ZROOM R {\n  volume 0,0,0\n}\n",            // no half extents
      "geom ZROOM R {\n  volume 0,0,0 1,1,1 x\n}\n",    // a turn that is no number
      "geom ZROOM R {\n  volume 0,0,0 1,1,inf\n}\n",    // not finite
  };
  for (const char* b : bad) {
    ZSceneDesc refused;
    EXPECT_FALSE(tool::ParseSceneDescription(b, "bad.scene", refused, error)) << b;
    EXPECT_NE(error.find("volume"), std::string::npos) << error;
  }
}

TEST_F(SceneDescriptionTest, ValuesOfTheirClassesAreTaken) {
  const std::string text =
      "define Music file \"path\\name.ext\"\n"
      "define Quoted text \"a \\\"b\\\" c\\\\d\"\n"
      "geom ZPICOBJ A {\n  blob m_Picture0 00\n  blob m_Picture255 00\n  vec3 Position 1,2,3\n}\n"
      "geom ZWaterBox B {\n  vec3 m_vHalfSize 1,2,3\n}\n"
      "geom ZCubeGridParticles C {\n  blob m_CubeGridData\n  int Alpha 3\n}\n"
      "object D {\n  controller NotBuiltYet {\n    int anything 1\n  }\n}\n"
      "geom ZLIST E {\n  geoms m_pRefs \"A\" \"B\"\n}\n"
      "geom ZGateLightOmni F {\n  geoms m_Clones\n  geoms m_GateRefs2 \"E\"\n  bool m_bCountsInBounds true\n}\n";
  ZSceneDesc scene;
  std::string error;
  ASSERT_TRUE(tool::ParseSceneDescription(text, "t.scene", scene, error)) << error;
  EXPECT_EQ(scene.defines[0].text, "path\\name.ext");
  EXPECT_EQ(scene.defines[1].text, "a \"b\" c\\d");
  ASSERT_EQ(scene.geoms.size(), 6u);
  EXPECT_EQ(scene.geoms[4].properties[0].type, ZSceneProperty::kGeomPaths);
  EXPECT_EQ(scene.geoms[4].properties[0].paths, (std::vector<std::string>{"A", "B"}));
  EXPECT_TRUE(scene.geoms[5].properties[0].paths.empty());
}

// The format text lists each class's values as the classes' own tables give them, so the two
// cannot drift apart: a class that reads a new value adds its table row and the line here.
TEST_F(SceneDescriptionTest, FormatTextListsTheValuesOfEveryClass) {
  const std::vector<std::uint8_t> bytes = test::ReadFileBytes(test::SourceDir() + "/tools/vqtool/scene/SceneDescription.txt");
  const std::string text(bytes.begin(), bytes.end());
  const std::string listing = tool::DescribeSceneValues();
  EXPECT_NE(listing.find("  ZDummyCylinder: int m_lSettings, float m_fHeight, float m_fRadius, vec3 Position\n"),
            std::string::npos);
  EXPECT_NE(listing.find("  controller TimeOutDelete: float m_fDelay, bool m_bStartAtInit"), std::string::npos);
  EXPECT_NE(text.find(listing), std::string::npos) << "SceneDescription.txt should list:\n" << listing;
}

// A prim description named by the scene adds its prims to the prim data; geoms name them with
// prim=, and the prim control takes them.
TEST_F(SceneDescriptionTest, PrimDescriptionsJoinThePrimData) {
  test::TempDir dir;
  dir.Write("room.prims", "mesh Box material 1 {\n cuboid 0,0,0 1,1,1\n}\nmodel Crate {\n sub Box\n}\n"
                          "light Lamp point range 50\n");
  const std::string sceneFile = dir.Write("t.scene", "skeleton Hero standard\nprims \"room.prims\"\n"
                                                     "object A prim=Crate\nobject B prim=Lamp\nobject C skeleton=Hero\n");
  ZSceneDesc scene;
  std::string error;
  const std::vector<std::uint8_t> text = test::ReadFileBytes(sceneFile);
  ASSERT_TRUE(tool::ParseSceneDescription(std::string(text.begin(), text.end()), sceneFile, scene, error)) << error;
  ASSERT_EQ(scene.geoms.size(), 3u);
  ZPrimControlWintel prims;
  ASSERT_TRUE(prims.InstallPrimData(scene.primitives, scene.primitives.size() + primdata::kDynamicReserve));
  EXPECT_EQ(prims.GetPrimType(scene.geoms[0].renderPrim), int(primdata::kTypeModel));
  EXPECT_EQ(prims.GetPrimType(scene.geoms[1].renderPrim), int(primdata::kTypeLight));
  EXPECT_NE(prims.GetBonePrim(scene.geoms[2].renderPrim), nullptr);
  for (const auto& geom : scene.geoms) {
    std::string why;
    EXPECT_TRUE(prims.CheckPrim(geom.renderPrim, why)) << why;
  }

  struct Case {
    const char* scene;
    const char* message;
  } faults[] = {
      {"object A prim=Nothing\n", "t.scene:1: no prim \"Nothing\" is declared"},
      {"prims \"missing.prims\"\n", "t.scene:1: no prim description"},
      {"prims \"room.prims\"\nprims \"room.prims\"\n", "room.prims:1: the name 'Box' is given twice"},
      {"prims \"room.prims\"\nobject A prim=Crate skeleton=Hero\n", "a geom has one render prim"},
  };
  for (const Case& c : faults) {
    const std::string file = dir.Write("t.scene", c.scene);
    ZSceneDesc bad;
    EXPECT_FALSE(tool::ParseSceneDescription(c.scene, file, bad, error)) << c.scene;
    EXPECT_NE(error.find(c.message), std::string::npos) << error;
  }
}

// The material table names a floor's sound material by the scene's sound description; the
// table holds its id in a column of the material-sound type, which footsteps read. A name the
// description does not hold, or a quoted one, is refused with its line.
TEST_F(SceneDescriptionTest, TheMaterialTableNamesMaterialSounds) {
  test::TempDir dir;
  dir.Write("banks/level.banks", "sound tick sine 1000 length 0.1\n");
  const std::string sound =
      "banks \"banks/level.banks\"\nsample Step wave tick length 0.1\nsound Tick sample Step\n"
      "material Shoes A\nmaterial Gravel B\nmap Shoes Gravel Tick\n";
  const std::string soundFile = dir.Write("level.sound", sound);
  tool::LevelSoundFiles files;
  std::string error;
  ASSERT_TRUE(tool::BuildLevelSound(sound, soundFile, files, error)) << error;
  const std::string head = "sound \"level.sound\"\nmaterialtable {\n  column SoundMaterial sound\n";
  const std::string text = head + "  column Size float\n  material Stone SoundMaterial Gravel Size 2\n  material Glass\n}\n";
  ZSceneDesc scene;
  ASSERT_TRUE(tool::ParseSceneDescription(text, dir.Write("t.scene", text), scene, error)) << error;
  std::vector<std::uint8_t> block = scene.materialTable;
  ZMaterialDescriptionDB materials;
  ASSERT_TRUE(materials.Attach(block.data(), block.size(), error)) << error;
  const int column = materials.FindProperty("SoundMaterial");
  ASSERT_GE(column, 0);
  EXPECT_EQ(materials.GetPropertyType(column), 5u);
  EXPECT_EQ(LoadLE32(static_cast<std::uint8_t*>(materials.GetValue(5, 1, column))), files.definitions.ids.at("Gravel"));
  EXPECT_EQ(LoadLE32(static_cast<std::uint8_t*>(materials.GetValue(5, 2, column))), 0u) << "not given: none";

  const struct {
    const char* cell;
    const char* message;
  } kFaults[] = {
      {"Sand", "t.scene:2: material \"Stone\": no sound \"Sand\" for the column \"SoundMaterial\""},
      {"\"Gravel\"", "t.scene:4: the column \"SoundMaterial\" takes a sound's name"},
  };
  for (const auto& f : kFaults) {
    const std::string bad = head + "  material Stone SoundMaterial " + f.cell + "\n}\n";
    ZSceneDesc refused;
    EXPECT_FALSE(tool::ParseSceneDescription(bad, dir.Write("t.scene", bad), refused, error)) << f.cell;
    EXPECT_NE(error.find(f.message), std::string::npos) << error;
  }
}

// A "prim" value holds the handle of a prim a prim description named; the material table
// becomes the block the scene database attaches: its materials by id, its columns by name, a
// geom cell as the id of the geom at its path (depth-first from 1), cells not given as 0 or no
// geom (-1).
TEST_F(SceneDescriptionTest, PrimValuesAndTheMaterialTableReadBack) {
  test::TempDir dir;
  dir.Write("fx.prims", "box B half 1,1,1\nsprite Puff kind 7\n");
  const std::string sceneFile = dir.Write(
      "t.scene",
      "prims \"fx.prims\"\n"
      "group Marks {\n  object Hole\n}\n"
      "geom ZBulletMarks Holes {\n  prim m_iMaterial Puff\n}\n"
      "materialtable {\n  column BulletHole geom\n  column HoleSize float\n  column Kind int\n"
      "  material Stone BulletHole \"Marks/Hole\" HoleSize 2.5 Kind -3\n  material Glass\n}\n");
  ZSceneDesc scene;
  std::string error;
  const std::vector<std::uint8_t> text = test::ReadFileBytes(sceneFile);
  ASSERT_TRUE(tool::ParseSceneDescription(std::string(text.begin(), text.end()), sceneFile, scene, error)) << error;
  ASSERT_EQ(scene.geoms.size(), 2u);
  ASSERT_EQ(scene.geoms[1].properties.size(), 1u);
  EXPECT_EQ(scene.geoms[1].properties[0].type, ZSceneProperty::kInt);
  EXPECT_EQ(scene.geoms[1].properties[0].integer, 2) << "the box takes handle 1, the sprite 2";

  std::vector<std::uint8_t> block = scene.materialTable;
  ZMaterialDescriptionDB table;
  ASSERT_TRUE(table.Attach(block.data(), block.size(), error)) << error;
  EXPECT_EQ(table.GetMaterialCount(), 2);
  EXPECT_EQ(table.FindMaterial("Stone"), 1);
  EXPECT_EQ(table.FindMaterial("Glass"), 2);
  const int hole = table.FindProperty("BulletHole"), size = table.FindProperty("HoleSize"),
            kind = table.FindProperty("Kind");
  ASSERT_TRUE(hole >= 0 && size >= 0 && kind >= 0);
  EXPECT_EQ(LoadLE32(static_cast<std::uint8_t*>(table.GetValue(4, 1, hole))), 2u) << "Marks is geom 1, Hole 2";
  EXPECT_EQ(LoadLE32(static_cast<std::uint8_t*>(table.GetValue(4, 2, hole))), 0xFFFFFFFFu);
  float real = 0.0f;
  std::memcpy(&real, table.GetValue(2, 1, size), sizeof real);
  EXPECT_EQ(real, 2.5f);
  std::memcpy(&real, table.GetValue(2, 2, size), sizeof real);
  EXPECT_EQ(real, 0.0f);
  EXPECT_EQ(std::int32_t(table.GetFieldValue(1, kind)), -3);
  // The geom id resolves to the geom's reference as the scene loads.
  const std::uint32_t ids[2] = {0x101, 0x202};
  table.ResolveIds(ids, 2);
  EXPECT_EQ(LoadLE32(static_cast<std::uint8_t*>(table.GetValue(4, 1, hole))), 0x202u);

  struct Case {
    const char* scene;
    const char* message;
  } faults[] = {
      {"object A {\n  prim m_iMaterial Puff\n}\n", "t.scene:2: no prim \"Puff\" is declared"},
      {"materialtable {\n  material M BulletHole \"X\"\n}\n", "t.scene:2: no column \"BulletHole\" is declared"},
      {"materialtable {\n  column C geom\n  material M C \"Nowhere\"\n}\n",
       "t.scene:1: material \"M\": no geom \"Nowhere\" for the column \"C\""},
      {"materialtable {\n  column C float\n  material M C x\n}\n", "t.scene:3: the column \"C\" takes a number"},
      {"materialtable {\n  column C geom\n  material M C Bare\n}\n", "t.scene:3: the column \"C\" takes a quoted geom path"},
      {"materialtable {\n  material M\n  column C int\n}\n", "t.scene:3: the columns come before the first material"},
      {"materialtable {\n  column C int\n  column C float\n}\n", "t.scene:3: the column \"C\" is given twice"},
      {"materialtable {\n  column C vec3\n}\n", "t.scene:2: a column's type is int, float, geom or sound"},
      {"materialtable {\n  material M\n  material M\n}\n", "t.scene:3: the material \"M\" is given twice"},
      {"materialtable {\n}\n", "t.scene:1: a material table holds at least one material"},
      {"materialtable {\n  material M\n", "t.scene:1: this block is not closed"},
      {"materialtable {\n  material M\n}\nmaterialtable {\n  material N\n}\n",
       "t.scene:4: the scene's material table is given twice"},
  };
  for (const Case& c : faults) {
    ZSceneDesc bad;
    EXPECT_FALSE(tool::ParseSceneDescription(c.scene, "t.scene", bad, error)) << c.scene;
    EXPECT_EQ(error.rfind(c.message, 0), 0u) << c.scene << "\n  got: " << error;
  }
}

// Declared skeletons become models with bones in the prim data, each the standard
// skeleton; the prim control reads them back.
TEST_F(SceneDescriptionTest, SkeletonsBecomeThePrimFile) {
  ZSceneDesc scene;
  std::string error;
  ASSERT_TRUE(tool::ParseSceneDescription(
                  "skeleton Hero standard\nobject A\nskeleton Guard standard\nobject B skeleton=Guard\n"
                  "object C skeleton=Hero\n",
                  "t.scene", scene, error))
      << error;
  // A geom names its skinned prim by the skeleton's name: the record's prim handle.
  ASSERT_EQ(scene.geoms.size(), 3u);
  EXPECT_EQ(scene.geoms[0].renderPrim, 0u);
  EXPECT_NE(scene.geoms[1].renderPrim, 0u);
  EXPECT_NE(scene.geoms[2].renderPrim, 0u);
  EXPECT_NE(scene.geoms[1].renderPrim, scene.geoms[2].renderPrim);
  ZPrimControlWintel prims;
  std::vector<std::uint8_t> data = scene.primitives;
  const std::size_t used = prims.CompactPrimData(data, data.size());
  EXPECT_EQ(used, scene.primitives.size());
  ASSERT_TRUE(prims.InstallPrimData(data, used + primdata::kDynamicReserve));
  for (int g : {1, 2}) {
    const std::uint32_t prim = scene.geoms[std::size_t(g)].renderPrim;
    std::string why;
    EXPECT_TRUE(prims.CheckPrim(prim, why)) << why;
    const ZSkeletonPrim* skeleton = prims.GetBonePrim(prim);
    ASSERT_NE(skeleton, nullptr);
    EXPECT_EQ(skeleton->BoneCount(), kStandardSkeletonBones);
    EXPECT_FALSE(skeleton->constraints.empty());
    EXPECT_TRUE(skeleton->hasFacialSet);
  }
  EXPECT_TRUE(prims.Messages().empty());
  // Without skeletons the prm file stays empty.
  ZSceneDesc none;
  ASSERT_TRUE(tool::ParseSceneDescription("object A\n", "t.scene", none, error)) << error;
  EXPECT_TRUE(none.primitives.empty());
}

TEST_F(SceneDescriptionTest, MistakesAreReportedWithTheirLine) {
  const std::string longGlobalName = "globalanimations " + std::string(128, 'a') + "\n";
  struct Case {
    const char* text;
    const char* error;
  } cases[] = {
      {"geom ZDummy A {\n  int m_lSettings 1\n", "t.scene:1: this block is not closed"},
      {"object A\n}\n", "t.scene:2: \"}\" closes no block"},
      {"skeleton Hero\n", "t.scene:1: expected: skeleton NAME standard"},
      {"skeleton Hero tiny\n", "t.scene:1: expected: skeleton NAME standard"},
      {"skeleton Hero standard\nskeleton Hero standard\n", "t.scene:2: the skeleton \"Hero\" is declared twice"},
      {"geom ZROOM R {\n  skeleton Hero standard\n}\n", "t.scene:2: \"skeleton\" belongs at the top level"},
      {"object A skeleton=Hero\nskeleton Hero standard\n", "t.scene:1: no skeleton \"Hero\" is declared above"},
      {"skeleton Hero standard\nobject A skeleton=Hero skeleton=Hero\n",
       "t.scene:2: the attribute \"skeleton\" is given twice"},
      {"\n\ngeom ZNOSUCH A\n", "t.scene:3: \"ZNOSUCH\" is not a registered geom class"},
      {"object A {\n  object B\n}\n", "t.scene:1: a ZSTDOBJ is no group"},
      {"object A {\n  int n 1.5\n}\n", "t.scene:2: \"1.5\" is not a 32-bit integer"},
      {"object A {\n  int n 4294967296\n}\n", "t.scene:2: \"4294967296\" is not a 32-bit integer"},
      {"object A {\n  float f x\n}\n", "t.scene:2: \"x\" is not a number"},
      {"object A {\n  bool b yes\n}\n", "t.scene:2: a bool is true or false"},
      {"object A {\n  string s plain\n}\n", "t.scene:2: a string value is quoted"},
      {"object A {\n  vec3 v 1,2\n}\n", "t.scene:2: expected three numbers"},
      {"object A {\n  ints v 1 x\n}\n", "t.scene:2: \"x\" is not a 32-bit integer"},
      {"object A {\n  floats v 1 \"2\"\n}\n", "t.scene:2: \"2\" is not a number"},
      {"object A {\n  blob b 0a0\n}\n", "t.scene:2: \"0a0\" is not an even number of hexadecimal digits"},
      {"object A {\n  blob b 0g\n}\n", "t.scene:2: \"0g\" is not an even number of hexadecimal digits"},
      {"object A {\n  geoms g Room/Box\n}\n", "t.scene:2: geom paths are quoted and not empty"},
      {"object A {\n  geoms g \"\"\n}\n", "t.scene:2: geom paths are quoted and not empty"},
      {"object A {\n  floats\n}\n", "t.scene:2: expected: floats NAME VALUES"},
      {"geom ZDummy A {\n  int m_lSettings 1\n  int m_lSettings 2\n}\n",
       "t.scene:3: the property \"m_lSettings\" is given twice"},
      // Each value must be one its class reads, of the type it reads (a geom's "Position" is
      // three floats); the message lists the class's values.
      {"geom ZLIST A {\n  ints m_pRefs 4 5\n}\n", "t.scene:2: the value \"m_pRefs\" of ZLIST is a geoms, not a ints"},
      {"geom ZUSERLIGHT A {\n  int m_lUserWord5 1\n}\n", "t.scene:2: ZUSERLIGHT takes no value \"m_lUserWord5\""},
      {"object A {\n  ints Position 4 5 6\n}\n",
       "t.scene:2: the value \"Position\" of ZSTDOBJ is a vec3, not a ints"},
      {"object A {\n  float m_fMass 25.5\n}\n",
       "t.scene:2: ZSTDOBJ takes no value \"m_fMass\" (its values: vec3 Position)"},
      {"geom ZDummyCylinder A {\n  int m_fHeight 3\n}\n",
       "t.scene:2: the value \"m_fHeight\" of ZDummyCylinder is a float, not a int"},
      {"geom ZWaterBox A {\n  vec3 m_vHalfSise 1,2,3\n}\n",
       "t.scene:2: ZWaterBox takes no value \"m_vHalfSise\" (its values: vec3 m_vHalfSize, vec3 Position)"},
      {"geom ZPICOBJ A {\n  blob m_Picture256 00\n}\n", "t.scene:2: ZPICOBJ takes no value \"m_Picture256\""},
      {"geom ZPICOBJ A {\n  blob m_Picture01 00\n}\n", "t.scene:2: ZPICOBJ takes no value \"m_Picture01\""},
      {"geom ZCubeGridParticles A {\n  string m_CubeGridData \"x\"\n}\n",
       "t.scene:2: the value \"m_CubeGridData\" of ZCubeGridParticles is a blob, not a string"},
      {"object A {\n  controller TimeOutDelete {\n    float m_fDelai 2\n  }\n}\n",
       "t.scene:3: controller TimeOutDelete takes no value \"m_fDelai\" (its values: float m_fDelay, bool "
       "m_bStartAtInit, int m_iAction, int m_iStartMessage)"},
      {"object A {\n  controller ZGEOM_TimeOutDelete {\n    int m_fDelay 2\n  }\n}\n",
       "t.scene:3: the value \"m_fDelay\" of controller ZGEOM_TimeOutDelete is a float, not a int"},
      {"object A flags=shiny\n", "t.scene:1: flags are names"},
      {"object A flags=0x100000\n", "t.scene:1: flags are names"},
      {"group A groupflags=256\n", "t.scene:1: groupflags is a number from 0 to 255"},
      {"object A position=1,2,3 position=1,2,3\n", "t.scene:1: the attribute \"position\" is given twice"},
      {"object A colour=red\n", "t.scene:1: unknown attribute \"colour\""},
      {"object A rotation=1,0,0,90 rotation=1,0,0,90\n", "t.scene:1: the attribute \"rotation\" is given twice"},
      {"object A rotation=0,0,0,90\n", "t.scene:1: rotation is x,y,z,degrees"},
      {"object A rotation=1,0,0\n", "t.scene:1: rotation is x,y,z,degrees"},
      {"object A rotation=1,0,0,90,4\n", "t.scene:1: rotation is x,y,z,degrees"},
      {"object A rotation=1,0,0,ninety\n", "t.scene:1: rotation is x,y,z,degrees"},
      {"object A {\n  floats Matrix 0 0 1 0 1 0 1 0 0\n}\n", "t.scene:2: ZSTDOBJ takes no value \"Matrix\""},
      {"object A/B\n", "t.scene:1: a geom name holds no '/'"},
      {"object A {\n  controller X {\n    object B\n  }\n}\n",
       "t.scene:3: a geom cannot stand inside a controller"},
      {"controller X {\n}\n", "t.scene:1: a controller belongs inside a geom block"},
      {"int n 1\n", "t.scene:1: a property belongs inside a geom or controller block"},
      {"object A {\n  define X ints 1\n}\n", "t.scene:2: \"define\" belongs at the top level"},
      {"object A {\n  globalanimations Wave\n}\n", "t.scene:2: \"globalanimations\" belongs at the top level"},
      {"globalanimations\n", "t.scene:1: expected: globalanimations NAME..."},
      {"globalanimations Wave\nglobalanimations Walk\n", "t.scene:2: the global animation names are given twice"},
      {longGlobalName.c_str(), "t.scene:1: a global animation name has 1 to 127"},
      {"define X colour 1\n", "t.scene:1: unknown value type \"colour\""},
      {"define X ints\n", "t.scene:1: expected at least one number"},
      {"define X text plain\n", "t.scene:1: expected one quoted text"},
      {"define X ints 1\ndefine X ints 2\n", "t.scene:2: the value \"X\" is defined twice"},
      {"text A \"x\"\ntext a/B \"y\"\n", "t.scene:2: \"a\" is a text, not a folder"},
      {"text A \"x\"\ntext a \"y\"\n", "t.scene:2: the text \"a\" is given twice"},
      {"text \"A\n", "t.scene:1: a quoted text is not closed"},
      {"frobnicate\n", "t.scene:1: unknown keyword \"frobnicate\""},
      {"keys 0 10 1 rotation 0 0,1,0 0 position 0 0,0,0\n", "t.scene:1: \"keys\" belongs inside a geom block"},
      {"object A {\n  keys 0 10 0 rotation 0 0,1,0 0 position 0 0,0,0\n}\n", "t.scene:2: expected: keys FIRST"},
      {"object A {\n  keys 0 10 1 position 0 0,0,0\n}\n", "t.scene:2: the key track's rotations come first"},
      {"object A {\n  keys 0 10 1 rotation 0 0,0,0 90 position 0 0,0,0\n}\n",
       "t.scene:2: a rotation axis is not zero"},
      {"object A {\n  keys 0 10 1 rotation 0 0,1,0 0 position 0 0,0,0 11 1,1,1\n}\n",
       "t.scene:3: position key samples are not ascending inside the track"},
      {"object A {\n  params 0 10 channel 7 0 1\n}\n", "t.scene:3: a parameter channel is neither"},
      {"object A {\n  params 0 10 channel 1048577 0\n}\n", "t.scene:2: a channel key is FRAME VALUE"},
  };
  for (const Case& c : cases) {
    ZSceneDesc scene;
    std::string error;
    EXPECT_FALSE(tool::ParseSceneDescription(c.text, "t.scene", scene, error)) << c.text;
    EXPECT_EQ(error.rfind(c.error, 0), 0u) << c.text << "\n  got: " << error;
  }
}

// A key track and parameter channels become the geom's extra init data; placed in a block as
// the package writer places it, the track binds and reads back its keys.
TEST_F(SceneDescriptionTest, KeysAndParamsBecomeExtraInitDataThatBinds) {
  const std::string text =
      "object Door {\n"
      "  keys 0 20 2 rotation 0 0,1,0 0 10 0,1,0 90 position 0 0,0,0 5 0,0,4\n"
      "  params 0 10 channel 1048577 0 1.0 10 2.0 channel 1048578 0 255\n"
      "}\n";
  ZSceneDesc scene;
  std::string error;
  ASSERT_TRUE(tool::ParseSceneDescription(text, "t.scene", scene, error)) << error;
  const ZSceneGeomDesc& door = scene.geoms.at(0);
  ASSERT_FALSE(door.eventData.empty());
  ASSERT_EQ(door.eventDataRelocations.size(), 6u);
  constexpr std::uint32_t kAt = 40;
  std::vector<std::uint8_t> block(kAt, 0);
  std::vector<std::uint8_t> bytes = door.eventData;
  RelocateAnimExtraInitData(bytes, door.eventDataRelocations, kAt);
  block.insert(block.end(), bytes.begin(), bytes.end());
  const std::uint8_t* root = block.data() + kAt;
  ZMatPosAnimData keys;
  ASSERT_TRUE(keys.Bind(block.data(), block.size(), SerializedChunkFindChild(root, kKeysChunkTag)));
  EXPECT_EQ(keys.sampleCount, 11u);
  EXPECT_EQ(keys.frameStep, 2);
  EXPECT_EQ(keys.rotation.keyCount, 2u);
  ZRunMatPosAnim run;
  run.Init(&keys, 0, false, 2.0f);  // two frames a second: sample 10 (frame 20) after 10 s
  ZMat3 r;
  ZVec3 p;
  run.Evaluate(10 * 1024, r, p);
  EXPECT_NEAR(p.z, 4.0f, 1e-4f);
  EXPECT_NEAR(r.row2.z, -1.0f, 1e-3f) << "a quarter turn about y: right along -z";
  const std::uint8_t* params = SerializedChunkFindChild(root, kParamChunkTag);
  ASSERT_NE(params, nullptr);
  ZRunParamAnim channels;
  channels.Init(params, block.size() - std::size_t(params - block.data()), true, 10.0f);
  EXPECT_EQ(channels.GetChannelCount(), 2);
  EXPECT_EQ(channels.GetEndFrameNo(), 10);
}

// A geom placed turned loads with its rotation before anything runs: the record's matrix, and
// through it the world position of what stands in it. Its siblings stay unturned.
TEST_F(SceneDescriptionTest, RotationAttributeTurnsTheLoadedGeom) {
  const std::string text =
      "group Square rotation=1,0,0,-90 position=10,0,20 {\n"
      "  object Inside position=0,100,0\n"
      "}\n"
      "object Turned rotation=0,2,0,90\n"
      "object Plain position=1,2,3\n";
  ZSceneDesc scene;
  std::string error;
  ASSERT_TRUE(tool::ParseSceneDescription(text, "t.scene", scene, error)) << error;
  const ZSceneGeomDesc& square = scene.geoms.at(0);
  ASSERT_EQ(square.properties.size(), 2u);
  EXPECT_EQ(square.properties[0].name, "Position") << "the position stays first";
  EXPECT_EQ(square.properties[1].name, "Matrix");
  ZScenePackageFiles files;
  ASSERT_TRUE(WriteScenePackageFiles("R", scene, files, error)) << error;
  ZEngineDataBase db("R");
  ASSERT_TRUE(db.LoadScene("R", files)) << db.LastLoadError();
  const auto matrix = [&](const char* path) {
    ZGEOM* geom = db.GetRoot()->FindByPath(path);
    ZMat3 m;
    ZMat3::SetIdentity(m);
    EXPECT_NE(geom, nullptr) << path;
    if (geom) geom->GetBaseGeom()->GetMatrix(m);
    return m;
  };
  const auto near = [](const ZVec3& a, const ZVec3& b) {
    return std::fabs(a.x - b.x) < 1e-4f && std::fabs(a.y - b.y) < 1e-4f && std::fabs(a.z - b.z) < 1e-4f;
  };
  // A quarter turn back about x: local z (forward) becomes the world's up, local y its -z.
  const ZMat3 s = matrix("Square");
  EXPECT_TRUE(near(s.row0, ZVec3{0, 1, 0})) << s.row0.x << "," << s.row0.y << "," << s.row0.z;
  EXPECT_TRUE(near(s.row1, ZVec3{0, 0, -1})) << s.row1.x << "," << s.row1.y << "," << s.row1.z;
  EXPECT_TRUE(near(s.row2, ZVec3{1, 0, 0}));
  ZVec3 at{};
  db.GetRoot()->FindByPath("Square\\Inside")->GetWorldPosition(at);
  EXPECT_TRUE(near(at, ZVec3{10, 0, -80})) << at.x << "," << at.y << "," << at.z;
  // The axis need not be a unit one: a quarter turn about y takes local x (right) to -z.
  const ZMat3 t = matrix("Turned");
  EXPECT_TRUE(near(t.row2, ZVec3{0, 0, -1})) << t.row2.x << "," << t.row2.y << "," << t.row2.z;
  const ZMat3 plain = matrix("Plain");
  EXPECT_TRUE(near(plain.row0, ZVec3{0, 0, 1}) && near(plain.row1, ZVec3{0, 1, 0}) && near(plain.row2, ZVec3{1, 0, 0}));
  db.UnloadScene();
}

// A NUL byte anywhere in a line (in a word, between words, in a quoted text) is refused with
// its line; it once made the word scan stand still and grow its token list without end.
TEST_F(SceneDescriptionTest, NulBytesAreRefusedWithTheirLine) {
  const std::string nul(1, '\0');
  for (const std::string& text : {"object A\ngroup B" + nul + "C\n", "object A\n" + nul + "\n",
                                  "object A\ngroup B " + nul, "object A\ntext T \"a" + nul + "b\"\n"}) {
    ZSceneDesc scene;
    std::string error;
    EXPECT_FALSE(tool::ParseSceneDescription(text, "t.scene", scene, error));
    EXPECT_EQ(error, "t.scene:2: the line holds a NUL byte");
  }
}

std::string RunTool(const std::string& args, int* status) {
  return test::RunCommand(std::string(VQ_VQTOOL_PATH) + " " + args + " 2>&1", status);
}

TEST_F(SceneDescriptionTest, ToolBuildsTheDemoIntoAPackageTheEngineReads) {
  test::TempDir dir;
  const std::string demo = test::SourceDir() + "/demo/scenes/demo.scene";
  for (const char* option : {"", " --stored"}) {
    const std::string out = dir.File("demo.zip");
    int status = -1;
    const std::string said = RunTool("scene build " + demo + " " + out + option, &status);
    ASSERT_EQ(status, 0) << said;
    ZScenePackageFiles files;
    std::string error;
    ASSERT_TRUE(LoadScenePackageFiles(out, files, error)) << error;
    EXPECT_TRUE(files.Has(ZSceneDataKind::kLoc));
    // The demo's Standard, water and Sprites materials (the scope's digits among them), as the
    // render module builds them.
    ASSERT_TRUE(files.Has(ZSceneDataKind::kMat));
    {
      const std::vector<std::uint8_t>& mat = files.Get(ZSceneDataKind::kMat);
      ZRenderMaterialBufferD3D materials;
      materials.SetData(mat.data(), std::uint32_t(mat.size()), std::uint32_t(mat.size()));
      EXPECT_TRUE(materials.Build()) << materials.DescribeIssues();
      EXPECT_EQ(materials.GetMaterialCount(), 12);
    }
    EXPECT_EQ(files.Get(ZSceneDataKind::kGms)[8], *option ? 1 : 0);
    ZScenePackage package;
    ASSERT_TRUE(package.Open("demo", std::move(files), error)) << error;
    std::vector<std::string> names;
    for (const ZGmsGeom& g : package.View().Geoms()) names.push_back(g.name);
    EXPECT_EQ(names, (std::vector<std::string>{"Room01", "Floor", "Puddle", "Crate", "Barrel", "Shelf", "Frame", "Box", "",
                                               "Wrench", "Lamp", "LampShadows", "Fill", "FillNorth", "Pool", "Guard", "Body", "TallCrate", "Pistol",
                                               "Walker", "Body", "CrateStack", "West", "East", "Top",
                                               "Yard", "Particles", "Smoke", "Spark", "Chimney", "Dock",
                                               "CrowdMan", "CrowdWoman", "Crowd", "Chain", "Ambient", "Ambient_env_character",
                                               "Hum", "FanSound", "Water", "PoolSound", "Camera01", "WatchCamera", "GameCamera", "TrackLinkObjects", "PatrolA",
                                               "PatrolB", "PatrolC", "Patrol", "Body", "Sentry", "Body", "SentryPistol", "Guards", "WrenchTemplate", "Head",
                                               "LanternShards", "Lantern", "LanternPieces", "", "", "", "", "", "", "", "",
                                               "PistolTemplate", "PosBox_Hand",
                                               "PosBox_MuzzleExit", "Slide", "Clip", "SentryPistolTemplate", "PosBox_Hand",
                                               "PosBox_MuzzleExit", "Slide", "Clip", "PistolRounds", "Custom_Pistol",
                                               "PosBox_Hand", "PosBox_MuzzleExit", "Custom_Pistol_PICKUP",
                                               "PosBox_Hand", "PosBox_MuzzleExit", "Ammo_Custom_Pistol_01", "Bullet",
                                               "Gate", "Door",
                                               "Visitor", "Trigger", "Fan", "OpeningCamera", "OpeningScene",
                                               "OpeningWalker", "OpeningPlayer", "Player", "Body", "Course", "Lamp", "YardLamp", "Ground", "Floor", "Ramp",
                                               "Platform", "Wall", "Wrench", "Yard", "Box", "Obstacle", "WindowSouth", "WindowNorth", "WindowLintel", "WindowSill", "FenceBlock", "FarRoof", "Tower", "LedgeHouse", "PipeHouse", "RoofDoor", "LockPick", "Pistol", "SecondPistol", "Rounds", "Closet", "RifleCase", "Rifle", "Observer", "Ambient", "Ambient_env_character",
                                               "Hum", "T1GuideList", "Ladder", "CourseGuides", "Box", "Obstacle", "Window", "Fence", "Gap", "Ladder", "LedgeWest", "LedgeNorth", "Pipe", "LedgeCamera", "ClosingFilm", "Board", "Shard",
                                               "BulletMarks", "BulletHole", "MarksCamera", "Banner",
                                               "CarRoad", "CarLapEnd", "Garage", "Car", "Quay",
                                               "WQ3EventCamera", "LanternEye", "LanternView",
                                               "MenuCam", "MenuZWindows", "Pointer", "Menu", "Background", "Dialog",
                                               "MenuTemplates", "LineObjs",
                                               "", "", "", "", "", "", "", "", "", "", "", "", "", "", "",
                                               "", "",
                                               "", "", "", "", "", "", "", "", "", "", "", "", "", "", "",
                                               "", "",
                                               "", "", "", "", "", "", "", "", "", "", "", "", "", "", "",
                                               "", "",
                                               "", "", "", "", "", "", "", "", "", "", "", "", "",
                                               "Buttons", "", "", "", "", "", "", "", "", "", "", "", "", "",
                                               "", "", "", "Sliders",
                                               "", "Track", "Thumb", "", "", "Track", "Thumb", "",
                                               "", "Track", "Thumb", "", "", "Track", "Thumb", "",
                                               "", "Track", "Thumb", "", "", "Track", "Thumb", "",
                                               "", "Track", "Thumb", "", "", "Track", "Thumb", "",
                                               "Groups", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "",
                                               "Graphic", "TitleBar", "", "AboutPage", "Text", "Crate",
                                               "ButtonGraphic", "ButtonMarker", "ListArrowUp", "ListArrowDown",
                                               "OverlayPiece", "SliderTrackPiece", "Frames", "MenuOverlay",
                                               "MenuFonts",
                                               "Header", "Menu", "Text", "Container_RifleFlightcase_01", "Shell",
                                               "Rifle_Scoped", "PosBox_Hand", "PosBox_MuzzleExit", "Receiver", "RifleRounds",
                                               "ScopeOverlay", "Frame", "DISTANCE", "Counter_100", "Counter_10",
                                               "Counter_1", "Point", "ScopeOverlayCamera", "RifleStage", "Pos_Velmor_Retrieve",
                                               "Cam01_Start", "Cam01_Target_Start", "Cam02_Start",
                                               "Cam02_Target_Start", "VelmorTemplate", "Ground",
                                               "LookoutUniform", "Ground", "Lookout", "Ground",
                                               "LookoutCamera", "LookoutPistol", "BinBody", "Bin"}));
    EXPECT_EQ(package.View().Geom(10).classConstant, 0x800024);
    EXPECT_EQ(package.Controllers()[3], std::vector<std::string>{"TimeOutDelete"});
    EXPECT_EQ(package.Defines().size(), 16u);
  }
  // The same description gives the same bytes.
  test::TempDir other;
  int status = -1;
  RunTool("scene build " + demo + " " + dir.File("demo.zip"), &status);
  RunTool("scene build " + demo + " " + other.File("demo.zip"), &status);
  EXPECT_EQ(test::ReadFileBytes(dir.File("demo.zip")), test::ReadFileBytes(other.File("demo.zip")));
}

// The entries are named as the game's file services ask for them, below the scenes folder
// (or the folder given), and the package's own folder is made when it is missing.
TEST_F(SceneDescriptionTest, ToolNamesTheEntriesBelowTheScenesFolderAndMakesTheOutputsFolder) {
  test::TempDir dir;
  const std::string demo = test::SourceDir() + "/demo/scenes/demo.scene";
  struct Case {
    const char* option;
    const char* folder;
  } cases[] = {{"", "SCENES/"}, {" --folder levels/north/", "levels/north/"}};
  for (const Case& c : cases) {
    const std::string out = dir.File(std::string("fresh/") + c.folder + "Demo.zip");
    std::filesystem::remove(dir.File("fresh/SCENES/Demo.str"));
    int status = -1;
    const std::string said = RunTool("scene build " + demo + " " + out + c.option, &status);
    ASSERT_EQ(status, 0) << said;
    FsZip_t zip;
    ASSERT_TRUE(zip.Open(out.c_str(), 5));
    std::vector<std::string> names;
    zip.ListFiles(names);
    zip.Close();
    EXPECT_NE(std::find(names.begin(), names.end(), std::string(c.folder) + "Demo.gms"), names.end()) << c.option;
    EXPECT_NE(std::find(names.begin(), names.end(), std::string(c.folder) + "Demo.sup"), names.end()) << c.option;
    for (const std::string& name : names) EXPECT_EQ(name.rfind(c.folder, 0), 0u) << name;
    // The streamed music goes where the game opens it: by its name from the project folder.
    EXPECT_TRUE(std::filesystem::exists(dir.File("fresh/SCENES/Demo.str"))) << c.option;
  }
}

TEST_F(SceneDescriptionTest, ToolRefusesABadDescriptionAndWritesNothing) {
  test::TempDir dir;
  const std::string bad = dir.File("bad.scene");
  {
    FILE* f = std::fopen(bad.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fputs("object A {\n  int n one\n}\n", f);
    std::fclose(f);
  }
  int status = -1;
  const std::string said = RunTool("scene build " + bad + " " + dir.File("bad.zip"), &status);
  EXPECT_NE(status, 0);
  EXPECT_NE(said.find("bad.scene:2: \"one\" is not a 32-bit integer"), std::string::npos) << said;
  EXPECT_TRUE(test::ReadFileBytes(dir.File("bad.zip")).empty());
}

// Scene properties reach the geom classes: a water box given a zero height stays inert, and a
// pool takes its size, store group and element flags from the description.
TEST_F(SceneDescriptionTest, GeomClassesTakeTheirPropertiesFromThePackage) {
  test::TempDir dir;
  const std::string desc = dir.File("fx.scene");
  {
    FILE* f = std::fopen(desc.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fputs(
        "geom ZWaterBox Flat {\n  vec3 m_vHalfSize 10,0,10\n}\n"
        "geom ZWaterBox Deep {\n  vec3 m_vHalfSize 10,3,10\n}\n"
        "geom ZAllocMany Clips {\n  int m_iCapacity 3\n  string m_sStoreGroup \"Store\"\n"
        "  group Store {\n    geom ZAllocMany A {\n      bool m_bElement true\n    }\n  }\n}\n"
        "geom ZBulletMarks Holes {\n  int m_iMaterial 12\n}\n"
        "geom ZLightOverlay Glare {\n  int m_iOcclusionSamples 1000000\n}\n"
        "geom ZLightOverlay Flare {\n  float m_fSize 3\n  int m_iOcclusionSamples 4\n"
        "  floats m_fElementSizes 0.1 0 0.2\n  ints m_iElementMaterials 5 6 7\n}\n",
        f);
    std::fclose(f);
  }
  int status = -1;
  const std::string built = RunTool("scene build " + desc + " " + dir.File("fx.zip"), &status);
  ASSERT_EQ(status, 0) << built;
  const std::string said = RunTool("scene dump " + dir.File("fx.zip"), &status);
  EXPECT_EQ(status, 0) << said;
  EXPECT_NE(said.find("ZWaterBox \"Flat\": its size (10, 0, 10) is empty; the box stays inert"), std::string::npos)
      << said;
  EXPECT_EQ(said.find("\"Deep\""), std::string::npos) << said;
  EXPECT_NE(said.find("ZAllocMany \"Clips\": 1 of 3 elements found"), std::string::npos) << said;
  EXPECT_NE(said.find("Deep ZWaterBox"), std::string::npos) << said;
  EXPECT_NE(said.find("half=10,3,10 objects=0"), std::string::npos) << said;
  EXPECT_NE(said.find("capacity=3 available=3 cursor=0"), std::string::npos) << said;
  EXPECT_NE(said.find("marks=0 material=12"), std::string::npos) << said;
  EXPECT_NE(said.find("size=3 fade=0.5..1 samples=4 elements=2"), std::string::npos) << said;
  EXPECT_NE(said.find("ZLightOverlay \"Glare\": 1000000 occlusion samples taken as 64"), std::string::npos) << said;
}

// The tree lines of a dump (log lines, which go to the standard error, left out).
std::vector<std::string> TreeLines(const std::string& said) {
  std::vector<std::string> out;
  std::size_t at = 0;
  while (at < said.size()) {
    std::size_t end = said.find('\n', at);
    if (end == std::string::npos) end = said.size();
    const std::string line = said.substr(at, end - at);
    if (line.find(" ref=0x") != std::string::npos) out.push_back(line.substr(0, line.find(" ref=")));
    at = end + 1;
  }
  return out;
}

// The player's frames of a dump that plays a key file: movement id, animation and facing.
struct PlayerFrame {
  int movement = 0;
  std::string animation;
  int facing = 0;
};

std::vector<PlayerFrame> PlayerFrames(const std::string& said) {
  std::vector<PlayerFrame> frames;
  for (std::size_t at = 0; at < said.size();) {
    const std::size_t end = std::min(said.find('\n', at), said.size());
    const std::string line = said.substr(at, end - at);
    at = end + 1;
    char animation[256] = {};
    PlayerFrame f;
    if (line.rfind("frame ", 0) == 0 &&
        std::sscanf(line.c_str(), "frame %*d player %*s movement %d animation %255s facing %d", &f.movement, animation,
                    &f.facing) == 3) {
      f.animation = animation;
      frames.push_back(f);
    }
  }
  return frames;
}

// The first frame (0-based) that starts `length` frames in a row whose animation starts with
// `prefix`, on movement `movement` (0: any); -1 when there is none.
int FirstSpan(const std::vector<PlayerFrame>& frames, const std::string& prefix, int length, int movement = 0) {
  int run = 0;
  for (int i = 0; i < int(frames.size()); ++i) {
    const PlayerFrame& f = frames[std::size_t(i)];
    run = f.animation.rfind(prefix, 0) == 0 && (movement == 0 || f.movement == movement) ? run + 1 : 0;
    if (run == length) return i - length + 1;
  }
  return -1;
}

// The first frame at which the walking player faces at least 20 degrees to one side (`right`:
// to his right); -1 when he never does.
int FirstTurn(const std::vector<PlayerFrame>& frames, bool right) {
  for (int i = 0; i < int(frames.size()); ++i) {
    const PlayerFrame& f = frames[std::size_t(i)];
    if (f.animation.rfind("/Movement/Walk/", 0) == 0 && (right ? f.facing >= 20 : f.facing <= -20)) return i;
  }
  return -1;
}

// The demo's key file played into a dump takes the player through each of his gaits in the
// order the file gives them: he crouches, creeps ahead crouched and sneaks, walks and turns to
// his right and back to his left, runs, and climbs the ladder in the guide mode. The same keys
// less the one that makes a gait show no such gait: what the check reads comes from the keys.
TEST_F(SceneDescriptionTest, ToolDumpPlaysTheDemoRunThroughEveryGait) {
  test::TempDir dir;
  const std::string demo = test::SourceDir() + "/demo/scenes/demo.scene";
  const std::string keys = test::SourceDir() + "/demo/player.keys";
  const std::string zip = dir.File("Demo.zip");
  int status = -1;
  ASSERT_EQ((RunTool("scene build " + demo + " " + zip, &status), status), 0);
  auto dump = [&](const std::string& keyFile) {
    const std::string said = RunTool("scene dump " + zip + " --frames 360 --keys " + keyFile, &status);
    EXPECT_EQ(status, 0) << said;
    const std::vector<PlayerFrame> frames = PlayerFrames(said);
    EXPECT_EQ(frames.size(), 360u) << said.substr(0, 2000);
    return frames;
  };

  const std::vector<PlayerFrame> run = dump(keys);
  const int crouch = FirstSpan(run, "/Crouch/", 3), sneak = FirstSpan(run, "/Sneak/", 3);
  const int walk = FirstSpan(run, "/Movement/Walk/", 3), right = FirstTurn(run, true), left = FirstTurn(run, false);
  const int running = FirstSpan(run, "/Movement/Run/Forward", 4);
  const int climb = FirstSpan(run, "Climb_Ladder", 10, 5);
  const std::vector<int> order = {crouch, sneak, walk, right, left, running, climb};
  for (int at : order) EXPECT_GE(at, 0);
  EXPECT_TRUE(std::is_sorted(order.begin(), order.end()))
      << "crouch " << crouch << ", sneak " << sneak << ", walk " << walk << ", right turn " << right
      << ", left turn " << left << ", run " << running << ", ladder " << climb;

  // Without a key, the gait it makes is gone.
  const std::string text = test::ReadFileText(keys);
  const struct {
    const char* key;
    std::function<int(const std::vector<PlayerFrame>&)> gait;
  } kDropped[] = {
      {"lshift", [](const std::vector<PlayerFrame>& f) { return FirstSpan(f, "/Movement/Run/Forward", 4); }},
      {"lctrl", [](const std::vector<PlayerFrame>& f) { return std::max(FirstSpan(f, "/Crouch/", 3), FirstSpan(f, "/Sneak/", 3)); }},
      {"d", [](const std::vector<PlayerFrame>& f) { return FirstTurn(f, true); }},
  };
  for (const auto& c : kDropped) {
    std::string kept;
    for (std::size_t at = 0; at < text.size();) {
      const std::size_t end = std::min(text.find('\n', at), text.size());
      const std::string line = text.substr(at, end - at);
      if (line.find(std::string(" ") + c.key + " ") == std::string::npos) kept += line + "\n";
      at = end + 1;
    }
    const std::string file = dir.Write(std::string("without-") + c.key + ".keys", kept);
    EXPECT_EQ(c.gait(dump(file)), -1) << "without " << c.key;
  }
}

// What the player holds, frame by frame, as the dump lists it: the hand items, the
// inventory's items in order, the ammunition shown and his health.
struct HeldFrame {
  std::string right, left, inventory, ammo;
  float health = -1.0f;
  float clock = -1.0f;  // the game clock's scale
};

std::vector<HeldFrame> HeldFrames(const std::string& said) {
  std::vector<HeldFrame> frames;
  for (std::size_t at = 0; at < said.size();) {
    const std::size_t end = std::min(said.find('\n', at), said.size());
    const std::string line = said.substr(at, end - at);
    at = end + 1;
    const std::size_t hands = line.find(" right ");
    if (line.rfind("frame ", 0) != 0 || hands == std::string::npos) continue;
    char right[256] = {}, left[256] = {}, inventory[1024] = {}, ammo[64] = {};
    float health = -1.0f, clock = -1.0f;
    if (std::sscanf(line.c_str() + hands, " right %255s left %255s inventory %1023s ammo %63s health %f clock %f", right,
                    left, inventory, ammo, &health, &clock) >= 3)
      frames.push_back(HeldFrame{right, left, inventory, ammo, health, clock});
  }
  return frames;
}

// The first frame from which `held` holds for `length` frames in a row; -1 when none does.
int FirstHeld(const std::vector<HeldFrame>& frames, const std::function<bool(const HeldFrame&)>& held,
              int length = 3) {
  int run = 0;
  for (int i = 0; i < int(frames.size()); ++i) {
    run = held(frames[std::size_t(i)]) ? run + 1 : 0;
    if (run == length) return i - length + 1;
  }
  return -1;
}

// The demo's run as the dump lists what the player holds: empty-handed at first, then the
// wrench in his right hand and his inventory. On top of the wall he stows the pickup form of a
// second pistol and takes the pistol; chosen from his inventory, the pickup form brings out a
// pair of pistols, one in each hand, with its rounds as carried ammunition; the rounds lying by
// them, under his feet, join those in that frame; the drop key drops the pair (its pickup form), and the pair's pistols leave
// his inventory with it. The same run without one of those keys never shows what the key does.
TEST_F(SceneDescriptionTest, ToolDumpListsWhatThePlayerHoldsThroughTheDemoRun) {
  test::TempDir dir;
  const std::string demo = test::SourceDir() + "/demo/scenes/demo.scene";
  const std::string keys = test::SourceDir() + "/demo/player.keys";
  const std::string zip = dir.File("Demo.zip");
  int status = -1;
  ASSERT_EQ((RunTool("scene build " + demo + " " + zip, &status), status), 0);
  constexpr int kFrames = 760;
  auto dump = [&](const std::string& keyFile) {
    const std::string said = RunTool("scene dump " + zip + " --frames " + std::to_string(kFrames) + " --keys " + keyFile, &status);
    EXPECT_EQ(status, 0) << said;
    const std::vector<HeldFrame> frames = HeldFrames(said);
    EXPECT_EQ(frames.size(), std::size_t(kFrames)) << said.substr(0, 2000);
    return frames;
  };
  const std::string text = test::ReadFileText(keys);
  auto without = [&](const char* key) {
    std::string kept;
    for (std::size_t at = 0; at < text.size();) {
      const std::size_t end = std::min(text.find('\n', at), text.size());
      const std::string line = text.substr(at, end - at);
      if (line.find(std::string(" ") + key + " ") == std::string::npos) kept += line + "\n";
      at = end + 1;
    }
    return dump(dir.Write(std::string("without-") + key + ".keys", kept));
  };
  auto holds = [](const HeldFrame& f, const char* name) { return f.inventory.find(name) != std::string::npos; };
  auto pair = [](const HeldFrame& f) { return f.right == "Custom_Pistol" && f.left == "Custom_Pistol"; };

  const std::vector<HeldFrame> run = dump(keys);
  ASSERT_EQ(run.size(), std::size_t(kFrames));
  EXPECT_EQ(run.front().right, "none");
  EXPECT_EQ(run.front().left, "none");
  EXPECT_EQ(run.front().inventory, "none");
  EXPECT_EQ(run.front().ammo, "0/0") << "no weapon, no ammunition shown";
  EXPECT_EQ(run.front().health, 60.0f);
  const int wrench = FirstHeld(run, [](const HeldFrame& f) { return f.right == "Wrench" && f.inventory == "Wrench"; });
  EXPECT_GT(wrench, 0);
  const int pistols = FirstHeld(run, [&](const HeldFrame& f) {
    return f.right == "Pistol" && f.inventory == "Wrench,SecondPistol,Pistol";
  });
  const int paired = FirstHeld(run, [&](const HeldFrame& f) { return pair(f) && holds(f, "SecondPistol"); });
  const int rounds = FirstHeld(run, [&](const HeldFrame& f) { return pair(f) && holds(f, "Ammo_Custom_Pistol_01(18)"); });
  EXPECT_EQ(rounds, paired) << "the rounds he stands on join the pair's at once";
  const int dropped = FirstHeld(run, [](const HeldFrame& f) {
    return f.right == "none" && f.left == "none" && f.inventory == "Wrench,Pistol,Ammo_Custom_Pistol_01(18)";
  });
  const std::vector<int> order = {wrench, pistols, paired, rounds, dropped};
  for (int at : order) EXPECT_GT(at, 0);
  EXPECT_TRUE(std::is_sorted(order.begin(), order.end()))
      << "wrench " << wrench << ", pistols " << pistols << ", pair " << paired << ", rounds " << rounds
      << ", dropped " << dropped;
  EXPECT_EQ(run.back().inventory, "Wrench,Pistol,Ammo_Custom_Pistol_01(18)");

  // Without the pick-up key he never holds anything; without the inventory key no pair comes
  // out; without the drop key he holds the pair to the end.
  const std::vector<HeldFrame> noPickup = without("space");
  EXPECT_EQ(FirstHeld(noPickup, [](const HeldFrame& f) { return f.right != "none" || f.inventory != "none"; }, 1), -1);
  const std::vector<HeldFrame> noChoice = without("i");
  EXPECT_EQ(FirstHeld(noChoice, pair, 1), -1);
  const std::vector<HeldFrame> noDrop = without("g");
  ASSERT_FALSE(noDrop.empty());
  EXPECT_TRUE(pair(noDrop.back())) << noDrop.back().inventory;
  EXPECT_TRUE(holds(noDrop.back(), "SecondPistol"));
}

// The end of the demo's run, its frames drawn as the game draws them (--draw): with the pair
// dropped he brings the pistol out again, turns round and fires at the sentry on the course
// below. The game camera draws him, so he is in view and the shot leaves the pistol's muzzle:
// it strikes the sentry, and the magazine shows one round less. Undrawn, nothing has him in
// view and the same shot leaves from in front of his chest, well above and beside the muzzle:
// it misses.
TEST_F(SceneDescriptionTest, ToolDumpDrawnShowsThePlayersShotStrikingTheSentry) {
  test::TempDir dir;
  const std::string demo = test::SourceDir() + "/demo/scenes/demo.scene";
  const std::string keys = test::SourceDir() + "/demo/player.keys";
  // The game's file services, which a renderer brings, find a package's files below the
  // folder it runs in, as the game does.
  ASSERT_TRUE(std::filesystem::create_directories(dir.File("SCENES")));
  int status = -1;
  ASSERT_EQ((RunTool("scene build " + demo + " " + dir.File("SCENES/Demo.zip"), &status), status), 0);
  constexpr int kFrames = 1080;
  for (const bool drawn : {true, false}) {
    SCOPED_TRACE(drawn ? "drawn" : "not drawn");
    const std::string said = test::RunCommand("cd '" + dir.Path() + "' && " VQ_VQTOOL_PATH " scene dump SCENES/Demo.zip --frames " +
                                                  std::to_string(kFrames) + " --keys " + keys + (drawn ? " --draw" : "") + " 2>&1",
                                              &status);
    ASSERT_EQ(status, 0) << said.substr(0, 2000);
    const std::vector<HeldFrame> frames = HeldFrames(said);
    ASSERT_EQ(frames.size(), std::size_t(kFrames));
    auto pistolWith = [](const char* rounds) {
      return [rounds](const HeldFrame& f) { return f.right == "Pistol" && f.left == "none" && f.ammo.rfind(rounds, 0) == 0; };
    };
    // After the pair is dropped (by frame 760).
    const std::vector<HeldFrame> end(frames.begin() + 760, frames.end());
    const int loaded = FirstHeld(end, pistolWith("6/"));
    const int fired = FirstHeld(end, pistolWith("5/"));
    EXPECT_GE(loaded, 0) << "the pistol comes out again";
    EXPECT_GT(fired, loaded);
    const bool struck = said.find("Sentry\\Body is hurt: hit in the ") != std::string::npos;
    EXPECT_EQ(struck, drawn) << said.substr(said.rfind("frame " + std::to_string(kFrames)), 400);
  }
}

// The sentry's run (tests/tools/reference/sentry.keys): the player walks up behind the sentry
// beside the ramp, who turns his head to him and fires four shots. Each shot that meets him
// takes the weapon's damage times the multiplier of the body part it strikes, as the
// character class's table holds it, and the log says so; the third brings him near death (the
// game clock at a fifth) and the fourth, in his near death, takes nothing. Without the walk
// the sentry never fires and he keeps his health.
TEST_F(SceneDescriptionTest, ToolDumpShowsTheSentrysShotsTakingHealthByBodyPart) {
  test::TempDir dir;
  const std::string demo = test::SourceDir() + "/demo/scenes/demo.scene";
  const std::string keys = test::SourceDir() + "/tests/tools/reference/sentry.keys";
  ASSERT_TRUE(std::filesystem::create_directories(dir.File("SCENES")));
  int status = -1;
  ASSERT_EQ((RunTool("scene build " + demo + " " + dir.File("SCENES/Demo.zip"), &status), status), 0);
  constexpr int kFrames = 400;
  auto dump = [&](const std::string& keyFile) {
    // The level scripts load from the demo's folder.
    const std::string said = test::RunCommand("cd '" VQ_DEMO_BUILD_DIR "' && " VQ_VQTOOL_PATH " scene dump '" +
                                                  dir.File("SCENES/Demo.zip") + "' --frames " + std::to_string(kFrames) +
                                                  " --keys '" + keyFile + "' 2>&1",
                                              &status);
    EXPECT_EQ(status, 0) << said.substr(0, 2000);
    return said;
  };
  auto count = [](const std::string& text, const std::string& what) {
    int n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
  };

  const std::string said = dump(keys);
  EXPECT_EQ(count(said, "demo_sentry: fires at the player"), 4) << said.substr(0, 3000);
  // "Player: hit in the PART for AMOUNT (xMULTIPLIER), health BEFORE -> AFTER".
  struct Part {
    const char* name;
    std::uint8_t part;
  };
  static const Part kParts[] = {{"torso", ZLNKWHANDS::kPartTorso},         {"head", ZLNKWHANDS::kPartHead},
                                {"face", ZLNKWHANDS::kPartFace},           {"left hand", ZLNKWHANDS::kPartLeftHand},
                                {"left arm", ZLNKWHANDS::kPartLeftArm},    {"left leg", ZLNKWHANDS::kPartLeftLeg},
                                {"right hand", ZLNKWHANDS::kPartRightHand}, {"right arm", ZLNKWHANDS::kPartRightArm},
                                {"right leg", ZLNKWHANDS::kPartRightLeg},  {"body", ZLNKWHANDS::kPartDefault}};
  std::vector<float> after;
  float expected = 60.0f;
  for (std::size_t at = said.find("Player: hit in the "); at != std::string::npos;
       at = said.find("Player: hit in the ", at + 1)) {
    const std::string line = said.substr(at, said.find('\n', at) - at);
    SCOPED_TRACE(line);
    const Part* part = nullptr;
    for (const Part& p : kParts)
      if (line.compare(19, std::strlen(p.name) + 5, std::string(p.name) + " for ") == 0) part = &p;
    ASSERT_NE(part, nullptr);
    float amount = 0.0f, multiplier = 0.0f, before = 0.0f, left = 0.0f;
    ASSERT_EQ(std::sscanf(line.c_str() + 19 + std::strlen(part->name), " for %f (x%f), health %f -> %f", &amount,
                          &multiplier, &before, &left),
              4);
    EXPECT_EQ(multiplier, ZLNKWHANDS::GetDamageMultiplier(part->part));
    EXPECT_GT(amount, 0.0f);
    EXPECT_EQ(before, expected);
    // A lethal shot leaves him near death, at 0.
    EXPECT_EQ(left, std::max(0.0f, before - amount * multiplier));
    expected = left;
    after.push_back(left);
  }
  ASSERT_EQ(after.size(), 3u) << "three shots hurt him, the fourth meets him near death";
  EXPECT_EQ(after.back(), 0.0f);
  EXPECT_EQ(count(said, "Player: near death, the clock at 0.2"), 1);

  // Frame by frame: his health falls by those steps, and once it is gone the clock runs slow.
  const std::vector<HeldFrame> frames = HeldFrames(said);
  ASSERT_EQ(frames.size(), std::size_t(kFrames));
  std::vector<float> steps;
  for (const HeldFrame& f : frames) {
    if (steps.empty() || steps.back() != f.health) steps.push_back(f.health);
    EXPECT_EQ(f.clock, f.health > 0.0f ? 1.0f : 0.2f) << "health " << f.health;
  }
  std::vector<float> want = {60.0f};
  want.insert(want.end(), after.begin(), after.end());
  EXPECT_EQ(steps, want);

  // Kept short of the sentry, he is never shot.
  std::string stays;
  const std::string text = test::ReadFileText(keys);
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t end = std::min(text.find('\n', at), text.size());
    const std::string line = text.substr(at, end - at);
    if (line.find(" w ") == std::string::npos) stays += line + "\n";
    at = end + 1;
  }
  const std::string still = dump(dir.Write("still.keys", stays));
  EXPECT_EQ(count(still, "demo_sentry: fires"), 0);
  for (const HeldFrame& f : HeldFrames(still)) ASSERT_EQ(f.health, 60.0f);
}

TEST_F(SceneDescriptionTest, ToolDumpsTheDemoTreeAfterFramesAndSaveLoad) {
  test::TempDir dir;
  const std::string demo = test::SourceDir() + "/demo/scenes/demo.scene";
  const std::string zip = dir.File("Demo.zip");
  int status = -1;
  ASSERT_EQ((RunTool("scene build " + demo + " " + zip, &status), status), 0);
  const std::vector<std::string> loaded = {
      "ROOT ZROOM",          "  Room01 ZROOM",    "    Floor ZSTDOBJ",   "    Puddle ZSTDOBJ",
      "    Crate ZSTDOBJ",
      "    Barrel ZSTDOBJ",  "    Shelf ZGROUP",   "      Frame ZSTDOBJ", "      Box ZSTDOBJ",
      "      <NONAME> ZSTDOBJ", "      Wrench ZItem",
      "    Lamp ZOMNILIGHT", "    LampShadows ZOMNILIGHT", "    Fill ZOMNILIGHT", "    FillNorth ZOMNILIGHT",
      "    Pool ZWaterBox", "    Guard ZGROUP", "      Body ZCTRLIKLNKOBJ",
      "    TallCrate ZSTDOBJ", "    Pistol ZWQ3ItemWeapon",
      "    Walker ZGROUP", "      Body ZIKLNKOBJ", "    CrateStack ZGROUP", "      West ZSTDOBJ",
      "      East ZSTDOBJ", "      Top ZSTDOBJ",
      "    Yard ZGROUP", "      Particles ZParticleController", "      Smoke ZParticleTemplate",
      "      Spark ZParticleTemplate", "      Chimney ZParticleEmitter",
      "    Dock ZGROUP", "      CrowdMan ZHFlowLnkObj", "      CrowdWoman ZHFlowLnkObj",
      "      Crowd ZHFlow", "    Chain ZLNKOBJ", "    Ambient ZENVIRONMENT", "    Ambient_env_character ZENVIRONMENT",
      "    Hum ZSNDOBJ", "    FanSound ZSNDOBJ", "    Water ZSNDOBJ", "    PoolSound ZSNDOBJ",
      "  Camera01 ZCAMERA", "  WatchCamera ZCAMERA", "  GameCamera ZWQ3CameraClass",
      "  TrackLinkObjects ZLIST",
      "  PatrolA ZSTDOBJ", "  PatrolB ZSTDOBJ", "  PatrolC ZSTDOBJ",
      "  Patrol ZGROUP", "    Body ZWQ3Actor", "  Sentry ZGROUP", "    Body ZWQ3Actor", "  SentryPistol ZWQ3ItemWeapon",
      "  Guards ZActionArbiter",
      "  WrenchTemplate ZItemTemplate", "    Head ZSTDOBJ", "  LanternShards ZParticleEmitter", "  Lantern ZBoxPrimitive",
      "  LanternPieces ZGROUP", "    <NONAME> ZSTDOBJ", "    <NONAME> ZSTDOBJ", "    <NONAME> ZSTDOBJ",
      "    <NONAME> ZSTDOBJ", "    <NONAME> ZSTDOBJ", "    <NONAME> ZSTDOBJ", "    <NONAME> ZSTDOBJ",
      "    <NONAME> ZSTDOBJ",
      "  PistolTemplate ZItemTemplateWeapon", "    PosBox_Hand ZSTDOBJ", "    PosBox_MuzzleExit ZSTDOBJ",
      "    Slide ZSTDOBJ", "    Clip ZSTDOBJ", "  SentryPistolTemplate ZItemTemplateWeapon", "    PosBox_Hand ZSTDOBJ",
      "    PosBox_MuzzleExit ZSTDOBJ", "    Slide ZSTDOBJ", "    Clip ZSTDOBJ", "  PistolRounds ZItemTemplateAmmo",
      "  Custom_Pistol ZWQ3ItemTemplateWeapon", "    PosBox_Hand ZSTDOBJ", "    PosBox_MuzzleExit ZSTDOBJ",
      "  Custom_Pistol_PICKUP ZWQ3ItemTemplateWeapon", "    PosBox_Hand ZSTDOBJ", "    PosBox_MuzzleExit ZSTDOBJ",
      "  Ammo_Custom_Pistol_01 ZItemTemplateAmmo", "  Bullet ZSTDOBJ",
      "  Gate ZGROUP", "    Door ZSTDOBJ",
      "    Visitor ZSTDOBJ", "    Trigger ZBoxPrimitive", "    Fan ZSTDOBJ", "  OpeningCamera ZCAMERA",
      "  OpeningScene ZLIST", "  OpeningWalker ZLIST", "  OpeningPlayer ZLIST", "  Player ZGROUP",
      "    Body ZVelmor3", "  Course ZROOM", "    Lamp ZOMNILIGHT", "    YardLamp ZOMNILIGHT", "    Ground ZBoxPrimitive", "    Floor ZBoxPrimitive", "    Ramp ZBoxPrimitive",
      "    Platform ZBoxPrimitive", "    Wall ZBoxPrimitive", "    Wrench ZItem", "    Yard ZBoxPrimitive",
      "    Box ZBoxPrimitive", "    Obstacle ZSTDOBJ", "    WindowSouth ZBoxPrimitive", "    WindowNorth ZBoxPrimitive",
      "    WindowLintel ZBoxPrimitive", "    WindowSill ZSTDOBJ", "    FenceBlock ZBoxPrimitive", "    FarRoof ZBoxPrimitive",
      "    Tower ZBoxPrimitive", "    LedgeHouse ZBoxPrimitive", "    PipeHouse ZBoxPrimitive",
      "    RoofDoor ZBoxPrimitive", "    LockPick ZItem",
      "    Pistol ZWQ3ItemWeapon",
      "    SecondPistol ZWQ3ItemWeapon", "    Rounds ZItemAmmo", "    Closet ZSTDOBJ", "    RifleCase ZWQ3ItemContainer",
      "      Rifle ZWQ3ItemWeapon", "    Observer ZSTDOBJ",
      "    Ambient ZENVIRONMENT", "    Ambient_env_character ZENVIRONMENT", "    Hum ZSNDOBJ",
      "  T1GuideList ZGROUP", "    Ladder ZSHAPE", "  CourseGuides ZGROUP",
      "    Box ZWQ3VelmorMovementGuide", "    Obstacle ZWQ3VelmorMovementGuide", "    Window ZWQ3VelmorMovementGuide",
      "    Fence ZWQ3VelmorMovementGuide", "    Gap ZWQ3VelmorMovementGuide", "    Ladder ZWQ3VelmorMovementGuide",
      "    LedgeWest ZWQ3VelmorMovementGuide", "    LedgeNorth ZWQ3VelmorMovementGuide",
      "    Pipe ZWQ3VelmorMovementGuide", "  LedgeCamera ZCAMERA", "  ClosingFilm ZSTDOBJ", "  Board ZBoxPrimitive",
      "  Shard ZParticleTemplate", "  BulletMarks ZBulletMarks", "  BulletHole ZSTDOBJ", "  MarksCamera ZCAMERA",
      "  Banner ZCloth",
      "  CarRoad ZEditorSpline", "  CarLapEnd ZSTDOBJ", "  Garage ZGROUP", "    Car ZCar", "  Quay ZEditorSpline",
      // The picture-in-picture window's event camera, and the view of the lantern it shows.
      "  WQ3EventCamera ZWQ3CameraEventCameraClass", "  LanternEye ZSTDOBJ", "  LanternView ZSTDOBJ",
      // The menu scene's window manager with its pointer, menu window, view templates and fonts.
      "  MenuCam ZCAMERA", "  MenuZWindows ZWINDOWS", "    Pointer ZWINPIC", "    Menu ZWINDOW",
      "      Background ZWINGROUP", "      Dialog ZWINGROUP", "    MenuTemplates ZWINGROUP",
      "      LineObjs ZWINGROUP", "        <NONAME> ZLINEOBJ", "        <NONAME> ZLINEOBJ",
      "        <NONAME> ZLINEOBJ", "        <NONAME> ZLINEOBJ", "        <NONAME> ZLINEOBJ",
      "        <NONAME> ZLINEOBJ", "        <NONAME> ZLINEOBJ", "        <NONAME> ZLINEOBJ",
      "        <NONAME> ZLINEOBJ", "        <NONAME> ZLINEOBJ", "        <NONAME> ZLINEOBJ",
      "        <NONAME> ZLINEOBJ", "        <NONAME> ZLINEOBJ", "        <NONAME> ZLINEOBJ",
      "        <NONAME> ZLINEOBJ", "        <NONAME> ZLINEOBJ", "        <NONAME> ZLINEOBJ",
      "        <NONAME> ZLINEOBJ", "        <NONAME> ZLINEOBJ", "        <NONAME> ZLINEOBJ",
      "        <NONAME> ZLINEOBJ", "        <NONAME> ZLINEOBJ", "        <NONAME> ZLINEOBJ",
      "        <NONAME> ZLINEOBJ", "        <NONAME> ZLINEOBJ", "        <NONAME> ZLINEOBJ",
      "        <NONAME> ZLINEOBJ", "        <NONAME> ZLINEOBJ", "        <NONAME> ZLINEOBJ",
      "        <NONAME> ZLINEOBJ", "        <NONAME> ZLINEOBJ", "        <NONAME> ZLINEOBJ",
      "        <NONAME> ZLINEOBJ", "        <NONAME> ZLINEOBJ", "        <NONAME> ZLINEOBJ",
      "        <NONAME> ZLINEOBJ", "        <NONAME> ZLINEOBJ", "        <NONAME> ZLINEOBJ",
      "        <NONAME> ZLINEOBJ", "        <NONAME> ZLINEOBJ", "        <NONAME> ZLINEOBJ",
      "        <NONAME> ZLINEOBJ", "        <NONAME> ZLINEOBJ", "        <NONAME> ZLINEOBJ",
      "        <NONAME> ZLINEOBJ", "        <NONAME> ZLINEOBJ", "        <NONAME> ZLINEOBJ",
      "        <NONAME> ZLINEOBJ", "        <NONAME> ZLINEOBJ", "        <NONAME> ZLINEOBJ",
      "        <NONAME> ZLINEOBJ", "        <NONAME> ZLINEOBJ", "        <NONAME> ZLINEOBJ",
      "        <NONAME> ZLINEOBJ", "        <NONAME> ZLINEOBJ", "        <NONAME> ZLINEOBJ",
      "        <NONAME> ZLINEOBJ", "        <NONAME> ZLINEOBJ", "        <NONAME> ZLINEOBJ",
      "        <NONAME> ZLINEOBJ", "        <NONAME> ZLINEOBJ", "        <NONAME> ZLINEOBJ",
      "        <NONAME> ZLINEOBJ", "        <NONAME> ZLINEOBJ",
      "      Buttons ZWINGROUP", "        <NONAME> ZBUTTON", "        <NONAME> ZBUTTON",
      "        <NONAME> ZBUTTON",
      "        <NONAME> ZBUTTON", "        <NONAME> ZBUTTON", "        <NONAME> ZBUTTON",
      "        <NONAME> ZBUTTON",
      "        <NONAME> ZBUTTON", "        <NONAME> ZBUTTON", "        <NONAME> ZBUTTON",
      "        <NONAME> ZBUTTON",
      "        <NONAME> ZBUTTON", "        <NONAME> ZBUTTON", "        <NONAME> ZBUTTON",
      "        <NONAME> ZBUTTON",
      "        <NONAME> ZBUTTON",
      "      Sliders ZWINGROUP",
      "        <NONAME> ZSlider", "          Track ZCUSTOMFRAME", "          Thumb ZBUTTON",
      "            <NONAME> ZWINPIC",
      "        <NONAME> ZSlider", "          Track ZCUSTOMFRAME", "          Thumb ZBUTTON",
      "            <NONAME> ZWINPIC",
      "        <NONAME> ZSlider", "          Track ZCUSTOMFRAME", "          Thumb ZBUTTON",
      "            <NONAME> ZWINPIC",
      "        <NONAME> ZSlider", "          Track ZCUSTOMFRAME", "          Thumb ZBUTTON",
      "            <NONAME> ZWINPIC",
      "        <NONAME> ZSlider", "          Track ZCUSTOMFRAME", "          Thumb ZBUTTON",
      "            <NONAME> ZWINPIC",
      "        <NONAME> ZSlider", "          Track ZCUSTOMFRAME", "          Thumb ZBUTTON",
      "            <NONAME> ZWINPIC",
      "        <NONAME> ZSlider", "          Track ZCUSTOMFRAME", "          Thumb ZBUTTON",
      "            <NONAME> ZWINPIC",
      "        <NONAME> ZSlider", "          Track ZCUSTOMFRAME", "          Thumb ZBUTTON",
      "            <NONAME> ZWINPIC",
      "      Groups ZWINGROUP", "        <NONAME> ZWINGROUP", "        <NONAME> ZWINGROUP",
      "        <NONAME> ZWINGROUP", "        <NONAME> ZWINGROUP", "        <NONAME> ZWINGROUP",
      "        <NONAME> ZWINGROUP", "        <NONAME> ZWINGROUP", "        <NONAME> ZWINGROUP",
      "        <NONAME> ZWINGROUP", "        <NONAME> ZWINGROUP", "        <NONAME> ZWINGROUP",
      "        <NONAME> ZWINGROUP", "        <NONAME> ZWINGROUP", "        <NONAME> ZWINGROUP",
      "        <NONAME> ZWINGROUP",
      // The last of the pool's groups is the menu window's level group, lent by the menu
      // system at its set-up (the dump lists geoms in the order they were made, each at its
      // depth); the dialog level's group stands at the pool's depth, below "Dialog".
      "      <NONAME> ZWINGROUP", "      Graphic ZWINGROUP", "        TitleBar ZWINGROUP",
      "          <NONAME> ZWINPIC", "        AboutPage ZWINGROUP", "          Text ZSIMPLEHTML",
      "          Crate ZWINPIC", "      ButtonGraphic ZWINGROUP", "        ButtonMarker ZWINPIC",
      "        ListArrowUp ZWINPIC", "        ListArrowDown ZWINPIC",
      "      OverlayPiece ZWINPIC", "      SliderTrackPiece ZWINPIC", "      Frames ZWINGROUP", "        MenuOverlay ZFRAME",
      "    MenuFonts ZGROUP",
      "      Header ZTTFONT", "      Menu ZTTFONT", "      Text ZTTFONT",
      "  Container_RifleFlightcase_01 ZWQ3ItemTemplateContainer", "    Shell ZSTDOBJ", "  Rifle_Scoped ZWQ3ItemTemplateWeapon",
      "    PosBox_Hand ZSTDOBJ", "    PosBox_MuzzleExit ZSTDOBJ", "    Receiver ZSTDOBJ", "  RifleRounds ZItemTemplateAmmo",
      "  ScopeOverlay ZGROUP", "    Frame ZSTDOBJ", "    DISTANCE ZWQ3ScopeNumberDisplay", "      Counter_100 ZSTDOBJ",
      "      Counter_10 ZSTDOBJ", "      Counter_1 ZSTDOBJ", "    Point ZSTDOBJ",
      "  ScopeOverlayCamera ZWQ3OverlayCameraClass",
      "  RifleStage ZGROUP", "    Pos_Velmor_Retrieve ZSTDOBJ", "    Cam01_Start ZSTDOBJ", "    Cam01_Target_Start ZSTDOBJ",
      "    Cam02_Start ZSTDOBJ", "    Cam02_Target_Start ZSTDOBJ",
      "  VelmorTemplate ZWQ3WqAs", "    Ground ZSTDOBJ", "  LookoutUniform ZWQ3WqAs", "    Ground ZSTDOBJ",
      "  Lookout ZGROUP", "    Ground ZWQ3Actor", "  LookoutCamera ZCAMERA", "  LookoutPistol ZWQ3ItemWeapon",
      "  BinBody ZSTDOBJ", "  Bin ZBoxPrimitive",
      // The rifle's and its case's state copies of their templates' body and shell, and the
      // wrenches' and the lock pick's of their template's head, made when they start; the
      // sentry's pistol's and the guard's pistol's slide and clip, cloned onto
      // each when it is set up; the player's list of action receivers;
      // the opening's full-screen fade, made by its camera; the level's action controller, made
      // for the pickup actions; the list the course's movement guides join; and the rings of ten
      // bullets of the two pistol ammunitions.
      "        Receiver ZSTDOBJ", "      Shell ZSTDOBJ",
      "      Head ZSTDOBJ", "      Head ZSTDOBJ", "    Slide ZSTDOBJ", "    Clip ZSTDOBJ", "      Slide ZSTDOBJ", "      Clip ZSTDOBJ",
      "        Head ZSTDOBJ",
      "  DefaultCam ZCAMERA", "  ActionReceiverList ZLIST", "  FadeFullScreen ZFadeFullScreen", "  ActionController ZLIST",
      "  MovementGuideList ZLIST", "  Bullet ZSTDOBJ", "  Bullet ZSTDOBJ", "  Bullet ZSTDOBJ", "  Bullet ZSTDOBJ", "  Bullet ZSTDOBJ",
      "  Bullet ZSTDOBJ", "  Bullet ZSTDOBJ", "  Bullet ZSTDOBJ", "  Bullet ZSTDOBJ", "  Bullet ZSTDOBJ",
      "  Bullet ZSTDOBJ", "  Bullet ZSTDOBJ", "  Bullet ZSTDOBJ", "  Bullet ZSTDOBJ",
      "  Bullet ZSTDOBJ", "  Bullet ZSTDOBJ", "  Bullet ZSTDOBJ", "  Bullet ZSTDOBJ", "  Bullet ZSTDOBJ",
      "  Bullet ZSTDOBJ", "  Bullet ZSTDOBJ", "  Bullet ZSTDOBJ", "  Bullet ZSTDOBJ", "  Bullet ZSTDOBJ",
      "  Bullet ZSTDOBJ", "  Bullet ZSTDOBJ", "  Bullet ZSTDOBJ", "  Bullet ZSTDOBJ", "  Bullet ZSTDOBJ",
      "  Bullet ZSTDOBJ"};
  std::string said = RunTool("scene dump " + zip, &status);
  EXPECT_EQ(status, 0) << said;
  EXPECT_EQ(TreeLines(said), loaded) << said;
  EXPECT_EQ(said.find("stays inert"), std::string::npos) << "the water box found its manager and its size";
  // 70 frames of 1/30 s pass the crate's two seconds; the saved state keeps it gone.
  std::vector<std::string> later = loaded;
  later.erase(later.begin() + 4);
  for (const char* options : {" --frames 70", " --frames 70 --save-load"}) {
    said = RunTool("scene dump " + zip + options, &status);
    EXPECT_EQ(status, 0) << said;
    EXPECT_EQ(TreeLines(said), later) << options << "\n" << said;
  }
  // Each frame names the player's movement id and the animation he shows, in frame order:
  // standing in the walking state (id 3, the fallback whenever no other state wants the
  // player) with no input.
  said = RunTool("scene dump " + zip + " --frames 70", &status);
  std::size_t frameLines = 0, last = 0;
  for (std::size_t at = said.find("\nframe "); at != std::string::npos; at = said.find("\nframe ", at)) {
    ++at;
    const int frame = std::atoi(said.c_str() + at + 6);
    EXPECT_EQ(frame, int(++frameLines)) << said.substr(at, 80);
    const std::string line = said.substr(at, said.find('\n', at) - at);
    EXPECT_NE(line.find(" player Player/Body movement 3 animation "), std::string::npos) << line;
    last = at;
  }
  EXPECT_EQ(frameLines, 70u) << said.substr(0, 400);
  EXPECT_LT(last, said.find("ROOT ZROOM")) << "the frames come before the tree";
  // The wrench keeps its state copy and its pickup action through a save.
  said = RunTool("scene dump " + zip + " --frames 70 --save-load", &status);
  EXPECT_NE(said.find("Wrench ZItem"), std::string::npos) << said;
  const std::string wrench = said.substr(said.find("Wrench ZItem"), said.find('\n', said.find("Wrench ZItem")) -
                                                                       said.find("Wrench ZItem"));
  EXPECT_NE(wrench.find("state=IS_NORMAL template=WrenchTemplate holder=none seeable=1 copies=1"), std::string::npos)
      << wrench;
  EXPECT_NE(wrench.find("events=Action"), std::string::npos) << wrench;
  // The visitor walks into the gate's trigger, and the door swings open once.
  said = RunTool("scene dump " + zip + " --frames 70", &status);
  EXPECT_NE(said.find("MatPosAnim: \"Gate\\Door\" plays its key track"), std::string::npos) << said;
  EXPECT_NE(said.find("MatPosAnim: \"Gate\\Door\" reached the end of its key track"), std::string::npos) << said;
  said = RunTool("scene dump " + zip + " --frames 30 --save-load", &status);
  EXPECT_EQ(TreeLines(said), loaded) << said;

  const std::string bad = dir.Write("Bad.zip", std::string("PK\x05\x06\x01\x02\x03", 7));
  said = RunTool("scene dump " + bad, &status);
  EXPECT_NE(status, 0);
  EXPECT_NE(said.find("scene \"Bad\", kind zip"), std::string::npos) << said;
}

TEST_F(SceneDescriptionTest, ToolDumpsEverySmallKindOfTheKindsDemo) {
  test::TempDir dir;
  const std::string kinds = test::SourceDir() + "/demo/scenes/kinds.scene";
  const std::string zip = dir.File("Kinds.zip");
  int status = -1;
  ASSERT_EQ((RunTool("scene build " + kinds + " " + zip, &status), status), 0);
  const std::vector<std::string> expected = {"ROOT ZROOM",
                                             "  Yard ZROOM",
                                             "    WaterEdge ZBoxPrimitive",
                                             "    GateMarker ZPathfinderDoorMarker",
                                             "    Spawn ZDummy",
                                             "    Facing ZDummyArrow",
                                             "    Pillar ZDummyCylinder",
                                             "    Fog ZCubeGrid",
                                             "    HitVolume ZBOUND",
                                             "    Rain ZTriangleList",
                                             "    WaterShadow ZSHADOWMESHOBJ",
                                             "    LoadingScreen ZLoader_Sequence_Setup",
                                             "    Mural ZPICOBJ",
                                             "    Spray ZBloodSpray",
                                             "    Blur ZMotionBlur",
                                             "    Sampler ZEnvSampler",
                                             "    Sign Z2DOBJ",
                                             "    Track ZSHAPE",
                                             "    Route ZEditorSpline",
                                             "    Weeds ZScatterObj",
                                             "    WallShade ZShadowMesh",
                                             "    Lamp ZOMNILIGHT",
                                             "    Watched ZLIST",
                                             "    Shards ZSTDOBJ",
                                             "    Lantern ZSTDOBJ",
                                             "    Pane ZSTDOBJ",
                                             "    Tracer ZSTDOBJ",
                                             "    Grenade ZSTDOBJ",
                                             "  DefaultCam ZCAMERA"};
  // The same after frames have run and the scene state has been saved and loaded again.
  for (const char* options : {"", " --frames 3 --save-load"}) {
    SCOPED_TRACE(options);
    const std::string said = RunTool("scene dump " + zip + options, &status);
    EXPECT_EQ(status, 0) << said;
    EXPECT_EQ(TreeLines(said), expected) << said;
    // Each kind's values as the scene gave them (the load leaves no record transform-dirty); the
    // dummy stands half its height (8) above its placement; the rain table's materials are named.
    for (const char* fragment :
         {"WaterEdge ZBoxPrimitive ref=0x3 pos=0,0,0 flags=0x9000000 half=40,5,60",
          "GateMarker ZPathfinderDoorMarker", "half=10,20,2", "Spawn ZDummy ref=0x5 pos=10,4,0", "size=2,8,2",
          "height=12 radius=3", "Fog ZCubeGrid", "cells=1\n", "ownbox=1 rain=2", "source=Yard\\WaterEdge",
          "name=harbour refs=2", "pictures=1 colours=4", "Rain Texture id -1 on material Roof_Tiles_Wet",
          "curves=0 length=0", "points=3 kind=1 segments=2", "center=0,0,0 half=50,50,50 radius=51",
          "Lamp ZOMNILIGHT", "linked=2 switched=1", "Watched ZLIST", "members=2"})
      EXPECT_NE(said.find(fragment), std::string::npos) << fragment << "\n" << said;
    EXPECT_EQ(said.find("refused"), std::string::npos) << said;
  }
}

}  // namespace
}  // namespace vq
