// The world tick of the scene database over a small loaded package: the order of the frame's
// steps, the pause (by flag and by the "Pause" action), the scheduled-event manager the scene
// owns, the render windows' frame and the countdown, the pending delete, scene changes asked
// for during the event walk, and "AutoExit".
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/enginedata/database/ZEngineDataBase.h"
#include "engine/enginedata/gamedata/ZGameData.h"
#include "engine/enginedata/gamedata/ZGameStats.h"
#include "engine/enginedata/package/ZSceneDefines.h"
#include "engine/enginedata/package/ZScenePackageWriter.h"
#include "engine/enginedata/scheduler/ZScheduledEvent.h"
#include "engine/geomsbase/events/ZBaseConRout.h"
#include "engine/geomsbase/events/ZEventBase.h"
#include "engine/geomsbase/buffers/ZEventBuffer.h"
#include "engine/geomsbase/groups/ZGROUP.h"
#include "engine/geomsbase/classes/ZRoutClassRegistry.h"
#include "engine/geomsbase/services/ZSceneServices.h"
#include "engine/system/input/ZActionManager.h"
#include "engine/system/modules/ZGameDataFactoryBase.h"
#include "engine/system/modules/ZNetPlatform.h"
#include "engine/system/modules/ZRenderModule.h"
#include "engine/system/input/ZSysInput.h"
#include "engine/system/interface/ZSysInterface.h"
#include "platform/os/OsFiber.h"
#include "tests/engine/enginedata/SceneDatabaseFixtures.h"
#include "tests/support/VqTestSupport.h"

namespace vq {
namespace {

std::vector<std::string> g_log;

// An event that logs its frame updates, timed updates and scheduled triggers as "NAME:frame",
// "NAME:timed", "NAME:scheduled"; `script` runs after the line is logged. Without a script a
// scheduled run puts the entry to sleep for 10 s (an entry that stays in its list runs again
// and again until the frame's budget is spent).
class TickTestEvent : public CBaseEvent<ZGEOM> {
 public:
  std::string name = "e";
  std::function<void(TickTestEvent*, const char*)> script;
  std::function<void()> onDestroy;

  ~TickTestEvent() override {
    if (onDestroy) onDestroy();
  }

  int OnMessage(std::uint16_t, std::uint32_t) override { return 0; }
  void OnFrameUpdate() override { Run("frame"); }
  void OnTimedUpdate() override { Run("timed"); }
  void OnScheduledTrigger() override {
    Run("scheduled");
    if (!script && m_pScheduledEvent) m_pScheduledEvent->SetInterval(10.0f);
  }

 private:
  void Run(const char* what) {
    g_log.push_back(name + ":" + what);
    auto copy = script;  // the script may delete this event
    if (copy) copy(this, what);
  }
};

}  // namespace

VQ_ROUTINE_CLASS(TickTestEvent, ZGEOM, TickTest, 0, 0);

namespace {

class LoggingGameData final : public ZGameData {
 public:
  void OnBeginFrame() override { g_log.push_back("game:begin"); }
  void OnEndFrame() override { g_log.push_back("game:end"); }
};

class LoggingWindow final : public ZRenderStackEntry {
 public:
  void OnFrame() override { ++frames; }
  int frames = 0;
};

// A render window that logs the scene database's calls around a scene.
class SceneWindow final : public ZRenderStackEntry {
 public:
  void OnScenePreChange() override { calls.push_back("pre-change"); }
  void OnSceneStateLoaded() override { calls.push_back("state loaded"); }
  void OnScenePostLoad() override { calls.push_back("post-load"); }
  std::uint32_t GetCamera(int) override { return own ? own : camera; }
  void AddCamera(std::uint32_t ref) override {
    calls.push_back("add camera");
    camera = ref;
  }
  void ClearCameras() override {
    calls.push_back("clear cameras");
    camera = 0;
  }
  void ReleaseSceneResources() override { calls.push_back("release scene"); }
  std::vector<std::string> calls;
  std::uint32_t camera = 0;  // the one added last
  std::uint32_t own = 0;     // a camera of the window's own, which outlives scenes
};

class Deletable final : public ZTickDeletable {
 public:
  explicit Deletable(bool& gone) : m_gone(gone) {}
  ~Deletable() override { m_gone = true; }

 private:
  bool& m_gone;
};

using test::SmallScene;

class EngineDataBaseTickTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_log.clear();
    sys = std::make_unique<ZSysInterface>(nullptr);
    ASSERT_TRUE(FinaliseSceneClassRegistries());
    ZSceneSubsystems parts = recorder.All(true);
    db = std::make_unique<ZEngineDataBase>("t", &parts);
    ASSERT_TRUE(db->LoadScene("t", test::Files(SmallScene()))) << db->LastLoadError();
    recorder.ClearCalls();
  }
  // The small scene opened the way the game opens one: by request, from the scenes folder.
  void OpenByRequest(test::ScopedScenesFolder& folder) {
    std::string error;
    ASSERT_TRUE(folder.Add(test::Files(SmallScene()), "t", error)) << error;
    db->SetNextScene("t.zip");
    db->OpenScene();
    ASSERT_TRUE(db->IsSceneLoaded()) << db->LastLoadError();
  }
  void TearDown() override {
    sys->m_pRenderTop = nullptr;  // a test's windows are gone before the scene unloads
    db.reset();
    g_pGameData = nullptr;
    sys.reset();
    g_log.clear();
  }

  // A running event on the crate; `flags` are its request flags (0x10 per frame, 0x1000
  // scheduled, 0x100 while paused).
  TickTestEvent* AddEvent(const char* name, std::uint32_t flags) {
    ZGEOM* crate = db->GetRoot()->FindByPath("Room01\\Crate");
    EXPECT_NE(crate, nullptr);
    auto* event =
        static_cast<TickTestEvent*>(FindRoutClass(GetRoutClassRegistry(), "ZGEOM_TickTest")->Create());
    EXPECT_TRUE(crate->AttachEvent(event));
    event = static_cast<TickTestEvent*>(AdvanceEventToStage(event, kEventRunning, true));
    event->name = name;
    event->m_Flags |= flags;
    event->SyncUpdateLists();
    return event;
  }

  // One frame of 1/30 s of game time.
  void Tick(int draw = 1) { test::TickFrame(*sys, *db, ++frame, draw); }

  ZRecordingSubsystems recorder;
  std::unique_ptr<ZSysInterface> sys;
  std::unique_ptr<ZEngineDataBase> db;
  int frame = 0;
};

// One frame: the sound engine's frame update, the scheduled entries, the game data before the
// walk, the walk, the game data after it, then the sound world and listener.
TEST_F(EngineDataBaseTickTest, AFrameRunsItsStepsInOrder) {
  LoggingGameData game;
  g_pGameData = &game;
  AddEvent("walk", kEventFrameUpdate);
  AddEvent("sched", kEventScheduled);
  Tick();
  EXPECT_EQ(g_log, (std::vector<std::string>{"sched:scheduled", "game:begin", "walk:frame", "game:end"}));
  EXPECT_EQ(recorder.Calls(), (std::vector<std::string>{"sound frame", "sound world", "sound listener"}));
}

// Paused: only events flagged 0x100 walk, no scheduled entry runs, the sound world stands
// still; the game data's calls, the sound frame and the listener go on.
TEST_F(EngineDataBaseTickTest, PauseLimitsTheWalkAndStopsScheduledEntriesAndSoundWorld) {
  LoggingGameData game;
  g_pGameData = &game;
  AddEvent("plain", kEventFrameUpdate);
  AddEvent("always", kEventFrameUpdate | kEventWhilePaused);
  AddEvent("sched", kEventScheduled);
  db->SetPaused(true);
  Tick();
  Tick();
  EXPECT_EQ(g_log, (std::vector<std::string>{"game:begin", "always:frame", "game:end", "game:begin",
                                             "always:frame", "game:end"}));
  EXPECT_EQ(recorder.Calls(),
            (std::vector<std::string>{"sound frame", "sound listener", "sound frame", "sound listener"}));
  g_log.clear();
  db->SetPaused(false);
  Tick();
  EXPECT_EQ(g_log, (std::vector<std::string>{"sched:scheduled", "game:begin", "always:frame", "plain:frame",
                                             "game:end"}))
      << "everything runs again";
}

// An exclusive event walks alone and holds the sound world still, as the pause does.
TEST_F(EngineDataBaseTickTest, AnExclusiveEventWalksAloneAndHoldsTheSoundWorld) {
  AddEvent("other", kEventFrameUpdate);
  TickTestEvent* solo = AddEvent("solo", kEventFrameUpdate);
  db->Context().SetExclusiveEvent(solo);
  Tick();
  EXPECT_EQ(g_log, std::vector<std::string>{"solo:frame"});
  EXPECT_EQ(recorder.Calls(), (std::vector<std::string>{"sound frame", "sound listener"}));
  db->Context().SetExclusiveEvent(nullptr);
}

// Each loaded scene has an input action manager. A binding that defines "Pause" outside the
// debug keys toggles the pause every frame it is active; the default binding (in "DebugKeys",
// never enabled) never pauses.
TEST_F(EngineDataBaseTickTest, ThePauseActionTogglesThePause) {
  // The loaded scene made the input action manager; it goes with the scene.
  ASSERT_NE(g_pActionManager, nullptr);
  db->UnloadScene();
  EXPECT_EQ(g_pActionManager, nullptr);
  ASSERT_TRUE(db->LoadScene("t", test::Files(SmallScene()))) << db->LastLoadError();
  ASSERT_NE(g_pActionManager, nullptr);
  sys->DeleteActionManager();  // the test's own bindings below take its place
  ZSysInput input;
  {
    ZActionManager defaults(true);
    Tick();
    EXPECT_FALSE(db->IsPaused());
  }
  ZActionManager actions(false);
  ASSERT_TRUE(actions.ParseScript("Pause=true;"));
  AddEvent("plain", kEventFrameUpdate);
  Tick();
  EXPECT_TRUE(db->IsPaused());
  EXPECT_TRUE(g_log.empty()) << "the toggle comes before the walk";
  Tick();
  EXPECT_FALSE(db->IsPaused());
  EXPECT_EQ(g_log, std::vector<std::string>{"plain:frame"});
}

// The scene owns its manager: made with the scene, handed to the scene's events, gone with the
// scene. Its entries go before the events do: a routine sleeping at unload is unwound while
// its event still resolves.
TEST_F(EngineDataBaseTickTest, TheSceneOwnsItsSchedulerAndUnwindsSleepingRoutinesBeforeItsEvents) {
  ZScheduler* scheduler = db->GetScheduler();
  ASSERT_NE(scheduler, nullptr);
  EXPECT_EQ(FindScheduler(), scheduler);
  bool unwound = false, eventAliveAtUnwind = false;
  TickTestEvent* event = AddEvent("routine", kEventScheduled);
  ASSERT_NE(event->m_pScheduledEvent, nullptr);
  const ZEVENTREF ref = event->GetRef();
  event->script = [&](TickTestEvent*, const char*) {
    struct Guard {
      std::function<void()> onExit;
      ~Guard() { onExit(); }
    } guard{[&] {
      unwound = true;
      eventAliveAtUnwind = GetEventFromRef(ref) != nullptr;
    }};
    for (;;) ZScheduledEvent::Suspend();
  };
  Tick();
  Tick();
  EXPECT_EQ(g_log, std::vector<std::string>{"routine:scheduled"}) << "the second run continues, not restarts";
  ASSERT_TRUE(event->m_pScheduledEvent->HasSavedState());
  EXPECT_FALSE(unwound);
  db->UnloadScene();
  EXPECT_TRUE(unwound);
  EXPECT_TRUE(eventAliveAtUnwind);
  EXPECT_EQ(FindScheduler(), nullptr);
  EXPECT_EQ(db->GetScheduler(), nullptr) << "no scene, no manager";
}

// The render windows get their frame once the countdown (3 frames from the database's start,
// 2 after a scene change) has run out, and only on frames that draw; the network status
// monitor goes in each time the countdown runs out.
TEST_F(EngineDataBaseTickTest, RenderWindowsAndTheNetworkMonitorWaitForTheCountdown) {
  struct CountingNet final : ZNetPlatform {
    void InstallStatusMonitor() override { ++installs; }
    int installs = 0;
  } net;
  ZNetPlatform* previousNet = g_pNetPlatform;
  g_pNetPlatform = &net;
  LoggingWindow window;
  sys->m_pRenderTop = &window;
  Tick();
  Tick();
  EXPECT_EQ(net.installs, 0);
  Tick();
  EXPECT_EQ(window.frames, 0);
  EXPECT_EQ(net.installs, 1);
  EXPECT_EQ(db->GetCountdown(), -1);
  Tick();
  EXPECT_EQ(window.frames, 1);
  Tick(0);
  EXPECT_EQ(window.frames, 1) << "a frame that does not draw";
  db->PrepareSceneChange();  // no scene opened by request: nothing to close
  EXPECT_EQ(db->GetCountdown(), 2);
  Tick();
  Tick();
  EXPECT_EQ(window.frames, 1);
  EXPECT_EQ(net.installs, 2);
  Tick();
  EXPECT_EQ(window.frames, 2);
  EXPECT_EQ(net.installs, 2);
  g_pNetPlatform = previousNet;
}

// Every render window hears of a scene change twice before it is carried out, of the end of
// the load's state restore and of the end of the opening; a scene that goes takes its cameras
// and scene resources with it.
// Unloading asks the renderer to let go of the scene's draw data, when it has a window to
// draw into at all.
TEST_F(EngineDataBaseTickTest, UnloadingReleasesTheDrawDataOfARendererWithAWindow) {
  auto released = [&] {
    const auto& calls = recorder.Calls();
    return std::count(calls.begin(), calls.end(), "render release draw data");
  };
  db->UnloadScene();
  EXPECT_EQ(released(), 0) << "no render window";
  ASSERT_TRUE(db->LoadScene("t", test::Files(SmallScene()))) << db->LastLoadError();
  SceneWindow head;
  sys->m_pRenderTop = &head;
  db->UnloadScene();
  EXPECT_EQ(released(), 1);
}

// A geom taken out of the tree (a free item, a clone) goes with the geom buffer after the
// root: its events may look the scene up by path on their way out and must find nothing.
TEST_F(EngineDataBaseTickTest, GeomsOutsideTheTreeFindNoRootWhenTheSceneGoes) {
  TickTestEvent* event = AddEvent("loose", 0);
  ZGEOM* crate = db->GetRoot()->FindByPath("Room01\\Crate");
  ASSERT_NE(crate, nullptr);
  crate->GetBaseGeom()->GetParentGroup()->RemoveChild(crate->GetBaseGeom(), false);
  bool destroyed = false;
  ZGEOM* found = crate;
  event->onDestroy = [&] {
    destroyed = true;
    found = FindGeomByScenePath("Room01");
  };
  db->UnloadScene();
  EXPECT_TRUE(destroyed);
  EXPECT_EQ(found, nullptr);
}

// An event deleted with the root's tree may look the scene up by path on its way out: the
// services hand out no root any more, so it finds nothing instead of walking a tree that is
// being destroyed.
TEST_F(EngineDataBaseTickTest, EventsDeletedWithTheTreeFindNoRoot) {
  TickTestEvent* event = AddEvent("in the tree", 0);
  bool destroyed = false;
  ZGEOM* root = db->GetRoot();
  ZGEOM* seenRoot = root;
  ZGEOM* found = root;
  event->onDestroy = [&] {
    destroyed = true;
    seenRoot = GetSceneServices().GetRootGeom();
    found = FindGeomByScenePath("Room01");
  };
  db->UnloadScene();
  EXPECT_TRUE(destroyed);
  EXPECT_EQ(seenRoot, nullptr);
  EXPECT_EQ(found, nullptr);
}

TEST_F(EngineDataBaseTickTest, RenderWindowsFollowTheSceneChanges) {
  test::ScopedScenesFolder folder;
  std::string error;
  ASSERT_TRUE(folder.Add(test::Files(SmallScene()), "t", error)) << error;
  SceneWindow head, second;
  head.m_pBelow = &second;
  sys->m_pRenderTop = &head;
  db->UnloadScene();
  head.calls.clear();
  second.calls.clear();
  db->SetNextScene("t.zip");
  db->OpenScene();
  ASSERT_TRUE(db->IsSceneLoaded()) << db->LastLoadError();
  // The head window had no camera: it looks through the default one.
  EXPECT_EQ(head.calls, (std::vector<std::string>{"pre-change", "pre-change", "clear cameras", "release scene",
                                                  "add camera", "state loaded", "post-load"}));
  EXPECT_EQ(second.calls, (std::vector<std::string>{"pre-change", "pre-change", "clear cameras",
                                                    "release scene", "state loaded", "post-load"}));
  ZGEOM* defaultCamera = db->GetRoot()->FindByPath("DefaultCam");
  ASSERT_NE(defaultCamera, nullptr);
  EXPECT_EQ(head.camera, GetRefFromGeom(defaultCamera));

  head.calls.clear();
  second.calls.clear();
  db->PrepareSceneChange();
  db->OpenScene();  // close and quit
  EXPECT_FALSE(db->IsSceneLoaded());
  EXPECT_EQ(second.calls, (std::vector<std::string>{"pre-change", "pre-change", "clear cameras", "release scene"}));
  EXPECT_EQ(head.calls,
            (std::vector<std::string>{"pre-change", "pre-change", "clear cameras", "release scene", "clear cameras"}))
      << "the head window's camera list is cleared again when the stashed scene comes back";

  // A level that names its main camera is looked at through it; the default camera is made
  // all the same. A main camera that is no camera leaves the default one in the window.
  for (const char* main : {"Eye", "Room01/Crate"}) {
    SCOPED_TRACE(main);
    ZSceneDesc withEye = SmallScene();
    withEye.geoms.push_back(Geom("Eye", 0x400003));
    ZSceneDefine named;
    named.name = "MainCamera";
    named.type = kDefineGeomPath;
    named.text = main;
    withEye.defines.push_back(named);
    ASSERT_TRUE(db->LoadScene("t", test::Files(withEye))) << db->LastLoadError();
    ASSERT_NE(db->GetRoot()->FindByPath("DefaultCam"), nullptr);
    const char* shown = std::string(main) == "Eye" ? "Eye" : "DefaultCam";
    EXPECT_EQ(head.camera, GetRefFromGeom(db->GetRoot()->FindByPath(shown)));
  }

  // A window that has a camera keeps it, and no default camera is made.
  head.own = 0x1234;
  head.calls.clear();
  ASSERT_TRUE(db->LoadScene("t", test::Files(SmallScene()))) << db->LastLoadError();
  EXPECT_EQ(std::count(head.calls.begin(), head.calls.end(), "add camera"), 0);
  EXPECT_EQ(db->GetRoot()->FindByPath("DefaultCam"), nullptr);
  sys->m_pRenderTop = nullptr;
}

TEST_F(EngineDataBaseTickTest, APendingDeleteGoesAtTheEndOfTheNextFrame) {
  bool gone = false;
  db->SetPendingDelete(std::make_unique<Deletable>(gone));
  EXPECT_FALSE(gone);
  Tick();
  EXPECT_TRUE(gone);
}

// The object waiting for deletion may belong to the scene: it goes before a scene change
// asked for in the same frame is carried out.
TEST_F(EngineDataBaseTickTest, APendingDeleteGoesBeforeTheSceneChangeOfItsFrame) {
  class SceneProbe final : public ZTickDeletable {
   public:
    SceneProbe(const ZEngineDataBase& db, int& loadedWhenGone) : m_db(db), m_loaded(loadedWhenGone) {}
    ~SceneProbe() override { m_loaded = m_db.IsSceneLoaded() ? 1 : 0; }

   private:
    const ZEngineDataBase& m_db;
    int& m_loaded;
  };
  test::ScopedScenesFolder folder;
  ASSERT_NO_FATAL_FAILURE(OpenByRequest(folder));
  int loadedWhenGone = -1;
  db->SetPendingDelete(std::make_unique<SceneProbe>(*db, loadedWhenGone));
  db->PrepareSceneChange();  // close at the end of the frame
  Tick();
  EXPECT_FALSE(db->IsSceneLoaded());
  EXPECT_EQ(loadedWhenGone, 1);
}

// A request made by an event during the walk waits for the end of the frame: the walk goes on
// in the old scene, and the scene closes (and the engine quits) after it.
TEST_F(EngineDataBaseTickTest, ASceneChangeAskedForDuringTheWalkHappensAtTheEndOfTheFrame) {
  // Opened by request, from the scenes folder below the working folder.
  test::ScopedScenesFolder folder;
  ASSERT_NO_FATAL_FAILURE(OpenByRequest(folder));

  bool loadedAfterRequest = false;
  TickTestEvent* asker = AddEvent("asker", kEventFrameUpdate);
  asker->script = [&](TickTestEvent*, const char*) {
    db->PrepareSceneChange();
    loadedAfterRequest = db->IsSceneLoaded();
  };
  AddEvent("later", kEventFrameUpdate);
  Tick();
  EXPECT_TRUE(loadedAfterRequest);
  EXPECT_EQ(g_log, (std::vector<std::string>{"later:frame", "asker:frame"})) << "the walk finished";
  EXPECT_FALSE(db->IsSceneLoaded());
  EXPECT_EQ(FindScheduler(), nullptr);
  EXPECT_TRUE(sys->m_bQuitRequested);
}

// A new scene named during the walk replaces the current one at the end of the frame.
TEST_F(EngineDataBaseTickTest, ASceneNamedDuringTheWalkReplacesTheSceneAtTheEndOfTheFrame) {
  test::ScopedScenesFolder folder;
  std::string error;
  const ZScenePackageFiles files = test::Files(SmallScene());
  ASSERT_TRUE(folder.Add(files, "t", error)) << error;
  ASSERT_TRUE(folder.Add(files, "u", error)) << error;
  db->SetNextScene("t.zip");
  db->OpenScene();
  ASSERT_TRUE(db->IsSceneLoaded()) << db->LastLoadError();

  std::string pathDuringWalk;
  TickTestEvent* asker = AddEvent("asker", kEventFrameUpdate);
  asker->script = [&](TickTestEvent*, const char*) {
    db->PrepareSceneChange();
    db->SetNextScene("u");
    pathDuringWalk = db->GetScenePath();
  };
  Tick();
  EXPECT_EQ(pathDuringWalk, "SCENES\\t.zip");
  ASSERT_TRUE(db->IsSceneLoaded()) << db->LastLoadError();
  EXPECT_EQ(db->GetScenePath(), "SCENES\\u.zip");
  EXPECT_FALSE(sys->m_bQuitRequested);
  EXPECT_NE(db->GetScheduler(), nullptr) << "the new scene has its own manager";
  g_log.clear();
  Tick();
  EXPECT_TRUE(g_log.empty()) << "the old scene's events are gone";
}

// "AutoExit" quits once game time has passed it, and says so on the standard output.
TEST_F(EngineDataBaseTickTest, AutoExitQuitsOnceGameTimePassesIt) {
  sys->m_fAutoExit = 1.0f;
  for (int i = 0; i < 30; ++i) Tick();  // 1024 ticks: not past 1 s yet
  EXPECT_FALSE(sys->m_bQuitRequested);
  testing::internal::CaptureStdout();
  Tick();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "\nAutoExit OK!\n");
  EXPECT_TRUE(sys->m_bQuitRequested);
  EXPECT_EQ(sys->m_fAutoExit, 0.0f);
}

}  // namespace
}  // namespace vq
