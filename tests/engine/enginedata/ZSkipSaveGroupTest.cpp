// A skip-save group's subtree stays as the scene built it when a saved scene state loads,
// while the same change elsewhere comes back.
#include <gtest/gtest.h>

#include <memory>

#include "engine/enginedata/ZEngineDataBase.h"
#include "engine/enginedata/ZScenePackageWriter.h"
#include "engine/geomsbase/ZGROUP.h"
#include "engine/geomsbase/ZSceneGeomClasses.h"
#include "engine/system/ZSysInterface.h"

namespace vq {
namespace {

// Children are taken by value and moved in, so nested calls build a whole tree in one expression;
// a leaf just leaves the argument out.
ZSceneGeomDesc Geom(const char* name, std::int32_t cls, std::vector<ZSceneGeomDesc> children = {}) {
  ZSceneGeomDesc g;
  g.name = name;
  g.classConstant = cls;
  g.children = std::move(children);
  return g;
}

TEST(ZSkipSaveGroupTest, ItsSubtreeStaysOutOfTheSavedState) {
  ZSysInterface sys(nullptr);
  ASSERT_TRUE(FinaliseSceneClassRegistries());
  ZRecordingSubsystems recorder;
  ZSceneDesc scene;
  scene.geoms = {Geom("Kept", geomclass::ZGROUP.classConstant, {Geom("A", geomclass::ZSTDOBJ.classConstant)}),
                 Geom("Skipped", geomclass::ZSkipSaveGroup.classConstant,
                      {Geom("B", geomclass::ZSTDOBJ.classConstant)})};
  // Both loads write the same scene, so a difference between them can only come from the saved
  // state. That state has to be set before LoadScene. Pass both pointers or neither, because only
  // control is tested before data is dereferenced.
  auto load = [&](std::vector<std::uint8_t>* control, std::vector<std::uint8_t>* data) {
    ZSceneSubsystems parts = recorder.All(false);
    auto db = std::make_unique<ZEngineDataBase>("t", &parts);
    if (control) db->SetStateToLoad(*control, *data);
    ZScenePackageFiles files;
    std::string error;
    EXPECT_TRUE(WriteScenePackageFiles("t", scene, files, error)) << error;
    EXPECT_TRUE(db->LoadScene("t", std::move(files))) << db->LastLoadError();
    return db;
  };
  auto db = load(nullptr, nullptr);
  // Both children are moved before the save, so the kind of their group is the only thing that
  // sets them apart.
  db->GetRoot()->FindByPath("Kept\\A")->SetPosition(ZVec3{1, 2, 3});
  db->GetRoot()->FindByPath("Skipped\\B")->SetPosition(ZVec3{4, 5, 6});
  std::vector<std::uint8_t> control, data;
  ASSERT_TRUE(db->SaveSceneState(control, data));
  db.reset();
  auto restored = load(&control, &data);
  ZVec3 a, b;
  restored->GetRoot()->FindByPath("Kept\\A")->GetBaseGeom()->GetPosition(a);
  restored->GetRoot()->FindByPath("Skipped\\B")->GetBaseGeom()->GetPosition(b);
  // One component tells the cases apart: A was saved at x = 1, while B was moved to x = 4 and must
  // read 0, the position it has without any property in the scene description.
  EXPECT_EQ(a.x, 1.0f) << "a plain group's child comes back as saved";
  EXPECT_EQ(b.x, 0.0f) << "the skip-save group's child stays as built";
}

}  // namespace
}  // namespace vq
