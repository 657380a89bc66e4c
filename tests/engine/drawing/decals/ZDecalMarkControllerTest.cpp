// The decal controller over a small scene: walls (a model of one square mesh facing -z) on
// records of the geom buffer, a collision world that answers the geoms the test names, and
// the Standard mesh accessors of the prim data.
#include "engine/drawing/decals/ZDecalMarkController.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "common/basic/ZByteOrder.h"
#include "engine/drawing/_wintel/renderd3d/ZD3DSharedResources.h"
#include "engine/drawing/_wintel/renderd3d/decals/ZDecalControlD3D.h"
#include "engine/drawing/_wintel/renderd3d/primaccess/ZPrimAccessMaterialsD3D.h"
#include "engine/drawing/_wintel/renderd3d/primaccess/ZPrimAccessMeshD3D.h"
#include "engine/drawing/entry/ZRenderEntryGeom.h"
#include "engine/drawing/prim/ZPrimControlWintel.h"
#include "engine/drawing/prim/ZPrimDataWriter.h"
#include "engine/drawing/prim/ZPrimRefs.h"
#include "engine/geomsbase/classes/ZSceneGeomClasses.h"
#include "engine/geomsbase/services/ZCollisionBase.h"
#include "engine/system/interface/ZSysInterface.h"
#include "engine/system/modules/ZPrimAccess.h"
#include "tests/engine/geomsbase/SceneTestFixtures.h"

namespace vq {
namespace {

constexpr std::uint16_t kStandard = 1;
const float kDecalRect[4] = {0, 0, 0, 0};

// Answers every box query with the geoms it is given, and keeps the last box's half size.
class NamedGeomsWorld final : public ZCollisionBase {
 public:
  std::vector<ZGEOMREF> geoms;
  ZVec3 lastHalfSize{0, 0, 0};
  int FindObjectsInBox(ZGEOMREF* out, int capacity, int, const ZMat3&, const ZVec3&, const ZVec3& halfSize,
                       std::uint32_t, bool, bool, bool) override {
    lastHalfSize = halfSize;
    int n = 0;
    for (ZGEOMREF g : geoms)
      if (n < capacity) out[n++] = g;
    return n;
  }
};

struct ChangeCounter final : IDecalEntryHost {
  int changes = 0;
  void MarkDecalsChanged(ZBaseGeom*) override { ++changes; }
};

// A Standard mesh of 40-byte vertices with these positions and indices.
ZPrimDataWriter::MeshDesc Mesh(const std::vector<ZVec3>& positions, std::vector<std::uint16_t> indices,
                               std::uint32_t decalFlags) {
  ZPrimDataWriter::MeshDesc desc;
  desc.materialId = kStandard;
  desc.vertexStride = kLayoutStandard.size;
  desc.recordSize = kLayoutStandard.headerSize;
  desc.vertexCount = std::uint32_t(positions.size());
  desc.vertices.assign(positions.size() * kLayoutStandard.size, 0);
  for (std::size_t i = 0; i < positions.size(); ++i)
    std::memcpy(desc.vertices.data() + i * kLayoutStandard.size, &positions[i].x, 12);
  desc.indices = std::move(indices);
  desc.decalFlags = decalFlags;
  return desc;
}

class DecalControllerTest : public test::SceneTest {
 protected:
  DecalControllerTest() : SceneTest(Sizes()) {
    m_Materials.Set(kStandard, ZPrimAccessMaterialsD3D::KindOf("Standard", 8, 0));
    SetPrimAccessMaterials(&m_Materials);
    m_pPrevious = SetCollisionWorld(&world);
    ZPrimDataWriter writer;
    const PrimRef wall = writer.AddMesh(
        Mesh({{-50, -50, 0}, {50, -50, 0}, {50, 50, 0}, {-50, 50, 0}}, {0, 1, 2, 0, 2, 3}, 2));
    const PrimRef unmarked = writer.AddMesh(Mesh({{-50, -50, 0}, {50, -50, 0}, {50, 50, 0}}, {0, 1, 2}, 0));
    ZPrimDataWriter::ModelDesc model;
    model.subPrims = {wall};
    wallModel = writer.AddModel(model);
    model.subPrims = {unmarked};
    plainModel = writer.AddModel(model);
    decalPrim = writer.AddMesh(Mesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {0, 1, 2}, 0));
    const std::vector<std::uint8_t> file = writer.Write();
    EXPECT_TRUE(m_Prims.InstallPrimData(file, file.size() + primdata::kDynamicReserve));
    controller.SetHost(&host);
  }
  ~DecalControllerTest() override {
    controller.ForgetAll();
    SetCollisionWorld(m_pPrevious);
    SetPrimAccessMaterials(nullptr);
  }
  static test::SceneSizes Sizes() {
    test::SceneSizes s;
    s.recordBytes = 64 * kBaseGeomStride;
    s.geomBytes = 1u << 18;
    return s;
  }

  ZBaseGeom* Wall(const char* name, PrimRef model = 0) {
    ZBaseGeom* record = MakeGeomOf(geomclass::ZSTDOBJ.classConstant, name)->GetBaseGeom();
    record->m_RenderPrim = model ? model : wallModel;
    world.geoms.push_back(record->GetRef());
    return record;
  }
  // A decal shot along +z, hitting the wall (plane z = 0) half a unit in front of it.
  ZDecalMarkController::Decal* Shoot(float x, float y, float size = 2.0f, float radius = 2.0f) {
    return controller.AddDecal(ZVec3{x, y, -0.5f}, ZVec3{0, 0, 1}, decalPrim, radius, size, kDecalRect, false, 0.0f);
  }
  static bool HasDecals(const ZBaseGeom* record) { return (record->GetFlags() & entryrecord::kHasDecals) != 0; }
  // The area and vertex colours of a decal mesh.
  static float Area(ZPrimAccessMesh& mesh) {
    mesh.Lock(ZPrimAccess::kLockRead);
    std::vector<float> corners(9 * std::size_t(mesh.GetTriangleCount()));
    mesh.GetTrianglePositions(0, mesh.GetTriangleCount(), corners.data());
    mesh.Unlock();
    float area = 0.0f;
    for (std::size_t t = 0; t < corners.size(); t += 9) {
      const ZVec3 a{corners[t], corners[t + 1], corners[t + 2]};
      const ZVec3 b{corners[t + 3], corners[t + 4], corners[t + 5]};
      const ZVec3 c{corners[t + 6], corners[t + 7], corners[t + 8]};
      ZVec3 ab, ac, n;
      ZVec3::Sub(ab, b, a);
      ZVec3::Sub(ac, c, a);
      ZVec3::Cross(n, ab, ac);
      area += 0.5f * ZVec3::Length(n);
    }
    return area;
  }

  NamedGeomsWorld world;
  ChangeCounter host;
  ZDecalMarkController controller;
  PrimRef wallModel = 0, plainModel = 0, decalPrim = 0;

 private:
  ZPrimAccessMaterialsD3D m_Materials;
  ZPrimControlWintel m_Prims;
  ZCollisionBase* m_pPrevious = nullptr;
};

TEST_F(DecalControllerTest, ADecalIsCutOntoTheWallAtTheNextFrame) {
  ZBaseGeom* wall = Wall("wall");
  ZDecalMarkController::Decal* decal = Shoot(10.0f, 0.0f);
  ASSERT_NE(decal, nullptr);
  EXPECT_EQ(ZDecalMarkController::LinkCount(decal), 0) << "no mesh before the frame";
  controller.ProcessFrame();
  ASSERT_EQ(ZDecalMarkController::LinkCount(decal), 1);
  EXPECT_TRUE(HasDecals(wall));
  EXPECT_GT(host.changes, 0);
  PrimRef prims[4] = {};
  ASSERT_EQ(controller.ListGeomDecalPrims(wall, prims, 4), 1);
  EXPECT_EQ(prims[0], decal->firstLink->mesh->GetPrim());
  EXPECT_NEAR(Area(*decal->firstLink->mesh), 16.0f, 1e-3f);
  EXPECT_TRUE(decal->firstLink->mesh->IsEditable());
}

// Radius and size below 1 search a box of half size 1 and cut a square of half side 1; a
// geom whose meshes take no decals gets none.
TEST_F(DecalControllerTest, SmallDecalsAreCutAtHalfSideOne) {
  Wall("wall");
  ZBaseGeom* plain = Wall("plain", plainModel);
  ZDecalMarkController::Decal* decal = Shoot(0.0f, 0.0f, 0.25f, 0.5f);
  controller.ProcessFrame();
  EXPECT_EQ(world.lastHalfSize.x, 1.0f);
  EXPECT_EQ(world.lastHalfSize.z, 1.0f);
  ASSERT_EQ(ZDecalMarkController::LinkCount(decal), 1);
  EXPECT_NEAR(Area(*decal->firstLink->mesh), 4.0f, 1e-3f);
  EXPECT_FALSE(HasDecals(plain));
}

TEST_F(DecalControllerTest, ADecalTakesTheFirstEightGeomsFound) {
  std::vector<ZBaseGeom*> walls;
  const char* names[9] = {"w0", "w1", "w2", "w3", "w4", "w5", "w6", "w7", "w8"};
  for (const char* name : names) walls.push_back(Wall(name));
  ZDecalMarkController::Decal* decal = Shoot(0.0f, 0.0f);
  controller.ProcessFrame();
  EXPECT_EQ(ZDecalMarkController::LinkCount(decal), 8);
  for (int i = 0; i < 8; ++i) EXPECT_TRUE(HasDecals(walls[std::size_t(i)])) << i;
  EXPECT_FALSE(HasDecals(walls[8]));
  EXPECT_EQ(controller.GetLinkCount(), 8);
}

TEST_F(DecalControllerTest, The129thDecalIsRefusedUntilOneIsRemoved) {
  std::vector<ZDecalMarkController::Decal*> decals;
  for (int i = 0; i < ZDecalMarkController::kDecals; ++i) decals.push_back(Shoot(0, 0));
  for (ZDecalMarkController::Decal* d : decals) ASSERT_NE(d, nullptr);
  EXPECT_EQ(Shoot(0, 0), nullptr);
  controller.QueueRemoval(decals[5]);
  controller.QueueRemoval(decals[5]);  // queued once
  controller.ProcessFrame();
  EXPECT_EQ(controller.GetDecalCount(), ZDecalMarkController::kDecals - 1);
  EXPECT_EQ(Shoot(0, 0), decals[5]) << "the freed record is taken again";
  EXPECT_EQ(Shoot(0, 0), nullptr);
}

TEST_F(DecalControllerTest, AFullLinkPoolRefusesTheLink) {
  ZBaseGeom* wall = Wall("wall");
  ZDecalMarkController::Decal* decal = Shoot(0, 0);
  PrimRef templ = decalPrim;
  ZPrimAccessMesh* source = static_cast<ZPrimAccessMesh*>(CreatePrimAccess(&templ));
  ASSERT_NE(source, nullptr);
  for (int i = 0; i < ZDecalMarkController::kLinks; ++i)
    ASSERT_TRUE(controller.LinkDecalMesh(decal, wall, source->CreateEditableCopy(1, 3))) << i;
  ZPrimAccessMesh* extra = source->CreateEditableCopy(1, 3);
  EXPECT_FALSE(controller.LinkDecalMesh(decal, wall, extra));
  extra->Release();
  source->Release();
  EXPECT_EQ(controller.ListGeomDecalPrims(wall, std::vector<PrimRef>(300).data(), 300), 256);
}

// Taking a geom's decals away keeps the decal; removing the decal afterwards frees what is
// left once (the sanitizer build catches a second free).
TEST_F(DecalControllerTest, RemovingAGeomsDecalsKeepsTheDecalOnTheOthers) {
  ZBaseGeom* left = Wall("left");
  ZBaseGeom* right = Wall("right");
  ZDecalMarkController::Decal* decal = Shoot(0, 0);
  controller.ProcessFrame();
  ASSERT_EQ(ZDecalMarkController::LinkCount(decal), 2);

  controller.RemoveGeomDecals(left);
  EXPECT_FALSE(HasDecals(left));
  EXPECT_TRUE(HasDecals(right));
  EXPECT_EQ(ZDecalMarkController::LinkCount(decal), 1);
  EXPECT_EQ(decal->firstLink->record, right);
  EXPECT_EQ(controller.GetDecalCount(), 1);
  PrimRef none[2];
  EXPECT_EQ(controller.ListGeomDecalPrims(left, none, 2), 0);

  controller.QueueRemoval(decal);
  controller.ProcessFrame();
  EXPECT_EQ(controller.GetDecalCount(), 0);
  EXPECT_EQ(controller.GetLinkCount(), 0);
  EXPECT_FALSE(HasDecals(right));
}

// The scene's entries go before its records (ForgetAll lets go of every link without touching a
// record); a record that had decals then loses its entry, and with it its has-decals flag, with
// nothing left to free.
TEST_F(DecalControllerTest, ARecordWhoseLinksWereForgottenLosesItsFlagWhenItsEntryGoes) {
  ZBaseGeom* wall = Wall("wall");
  Shoot(0, 0);
  controller.ProcessFrame();
  ASSERT_TRUE(HasDecals(wall));
  controller.ForgetAll();
  EXPECT_EQ(controller.GetLinkCount(), 0);
  EXPECT_TRUE(HasDecals(wall)) << "the record is not touched";
  controller.RemoveGeomDecals(wall);
  EXPECT_FALSE(HasDecals(wall));
  PrimRef none[1];
  EXPECT_EQ(controller.ListGeomDecalPrims(wall, none, 1), 0);
}

TEST_F(DecalControllerTest, AFadeSetsTheAlphaOfEveryVertex) {
  Wall("wall");
  ZDecalMarkController::Decal* decal = Shoot(0, 0);
  controller.ProcessFrame();
  ASSERT_EQ(ZDecalMarkController::LinkCount(decal), 1);
  ZPrimAccessMesh& mesh = *decal->firstLink->mesh;
  struct Case {
    float fade;
    std::uint32_t alpha;
  };
  // Past its end a decal stays gone; before its start it is fully shown.
  const Case cases[] = {{0.0f, 255}, {0.25f, 191}, {1.0f, 0}, {1.5f, 0}, {-0.5f, 255}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fade);
    controller.SetDecalFade(decal, c.fade);
    std::vector<std::uint32_t> colours(std::size_t(mesh.GetVertexCount()));
    mesh.Lock(ZPrimAccess::kLockRead);
    mesh.GetColours(0, mesh.GetVertexCount(), colours.data());
    mesh.Unlock();
    for (std::uint32_t colour : colours) EXPECT_EQ(colour, (c.alpha << 24) | 0xFFFFFFu);
  }
}

struct CallbackLog {
  int calls = 0;
  std::uint32_t links = 0;
  std::uintptr_t values[2] = {};
};

void RecordCallback(ZDecalMarkController::ZCallbackLinks& links, std::uintptr_t a, std::uintptr_t b) {
  auto* log = reinterpret_cast<CallbackLog*>(a);
  ++log->calls;
  log->links = links.count;
  log->values[0] = a;
  log->values[1] = b;
}

TEST_F(DecalControllerTest, ACallbackRunsOnceWithTheDecalsMeshes) {
  Wall("a");
  Wall("b");
  CallbackLog log;
  ZDecalMarkController::Decal* decal = Shoot(0, 0);
  controller.SetCallback(decal, &RecordCallback, reinterpret_cast<std::uintptr_t>(&log), 77);
  controller.ProcessFrame();
  controller.ProcessFrame();
  EXPECT_EQ(log.calls, 1);
  EXPECT_EQ(log.links, 2u);
  EXPECT_EQ(log.values[1], 77u);
}

// A record the scene deleted is let go of without being touched; its decal stays.
TEST_F(DecalControllerTest, LinksOfDeletedRecordsAreLetGo) {
  ZBaseGeom* gone = Wall("gone");
  ZBaseGeom* kept = Wall("kept");
  ZDecalMarkController::Decal* decal = Shoot(0, 0);
  controller.ProcessFrame();
  static ZBaseGeom* s_Gone;
  s_Gone = gone;
  controller.ForgetDeadRecords([](const ZBaseGeom* record) { return record != s_Gone; });
  EXPECT_EQ(ZDecalMarkController::LinkCount(decal), 1);
  EXPECT_EQ(decal->firstLink->record, kept);
  EXPECT_TRUE(HasDecals(gone)) << "the record is not touched";
  EXPECT_EQ(controller.GetLinkCount(), 1);
}

}  // namespace
}  // namespace vq

namespace vq {
namespace {

// The module's decal control over the Direct3D draw object's controller: a projection onto a
// wall's triangle becomes a decal on the wall; its handle names that decal only, never the
// one that takes its slot later.
TEST_F(DecalControllerTest, TheModulesHandlesNameTheirDecalOnly) {
  ZSysInterface sys(nullptr);
  ZD3DSharedResources* shared = ZD3DSharedResources::CreateSharedResources();
  ZDecalMarkController& decals = shared->Draw().GetDecals();
  ZBaseGeom* wall = Wall("wall");
  ZDecalControlD3D control;
  ZDecalProjection p;
  p.hitGeom = wall->GetRef();
  p.point = ZVec3{0, 0, 0};
  p.corners[0] = ZVec3{-50, -50, 0};
  p.corners[1] = ZVec3{50, -50, 0};
  p.corners[2] = ZVec3{50, 50, 0};
  p.width = p.height = 4.0f;
  EXPECT_EQ(control.ProjectDecal(p), 0u) << "no decal material";
  p.classMaterial = std::int32_t(decalPrim);
  const std::uint32_t first = control.ProjectDecal(p);
  ASSERT_NE(first, 0u);
  decals.ProcessFrame();
  ASSERT_NE(decals.GetNewest(), nullptr);
  ASSERT_EQ(ZDecalMarkController::LinkCount(decals.GetNewest()), 1);
  EXPECT_NEAR(Area(*decals.GetNewest()->firstLink->mesh), 16.0f, 1e-3f);

  control.ReleaseDecal(first);
  decals.ProcessFrame();
  EXPECT_EQ(decals.GetDecalCount(), 0);
  const std::uint32_t second = control.ProjectDecal(p);
  ASSERT_NE(second, 0u);
  EXPECT_NE(second, first);
  control.ReleaseDecal(first);  // stale: the new decal stays
  decals.ProcessFrame();
  EXPECT_EQ(decals.GetDecalCount(), 1);
  decals.ForgetAll();
  ZD3DSharedResources::DestroySharedResources();
}

}  // namespace
}  // namespace vq
