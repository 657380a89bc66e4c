#include "engine/startup/ZEngineStartup.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "common/basic/ZComponent.h"
#include "common/basic/ZMemory.h"
#include "engine/navigation/ZPathRequestBudget.h"
#include "engine/startup/ZGameDataFactory.h"
#include "engine/system/modules/ZNetPlatform.h"
#include "engine/system/modules/ZRenderModule.h"
#include "engine/system/modules/ZSoundModule.h"
#include "engine/zstdlib/zscriptc/ZScriptModule.h"
#include "engine/system/_wintel/ZSysInterfaceWintel.h"
#include "engine/system/files/ZSysFile.h"
#include "engine/system/input/ZSysInput.h"
#include "engine/system/interface/ZSysInterface.h"
#include "platform/os/OsInstance.h"
#include "tests/support/VqTestSupport.h"

namespace vq {
namespace {

// --- engine command line ---------------------------------------------------------------------

struct ProbeSet {
  // The paths the probe answers yes to; nothing on the real disk is consulted.
  std::set<std::string> existing;
  // The paths asked about, in the order of asking, whether or not they exist.
  std::vector<std::string> probed;
};

// The user pointer must be a ProbeSet that outlives the call. The path is recorded before the
// answer is looked up, so misses show up in the list too.
bool Probe(const char* path, void* user) {
  auto* set = static_cast<ProbeSet*>(user);
  set->probed.push_back(path);
  return set->existing.count(path) != 0;
}

// Runs the search order as a table: an ini named after the executable, then main.ini beside it,
// then main.ini in the current folder. The first one found is put in front of the arguments as
// "@file ". Rows that list several existing files show which one wins.
TEST(BuildEngineCommandLine, TableOverArgumentsAndExistingFiles) {
  struct Case {
    const char* what;
    std::string arguments;
    std::string exe;
    std::set<std::string> existing;
    std::string expected;
  } cases[] = {
      {"no ini anywhere: empty, arguments dropped", "-i other.ini", "/opt/g/game.exe", {}, ""},
      {"'@' anywhere passes unchanged", "-D x=a@b", "/opt/g/game.exe", {"/opt/g/game.ini", "main.ini"}, "-D x=a@b"},
      {"ini named after the executable", "-x 1", "/opt/g/game.exe", {"/opt/g/game.ini", "/opt/g/main.ini", "main.ini"},
       "@\"/opt/g/game.ini\" -x 1"},
      {"executable without extension", "", "/opt/g/velmor", {"/opt/g/velmor.ini"}, "@\"/opt/g/velmor.ini\" "},
      {"main.ini beside the executable", "a b", "/opt/g/game.exe", {"/opt/g/main.ini", "main.ini"},
       "@\"/opt/g/main.ini\" a b"},
      {"main.ini in the current folder", "a", "/opt/g/game.exe", {"main.ini"}, "@main.ini a"},
      {"main.ini in the current folder, no arguments", "", "/opt/g/game.exe", {"main.ini"}, "@main.ini "},
      {"short executable name keeps its characters", "", "/opt/g/ab", {"/opt/g/ab.ini"}, "@\"/opt/g/ab.ini\" "},
      {"one-character name at the root", "", "/a", {"/a.ini"}, "@\"/a.ini\" "},
      {"dot in a folder name only", "", "/opt/g.d/game", {"/opt/g.d/game.ini"}, "@\"/opt/g.d/game.ini\" "},
      {"blank in the folder is kept inside the quotes", "-z", "/opt/my game/game.exe", {"/opt/my game/game.ini"},
       "@\"/opt/my game/game.ini\" -z"},
      {"no executable path: only the current folder", "", "", {"main.ini"}, "@main.ini "},
  };
  for (const Case& c : cases) {
    ProbeSet probes{c.existing, {}};
    MYSTR line = BuildEngineCommandLine(c.arguments.c_str(), c.exe.c_str(), &Probe, &probes);
    EXPECT_EQ(std::string(line.c_str()), c.expected) << c.what;
    // Arguments that already hold an '@' must come back without a single file lookup, so an
    // unchanged line alone is not enough to pass.
    if (c.arguments.find('@') != std::string::npos) {
      EXPECT_TRUE(probes.probed.empty()) << c.what;
    }
  }
}

// The path has 1 + 5000 + 5 = 5006 characters. Both candidates that would be built from it are
// skipped, a log line mentions the executable path, and the search still goes on to main.ini in
// the current folder.
TEST(BuildEngineCommandLine, OverLongExecutablePathIsNotProbed) {
  test::ScopedLogCapture log;
  std::string exe = "/" + std::string(5000, 'd') + "/game";
  ProbeSet probes{{"main.ini"}, {}};
  MYSTR line = BuildEngineCommandLine("", exe.c_str(), &Probe, &probes);
  EXPECT_STREQ(line.c_str(), "@main.ini ");
  // Comparing the whole list proves that no shortened form of the long path was probed either.
  EXPECT_EQ(probes.probed, std::vector<std::string>{"main.ini"});
  EXPECT_TRUE(log.Contains("executable path"));
}

TEST(BuildEngineCommandLine, ProbesRealFiles) {
  test::TempDir dir;
  std::string exe = dir.File("bin/game.exe");
  dir.Write("bin/main.ini", "Window\n");
  // Without a probe argument the function looks at the real disk. There is no bin/game.ini, so the
  // search falls through to the main.ini beside the executable, which need not exist itself.
  MYSTR line = BuildEngineCommandLine("-q", exe.c_str());
  EXPECT_EQ(std::string(line.c_str()), "@\"" + dir.File("bin/main.ini") + "\" -q");
}

// The rows fix what counts as an extension: ".b" and ".exe" are replaced, while "x.long" and
// ".hidden" keep their whole name and get ".ini" appended. An empty path stays empty instead of
// becoming ".ini".
TEST(ExecutableIniPath, Table) {
  struct Case {
    const char* exe;
    const char* ini;
  } cases[] = {
      {"/g/game.exe", "/g/game.ini"}, {"/g/velmor", "/g/velmor.ini"}, {"/g/ab", "/g/ab.ini"},
      {"/g/a.b", "/g/a.ini"},         {"/g/x.long", "/g/x.long.ini"}, {"/g/.hidden", "/g/.hidden.ini"},
      {"abc", "abc.ini"},             {"", ""},
  };
  for (const Case& c : cases) EXPECT_STREQ(ExecutableIniPath(c.exe).c_str(), c.ini) << c.exe;
}

// The first entry, the program's own name, is left out. An empty argument is written as a pair of
// quotes, since otherwise it would vanish from the joined line and the arguments after it would
// move up by one.
TEST(JoinArguments, QuotesArgumentsWithBlanks) {
  const char* argv[] = {"velmor", "-i", "my file.ini", "", "plain"};
  EXPECT_STREQ(JoinArguments(5, argv).c_str(), "-i \"my file.ini\" \"\" plain");
  EXPECT_STREQ(JoinArguments(1, argv).c_str(), "");
}

// --- start-up and shut-down order -------------------------------------------------------------

std::vector<std::string> g_steps;

// Matches the observer's signature; the steps go into the same list as the probes' own entries,
// which is what makes their relative order testable.
void RecordStep(const char* step, void*) { g_steps.push_back(step); }

// A level-1 and a level-0 component that note what already exists when they are created and
// when they are destroyed.
std::string Existing() {
  // Builds four characters at fixed places: file system, system interface, input and memory
  // backend, each a letter when present and '-' when not. "FSIM" means all four exist, "--I-" just
  // the input object.
  std::string s;
  s += g_pSysFile ? "F" : "-";
  s += g_pSys ? "S" : "-";
  s += g_pSysInput ? "I" : "-";
  s += GetMemoryBackend() ? "M" : "-";
  return s;
}

// Notes the state of the engine in both constructor and destructor, so one run shows what
// surrounds a level 1 component at each end of its life.
class ProbeGlobal : public ZComponentSingleton<ProbeGlobal, ZGlobalComponentBase> {
 public:
  ProbeGlobal() { g_steps.push_back("create ProbeGlobal " + Existing()); }
  ~ProbeGlobal() override { g_steps.push_back("destroy ProbeGlobal " + Existing()); }
};
// Registers during static initialisation, before any test runs, so EngineStartup creates the probe
// without being told about it.
ZComponentRegistrationOf<ProbeGlobal> s_probeGlobal("ProbeGlobal");

class ProbeRuntime : public ZComponentSingleton<ProbeRuntime, ZRuntimeComponentBase> {
 public:
  ProbeRuntime() { g_steps.push_back("create ProbeRuntime " + Existing()); }
  ~ProbeRuntime() override { g_steps.push_back("destroy ProbeRuntime " + Existing()); }
};
ZComponentRegistrationOf<ProbeRuntime> s_probeRuntime("ProbeRuntime");

// Records the moment the startup code calls the factory. The object is allocated here and deleted
// by the test through g_pNetPlatform.
ZNetPlatform* RecordingNetPlatform() {
  g_steps.push_back("create online platform " + Existing());
  return new ZNetPlatform();
}

TEST(EngineStartup, CreatesInOrderAndShutdownReverses) {
  g_steps.clear();
  // The observer and the factory must be in place before EngineStartup, or the first steps would
  // go unrecorded.
  SetStartupObserver(&RecordStep, nullptr);
  SetNetPlatformFactory(&RecordingNetPlatform);
  EngineStartup(nullptr, false, "Title");
  ASSERT_NE(g_pSys, nullptr);
  EXPECT_STREQ(g_pSys->GetGameTitle(), "Title");
  EngineShutdown();
  // Observer and factory are process-wide, so they are taken off again. The platform object is
  // still the test's to delete after the shutdown, and its pointer is cleared so that nothing
  // later reaches the deleted object.
  SetStartupObserver(nullptr, nullptr);
  SetNetPlatformFactory(nullptr);
  delete g_pNetPlatform;
  g_pNetPlatform = nullptr;

  // Level 1 exists before the file system; the input object already exists at level 0.
  const std::vector<std::string> expected = {
      "component level 1",
      "create ProbeGlobal ----" /* the memory system may come first or after; see below */,
      "variable store",
      "file system",
      "system interface",
      "input",
      "init",
      "component level 0",
      "create ProbeRuntime FSIM",
      "online platform",
      "create online platform FSIM",
      "release component level 0",
      "destroy ProbeRuntime FSIM",
      "delete system interface",
      "delete file system",
      "release component level 1",
  };
  // The expected list has 16 entries and the recording 17: the last one, the destruction of
  // ProbeGlobal, is checked separately because its memory letter may vary. This must be an ASSERT,
  // as the loop below indexes g_steps by the same count.
  ASSERT_EQ(g_steps.size(), expected.size() + 1) << ::testing::PrintToString(g_steps);
  for (std::size_t i = 0, j = 0; i < expected.size(); ++i, ++j) {
    // rfind with position 0 is a prefix test. The entry is compared up to the third '-', which
    // leaves the memory letter free to be 'M' or '-'.
    if (expected[i].rfind("create ProbeGlobal", 0) == 0) {
      EXPECT_EQ(g_steps[j].rfind("create ProbeGlobal ---", 0), 0u) << g_steps[j];  // no F, S or I yet
      continue;
    }
    EXPECT_EQ(g_steps[j], expected[i]) << "step " << j;
  }
  EXPECT_EQ(g_steps.back().rfind("destroy ProbeGlobal --", 0), 0u) << g_steps.back();  // F and S gone
  EXPECT_EQ(g_pSys, nullptr);
  EXPECT_EQ(g_pSysFile, nullptr);
  EXPECT_NE(g_pSysInput, nullptr);  // lives until the process ends
}

// A system interface whose cycle counter reads what the test sets, as a played recording's does.
class PlayedCounterSys final : public ZSysInterface {
 public:
  PlayedCounterSys() : ZSysInterface(nullptr) {}
  // Ignores both arguments and returns the reading as it stands, so time moves when the test says
  // so.
  std::uint64_t GetCycleCount(const char*, int) override { return reading; }
  std::uint64_t reading = 0;
};

TEST(EngineStartup, ScriptSlicesAndRouteBudgetsReadTheRecordedCounterWhileTheGameRuns) {
  // The replacement lives on this test's stack, so the old pointer has to be back in g_pSys before
  // the test returns.
  ZSysInterface* const previous = g_pSys;
  PlayedCounterSys sys;
  g_pSys = &sys;
  UseRecordedCycleCounters(true);
  sys.reading = 1000;
  EXPECT_EQ(ReadScriptCycles(), 1000u);
  EXPECT_EQ(ZPathRequestBudget::Shared().Start(), 1000u);
  // A script run that the recording says took longer than its slice is cut short on playback,
  // whatever the processor's counter says now.
  SetScriptTimeSlice(500);
  // The run starts at reading 1000 with a slice of 500. At 1400 it has used 400 and may go on; at
  // 1600 it has used 600 and is over.
  MarkScriptRunStart();
  sys.reading = 1400;
  EXPECT_TRUE(IsTimeSliceLeft());
  sys.reading = 1600;
  EXPECT_FALSE(IsTimeSliceLeft());
  // The slice is a process-wide setting, so the default goes back for later tests.
  SetScriptTimeSlice(kScriptTimeSlice);

  UseRecordedCycleCounters(false);
  // With the switch off, 7 is a marker: a reader that still asked g_pSys would return exactly this
  // value.
  sys.reading = 7;
  EXPECT_NE(ReadScriptCycles(), 7u);
  EXPECT_NE(ZPathRequestBudget::Shared().Start(), 7u);
  g_pSys = previous;
}

TEST(EngineStartup, MemorySystemIsALevelOneComponent) {
  const ZComponentRegistration* mem = ZComponentRegistry::Get().Find("ZSysMem");
  ASSERT_NE(mem, nullptr) << ::testing::PrintToString(ZComponentRegistry::Get().Describe());
  EXPECT_EQ(mem->Level(), 1);
}

TEST(GameMain, SecondInstanceEndsAtOnceAndCreatesNothing) {
  test::TempDir runtime;
  const char* old = std::getenv("XDG_RUNTIME_DIR");
  // Copied into a string because the pointer from getenv may no longer hold the old value once
  // setenv has changed the variable.
  std::string saved = old ? old : "";
  setenv("XDG_RUNTIME_DIR", runtime.Path().c_str(), 1);
  os::OsInstanceLock first;
  // Holds the instance lock under the name GameMain will ask for, so the call below finds it
  // taken, though both are in one process.
  ASSERT_EQ(first.Acquire("Morlet"), os::InstanceLockResult::kAcquired);

  g_steps.clear();
  SetStartupObserver(&RecordStep, nullptr);
  // Finding another instance counts as a normal end, hence 0. The empty step list then shows that
  // it returned before the first observed startup step.
  EXPECT_EQ(GameMain(nullptr, 0, "-i nothing.ini"), 0);
  SetStartupObserver(nullptr, nullptr);
  EXPECT_TRUE(g_steps.empty()) << ::testing::PrintToString(g_steps);
  EXPECT_EQ(g_pSys, nullptr);

  // A variable that was not set is removed again, since an empty value is not the same as none.
  if (old)
    setenv("XDG_RUNTIME_DIR", saved.c_str(), 1);
  else
    unsetenv("XDG_RUNTIME_DIR");
}

// A fatal fault runs the emergency hooks once, then ends the process with the fault's own
// signal instead of returning into the faulting instruction.
TEST(FatalFaultDeathTest, EmergencyHooksRunThenTheFaultEndsTheProcess) {
  // In this style the child runs the test binary afresh instead of continuing from a bare fork, so
  // threads started by earlier tests cannot leave locks held in it.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  struct LoudSound : ZSoundModule {
    void EmergencyStop() override {
      static const char text[] = "sound stopped\n";
      // Runs inside a signal handler, where write is allowed but buffered stdio is not. The length
      // leaves out the terminating zero.
      [[maybe_unused]] auto n = ::write(2, text, sizeof text - 1);
    }
  };
  struct LoudRender : ZRenderModule {
    void Emergency() override {
      static const char text[] = "render stopped\n";
      [[maybe_unused]] auto n = ::write(2, text, sizeof text - 1);
    }
  };
  // Runs in the death test's child process, so the factories and the fault handlers it installs
  // never reach the other tests.
  auto crash = [] {
    SetSoundModuleFactory([]() -> ZSoundModule* { return ZNEW LoudSound(); });
    SetRenderModuleFactory([]() -> ZRenderModule* { return ZNEW LoudRender(); });
    ZSysInterfaceWintel sys(nullptr, false);
    sys.Init();
    sys.Tick(1);  // starts the engine: sound engine and render module exist
    InstallFatalFaultHandling();
    std::raise(SIGSEGV);
  };
  // The pattern is matched against the child's standard error and wants the two lines next to each
  // other, sound first. The status must be a death by SIGSEGV, so a handler that called exit would
  // fail here.
  EXPECT_EXIT(crash(), ::testing::KilledBySignal(SIGSEGV), "sound stopped\nrender stopped");
}

TEST(GameDataFactory, RegisteredOnceAndCreatesOneObject) {
  // Turns failed engine assertions into exceptions, so the forbidden calls below can be tested
  // without ending the process.
  test::ScopedAssertThrow asserts;
  EXPECT_EQ(g_pGameDataFactory, &GetGameDataFactory());
  EXPECT_THROW(RegisterGameDataFactory(&GetGameDataFactory()), test::AssertionFailure);

  // Static, so the captureless lambdas can use it. Its address also serves as the game data
  // pointer, which is compared but never dereferenced here.
  static int s_alive = 0;
  SetGameDataConstructor(
      []() -> ZGameData* {
        ++s_alive;
        return reinterpret_cast<ZGameData*>(&s_alive);
      },
      [](ZGameData*) { --s_alive; });
  ZGameData* data = GetGameDataFactory().CreateGameData();
  EXPECT_EQ(data, g_pGameData);
  EXPECT_EQ(s_alive, 1);
  // A second object while one exists is refused. One destroy bringing the count back to 0 confirms
  // that the refused call constructed nothing.
  EXPECT_THROW(GetGameDataFactory().CreateGameData(), test::AssertionFailure);
  GetGameDataFactory().DestroyGameData();
  EXPECT_EQ(g_pGameData, nullptr);
  EXPECT_EQ(s_alive, 0);
  GetGameDataFactory().DestroyGameData();  // nothing to destroy
  // A game data object the host installed itself (a tool's session) is the host's to delete,
  // even while the game's construction is linked: a scene that unloads leaves it alone.
  int hosts = 0;
  g_pGameData = reinterpret_cast<ZGameData*>(&hosts);
  GetGameDataFactory().DestroyGameData();
  // The pointer must survive, and the count must still be 0: had the registered destroy function
  // been called for the host's object, it would read -1.
  EXPECT_EQ(g_pGameData, reinterpret_cast<ZGameData*>(&hosts));
  EXPECT_EQ(s_alive, 0);
  g_pGameData = nullptr;
  // With no constructor registered, creation yields null rather than an assertion.
  SetGameDataConstructor(nullptr, nullptr);
  EXPECT_EQ(GetGameDataFactory().CreateGameData(), nullptr);
}

}  // namespace
}  // namespace vq

// --- the velmor executable --------------------------------------------------------------------

#include <spawn.h>
#include <sys/wait.h>

#include <fcntl.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "platform/os/OsProcess.h"

// Handed to posix_spawn, so a variable set with setenv before the start is seen by the child.
extern char** environ;

namespace vq {
namespace {

// Finds the program relative to this test's own binary:
// <build>/tests/engine/startup/test_engine_startup gives <build>/engine/startup/velmor. It depends
// on that layout of the build folder.
std::string VelmorPath() {
  std::string self = os::GetExecutablePath();  // <build>/tests/engine/startup/test_engine_startup
  std::string build = self.substr(0, self.rfind("/tests/engine/startup/"));
  return build + "/engine/startup/velmor";
}

// Standard output and error go to `outputFd` when given, else to /dev/null.
pid_t StartVelmor(const std::string& folder, int outputFd = -1) {
  std::string exe = VelmorPath();
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Changes the folder in the child alone, so the program finds the main.ini written there while
  // the test's own current folder stays as it is.
  posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
  if (outputFd >= 0) {
    // The duplicates made as 1 and 2 do not inherit close-on-exec, so a descriptor opened with
    // O_CLOEXEC still serves as the child's output while the original closes.
    posix_spawn_file_actions_adddup2(&actions, outputFd, 1);
    posix_spawn_file_actions_adddup2(&actions, outputFd, 2);
  } else {
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  }
  char* argv[] = {const_cast<char*>(exe.c_str()), nullptr};
  pid_t pid = -1;
  // posix_spawn returns an error number instead of a pid. Failure becomes -1, which the callers
  // catch with ASSERT_GT(pid, 0).
  if (posix_spawn(&pid, exe.c_str(), &actions, nullptr, argv, environ) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

// Polls every 10 ms and returns the exit code, 128 plus the signal number for a death by signal
// (SIGTERM, 15, gives 143), or -1 when time runs out. A finished child is reaped by the call that
// sees it, so a later call for the same pid returns -1.
int WaitExit(pid_t pid, int timeoutMs) {
  for (int waited = 0; waited < timeoutMs; waited += 10) {
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return -1;
}

TEST(Velmor, SingleInstanceAndTerminationWithoutAWindow) {
  test::TempDir runtime, first, second;
  const char* old = std::getenv("XDG_RUNTIME_DIR");
  std::string saved = old ? old : "";
  // Both children inherit this one runtime folder, which is new and therefore shared with no other
  // program.
  setenv("XDG_RUNTIME_DIR", runtime.Path().c_str(), 1);
  // No AutoExit: it runs until told to stop. The error log it starts shows that it runs.
  first.Write("main.ini", "DisableThreadAffinity\nUseTryCatchMainLoop\nErrorLog " + first.File("error.log") + "\n");
  second.Write("main.ini", "AutoExit 0.1\n");

  pid_t running = StartVelmor(first.Path());
  ASSERT_GT(running, 0);
  bool started = false;
  // Waits for the log file for at most 1000 turns of 10 ms, about 10 seconds, because the second
  // instance must not start before the first is up.
  for (int i = 0; i < 1000 && !started; ++i) {
    started = std::filesystem::exists(first.File("error.log"));
    if (!started) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_TRUE(started) << "the first instance did not start; it ended with " << WaitExit(running, 10);

  pid_t other = StartVelmor(second.Path());
  ASSERT_GT(other, 0);
  EXPECT_EQ(WaitExit(other, 5000), 0);               // ends at once with code 0
  EXPECT_EQ(WaitExit(running, 100), -1);             // the first one still runs
  std::vector<std::string> created;                  // the second one made no file
  for (const auto& entry : std::filesystem::directory_iterator(second.Path()))
    created.push_back(entry.path().filename().string());
  EXPECT_EQ(created, std::vector<std::string>{"main.ini"});
  kill(running, SIGTERM);
  // The program has to turn SIGTERM into an ordinary exit; dying from the signal would read as
  // 143.
  EXPECT_EQ(WaitExit(running, 10000), 0);            // a clean shut-down, not a kill

  if (old)
    setenv("XDG_RUNTIME_DIR", saved.c_str(), 1);
  else
    unsetenv("XDG_RUNTIME_DIR");
}

// Standard output and error are a pipe nobody reads (a terminal that went away): the game
// writes its log line and "AutoExit OK!", loses them, and ends normally instead of being
// killed by the first of them.
TEST(Velmor, RunsOnWhenStandardOutputAndErrorAreClosedPipes) {
  test::TempDir runtime, folder;
  const char* old = std::getenv("XDG_RUNTIME_DIR");
  std::string saved = old ? old : "";
  setenv("XDG_RUNTIME_DIR", runtime.Path().c_str(), 1);
  folder.Write("main.ini", "AutoExit 0.1\nDisableThreadAffinity\nResolution 0x0\n");  // a log line
  int fds[2];
  ASSERT_EQ(pipe2(fds, O_CLOEXEC), 0);
  // The read end is closed before the child starts, so even its first write meets a pipe without a
  // reader.
  close(fds[0]);
  pid_t pid = StartVelmor(folder.Path(), fds[1]);
  close(fds[1]);
  ASSERT_GT(pid, 0);
  // SIGPIPE is 13, so a child killed by it would be reported as 141.
  EXPECT_EQ(WaitExit(pid, 20000), 0) << "128 + " << SIGPIPE << " is a death by SIGPIPE";

  if (old)
    setenv("XDG_RUNTIME_DIR", saved.c_str(), 1);
  else
    unsetenv("XDG_RUNTIME_DIR");
}

// A default scene that does not load is a failed run: the game says which scene and why, does
// not play an empty world until "AutoExit", and ends with a status other than 0.
TEST(Velmor, ADefaultSceneThatDoesNotLoadEndsTheRunWithAFailure) {
  struct Case {
    const char* scene;
    std::string package;  // the bytes of SCENES/<scene>.zip; empty: no such file
    const char* why;
  };
  // Cuts the program's path back to the build folder and takes the demo's own scene package from
  // there.
  const std::string demo = test::ReadFileText(VelmorPath().substr(0, VelmorPath().rfind("/engine/startup/")) +
                                              "/demo/SCENES/Demo.zip");
  // An empty read must stop the test: an empty package means "write no file" below, and the
  // "Renamed" case would silently turn into a second "Missing".
  ASSERT_FALSE(demo.empty());
  const Case cases[] = {
      {"Missing", "", "cannot be opened as a package"},
      {"Damaged", "not a zip archive", "cannot be opened as a package"},
      {"Renamed", demo, "scene \"Renamed\""},  // a valid package of another scene
  };
  test::TempDir runtime;
  const char* old = std::getenv("XDG_RUNTIME_DIR");
  std::string saved = old ? old : "";
  setenv("XDG_RUNTIME_DIR", runtime.Path().c_str(), 1);
  for (const Case& c : cases) {
    test::TempDir folder;
    folder.Write("main.ini", std::string("DefaultScene \"") + c.scene + "\"\nAutoExit 0.5\nDisableThreadAffinity\n");
    if (!c.package.empty()) folder.Write(std::string("SCENES/") + c.scene + ".zip", c.package);
    const std::string outputPath = folder.File("output.txt");
    const int output = open(outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ASSERT_GE(output, 0);
    pid_t pid = StartVelmor(folder.Path(), output);
    close(output);
    ASSERT_GT(pid, 0);
    // The value 1 also rules out a timeout, which gives -1, and a crash, which gives 128 or more.
    EXPECT_EQ(WaitExit(pid, 20000), 1) << c.scene;
    // Read after the child has ended, so the text is complete.
    const std::string said = test::ReadFileText(outputPath);
    EXPECT_NE(said.find(std::string("the default scene \"SCENES\\") + c.scene + "\" did not load"), std::string::npos)
        << said;
    EXPECT_NE(said.find(c.why), std::string::npos) << said;
    // If the game played on in an empty world, AutoExit would end it after its time and leave this
    // line in the output.
    EXPECT_EQ(said.find("AutoExit OK!"), std::string::npos) << said;
  }
  if (old)
    setenv("XDG_RUNTIME_DIR", saved.c_str(), 1);
  else
    unsetenv("XDG_RUNTIME_DIR");
}

}  // namespace
}  // namespace vq
