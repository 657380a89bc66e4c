// Audio controller type 23, movez. Each start moves the instance along z.
//
// Record: +4 f32 offset (units).
#pragma once

#include "audiolib/audiocontrollertypes/ZAudioControllerTypes.h"

namespace vq {

template <>
class ZAudioControllerType<23> final : public TAudioControllerType<23> {
 public:
  class ZUpdater final : public TAudioUpdater<23> {
   public:
    explicit ZUpdater(const IAudioControllerType& type) : TAudioUpdater<23>(type) {}
    void OnPlay() override;
  };

  ZAudioControllerType();
  std::unique_ptr<IAudioControllerType::ZUpdater> CreateUpdater() override;
};

}  // namespace vq
