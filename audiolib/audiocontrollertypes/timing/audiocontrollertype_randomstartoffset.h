// Audio controller type 28, randomstartoffset. By chance, a start begins at a random place in the sample.
//
// Record: +4 f32 minimum and +8 maximum offset (s); +12 u16 chance (percent).
#pragma once

#include "audiolib/audiocontrollertypes/ZAudioControllerTypes.h"

namespace vq {

template <>
class ZAudioControllerType<28> final : public TAudioControllerType<28> {
 public:
  class ZUpdater final : public TAudioUpdater<28> {
   public:
    explicit ZUpdater(const IAudioControllerType& type) : TAudioUpdater<28>(type) {}
    void OnPlay() override;
  };

  ZAudioControllerType();
  std::unique_ptr<IAudioControllerType::ZUpdater> CreateUpdater() override;
};

}  // namespace vq
