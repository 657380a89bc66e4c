/*
 * Adds the record's offset to the instance's local z at each start. Repeated starts add up unless
 * the position is reset in between.
 */
#include "audiolib/audiocontrollertypes/placement/audiocontrollertype_movez.h"

#include "engine/audio/soundengine/ZSoundInstance.h"

namespace vq {

ZAudioControllerType<23>::ZAudioControllerType() { AddEvent(kHookPlay); }

std::unique_ptr<IAudioControllerType::ZUpdater> ZAudioControllerType<23>::CreateUpdater() {
  return std::make_unique<ZUpdater>(*this);
}

void ZAudioControllerType<23>::ZUpdater::OnPlay() { Sound().m_vLocalPosition.z += F32(4); }

}  // namespace vq
