// The table of audio controller types, indexed by type number 1..32 (0 and 20 stay empty).
// A standard component, created at start-up; Get() answers it (null when none).
//
// The types themselves live in a library above this one (audiolib/audiocontrollertypes); it
// installs the function that fills a new manager (SetTypeInstaller), and every manager made
// afterwards starts with the types in its table.
#pragma once

#include <array>
#include <memory>

#include "common/basic/ZComponent.h"

#include "engine/audio/soundengine/IAudioControllerType.h"

namespace vq {

class ZAudioControllerManager final
    : public ZComponentSingleton<ZAudioControllerManager, ZStandardComponentBase> {
 public:
  using TypeInstaller = void (*)(ZAudioControllerManager& manager);

  // Runs the installed type installer, if any.
  ZAudioControllerManager();
  ~ZAudioControllerManager() override;

  // The previous installer is returned; null installs none.
  static TypeInstaller SetTypeInstaller(TypeInstaller installer);

  static ZAudioControllerManager* Get() { return Instance(); }

  // Enters a type object under its number. Refused (logged, false) for a number outside 1..32,
  // for 20, and for a number already held.
  bool Register(std::unique_ptr<IAudioControllerType> type);
  // Null for 0, 20, a number outside 1..32 and a number without a type.
  IAudioControllerType* GetType(int number) const;

 private:
  std::array<std::unique_ptr<IAudioControllerType>, IAudioControllerType::kMaxType + 1> m_apTypes;
};

}  // namespace vq
