// A material description written by the description parser and read back through the
// renderer's material buffer, with the test program's registered "TestMaterial" class.
#include "tools/vqtool/render/VqMatDescription.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "engine/drawing/_wintel/renderd3d/material/ZRenderMaterialBufferD3D.h"
#include "engine/drawing/_wintel/renderd3d/material/ZRenderMaterialClassD3D.h"
#include "engine/drawing/_wintel/renderd3d/material/ZRenderMaterialInstanceD3D.h"
#include "engine/enginedata/package/ZScenePackageWriter.h"
#include "tests/support/VqTestSupport.h"
#include "tools/vqtool/scene/VqSceneDescription.h"

namespace vq {
namespace {

// Both tests turn description text into built bytes with ParseMatDescription and
// ZMaterialDataWriter::Write. The first hands those bytes to a ZRenderMaterialBufferD3D and checks
// the record fields, the class and subclass a material resolves to, and the typed parameters in
// its lists. The second reaches the same parser through a scene's "materials" statement, demanding
// the same bytes from a description as from a built file, and then checks the refusals.
TEST(VqMatDescription, WritesTheRecordsAndListsTheBufferBuilds) {
  const std::string text = R"(class test registered "TestMaterial" {
  NAME text "Plain"
  SUBC list {
    NAME text "Mesh"
    OTYP text "Mesh"
    STYP text "Weighted"
  }
}
material crate class test value 77 sort 100 subtype 3 surface 5 {
  NAME text "Crate"
  BIND list {
    TEXT list {
      ENAB uint 1
      NAME text "mapDiffuse"
      TXID uint 0x80000001
    }
  }
  SIZE float 0.5
  PAIR uint 1,2
}
material spark class test object sprites subtype 3 sort 0x10 {
  NAME text "Spark"
  BIND list {
  }
}
)";
  ZMaterialDataWriter writer;
  std::string error;
  ASSERT_TRUE(tool::ParseMatDescription(text, "t.matdesc", writer, error)) << error;
  const std::vector<std::uint8_t> bytes = writer.Write();
  ZRenderMaterialBufferD3D buffer;
  // The buffer has nothing to build until SetData has given it the bytes. They are declared before
  // it and so outlive it, whether or not it keeps the pointer.
  buffer.SetData(bytes.data(), std::uint32_t(bytes.size()), std::uint32_t(bytes.size()));
  ASSERT_TRUE(buffer.Build()) << buffer.DescribeIssues();

  ASSERT_EQ(buffer.Table().Materials().size(), 2u);
  // Materials() counts from 0, while GetClass, GetMaterialD3D and GetTextureIds count from 1. The
  // crate is Materials()[0] here and material 1 below.
  const ZMaterialTableD3D::Material& crate = buffer.Table().Materials()[0];
  EXPECT_EQ(crate.classIndex, 1u);
  EXPECT_EQ(crate.value, 77u);
  EXPECT_EQ(crate.sortKey, 100u);
  // The crate's text has no object word and its record holds 8; the spark's "object sprites" gives
  // 2.
  EXPECT_EQ(crate.objectType, 8u);
  EXPECT_EQ(crate.subType, 3u);
  EXPECT_EQ(crate.surface, 5u);
  EXPECT_EQ(buffer.Table().Materials()[1].objectType, 2u);
  // Numbers may be written in hex: sort 0x10 is read back as 16.
  EXPECT_EQ(buffer.Table().Materials()[1].sortKey, 16u);

  // The display name comes from the class's NAME entry, not from the word "test" that the
  // materials use to refer to the class, nor from the registered "TestMaterial".
  EXPECT_STREQ(buffer.GetClass(1)->GetDisplayName(), "Plain");
  const ZRenderMaterialInstanceD3D* m = buffer.GetMaterialD3D(1);
  ASSERT_NE(m, nullptr);
  EXPECT_STREQ(m->GetName(), "Crate");
  EXPECT_STREQ(m->GetSubClass()->GetName(), "Mesh");
  // The spark still has its record in the table, which holds two materials; only the lookup of a
  // usable instance gives null.
  EXPECT_EQ(buffer.GetMaterial(2), nullptr);  // no description of sprites
  // There is room for two ids although one is expected, so a surplus id would show in the returned
  // count. The ids are signed, and 0x80000001 has its top bit set, so the check converts back to
  // unsigned.
  std::int32_t ids[2];
  ASSERT_EQ(buffer.GetTextureIds(1, ids, 2), 1);
  EXPECT_EQ(std::uint32_t(ids[0]), 0x80000001u);

  ZRenderMaterialParam size, pair, name;
  ASSERT_TRUE(m->GetRootParam().FindListItem(MakeFourCC("SIZE"), size));
  float f = 0;
  EXPECT_TRUE(size.GetFloat(0, f));
  EXPECT_EQ(f, 0.5f);
  // 0x3F000000 is the bit pattern of the float 0.5.
  EXPECT_EQ(size.GetValue(), 0x3F000000u);  // one value stands in the record
  ASSERT_TRUE(m->GetRootParam().FindListItem(MakeFourCC("PAIR"), pair));
  std::uint32_t second = 0;
  EXPECT_EQ(pair.GetCount(), 2u);
  // Value indexes start at 0, so index 1 of "1,2" is the 2.
  EXPECT_TRUE(pair.GetUInt(1, second));
  EXPECT_EQ(second, 2u);
  ASSERT_TRUE(m->GetRootParam().FindListItem(MakeFourCC("NAME"), name));
  EXPECT_EQ(name.GetCount(), 6u);  // "Crate" and its terminator
}

// A scene description names its materials: a description built here or a built .mat, which
// must build without issues; mistakes name their line.
TEST(VqMatDescription, SceneDescriptionsTakeTheirMaterials) {
  test::TempDir dir;
  // Without VQ_SOURCE_DIR the demo's description is looked for under the current folder.
  const std::string source = std::string(std::getenv("VQ_SOURCE_DIR") ? std::getenv("VQ_SOURCE_DIR") : ".");
  dir.Write("demo.matdesc", test::ReadFileText(source + "/demo/scenes/demo.matdesc"));
  dir.Write("unknown.matdesc", "class plain registered \"Unmade\" {\n  NAME text \"Plain\"\n}\n");
  {
    ZMaterialDataWriter writer;
    std::string error;
    ASSERT_TRUE(tool::ParseMatDescription(test::ReadFileText(dir.File("demo.matdesc")), "demo.matdesc", writer, error))
        << error;
    const std::vector<std::uint8_t> built = writer.Write();
    // The string is made from iterators, not from a C string, so zero bytes in the built data
    // reach the file.
    dir.Write("built.mat", std::string(built.begin(), built.end()));
  }
  // The description is built anew while the scene is parsed and the .mat is taken as built.
  // Comparing both with the same file also requires that building one text twice gives identical
  // bytes.
  for (const char* path : {"demo.matdesc", "built.mat"}) {
    ZSceneDesc scene;
    std::string error;
    // s.scene is not written to disk: its text is passed in directly, and the path gives the name
    // used in messages and the folder of the material files.
    ASSERT_TRUE(tool::ParseSceneDescription(std::string("materials \"") + path + "\"\n", dir.File("s.scene"), scene,
                                            error))
        << path << ": " << error;
    EXPECT_EQ(scene.materials, test::ReadFileBytes(dir.File("built.mat"))) << path;
  }
  struct {
    const char* line;
    const char* message;
  } cases[] = {
      {"materials \"missing.mat\"", "s.scene:1: no material file"},
      {"materials \"unknown.matdesc\"", "s.scene:1: \"" },
      {"materials demo.matdesc", "s.scene:1: expected: materials \"PATH\""},
      {"group A {\n  materials \"demo.matdesc\"\n}", "s.scene:2: \"materials\" belongs at the top level"},
      {"materials \"demo.matdesc\"\nmaterials \"demo.matdesc\"", "s.scene:2: the scene's materials are named twice"},
  };
  for (const auto& c : cases) {
    ZSceneDesc scene;
    std::string error;
    EXPECT_FALSE(tool::ParseSceneDescription(c.line, dir.File("s.scene"), scene, error)) << c.line;
    // The message is searched for, not compared whole, because the path passed in has the
    // temporary folder before "s.scene".
    EXPECT_NE(error.find(c.message), std::string::npos) << c.line << "\ngot: " << error;
  }
  // A class the renderer does not make is refused with what the material buffer says.
  ZSceneDesc scene;
  std::string error;
  EXPECT_FALSE(tool::ParseSceneDescription("materials \"unknown.matdesc\"", dir.File("s.scene"), scene, error));
  EXPECT_NE(error.find("is no material data: "), std::string::npos) << error;
  EXPECT_NE(error.find("\"Unmade\" is not a registered material class"), std::string::npos) << error;
}

}  // namespace
}  // namespace vq
