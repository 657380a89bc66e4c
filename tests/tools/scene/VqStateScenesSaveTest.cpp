// The saved-state scenes of the fuzz seeds (a character with hands, a pistol beside a briefcase
// whose note is made when the briefcase is set up, two actors) through a saved game, the way
// the game restores one: saved after a few frames, loaded into a fresh scene database, saved
// again to the same bytes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/enginedata/database/ZEngineDataBase.h"
#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/geomsbase/groups/ZGROUP.h"
#include "engine/geomsbase/services/ZSceneServices.h"
#include "engine/geomsextend/items/ZItemContainer.h"
#include "fuzz/support/VqFuzzScene.h"
#include "fuzz/support/VqFuzzState.h"
#include "tests/support/VqTestSupport.h"

namespace vq {
namespace {

class VqStateScenesSaveTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(FinaliseSceneClassRegistries());
    fuzz::UseBuildScriptModules(sys);
    scenes = fuzz::StateScenes(test::SourceDir());
    ASSERT_EQ(scenes.size(), 6u) << "the state scenes build from their descriptions";
  }
  fuzz::PinnedSystem sys;
  fuzz::StateWorld world{sys};
  std::vector<ZScenePackageFiles> scenes;
};

// The briefcase's note is made from its template when the briefcase is set up; it stands in the
// case with the flags the set-up gave it, and a loaded-back state keeps them: it saves the bytes
// it was loaded from.
TEST_F(VqStateScenesSaveTest, AContainersItemMadeAtSetUpKeepsItsFlagsThroughASave) {
  const ZScenePackageFiles& itemScene = scenes[3];
  std::vector<std::uint8_t> control, data;
  std::uint32_t noteFlags = 0;
  sys.Pin();
  {
    fuzz::ScopedRuntimeComponents runtime;
    ZEngineDataBase db("fuzz");
    ASSERT_TRUE(db.LoadScene("fuzz", itemScene)) << db.LastLoadError();
    for (int frame = 1; frame <= 3; ++frame) fuzz::TickSceneFrame(sys, db, frame);
    auto* briefcase = dynamic_cast<ZItemContainer*>(FindGeomByScenePath("Office/Briefcase"));
    ASSERT_NE(briefcase, nullptr);
    ASSERT_EQ(briefcase->GetContents()->GetCount(), 1);
    ZGEOM* note = GetGeomFromRef(ZGEOMREF(briefcase->GetContents()->GetAt(0)));
    ASSERT_NE(note, nullptr);
    noteFlags = note->GetBaseGeom()->GetFlags() & (kGeomDynamic | kGeomRoaming);
    ASSERT_TRUE(db.SaveSceneState(control, data));
  }
  sys.Pin();
  fuzz::ScopedRuntimeComponents runtime;
  ZEngineDataBase db("fuzz");
  db.SetStateToLoad(control, data);
  ASSERT_TRUE(db.LoadScene("fuzz", itemScene)) << db.LastLoadError();
  auto* briefcase = dynamic_cast<ZItemContainer*>(FindGeomByScenePath("Office/Briefcase"));
  ASSERT_NE(briefcase, nullptr);
  ASSERT_EQ(briefcase->GetContents()->GetCount(), 1);
  ZGEOM* note = GetGeomFromRef(ZGEOMREF(briefcase->GetContents()->GetAt(0)));
  ASSERT_NE(note, nullptr);
  EXPECT_EQ(note->GetBaseGeom()->GetFlags() & (kGeomDynamic | kGeomRoaming), noteFlags)
      << "the dynamic and roaming flags";
  std::vector<std::uint8_t> againControl, againData;
  ASSERT_TRUE(db.SaveSceneState(againControl, againData));
  EXPECT_TRUE(againControl == control && againData == data) << "a loaded-back state saves to other bytes";
}

}  // namespace
}  // namespace vq
