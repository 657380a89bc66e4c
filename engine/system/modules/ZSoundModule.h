// What the system interface needs of the sound engine: a module created at engine start
// unless "DisableAudio" is set, started, updated, paused and resumed with the window focus,
// stopped in an emergency and shut down. The audio code registers its factory at start-up;
// until then a silent stand-in is used.
// Objects the factories return are allocated with ZNEW; the system interface frees them
// with ZDelete.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/zstdlib/core/ZDllBase.h"

namespace vq {

class ZSoundModule : public ZDllBase {
 public:
  virtual bool Startup() { return true; }
  virtual void Shutdown() {}
  virtual void Update() {}
  // Fatal-fault path: must not allocate or lock.
  virtual void EmergencyStop() {}
  virtual void SetPaused(bool paused, bool flag) {
    (void)flag;
    m_bPaused = paused;
  }
  virtual bool IsPaused() const { return m_bPaused; }
  virtual void OnDeactivated() {}
  // The sound of a playing video: Begin opens its stream (sample rate, 1 or 2 channels, volume
  // 0..32768 as 1/32768 steps), Queue appends interleaved 16-bit samples in playing order,
  // End closes it. A module without movie sound refuses Begin (false) and the video plays
  // silent; Queue without an open stream is refused too.
  virtual bool BeginMovieSound(int rate, int channels, int volume) {
    (void)rate, (void)channels, (void)volume;
    return false;
  }
  virtual bool QueueMovieSound(const std::int16_t* samples, std::size_t count) {
    (void)samples, (void)count;
    return false;
  }
  virtual void EndMovieSound() {}

 private:
  bool m_bPaused = false;
};

using ZSoundModuleFactory = ZSoundModule* (*)();

// Null restores the silent stand-in; returns the previous factory (null = the stand-in).
ZSoundModuleFactory SetSoundModuleFactory(ZSoundModuleFactory factory);
// A new sound engine module, or null when the factory fails.
ZSoundModule* CreateSoundModule();

// The built-in sound modules "SoundDll" may name: "Silent" (the stand-in) and those the
// audio code adds. Names compare case-blind; a name taken already is refused.
bool RegisterSoundModule(const char* name, ZSoundModuleFactory factory);
// True for a registered name, "Silent", and the empty name (the default module).
bool IsSoundModuleName(const char* name);
// The module of that name; the empty or null name gives CreateSoundModule(). Null for an
// unknown name or when the factory fails.
ZSoundModule* CreateSoundModule(const char* name);

}  // namespace vq
