#include "engine/drawing/standin/ZRenderModuleStandIn.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>

#include "common/basic/ZByteOrder.h"
#include "engine/geomsbase/groups/ZGROUP.h"
#include "engine/geomsextend/animation/bones/ZBones.h"
#include "engine/geomsextend/animation/linked/ZLNKOBJ.h"
#include "engine/geomsextend/animation/skeleton/ZStandardSkeleton.h"
#include "tests/engine/enginedata/SceneDatabaseFixtures.h"

namespace vq {
namespace {

// A scene database made as the game makes it (no explicit subsystems) hands the package's prm
// file to the current render module's scene side; records name their prims by handle.
class RenderModuleStandInTest : public ::testing::Test {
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

  // Two skinned objects on prims 1 and 2 beside a plain one; `second` is prim 2's block, and
  // `more` go after it.
  static ZSceneDesc SkinnedScene(const std::vector<std::uint8_t>& second, std::uint32_t extraPrim = 0,
                                 const std::vector<std::vector<std::uint8_t>>& more = {}) {
    ZSceneDesc s;
    ZSceneGeomDesc a = test::Geom("Walker", 0x200002), b = test::Geom("Broken", 0x200002),
                   c = test::Geom("Crate", 0x200002);
    a.renderPrim = 1;
    b.renderPrim = 2;
    c.renderPrim = extraPrim;
    s.geoms = {test::Geom("Room01", 0x100001, {a, b, c})};
    std::vector<std::vector<std::uint8_t>> blocks = {WriteSkeletonBlock(MakeStandardSkeleton()), second};
    blocks.insert(blocks.end(), more.begin(), more.end());
    s.primitives = ZPrimControlStandIn::WritePrimFile(blocks);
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
  ZRenderModuleStandIn module;
};

TEST_F(RenderModuleStandInTest, LoadServesSkeletonsAndADamagedOneLeavesItsObjectInert) {
  std::vector<std::uint8_t> damaged = WriteSkeletonBlock(MakeStandardSkeleton());
  StoreLE32(damaged.data() + 8, 300);  // more bones than a skeleton may have
  // Prim 3: a constraint record of a type that does not exist.
  std::vector<std::uint8_t> badConstraint = WriteSkeletonBlock(MakeStandardSkeleton());
  const std::uint32_t constraintsAt = LoadLE32(badConstraint.data() + 12 + 8 * 6);
  badConstraint[constraintsAt + 4] = 1;
  ZEngineDataBase db("t");
  ASSERT_TRUE(db.LoadScene("t", test::Files(SkinnedScene(damaged, 3, {badConstraint})))) << db.LastLoadError();

  const auto prims = PrimsByName(db);
  EXPECT_EQ(prims.at("Walker"), 1u);
  EXPECT_EQ(prims.at("Broken"), 2u);
  EXPECT_EQ(prims.at("Crate"), 3u);
  EXPECT_EQ(prims.at("Room01"), 0u);
  ZPrimControlBase* control = g_pRenderModule->GetPrimControl();
  ASSERT_EQ(control, &module.Prims());
  const ZSkeletonPrim* walker = control->GetBonePrim(prims.at("Walker"));
  ASSERT_NE(walker, nullptr);
  EXPECT_EQ(walker->BoneCount(), kStandardSkeletonBones);
  EXPECT_NE(control->GetBoneResources(prims.at("Walker")), nullptr);
  // A damaged skeleton or constraint list leaves its prim without bone data, with a message;
  // a handle the prm file does not hold has none either.
  EXPECT_EQ(control->GetBonePrim(prims.at("Broken")), nullptr);
  EXPECT_EQ(control->GetBoneResources(prims.at("Broken")), nullptr);
  EXPECT_EQ(control->GetBonePrim(prims.at("Crate")), nullptr);
  EXPECT_EQ(control->GetBonePrim(9), nullptr);
  ASSERT_EQ(module.Prims().Messages().size(), 2u);
  EXPECT_NE(module.Prims().Messages()[0].find("prim 2: skeleton block"), std::string::npos)
      << module.Prims().Messages()[0];
  EXPECT_NE(module.Prims().Messages()[1].find("prim 3: skeleton block: constraint list record 0 has type 1"),
            std::string::npos)
      << module.Prims().Messages()[1];

  // The prims go with the scene.
  db.CloseScene();
  EXPECT_EQ(module.Prims().PrimCount(), 0);
}

// The prm file's resource entries fill the renderer's resource table and take no prim handle;
// an entry that cannot name a resource, or names one twice, is refused with a message.
TEST_F(RenderModuleStandInTest, ResourceEntriesFillTheResourceTableAndDamagedOnesAreRefused) {
  ZSceneDesc scene = SkinnedScene(WriteSkeletonBlock(MakeStandardSkeleton()));
  scene.primitives = ZPrimControlStandIn::WritePrimFile(
      {WriteSkeletonBlock(MakeStandardSkeleton()), WriteSkeletonBlock(MakeStandardSkeleton())},
      {{700, {1, 2, 3}}, {701, {}}});
  // Damaged entries after them: too short for an id, resource 0, resource 700 again.
  auto append = [&](const std::vector<std::uint8_t>& body) {
    const std::size_t at = scene.primitives.size();
    scene.primitives.resize(at + 8);
    StoreLE32(scene.primitives.data() + at, ZPrimControlStandIn::kResourceEntry);
    StoreLE32(scene.primitives.data() + at + 4, std::uint32_t(body.size()));
    scene.primitives.insert(scene.primitives.end(), body.begin(), body.end());
    StoreLE32(scene.primitives.data() + 4, LoadLE32(scene.primitives.data() + 4) + 1);
  };
  append({0xBC, 0x02});
  append({0, 0, 0, 0, 9});
  append({0xBC, 0x02, 0, 0, 9, 9});
  ZEngineDataBase db("t");
  ASSERT_TRUE(db.LoadScene("t", test::Files(scene))) << db.LastLoadError();

  EXPECT_EQ(module.Prims().PrimCount(), 2) << "resources take no prim handle";
  EXPECT_NE(module.Prims().GetBonePrim(PrimsByName(db).at("Broken")), nullptr);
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
  const std::vector<std::string> expected = {"resource entry 5 is too short to name its resource",
                                             "resource entry 6 names resource 0",
                                             "resource entry 7 names resource 700 a second time"};
  ASSERT_EQ(module.Prims().Messages().size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i)
    EXPECT_NE(module.Prims().Messages()[i].find(expected[i]), std::string::npos) << module.Prims().Messages()[i];

  db.CloseScene();
  EXPECT_EQ(table.GetResource(700, size), nullptr) << "the resources go with the scene";
}

// While a module lives its resource table and post filters are the renderer's; after it the
// renderer has neither.
TEST(RenderModuleStandInInstall, TheModulesTableAndPostFiltersAreTheRenderersWhileItLives) {
  EXPECT_EQ(FindPostFilterDraw(), nullptr);
  ZRenderResourceTable* const none = &GetRenderResourceTable();
  {
    ZRenderModuleStandIn module;
    EXPECT_EQ(&GetRenderResourceTable(), &module.Resources());
    EXPECT_EQ(FindPostFilterDraw(), &module.PostFilters());
  }
  EXPECT_EQ(&GetRenderResourceTable(), none);
  EXPECT_EQ(FindPostFilterDraw(), nullptr);
}

// A saved state keeps each record's prim; the restored scene finds its skeleton again.
TEST_F(RenderModuleStandInTest, SavedSceneKeepsRecordPrims) {
  const ZSceneDesc scene = SkinnedScene(WriteSkeletonBlock(MakeStandardSkeleton()));
  std::vector<std::uint8_t> control, data;
  {
    ZEngineDataBase db("t");
    ASSERT_TRUE(db.LoadScene("t", test::Files(scene))) << db.LastLoadError();
    ASSERT_TRUE(db.SaveSceneState(control, data));
  }
  ZEngineDataBase db("t");
  db.SetStateToLoad(std::move(control), std::move(data));
  ASSERT_TRUE(db.LoadScene("t", test::Files(scene))) << db.LastLoadError();
  const auto prims = PrimsByName(db);
  EXPECT_EQ(prims.at("Broken"), 2u);
  ASSERT_NE(module.Prims().GetBonePrim(prims.at("Broken")), nullptr);
  EXPECT_EQ(module.Prims().GetBonePrim(prims.at("Broken"))->BoneCount(), kStandardSkeletonBones);
}

// A linked object names its skeleton by its record's prim: a sound skeleton gives it its bones,
// a damaged one leaves it without (inert) while the scene loads.
TEST_F(RenderModuleStandInTest, LinkedObjectsFindTheirSkeletons) {
  std::vector<std::uint8_t> damaged = WriteSkeletonBlock(MakeStandardSkeleton());
  StoreLE32(damaged.data() + 8, 0);  // no bones
  ZSceneDesc scene;
  ZSceneGeomDesc walker = test::Geom("Walker", ZLNKOBJ::kClassConstant);
  ZSceneGeomDesc broken = test::Geom("Broken", ZLNKOBJ::kClassConstant);
  walker.renderPrim = 1;
  broken.renderPrim = 2;
  scene.geoms = {test::Geom("Room01", 0x100001, {walker, broken})};
  scene.primitives = ZPrimControlStandIn::WritePrimFile({WriteSkeletonBlock(MakeStandardSkeleton()), damaged});
  ZEngineDataBase db("t");
  ASSERT_TRUE(db.LoadScene("t", test::Files(scene))) << db.LastLoadError();

  std::map<std::string, ZLNKOBJ*> linked;
  ZGROUP* root = db.GetRoot();
  for (ZBaseGeom* r = root->m_pBaseGeom; r; root->NextDescendant(r))
    if (r->GetGeom() && r->GetGeom()->IsKindOf(&ZLNKOBJ::StaticClassEntry()))
      linked[r->GetGeom()->GetName()] = static_cast<ZLNKOBJ*>(r->GetGeom());
  ASSERT_EQ(linked.size(), 2u);
  ASSERT_NE(linked["Walker"]->GetSkeleton(), nullptr);
  EXPECT_EQ(linked["Walker"]->GetSkeleton(), module.Prims().GetBonePrim(1));
  ASSERT_NE(linked["Walker"]->GetBones(), nullptr);
  EXPECT_EQ(linked["Walker"]->GetBones()->GetBoneCount(), kStandardSkeletonBones);
  EXPECT_EQ(linked["Broken"]->GetSkeleton(), nullptr);
  EXPECT_EQ(linked["Broken"]->GetBones(), nullptr);
  ASSERT_EQ(module.Prims().Messages().size(), 1u);
  EXPECT_NE(module.Prims().Messages()[0].find("prim 2: skeleton block: has 0 bones"), std::string::npos);
}

// With explicit subsystems the database keeps to them: the render module's scene side is not
// asked.
TEST_F(RenderModuleStandInTest, ExplicitSubsystemsKeepTheirOwnRenderSide) {
  ZRecordingSubsystems recorder;
  const ZSceneSubsystems parts = recorder.All(false);
  ZEngineDataBase db("t", &parts);
  ASSERT_TRUE(db.LoadScene("t", test::Files(SkinnedScene(WriteSkeletonBlock(MakeStandardSkeleton())))));
  EXPECT_EQ(module.Prims().PrimCount(), 0);
  EXPECT_EQ(PrimsByName(db).at("Walker"), 1u);
}

}  // namespace
}  // namespace vq
