/*
 * Exercises how render entries are created by the registered factories and what they do with their
 * geoms, meshes and lights from frame to frame. The fixture sets up a scene with a room as root,
 * makes records with a chosen class and prim, and asks either the entry table or the factories
 * directly for an entry. The tests then drive the entry through PrepareItems, Update and EndFrame,
 * and read back what the test geom, the table and the instances logged. Entries have to go before
 * the room and the prims they refer to.
 */
#include "engine/drawing/_wintel/renderd3d/ZRenderEntryD3D.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/drawing/entry/ZRenderEntryFactory.h"
#include "engine/drawing/entry/ZRenderEntryLists.h"
#include "engine/geomsbase/classes/ZSceneGeomClasses.h"
#include "engine/geomsbase/groups/ZROOM.h"
#include "engine/geomsbase/lights/ZLIGHTKinds.h"
#include "engine/geomsextend/animation/linked/ZLNKOBJ.h"
#include "engine/geomsbase/services/ZGeomDeformer.h"
#include "engine/drawing/_wintel/renderd3d/primaccess/ZPrimAccessMaterialsD3D.h"
#include "engine/drawing/_wintel/renderd3d/primaccess/ZPrimAccessMeshD3D.h"
#include "engine/drawing/prim/ZPrimControlWintel.h"
#include "engine/drawing/prim/ZPrimDataWriter.h"
#include "engine/drawing/prim/ZPrimRefs.h"
#include "engine/drawing/entry/ZRenderEntryPrims.h"
#include "tests/engine/drawing/entry/EntryTestSupport.h"
#include "tests/engine/geomsbase/SceneTestFixtures.h"

namespace vq {
namespace {

// A standard object that moves its own mesh and records what the deforming entry asks of it.
class DeformingGeom : public ZSTDOBJ, public IGeomDeformer {
  VQ_GEOM_CLASS(DeformingGeom)

 public:
  // Used both for the registration below and by Record() to create the geom, so the two have to
  // agree.
  static constexpr std::int32_t kConstant = 0x7E2000F6;
  void Simulate(const ZMat3& rotation, const ZVec3& position) override {
    (void)rotation;
    simulatedAt.push_back(position);
  }
  // Lifts every vertex of every editable mesh by one unit.
  void UpdateRenderMeshes(ZPrimAccessMesh* const* meshes, int count) override {
    // Logged before any slot is examined, so the count covers null and non-editable slots too.
    meshCounts.push_back(count);
    for (int m = 0; m < count; ++m) {
      ZPrimAccessMesh* mesh = meshes[m];
      // A slot may be null or hold a mesh that can't be written; both are passed over and the
      // other meshes are still lifted.
      if (!mesh || !mesh->IsEditable()) continue;
      // Three floats per vertex, packed as x, y, z; a mesh of 3 vertices gives 9 floats.
      std::vector<float> p(3 * std::size_t(mesh->GetVertexCount()));
      mesh->Lock(ZPrimAccess::kLockWrite);
      mesh->GetPositions(0, mesh->GetVertexCount(), p.data());
      // Starts at 1 and steps by 3, so it touches just the y values: p[1], p[4] and p[7] for three
      // vertices. The change builds on the positions read back from the mesh, so repeated calls
      // add up.
      for (std::size_t i = 1; i < p.size(); i += 3) p[i] += 1.0f;
      mesh->SetPositions(0, mesh->GetVertexCount(), p.data());
      mesh->Unlock();
    }
  }
  std::vector<ZVec3> simulatedAt;
  std::vector<int> meshCounts;
};
// Constructed during static initialisation, which makes the class known under its constant before
// any test asks for a geom of it. The size and the create function must both belong to
// DeformingGeom.
ZGeomClassEntry s_DeformingGeom(DeformingGeom::kConstant,
                                ZGeomClassInfo("DeformingGeom", sizeof(DeformingGeom), "ZSTDOBJ",
                                               DeformingGeom::kConstant),
                                &CreateGeomOfClass<DeformingGeom>);

}  // namespace

ZGeomClassEntry& DeformingGeom::StaticClassEntry() { return s_DeformingGeom; }

namespace {

test::SceneSizes D3DEntryScene() {
  test::SceneSizes s;
  // Room for 256 records at the base stride. A test that creates many more geoms has to raise
  // this.
  s.recordBytes = 256 * kBaseGeomStride;
  s.geomBytes = 1u << 20;
  s.listBytes = 1u << 14;
  return s;
}

class RenderEntryD3DTest : public test::SceneTest {
 protected:
  RenderEntryD3DTest() : SceneTest(D3DEntryScene()) {
    // The factories must be registered before the first entry is requested, so this is done in the
    // constructor, ahead of every test body.
    RegisterRenderEntriesD3D();
    root = static_cast<ZROOM*>(MakeGeomOf(geomclass::ZROOM.classConstant, "ROOT"));
    scene->SetRootGeom(root);
  }
  ~RenderEntryD3DTest() override {
    // Entries refer to records, so they are released before the room is deleted. Doing it in the
    // destructor body also matters for the members: prims is declared after table and is therefore
    // destroyed first, and entries left in the table would outlive their prims.
    table.ReleaseAllEntries();
    ZGEOM::DeleteGeom(root);
  }
  // The prim is stored in the record before any entry is asked for, because the factories choose
  // by it. The new geom is not attached to the room; a test that needs it there calls AddChild
  // itself.
  ZBaseGeom* Record(std::int32_t cls, const char* name, PrimRef prim = 0) {
    ZBaseGeom* record = MakeGeomOf(cls, name)->GetBaseGeom();
    record->m_RenderPrim = prim;
    return record;
  }
  static test::TestEntryTable::Instance* InstanceOf(const ZRenderEntry* entry, int i) {
    // The cast is unchecked: it holds only for items whose instances were made by the test table,
    // and the index must be below GetItemCount().
    return static_cast<test::TestEntryTable::Instance*>(entry->GetItem(i)->m_pInstance);
  }

  test::TestEntryTable table;
  test::EntryPrims prims;
  ZROOM* root;
};

// The walk order and acceptance of the module's factories (the room factory of the framework
// first): which kind each request gets.
TEST_F(RenderEntryD3DTest, FactoriesAcceptTheirRequestsInWalkOrder) {
  const PrimRef plain = prims.AddModel({prims.AddMesh({})});
  // Differs from the plain model just in the flag 0x20, which is enough to turn an entry of the
  // same ZSTDOBJ class into a reflector.
  const PrimRef refractive = prims.AddModel({prims.AddMesh({})}, nullptr, 0x20);
  const PrimRef sprite = prims.AddSprite();
  ZBaseGeom* camera = Record(geomclass::ZCAMERA.classConstant, "camera");
  // These two serve as parents in the cases below. They come from the table, so they stay alive
  // through the loop and are released by the fixture.
  ZRenderEntry* cameraEntry = table.GetOrCreateEntry(camera, nullptr);
  ZBaseGeom* light = Record(ZOMNILIGHT::StaticClassEntry().classConstant, "light");
  ZRenderEntry* lightEntry = table.GetOrCreateEntry(light, nullptr);
  ASSERT_TRUE(cameraEntry && lightEntry);
  const struct {
    const char* name;
    ZRenderEntry* parent;
    std::int32_t cls;  // 0: no record
    PrimRef prim;      // the record's prim, or the key without a record
    int kind;          // -1: no factory accepts
  } cases[] = {
      {"plain object", nullptr, geomclass::ZSTDOBJ.classConstant, plain, kRenderEntryGeom},
      {"refractive object", nullptr, geomclass::ZSTDOBJ.classConstant, refractive, kRenderEntryReflector},
      {"environment sampler for the frame", nullptr, geomclass::ZEnvSampler.classConstant, 0, kRenderEntryEnvSampler},
      {"environment sampler for a camera", cameraEntry, geomclass::ZEnvSampler.classConstant, 0,
       kRenderEntryEnvSampler},
      {"environment sampler for a light: a plain geom", lightEntry, geomclass::ZEnvSampler.classConstant, 0,
       kRenderEntryGeom},
      {"sprite key", nullptr, 0, sprite, kRenderEntrySprite},
      {"model key", nullptr, 0, plain, kRenderEntryGeom},
      {"neither record nor key", nullptr, 0, 0, kRenderEntryGeom},
      {"camera", nullptr, geomclass::ZCAMERA.classConstant, 0, kRenderEntryCamera},
      {"room", nullptr, geomclass::ZROOM.classConstant, 0, kRenderEntryRoom},
      {"object that deforms its mesh", nullptr, DeformingGeom::kConstant, plain, kRenderEntryDeformer},
      {"linked object without skinning bits", nullptr, ZLNKOBJ::kClassConstant, plain, -1},
      {"refractive linked object", nullptr, ZLNKOBJ::kClassConstant, refractive, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ZBaseGeom* record = c.cls ? Record(c.cls, c.name, c.prim) : nullptr;
    // The key is filled in only when there is no record. "plain object" therefore passes key 0 and
    // the entry must take its prim from the record, while "sprite key" passes a null record and
    // the sprite as key. Both must end up with GetPrim() equal to the prim of the case.
    ZRenderEntry* entry = CreateRenderEntry(ZRenderEntryRequest{c.parent, record, record ? 0 : c.prim, &table});
    if (c.kind < 0) {
      EXPECT_EQ(entry, nullptr);
      continue;
    }
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->GetKind(), c.kind);
    EXPECT_EQ(entry->GetBaseGeom(), record);
    EXPECT_EQ(entry->GetPrim(), c.prim);
    // Made by CreateRenderEntry directly rather than through the table, so the test deletes it
    // itself.
    delete entry;
  }
}

// Each update steps the geom at its world transform before it is drawn, then hands it one mesh
// accessor slot per mesh of its model.
TEST_F(RenderEntryD3DTest, DeformerEntryStepsItsGeomAtEachUpdate) {
  const PrimRef model = prims.AddModel({prims.AddMesh({}), prims.AddMesh({})});
  ZBaseGeom* record = Record(DeformingGeom::kConstant, "sheet", model);
  ASSERT_TRUE(root->AddChild(record, 0));
  record->SetPosition(ZVec3{5.0f, 6.0f, 7.0f});
  auto* geom = static_cast<DeformingGeom*>(record->GetGeom());
  ZRenderEntry* entry = table.GetOrCreateEntry(record, nullptr);
  ASSERT_NE(entry, nullptr);
  ASSERT_EQ(entry->GetKind(), kRenderEntryDeformer);
  entry->Update();
  record->SetPosition(ZVec3{8.0f, 6.0f, 7.0f});
  entry->Update();
  ASSERT_EQ(geom->simulatedAt.size(), 2u);
  EXPECT_TRUE(ZVec3::Equals(geom->simulatedAt[0], ZVec3{5.0f, 6.0f, 7.0f}));
  EXPECT_TRUE(ZVec3::Equals(geom->simulatedAt[1], ZVec3{8.0f, 6.0f, 7.0f}));
  // One call for each of the two updates, both with two slots because the model has two meshes.
  EXPECT_EQ(geom->meshCounts, (std::vector<int>{2, 2}));
}

// With meshes whose material makes accessors, the entry draws a private model of editable
// copies, the geom writes into the copies (the shared mesh keeps its vertices), and the copies
// and their references go with the entry.
TEST_F(RenderEntryD3DTest, DeformerEntryDrawsEditableCopiesOfItsMeshes) {
  ZPrimAccessMaterialsD3D materials;
  materials.Set(1, ZPrimAccessMaterialsD3D::KindOf("Standard", 8, 0));
  // Hands over the address of a local object, so the pointer is set back to null at the end of the
  // test, before that object goes out of scope.
  SetPrimAccessMaterials(&materials);
  ZPrimDataWriter writer;
  ZPrimDataWriter::MeshDesc mesh;
  mesh.materialId = 1;
  mesh.vertexStride = kLayoutStandard.size;
  mesh.recordSize = kLayoutStandard.headerSize;
  mesh.vertexCount = 3;
  // All bytes are zero, so every vertex starts at y = 0 and any other height read later comes from
  // the geom's writes.
  mesh.vertices.assign(3 * kLayoutStandard.size, 0);
  mesh.indices = {0, 1, 2};
  const PrimRef meshRef = writer.AddMesh(mesh);
  ZPrimDataWriter::ModelDesc model;
  model.subPrims = {meshRef};
  const PrimRef modelRef = writer.AddModel(model);
  const std::vector<std::uint8_t> file = writer.Write();
  ZPrimControlWintel installed;
  ASSERT_TRUE(installed.InstallPrimData(file, file.size() + primdata::kDynamicReserve));
  // Counted after the install and before the entry exists, so the comparison at the end measures
  // what the entry itself took and gave back.
  const std::uint32_t refsBefore = DirectPrimRefCount();

  ZBaseGeom* record = Record(DeformingGeom::kConstant, "sheet", modelRef);
  ASSERT_TRUE(root->AddChild(record, 0));
  auto* entry = static_cast<ZRenderEntryDeformerD3D*>(table.GetOrCreateEntry(record, nullptr));
  ASSERT_NE(entry, nullptr);
  ASSERT_EQ(entry->GetMeshCopies().size(), 1u);
  ZPrimAccessMesh* copy = entry->GetMeshCopies()[0];
  ASSERT_NE(copy, nullptr);
  EXPECT_TRUE(copy->IsEditable());
  // The entry's prim is a model of its own, and the first reference in that model's list of sub
  // prims leads to the copy, not to the shared mesh.
  EXPECT_NE(entry->GetPrim(), modelRef);
  const ZEntryPrim drawn = ViewEntryPrim(entry->GetPrim());
  EXPECT_EQ(ViewEntryPrim(drawn.U32(primdata::model::kSubPrims)).U32(0), copy->GetPrim());

  // Two updates show that the lifts accumulate in the copy: y goes from 0 to 1 to 2. If the copy
  // were refilled from the shared mesh at each update, it would stay at 1.
  entry->Update();
  entry->Update();
  float p[3];
  copy->Lock(ZPrimAccess::kLockRead);
  // Reads one vertex, starting at index 1; p[1] is then its y.
  copy->GetPositions(1, 1, p);
  copy->Unlock();
  EXPECT_EQ(p[1], 2.0f);
  PrimRef shared = meshRef;
  ZPrimAccess* original = CreatePrimAccess(&shared);
  ASSERT_NE(original, nullptr);
  auto* originalMesh = static_cast<ZPrimAccessMesh*>(original);
  originalMesh->Lock(ZPrimAccess::kLockRead);
  originalMesh->GetPositions(1, 1, p);
  originalMesh->Unlock();
  original->Release();
  EXPECT_EQ(p[1], 0.0f);

  // Released here instead of leaving it to the fixture, whose destructor runs after the local prim
  // control and materials are already destroyed. It also has to come before the reference count is
  // compared.
  table.ReleaseAllEntries();
  EXPECT_EQ(DirectPrimRefCount(), refsBefore);
  SetPrimAccessMaterials(nullptr);
}

// Follows one entry with two items through several frames. The table logs each gathering of lights
// and each instance logs the lights it was lit with, so the growing log sizes tell who was relit
// and why.
TEST_F(RenderEntryD3DTest, GeomEntriesRelightTheItemsThatNeedIt) {
  const PrimRef model = prims.AddModel({prims.AddMesh({}), prims.AddMesh({})});
  ZBaseGeom* record = Record(geomclass::ZSTDOBJ.classConstant, "lit", model);
  ZBaseGeom* environment = Record(geomclass::ZSTDOBJ.classConstant, "environment");
  // Its contents don't matter here; the address is compared to show that the gathered lights
  // reached the instances.
  const float block[4] = {};
  table.lights = block;
  table.lightCount = 3;
  ZRenderEntry* entry = table.GetOrCreateEntry(record, nullptr);
  ASSERT_NE(entry, nullptr);
  entry->SetEnvironment(environment);
  ZLodRequest request;
  request.m_lLevelMask = 1;
  entry->PrepareItems(request);
  ASSERT_EQ(entry->GetItemCount(), 2);
  auto* first = InstanceOf(entry, 0);
  auto* second = InstanceOf(entry, 1);
  using Relit = std::vector<std::pair<const void*, int>>;

  // New items: the lights of the record in its environment are gathered once, every item lit.
  entry->Update();
  ASSERT_EQ(table.gathered.size(), 1u);
  EXPECT_EQ(table.gathered[0], std::make_pair(record, environment));
  EXPECT_EQ(first->relit, (Relit{{block, 3}}));
  EXPECT_EQ(second->relit, (Relit{{block, 3}}));
  EXPECT_FALSE(first->GetFlags() & ZRenderObjectInstance::kCreated);

  // A frame without changes lights nothing.
  entry->EndFrame();
  entry->PrepareItems(request);
  entry->Update();
  // Both pointers taken from the first frame are still used, so the instances carry over from
  // frame to frame and their logs keep growing.
  EXPECT_EQ(table.gathered.size(), 1u);
  EXPECT_EQ(first->relit.size(), 1u);

  // One instance that asks to recompute is lit alone, without gathering.
  second->MarkChanged();
  entry->Update();
  EXPECT_EQ(table.gathered.size(), 1u);
  EXPECT_EQ(first->relit.size(), 1u);
  // Nothing was gathered, so the instance gets a null block and a count of 0 rather than the three
  // lights from before. Its log now has two entries, the other one's still one.
  EXPECT_EQ(second->relit.back(), std::make_pair(static_cast<const void*>(nullptr), 0));

  // The geom's lighting changed: gathered again and every item lit.
  entry->SetFlagBits(entryflag::kItemsChanged | entryflag::kLightingChanged);
  // Changed from 3 to 1 so that a fresh gathering can be told apart from a reuse of the earlier
  // lights.
  table.lightCount = 1;
  entry->Update();
  EXPECT_EQ(table.gathered.size(), 2u);
  EXPECT_EQ(first->relit.back(), std::make_pair(static_cast<const void*>(block), 1));
  EXPECT_EQ(second->relit.back(), std::make_pair(static_cast<const void*>(block), 1));

  // A moved entry: its instances are marked by the base update and lit with fresh lights.
  entry->EndFrame();
  entry->PrepareItems(request);
  entry->SetTransform(ZMat3{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, ZVec3{5.0f, 0.0f, 0.0f});
  entry->Update();
  EXPECT_EQ(table.gathered.size(), 3u);
  // First was lit as new, on the lighting change and on the move: 3. Second has one more from its
  // own recompute request: 4.
  EXPECT_EQ(first->relit.size(), 3u);
  EXPECT_EQ(second->relit.size(), 4u);
}

// An entry made from a prim key has no record to gather lights for. Its new item is still lit
// once, with no lights, although the table has a count of two to offer.
TEST_F(RenderEntryD3DTest, EntriesWithoutARecordGatherNoLights) {
  const PrimRef model = prims.AddModel({prims.AddMesh({})});
  table.lightCount = 2;
  ZRenderEntry* entry = table.CreateKeyedEntry(model);
  ASSERT_NE(entry, nullptr);
  ASSERT_EQ(entry->GetKind(), kRenderEntryGeom);
  ZLodRequest request;
  request.m_lLevelMask = 1;
  entry->PrepareItems(request);
  ASSERT_EQ(entry->GetItemCount(), 1);
  entry->Update();
  EXPECT_TRUE(table.gathered.empty());
  EXPECT_EQ(InstanceOf(entry, 0)->relit, (std::vector<std::pair<const void*, int>>{{nullptr, 0}}));
}

// A character's entry keeps the nearest distance any view collected it at this frame, in
// the reference field of view (distance x scale x 100), which decides whether it casts a
// dynamic shadow; the frame's end forgets it.
TEST_F(RenderEntryD3DTest, BonesEntriesKeepTheirNearestScaledDistanceForTheFrame) {
  // The flag 0x08 is what gets a linked object accepted here; the same class with the plain or the
  // 0x20 model gets no entry in the walk order test.
  const PrimRef skinned = prims.AddModel({prims.AddMesh({})}, nullptr, 0x08);
  ZBaseGeom* record = Record(ZLNKOBJ::kClassConstant, "character", skinned);
  ZRenderEntry* entry = CreateRenderEntry(ZRenderEntryRequest{nullptr, record, 0, &table});
  ASSERT_NE(entry, nullptr);
  ASSERT_TRUE(entry->GetFlags() & entryflag::kHasBones);
  // Stands for "not collected yet": it is so large that the first view's distance replaces it.
  EXPECT_EQ(entry->GetDistance(), 1e38f);
  ZRenderItem* items[8];
  const struct {
    float x, scale;
  } views[] = {{3000.0f, 0.01f}, {1000.0f, 0.02f}, {2500.0f, 0.01f}};
  // The scaled distances are 3000 x 0.01 x 100 = 3000, 1000 x 0.02 x 100 = 2000 and 2500 x 0.01 x
  // 100 = 2500. The third is larger than the 2000 already kept, so it changes nothing.
  const float kept[] = {3000.0f, 2000.0f, 2000.0f};
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    ZLodRequest request;
    request.m_fScale = views[i].scale;
    request.m_vViewPosition = ZVec3{views[i].x, 0.0f, 0.0f};
    entry->CollectItems(items, 8, request);
    EXPECT_FLOAT_EQ(entry->GetDistance(), kept[i]);
  }
  entry->EndFrame();
  EXPECT_EQ(entry->GetDistance(), 1e38f);
  delete entry;
}

}  // namespace
}  // namespace vq
