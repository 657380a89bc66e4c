// Audio controller type 15, game_intensity. On a sound list: the game's intensity level chooses the
// variation.
//
// Record: +4, +5, +6 bytes: the variation index for intensity levels 0, 1 and 2.
#pragma once

#include "audiolib/audiocontrollertypes/ZAudioControllerTypes.h"

namespace vq {

template <>
class ZAudioControllerType<15> final : public TAudioControllerType<15> {
 public:
  class ZUpdater final : public TAudioUpdater<15> {
   public:
    explicit ZUpdater(const IAudioControllerType& type) : TAudioUpdater<15>(type) {}
    void OnPlay() override;
  };

  ZAudioControllerType();
  std::unique_ptr<IAudioControllerType::ZUpdater> CreateUpdater() override;
};

}  // namespace vq
