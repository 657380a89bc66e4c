#include "audiolib/audiocontrollertypes/level/audiocontrollertype_setpriority.h"

#include "engine/audio/soundengine/ZSoundInstance.h"

namespace vq {

ZAudioControllerType<31>::ZAudioControllerType() { AddEvent(kHookPlay); }

std::unique_ptr<IAudioControllerType::ZUpdater> ZAudioControllerType<31>::CreateUpdater() {
  return std::make_unique<ZUpdater>(*this);
}

namespace setpriority {
// Priority class of each priority level 0 to 9.
constexpr std::uint8_t kClassOfLevel[10] = {0, 0, 2, 6, 9, 3, 4, 7, 7, 8};
}  // namespace setpriority

// A level outside 0 to 9 in the data leaves the class as it is.
void ZAudioControllerType<31>::ZUpdater::OnPlay() {
  const std::int32_t level = I32(4);
  if (level >= 0 && level <= 9) Sound().m_nPriorityClass = setpriority::kClassOfLevel[level];
}

}  // namespace vq
