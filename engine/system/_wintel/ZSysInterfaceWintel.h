// The host layer of the system interface: the application window and its message pump,
// the main loop (`Run` loops `Tick` until quit), engine start (`StartEngine`, on the first
// `Tick`) and shut-down, one frame (`RunFrame`), frame pacing, the module list, recording
// and playback of outside values, and the recorded random generator.
//
// Life cycle: constructed (window opened) -> Init (restart pending) -> first Tick starts the
// engine -> frames until the quit message, a quit request or a pending restart -> Shutdown.
// A pending restart makes the next Tick start the engine afresh.
#pragma once

#include <memory>
#include <vector>

#include "engine/system/frame/ZFramePacer.h"
#include "engine/system/interface/ZSysInterfacePack.h"
#include "engine/system/frame/ZValueRecorder.h"
#include "engine/system/_wintel/ZAppWindow.h"

namespace vq {

class ZEngineDataModule;
class ZRenderModule;

class ZSysInterfaceWintel : public ZSysInterfacePack, public ZAppWindowOwner {
 public:
  // `viewer` selects viewer mode 1. Opens the application window (headless without a
  // display).
  ZSysInterfaceWintel(void* instance, bool viewer);
  ~ZSysInterfaceWintel() override;

  void Init() override;
  void UpdateServices(bool skipSound) override;
  bool PumpMessages(void* window) override;
  void Shutdown() override;
  bool FreeModule(ZDllBase* module) override;
  // Switches to the render module "DrawDll" names with the requested resolution, colour
  // depth and full-screen flag: recreates the window and starts the module; when it cannot
  // be made or started, says so ("Fatal error") and goes back to the previous settings and
  // module. Clears the renderer-switch flag.
  bool CreateRenderer() override;
  void UnloadEngineData() override;
  void ReadIniVariables() override;
  void CreateConfiguration() override;
  void SetWindowTitle(const char* text) override;
  MYSTR MakeAbsolutePath(const char* name) override;
  bool IsPackingEnabled() override { return m_bPendingPacking || m_bPackingEnabled; }
  void SetPackingEnabled(bool enabled) override { m_bPendingPacking = enabled; }
  void Run(const char* commandLine) override;
  bool Tick(int arg) override;
  void SleepMs(float milliseconds) override;
  void ResetTimerBase() override { ZSysInterface::ResetTimerBase(); }
  void OnWindowActivated() override;
  void SetRandomSeed(std::int32_t seed, const char* file, int line) override;
  std::int32_t Random15(const char* file, int line) override;
  // Random15 x the float nearest 1/32767: [0, 1], both ends reachable.
  float RandomUnit(const char* file, int line) override;
  std::uint64_t GetCycleCount(const char* file, int line) override;
  bool WriteVideoOptions() override;
  int RecordOrPlayValue(void* data, int size, int id, const char* file, int line) override;

  // Calls the module's "NotifyDestroy" export when it has one.
  void NotifyModuleDestroy(ZDllBase* module);
  void SetFixedFrameTime(float seconds) { m_Timer.SetFixedFrameTime(seconds); }
  void AddModule(ZDllBase* module);
  // Formatted text (bounded to 1024 bytes) to one render window / every render window.
  void PrintAt(ZRenderStackEntry* window, int x, int y, const char* format, ...)
      __attribute__((format(printf, 5, 6)));
  void PrintAtAll(int x, int y, const char* format, ...) __attribute__((format(printf, 4, 5)));
  void PrintAll(const char* format, ...) __attribute__((format(printf, 2, 3)));

  // Engine start on the first Tick; false when the command line could not be processed or
  // when a named default scene did not load (said in the log; the exit status becomes 1).
  bool StartEngine();
  void RunFrame(int arg);
  // Whether Tick sleeps out the rest of each frame: unless "DisableFramePacing" is set, it
  // does while the render module's presentation does not pace frames on a display (no
  // display: always).
  bool IsPacingFrames() const;
  // RunFrame inside a handler that ends the process with exit code 1 on any exception.
  void RunFrameGuarded(int arg);
  // Frees, one at a time, the first listed module that reports it can be unloaded.
  void FreeUnloadableModules();
  // "error.log" in the executable's folder.
  MYSTR GetErrorLogPath() const;
  // Pins the main thread to one allowed processor unless "DisableThreadAffinity" is set.
  void PinMainThread();
  // The render module's renderer for the window; a set-up failure is shown ("caption:
  // message. Using old render.") and the headless module takes over. False then.
  bool CreateModuleRenderer();

  bool IsRestartPending() const { return m_bRestartPending; }
  window::Window* GetWindow() const { return m_pAppWindow ? &m_pAppWindow->GetHost() : nullptr; }
  ZValueRecorder& Recorder() { return m_Recorder; }
  ZEngineDataModule* GetEngineDataModule() const { return m_pEngineDataModule; }
  const std::vector<ZDllBase*>& Modules() const { return m_Modules; }
  const char* GetWindowCaption() const { return m_WindowCaption.c_str(); }
  bool IsCursorHidden() const override { return m_bCaptureMouse && !m_bWindowCursor; }
  // The render module the next switch makes: a name other than the current one (case-blind)
  // asks for a switch at the current size.
  void RequestRenderModule(const char* name) override;
  const char* GetExeFolder() const { return m_ExeFolder.c_str(); }

 protected:
  // Creates the application window (headless without a display); false when none could be made.
  bool CreateAppWindow();
  void DestroyAppWindow();
  // Destroys the window and opens it anew, dropping what its destruction queued.
  void RecreateAppWindow();
  // Runs the window procedure for every waiting message except the quit message.
  void DrainMessages();
  // The render module: shut down and freed / the one of that name ("" the default), made,
  // started and given the window (false when it could not be made, started or its renderer
  // set up; the module stays in the last case).
  void FreeRenderModule();
  bool LoadRenderModule(const char* name);
  // The engine start's render module: the one "DrawDll" names, else the default module, else
  // the headless one; each failure is logged with the module that takes over.
  void StartRenderModule();

  // What the window procedure acts on.
  bool IsFullScreen() const override { return m_bFullScreen; }
  bool HasSound() const override { return m_pSoundEngine != nullptr; }
  bool IsSoundPaused() const override;
  void SetSoundPaused(bool paused) override;
  bool HasRenderWindow() const override { return m_pRenderTop != nullptr; }
  int ForwardToRenderWindow(const window::Message& message) override;
  void OnSoundDeactivated() override;

  std::unique_ptr<ZAppWindow> m_pAppWindow;
  bool m_bHasPerfCounter = true;
  bool m_bCaptureMouse = true;
  MYSTR m_DrawDll;           // "DrawDll": the render module asked for
  bool m_bRenderFailureShown = false;  // the last renderer set-up failure was shown already
  MYSTR m_RenderModuleName;  // the "DrawDll" the current render module was made under
  bool m_bPendingPacking = false;
  MYSTR m_ScriptDll, m_DirectPlayDll, m_SoundDll, m_LocaleDll;
  MYSTR m_FrameGrabFolder;  // empty: no frame grabs
  std::int32_t m_iFrameGrabCount = 0;
  std::vector<ZDllBase*> m_Modules;
  ZEngineDataModule* m_pEngineDataModule = nullptr;
  bool m_bPumpRunning = false;
  MYSTR m_ErrorLogPath;
  MYSTR m_WindowCaption;
  MYSTR m_AutoDumpName = "pic0001.tga";
  bool m_bGuardedFrames = false;  // the frame function is RunFrameGuarded
  bool m_bSoundPausedByFocus = true;
  ZValueRecorder m_Recorder;
  bool m_bUseTryCatchMainLoop = false;
  bool m_bRestartPending = false;
  bool m_bFramePacing = true;  // false: "DisableFramePacing", frames as fast as they run
  ZFramePacer m_FramePacer;
};

}  // namespace vq
