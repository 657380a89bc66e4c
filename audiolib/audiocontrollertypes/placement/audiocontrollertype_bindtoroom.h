// Audio controller type 1, bindtoroom. Plays the sound only while the listener is in the room that holds it:
// started there (fading in), faded out elsewhere.
#pragma once

#include "audiolib/audiocontrollertypes/ZAudioControllerTypes.h"

namespace vq {

template <>
class ZAudioControllerType<1> final : public TAudioControllerType<1> {
 public:
  class ZUpdater final : public TAudioUpdater<1> {
   public:
    explicit ZUpdater(const IAudioControllerType& type) : TAudioUpdater<1>(type) {}
    void OnPlay() override;
    void Update() override;
  };

  ZAudioControllerType();
  std::unique_ptr<IAudioControllerType::ZUpdater> CreateUpdater() override;
};

}  // namespace vq
