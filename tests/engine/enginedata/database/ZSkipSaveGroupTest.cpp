// A skip-save group's subtree stays as the scene built it when a saved scene state loads,
// while the same change elsewhere comes back.
#include <gtest/gtest.h>

#include <memory>

#include "engine/enginedata/database/ZEngineDataBase.h"
#include "engine/enginedata/package/ZScenePackageWriter.h"
#include "engine/geomsbase/groups/ZGROUP.h"
#include "engine/geomsbase/classes/ZSceneGeomClasses.h"
#include "engine/system/interface/ZSysInterface.h"
#include "tests/engine/enginedata/SceneDatabaseFixtures.h"

namespace vq {
namespace {

using test::Files;
using test::Geom;

TEST(ZSkipSaveGroupTest, ItsSubtreeStaysOutOfTheSavedState) {
  ZSysInterface sys(nullptr);
  ASSERT_TRUE(FinaliseSceneClassRegistries());
  ZRecordingSubsystems recorder;
  ZSceneDesc scene;
  scene.geoms = {Geom("Kept", geomclass::ZGROUP.classConstant, {Geom("A", geomclass::ZSTDOBJ.classConstant)}),
                 Geom("Skipped", geomclass::ZSkipSaveGroup.classConstant,
                      {Geom("B", geomclass::ZSTDOBJ.classConstant)})};
  // Builds the one scene description again at each call, so a saved state is the sole difference
  // between the two loads. The two pointers come as a pair, because only the first is tested
  // before both are dereferenced.
  auto load = [&](std::vector<std::uint8_t>* control, std::vector<std::uint8_t>* data) {
    ZSceneSubsystems parts = recorder.All(false);
    auto db = std::make_unique<ZEngineDataBase>("t", &parts);
    if (control) db->SetStateToLoad(*control, *data);
    EXPECT_TRUE(db->LoadScene("t", Files(scene))) << db->LastLoadError();
    return db;
  };
  auto db = load(nullptr, nullptr);
  // Both children are moved, so Kept\A shows that the state was saved and applied at all; without
  // it, an unmoved Skipped\B would prove nothing.
  db->GetRoot()->FindByPath("Kept\\A")->SetPosition(ZVec3{1, 2, 3});
  db->GetRoot()->FindByPath("Skipped\\B")->SetPosition(ZVec3{4, 5, 6});
  std::vector<std::uint8_t> control, data;
  ASSERT_TRUE(db->SaveSceneState(control, data));
  // The first database is gone before the second loads, which leaves the two byte vectors as the
  // only carrier of the positions. Had the skipped subtree been saved, b.x would read 4.
  db.reset();
  auto restored = load(&control, &data);
  ZVec3 a, b;
  restored->GetRoot()->FindByPath("Kept\\A")->GetBaseGeom()->GetPosition(a);
  restored->GetRoot()->FindByPath("Skipped\\B")->GetBaseGeom()->GetPosition(b);
  EXPECT_EQ(a.x, 1.0f) << "a plain group's child comes back as saved";
  EXPECT_EQ(b.x, 0.0f) << "the skip-save group's child stays as built";
}

}  // namespace
}  // namespace vq
