#include "engine/drawing/_wintel/renderd3d/ZPhysicsMeshSourceD3D.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/geomsbase/classes/ZSceneGeomClasses.h"
#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/system/modules/ZPrimAccess.h"
#include "tests/engine/drawing/_wintel/renderd3d/MeshPrimsTestSupport.h"
#include "tests/engine/geomsbase/SceneTestFixtures.h"

namespace vq {
namespace {

using Rig = test::MeshPrimsRig;

using test::MeshPositions;

// A model's meshes are its sub-prims, a lone mesh is one; each is read through its material's
// accessor with its header flags, and what is not there is none.
TEST(ZPhysicsMeshSourceD3DTest, MeshesOfModelsAndLoneMeshesAreCountedFlaggedAndRead) {
  Rig rig;
  EXPECT_EQ(GetPhysicsMeshSource(), &rig.source);
  Rig::Mesh unknownMaterial = Rig::Box({0, 0, 0}, {1, 1, 1});
  unknownMaterial.materialId = 9;
  const auto models = rig.Install({{Rig::Box({0, 0, 0}, {2, 3, 4}), Rig::Box({10, 0, 0}, {1, 1, 1}, kMeshFlagHidden)},
                                   {unknownMaterial}});
  IPhysicsMeshSource& source = rig.source;
  const PrimRef model = models[0];
  const PrimRef second = rig.prims.GetChainElement(model, 1);
  EXPECT_EQ(source.GetMeshCount(model), 2);
  EXPECT_EQ(source.GetMeshCount(second), 1);
  EXPECT_EQ(source.GetMeshCount(0), 0);
  EXPECT_EQ(source.GetMeshFlags(model, 0), 0u);
  EXPECT_EQ(source.GetMeshFlags(model, 1), kMeshFlagHidden);
  EXPECT_EQ(source.GetMeshFlags(second, 0), kMeshFlagHidden);
  for (int index : {-1, 2}) {
    EXPECT_EQ(source.GetMeshFlags(model, index), 0u) << index;
    EXPECT_EQ(source.OpenMesh(model, index), nullptr) << index;
  }
  EXPECT_EQ(source.OpenMesh(models[1], 0), nullptr) << "a material that makes no accessor";

  const std::vector<ZVec3> expected = Rig::Box({10, 0, 0}, {1, 1, 1}).positions;
  for (ZPrimAccessMesh* mesh : {source.OpenMesh(model, 1), source.OpenMesh(second, 0)}) {
    ASSERT_NE(mesh, nullptr);
    EXPECT_FALSE(mesh->IsEditable());
    const std::vector<ZVec3> read = MeshPositions(mesh);
    mesh->Release();
    ASSERT_EQ(read.size(), expected.size());
    for (std::size_t i = 0; i < read.size(); ++i) EXPECT_TRUE(ZVec3::Equals(read[i], expected[i])) << i;
  }
}

// A model whose count names more sub-prims than its list holds has only those its list holds.
TEST(ZPhysicsMeshSourceD3DTest, AModelsCountIsCutToItsListOfSubPrims) {
  Rig rig;
  const auto models = rig.Install({{Rig::Box({0, 0, 0}, {1, 1, 1})}});
  std::uint32_t size = 0;
  std::uint8_t* record = rig.prims.GetPrimData(models[0], size);
  ASSERT_NE(record, nullptr);
  ASSERT_GE(size, primdata::model::kSubPrimCount + 4);
  record[primdata::model::kSubPrimCount] = 200;
  EXPECT_EQ(rig.source.GetMeshCount(models[0]), 1);
  EXPECT_EQ(rig.source.OpenMesh(models[0], 1), nullptr);
}

// A record that no table draws, or that a table draws from the shared prims, has no drawn mesh
// to write.
class PhysicsMeshSourceSceneTest : public test::SceneTest {};

TEST_F(PhysicsMeshSourceSceneTest, ARecordWithoutADeformingEntryHasNoDrawnMesh) {
  Rig rig;
  const auto models = rig.Install({{Rig::Box({0, 0, 0}, {1, 1, 1})}});
  ZBaseGeom* record = MakeGeomOf(geomclass::ZSTDOBJ.classConstant, "Plain")->GetBaseGeom();
  record->m_RenderPrim = models[0];
  EXPECT_EQ(rig.source.GetDrawnMesh(*record, 0), nullptr);
  record->m_RenderEntry = 7;  // an index no table the source searches has
  EXPECT_EQ(rig.source.GetDrawnMesh(*record, 0), nullptr);
  record->m_RenderEntry = 0;
}

}  // namespace
}  // namespace vq
