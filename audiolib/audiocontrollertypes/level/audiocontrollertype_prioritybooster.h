// Audio controller type 24, prioritybooster. The instance plays in priority class 7.
#pragma once

#include "audiolib/audiocontrollertypes/ZAudioControllerTypes.h"

namespace vq {

template <>
class ZAudioControllerType<24> final : public TAudioControllerType<24> {
 public:
  class ZUpdater final : public TAudioUpdater<24> {
   public:
    explicit ZUpdater(const IAudioControllerType& type) : TAudioUpdater<24>(type) {}
    void OnPlayBegin() override;
  };

  ZAudioControllerType();
  std::unique_ptr<IAudioControllerType::ZUpdater> CreateUpdater() override;
};

}  // namespace vq
