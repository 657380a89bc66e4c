// The demo's opening cut sequence, loaded through the scene database with the program's
// default key bindings: left alone it plays its two shots to the end and hands the view back;
// Escape, pressed and released, ends it early.
#include <gtest/gtest.h>

#include <memory>

#include "engine/enginedata/database/ZEngineDataBase.h"
#include "engine/eventsbase/cutsequence/ZCutSequenceCamera.h"
#include "engine/geomsbase/geoms/ZGEOM.h"
#include "engine/geomsbase/groups/ZGROUP.h"
#include "engine/system/input/ZActionManager.h"
#include "engine/system/input/ZInputDevice.h"
#include "engine/system/input/ZSysInput.h"
#include "engine/system/interface/ZSysInterface.h"
#include "engine/system/modules/ZRenderCameras.h"
#include "tests/tools/DemoScenePackage.h"

namespace vq {
namespace {

class DemoOpeningTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(FinaliseSceneClassRegistries());
    input.AddDevice(std::make_unique<ZKeyboardDevice>());
    previousManager = g_pActionManager;
    // Made once the keyboard exists, as the game makes it for a scene: bindings name devices.
    manager = std::make_unique<ZActionManager>();
    g_pActionManager = manager.get();
    // The input's clock runs with the scene's frames.
    input.SetClock([](void* user) { return static_cast<ZSysInterface*>(user)->Timer().m_lGameTicks; }, &sys);
    GetRenderCameras().Clear();
  }
  void TearDown() override {
    g_pActionManager = previousManager;
    GetRenderCameras().Clear();
  }
  // Frame `frame` of 1/30 s, Escape down or up from its start.
  void Tick(ZEngineDataBase& db, int frame, bool escape) {
    const std::int32_t ticks = std::int32_t(std::int64_t(frame) * 1024 / 30);
    sys.Timer().m_lFrameTime = ticks - sys.Timer().m_lGameTicks;
    sys.Timer().m_lGameTicks = ticks;
    Escape(escape);
    db.Tick(1);
  }
  void Escape(bool down) {
    ZInputDevice& kb = *input.GetDevice(0);
    kb.SetControlState(kb.FindControl("esc"), down, input.Now());
  }
  // The frame (of 1/30 s) on which the opening's camera stopped running; 0 when it never ran.
  int PlayUntilTheOpeningEnds(int pressAt) {
    ZEngineDataBase db("Demo");
    EXPECT_TRUE(db.LoadScene("Demo", test::DemoScenePackageFiles())) << db.LastLoadError();
    ZGEOM* camera = db.GetRoot()->FindByPath("OpeningCamera");
    auto* cut = camera ? dynamic_cast<ZCutSequenceCamera*>(camera->GetEventByName("CutSequenceCamera")) : nullptr;
    EXPECT_NE(cut, nullptr);
    if (!cut) return 0;
    bool ran = false;
    for (int frame = 1; frame <= 150; ++frame) {
      Tick(db, frame, frame == pressAt);
      ran = ran || cut->IsRunning();
      if (ran && !cut->IsRunning()) {
        EXPECT_EQ(GetRenderCameras().GetCutSceneCameraCount(), 0) << "the view is handed back";
        return frame;
      }
    }
    return 0;
  }

  ZSysInput input;  // first: the input the actions read
  ZSysInterface sys{nullptr};
  std::unique_ptr<ZActionManager> manager;  // with the program's default bindings
  ZActionManager* previousManager = nullptr;
};

TEST_F(DemoOpeningTest, PlaysToItsEndOrStopsWhenEscapeIsPressed) {
  // 75 track frames at 25 a second: three seconds, 90 frames of 1/30 s.
  const int whole = PlayUntilTheOpeningEnds(0);
  EXPECT_GE(whole, 85);
  EXPECT_LE(whole, 92);
  const int skipped = PlayUntilTheOpeningEnds(20);
  EXPECT_GT(skipped, 20);
  EXPECT_LE(skipped, 23) << "the release after the press ends it";
}

}  // namespace
}  // namespace vq
