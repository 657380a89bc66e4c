#include "engine/startup/ZEngineStartup.h"

#include <cstring>
#include <memory>
#include <string>

#include "common/basic/ZAssert.h"
#include "common/basic/ZComponent.h"
#include "common/basic/ZLog.h"
#include "common/basic/ZMemory.h"
#include "engine/camera/ZBaseCamera.h"
#include "audiolib/audiocontrollertypes/ZAudioControllerTypes.h"
#include "engine/audio/soundengine/_wintel/ZSoundWintelModule.h"
#include "engine/drawing/_wintel/renderd3d/ZRenderWintelD3DDll.h"
#include "engine/drawing/_wintel/renderd3d/video/ZVideoPlayer.h"
#include "engine/enginedata/database/ZEngineDataDll.h"
#include "engine/eventsbase/audio/ZSoundGeomEvents.h"
#include "engine/eventsbase/attach/CTelePortList.h"
#include "engine/eventsbase/cutsequence/ZCutSequenceList.h"
#include "engine/eventsbase/attach/ZAttachGeomToBone.h"
#include "engine/eventsbase/scripts/ZScriptC.h"
#include "engine/collision/ZSceneCollision.h"
#include "engine/navigation/ZPathRequestBudget.h"
#include "engine/shared/vehicles/ZVehicleRegistrations.h"
#include "engine/startup/ZSceneWalkers.h"
#include "engine/geomsextend/animation/database/ZSceneAnimationDataBase.h"
#include "engine/geomsextend/items/ZWeaponProjectileLinks.h"
#include "engine/geomsextend/animation/linked/ZLNKOBJ.h"
#include "engine/geomsextend/ik/ZCharacterActionUsers.h"
#include "engine/geomsextend/hands/ZLNKWHANDSSoundHooks.h"
#include "engine/eventsbase/services/ZStandardEvents.h"
#include "engine/varev/cloth/ZCloth.h"
#include "engine/varev/dynamicsextendpool/ZDynamicsExtendPool.h"
#include "engine/varev/physicsbasedanimated/ZPhysicsBasedAnimated.h"
#include "engine/varev/physicseffect/ZPhysicsEffect.h"
#include "engine/varev/physicslinkage/ZPhysicsLinkage.h"
#include "engine/varev/rigidbody/CRigidBody.h"
#include "engine/varev/shatter/ZShatter.h"
#include "engine/eventsbase/vision/ZCheckVisible.h"
#include "engine/geomsextend/registry/ZCharacterRegistrations.h"
#include "engine/enginedata/gamedata/ZGameData.h"
#include "engine/enginedata/gamedata/ZGameStats.h"
#include "engine/startup/ZGameDataFactory.h"
#include "engine/startup/ZGameEventLinks.h"
#include "engine/geomsbase/classes/ZGeomClassRegistry.h"
#include "engine/system/errors/ZCrashReport.h"
#include "engine/system/modules/ZEngineDataModule.h"
#include "engine/system/modules/ZNetPlatform.h"
#include "engine/system/modules/ZRenderModule.h"
#include "engine/system/modules/ZSoundModule.h"
#include "engine/system/files/ZSysFile.h"
#include "engine/system/memory/ZSysMem.h"
#include "engine/system/input/ZSysInput.h"
#include "engine/system/_wintel/ZSysFileWintel.h"
#include "engine/system/_wintel/ZSysInputWintel.h"
#include "engine/system/_wintel/ZSysInterfaceWintel.h"
#include "engine/zstdlib/containers/CGlobalCom.h"
#include "engine/zstdlib/core/ZCycleCounter.h"
#include "engine/zstdlib/zscriptc/ZScriptModule.h"
#include "platform/input/PlatformInput.h"
#include "platform/os/OsFile.h"
#include "platform/os/OsInstance.h"
#include "platform/os/OsProcess.h"
#include "platform/os/OsSignals.h"

namespace vq {

namespace {

// The longest executable path the ini probes accept; a longer one is not probed.
constexpr std::size_t kMaxExecutablePath = 4096;

ZStartupObserver s_observer = nullptr;
void* s_observerUser = nullptr;

void Step(const char* name) {
  if (s_observer) s_observer(name, s_observerUser);
}

// The module instance handle handed to the entry point.
void* s_instance = nullptr;

// The input backend the input object reads; like the input object it lives until the
// process ends.
input::InputBackend* s_inputBackend = nullptr;
ZInputBackendFactory s_inputBackendFactory = nullptr;

// The actors' route searches measure their frame's budget, and the scripts their time slice,
// on the system's cycle counter, as the scheduler does: a recorded run ("RecordFile") then
// holds those readings too, and its playback refuses and defers the same searches, and cuts
// the same script runs short, however busy the machine is.
std::uint64_t ReadRecordedCycles() {
  return g_pSys ? g_pSys->GetCycleCount(__FILE__, __LINE__) : ReadCycleCounter();
}

// @"<path>" <arguments>
MYSTR QuotedIniLine(const std::string& path, const char* arguments) {
  std::string line = "@\"" + path + "\" " + arguments;
  return MYSTR(line.c_str());
}

void CreateFileSystem() {
  Step("file system");
  ZNEW ZSysFileWintel();  // publishes itself as g_pSysFile
}

// The system interface's constructor finalises the class registries; a class they refuse
// (an unregistered base, too many class-id bits) is a fault of the program's own tables.
void FinaliseSceneClassesOrStop() {
  if (!LinkSceneClasses()) VQ_FATAL("the geom class registry refused classes; see the log");
}

void CreateInputSystem() {
  Step("input");
  if (g_pSysInput) return;  // created once per process, never deleted
  // Both outlive the memory system, so they come from the C heap.
  s_inputBackend = (s_inputBackendFactory ? s_inputBackendFactory() : input::CreateInputBackend()).release();
  new ZSysInputWintel(s_inputBackend);  // publishes itself as g_pSysInput
}

}  // namespace

void SetInputBackendFactory(ZInputBackendFactory factory) { s_inputBackendFactory = factory; }

bool LinkSceneClasses() {
  LinkStandardEvents();  // the event layer's routine classes join the registry first
  LinkBaseCamera();      // the level camera's event and its debug free camera
  LinkCharacterRegistrations();
  LinkLinkedObjects();   // and the animation framework's geom classes
  LinkCheckVisible();    // the vision system's routine class
  InstallCharacterActionUsers();  // characters answer object actions themselves
  LinkAttachGeomToBone();  // bone attachments and teleport lists
  LinkTeleportList();
  LinkCutSequences();  // cut sequences, their commands and cameras
  LinkRigidBody();     // rigid bodies (dropped and thrown items, crates) and their pools
  LinkShatter();       // breakable objects and their shards
  LinkCloth();         // cloth, ties and plants
  LinkVehicles();      // cars and boats on their paths
  LinkPhysicsBasedAnimated();  // bone-extension objects, the geoms linked to their bones
  LinkPhysicsLinkage();        // and the wind blown into them
  LinkPhysicsEffect();
  LinkSoundGeomEvents();  // sound geoms and their events
  LinkVideoPlayer();   // full-screen videos
  LinkAudioControllerTypes();  // what sound definitions' controller records do
  return FinaliseSceneClassRegistries();
}

bool ProbeFileReadable(const char* path, void*) {
  os::OsFile file;
  return file.Open(path, os::OpenMode::Read);
}

MYSTR ExecutableIniPath(const char* executablePath) {
  std::string path = executablePath ? executablePath : "";
  if (path.empty()) return MYSTR();
  std::size_t nameStart = path.find_last_of("/\\");
  nameStart = nameStart == std::string::npos ? 0 : nameStart + 1;
  std::size_t dot = path.find_last_of('.');
  // Only an extension of one to three characters inside the file name is replaced; a short
  // name or one without an extension keeps every character.
  if (dot != std::string::npos && dot > nameStart && path.size() - dot <= 4 && path.size() - dot >= 2)
    path.erase(dot);
  path += ".ini";
  return MYSTR(path.c_str());
}

MYSTR BuildEngineCommandLine(const char* arguments, const char* executablePath, ZFileProbe probe, void* user) {
  if (!arguments) arguments = "";
  if (std::strchr(arguments, '@')) return MYSTR(arguments);
  if (!probe) probe = &ProbeFileReadable;

  std::string exe = executablePath ? executablePath : "";
  if (exe.size() > kMaxExecutablePath) {
    Log("Start-up: the executable path is %zu characters long; no ini file beside it is looked for", exe.size());
    exe.clear();
  }
  if (!exe.empty()) {
    MYSTR own = ExecutableIniPath(exe.c_str());
    if (probe(own.c_str(), user)) return QuotedIniLine(own.c_str(), arguments);
    std::size_t slash = exe.find_last_of("/\\");
    std::string folder = slash == std::string::npos ? std::string() : exe.substr(0, slash + 1);
    std::string mainIni = folder + "main.ini";
    if (probe(mainIni.c_str(), user)) return QuotedIniLine(mainIni, arguments);
  }
  if (probe("main.ini", user)) return MYSTR("@main.ini ") + MYSTR(arguments);
  return MYSTR();
}

MYSTR JoinArguments(int argc, const char* const* argv) {
  std::string line;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) line += ' ';
    const char* arg = argv[i] ? argv[i] : "";
    bool quote = *arg == '\0' || std::strpbrk(arg, " \t") != nullptr;
    if (quote) line += '"';
    line += arg;
    if (quote) line += '"';
  }
  return MYSTR(line.c_str());
}

void SetStartupObserver(ZStartupObserver observer, void* user) {
  s_observer = observer;
  s_observerUser = user;
}

void OnFatalSignal(int) {
  // Runs inside the fatal-fault handler: only stops output, allocates nothing.
  if (g_pSys) {
    if (ZSoundModule* sound = g_pSys->GetSoundEngine()) sound->EmergencyStop();
  }
  if (g_pRenderModule) g_pRenderModule->Emergency();
}

void InstallFatalFaultHandling() {
  // The crash report (not while a debugger is attached, which sees the fault itself), then
  // the emergency hooks, then the default action ends the process: returning from the
  // handler would run the faulting instruction again.
  os::AddEmergencyHook(&OnFatalSignal);
  os::InstallFatalSignalHandlers(os::IsDebuggerPresent() ? nullptr : &ReportFatalSignal, nullptr);
}

void EngineStartup(void* instance, bool viewer, const char* title) {
  Step("component level 1");
  ZComponentRegistry::Get().CreateLevel(1);
  // Level 1 holds the memory system; every engine allocation from here on is tagged.
  VQ_ASSERT_MSG(ZSysMem::Get() != nullptr, "component level 1 did not create the memory system");
  Step("variable store");
  g_pSharedVariables = &CGlobalCom::Global();
  CreateFileSystem();
  Step("system interface");
  SetClassRegistryFinaliser(&FinaliseSceneClassesOrStop);
  ZSysInterfaceWintel* sys = ZNEW ZSysInterfaceWintel(instance, viewer);
  CreateInputSystem();
  if (title) sys->SetGameTitle(title);
  Step("init");
  sys->Init();
  Step("component level 0");
  ZComponentRegistry::Get().CreateLevel(0);
  Step("online platform");
  g_pNetPlatform = CreateNetPlatform();
}

void EngineShutdown() {
  Step("release component level 0");
  ZComponentRegistry::Get().ReleaseLevel(0);
  Step("delete system interface");
  if (ZSysInterface* sys = g_pSys) ZDelete(sys);
  g_pSys = nullptr;
  Step("delete file system");
  if (ZSysFile* files = g_pSysFile) ZDelete(files);
  g_pSysFile = nullptr;
  Step("release component level 1");
  ZComponentRegistry::Get().ReleaseLevel(1);
  // Installed with the scene classes when the system interface was made.
  RemoveCharacterSoundHooks();
}

ZGameSound::ZGameSound() {
  if (!IsSoundModuleName(ZSoundWintelModule::kName)) ZSoundWintelModule::Register();
  m_PreviousFactory = SetSoundModuleFactory(&ZSoundWintelModule::Create);
  m_pPreviousSceneSound = InstallSceneSound(&m_SceneSound);
}

ZGameSound::~ZGameSound() {
  InstallSceneSound(m_pPreviousSceneSound);
  SetSoundModuleFactory(m_PreviousFactory);
}

void UseRecordedCycleCounters(bool on) {
  ZPathRequestBudget::Shared().SetCounter(on ? &ReadRecordedCycles : nullptr);
  SetScriptCycleCounter(on ? &ReadRecordedCycles : nullptr);
}

int GameMain(void* instance, int, const char* arguments) {
  // Standard output and error may be a terminal or pipe that went away; a line written there
  // is lost, and the game goes on.
  os::IgnoreBrokenPipes();
  os::OsInstanceLock instanceLock;
  switch (instanceLock.Acquire("Morlet")) {
    case os::InstanceLockResult::kAlreadyRunning:
      return 0;
    case os::InstanceLockResult::kUnavailable:
      Log("Start-up: no single-instance lock could be made; going on without one");
      break;
    case os::InstanceLockResult::kAcquired:
      break;
  }

  InstallFatalFaultHandling();
  os::InstallQuitSignalHandlers();

  // The game's factory registered itself before the entry point.
  VQ_ASSERT_MSG(g_pGameDataFactory == &GetGameDataFactory(), "the game-data factory is not registered");

  s_instance = instance;
  std::string exe = os::GetExecutablePath();
  MYSTR commandLine = BuildEngineCommandLine(arguments, exe.c_str());

  // The level's animations go to the animation database (the scene data layer below cannot
  // name it); it lives as long as the engine.
  ZSceneAnimationDataBase animations;
  InstallSceneAnimation(&animations);
  // Each scene load makes the collision world of its payloads, which answers the game's
  // segment tests, box tests, moves and the rooms at a point while the scene runs.
  ZSceneCollision collision;
  InstallSceneCollision(&collision);
  // The scene's dynamics block fills the bone and vertex extension pools.
  ZSceneDynamicsExtensions dynamics;
  InstallSceneDynamics(&dynamics);
  // A scene whose package carries a navigation block has its path finder, and the game data its
  // walkers' boid list, while it lives; a scene without one has no routes (its characters stand).
  // A game that supplies no game data of its own keeps the engine's.
  const bool engineGameData = !HasGameDataConstructor();
  if (engineGameData)
    SetGameDataConstructor([]() -> ZGameData* { return new ZGameData(); }, [](ZGameData* data) { delete data; });
  ZSceneWalkers navigation;
  InstallSceneNavigation(&navigation);
  UseRecordedCycleCounters(true);
  // Projectiles learn of weapons and characters from the character framework.
  ZWeaponProjectileLinks projectileLinks;
  IProjectileLinks* previousProjectileLinks = SetProjectileLinks(&projectileLinks);
  // The scene events reach the game (subtitles among them) through its links.
  ZGameEventLinks gameLinks;
  // The default render module draws on the graphics device (OpenGL, else the null device).
  const ZRenderModuleFactory previousRenderFactory = SetRenderModuleFactory(&ZRenderWintelD3DDll::Create);
  // The platform sound engine plays the game's sound (silent, said once, without a device).
  ZGameSound sound;
  RegisterEngineDataModule();
  LinkScriptC();
  EngineStartup(s_instance, false, nullptr);
  g_pSys->SetLoadingBarRect(0.1f, 0.221f, 0.8f, 0.004f);
  g_pSys->SetSettingsFileName("Velmor.cfg");
  g_pSys->SetGameTitle("Velmor Quenmar");
  g_pSys->Run(commandLine.c_str());
  const int status = g_pSys->GetExitStatus();
  EngineShutdown();
  UseRecordedCycleCounters(false);
  SetRenderModuleFactory(previousRenderFactory);
  SetProjectileLinks(previousProjectileLinks);
  InstallSceneNavigation(nullptr);
  if (engineGameData) SetGameDataConstructor(nullptr, nullptr);
  InstallSceneDynamics(nullptr);
  InstallSceneCollision(nullptr);
  InstallSceneAnimation(nullptr);
  return status;
}

}  // namespace vq
