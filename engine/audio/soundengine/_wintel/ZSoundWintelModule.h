// ZSoundWintelModule: the platform sound engine as the system interface holds a sound module.
// It owns one ZDllSoundWintel and passes start-up, shut-down, the frame update and pausing on.
// Movie sound is not taken (the video plays silent); an emergency stop does nothing, since
// stopping the synthesiser would wait on its thread.
//
// The system interface makes it by the name kName ("SoundDll" in the ini) once the start-up
// code has registered it (Register).
#pragma once

#include <memory>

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

  ZDllSoundWintel& Engine() { return *m_pEngine; }

 private:
  std::unique_ptr<ZDllSoundWintel> m_pEngine;
};

}  // namespace vq
