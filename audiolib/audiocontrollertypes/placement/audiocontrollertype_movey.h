// Audio controller type 22, movey. Each start moves the instance along y.
//
// Record: +4 f32 offset (units).
#pragma once

#include "audiolib/audiocontrollertypes/ZAudioControllerTypes.h"

namespace vq {

template <>
class ZAudioControllerType<22> final : public TAudioControllerType<22> {
 public:
  class ZUpdater final : public TAudioUpdater<22> {
   public:
    explicit ZUpdater(const IAudioControllerType& type) : TAudioUpdater<22>(type) {}
    void OnPlay() override;
  };

  ZAudioControllerType();
  std::unique_ptr<IAudioControllerType::ZUpdater> CreateUpdater() override;
};

}  // namespace vq
