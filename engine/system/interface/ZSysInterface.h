// The system interface: the one global engine object through which every subsystem reaches
// the scene database, the render module, the sound engine, the ini variables, the project
// paths, the clocks and the random numbers. A chain of three classes: ZSysInterface (the
// platform-neutral base, this file), ZSysInterfacePack (packing options, owns the scene
// database) and ZSysInterfaceWintel (window, message loop, frame loop, modules).
//
// g_pSys points at the object from the base constructor until the destructor ends. Paths
// are engine text: '\' separated, a project path ends with '\'. Everything runs on the main
// thread.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>

#include "engine/system/config/CConfiguration.h"
#include "engine/system/frame/ZFrameTimer.h"
#include "engine/system/config/ZIniOptions.h"
#include "engine/zstdlib/math/ZMath.h"
#include "engine/zstdlib/text/ZString.h"

namespace vq {

class ZActionManager;

class IEngineDataBase;
class ZDllBase;
class ZSoundModule;
class ZRenderStackEntry;
class ZValueRecorder;

class ZSysInterface : public ZConfigurationHost {
 public:
  explicit ZSysInterface(void* instance);
  ~ZSysInterface() override;
  ZSysInterface(const ZSysInterface&) = delete;
  ZSysInterface& operator=(const ZSysInterface&) = delete;

  // --- life cycle and frame loop (the host layer gives them substance) ---
  virtual void SetLoadingBarRect(float left, float top, float width, float height);
  virtual void LockAllocations();
  virtual void UnlockAllocations();
  virtual void Init() {}
  virtual void UpdateServices(bool skipSound) { (void)skipSound; }
  virtual void RequestQuit() { m_bQuitRequested = true; }
  // False when the quit message was taken from the queue.
  virtual bool PumpMessages(void* window) {
    (void)window;
    return true;
  }
  virtual void Shutdown() {}
  // Deletes the render windows, head first, until the list is empty.
  virtual void DeleteAttachedObjects();
  virtual void SceneDatabaseHook();
  // Null gives false; otherwise deletes the module object.
  virtual bool FreeModule(ZDllBase* module);
  virtual bool CreateRenderer() { return false; }
  virtual void UnloadEngineData() {}

  // --- command line, ini variables and settings ---
  virtual void ReadIniVariables();
  void SetVariable(const char* name, const char* value) override;
  bool DeleteVariable(const char* name) override;
  // True when the variable exists; its text is written when `text` is given.
  bool GetVariable(const char* name, const char** text) override;
  bool GetVariable(const char* name) { return GetVariable(name, nullptr); }
  // Parses the engine command line and reads the ini file it names. Always true.
  virtual bool ProcessCommandLine(const char* text);
  virtual void SetDefaultIniName() { m_IniFileName = "main.ini"; }
  virtual CConfiguration* GetConfiguration() { return m_pConfiguration; }
  // The input action manager of a scene: made when a scene loads (parsing the default and
  // user bindings, or copying them from the last one), deleted when it unloads. Deletes only
  // the manager it made.
  virtual void CreateActionManager();
  virtual void DeleteActionManager();
  virtual void CreateConfiguration() {}
  virtual void SetWindowTitle(const char* text) { m_WindowTitle = text ? text : ""; }
  const char* GetWindowTitle() const { return m_WindowTitle.c_str(); }
  // Deletes the current scene database (when any) and stores the new one.
  virtual void SetEngineDataBase(IEngineDataBase* db);

  // --- paths ---
  virtual const char* GetProjectPath() { return m_ProjectPath.c_str(); }
  virtual const char* GetDefaultScene() { return m_DefaultScene.c_str(); }
  virtual MYSTR GetProjectRoot();
  virtual MYSTR GetProjectName();
  virtual MYSTR GetGeometryPath();
  virtual MYSTR GetDataPath();
  virtual MYSTR GetScenesPath();
  virtual MYSTR GetMastersPath();
  virtual MYSTR GetMaterialsPath();
  virtual MYSTR GetAudioPath();
  virtual MYSTR GetTextureMapsPath();
  virtual MYSTR GetLocalePath();
  virtual MYSTR GetSavePath();
  MYSTR MakeAbsolutePath(const char* name) override;
  virtual MYSTR GetScenePath(const char* name);
  virtual void SetCommandLine(const char* text) { m_CommandLine = text ? text : ""; }
  virtual bool IsPackingEnabled() { return m_bPackingEnabled; }
  virtual void SetPackingEnabled(bool enabled) { m_bPackingEnabled = enabled; }

  virtual void Run(const char* commandLine) { SetCommandLine(commandLine); }
  // One pass of the main loop; false when the loop should end.
  virtual bool Tick(int arg) {
    (void)arg;
    return false;
  }
  virtual void EndOfFrame() {}
  // True when the game takes the mouse: the cursor is hidden over the window and captured.
  virtual bool IsCursorHidden() const { return false; }
  // The render module the next switch makes (the render window's choice); the host layer acts.
  virtual void RequestRenderModule(const char* name) { (void)name; }
  // The status the process ends with: 0, or 1 once the engine start failed because the
  // default scene did not load.
  int GetExitStatus() const { return m_iExitStatus; }

  // --- clocks (see ZFrameTimer) ---
  // Advances the clocks once per frame; returns the frame-time tick difference.
  virtual std::int32_t UpdateFrameTime();
  virtual std::int32_t UpdateTime() { return m_Timer.UpdateTime(); }
  virtual void SkipNextFrameTime() { m_Timer.SkipNextFrameTime(); }
  virtual void ResetClock() { m_Timer.ResetClock(); }
  virtual void ResetTimerBase() { m_Timer.ResetTimerBase(); }
  virtual void CalibrateTimer() { m_Timer.CalibrateTimer(); }
  virtual void SleepMs(float milliseconds);
  virtual void SetRawFrameTime(bool raw) { m_Timer.SetRawFrameTime(raw); }
  float SetTimeScale(float scale) { return m_Timer.SetTimeScale(scale); }
  float GetTimeScale() const { return m_Timer.GetTimeScale(); }
  void LockTimeScale() { m_Timer.LockTimeScale(); }
  void UnlockTimeScale() { m_Timer.UnlockTimeScale(); }
  void ResetTimeScaleLock() { m_Timer.ResetTimeScaleLock(); }
  // The clocks, the event-walk time and the random state for the scene state.
  void SerializeClocks(ZClockExchange& exchange) {
    m_Timer.SerializeClocks(exchange, m_lEventWalkTime, m_lRandSeed, m_bSRandDone);
  }
  void SerializeClocks(ISerializerStream& stream) {
    ZClockStreamExchange exchange(stream);
    SerializeClocks(exchange);
  }

  // --- formatting: always bounded by the buffer size, always terminated ---
  // Returns the length written (at most size - 1), or -1 for a format error.
  virtual int VFormat(char* buffer, std::size_t size, const char* format, va_list args);
  int Format(char* buffer, std::size_t size, const char* format, ...) __attribute__((format(printf, 4, 5)));
  template <std::size_t N>
  int Format(char (&buffer)[N], const char* format, ...) __attribute__((format(printf, 3, 4)));

  // The user's documents folder followed by a separator (never the file-system root).
  virtual MYSTR GetUserDocumentsPath();

  // --- random numbers: state = state * 69069 + 1 ---
  virtual void SetRandomSeed(std::int32_t seed, const char* file, int line);
  // The generator's state now (what SetRandomSeed would set to go on from here).
  std::int32_t GetRandomSeed() const { return m_lRandSeed; }
  // (state >> 8) & 0x7FFF: 0 to 32767.
  virtual std::int32_t Random15(const char* file, int line);
  // Random15 scaled into [0, 1) (the host layer: [0, 1]).
  virtual float RandomUnit(const char* file, int line);
  // (Random15 - 16384) / 16384: [-1, 1).
  virtual float RandomSigned(const char* file, int line);
  virtual std::uint64_t GetCycleCount(const char* file, int line);
  virtual int RecordOrPlayValue(void* data, int size, int id, const char* file, int line);

  // --- ZConfigurationHost ---
  const char* GetIniFileName() override { return m_IniFileName.c_str(); }
  const char* GetSettingsFileName() override { return m_SettingsFileName.c_str(); }
  bool WriteVideoOptions() override { return false; }
  bool AreOptionsDisabled() override { return m_Options.optionsDisabled; }

  // --- non-virtual helpers ---
  ZFrameTimer& Timer() { return m_Timer; }
  const ZFrameTimer& Timer() const { return m_Timer; }
  // The frame's time stamp in ticks: game time with the pauses removed. It grows all game
  // long, so it orders and dates things; it is no time step.
  std::int32_t FrameTime() const { return m_Timer.m_lFrameTime; }
  // The frame's step in seconds: how far the stamp moved since the previous frame (0 while
  // the scene is paused, never negative). Everything that advances by "the frame time" uses it.
  float FrameSeconds() const {
    const std::int32_t step =
        std::int32_t(std::uint32_t(m_Timer.m_lFrameTime) - std::uint32_t(m_Timer.m_lPrevFrameTime));
    return step > 0 ? float(step) * (1.0f / 1024.0f) : 0.0f;
  }
  std::int32_t GameTicks() const { return m_Timer.m_lGameTicks; }
  IEngineDataBase* GetEngineDataBase() const { return m_pEngineData; }
  ZSoundModule* GetSoundEngine() const { return m_pSoundEngine; }
  void SetSettingsFileName(const char* name) { m_SettingsFileName = name ? name : ""; }
  void SetGameTitle(const char* title) { m_GameTitle = title ? title : ""; }
  const char* GetGameTitle() const { return m_GameTitle.c_str(); }
  const char* GetCommandLine() const { return m_CommandLine.c_str(); }
  const ZIniOptions& Options() const { return m_Options; }
  // '/' becomes '\'; a '\' is appended unless the path is empty or already ends with one.
  static MYSTR NormalisePath(const char* path);

  // --- fields read directly by other subsystems ---
  float m_fAutoExit = 0.0f;  // seconds of game time after which the world tick quits, 0 = never
  bool m_bQuitRequested = false;
  bool m_bPackingEnabled = false;
  bool m_bSimpleRepack = false;
  bool m_bFullScreen = true;
  bool m_bWindowCursor = false;
  std::int32_t m_iWidth = 640, m_iHeight = 480;
  // The size, colour depth and full-screen flag asked for at the next render-module switch
  // (CreateRenderer); the ini options set them to the current ones.
  std::int32_t m_iNewWidth = 640, m_iNewHeight = 480;
  // The screen size before the last resize (-1: none recorded); the views scale by new / old.
  std::int32_t m_iOldWidth = -1, m_iOldHeight = -1;
  // A resize keeps each view's viewport in proportion instead of making it the whole screen.
  bool m_bKeepRelativeViewports = false;
  std::int32_t m_iColorDepth = 0, m_iNewColorDepth = 0;
  bool m_bNewFullScreen = true;
  std::int32_t m_iStartUpperX = -1, m_iStartUpperY = -1;
  std::int32_t m_iShadowDetail = 2;
  std::int32_t m_iTextureResolution = 0, m_iTextureResolution2 = 0;
  std::int32_t m_iHeroControlMode = -1;
  std::int32_t m_iViewerMode = 0;  // 0 game, 1 viewer flag, 2 viewer, 3 character viewer
  float m_fLoadingBar[4] = {0.125f, 0.48f, 0.75f, 0.04f};  // left, top, width, height
  bool m_bAllocationsLocked = false;
  void* m_hInstance = nullptr;
  ZRenderStackEntry* m_pRenderTop = nullptr;  // the current renderer: top of the renderer stack
  bool m_bRendererSwitch = false;
  bool m_bWindowMouseInputDisabled = false;  // the window's mouse messages are ignored
  std::uint32_t m_lRenderFrameCount = 0;  // frames a renderer began (ZRender::BeginFrame)
  bool m_bEngineStarted = false;
  std::int32_t m_iActive = 1;    // 1 while the application window is active
  std::int32_t m_lRandSeed = 0;  // random generator state
  bool m_bSRandDone = false;
  std::int32_t m_lEventWalkTime = 0;  // ticks; set by the world tick
  bool m_bVideoRequested = false;     // a video player asked to start, until its video stops
  // The game runs as its console build: menus read pad button names and the "PS2" platform
  // attributes, and show no mouse cursor. Off on the PC.
  bool m_bConsolePlatform = false;
  // Blood is shown: blood marks and cut-sequence parts that carry blood ("WantBlood").
  bool m_bShowBlood = true;

 protected:
  // Copies the parsed options into the fields above.
  void ApplyOptions();

  ZFrameTimer m_Timer;
  ZMathRandomSource m_MathRandomSource{};  // installed for the math library while alive
  ZIniOptions m_Options;
  IEngineDataBase* m_pEngineData = nullptr;    // owned (deleted by the pack layer)
  ZSoundModule* m_pSoundEngine = nullptr;   // owned
  CConfiguration* m_pConfiguration = nullptr;  // owned by the host layer
  ZActionManager* m_pActionManager = nullptr;  // owned; the scene's, while one is loaded
  int m_iExitStatus = 0;                       // see GetExitStatus

  MYSTR m_ExeFolder;
  MYSTR m_ProjectPath;
  MYSTR m_ScenesFolder = "SCENES";
  MYSTR m_TexturePath;
  MYSTR m_DefaultScene;
  MYSTR m_ProjectFile;
  MYSTR m_ScriptIfDll;
  MYSTR m_SettingsFileName = "Velmor.cfg";
  MYSTR m_LocaleFile;
  MYSTR m_GameTitle;
  MYSTR m_LevelListFile;
  MYSTR m_MasterProject;
  MYSTR m_CommandLine;
  MYSTR m_IniFileName = "main.ini";
  MYSTR m_WindowTitle;
};

template <std::size_t N>
int ZSysInterface::Format(char (&buffer)[N], const char* format, ...) {
  va_list args;
  va_start(args, format);
  int n = VFormat(buffer, N, format, args);
  va_end(args);
  return n;
}

// The system interface, from the base constructor until the destructor ends.
extern ZSysInterface* g_pSys;

// The main loop's entry for code outside the engine: one Tick of the system interface.
// Always 0; nothing happens while there is no system interface.
int RunEngine(int arg);

}  // namespace vq
