// Audio controller type 26, randomplayonce. Each start plays only by chance; the first failed chance stops it
// for good.
//
// Record: +4 u32 chance (percent).
#pragma once

#include "audiolib/audiocontrollertypes/ZAudioControllerTypes.h"

namespace vq {

template <>
class ZAudioControllerType<26> final : public TAudioControllerType<26> {
 public:
  class ZUpdater final : public TAudioUpdater<26> {
   public:
    explicit ZUpdater(const IAudioControllerType& type) : TAudioUpdater<26>(type) {}
    void OnPlay() override;

   private:
    bool m_bDecided = false;
  };

  ZAudioControllerType();
  std::unique_ptr<IAudioControllerType::ZUpdater> CreateUpdater() override;
};

}  // namespace vq
