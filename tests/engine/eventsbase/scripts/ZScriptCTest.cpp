// The script event inside a scene: a saved game taken while the test module's scripts run
// loads into a fresh scene database through the game's own path and the scripts go on as
// they would have; a save whose script part is damaged fails the load with a message.
#include "engine/eventsbase/scripts/ZScriptC.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "engine/enginedata/database/ZEngineDataBase.h"
#include "engine/geomsbase/buffers/ZGeomBuffer.h"
#include "engine/geomsbase/classes/ZRoutClassRegistry.h"
#include "engine/zstdlib/zscriptc/ZScriptModule.h"
#include "tests/engine/enginedata/SceneDatabaseFixtures.h"
#include "tests/support/VqTestSupport.h"

namespace vq {
namespace {

ZSceneControllerDesc ScriptEvent(const char* className) {
  ZSceneControllerDesc event;
  event.className = "ScriptC";
  event.properties = {test::TextProp("Class", className)};
  return event;
}

// Room01 { Guard and Dog, each running test_ticker (it counts its calls in its script data
// and waits a quarter of a second every time) }, and the level's module.
ZSceneDesc ScriptScene() {
  ZSceneDesc s;
  ZSceneGeomDesc guard = test::Geom("Guard", 0x200002);
  guard.controllers = {ScriptEvent("test_ticker")};
  ZSceneGeomDesc dog = test::Geom("Dog", 0x200002);
  dog.controllers = {ScriptEvent("Test_Ticker")};
  s.geoms = {test::Geom("Room01", 0x100001, {guard, dog})};
  ZSceneDefine module;
  module.name = "ScriptCModule";
  module.type = kDefineText;
  module.text = "vqtestscripts";
  s.defines = {module};
  return s;
}

class ScriptCSaveTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // No run is cut by the time slice: with the real cycle counter a slow machine cuts runs at
    // other places in the two scenes compared.
    SetScriptCycleCounter([]() -> std::uint64_t { return 0; });
    LinkScriptC();
    sys = std::make_unique<ZSysInterface>(nullptr);
    sys->SetVariable("OverrideScriptPath", VQ_SCRIPT_MODULE_DIR);
    ASSERT_TRUE(FinaliseSceneClassRegistries());
    files = test::Files(ScriptScene());
  }
  void TearDown() override {
    db.reset();
    sys.reset();
    SetScriptCycleCounter(nullptr);
  }
  std::unique_ptr<ZEngineDataBase> NewDataBase() {
    ZSceneSubsystems parts = recorder.All(false);
    return std::make_unique<ZEngineDataBase>("t", &parts);
  }
  void Tick(int from, int to) {
    for (int frame = from; frame <= to; ++frame) test::TickFrame(*sys, *db, frame);
  }
  ZScriptC* Script(const char* path) {
    ZGEOM* geom = FindGeomByScenePath(path);
    return geom ? dynamic_cast<ZScriptC*>(geom->GetEventByName("ScriptC")) : nullptr;
  }
  // The ticker's call count, -1 without a running script.
  int Calls(const char* path) {
    ZScriptC* script = Script(path);
    ZScriptSchedule* schedule = script ? script->GetSchedule() : nullptr;
    if (!schedule || !schedule->m_pList || !schedule->m_pList->first) return -1;
    return *static_cast<const std::int32_t*>(schedule->m_pList->first->scriptData);
  }
  bool LoadState(const std::vector<std::uint8_t>& control, const std::vector<std::uint8_t>& data) {
    db.reset();
    db = NewDataBase();
    db->SetStateToLoad(control, data);
    return db->LoadScene("t", files);
  }

  ZRecordingSubsystems recorder;
  std::unique_ptr<ZSysInterface> sys;
  std::unique_ptr<ZEngineDataBase> db;
  ZScenePackageFiles files;
};

TEST_F(ScriptCSaveTest, AFreshSceneGoesOnFromTheSavedScripts) {
  db = NewDataBase();
  ASSERT_TRUE(db->LoadScene("t", files)) << db->LastLoadError();
  Tick(1, 10);
  // The dog's script waits longer, so the two threads are saved at different points.
  Script("Room01/Dog")->GetSchedule()->SetWake(2048);
  Tick(11, 30);
  const int guardAtSave = Calls("Room01/Guard"), dogAtSave = Calls("Room01/Dog");
  ASSERT_GT(guardAtSave, 2);
  ASSERT_GT(guardAtSave, dogAtSave);
  std::vector<std::uint8_t> control, data;
  ASSERT_TRUE(db->SaveSceneState(control, data));
  Tick(31, 150);
  const int guardLater = Calls("Room01/Guard"), dogLater = Calls("Room01/Dog");
  ASSERT_GT(dogLater, dogAtSave) << "the dog's wait ends within the frames played";

  ASSERT_TRUE(LoadState(control, data)) << db->LastLoadError();
  EXPECT_EQ(Calls("Room01/Guard"), guardAtSave);
  EXPECT_EQ(Calls("Room01/Dog"), dogAtSave);
  EXPECT_EQ(Script("Room01/Guard")->GetSchedule()->m_pList->first->owner,
            GetRefFromGeom(FindGeomByScenePath("Room01/Guard")));
  Tick(31, 150);
  EXPECT_EQ(Calls("Room01/Guard"), guardLater);
  EXPECT_EQ(Calls("Room01/Dog"), dogLater);

  // The restored scene saves again, and that save restores as well.
  std::vector<std::uint8_t> control2, data2;
  ASSERT_TRUE(db->SaveSceneState(control2, data2));
  ASSERT_TRUE(LoadState(control2, data2)) << db->LastLoadError();
  EXPECT_EQ(Calls("Room01/Guard"), guardLater);
}

// Saved in the middle of their waits, the scripts wake in the same frames after the restore as
// the saved scene's did: what was left of each wait runs down from the saved frame's time.
TEST_F(ScriptCSaveTest, ScriptsSavedMidWaitWakeInTheFramesTheSavedOnesWould) {
  db = NewDataBase();
  ASSERT_TRUE(db->LoadScene("t", files)) << db->LastLoadError();
  Tick(1, 4);
  Script("Room01/Dog")->GetSchedule()->SetWake(300);
  Tick(5, 12);
  for (const char* path : {"Room01/Guard", "Room01/Dog"}) {
    const float left = Script(path)->GetSchedule()->GetRemainingSeconds();
    ASSERT_TRUE(left > 0.0f && left < 0.25f) << path << " is not mid-wait: " << left;
  }
  std::vector<std::uint8_t> control, data;
  ASSERT_TRUE(db->SaveSceneState(control, data));
  // The two counts of every frame after the save, and the waits left at the end.
  auto runOn = [&] {
    std::vector<float> seen;
    for (int frame = 13; frame <= 60; ++frame) {
      Tick(frame, frame);
      seen.push_back(float(Calls("Room01/Guard")));
      seen.push_back(float(Calls("Room01/Dog")));
    }
    for (const char* path : {"Room01/Guard", "Room01/Dog"}) seen.push_back(Script(path)->GetSchedule()->GetRemainingSeconds());
    return seen;
  };
  const std::vector<float> uninterrupted = runOn();
  ASSERT_TRUE(LoadState(control, data)) << db->LastLoadError();
  EXPECT_EQ(runOn(), uninterrupted);
}

// A disabled owner takes the event's schedule entry: the script rests with what is left of its
// wait, saves and restores resting, and runs on from there when the owner is enabled again.
TEST_F(ScriptCSaveTest, AScriptOfADisabledOwnerRestsThroughASaveAndRunsOnWhenEnabled) {
  auto setGuard = [](bool enabled) {
    ZGEOM* guard = FindGeomByScenePath("Room01/Guard");
    ASSERT_NE(guard, nullptr);
    if (enabled) {
      guard->Enable();
    } else {
      guard->Disable();
    }
  };
  db = NewDataBase();
  ASSERT_TRUE(db->LoadScene("t", files)) << db->LastLoadError();
  Tick(1, 10);
  setGuard(false);
  const int guardResting = Calls("Room01/Guard");
  Tick(11, 40);
  EXPECT_EQ(Calls("Room01/Guard"), guardResting) << "a resting script does not run";
  EXPECT_GT(Calls("Room01/Dog"), guardResting) << "the other geom's script runs on";
  std::vector<std::uint8_t> control, data;
  ASSERT_TRUE(db->SaveSceneState(control, data));
  Tick(41, 60);
  setGuard(true);
  Tick(61, 150);
  const int guardLater = Calls("Room01/Guard"), dogLater = Calls("Room01/Dog");
  ASSERT_GT(guardLater, guardResting + 5) << "the script runs again once its owner is enabled";

  ASSERT_TRUE(LoadState(control, data)) << db->LastLoadError();
  EXPECT_EQ(Calls("Room01/Guard"), guardResting);
  ZScriptSchedule* resting = Script("Room01/Guard")->GetSchedule();
  ASSERT_NE(resting, nullptr);
  EXPECT_TRUE(resting->IsChanged());
  const float wait = resting->GetRemainingSeconds();
  EXPECT_TRUE(wait >= 0.0f && wait <= 0.25f) << "the rest of its quarter-second wait, not " << wait;
  Tick(41, 60);
  EXPECT_EQ(Calls("Room01/Guard"), guardResting);
  setGuard(true);
  Tick(61, 150);
  EXPECT_EQ(Calls("Room01/Guard"), guardLater);
  EXPECT_EQ(Calls("Room01/Dog"), dogLater);
}

TEST_F(ScriptCSaveTest, ADamagedScriptStateFailsTheLoadWithAMessage) {
  db = NewDataBase();
  ASSERT_TRUE(db->LoadScene("t", files)) << db->LastLoadError();
  Tick(1, 5);
  // A state descriptor pointer that lands inside the module but on no descriptor.
  ScriptInstance* dog = Script("Room01/Dog")->GetSchedule()->m_pList->first;
  const ScriptStateDesc* state = dog->state;
  dog->state = reinterpret_cast<const ScriptStateDesc*>(reinterpret_cast<const char*>(dog->classRecord) + 8);
  std::vector<std::uint8_t> control, data;
  ASSERT_TRUE(db->SaveSceneState(control, data));
  dog->state = state;

  test::ScopedLogCapture log;
  EXPECT_FALSE(LoadState(control, data));
  EXPECT_TRUE(log.Contains("Saved script state is damaged")) << "the reason is logged";
  EXPECT_NE(db->LastLoadError().find("saved scene state"), std::string::npos) << db->LastLoadError();
  EXPECT_FALSE(db->IsSceneLoaded());
  EXPECT_EQ(FindGeomBuffer(), nullptr) << "no scene, and so no script, is left running";
  EXPECT_EQ(GetScriptModuleUsers(), 0);

  // The next load starts a restore of its own.
  db = NewDataBase();
  ASSERT_TRUE(db->LoadScene("t", files)) << db->LastLoadError();
  Tick(1, 5);
  ASSERT_TRUE(db->SaveSceneState(control, data));
  const int guard = Calls("Room01/Guard");
  ASSERT_TRUE(LoadState(control, data)) << db->LastLoadError();
  EXPECT_EQ(Calls("Room01/Guard"), guard);
}

}  // namespace
}  // namespace vq
