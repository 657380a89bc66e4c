// Audio controller type 27, randomloop. Now and then, by chance, the instance plays a random number of loops.
//
// Record: +4 byte minimum and +5 maximum repeats; +8 f32 minimum and +12 maximum interval (s); +16 u16 chance
// (percent); +18 byte flags (bit 0: the first start is silent).
#pragma once

#include "audiolib/audiocontrollertypes/ZAudioControllerTypes.h"

namespace vq {

template <>
class ZAudioControllerType<27> final : public TAudioControllerType<27> {
 public:
  class ZUpdater final : public TAudioUpdater<27> {
   public:
    explicit ZUpdater(const IAudioControllerType& type);
    void OnPlay() override;
    void Update() override;

   private:
    float m_fCountdown = 0.0f;
    bool m_bFirstStartDone = false;
  };

  ZAudioControllerType();
  std::unique_ptr<IAudioControllerType::ZUpdater> CreateUpdater() override;
};

}  // namespace vq
