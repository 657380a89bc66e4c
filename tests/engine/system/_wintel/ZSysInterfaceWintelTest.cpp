#include "engine/system/_wintel/ZSysInterfaceWintel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <string>
#include <vector>

#include "common/basic/ZMemory.h"
#include "engine/system/modules/ZEngineDataModule.h"
#include "engine/system/modules/ZRenderModule.h"
#include "engine/system/modules/ZSoundModule.h"
#include "engine/zstdlib/containers/CGlobalCom.h"
#include "platform/os/OsProcess.h"
#include "platform/os/OsThread.h"
#include "platform/os/OsTime.h"
#include "platform/window/PlatformWindow.h"
#include "tests/engine/system/_wintel/SysRunFixture.h"
#include "tests/support/VqTestSupport.h"

namespace vq {
namespace {

// What the loop did, in order, as seen through the module seams.
std::vector<std::string> g_events;
int g_frames = 0;
// Called on every world tick with the frame number (1 = first).
void (*g_onFrame)(int frame) = nullptr;
// Whether the database reports its scene as loaded.
bool g_sceneLoads = false;

struct RecordingDatabase : IEngineDataBase {
  ~RecordingDatabase() override { g_events.push_back("database deleted"); }
  void SceneDatabaseHook() override { g_events.push_back("database hook"); }
  void ReloadScene() override { g_events.push_back("reload scene"); }
  void Tick(int) override {
    ++g_frames;
    if (std::find(g_events.begin(), g_events.end(), "first frame") == g_events.end()) g_events.push_back("first frame");
    RunAutoExitCheck();
    if (g_onFrame) g_onFrame(g_frames);
  }
  void CloseScene() override { g_events.push_back("close scene"); }
  bool IsSceneLoaded() const override { return g_sceneLoads; }
  const std::string& LastLoadError() const override { return m_error; }
  std::string m_error = "scene \"Missing\", kind zip: the package cannot be opened";
};

struct RecordingEngineData : ZEngineDataModule {
  bool Startup() override {
    g_events.push_back("engine data startup");
    g_pSys->SetEngineDataBase(ZNEW RecordingDatabase());
    return true;
  }
  void Shutdown() override { g_events.push_back("engine data shutdown"); }
};

struct RecordingRender : ZRenderModule {
  bool Startup() override {
    g_events.push_back("render startup");
    return true;
  }
  void Shutdown() override { g_events.push_back("render shutdown"); }
};

struct RecordingSound : ZSoundModule {
  bool Startup() override {
    g_events.push_back("sound startup");
    return true;
  }
  void Shutdown() override { g_events.push_back("sound shutdown"); }
};

class ZSysInterfaceWintelLoop : public test::SysRunFixture {
 protected:
  void SetUp() override {
    g_events.clear();
    g_frames = 0;
    g_onFrame = nullptr;
    g_sceneLoads = false;
    InstallModules([]() -> ZEngineDataModule* { return ZNEW RecordingEngineData(); },
                   []() -> ZRenderModule* { return ZNEW RecordingRender(); },
                   []() -> ZSoundModule* { return ZNEW RecordingSound(); });
  }
  bool Happened(const std::string& e) const { return std::find(g_events.begin(), g_events.end(), e) != g_events.end(); }
  // Events a, b, ... happened in this order.
  void ExpectOrder(const std::vector<std::string>& order) const {
    auto at = g_events.begin();
    for (const std::string& e : order) {
      at = std::find(at, g_events.end(), e);
      ASSERT_NE(at, g_events.end()) << "missing or out of order: " << e;
    }
  }
};

TEST_F(ZSysInterfaceWintelLoop, TickBeforeInitDoesNothing) {
  ZSysInterfaceWintel sys(nullptr, false);
  EXPECT_FALSE(sys.Tick(1));
  EXPECT_TRUE(g_events.empty());
}

TEST_F(ZSysInterfaceWintelLoop, RunEngineTicksTheGlobalSystemInterface) {
  EXPECT_EQ(RunEngine(1), 0);  // no system interface: nothing to tick
  ZSysInterfaceWintel sys(nullptr, false);
  sys.SetCommandLine(Ini("DisableThreadAffinity\n").c_str());
  sys.Init();
  EXPECT_EQ(RunEngine(1), 0);
  EXPECT_TRUE(sys.m_bEngineStarted);
  ExpectOrder({"engine data startup", "first frame"});
  sys.Shutdown();
}

TEST_F(ZSysInterfaceWintelLoop, RunStartsOnFirstTickRunsFramesAndEndsOnAutoExit) {
  ZSysInterfaceWintel sys(nullptr, false);
  sys.Init();
  EXPECT_TRUE(sys.IsRestartPending());
  testing::internal::CaptureStdout();
  sys.Run(Ini("AutoExit 0.25\nDisableThreadAffinity\n").c_str());
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("AutoExit OK!"), std::string::npos);
  EXPECT_GE(g_frames, 3);  // 0.25 s of game time at most 0.1 s per frame
  EXPECT_FALSE(sys.m_bEngineStarted);
  ExpectOrder({"engine data startup", "render startup", "sound startup", "database hook", "reload scene",
               "first frame", "close scene", "sound shutdown", "engine data shutdown", "render shutdown"});
  EXPECT_EQ(sys.GetSoundEngine(), nullptr);
  EXPECT_EQ(g_pRenderModule, nullptr);
  EXPECT_EQ(sys.GetEngineDataModule(), nullptr);
}

TEST_F(ZSysInterfaceWintelLoop, DisableAudioStartsNoSoundEngine) {
  ZSysInterfaceWintel sys(nullptr, false);
  sys.Init();
  sys.Run(Ini("AutoExit 0.05\nDisableAudio\nDisableThreadAffinity\n").c_str());
  EXPECT_TRUE(Happened("first frame"));
  EXPECT_FALSE(Happened("sound startup"));
}

TEST_F(ZSysInterfaceWintelLoop, InterruptSignalEndsTheLoopCleanly) {
  os::InstallQuitSignalHandlers();
  g_onFrame = [](int frame) {
    if (frame == 3) std::raise(SIGINT);
  };
  ZSysInterfaceWintel sys(nullptr, false);
  sys.Init();
  sys.Run(Ini("DisableThreadAffinity\n").c_str());  // no AutoExit: only the signal ends it
  EXPECT_EQ(g_frames, 3);
  ExpectOrder({"first frame", "close scene", "render shutdown"});
  EXPECT_FALSE(sys.m_bEngineStarted);
}

TEST_F(ZSysInterfaceWintelLoop, UnloadEngineDataRestartsTheEngineWhileRunKeepsLooping) {
  g_onFrame = [](int frame) {
    if (frame == 2) g_pSys->UnloadEngineData();
  };
  ZSysInterfaceWintel sys(nullptr, false);
  sys.Init();
  sys.Run(Ini("AutoExit 0.3\nDisableThreadAffinity\n").c_str());
  EXPECT_EQ(std::count(g_events.begin(), g_events.end(), "engine data startup"), 2) << ::testing::PrintToString(g_events);
  // Only the engine data is reloaded: the render module and the sound engine stay.
  EXPECT_EQ(std::count(g_events.begin(), g_events.end(), "render startup"), 1);
  EXPECT_EQ(std::count(g_events.begin(), g_events.end(), "sound startup"), 1);
  EXPECT_EQ(std::count(g_events.begin(), g_events.end(), "database deleted"), 1);
  EXPECT_FALSE(sys.m_bEngineStarted);
}

TEST_F(ZSysInterfaceWintelLoop, BadCommandLinesLogAndRunOnDefaults) {
  g_onFrame = [](int frame) {
    if (frame == 2) g_pSys->RequestQuit();
  };
  const std::string longPath(5000, 'p');
  const std::string lines[] = {
      "@\"" + dir.File("missing.ini"),       // unbalanced quote, missing file
      "@" + dir.Write("empty.ini", ""),      // empty file
      "@\"" + dir.Path() + "\"",             // unreadable: a folder, not a file
      "@/" + longPath + "/main.ini",         // over-long path
      "-i",                                  // "-i" without a name: no ini at all
  };
  for (const std::string& line : lines) {
    test::ScopedLogCapture log;
    g_events.clear();
    g_frames = 0;
    ZSysInterfaceWintel sys(nullptr, false);
    sys.Init();
    sys.Run(line.c_str());
    EXPECT_EQ(g_frames, 2) << line.substr(0, 60);
    EXPECT_FALSE(log.Lines().empty()) << line.substr(0, 60);
    EXPECT_EQ(sys.m_fAutoExit, 0.0f);
    EXPECT_EQ(sys.m_iWidth, 640);
  }
}

// A named default scene that does not load ends the run before its first frame: the log
// says which scene and why, the modules shut down, and the exit status is 1. A scene that
// loads, or none named, runs as before with status 0.
TEST_F(ZSysInterfaceWintelLoop, ADefaultSceneThatDoesNotLoadEndsTheRunAsAFailure) {
  struct Case {
    const char* ini;
    bool loads;
    int status;
  };
  const Case cases[] = {
      {"DefaultScene \"Missing\"\n", false, 1},
      {"DefaultScene \"Demo\"\n", true, 0},
      {"", false, 0},
  };
  for (const Case& c : cases) {
    CGlobalCom::Global().Clear();
    g_events.clear();
    g_frames = 0;
    g_sceneLoads = c.loads;
    test::ScopedLogCapture log;
    ZSysInterfaceWintel sys(nullptr, false);
    sys.Init();
    testing::internal::CaptureStdout();
    sys.Run(Ini(std::string(c.ini) + "AutoExit 0.05\nDisableThreadAffinity\n").c_str());
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(sys.GetExitStatus(), c.status) << c.ini;
    EXPECT_EQ(g_frames > 0, c.status == 0) << c.ini;
    EXPECT_EQ(out.find("AutoExit OK!") != std::string::npos, c.status == 0) << c.ini;
    EXPECT_EQ(log.Contains("the default scene \"SCENES\\Missing\" did not load (scene \"Missing\", kind zip: "
                           "the package cannot be opened)"),
              c.status != 0)
        << c.ini;
    ExpectOrder({"reload scene", "close scene", "engine data shutdown", "render shutdown"});
    EXPECT_FALSE(sys.m_bEngineStarted);
  }
}

TEST(ZSysInterfaceWintelRandom, RecordedGeneratorReachesBothEndsOfTheUnitRange) {
  CGlobalCom::Global().Clear();
  ZSysInterfaceWintel sys(nullptr, false);
  auto seedFor = [](std::uint32_t draw) {
    for (std::uint32_t s = 0;; ++s)
      if ((((s * 69069u + 1u) >> 8) & 0x7FFF) == draw) return static_cast<std::int32_t>(s);
  };
  sys.SetRandomSeed(0, nullptr, 0);
  EXPECT_EQ(sys.Random15(nullptr, 0), 0);
  EXPECT_EQ(sys.Random15(nullptr, 0), 269);
  sys.SetRandomSeed(seedFor(32767), nullptr, 0);
  EXPECT_EQ(sys.RandomUnit(nullptr, 0), 1.0f);
  sys.SetRandomSeed(seedFor(0), nullptr, 0);
  EXPECT_EQ(sys.RandomUnit(nullptr, 0), 0.0f);
  sys.SetRandomSeed(seedFor(16384), nullptr, 0);
  EXPECT_EQ(sys.RandomUnit(nullptr, 0), 16384.0f * (32769.0f / 1073741824.0f));
  sys.SetRandomSeed(seedFor(0), nullptr, 0);
  EXPECT_EQ(sys.RandomSigned(nullptr, 0), -1.0f);
  sys.SetRandomSeed(seedFor(32767), nullptr, 0);
  EXPECT_EQ(sys.RandomSigned(nullptr, 0), 16383.0f / 16384.0f);
}

TEST(ZSysInterfaceWintelRandom, PlaybackRepeatsTheRecordingAndStopsWhenTheRunDrifts) {
  CGlobalCom::Global().Clear();
  test::TempDir dir;
  const std::string file = dir.File("random.rec");
  std::vector<std::int32_t> recorded;
  {
    ZSysInterfaceWintel sys(nullptr, false);
    sys.Recorder().StartRecording(file.c_str());
    sys.SetRandomSeed(5, __FILE__, __LINE__);
    for (int i = 0; i < 3; ++i) recorded.push_back(sys.Random15(__FILE__, __LINE__));
    sys.Recorder().StopRecording();
  }
  {
    ZSysInterfaceWintel sys(nullptr, false);
    sys.Recorder().StartPlayback(file.c_str());
    sys.SetRandomSeed(5, __FILE__, __LINE__);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(sys.Random15(__FILE__, __LINE__), recorded[i]);
  }
  {
    // The recorded seed is played back, so drift shows up only when the state is changed
    // behind the recorder's back.
    test::ScopedLogCapture log;
    ZSysInterfaceWintel sys(nullptr, false);
    sys.Recorder().StartPlayback(file.c_str());
    sys.SetRandomSeed(5, __FILE__, __LINE__);
    sys.m_lRandSeed = 6;
    std::int32_t live = static_cast<std::int32_t>(((6u * 69069u + 1u) >> 8) & 0x7FFF);
    EXPECT_EQ(sys.Random15(__FILE__, __LINE__), live);
    EXPECT_TRUE(log.Contains("differs"));
    EXPECT_FALSE(sys.Recorder().IsPlaying());
  }
}

// A run recorded without a window's activation plays back with one, and the other way round.
TEST(ZSysInterfaceWintelRandom, WindowActivationsNeitherRecordNorPlayClockReadings) {
  CGlobalCom::Global().Clear();
  test::TempDir dir;
  for (const bool activatedWhileRecording : {false, true}) {
    const std::string file = dir.File(activatedWhileRecording ? "activated.rec" : "plain.rec");
    std::vector<std::int32_t> recorded;
    {
      ZSysInterfaceWintel sys(nullptr, false);
      sys.Recorder().StartRecording(file.c_str());
      if (activatedWhileRecording) sys.OnWindowActivated();
      sys.SetRandomSeed(5, __FILE__, __LINE__);
      for (int i = 0; i < 3; ++i) recorded.push_back(sys.Random15(__FILE__, __LINE__));
      sys.Recorder().StopRecording();
    }
    ZSysInterfaceWintel sys(nullptr, false);
    sys.Recorder().StartPlayback(file.c_str());
    if (!activatedWhileRecording) sys.OnWindowActivated();
    sys.SetRandomSeed(5, __FILE__, __LINE__);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(sys.Random15(__FILE__, __LINE__), recorded[i]) << activatedWhileRecording;
    EXPECT_TRUE(sys.Recorder().IsReplaying()) << activatedWhileRecording;
  }
}

TEST(ZSysInterfaceWintel, PrintAllIsBoundedAndReachesEveryRenderWindow) {
  struct Window : ZRenderStackEntry {
    explicit Window(std::vector<std::string>& lines) : m_lines(lines) {}
    void PrintLine(const char* text) override { m_lines.push_back(text); }
    std::vector<std::string>& m_lines;
  };
  CGlobalCom::Global().Clear();
  std::vector<std::string> lines;
  ZSysInterfaceWintel sys(nullptr, false);
  Window* a = ZNEW Window(lines);
  Window* b = ZNEW Window(lines);
  a->m_pBelow = b;
  sys.m_pRenderTop = a;
  std::string huge(5000, 'z');
  sys.PrintAll("%s", huge.c_str());
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].size(), 1023u);
  sys.DeleteAttachedObjects();
  EXPECT_EQ(sys.m_pRenderTop, nullptr);
}

}  // namespace
}  // namespace vq

namespace vq {
namespace {

// Render and sound modules under names of their own, registered once per process.
struct NamedRender : ZRenderModule {
  NamedRender(const char* name, bool starts) : m_bStarts(starts) { SetModule(nullptr, name); }
  bool Startup() override { return m_bStarts; }
  bool m_bStarts;
};
struct NamedSound : ZSoundModule {
  explicit NamedSound(const char* name) { SetModule(nullptr, name); }
};

void RegisterNamedModules() {
  static const bool registered = [] {
    RegisterRenderModule("AltDraw", []() -> ZRenderModule* { return ZNEW NamedRender("AltDraw", true); });
    RegisterRenderModule("Broken", []() -> ZRenderModule* { return ZNEW NamedRender("Broken", false); });
    RegisterSoundModule("AltSound", []() -> ZSoundModule* { return ZNEW NamedSound("AltSound"); });
    return true;
  }();
  (void)registered;
}

class ZSysInterfaceWintelModules : public test::SysRunFixture {
 protected:
  void SetUp() override {
    RegisterNamedModules();
    InstallModules(
        nullptr, []() -> ZRenderModule* { return ZNEW NamedRender("DefaultDraw", true); },
        []() -> ZSoundModule* { return ZNEW NamedSound("DefaultSound"); });
  }
};

// "DrawDll" and "SoundDll" pick built-in modules by name (case-blind); a name no module has
// is logged and the default module is used. Nothing is ever loaded from a path.
TEST_F(ZSysInterfaceWintelModules, DrawDllAndSoundDllSelectBuiltInModules) {
  struct Case {
    const char* ini;
    const char* render;
    const char* sound;
    bool logged;
  };
  const Case cases[] = {
      {"", "DefaultDraw", "DefaultSound", false},
      {"DrawDll AltDraw\nSoundDll AltSound\n", "AltDraw", "AltSound", false},
      {"DrawDll altdraw\n", "AltDraw", "DefaultSound", false},
      {"DrawDll Headless\nSoundDll SILENT\n", "Headless", "Silent", false},
      {"DrawDll /tmp/not-a-module.so\n", "DefaultDraw", "DefaultSound", true},
      {"SoundDll dsound.dll\n", "DefaultDraw", "DefaultSound", true},
  };
  for (const Case& c : cases) {
    test::ScopedLogCapture log;
    CGlobalCom::Global().Clear();
    ZSysInterfaceWintel sys(nullptr, false);
    sys.SetCommandLine(Ini(std::string(c.ini) + "DisableThreadAffinity\n").c_str());
    sys.Init();
    ASSERT_TRUE(sys.Tick(1)) << c.ini;
    ASSERT_NE(g_pRenderModule, nullptr) << c.ini;
    ASSERT_NE(sys.GetSoundEngine(), nullptr) << c.ini;
    EXPECT_STREQ(g_pRenderModule->GetName(), c.render) << c.ini;
    EXPECT_EQ(g_pRenderModule->GetHandle(), nullptr) << c.ini;
    EXPECT_STREQ(sys.GetSoundEngine()->GetName(), c.sound) << c.ini;
    EXPECT_EQ(log.Contains("names no built-in module"), c.logged) << c.ini;
    sys.Shutdown();
  }
  EXPECT_FALSE(RegisterRenderModule("ALTDRAW", []() -> ZRenderModule* { return nullptr; }));  // taken
  EXPECT_FALSE(RegisterSoundModule("Silent", []() -> ZSoundModule* { return nullptr; }));
}

// The system interface over a headless window, whatever display the tests run with.
struct HeadlessSystem : ZSysInterfaceWintel {
  HeadlessSystem() : ZSysInterfaceWintel(nullptr, false) {
    auto window = std::make_unique<window::HeadlessWindow>();
    host = window.get();
    m_pAppWindow = std::make_unique<ZAppWindow>(std::move(window), *this);
    m_pAppWindow->CreateAppWindow();
  }
  // "DrawDll" as the options would change it before a switch.
  void SetDrawDll(const char* name) { m_DrawDll = name; }
  const char* GetDrawDll() const { return m_DrawDll.c_str(); }
  // Loads the render module "DrawDll" names, as a switch does.
  bool LoadDrawDll() { return LoadRenderModule(m_DrawDll.c_str()); }
  window::HeadlessWindow* host;
};

// The main loop sleeps out each frame, so frames run at the refresh rate, unless
// "DisableFramePacing" is set. A renderer whose presentation waits for the refresh does not
// change that while no display shows its frames.
std::vector<double> g_frameStarts;
std::size_t g_framesToRun = 0;

struct PresentingRender : RecordingRender {
  bool PacesFrames() const override { return true; }
};

// Paced frames take at least their periods. Unpaced ones are asked to run a hundred and twenty
// frames that do nothing, which paced would take two seconds: they must take well under half
// of it, a bound a loaded machine (or a sanitizer build) stays far inside.
TEST_F(ZSysInterfaceWintelLoop, FramesArePacedAtTheRefreshRateUnlessTheSwitchIsSet) {
  struct Case {
    const char* what;
    const char* ini;
    ZRenderModuleFactory render;
    bool paced;
    int frames;
  };
  const Case cases[] = {
      {"no renderer presents", "", []() -> ZRenderModule* { return ZNEW RecordingRender(); }, true, 12},
      {"a presenting renderer without a display", "", []() -> ZRenderModule* { return ZNEW PresentingRender(); },
       true, 12},
      {"DisableFramePacing", "DisableFramePacing\n", []() -> ZRenderModule* { return ZNEW RecordingRender(); },
       false, 120},
  };
  const double period = 1.0 / ZFramePacer::kDefaultFramesPerSecond;
  for (const Case& c : cases) {
    CGlobalCom::Global().Clear();
    SetRenderModuleFactory(c.render);
    g_frameStarts.clear();
    g_framesToRun = std::size_t(c.frames) + 2;
    // The end of the first frame starts the schedule; the frames after it are paced.
    g_onFrame = [](int) {
      g_frameStarts.push_back(os::MonotonicSeconds());
      if (g_frameStarts.size() == g_framesToRun) g_pSys->RequestQuit();
    };
    HeadlessSystem sys;
    ASSERT_FALSE(sys.host->HasDisplay());
    sys.Init();
    sys.Run(Ini(std::string(c.ini) + "DisableThreadAffinity\n").c_str());
    ASSERT_EQ(g_frameStarts.size(), g_framesToRun) << c.what;
    const double elapsed = g_frameStarts.back() - g_frameStarts[1];
    if (c.paced)
      EXPECT_GE(elapsed, c.frames * period - 0.002) << c.what;
    else
      EXPECT_LT(elapsed, c.frames * period / 2) << c.what;
  }
}

// A render window that records the cursor positions it is given.
struct CursorWindow : ZRenderStackEntry {
  void SetCursorPosition(int player, int x, int y) override {
    calls.push_back(std::to_string(player) + "," + std::to_string(x) + "," + std::to_string(y));
  }
  std::vector<std::string> calls;
};

TEST(ZSysInterfaceWintel, EachFramePassesTheCursorInClientCoordinatesUnlessTheWindowCursorFlagIsSet) {
  struct Case {
    const char* what;
    bool placed;
    bool windowCursor;
    std::vector<std::string> expected;
  } cases[] = {
      {"cursor known", true, false, {"0,12,-3"}},
      {"window-cursor flag set", true, true, {}},
      {"the host cannot say where the cursor is", false, false, {}},
  };
  for (const Case& c : cases) {
    CGlobalCom::Global().Clear();
    HeadlessSystem sys;
    window::HeadlessWindow* host = sys.host;
    if (c.placed) host->PlaceCursor(12, -3);
    sys.m_bWindowCursor = c.windowCursor;
    auto* window = ZNEW CursorWindow();
    sys.m_pRenderTop = window;
    sys.RunFrame(1);
    EXPECT_EQ(window->calls, c.expected) << c.what;
    sys.DeleteAttachedObjects();
  }
}

// A render module factory that fails as often as asked, then makes a working module.
int g_renderFailures = 0;
ZRenderModule* FlakyRenderModule() {
  if (g_renderFailures > 0) {
    --g_renderFailures;
    return nullptr;
  }
  return ZNEW NamedRender("Flaky", true);
}

// A switch starts the module "DrawDll" names with the requested size and full-screen flag;
// when that module cannot be made or started, or the size is none, the old settings and the
// old module (by its name) come back after the "Using old render." message.
TEST(ZSysInterfaceWintel, CreateRendererSwitchesModuleOrFallsBackToTheOldOne) {
  RegisterNamedModules();
  struct Case {
    const char* what;
    int failures;  // of the default module's factory
    const char* oldDll;
    const char* newDll;
    std::int32_t newWidth;
    bool newFullScreen;
    bool ok;
    const char* module;  // the render module afterwards
    std::int32_t width;
    bool fullScreen;
  } cases[] = {
      {"the new settings take", 0, "", "", 800, true, true, "Flaky", 800, true},
      {"windowed as asked", 0, "", "", 800, false, true, "Flaky", 800, false},
      {"the default module cannot be made", 1, "", "", 800, false, false, "Flaky", 640, true},
      {"another module by name", 0, "", "AltDraw", 1024, false, true, "AltDraw", 1024, false},
      {"the named module does not start", 0, "AltDraw", "Broken", 1024, false, false, "AltDraw", 640, true},
      {"no module of that name", 0, "AltDraw", "Nope", 800, false, false, "AltDraw", 640, true},
      {"no size a window can have", 0, "", "", 0, false, false, "Flaky", 640, true},
  };
  for (const Case& c : cases) {
    CGlobalCom::Global().Clear();
    g_renderFailures = 0;
    SetRenderModuleFactory(&FlakyRenderModule);
    HeadlessSystem sys;
    window::HeadlessWindow* host = sys.host;
    sys.SetWindowTitle("Switching");
    // The module running before the switch: the old name, 640 x 480, full screen.
    sys.SetDrawDll(c.oldDll);
    ASSERT_TRUE(sys.LoadDrawDll()) << c.what;
    test::ScopedLogCapture log;
    g_renderFailures = c.failures;
    sys.SetDrawDll(c.newDll);
    sys.m_iNewWidth = c.newWidth;
    sys.m_iNewHeight = 600;
    sys.m_bNewFullScreen = c.newFullScreen;
    sys.m_bRendererSwitch = true;
    EXPECT_EQ(sys.CreateRenderer(), c.ok) << c.what;
    EXPECT_EQ(sys.m_iWidth, c.width) << c.what;
    EXPECT_EQ(sys.m_bFullScreen, c.fullScreen) << c.what;
    EXPECT_EQ(host->MessageBoxCount(), c.ok ? 0 : 1) << c.what;
    EXPECT_EQ(log.Contains("This render is not supported. Using old render."), !c.ok) << c.what;
    ASSERT_NE(g_pRenderModule, nullptr) << c.what;
    EXPECT_STREQ(g_pRenderModule->GetName(), c.module) << c.what;
    EXPECT_STREQ(sys.GetDrawDll(), c.ok ? c.newDll : c.oldDll) << c.what;
    EXPECT_FALSE(sys.m_bRendererSwitch) << c.what;
    // The window is open again with its caption, and its destruction did not quit.
    EXPECT_TRUE(host->IsOpen()) << c.what;
    EXPECT_EQ(host->GetCaption(), "Switching") << c.what;
    EXPECT_TRUE(sys.PumpMessages(nullptr)) << c.what;
    sys.FreeModule(g_pRenderModule);
    g_pRenderModule = nullptr;
    SetRenderModuleFactory(nullptr);
  }
  CGlobalCom::Global().Clear();
}

// A module whose renderer cannot set its device up: the failure is shown with its caption and
// message, and the switch goes back to the module that ran before.
struct FailingDeviceRender : ZRenderModule {
  FailingDeviceRender() { SetModule(nullptr, "NoDevice"); }
  ZRenderStackEntry* CreateRenderer(void*) override {
    throw ZExceptionRender("Direct3D", "Unable to create Direct3D9");
  }
};

TEST(ZSysInterfaceWintel, ARendererSetUpFailureIsShownAndTheOldModuleComesBack) {
  CGlobalCom::Global().Clear();
  RegisterNamedModules();
  static const bool registered =
      RegisterRenderModule("NoDevice", []() -> ZRenderModule* { return ZNEW FailingDeviceRender(); });
  (void)registered;
  HeadlessSystem sys;
  sys.SetDrawDll("AltDraw");
  ASSERT_TRUE(sys.LoadDrawDll());
  test::ScopedLogCapture log;
  sys.SetDrawDll("NoDevice");
  sys.m_iNewWidth = 800;
  sys.m_iNewHeight = 600;
  sys.m_bNewFullScreen = false;
  sys.m_bRendererSwitch = true;
  EXPECT_FALSE(sys.CreateRenderer());
  EXPECT_TRUE(log.Contains("Direct3D: Unable to create Direct3D9. Using old render."));
  // One message box: the failure's own, not a second "not supported" one.
  EXPECT_EQ(sys.host->MessageBoxCount(), 1);
  ASSERT_NE(g_pRenderModule, nullptr);
  EXPECT_STREQ(g_pRenderModule->GetName(), "AltDraw");
  EXPECT_EQ(sys.m_pRenderTop, nullptr);
  sys.FreeModule(g_pRenderModule);
  g_pRenderModule = nullptr;
  CGlobalCom::Global().Clear();
}

TEST(ZSysInterfaceWintel, PinMainThreadPicksOneAllowedProcessor) {
  CGlobalCom::Global().Clear();
  ZSysInterfaceWintel sys(nullptr, false);
  struct Result {
    ZSysInterfaceWintel* sys;
    std::vector<int> processors;
  } result{&sys, {}};
  os::OsThread thread;
  ASSERT_TRUE(thread.Start(
      [](void* user) {
        auto* r = static_cast<Result*>(user);
        r->sys->PinMainThread();
        r->processors = os::CurrentThreadProcessors();
      },
      &result));
  thread.Join();
  const std::vector<int> allowed = os::ProcessProcessors();
  if (allowed.size() > 1) {
    ASSERT_EQ(result.processors.size(), 1u);  // exactly one processor
    EXPECT_NE(std::find(allowed.begin(), allowed.end(), result.processors[0]), allowed.end());
  } else {
    EXPECT_EQ(result.processors, allowed);  // one processor: nothing to choose
  }
}

}  // namespace
}  // namespace vq

#include "engine/system/_wintel/ZSysFileWintel.h"

namespace vq {
namespace {

TEST(ZSysInterfacePackKeys, PackFolderPackingAndLoadFilter) {
  CGlobalCom::Global().Clear();
  ZSysFileWintel files;
  ZSysInterfaceWintel sys(nullptr, false);
  sys.SetVariable("PackPC", "C:/out");
  sys.SetVariable("SimpleRepack", "");
  sys.SetVariable("PackXenon", "D:/x360");
  sys.SetVariable("LoadFilter", "*.tga;.wav");
  sys.SetVariable("ProjectPath", "P:\\Game");
  sys.ReadIniVariables();
  EXPECT_TRUE(sys.IsPackingEnabled());
  EXPECT_FALSE(sys.m_bSimpleRepack);  // a console target switches it off
  EXPECT_TRUE(files.IsFiltered("Textures\\wall.tga"));
  EXPECT_FALSE(files.IsFiltered("Textures\\wall.bmp"));
  EXPECT_STREQ(files.GetProjectPath(), sys.GetProjectPath());
  EXPECT_NE(std::string(files.GetProjectPath()), "");
  CGlobalCom::Global().Clear();
}

}  // namespace
}  // namespace vq

namespace vq {
namespace {

// The frame-grab folder has no setter: nothing in the engine fills it.
struct GrabbingSystem : ZSysInterfaceWintel {
  GrabbingSystem() : ZSysInterfaceWintel(nullptr, false) {}
  void SetFrameGrabFolder(const char* folder) { m_FrameGrabFolder = folder; }
};

TEST(ZSysInterfaceWintel, FrameGrabSavesNumberedFramesAndListsThem) {
  struct GrabWindow : ZRenderStackEntry {
    bool SaveFrame(const char* name) override {
      saved.push_back(name);
      return true;
    }
    std::vector<std::string> saved;
  };
  CGlobalCom::Global().Clear();
  test::TempDir dir;
  ZSysFileWintel files;
  GrabbingSystem sys;
  auto* window = ZNEW GrabWindow();
  sys.m_pRenderTop = window;
  sys.m_bWindowCursor = true;
  sys.SetFrameGrabFolder(dir.Path().c_str());
  sys.RunFrame(1);
  sys.RunFrame(1);
  const std::string first = dir.Path() + "/0000.bmp", second = dir.Path() + "/0001.bmp";
  EXPECT_EQ(window->saved, (std::vector<std::string>{first, second}));
  EXPECT_EQ(test::ReadFileText(dir.File("FrameGrab.lst")), first + "\n" + second + "\n");
  sys.DeleteAttachedObjects();
  CGlobalCom::Global().Clear();
}

}  // namespace
}  // namespace vq

namespace vq {
namespace {

// At engine start a render module that cannot be set up gives way to the default module, and
// that one to the headless module; "DrawDll" keeps what was asked and the frames run.
TEST_F(ZSysInterfaceWintelModules, AtStartARenderModuleThatCannotBeSetUpGivesWay) {
  static const bool registered =
      RegisterRenderModule("NoDevice", []() -> ZRenderModule* { return ZNEW FailingDeviceRender(); });
  (void)registered;
  const ZRenderModuleFactory defaultDraw = []() -> ZRenderModule* { return ZNEW NamedRender("DefaultDraw", true); };
  const ZRenderModuleFactory defaultFails = []() -> ZRenderModule* { return ZNEW FailingDeviceRender(); };
  struct Case {
    const char* what;
    const char* drawDll;
    ZRenderModuleFactory defaultModule;
    const char* module;  // the render module the game runs with
    int boxes;           // set-up failures shown
    const char* logged;  // a line the start-up logs, or null
  } cases[] = {
      {"the named module starts", "AltDraw", defaultDraw, "AltDraw", 0, nullptr},
      {"the named module does not start", "Broken", defaultDraw, "DefaultDraw", 0,
       "the render module Broken could not be set up; the default module takes over"},
      {"the named module's renderer fails", "NoDevice", defaultDraw, "DefaultDraw", 1,
       "Direct3D: Unable to create Direct3D9. Using old render."},
      {"the default module's renderer fails too", "Broken", defaultFails, "Headless", 1,
       "the render module by default could not be set up; Headless takes over"},
      {"no module named, the default one fails", "", defaultFails, "Headless", 1,
       "the render module by default could not be set up; Headless takes over"},
  };
  for (const Case& c : cases) {
    CGlobalCom::Global().Clear();
    SetRenderModuleFactory(c.defaultModule);
    test::ScopedLogCapture log;
    {
      HeadlessSystem sys;
      sys.SetCommandLine(Ini(std::string("DrawDll ") + c.drawDll + "\nDisableThreadAffinity\n").c_str());
      sys.Init();
      ASSERT_TRUE(sys.Tick(1)) << c.what;
      EXPECT_TRUE(sys.Tick(1)) << c.what;  // the game goes on
      ASSERT_NE(g_pRenderModule, nullptr) << c.what;
      EXPECT_STREQ(g_pRenderModule->GetName(), c.module) << c.what;
      EXPECT_STREQ(sys.GetDrawDll(), c.drawDll) << c.what;
      EXPECT_EQ(sys.host->MessageBoxCount(), c.boxes) << c.what;
      if (c.logged) { EXPECT_TRUE(log.Contains(c.logged)) << c.what; }
      sys.Shutdown();
    }
    EXPECT_EQ(g_pRenderModule, nullptr) << c.what;
  }
}

}  // namespace
}  // namespace vq
