// The game's sound: while the game runs, the platform sound engine is the default sound module
// and the scene database serves each scene's sound through it, with or without an output
// device; the game started as a program runs silent without a device and says so once.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "common/basic/ZMemory.h"
#include "engine/audio/soundengine/ZAudioControllerManager.h"
#include "engine/audio/soundengine/ZDllSound.h"
#include "engine/audio/soundengine/ZSoundDefinitions.h"
#include "engine/audio/soundengine/_wintel/ZDllSoundWintel.h"
#include "engine/audio/soundengine/_wintel/ZSoundWintelModule.h"
#include "engine/enginedata/database/ZEngineDataBase.h"
#include "engine/geomsbase/classes/ZGeomClassRegistry.h"
#include "engine/startup/ZEngineStartup.h"
#include "engine/system/interface/ZSysInterface.h"
#include "platform/dsound/null/NullDevice.h"
#include "platform/os/OsProcess.h"
#include "tests/engine/enginedata/SceneDatabaseFixtures.h"
#include "tests/support/VqScopedEnv.h"
#include "tests/support/VqTestSupport.h"
#include "tools/vqtool/sound/VqSoundDefinitions.h"

extern char** environ;

namespace vq {
namespace {

constexpr std::int32_t kSoundRoom = 0x100021;
constexpr std::int32_t kSoundObject = 0x200002;

dsound::Device* OpenNullOutput(std::string*) { return dsound::CreateNullDevice(); }
dsound::Device* OpenNoOutput(std::string* why) {
  *why = "the test machine has none";
  return nullptr;
}

// Restores the output opener a case chose.
struct ScopedOutputOpener {
  explicit ScopedOutputOpener(ZSoundOutputOpener opener) : previous(ZSoundWintelModule::SetOutputOpener(opener)) {}
  ~ScopedOutputOpener() { ZSoundWintelModule::SetOutputOpener(previous); }
  ZSoundOutputOpener previous;
};

TEST(GameSound, ThePlatformEngineIsTheDefaultModuleWhileTheGameRuns) {
  auto module = [](const char* name) {
    ZSoundModule* made = CreateSoundModule(name);
    const bool platform = dynamic_cast<ZSoundWintelModule*>(made) != nullptr;
    ZDelete(made);
    return platform;
  };
  ISceneSound* before = GetInstalledSceneSound();
  {
    ZGameSound game;
    EXPECT_TRUE(module(nullptr));
    EXPECT_TRUE(module("wintel"));
    EXPECT_FALSE(module("Silent")) << "\"SoundDll\" still chooses the silent module";
    EXPECT_NE(GetInstalledSceneSound(), nullptr);
    EXPECT_NE(GetInstalledSceneSound(), before);
  }
  EXPECT_FALSE(module(nullptr)) << "the silent module is the default again";
  EXPECT_EQ(GetInstalledSceneSound(), before);
}

// A scene the game opens has its sounds in the running engine, which the world tick updates
// once a frame however often the system updates the module, and a save keeps them under
// "Sound"; without an output device the same holds, nothing is heard and one line says so.
TEST(GameSound, ASceneOfTheGameLoadsAndSavesItsSoundWithOrWithoutADevice) {
  struct Case {
    const char* what;
    ZSoundOutputOpener opener;
    bool synthesiser;
  } cases[] = {
      {"an output device", &OpenNullOutput, true},
      {"no output device", &OpenNoOutput, false},
  };
  test::ScopedAssertThrow asserts;
  tool::SoundDefinitionBlock definitions;
  std::string error;
  ASSERT_TRUE(tool::BuildSoundDefinitions("stream \"level.str\"\nsample Wave wave 64 length 1.0\n"
                                          "sound Ui sample Wave category 3\nsound Hum sample Wave category 3 loop\n",
                                          "scene", definitions, error))
      << error;
  ZSceneDesc scene;
  scene.geoms = {test::Geom("Hall", kSoundRoom, {test::Geom("Crate", kSoundObject)})};

  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ZAudioControllerManager controllerTypes;
    auto sys = std::make_unique<ZSysInterface>(nullptr);
    ASSERT_TRUE(FinaliseSceneClassRegistries());
    ZScenePackageFiles files = test::Files(scene);
    files.Set(ZSceneDataKind::kSnd, definitions.bytes);
    ScopedOutputOpener output(c.opener);
    ZGameSound game;
    test::ScopedLogCapture log;
    ZSoundModule* module = CreateSoundModule(nullptr);
    ASSERT_TRUE(module->Startup());
    if (c.synthesiser) {
      EXPECT_FALSE(log.Contains("silent"));
    } else {
      // The one line says it all: no other sound line follows from the missing device.
      int said = 0;
      for (const std::string& line : log.Lines()) said += line.find("Sound") != std::string::npos;
      EXPECT_EQ(said, 1);
      EXPECT_TRUE(log.Contains("no sound output device (the test machine has none); the game runs silent"));
    }
    ZDllSound* engine = GetSoundEngine();
    ASSERT_NE(engine, nullptr);
    EXPECT_EQ(engine->IsSynthRunning(), c.synthesiser);

    auto db = std::make_unique<ZEngineDataBase>("t");
    ASSERT_TRUE(db->LoadScene("t", files)) << db->LastLoadError();
    sys->UnlockAllocations();
    EXPECT_STREQ(engine->Definitions().GetStreamFileName(), "level.str");
    EXPECT_EQ(engine->Definitions().GetRecordCount(kSndKindSound), 2u);
    const std::uint32_t hum = engine->Create2DInstance(definitions.ids.at("Hum"));
    ASSERT_NE(hum, 0u);
    EXPECT_EQ(db->GetSoundInstance(hum), engine->GetInstance(hum));
    const std::uint32_t frames = engine->GetFrameCounter();
    for (int frame = 1; frame <= 3; ++frame) {
      test::TickFrame(*sys, *db, frame);
      module->Update();  // as the system's services are updated each frame
    }
    EXPECT_EQ(engine->GetFrameCounter(), frames + 3);

    std::vector<std::uint8_t> control, data;
    ASSERT_TRUE(db->SaveSceneState(control, data));
    db.reset();  // the scene's close ends its sounds
    db = std::make_unique<ZEngineDataBase>("t");
    db->SetStateToLoad(control, data);
    ASSERT_TRUE(db->LoadScene("t", files)) << db->LastLoadError();
    EXPECT_NE(engine->GetInstance(hum), nullptr) << "the save kept the sound under \"Sound\"";
    EXPECT_EQ(engine->GetSources(), std::vector<std::uint32_t>{hum});
    db.reset();
    module->Shutdown();
    ZDelete(module);
    EXPECT_EQ(GetSoundEngine(), nullptr);
  }
}

// --- the game as a program ---------------------------------------------------------------------

std::string GameProgramPath() {
  std::string self = os::GetExecutablePath();  // <build>/tests/engine/startup/test_engine_startup
  return self.substr(0, self.rfind("/tests/engine/startup/")) + "/engine/startup/velmor";
}

// Runs the game in `folder` until it ends (at most 60 s): its exit status (-1: still running,
// then killed) and what it wrote.
int RunVelmor(const test::TempDir& folder, std::string& said) {
  const std::string outputPath = folder.File("output.txt");
  const int output = open(outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (output < 0) return -2;
  const std::string exe = GameProgramPath();
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addchdir_np(&actions, folder.Path().c_str());
  posix_spawn_file_actions_adddup2(&actions, output, 1);
  posix_spawn_file_actions_adddup2(&actions, output, 2);
  char* argv[] = {const_cast<char*>(exe.c_str()), nullptr};
  pid_t pid = -1;
  if (posix_spawn(&pid, exe.c_str(), &actions, nullptr, argv, environ) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  close(output);
  if (pid < 0) return -2;
  int status = -1;
  for (int waited = 0; waited < 60000 && status == -1; waited += 10) {
    int raw = 0;
    if (waitpid(pid, &raw, WNOHANG) == pid)
      status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
    else
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  if (status == -1) {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
  }
  said = test::ReadFileText(outputPath);
  return status;
}

int Occurrences(const std::string& text, const std::string& what) {
  int n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// OpenAL Soft chooses its output by ALSOFT_DRIVERS: a driver that does not exist leaves no
// device (a server, CI); its null driver is an output that plays into nothing, on which the
// synthesiser runs as on a sound card. The silent module named in the ini runs no engine.
TEST(Velmor, RunsItsSoundEngineOnTheOutputAndSilentWithoutOne) {
  struct Case {
    const char* what;
    const char* drivers;
    const char* ini;
    int silentLines;
    int backendLines;  // "SoundInfo" lists the back-ends that answered their probe
  } cases[] = {
      {"no output device", "no-such-driver", "", 1, 0},
      {"an output device", "null", "", 0, 1},
      {"the silent module chosen", "null", "SoundDll Silent\n", 0, 0},
  };
  test::TempDir runtime;
  test::ScopedEnv xdg("XDG_RUNTIME_DIR", runtime.Path().c_str());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::ScopedEnv drivers("ALSOFT_DRIVERS", c.drivers);
    test::TempDir folder;
    folder.Write("main.ini", std::string("AutoExit 0.5\nDisableThreadAffinity\nSoundInfo\n") + c.ini);
    std::string said;
    EXPECT_EQ(RunVelmor(folder, said), 0) << said;
    EXPECT_EQ(Occurrences(said, "no sound output device"), c.silentLines) << said;
    EXPECT_EQ(Occurrences(said, "the game runs silent"), c.silentLines) << said;
    EXPECT_EQ(Occurrences(said, "Sound: back-end 0 \"DirectSound\""), c.backendLines) << said;
    EXPECT_EQ(Occurrences(said, "did not start"), 0) << said;
    EXPECT_NE(said.find("AutoExit OK!"), std::string::npos) << said;
  }
}

// The demo's package holds its wave headers and data beside its other scene files: the game
// finds them in the mounted package, and its sounds are loaded rather than left silent.
TEST(Velmor, LoadsTheDemoSceneWaveHeadersAndDataFromItsPackage) {
  const std::string exe = GameProgramPath();
  const std::string demo =
      test::ReadFileText(exe.substr(0, exe.rfind("/engine/startup/")) + "/demo/SCENES/Demo.zip");
  ASSERT_FALSE(demo.empty());
  test::TempDir runtime;
  test::ScopedEnv xdg("XDG_RUNTIME_DIR", runtime.Path().c_str());
  test::ScopedEnv drivers("ALSOFT_DRIVERS", "null");
  test::TempDir folder;
  folder.Write("SCENES/Demo.zip", demo);
  folder.Write("main.ini", "DefaultScene \"Demo\"\nAutoExit 0.5\nDisableThreadAffinity\n");
  std::string said;
  EXPECT_EQ(RunVelmor(folder, said), 0) << said;
  EXPECT_NE(said.find("Scene: \"Demo\" loaded"), std::string::npos) << said;
  EXPECT_EQ(said.find("has no wave headers"), std::string::npos) << said;
  EXPECT_EQ(said.find("has no wave data"), std::string::npos) << said;
  EXPECT_EQ(said.find("plays silent"), std::string::npos) << said;
  EXPECT_NE(said.find("AutoExit OK!"), std::string::npos) << said;
}

}  // namespace
}  // namespace vq
