// Audio controller type 8, dynamicstartpitch. Each start adds a random whole offset to the pitch.
//
// Record: +4 i32 minimum and +8 i32 maximum offset (cents).
#pragma once

#include "audiolib/audiocontrollertypes/ZAudioControllerTypes.h"

namespace vq {

template <>
class ZAudioControllerType<8> final : public TAudioControllerType<8> {
 public:
  class ZUpdater final : public TAudioUpdater<8> {
   public:
    explicit ZUpdater(const IAudioControllerType& type) : TAudioUpdater<8>(type) {}
    void OnPlay() override;
  };

  ZAudioControllerType();
  std::unique_ptr<IAudioControllerType::ZUpdater> CreateUpdater() override;
};

}  // namespace vq
