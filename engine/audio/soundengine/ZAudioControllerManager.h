// The table of audio controller types, indexed by type number 1..32 (0 and 20 stay empty).
// One manager exists at a time; Get() answers it (null when none).
#pragma once

#include <array>
#include <memory>

#include "engine/audio/soundengine/IAudioControllerType.h"

namespace vq {

class ZAudioControllerManager {
 public:
  ZAudioControllerManager();
  ~ZAudioControllerManager();
  ZAudioControllerManager(const ZAudioControllerManager&) = delete;
  ZAudioControllerManager& operator=(const ZAudioControllerManager&) = delete;

  static ZAudioControllerManager* Get() { return s_pInstance; }

  // Enters a type object under its number. Refused (logged, false) for a number outside 1..32,
  // for 20, and for a number already held.
  bool Register(std::unique_ptr<IAudioControllerType> type);
  // Null for 0, 20, a number outside 1..32 and a number without a type.
  IAudioControllerType* GetType(int number) const;

 private:
  std::array<std::unique_ptr<IAudioControllerType>, IAudioControllerType::kMaxType + 1> m_apTypes;
  static ZAudioControllerManager* s_pInstance;
};

}  // namespace vq
