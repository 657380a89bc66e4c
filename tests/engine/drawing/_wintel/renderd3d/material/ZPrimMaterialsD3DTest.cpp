/*
 * Checks the layer that answers questions about a scene's materials by 1-based id. The first test
 * reads the written bytes into a table and a data view and hands over no buffer, so only table
 * lookups and use counts can answer. The second drives a whole render module: materials load
 * first, then primitives are prepared and finished, a model is released and the same scene is
 * loaded again. The use counts carried between the two loads decide which textures are reported as
 * released.
 */
#include "engine/drawing/_wintel/renderd3d/material/ZPrimMaterialsD3D.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/drawing/material/ZMaterialDataWriter.h"
#include "engine/drawing/prim/ZPrimDataWriter.h"
#include "engine/drawing/_wintel/renderd3d/ZRenderWintelD3DDll.h"
#include "tests/engine/drawing/_wintel/renderd3d/material/MaterialClassFixtures.h"

namespace vq {
namespace {

using namespace test;

// The tables alone: names, records and record layouts by class.
TEST(ZPrimMaterialsD3DTest, NamesRecordsLayoutsAndUseCountsOverTheTables) {
  // For the last two classes the registered name, the display name and the material name all
  // differ (WaterSurface, Pond, Harbour). The checks below therefore show that the layout follows
  // the registered class and the name lookup gives the material's own name.
  ZMaterialDataWriter w;
  const std::uint32_t standard = w.AddClass({"Standard", MatClassRoot("Standard", {})});
  const std::uint32_t grass = w.AddClass({"ScatterMaterial", MatClassRoot("Grass", {})});
  const std::uint32_t pond = w.AddClass({"WaterSurface", MatClassRoot("Pond", {})});
  for (auto [cls, name] : {std::pair{standard, "Crate"}, std::pair{grass, "Lawn"}, std::pair{pond, "Harbour"}}) {
    ZMaterialDataWriter::MaterialDesc m;
    m.classIndex = cls;
    m.root = MatMaterialRoot(name, {MatDef("TEXT", {MatText("NAME", "d"), MatUInt("TXID", {7})})});
    w.AddMaterial(m);
  }
  const std::vector<std::uint8_t> bytes = w.Write();
  ZMaterialTableD3D table;
  std::string refused;
  ASSERT_TRUE(table.Read(bytes.data(), std::uint32_t(bytes.size()), refused)) << refused;
  const ZRenderMaterialData data(bytes.data(), std::uint32_t(bytes.size()));
  // The null argument stands in the buffer's place. Without it there are no ranks and no texture
  // lists, which the expectations on texture values and released textures rely on.
  ZPrimMaterialsD3D materials(table, data, nullptr);

  EXPECT_STREQ(materials.GetLegacyMaterialName(3), "Harbour");
  EXPECT_EQ(materials.GetLegacyMaterialName(4), nullptr);
  // Ids start at 1 while the table's array starts at 0, so id 1 is entry 0 and id 0 names nothing.
  EXPECT_EQ(materials.GetLegacyMaterial(1), &table.Materials()[0]);
  EXPECT_EQ(materials.GetLegacyMaterial(0), nullptr);
  EXPECT_EQ(materials.GetMeshRecordLayout(1), ZMeshRecordLayout::kSubMeshes);
  EXPECT_EQ(materials.GetMeshRecordLayout(2), ZMeshRecordLayout::kScatter);
  EXPECT_EQ(materials.GetMeshRecordLayout(3), ZMeshRecordLayout::kWater);
  // Id 9 is past the three materials and gets the sub-mesh layout as a fallback, not an error.
  EXPECT_EQ(materials.GetMeshRecordLayout(9), ZMeshRecordLayout::kSubMeshes);
  EXPECT_EQ(materials.GetMaterialTextureValue(1), 0u);  // no buffer: no ranks

  materials.RaiseMaterialUse(1);
  materials.RaiseMaterialUse(1);
  materials.LowerMaterialUse(1);
  EXPECT_EQ(materials.GetUseCount(1), 1u);
  materials.LowerMaterialUse(1);
  materials.LowerMaterialUse(1);  // stays at 0
  materials.LowerMaterialUse(2);  // never raised
  EXPECT_EQ(materials.GetUseCount(1), 0u);
  EXPECT_TRUE(materials.ReleasedTextures().empty());  // no buffer lists textures
}

// A scene loaded again after one of its models was released: compaction lowers the model's
// material uses, and a material whose last use goes has its textures released. The test class
// makes no mesh accessor, so the mesh's blocks stay (the log says so) while the model goes.
TEST(ZPrimMaterialsD3DTest, RenderModuleCompactsThroughItsMaterials) {
  ZMaterialDataWriter mw;
  mw.AddClass({"TestMaterial", MatClassRoot("Test", {MatSubClass("Plain", "Mesh", "Standard")})});
  for (auto [key, texture] : {std::pair{20u, 7u}, std::pair{10u, 9u}}) {
    // Ids follow the order of adding: id 1 has key 20 and texture 7, id 2 has key 10 and texture
    // 9. Both also carry a disabled binder of texture 8.
    ZMaterialDataWriter::MaterialDesc m;
    m.sortKey = key;
    m.root = MatMaterialRoot("M", {MatDef("TEXT", {MatText("NAME", "d"), MatUInt("TXID", {texture})}),
                                   MatList("TEXT", {MatUInt("ENAB", {0}), MatText("NAME", "x"), MatUInt("TXID", {8})})});
    mw.AddMaterial(m);
  }
  const std::vector<std::uint8_t> mat = mw.Write();

  ZPrimDataWriter w;
  ZPrimDataWriter::MeshDesc mesh;
  mesh.materialId = 1;
  mesh.vertexCount = 3;
  mesh.vertices.assign(3 * 40, 0);
  mesh.indices = {0, 1, 2};
  ZPrimDataWriter::ModelDesc kept, released;
  kept.subPrims = {w.AddMesh(mesh)};
  // The same description is written again with only the material changed, so each model owns a
  // mesh of its own material.
  mesh.materialId = 2;
  const PrimRef second = w.AddMesh(mesh);
  released.subPrims = {second};
  const PrimRef keptModel = w.AddModel(kept), releasedModel = w.AddModel(released);
  const std::vector<std::uint8_t> prm = w.Write();

  ZRenderWintelD3DDll module;
  // The lambda returns void because the ASSERT macros leave their function with a plain return.
  auto load = [&] {
    std::string error;
    ASSERT_TRUE(module.LoadMaterials(mat.data(), mat.size(), mat.size(), error, {})) << error;
    module.BeginPrimitives();
    const std::size_t used = module.PreparePrimitives(prm.data(), prm.size());
    ASSERT_GT(used, 0u);
    module.FinishPrimitives(used + primdata::kDynamicReserve);
  };
  load();
  ZPrimMaterialsD3D& materials = module.PrimMaterials();
  EXPECT_EQ(materials.GetUseCount(2), 1u);
  // The lower sort key comes first in the draw order.
  EXPECT_EQ(materials.GetMaterialTextureValue(2), 0u);
  EXPECT_EQ(materials.GetMaterialTextureValue(1), 1u);
  // The release comes before the second load, since it is that load's compaction which drops the
  // model and lowers the use of material 2 from 1 to 0.
  module.Prims().ReleaseHandle(releasedModel);
  load();
  // Only texture 9 is listed: texture 7 belongs to material 1, still used by the kept model, and
  // texture 8 is on a disabled binder.
  EXPECT_EQ(materials.ReleasedTextures(), (std::vector<std::int32_t>{9}));
  EXPECT_EQ(materials.GetUseCount(1), 1u);
  EXPECT_EQ(module.Prims().Resolve(releasedModel), nullptr);
  EXPECT_NE(module.Prims().Resolve(second), nullptr);
  EXPECT_NE(module.Prims().Resolve(keptModel), nullptr);
  // Releasing the scene also empties the list left by the last compaction.
  module.ReleaseScene();
  EXPECT_TRUE(materials.ReleasedTextures().empty());
}

}  // namespace
}  // namespace vq
