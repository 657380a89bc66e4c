/*
 * Adds the record's offset to the instance's local y at each start. Repeated starts add up unless
 * the position is reset in between.
 */
#include "audiolib/audiocontrollertypes/placement/audiocontrollertype_movey.h"

#include "engine/audio/soundengine/ZSoundInstance.h"

namespace vq {

ZAudioControllerType<22>::ZAudioControllerType() { AddEvent(kHookPlay); }

std::unique_ptr<IAudioControllerType::ZUpdater> ZAudioControllerType<22>::CreateUpdater() {
  return std::make_unique<ZUpdater>(*this);
}

void ZAudioControllerType<22>::ZUpdater::OnPlay() { Sound().m_vLocalPosition.y += F32(4); }

}  // namespace vq
