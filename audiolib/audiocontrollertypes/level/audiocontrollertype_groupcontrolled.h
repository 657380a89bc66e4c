// Audio controller type 18, groupcontrolled. The instance belongs to a given mix group.
//
// Record: +4 ZSoundDefinitionId of the group.
#pragma once

#include "audiolib/audiocontrollertypes/ZAudioControllerTypes.h"

namespace vq {

template <>
class ZAudioControllerType<18> final : public TAudioControllerType<18> {
 public:
  class ZUpdater final : public TAudioUpdater<18> {
   public:
    explicit ZUpdater(const IAudioControllerType& type) : TAudioUpdater<18>(type) {}
    void OnPlayBegin() override;
  };

  ZAudioControllerType();
  std::unique_ptr<IAudioControllerType::ZUpdater> CreateUpdater() override;
};

}  // namespace vq
