/*
 * Runs the game's life cycle on the host: window, modules, main loop, recorded values and text
 * output. Run calls Tick until it returns false with no restart pending; Tick starts the engine
 * when needed, pumps messages, runs one frame and paces it. Starting, restarting and quitting are
 * steered by three shared flags: m_bEngineStarted, m_bRestartPending and m_bQuitRequested. Random
 * numbers and cycle counts pass through m_Recorder, so a recorded run can be played back with the
 * same values.
 */
#include "engine/system/_wintel/ZSysInterfaceWintel.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "common/basic/ZAssert.h"
#include "common/basic/ZLog.h"
#include "common/basic/ZMemory.h"
#include "engine/system/input/ZActionManager.h"
#include "engine/system/modules/ZEngineDataModule.h"
#include "engine/system/errors/ZErrorLog.h"
#include "engine/system/config/ZIniOptions.h"
#include "engine/system/modules/ZNetPlatform.h"
#include "engine/system/modules/ZRenderModule.h"
#include "engine/system/modules/ZSoundModule.h"
#include "engine/system/files/ZSysFile.h"
#include "engine/system/input/ZSysInput.h"
#include "engine/system/_wintel/CConfigurationWintel.h"
#include "platform/os/OsProcess.h"
#include "platform/os/OsThread.h"
#include "platform/window/PlatformWindow.h"

namespace vq {

namespace {

ZSysInput* Input() { return g_pSysInput; }

// The frame-time clock the input system reads.
std::int32_t FrameTimeClock(void*) { return g_pSys ? g_pSys->FrameTime() : 0; }

}  // namespace

ZSysInterfaceWintel::ZSysInterfaceWintel(void* instance, bool viewer) : ZSysInterfacePack(instance) {
  std::string exe = os::GetExecutablePath();
  // Keeps the trailing slash because GetErrorLogPath simply appends the file name. It has to be
  // set before m_ErrorLogPath is computed below.
  std::size_t slash = exe.find_last_of('/');
  m_ExeFolder = slash == std::string::npos ? "" : exe.substr(0, slash + 1).c_str();
  if (viewer) m_iViewerMode = 1;
  CreateAppWindow();
  m_bHasPerfCounter = true;
  m_bSoundPausedByFocus = true;
  m_bGuardedFrames = false;
  m_ErrorLogPath = GetErrorLogPath();
  m_bCaptureMouse = true;
  m_Timer.SetRecorder(&m_Recorder);
}

ZSysInterfaceWintel::~ZSysInterfaceWintel() {
  // RunFrame hands the input system a pointer to m_Recorder; it is taken back here before that
  // member is destroyed.
  if (Input()) Input()->SetRecorder(nullptr);
  m_Recorder.StopRecording();
  m_Recorder.StopPlayback();
  DeleteActionManager();
  ZDelete(m_pConfiguration);
  m_pConfiguration = nullptr;
  DestroyAppWindow();
}

void ZSysInterfaceWintel::Init() {
  m_bPumpRunning = false;
  SetWindowTitle("");
  m_AutoDumpName = "pic0001.tga";
  // Makes the first Tick start the engine; without it Tick returns false at once.
  m_bRestartPending = true;
}

void ZSysInterfaceWintel::UpdateServices(bool skipSound) {
  if (g_pSysFile) g_pSysFile->Update();
  if (!m_bQuitRequested && !skipSound && m_pSoundEngine) m_pSoundEngine->Update();
}

// Shuts the module down and frees it. The pointer that held it is cleared first, so nothing
// reaches the module through it while it is freed.
template <class Module>
static void ShutdownAndFree(ZSysInterfaceWintel& sys, Module*& module) {
  if (!module) return;
  module->Shutdown();
  Module* old = module;
  module = nullptr;
  sys.FreeModule(old);
}

// Takes everything down in dependency order. Windows and modules are told first, while all of it
// still exists, and the scene is closed before the sound engine goes. The engine-data module is
// shut down early but deleted only after the renderer. The pointers are tested, so this also works
// after a start that failed halfway.
void ZSysInterfaceWintel::Shutdown() {
  for (ZRenderStackEntry* w = m_pRenderTop; w; w = w->m_pBelow) w->OnShutdown();
  if (m_pSoundEngine) NotifyModuleDestroy(m_pSoundEngine);
  if (g_pRenderModule) NotifyModuleDestroy(g_pRenderModule);
  ZDelete(m_pConfiguration);
  m_pConfiguration = nullptr;
  m_bQuitRequested = true;
  if (m_pEngineData) m_pEngineData->CloseScene();
  UnlockAllocations();
  ShutdownAndFree(*this, m_pSoundEngine);
  LockAllocations();
  DeleteAttachedObjects();
  if (m_pEngineDataModule) m_pEngineDataModule->Shutdown();
  UpdateServices(true);
  FreeUnloadableModules();
  FreeRenderModule();
  if (m_pEngineDataModule) {
    ZEngineDataModule* module = m_pEngineDataModule;
    m_pEngineDataModule = nullptr;
    FreeModule(module);
  }
  while (!m_Modules.empty()) FreeModule(m_Modules.front());
  m_bEngineStarted = false;
}

// Deletes the module whether or not it is in m_Modules, which is why render and sound modules can
// come through here too. The list entry is removed first, so the list does not hold a dangling
// pointer during the delete.
bool ZSysInterfaceWintel::FreeModule(ZDllBase* module) {
  if (!module) return false;
  for (auto it = m_Modules.begin(); it != m_Modules.end(); ++it) {
    if (*it == module) {
      m_Modules.erase(it);
      break;
    }
  }
  ZDelete(module);
  return true;
}

// The null test matters to Shutdown: its last loop frees the front entry until the list is empty,
// and FreeModule returns on null without erasing, so a null entry would keep that loop running.
void ZSysInterfaceWintel::AddModule(ZDllBase* module) {
  if (module) m_Modules.push_back(module);
}

// The scan starts over after each freed module, because FreeModule erases from the list being
// walked. This also catches modules that turn invalid only once another one is gone.
void ZSysInterfaceWintel::FreeUnloadableModules() {
  // A module reports that it can be unloaded through its validity hook turning false.
  for (;;) {
    ZDllBase* unloadable = nullptr;
    for (ZDllBase* m : m_Modules) {
      if (!m->IsValid()) {
        unloadable = m;
        break;
      }
    }
    if (!unloadable) return;
    FreeModule(unloadable);
  }
}

void ZSysInterfaceWintel::NotifyModuleDestroy(ZDllBase* module) {
  if (!module) return;
  // The looked-up function is called with no arguments and no result, so a module's
  // "NotifyDestroy" must have exactly that signature. A module without one is skipped.
  if (void* proc = module->GetProc("NotifyDestroy")) reinterpret_cast<void (*)()>(proc)();
}

// True only when the requested module runs. False is returned even when the previous module came
// back, so a caller must not read it as having no renderer. The current module is freed before the
// window is recreated, since it was attached to the old one.
bool ZSysInterfaceWintel::CreateRenderer() {
  // The switch recreates the window and starts the render module "DrawDll" names with the
  // requested settings. When that module cannot be made or started (or the size is none a
  // window can have), the previous settings and module come back.
  const MYSTR oldDrawDll = m_RenderModuleName;
  const bool oldFullScreen = m_bFullScreen;
  const std::int32_t oldWidth = m_iWidth, oldHeight = m_iHeight, oldColorDepth = m_iColorDepth;
  DeleteAttachedObjects();
  FreeRenderModule();
  m_iWidth = m_iNewWidth;
  m_iHeight = m_iNewHeight;
  m_iColorDepth = m_iNewColorDepth;
  m_bFullScreen = m_bNewFullScreen;
  RecreateAppWindow();

  const bool sizeOk =
      m_iWidth >= 1 && m_iWidth <= kIniMaxResolution && m_iHeight >= 1 && m_iHeight <= kIniMaxResolution;
  // CreateModuleRenderer sets this once it has shown its own message, which keeps the box below
  // from appearing a second time for the same failure.
  m_bRenderFailureShown = false;
  const bool ok = sizeOk && LoadRenderModule(m_DrawDll.c_str());
  if (!ok) {
    const char* text = "This render is not supported. Using old render.";
    if (m_pAppWindow && !m_bRenderFailureShown) m_pAppWindow->GetHost().ShowMessageBox("Fatal error", text);
    Log("%s (%s, %dx%d)", text, m_DrawDll.Length() > 0 ? m_DrawDll.c_str() : "the default module", m_iWidth,
        m_iHeight);
    m_bFullScreen = oldFullScreen;
    m_iWidth = oldWidth;
    m_iHeight = oldHeight;
    m_iColorDepth = oldColorDepth;
    // Needed because LoadRenderModule leaves the new module in g_pRenderModule when only its
    // renderer failed. It does nothing if the module was never installed.
    FreeRenderModule();
    m_DrawDll = oldDrawDll;
    if (!LoadRenderModule(m_DrawDll.c_str())) Log("System: the render module could not be made again; running without one");
  }
  // Cleared on both paths, so a failed switch is not tried again until someone asks for it.
  m_bRendererSwitch = false;
  return ok;
}

// Only notes the wish; CreateRenderer does the work later. The size is pinned to the current one
// so that changing the module does not also change the resolution. Asking for the module already
// in use does nothing.
void ZSysInterfaceWintel::RequestRenderModule(const char* name) {
  if (!name || CompareNoCase(name, m_RenderModuleName.c_str()) == 0) return;
  m_DrawDll = name;
  m_iNewWidth = m_iWidth;
  m_iNewHeight = m_iHeight;
  m_bRendererSwitch = true;
}

void ZSysInterfaceWintel::FreeRenderModule() { ShutdownAndFree(*this, g_pRenderModule); }

// Fails in two different states. If Startup fails, the module is deleted and g_pRenderModule is
// unchanged; if creating the renderer fails, the module stays installed. Callers therefore follow
// a false result with FreeRenderModule before trying another name.
bool ZSysInterfaceWintel::LoadRenderModule(const char* name) {
  ZRenderModule* module = CreateRenderModule(name);
  if (!module) return false;
  if (!module->Startup()) {
    FreeModule(module);
    return false;
  }
  g_pRenderModule = module;
  m_RenderModuleName = name;
  module->AttachWindow(GetWindow());
  return CreateModuleRenderer();
}

void ZSysInterfaceWintel::StartRenderModule() {
  // The module "DrawDll" names; failing that the default module, then the headless one, which
  // draws nothing but lets the game go on. "DrawDll" keeps what the settings asked for.
  const MYSTR asked = m_DrawDll;
  const char* const order[] = {asked.c_str(), "", "Headless"};
  const char* tried = nullptr;
  for (const char* name : order) {
    // Skips a name equal to the one just tried. With an empty "DrawDll" the first two entries are
    // both empty, so the default module is tried once and "Headless" comes next.
    if (tried && CompareNoCase(name, tried) == 0) continue;
    if (tried) Log("System: the render module %s could not be set up; %s takes over", *tried ? tried : "by default",
                   *name ? name : "the default module");
    tried = name;
    if (LoadRenderModule(name)) return;
    FreeRenderModule();
  }
  Log("System: no render module could be set up; frames run without a renderer");
}

// Handles only ZExceptionRender; any other exception travels on to the caller. The module itself
// is not freed here, only the objects attached to it.
bool ZSysInterfaceWintel::CreateModuleRenderer() {
  if (!g_pRenderModule) return false;
  try {
    g_pRenderModule->CreateRenderer(GetWindow());
    return true;
  } catch (const ZExceptionRender& failure) {
    // The device could not be set up: say so and draw nothing rather than stop the game.
    char text[512];
    std::snprintf(text, sizeof text, "%s: %s. Using old render.", failure.Caption(), failure.what());
    Log("%s", text);
    if (m_pAppWindow) m_pAppWindow->GetHost().ShowMessageBox("Fatal error", text);
    m_bRenderFailureShown = true;
    DeleteAttachedObjects();
    return false;
  }
}

void ZSysInterfaceWintel::RecreateAppWindow() {
  if (!m_pAppWindow) return;
  // The window's destruction would quit the program: its messages, the quit message among
  // them, are drained before the new window opens.
  m_pAppWindow->DestroyAppWindow();
  DrainMessages();
  os::SleepMs(500);
  // The second drain catches messages that arrive during the half-second wait.
  DrainMessages();
  m_pAppWindow->CreateAppWindow();
  m_pAppWindow->SetTitle(m_WindowCaption.c_str());
  // Only queued here; the regular message pump delivers it to the new window later.
  m_pAppWindow->GetHost().PostMessage(window::Message{window::MessageType::Activate, 0});
}

// Needs an existing m_pAppWindow, which RecreateAppWindow has checked. Peeking first keeps
// GetMessage from waiting on an empty queue. Quit messages are taken out and dropped, the others
// are handled as usual.
void ZSysInterfaceWintel::DrainMessages() {
  window::Window& host = m_pAppWindow->GetHost();
  window::Message message;
  while (host.PeekMessage() && host.GetMessage(message)) {
    if (message.type != window::MessageType::Quit) m_pAppWindow->WindowProc(message);
  }
}

// Drops the scene and its module but keeps the sound engine and the renderer. With the started
// flag off and a restart pending, the next Tick goes straight to StartEngine, which also clears
// the quit request set here.
void ZSysInterfaceWintel::UnloadEngineData() {
  m_bQuitRequested = true;
  DeleteAttachedObjects();
  if (m_pEngineData) m_pEngineData->CloseScene();
  ShutdownAndFree(*this, m_pEngineDataModule);
  UpdateServices(true);
  m_bEngineStarted = false;
  m_bRestartPending = true;
}

void ZSysInterfaceWintel::CreateConfiguration() {
  ZDelete(m_pConfiguration);
  m_pConfiguration = ZNEW CConfigurationWintel(*this);
}

// The caption is stored even when there is no window, and RecreateAppWindow uses it to title the
// new one. Null becomes an empty caption.
void ZSysInterfaceWintel::SetWindowTitle(const char* text) {
  m_WindowCaption = text ? text : "";
  ZSysInterface::SetWindowTitle(text);
  if (m_pAppWindow) m_pAppWindow->SetTitle(m_WindowCaption.c_str());
}

MYSTR ZSysInterfaceWintel::MakeAbsolutePath(const char* name) {
  return ZSysInterface::MakeAbsolutePath(name);
}

// Fractions are cut off, so 0.9 sleeps for 0 ms. Negative values and NaN fail the comparison and
// also become 0, which keeps the cast to unsigned in range.
void ZSysInterfaceWintel::SleepMs(float milliseconds) {
  os::SleepMs(milliseconds > 0.0f ? static_cast<unsigned>(milliseconds) : 0u);
}

// --- main loop -----------------------------------------------------------------------------

void ZSysInterfaceWintel::Run(const char* commandLine) {
  SetCommandLine(commandLine);
  // If the very first pump reports the end, no frame runs and the engine is not started. The
  // pending flag keeps the loop going after a Tick that shut the engine down only to restart it.
  if (PumpMessages(nullptr)) {
    while (Tick(1) || m_bRestartPending) {
    }
  }
  m_Recorder.StopRecording();
  m_Recorder.StopPlayback();
}

bool ZSysInterfaceWintel::Tick(int arg) {
  if (!m_bEngineStarted) {
    if (!m_bRestartPending) return false;
    SetWindowTitle("");
    // Cleared before the start is attempted: if StartEngine fails, Run sees neither a true result
    // nor a pending restart and ends instead of trying forever.
    m_bRestartPending = false;
    if (!StartEngine()) {
      Shutdown();
      return false;
    }
    m_bEngineStarted = true;
  }
  // A restart requested while the engine runs also ends here. Everything is shut down and false is
  // returned, but the flag stays set, so Run calls Tick again and that call starts the engine.
  if (!PumpMessages(nullptr) || m_bRestartPending || m_bQuitRequested) {
    Shutdown();
    m_bEngineStarted = false;
    return false;
  }
  if (g_pNetPlatform) g_pNetPlatform->Update();
  if (m_bGuardedFrames)
    RunFrameGuarded(arg);
  else
    RunFrame(arg);
  EndOfFrame();
  // Waits after all the frame's work is done, so the wait covers only what is left of the frame's
  // time.
  if (IsPacingFrames()) m_FramePacer.WaitForNextFrame();
  return true;
}

// A recorded run holds the clock readings of its frames, not the window's activations and focus
// changes, which differ from one playing to the next (a display gives the window focus, a
// headless run never does): while values are recorded or played, they read no clocks. The frame
// timer's cap on one frame's length keeps the time spent inactive from carrying the game forward.
void ZSysInterfaceWintel::OnWindowActivated() {
  if (m_Recorder.IsRecording() || m_Recorder.IsReplaying()) return;
  ResetTimerBase();
}

// Stands aside only when the render module paces frames on a real display. Without a display, or
// without a render module, the pacing is done here if it is switched on.
bool ZSysInterfaceWintel::IsPacingFrames() const {
  if (!m_bFramePacing) return false;
  const window::Window* host = GetWindow();
  const bool display = host && host->HasDisplay();
  return !(display && g_pRenderModule && g_pRenderModule->PacesFrames());
}

bool ZSysInterfaceWintel::StartEngine() {
  if (!ProcessCommandLine(m_CommandLine.c_str())) return false;
  ReadIniVariables();
  // Shutdown and UnloadEngineData leave this set; if it stayed so, the first Tick after a restart
  // would shut the engine down again.
  m_bQuitRequested = false;
  StartErrorLog(m_bUseTryCatchMainLoop, m_Options.errorLog.c_str());
  // Only switches the guard on. Once set, it stays on through later restarts, even if the option
  // has been turned off.
  if (m_bUseTryCatchMainLoop) m_bGuardedFrames = true;
  m_DefaultScene = GetScenePath(m_DefaultScene.c_str());
  ResetTimerBase();
  CalibrateTimer();
  CreateConfiguration();
  if (m_pConfiguration && !m_Options.configDisabled) m_pConfiguration->ReadSettings();

  m_pEngineDataModule = CreateEngineDataModule();
  if (m_pEngineDataModule && !m_pEngineDataModule->Startup())
    Log("System: the engine-data module did not start; frames run without a scene database");

  // After UnloadEngineData the renderer is still there and is kept; after a full Shutdown it is
  // null and gets started again.
  if (!g_pRenderModule) StartRenderModule();

  // A restart (UnloadEngineData) keeps the sound engine and the render module it has.
  if (!m_pSoundEngine && !GetVariable("DisableAudio")) {
    m_pSoundEngine = CreateSoundModule(m_SoundDll.c_str());
    if (m_pSoundEngine && !m_pSoundEngine->Startup()) Log("System: the sound engine did not start");
  }

  SceneDatabaseHook();
  if (Input()) Input()->EnableAll();
  if (m_pEngineData) m_pEngineData->ReloadScene();
  // Without its default scene the game has nothing to play: the run ends, as a failure.
  if (m_DefaultScene.Length() > 0 && !(m_pEngineData && m_pEngineData->IsSceneLoaded())) {
    Log("System: the default scene \"%s\" did not load (%s); the run ends with exit status 1", m_DefaultScene.c_str(),
        m_pEngineData ? m_pEngineData->LastLoadError().c_str() : "there is no scene database");
    // The false result makes Tick call Shutdown, which cleans up the modules started above.
    m_iExitStatus = 1;
    return false;
  }

  // The clock was already reset before loading began; doing it again keeps the loading time out of
  // the first frame's step. The pacer is restarted for the same reason.
  ResetTimerBase();
  m_FramePacer.Restart();
  if (m_pRenderTop) m_pRenderTop->OnEngineStarted();
  PinMainThread();
  return true;
}

// Runs one frame in a fixed order: time, input, cursor, then the scene, so the scene sees this
// frame's input. While the window is inactive nothing advances, and the wait for a message keeps
// the loop from spinning.
void ZSysInterfaceWintel::RunFrame(int arg) {
  if (!m_iActive) {
    if (m_pAppWindow && !m_pAppWindow->GetHost().PeekMessage()) m_pAppWindow->WaitMessage(100);
    return;
  }
  // The result is not used, but the call passes a counter through the recorder in each active
  // frame. Removing it would change the sequence of values that existing recordings hold.
  GetCycleCount(__FILE__, __LINE__);
  UpdateFrameTime();
  const float delta = m_Timer.DeltaFrameTime;
  VQ_ASSERT_MSG(!std::isnan(delta) && delta >= 0.0f, "frame step is not a number or negative");

  if (m_Timer.m_lFrameTime < 0) {
    // The 32-bit tick count wrapped after about 24 days: start the scene over.
    if (m_pEngineData) m_pEngineData->ReopenCurrentScene();
  } else {
    if (Input()) {
      // Clock and recorder are set again each frame ahead of Poll, so an input system created in
      // the meantime has both before its first poll.
      Input()->SetClock(&FrameTimeClock, nullptr);
      Input()->SetRecorder(&m_Recorder);
      Input()->Poll();
    }
    // The cursor in client coordinates; a host that cannot say where it is passes nothing.
    int x = 0, y = 0;
    window::Window* host = GetWindow();
    if (!m_bWindowCursor && m_pRenderTop && host && host->GetCursorPosition(x, y))
      m_pRenderTop->SetCursorPosition(0, x, y);
    if (m_pEngineData) m_pEngineData->Tick(arg);
  }

  if (m_FrameGrabFolder.Length() > 0 && m_pRenderTop) {
    char name[1024];
    // The counter is padded to four digits, so frame 7 becomes "0007.bmp" in the grab folder. It
    // goes up even if the image cannot be saved.
    Format(name, "%s/%04d.bmp", m_FrameGrabFolder.c_str(), m_iFrameGrabCount++);
    m_pRenderTop->SaveFrame(name);
    if (g_pSysFile) {
      MYSTR list = m_FrameGrabFolder + MYSTR("/FrameGrab.lst");
      MYSTR line = MYSTR(name) + MYSTR("\n");
      g_pSysFile->AppendFile(list.c_str(), line.c_str(), static_cast<std::uint32_t>(line.Length()));
    }
  }
}

void ZSysInterfaceWintel::RunFrameGuarded(int arg) {
  try {
    RunFrame(arg);
  } catch (...) {
    // Ends the process at once with status 1, without running destructors or exit handlers, so no
    // cleanup code works on state the exception left half changed.
    std::_Exit(1);
  }
}

MYSTR ZSysInterfaceWintel::GetErrorLogPath() const { return m_ExeFolder + MYSTR("error.log"); }

// Keeps the main thread on one randomly picked processor out of those the process may use. With
// processors 2, 5 and 7 allowed and a draw of 32000, 32000 % 3 is 2 and the thread goes to 7. Seed
// and draw both pass through the recorder. With a single processor it returns before touching the
// seed.
void ZSysInterfaceWintel::PinMainThread() {
  if (GetVariable("DisableThreadAffinity")) return;
  const std::vector<int> allowed = os::ProcessProcessors();
  VQ_ASSERT_MSG(!allowed.empty(), "the host reports no processor for this process");
  const int n = static_cast<int>(allowed.size());
  if (n <= 1) return;
  SetRandomSeed(static_cast<std::int32_t>(GetCycleCount(__FILE__, __LINE__)), __FILE__, __LINE__);
  const int pick = Random15(__FILE__, __LINE__) % n;
  os::SetCurrentThreadProcessors({allowed[static_cast<std::size_t>(pick)]});
}

// --- random numbers and recorded values ----------------------------------------------------

int ZSysInterfaceWintel::RecordOrPlayValue(void* data, int size, int id, const char* file, int line) {
  return m_Recorder.RecordOrPlayValue(data, size, id, file, line);
}

void ZSysInterfaceWintel::SetRandomSeed(std::int32_t seed, const char* file, int line) {
  // During playback this call may replace seed with the recorded one, so m_lRandSeed has to be
  // assigned after it.
  RecordOrPlayValue(&seed, sizeof seed, kRecRandomSeed, file, line);
  m_lRandSeed = seed;
}

std::int32_t ZSysInterfaceWintel::Random15(const char* file, int line) {
  // Calculated in unsigned arithmetic, where overflow wraps modulo 2^32; in signed arithmetic it
  // would be undefined. The result is bits 8 to 22 of the state: from seed 0 the state becomes 1
  // and gives 0, then 69070 and gives 269.
  std::uint32_t state = static_cast<std::uint32_t>(m_lRandSeed) * 69069u + 1u;
  m_lRandSeed = static_cast<std::int32_t>(state);
  const std::int32_t computed = static_cast<std::int32_t>((state >> 8) & 0x7FFF);
  std::int32_t value = computed;
  // Read before the recorder call, so the check below uses the mode in force when this value was
  // requested.
  const bool playing = m_Recorder.IsReplaying();
  RecordOrPlayValue(&value, sizeof value, kRecRandomNumber, file, line);
  // The state always advances from the live calculation, so a recorded number can be checked
  // against it. On a mismatch the live number is returned and the sequence continues without a
  // break.
  if (playing && value != computed) {
    // The run has drifted from the recording: report it and go on live.
    Log("Playback: random number %d from the recording differs from %d; playback ends", value, computed);
    m_Recorder.StopPlayback();
    value = computed;
  }
  return value;
}

// Both ends are included: 0 gives 0.0, and 32767 x 32769 is 2^30 - 1, which rounds to 2^30 as a
// float. Code that scales the result to an array index must allow for exactly 1.0.
float ZSysInterfaceWintel::RandomUnit(const char* file, int line) {
  // The float nearest 1/32767 (32769 x 2^-30): 32767 maps to exactly 1.0.
  constexpr float kScale = 32769.0f / 1073741824.0f;
  return static_cast<float>(Random15(file, line)) * kScale;
}

// The live counter is read in every mode, and the recorder then decides which value the caller
// gets.
std::uint64_t ZSysInterfaceWintel::GetCycleCount(const char* file, int line) {
  return m_Recorder.RecordOrPlayCounter(ZSysInterface::GetCycleCount(file, line), kRecCycleCount, file, line);
}

// --- text output ---------------------------------------------------------------------------

void ZSysInterfaceWintel::PrintAt(ZRenderStackEntry* window, int x, int y, const char* format, ...) {
  char text[1024];
  va_list args;
  va_start(args, format);
  // The buffer size is passed along to bound the text; PrintAtAll and PrintAll format the same
  // way.
  VFormat(text, sizeof text, format, args);
  va_end(args);
  if (window) window->PrintAt(x, y, text);
}

void ZSysInterfaceWintel::PrintAtAll(int x, int y, const char* format, ...) {
  char text[1024];
  va_list args;
  va_start(args, format);
  VFormat(text, sizeof text, format, args);
  va_end(args);
  // The text is formatted once and the same string goes to each window, from the top of the stack
  // down; an empty stack prints nothing.
  for (ZRenderStackEntry* w = m_pRenderTop; w; w = w->m_pBelow) w->PrintAt(x, y, text);
}

void ZSysInterfaceWintel::PrintAll(const char* format, ...) {
  char text[1024];
  va_list args;
  va_start(args, format);
  VFormat(text, sizeof text, format, args);
  va_end(args);
  for (ZRenderStackEntry* w = m_pRenderTop; w; w = w->m_pBelow) w->PrintLine(text);
}

}  // namespace vq
