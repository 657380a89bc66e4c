// Audio controller type 11, excludefromplatformandscene. A sound excluded from a platform and a scene: no
// effect at run time. The type makes no updater.
#pragma once

#include "audiolib/audiocontrollertypes/ZAudioControllerTypes.h"

namespace vq {

template <>
class ZAudioControllerType<11> final : public TAudioControllerType<11> {
 public:
  std::unique_ptr<IAudioControllerType::ZUpdater> CreateUpdater() override { return nullptr; }
};

}  // namespace vq
