// Audio controller type 14, fadeout. A set time after the start the instance fades out.
//
// Record: +4 f32 time after the start (s); +8 f32 duration (s).
#pragma once

#include "audiolib/audiocontrollertypes/ZAudioControllerTypes.h"

namespace vq {

template <>
class ZAudioControllerType<14> final : public TAudioControllerType<14> {
 public:
  class ZUpdater final : public TAudioUpdater<14> {
   public:
    explicit ZUpdater(const IAudioControllerType& type) : TAudioUpdater<14>(type) {}
    void OnPlay() override;
    void Update() override;

   private:
    float m_fFadeOutTime = 0.0f;
  };

  ZAudioControllerType();
  std::unique_ptr<IAudioControllerType::ZUpdater> CreateUpdater() override;
};

}  // namespace vq
