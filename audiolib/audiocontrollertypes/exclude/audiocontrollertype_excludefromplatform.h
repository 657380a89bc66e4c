// Audio controller type 10, excludefromplatform. A sound excluded from a platform: no effect at run time. The
// type makes no updater.
#pragma once

#include "audiolib/audiocontrollertypes/ZAudioControllerTypes.h"

namespace vq {

template <>
class ZAudioControllerType<10> final : public TAudioControllerType<10> {
 public:
  std::unique_ptr<IAudioControllerType::ZUpdater> CreateUpdater() override { return nullptr; }
};

}  // namespace vq
