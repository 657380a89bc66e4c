// Audio controller type 4, distancetolistener. On a sound list: which variation plays depends on how far the
// listener is.
//
// Record: +4 u16 variation index (the far choice uses its low byte); +8 f32 distance (m).
#pragma once

#include "audiolib/audiocontrollertypes/ZAudioControllerTypes.h"

namespace vq {

template <>
class ZAudioControllerType<4> final : public TAudioControllerType<4> {
 public:
  class ZUpdater final : public TAudioUpdater<4> {
   public:
    explicit ZUpdater(const IAudioControllerType& type) : TAudioUpdater<4>(type) {}
    void OnPlay() override;
  };

  ZAudioControllerType();
  std::unique_ptr<IAudioControllerType::ZUpdater> CreateUpdater() override;
};

}  // namespace vq
