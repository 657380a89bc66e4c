// ZSoundWintelModule: the platform sound engine as the system interface holds a sound module.
// It owns one ZDllSoundWintel and passes start-up, shut-down and pausing on. The engine's frame
// is not the module's: the scene database updates it once a frame (ZDllSoundScene); the
// module's own update only feeds a playing video's sound.
// A video's sound plays through the engine's sound device (ZMovieSound), beside the game's
// voices and not paused with them; without a running DirectSound synthesiser there is no
// device and the video plays silent. An emergency stop does nothing, since stopping the
// synthesiser would wait on its thread.
//
// Unless the engine was handed device openers of its own, Startup opens the output device once
// and lends it to the back-ends' probes and to the synthesiser. When there is no device (a
// server, CI) the engine runs without a synthesiser: scenes load their sounds and save them,
// nothing is heard, and one log line says so; that is not a failed start. A device whose
// synthesiser does not start is one (Startup returns false).
//
// The system interface makes it by the name kName ("SoundDll" in the ini) once the start-up
// code has registered it (Register).
#pragma once

#include <memory>
#include <string>

#include "engine/audio/soundengine/_wintel/ZMovieSound.h"
#include "engine/system/modules/ZSoundModule.h"

namespace vq {

namespace dsound {
class Device;
}
class ZDllSoundWintel;

// Opens the output device (one reference for the caller), or gives null with the reason.
using ZSoundOutputOpener = dsound::Device* (*)(std::string* why);

class ZSoundWintelModule final : public ZSoundModule {
 public:
  static constexpr const char* kName = "Wintel";

  ZSoundWintelModule();
  ~ZSoundWintelModule() override;

  // The factory the system interface calls (allocated with ZNEW, freed with ZDelete).
  static ZSoundModule* Create();
  // Registers Create under kName; false when the name is taken.
  static bool Register();
  // How Startup opens the output device; null restores the default output (OpenAL's).
  // Returns the previous opener (null: the default).
  static ZSoundOutputOpener SetOutputOpener(ZSoundOutputOpener opener);

  bool Startup() override;
  void Shutdown() override;
  void Update() override;
  void SetPaused(bool paused, bool apply) override;
  bool IsPaused() const override;
  bool BeginMovieSound(int rate, int channels, int volume) override;
  bool QueueMovieSound(const std::int16_t* samples, std::size_t count) override;
  void EndMovieSound() override;

  ZDllSoundWintel& Engine() { return *m_pEngine; }
  ZMovieSound& MovieSound() { return m_MovieSound; }

 private:
  void ReleaseOutput();

  dsound::Device* m_pOutput = nullptr;  // the opened output, lent to the back-ends
  std::unique_ptr<ZDllSoundWintel> m_pEngine;
  ZMovieSound m_MovieSound;  // after the engine: released before its device goes
};

}  // namespace vq
