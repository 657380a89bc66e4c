// ZSoundWintelModule: the platform sound engine as the system interface holds a sound module.
// It owns one ZDllSoundWintel and passes start-up, shut-down, the frame update and pausing on.
// A video's sound plays through the engine's sound device (ZMovieSound), beside the game's
// voices and not paused with them; without a running DirectSound synthesiser there is no
// device and the video plays silent. An emergency stop does nothing, since stopping the
// synthesiser would wait on its thread.
//
// The system interface makes it by the name kName ("SoundDll" in the ini) once the start-up
// code has registered it (Register).
#pragma once

#include <memory>

#include "engine/audio/soundengine/_wintel/ZMovieSound.h"
#include "engine/system/modules/ZSoundModule.h"

namespace vq {

class ZDllSoundWintel;

class ZSoundWintelModule final : public ZSoundModule {
 public:
  static constexpr const char* kName = "Wintel";

  ZSoundWintelModule();
  ~ZSoundWintelModule() override;

  // The factory the system interface calls (allocated with ZNEW, freed with ZDelete).
  static ZSoundModule* Create();
  // Registers Create under kName; false when the name is taken.
  static bool Register();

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
  std::unique_ptr<ZDllSoundWintel> m_pEngine;
  ZMovieSound m_MovieSound;  // after the engine: released before its device goes
};

}  // namespace vq
