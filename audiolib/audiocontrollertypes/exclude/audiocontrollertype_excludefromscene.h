// Audio controller type 12, excludefromscene. A sound excluded from a scene: no effect at run time. The type
// makes no updater.
#pragma once

#include "audiolib/audiocontrollertypes/ZAudioControllerTypes.h"

namespace vq {

template <>
class ZAudioControllerType<12> final : public TAudioControllerType<12> {
 public:
  std::unique_ptr<IAudioControllerType::ZUpdater> CreateUpdater() override { return nullptr; }
};

}  // namespace vq
