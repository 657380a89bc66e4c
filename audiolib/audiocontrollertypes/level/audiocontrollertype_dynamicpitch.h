// Audio controller type 5, dynamicpitch. The pitch jumps to a random offset from the starting pitch at random
// intervals.
//
// Record: +4 f32 minimum and +8 maximum pitch offset (cents); +12 f32 minimum and +16 maximum interval (s).
#pragma once

#include "audiolib/audiocontrollertypes/ZAudioControllerTypes.h"

namespace vq {

template <>
class ZAudioControllerType<5> final : public TAudioControllerType<5> {
 public:
  class ZUpdater final : public TAudioUpdater<5> {
   public:
    explicit ZUpdater(const IAudioControllerType& type) : TAudioUpdater<5>(type) {}
    void OnPlay() override;
    void Update() override;

   private:
    float m_fCountdown = 0.0f;
    float m_fBasePitch = 0.0f;
  };

  ZAudioControllerType();
  std::unique_ptr<IAudioControllerType::ZUpdater> CreateUpdater() override;
};

}  // namespace vq
