// Audio controller type 25, randomplay. The instance plays again now and then, by chance, at random
// intervals; its first start is silent.
//
// Record: +4 f32 minimum and +8 maximum interval (s); +12 u16 chance (percent); +14 u16 flags (bit 0: the
// wait also counts the remaining playing time).
#pragma once

#include "audiolib/audiocontrollertypes/ZAudioControllerTypes.h"

namespace vq {

template <>
class ZAudioControllerType<25> final : public TAudioControllerType<25> {
 public:
  class ZUpdater final : public TAudioUpdater<25> {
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
