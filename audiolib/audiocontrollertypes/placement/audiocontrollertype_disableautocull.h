// Audio controller type 3, disableautocull. The sound graph neither routes nor culls the instance.
#pragma once

#include "audiolib/audiocontrollertypes/ZAudioControllerTypes.h"

namespace vq {

template <>
class ZAudioControllerType<3> final : public TAudioControllerType<3> {
 public:
  class ZUpdater final : public TAudioUpdater<3> {
   public:
    explicit ZUpdater(const IAudioControllerType& type) : TAudioUpdater<3>(type) {}
    void OnPlay() override;
  };

  ZAudioControllerType();
  std::unique_ptr<IAudioControllerType::ZUpdater> CreateUpdater() override;
};

}  // namespace vq
