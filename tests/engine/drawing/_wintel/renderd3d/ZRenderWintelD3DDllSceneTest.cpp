#include "engine/drawing/_wintel/renderd3d/ZRenderWintelD3DDll.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <map>
#include <string>

#include "common/basic/ZByteOrder.h"
#include "engine/drawing/prim/ZPrimDataWriter.h"
#include "engine/geomsbase/groups/ZGROUP.h"
#include "engine/geomsextend/animation/bones/ZBones.h"
#include "engine/geomsextend/animation/linked/ZLNKOBJ.h"
#include "engine/geomsextend/animation/skeleton/ZStandardSkeleton.h"
#include "engine/drawing/material/ZMaterialDataWriter.h"
#include "engine/drawing/material/ZRenderMaterialInstance.h"
#include "tests/engine/drawing/_wintel/renderd3d/material/MaterialClassFixtures.h"
#include "tests/engine/enginedata/SceneDatabaseFixtures.h"

namespace vq {
namespace {

// A scene database made as the game makes it (no explicit subsystems) hands the package's prm
// entry to the current render module's scene side; records name their prims by handle.
class RenderModuleSceneTest : public ::testing::Test {
 protected:
  void SetUp() override {
    sys = std::make_unique<ZSysInterface>(nullptr);
    ASSERT_TRUE(FinaliseSceneClassRegistries());
    g_pRenderModule = &module;
  }
  void TearDown() override {
    g_pRenderModule = nullptr;
    sys.reset();
  }

  // The handles of a scene's prims: a model on the standard skeleton, one whose bone record is
  // damaged (`damage` changes it), and a crate mesh model.
  struct Prims {
    PrimRef walker = 0, broken = 0, crate = 0;
  };
  static ZSceneDesc SkinnedScene(Prims& out,
                                 const std::function<void(ZPrimDataWriter::BoneRecordDesc&)>& damage = {},
                                 const std::function<void(ZPrimDataWriter&)>& more = {}) {
    ZPrimDataWriter w;
    ZPrimDataWriter::ModelDesc model;
    model.boneRecord = w.AddBoneRecord(BoneRecordOfSkeleton(MakeStandardSkeleton()));
    out.walker = w.AddModel(model);
    ZPrimDataWriter::BoneRecordDesc bones = BoneRecordOfSkeleton(MakeStandardSkeleton());
    if (damage) damage(bones);
    model.boneRecord = w.AddBoneRecord(bones);
    out.broken = w.AddModel(model);
    ZPrimDataWriter::MeshDesc mesh;
    mesh.vertexCount = 3;
    mesh.vertices.assign(3 * 40, 0);
    mesh.indices = {0, 1, 2};
    ZPrimDataWriter::ModelDesc crate;
    crate.subPrims = {w.AddMesh(mesh)};
    out.crate = w.AddModel(crate);
    if (more) more(w);
    w.SetOrder(ZPrimDataWriter::Order::kShuffled, 5);
    ZSceneDesc s;
    ZSceneGeomDesc a = test::Geom("Walker", 0x200002), b = test::Geom("Broken", 0x200002),
                   c = test::Geom("Crate", 0x200002);
    a.renderPrim = out.walker;
    b.renderPrim = out.broken;
    c.renderPrim = out.crate;
    s.geoms = {test::Geom("Room01", 0x100001, {a, b, c})};
    s.primitives = w.Write();
    return s;
  }

  std::map<std::string, std::uint32_t> PrimsByName(const ZEngineDataBase& db) {
    std::map<std::string, std::uint32_t> out;
    ZGROUP* root = db.GetRoot();
    for (ZBaseGeom* r = root->m_pBaseGeom; r; root->NextDescendant(r))
      if (r->GetGeom() && r->GetGeom()->GetName()) out[r->GetGeom()->GetName()] = r->m_RenderPrim;
    return out;
  }

  std::unique_ptr<ZSysInterface> sys;
  ZRenderWintelD3DDll module;
};

TEST_F(RenderModuleSceneTest, LoadServesSkeletonsAndADamagedOneLeavesItsObjectInert) {
  Prims h;
  // Broken: one bone definition for every bone of the skeleton.
  ZSceneDesc scene = SkinnedScene(h, [](ZPrimDataWriter::BoneRecordDesc& d) { d.arrays[0].resize(64); });
  ZEngineDataBase db("t");
  ASSERT_TRUE(db.LoadScene("t", test::Files(scene))) << db.LastLoadError();

  const auto prims = PrimsByName(db);
  EXPECT_EQ(prims.at("Walker"), h.walker);
  EXPECT_EQ(prims.at("Broken"), h.broken);
  EXPECT_EQ(prims.at("Crate"), h.crate);
  EXPECT_EQ(prims.at("Room01"), 0u);
  ZPrimControlBase* control = g_pRenderModule->GetPrimControl();
  ASSERT_EQ(control, &module.Prims());
  const ZSkeletonPrim* walker = control->GetBonePrim(prims.at("Walker"));
  ASSERT_NE(walker, nullptr);
  EXPECT_EQ(walker->BoneCount(), kStandardSkeletonBones);
  EXPECT_NE(control->GetBoneResources(prims.at("Walker")), nullptr);
  // A damaged bone record leaves its model without bone data, with a message; a model without
  // bones has none either.
  EXPECT_EQ(control->GetBonePrim(prims.at("Broken")), nullptr);
  EXPECT_EQ(control->GetBoneResources(prims.at("Broken")), nullptr);
  EXPECT_EQ(control->GetBonePrim(prims.at("Crate")), nullptr);
  ASSERT_EQ(module.Prims().Messages().size(), 1u);
  EXPECT_NE(module.Prims().Messages()[0].find("model " + std::to_string(h.broken) + ": bone record"),
            std::string::npos)
      << module.Prims().Messages()[0];

  // The prims go with the scene.
  db.CloseScene();
  EXPECT_FALSE(module.Prims().Data().IsInstalled());
  EXPECT_EQ(control->GetBonePrim(h.walker), nullptr);
}

// A damaged prim is refused with a message naming the scene: its geom goes without it, the rest
// of the scene loads. A damaged header refuses the whole entry: the scene loads without prims.
TEST_F(RenderModuleSceneTest, DamagedPrimsAreRefusedAndTheSceneLoads) {
  Prims h;
  ZSceneDesc scene = SkinnedScene(h);
  // The crate's index block names a vertex the mesh does not have.
  const std::uint8_t* table = scene.primitives.data() + LoadLE32(scene.primitives.data());
  for (std::uint32_t handle = 1; handle < LoadLE32(scene.primitives.data() + 4); ++handle) {
    const std::uint8_t* r = table + 16 * handle;
    if (LoadLE32(r + 4) == 10) StoreLE16(scene.primitives.data() + LoadLE32(r) + 8, 7);  // the index block
  }
  {
    test::ScopedLogCapture log;
    ZEngineDataBase db("Lab");
    ASSERT_TRUE(db.LoadScene("Lab", test::Files(scene))) << db.LastLoadError();
    const auto prims = PrimsByName(db);
    EXPECT_EQ(prims.at("Crate"), 0u);
    EXPECT_EQ(prims.at("Walker"), h.walker);
    EXPECT_NE(module.Prims().GetBonePrim(h.walker), nullptr);
    EXPECT_TRUE(log.Contains("scene \"Lab\", kind prm: geom"));
    EXPECT_TRUE(log.Contains("names a vertex past the mesh's 3"));
  }
  StoreLE32(scene.primitives.data() + 4, 0);  // no handles
  test::ScopedLogCapture log;
  ZEngineDataBase db("Lab");
  ASSERT_TRUE(db.LoadScene("Lab", test::Files(scene))) << db.LastLoadError();
  EXPECT_FALSE(module.Prims().Data().IsInstalled());
  EXPECT_TRUE(log.Contains("the prim data is refused"));
  EXPECT_EQ(PrimsByName(db).at("Walker"), 0u);
}

// The package's mat entry is built into the module's materials, which then choose the prim
// accessors; a damaged one fails the load naming the scene and the kind.
TEST_F(RenderModuleSceneTest, MaterialEntryIsBuiltAndADamagedOneFailsTheLoad) {
  using namespace test;
  ZMaterialDataWriter w;
  w.AddClass({"TestMaterial", MatClassRoot("Test", {MatSubClass("Plain", "Mesh", "Standard")})});
  for (std::uint32_t key : {20u, 10u}) {
    ZMaterialDataWriter::MaterialDesc m;
    m.sortKey = key;
    m.root = MatMaterialRoot("M", {});
    w.AddMaterial(m);
  }
  Prims h;
  ZScenePackageFiles files = test::Files(SkinnedScene(h));
  files.Set(ZSceneDataKind::kMat, w.Write());
  {
    ZEngineDataBase db("t");
    ASSERT_TRUE(db.LoadScene("t", files)) << db.LastLoadError();
    EXPECT_EQ(GetPrimAccessMaterials(), &module.Materials());
    ASSERT_NE(module.Materials().GetMaterial(2), nullptr);
    EXPECT_EQ(module.Materials().GetMaterial(2)->GetRank(), 0);
    // Stage 2 shows the materials as they are made: 0.2 + 0.1 * (0.25 + 0.1 * j / 2).
    EXPECT_NE(std::find_if(db.ShownProgress().begin(), db.ShownProgress().end(),
                           [](float p) { return std::abs(p - 0.23f) < 1e-5f; }),
              db.ShownProgress().end());
  }
  w.AddClass({"NoSuchClass", MatClassRoot("Gone", {})});
  files.Set(ZSceneDataKind::kMat, w.Write());
  ZEngineDataBase db("t");
  EXPECT_FALSE(db.LoadScene("t", files));
  EXPECT_EQ(db.LastLoadError(), "scene \"t\", kind mat: class 2: \"NoSuchClass\" is not a registered material class");
  EXPECT_EQ(module.Materials().GetMaterial(1), nullptr);
}

// The prim data's resource directory fills the renderer's resource table and takes no prim
// handle of its own; an entry that cannot name a resource, or names one twice, is refused with a
// message.
TEST_F(RenderModuleSceneTest, ResourceEntriesFillTheResourceTableAndDamagedOnesAreRefused) {
  Prims h;
  ZSceneDesc scene = SkinnedScene(h, {}, [](ZPrimDataWriter& w) {
    w.AddResource(700, {1, 2, 3});
    w.AddResource(701, {});
    w.AddResource(0, {9});
    w.AddResource(700, {9, 9});
  });
  ZEngineDataBase db("t");
  ASSERT_TRUE(db.LoadScene("t", test::Files(scene))) << db.LastLoadError();

  EXPECT_NE(module.Prims().GetBonePrim(PrimsByName(db).at("Walker")), nullptr);
  ZRenderResourceTable& table = GetRenderResourceTable();
  ASSERT_EQ(&table, &module.Resources());
  std::size_t size = 99;
  const std::uint8_t* bytes = table.GetResource(700, size);
  ASSERT_NE(bytes, nullptr);
  EXPECT_EQ(std::vector<std::uint8_t>(bytes, bytes + size), (std::vector<std::uint8_t>{1, 2, 3}))
      << "the first entry of an id stands";
  EXPECT_NE(table.GetResource(701, size), nullptr) << "an empty resource exists";
  EXPECT_EQ(size, 0u);
  EXPECT_EQ(table.GetResource(0, size), nullptr);
  const std::vector<std::string> expected = {"resource entry 3 (id 0) is refused: id 0 names no resource",
                                             "resource entry 4 (id 700) is refused: its id was given before"};
  ASSERT_EQ(module.Prims().Messages().size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i)
    EXPECT_NE(module.Prims().Messages()[i].find(expected[i]), std::string::npos) << module.Prims().Messages()[i];

  db.CloseScene();
  EXPECT_EQ(table.GetResource(700, size), nullptr) << "the resources go with the scene";
}

// While a module lives its resource table is the renderer's; after it the renderer has none.
TEST(RenderModuleSceneInstall, TheModulesTableIsTheRenderersWhileItLives) {
  ZRenderResourceTable* const none = &GetRenderResourceTable();
  {
    ZRenderWintelD3DDll module;
    EXPECT_EQ(&GetRenderResourceTable(), &module.Resources());
  }
  EXPECT_EQ(&GetRenderResourceTable(), none);
}

// A saved state keeps each record's prim and the run-time prims made at the bottom of the
// dynamic area; the restored scene finds its skeleton and its run-time light again.
TEST_F(RenderModuleSceneTest, SavedSceneKeepsRecordPrimsAndRunTimePrims) {
  Prims h;
  const ZSceneDesc scene = SkinnedScene(h);
  std::vector<std::uint8_t> control, data;
  PrimRef light = 0;
  {
    ZEngineDataBase db("t");
    ASSERT_TRUE(db.LoadScene("t", test::Files(scene))) << db.LastLoadError();
    light = module.Prims().CreateLight(primdata::light::kKindPoint);
    ZLightDescription d;
    d.range = 12.0f;
    d.colour = 0xFF102030u;
    module.Prims().SetPointLight(light, d);
    ASSERT_TRUE(db.SaveSceneState(control, data));
  }
  ZEngineDataBase db("t");
  db.SetStateToLoad(std::move(control), std::move(data));
  ASSERT_TRUE(db.LoadScene("t", test::Files(scene))) << db.LastLoadError();
  const auto prims = PrimsByName(db);
  EXPECT_EQ(prims.at("Broken"), h.broken);
  ASSERT_NE(module.Prims().GetBonePrim(prims.at("Walker")), nullptr);
  EXPECT_EQ(module.Prims().GetBonePrim(prims.at("Walker"))->BoneCount(), kStandardSkeletonBones);
  EXPECT_EQ(module.Prims().Data().BottomCounter(), light + 1);
  ZLightDescription back;
  module.Prims().GetPointLight(light, back);
  EXPECT_EQ(back.range, 12.0f);
  EXPECT_EQ(back.colour, 0xFF102030u);
}

// A linked object names its skeleton by its record's prim: a sound skeleton gives it its bones,
// a damaged one leaves it without (inert) while the scene loads.
TEST_F(RenderModuleSceneTest, LinkedObjectsFindTheirSkeletons) {
  Prims h;
  ZSceneDesc scene = SkinnedScene(h, [](ZPrimDataWriter::BoneRecordDesc& d) { d.boneCount = 0; });
  ZSceneGeomDesc walker = test::Geom("Walker", ZLNKOBJ::kClassConstant);
  ZSceneGeomDesc broken = test::Geom("Broken", ZLNKOBJ::kClassConstant);
  walker.renderPrim = h.walker;
  broken.renderPrim = h.broken;
  scene.geoms = {test::Geom("Room01", 0x100001, {walker, broken})};
  ZEngineDataBase db("t");
  ASSERT_TRUE(db.LoadScene("t", test::Files(scene))) << db.LastLoadError();

  std::map<std::string, ZLNKOBJ*> linked;
  ZGROUP* root = db.GetRoot();
  for (ZBaseGeom* r = root->m_pBaseGeom; r; root->NextDescendant(r))
    if (r->GetGeom() && r->GetGeom()->IsKindOf(&ZLNKOBJ::StaticClassEntry()))
      linked[r->GetGeom()->GetName()] = static_cast<ZLNKOBJ*>(r->GetGeom());
  ASSERT_EQ(linked.size(), 2u);
  ASSERT_NE(linked["Walker"]->GetSkeleton(), nullptr);
  EXPECT_EQ(linked["Walker"]->GetSkeleton(), module.Prims().GetBonePrim(h.walker));
  ASSERT_NE(linked["Walker"]->GetBones(), nullptr);
  EXPECT_EQ(linked["Walker"]->GetBones()->GetBoneCount(), kStandardSkeletonBones);
  EXPECT_EQ(linked["Broken"]->GetSkeleton(), nullptr);
  EXPECT_EQ(linked["Broken"]->GetBones(), nullptr);
  ASSERT_EQ(module.Prims().Messages().size(), 1u);
  EXPECT_NE(module.Prims().Messages()[0].find("bone record: has 0 bones"), std::string::npos);
}

// With explicit subsystems the database keeps to them: the render module's scene side is not
// asked.
TEST_F(RenderModuleSceneTest, ExplicitSubsystemsKeepTheirOwnRenderSide) {
  ZRecordingSubsystems recorder;
  const ZSceneSubsystems parts = recorder.All(false);
  ZEngineDataBase db("t", &parts);
  Prims h;
  ASSERT_TRUE(db.LoadScene("t", test::Files(SkinnedScene(h))));
  EXPECT_FALSE(module.Prims().Data().IsInstalled());
  EXPECT_EQ(PrimsByName(db).at("Walker"), h.walker);
}

}  // namespace
}  // namespace vq
