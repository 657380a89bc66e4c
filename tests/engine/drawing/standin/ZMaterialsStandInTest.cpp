#include "engine/drawing/standin/ZMaterialsStandIn.h"

#include <gtest/gtest.h>

#include <string>

#include "common/basic/ZByteOrder.h"
#include "engine/drawing/prim/ZPrimDataWriter.h"
#include "engine/drawing/standin/ZRenderModuleStandIn.h"
#include "tests/engine/drawing/material/MaterialDataBuilder.h"

namespace vq {
namespace {

using test::MatRecord;
using test::MaterialDataBuilder;

// Material data with the Standard class and three materials: 1 "Crate" (plain) naming textures
// 7 and (disabled) 8, 2 "Skin" (weighted) naming texture 9, 3 "Bare" with no binder.
std::vector<std::uint8_t> SceneMaterials() {
  // Links in this data are byte offsets, so each piece is written before the one that names it:
  // strings and binder trees first, then the records, then the two tables.
  MaterialDataBuilder b;
  const std::uint32_t className = b.PutString("Standard");
  const std::uint32_t classRoot = b.PutRecords({b.List("ROOT", {b.Text("NAME", "Standard")})});
  auto material = [&b](const std::string& name, std::vector<MatRecord> binders) {
    return b.PutRecords({b.List("ROOT", {b.Text("NAME", name), b.List("BIND", binders)})});
  };
  const std::uint32_t crate = material("Crate", {b.Def("TEXT", {b.Text("NAME", "diffuse"), b.UInt("TXID", {7})}),
                                                 b.List("TEXT", {b.UInt("ENAB", {0}), b.UInt("TXID", {8})}),
                                                 b.Def("BOOL", {b.Text("NAME", "Lit"), b.UInt("VALU", {1})})});
  const std::uint32_t skin = material("Skin", {b.Def("TEXT", {b.Text("NAME", "diffuse"), b.UInt("TXID", {9})})});
  const std::uint32_t bare = material("Bare", {});
  auto record = [&b](std::vector<std::uint32_t> words) {
    // The size before appending is the offset of the record's first word, which is what the tables
    // store.
    const std::uint32_t at = b.Size();
    for (std::uint32_t w : words) b.PutU32(w);
    return at;
  };
  const std::uint32_t classRecord = record({className, 0, 0, 0, 0, 0, 0, classRoot});
  const std::uint32_t records[3] = {record({0, 1, 0, 0, 8, 0, 0, crate}), record({0, 1, 0, 0, 8, 3, 0, skin}),
                                    record({0, 1, 0, 0, 8, 0, 0, bare})};
  const std::uint32_t classes = record({0, classRecord, 0});
  // Entry 0 is a zero, so material numbers start at 1, and another zero follows the third record.
  // Asking for material 4 therefore meets that closing zero and must give no name.
  const std::uint32_t materials = record({0, records[0], records[1], records[2], 0});
  std::vector<std::uint8_t> bytes = b.Bytes();
  // The first two words locate the class table and the material table. They can be filled in only
  // now, when both offsets are known.
  StoreLE32(bytes.data(), classes);
  StoreLE32(bytes.data() + 4, materials);
  return bytes;
}

TEST(ZMaterialsStandInTest, NamesRecordsAccessorsAndUseCounts) {
  const std::vector<std::uint8_t> data = SceneMaterials();
  {
    ZMaterialsStandIn materials;
    ASSERT_TRUE(materials.Load(data.data(), data.size()));
    EXPECT_NE(GetPrimAccessMaterials(), nullptr);
    EXPECT_STREQ(materials.GetLegacyMaterialName(2), "Skin");
    EXPECT_EQ(materials.GetLegacyMaterialName(4), nullptr);
    EXPECT_NE(materials.GetLegacyMaterial(1), nullptr);
    EXPECT_EQ(materials.GetLegacyMaterial(0), nullptr);

    // A material's textures go when its last use goes, once.
    materials.RaiseMaterialUse(1);
    materials.RaiseMaterialUse(1);
    materials.RaiseMaterialUse(3);
    materials.LowerMaterialUse(1);
    EXPECT_TRUE(materials.ReleasedTextures().empty());
    materials.LowerMaterialUse(1);
    // One lowering more than there were raises: the count must stay at 0 and texture 7 must not be
    // listed a second time. Texture 8 is disabled and material 3 names no texture, so neither adds
    // to the list.
    materials.LowerMaterialUse(1);
    materials.LowerMaterialUse(3);
    materials.LowerMaterialUse(2);  // never raised
    EXPECT_EQ(materials.ReleasedTextures(), (std::vector<std::int32_t>{7}));
    EXPECT_EQ(materials.GetUseCount(1), 0u);
    materials.ResetMaterialUses();
  }
  EXPECT_EQ(GetPrimAccessMaterials(), nullptr);  // the accessors go with the data

  ZMaterialsStandIn refused;
  std::vector<std::uint8_t> bad = data;
  StoreLE32(bad.data() + 4, std::uint32_t(bad.size()));  // a material table past the end
  EXPECT_FALSE(refused.Load(bad.data(), bad.size()));
  EXPECT_EQ(GetPrimAccessMaterials(), nullptr);
  EXPECT_EQ(refused.GetLegacyMaterialName(1), nullptr);
}

// A scene loaded again after one of its models was released: compaction lowers the model's
// material uses through the module's materials and gives its mesh's blocks back through the
// mesh's accessor.
TEST(ZMaterialsStandInTest, RenderModuleCompactsThroughItsMaterials) {
  ZPrimDataWriter w;
  ZPrimDataWriter::MeshDesc mesh;
  mesh.materialId = 1;
  mesh.vertexCount = 3;
  mesh.vertices.assign(3 * 40, 0);
  mesh.indices = {0, 1, 2};
  ZPrimDataWriter::ModelDesc kept, released;
  kept.subPrims = {w.AddMesh(mesh)};
  // The same description is changed and used again, so the second mesh keeps the vertex count and
  // indices and differs in material, vertex size (52 bytes instead of 40) and record size.
  mesh.materialId = 2;
  mesh.vertices.assign(3 * 52, 0);
  mesh.recordSize = 64;
  const PrimRef skin = w.AddMesh(mesh);
  released.subPrims = {skin};
  const PrimRef keptModel = w.AddModel(kept), releasedModel = w.AddModel(released);
  const std::vector<std::uint8_t> prm = w.Write(), mat = SceneMaterials();

  ZRenderModuleStandIn module;
  auto load = [&] {
    module.LoadMaterials(mat.data(), mat.size(), mat.size());
    module.BeginPrimitives();
    const std::size_t used = module.PreparePrimitives(prm.data(), prm.size());
    // A failed ASSERT inside a lambda returns from the lambda only, so the test body would still
    // go on after it.
    ASSERT_GT(used, 0u);
    module.FinishPrimitives(used + primdata::kDynamicReserve);
  };
  load();
  EXPECT_EQ(module.Materials().GetUseCount(2), 1u);
  module.Prims().ReleaseHandle(releasedModel);
  load();
  EXPECT_EQ(module.Materials().ReleasedTextures(), (std::vector<std::int32_t>{9}));
  EXPECT_EQ(module.Prims().Resolve(skin), nullptr);
  EXPECT_EQ(module.Prims().Resolve(releasedModel), nullptr);
  EXPECT_NE(module.Prims().Resolve(keptModel), nullptr);
  // Loading twice must not count the kept model twice, so its material is still at one use.
  EXPECT_EQ(module.Materials().GetUseCount(1), 1u);
  module.ReleaseScene();
  EXPECT_EQ(GetPrimAccessMaterials(), nullptr);
}

}  // namespace
}  // namespace vq
