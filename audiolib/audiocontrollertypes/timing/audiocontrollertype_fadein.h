// Audio controller type 13, fadein. Each start fades the instance in from silence.
//
// Record: +4 f32 delay (s); +8 f32 duration (s).
#pragma once

#include "audiolib/audiocontrollertypes/ZAudioControllerTypes.h"

namespace vq {

template <>
class ZAudioControllerType<13> final : public TAudioControllerType<13> {
 public:
  class ZUpdater final : public TAudioUpdater<13> {
   public:
    explicit ZUpdater(const IAudioControllerType& type) : TAudioUpdater<13>(type) {}
    void OnPlay() override;
  };

  ZAudioControllerType();
  std::unique_ptr<IAudioControllerType::ZUpdater> CreateUpdater() override;
};

}  // namespace vq
