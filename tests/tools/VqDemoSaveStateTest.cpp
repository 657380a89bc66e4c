// The demo scene through a saved game: the state saved while the gate's visitor walks, the fan
// turns and the door swings, loaded into a fresh scene database, saves to the same bytes, and
// the gate in the restored scene runs on as in the one that was saved. The level script's
// module is not loaded here (no module folder is given), so its event runs no script.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/enginedata/database/ZEngineDataBase.h"
#include "engine/geomsbase/classes/ZGeomClassRegistry.h"
#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/geomsbase/groups/ZGROUP.h"
#include "engine/serializerlib/ZPackedOutput.h"
#include "fuzz/VqFuzzScene.h"
#include "tests/engine/zstdlib/streams/StreamTestUtil.h"
#include "tests/support/VqTestSupport.h"
#include "tools/vqtool/VqSceneDescription.h"

namespace vq {
namespace {

struct SavedState {
  std::vector<std::uint8_t> control, data;
  bool operator==(const SavedState&) const = default;
};

ZScenePackageFiles DemoFiles() {
  ZSceneDesc desc;
  std::string error;
  const std::string path = test::SourceDir() + "/demo/scenes/demo.scene";
  EXPECT_TRUE(tool::ParseSceneDescription(test::ReadFileText(path), path, desc, error)) << error;
  ZScenePackageFiles files;
  EXPECT_TRUE(WriteScenePackageFiles("Demo", desc, files, error)) << error;
  return files;
}

// A geom's saved-game state (its record, its events, a group's subtree) on its own.
std::vector<std::uint8_t> GeomState(ZEngineDataBase& db, const char* path) {
  test::VectorSink sink;
  ZGEOM* geom = db.GetRoot()->FindByPath(path);
  EXPECT_NE(geom, nullptr) << path;
  if (!geom) return {};
  ZPackedOutput out(&sink, nullptr, 1 | 2 | 8, 1, 0);
  out.BeginField(out.GetKeyId("Geom"), kFieldObject);
  out.SerializeObject(*geom);
  out.EndField(kFieldObject);
  EXPECT_TRUE(out.Finish());
  return std::move(sink.bytes);
}

class VqDemoSaveStateTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(FinaliseSceneClassRegistries()); }
  // Frame `frame` of 1/30 s.
  void Tick(ZEngineDataBase& db, int frame) { fuzz::TickSceneFrame(sys, db, frame); }
  static SavedState Save(ZEngineDataBase& db) {
    SavedState s;
    EXPECT_TRUE(db.SaveSceneState(s.control, s.data));
    return s;
  }
  // Clocks, cycle counter and random seed pinned as the saved-state fuzz target pins them.
  fuzz::PinnedSystem sys;
};

TEST_F(VqDemoSaveStateTest, AStateLoadedBackSavesTheSameAndTheGateRunsOnTheSame) {
  // Before the visitor reaches the trigger, while the door swings, and after it opened.
  for (const int saveAt : {10, 25, 40, 70}) {
    SCOPED_TRACE("saved at frame " + std::to_string(saveAt));
    fuzz::ScopedRuntimeComponents runtime;
    SavedState saved;
    std::vector<std::uint8_t> gateLater;
    sys.Pin();
    {
      ZEngineDataBase db("Demo");
      ASSERT_TRUE(db.LoadScene("Demo", DemoFiles())) << db.LastLoadError();
      for (int f = 1; f <= saveAt; ++f) Tick(db, f);
      saved = Save(db);
      for (int f = saveAt + 1; f <= saveAt + 30; ++f) Tick(db, f);
      Save(db);  // as the restored scene below is saved first
      gateLater = GeomState(db, "Gate");
    }
    sys.Pin();
    ZEngineDataBase db("Demo");
    db.SetStateToLoad(saved.control, saved.data);
    ASSERT_TRUE(db.LoadScene("Demo", DemoFiles())) << db.LastLoadError();
    EXPECT_TRUE(Save(db) == saved) << "a state loaded back saves to other bytes";
    for (int f = saveAt + 1; f <= saveAt + 30; ++f) Tick(db, f);
    Save(db);
    EXPECT_TRUE(GeomState(db, "Gate") == gateLater) << "the gate ran apart from the one saved";
  }
}

}  // namespace
}  // namespace vq
