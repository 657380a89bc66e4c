// Audio controller type 31, setpriority. Each start sets the instance's priority class from a priority level.
//
// Record: +4 i32 priority level 0 to 9.
#pragma once

#include "audiolib/audiocontrollertypes/ZAudioControllerTypes.h"

namespace vq {

template <>
class ZAudioControllerType<31> final : public TAudioControllerType<31> {
 public:
  class ZUpdater final : public TAudioUpdater<31> {
   public:
    explicit ZUpdater(const IAudioControllerType& type) : TAudioUpdater<31>(type) {}
    void OnPlay() override;
  };

  ZAudioControllerType();
  std::unique_ptr<IAudioControllerType::ZUpdater> CreateUpdater() override;
};

}  // namespace vq
