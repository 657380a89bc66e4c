// Audio controller type 9, dynamicstartvolume. Each start sets volume component 0 to a random level.
//
// Record: +4 f32 minimum and +8 f32 maximum level (dB).
#pragma once

#include "audiolib/audiocontrollertypes/ZAudioControllerTypes.h"

namespace vq {

template <>
class ZAudioControllerType<9> final : public TAudioControllerType<9> {
 public:
  class ZUpdater final : public TAudioUpdater<9> {
   public:
    explicit ZUpdater(const IAudioControllerType& type) : TAudioUpdater<9>(type) {}
    void OnPlay() override;
  };

  ZAudioControllerType();
  std::unique_ptr<IAudioControllerType::ZUpdater> CreateUpdater() override;
};

}  // namespace vq
