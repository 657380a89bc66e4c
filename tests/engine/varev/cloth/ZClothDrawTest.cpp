// Cloth drawn through the renderer's deforming entry: the entry steps the cloth before each draw
// and the cloth's positions and normals land in the editable copy of its mesh that is drawn.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/drawing/_wintel/renderd3d/ZRenderEntryD3D.h"
#include "engine/drawing/_wintel/renderd3d/primaccess/ZPrimAccessMaterialsD3D.h"
#include "engine/drawing/_wintel/renderd3d/primaccess/ZPrimAccessMeshD3D.h"
#include "engine/drawing/prim/ZPrimControlWintel.h"
#include "engine/drawing/prim/ZPrimDataWriter.h"
#include "tests/engine/drawing/entry/EntryTestSupport.h"
#include "tests/engine/varev/cloth/ClothTestSupport.h"

namespace vq::test {
namespace {

constexpr int kDrawNx = 5, kDrawNz = 5;
constexpr float kDrawSpacing = 10.0f;

// The base constructor has already made the scene, root and clock, so this fixture adds what
// drawing needs: registered entry classes, a material, and installed prims. The tests step no
// cloth themselves; they go through a render entry.
class ClothDrawTest : public ClothTest {
 protected:
  ClothDrawTest() {
    RegisterRenderEntriesD3D();
    // Id 1 is the id InstallSheetModel gives its mesh, so the two have to change together.
    materials.Set(1, ZPrimAccessMaterialsD3D::KindOf("Standard", 8, 0));
    SetPrimAccessMaterials(&materials);
  }
  ~ClothDrawTest() override {
    // The entries go first, while the prims and materials they were built from still exist.
    // Members are destroyed only after this body has run.
    table.ReleaseAllEntries();
    SetPrimAccessMaterials(nullptr);
  }

  // The installed prims: a model of one mesh with a vertex per particle of the sheet.
  PrimRef InstallSheetModel(const ZClothDataDesc& sheet) {
    // Vertex i is written from rest position i, so particles and vertices share one index and the
    // test can compare them without a map.
    ZPrimDataWriter writer;
    ZPrimDataWriter::MeshDesc mesh;
    mesh.materialId = 1;
    mesh.vertexStride = kLayoutStandard.size;
    mesh.recordSize = kLayoutStandard.headerSize;
    mesh.vertexCount = std::uint32_t(sheet.rest.size());
    // The vertex bytes start as zero and only the 12 position bytes are filled in. Unit normals
    // read back later therefore cannot come from the installed mesh.
    mesh.vertices.assign(sheet.rest.size() * kLayoutStandard.size, 0);
    for (std::size_t i = 0; i < sheet.rest.size(); ++i)
      std::memcpy(&mesh.vertices[i * kLayoutStandard.size], &sheet.rest[i].x, 12);
    mesh.indices = sheet.triangles;
    ZPrimDataWriter::ModelDesc model;
    model.subPrims = {writer.AddMesh(mesh)};
    const PrimRef ref = writer.AddModel(model);
    const std::vector<std::uint8_t> file = writer.Write();
    // A failed install is only an EXPECT because ASSERT needs a function that returns void.
    EXPECT_TRUE(prims.InstallPrimData(file, file.size() + primdata::kDynamicReserve));
    return ref;
  }

  ZPrimAccessMaterialsD3D materials;
  ZPrimControlWintel prims;
  TestEntryTable table;
};

TEST_F(ClothDrawTest, DrawnSheetHangsInTheMeshThatIsDrawn) {
  const ZClothDataDesc sheet = MakeClothSheet(kDrawNx, kDrawNz, kDrawSpacing);
  std::vector<std::uint8_t> block = WriteClothData(sheet);
  // The box spans x -10 to 50 and z -2 to 2. It holds the five particles at z = 0 and misses the
  // next row at z = 10.
  TestGeom* pin = MakeBox(ZVec3{20.0f, 0.0f, 0.0f}, ZVec3{30.0f, 5.0f, 2.0f}, "pin");
  ZCloth* cloth = MakeCloth(block, {Ref(pin)});
  cloth->m_pBaseGeom->m_RenderPrim = InstallSheetModel(sheet);

  ZRenderEntry* entry = table.GetOrCreateEntry(cloth->m_pBaseGeom, nullptr);
  ASSERT_NE(entry, nullptr);
  // The kind is checked before the static_cast below, which would not notice an entry of another
  // class.
  ASSERT_EQ(entry->GetKind(), kRenderEntryDeformer);
  const auto& copies = static_cast<ZRenderEntryDeformerD3D*>(entry)->GetMeshCopies();
  ASSERT_EQ(copies.size(), 1u);
  ZPrimAccessMesh* mesh = copies[0];
  ASSERT_NE(mesh, nullptr);
  for (int frame = 0; frame < 150; ++frame) {
    // Scene time has to advance before each Update, as a cloth ignores a second call at the same
    // time.
    SetTime(scene->now + 41, 41);
    entry->Update();
  }
  const std::vector<ZVec3> particles = cloth->GetPositions();
  ASSERT_EQ(particles.size(), std::size_t(kDrawNx * kDrawNz));
  std::vector<ZVec3> positions(particles.size()), normals(particles.size());
  mesh->Lock(ZPrimAccess::kLockRead);
  mesh->GetPositions(0, int(positions.size()), &positions[0].x);
  mesh->GetNormals(0, int(normals.size()), &normals[0].x);
  mesh->Unlock();
  for (std::size_t i = 0; i < particles.size(); ++i) {
    EXPECT_TRUE(ZVec3::Equals(positions[i], particles[i])) << i;
    EXPECT_NEAR(ZVec3::Length(normals[i]), 1.0f, 0.02f) << i;
  }
  // Vertices 0 to 4 are the pinned edge and 20 to 24 the free one. The sheet is 4 x 10 = 40 units
  // deep, so hanging below -30 leaves room for some sway.
  for (int x = 0; x < kDrawNx; ++x) EXPECT_NEAR(positions[std::size_t(x)].y, 0.0f, 0.2f) << x;
  for (int x = 0; x < kDrawNx; ++x)
    EXPECT_LT(positions[std::size_t((kDrawNz - 1) * kDrawNx + x)].y, -30.0f) << x;
}

}  // namespace
}  // namespace vq::test
