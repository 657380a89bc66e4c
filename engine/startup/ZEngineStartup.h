// Program entry and engine start-up: refuses a second instance, wires the fatal-fault
// handling, builds the engine command line (which names the ini file of engine options),
// creates the global engine objects in a fixed order, runs the system interface's main loop
// and tears everything down in reverse.
//
// Start-up order: component level 1 (the memory system among them), the variable store,
// the file system object, the system interface (which opens the window), the input object,
// the system interface's Init, component level 0, the online platform object. Shut-down:
// component level 0, the system interface, the file system object, component level 1. The
// input object and the online platform object live until the process ends.
#pragma once

#include <memory>

#include "engine/audio/soundengine/ZDllSoundScene.h"
#include "engine/system/modules/ZSoundModule.h"
#include "engine/zstdlib/text/ZString.h"

namespace vq {

namespace input {
class InputBackend;
}

// Answers whether a file can be opened for reading.
using ZFileProbe = bool (*)(const char* path, void* user);
bool ProbeFileReadable(const char* path, void* user);

// The engine command line from the process's own arguments:
//  - arguments holding '@' anywhere pass unchanged;
//  - else the ini file named after the executable beside it ("game" or "game.exe" ->
//    "game.ini"), then "main.ini" beside the executable, then "main.ini" in the current
//    folder, each as @"<path>" followed by a blank and the arguments ("@main.ini " for the
//    last);
//  - else an empty line: the arguments are not passed on.
MYSTR BuildEngineCommandLine(const char* arguments, const char* executablePath, ZFileProbe probe = &ProbeFileReadable,
                             void* user = nullptr);

// The ini file named after the executable: an extension of up to three characters is
// replaced by ".ini", a name without one gets ".ini" appended. Empty for an empty path.
MYSTR ExecutableIniPath(const char* executablePath);

void EngineStartup(void* instance, bool viewer, const char* title);
void EngineShutdown();

// The body of the program. Returns the run's exit status (ZSysInterface::GetExitStatus):
// 1 when the default scene did not load, else 0 (also when another instance already runs).
int GameMain(void* instance, int unused, const char* arguments);

// While on, the route searches' frame budget and the scripts' time slice are measured on the
// system interface's cycle counter, which a recorded run records and its playback replays, so
// a run cut short on a busy machine is cut short the same way when it plays back. The game
// turns it on for its run.
void UseRecordedCycleCounters(bool on);

// The game's sound while it lives: the platform sound engine is the default sound module
// ("SoundDll" still names another, "Silent" among them), and the scene database serves each
// scene's sound through the sound engine in use: the scene's load hands it its sounds, the
// world tick updates it once a frame, a save keeps it under "Sound". What was installed before
// comes back when it goes.
class ZGameSound {
 public:
  ZGameSound();
  ~ZGameSound();
  ZGameSound(const ZGameSound&) = delete;
  ZGameSound& operator=(const ZGameSound&) = delete;

 private:
  ZDllSoundScene m_SceneSound;
  ISceneSound* m_pPreviousSceneSound = nullptr;
  ZSoundModuleFactory m_PreviousFactory = nullptr;
};

// Links the engine layers' scene classes (events, characters, linked objects, vision,
// attachments, cut sequences) into the registries and finalises them, as start-up does;
// false when a registry refuses a class. The game's own classes are linked before it.
bool LinkSceneClasses();

// Emergency hook of the fatal-fault handler: stops sound and render output.
void OnFatalSignal(int signalNumber);
// Installs the fatal-fault handler with the crash report and OnFatalSignal; a fault then
// ends the process with its own signal once both have run.
void InstallFatalFaultHandling();

// Start-up and shut-down report each step by name here when set (tests watch the order).
using ZStartupObserver = void (*)(const char* step, void* user);
void SetStartupObserver(ZStartupObserver observer, void* user);

// The input backend start-up creates the input object on: the host's (SDL, else headless)
// unless a program hands its own factory here before GameMain (the run recorder's scripted
// keyboard); null goes back to the host's.
using ZInputBackendFactory = std::unique_ptr<input::InputBackend> (*)();
void SetInputBackendFactory(ZInputBackendFactory factory);

// Joins process arguments into one command line; an argument holding blanks or tabs is
// quoted.
MYSTR JoinArguments(int argc, const char* const* argv);

}  // namespace vq
