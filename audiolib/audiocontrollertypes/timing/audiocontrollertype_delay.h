// Audio controller type 2, delay. The instance starts after a delay.
//
// Record: +4 f32 delay (s).
#pragma once

#include "audiolib/audiocontrollertypes/ZAudioControllerTypes.h"

namespace vq {

template <>
class ZAudioControllerType<2> final : public TAudioControllerType<2> {
 public:
  class ZUpdater final : public TAudioUpdater<2> {
   public:
    explicit ZUpdater(const IAudioControllerType& type) : TAudioUpdater<2>(type) {}
    void OnPlay() override;
  };

  ZAudioControllerType();
  std::unique_ptr<IAudioControllerType::ZUpdater> CreateUpdater() override;
};

}  // namespace vq
