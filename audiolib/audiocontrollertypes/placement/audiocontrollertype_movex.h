// Audio controller type 21, movex. Each start moves the instance along x.
//
// Record: +4 f32 offset (units).
#pragma once

#include "audiolib/audiocontrollertypes/ZAudioControllerTypes.h"

namespace vq {

template <>
class ZAudioControllerType<21> final : public TAudioControllerType<21> {
 public:
  class ZUpdater final : public TAudioUpdater<21> {
   public:
    explicit ZUpdater(const IAudioControllerType& type) : TAudioUpdater<21>(type) {}
    void OnPlay() override;
  };

  ZAudioControllerType();
  std::unique_ptr<IAudioControllerType::ZUpdater> CreateUpdater() override;
};

}  // namespace vq
