/*
 * Adds the record's offset to the instance's local x at each start. Repeated starts add up unless
 * the position is reset in between.
 */
#include "audiolib/audiocontrollertypes/placement/audiocontrollertype_movex.h"

#include "engine/audio/soundengine/ZSoundInstance.h"

namespace vq {

ZAudioControllerType<21>::ZAudioControllerType() { AddEvent(kHookPlay); }

std::unique_ptr<IAudioControllerType::ZUpdater> ZAudioControllerType<21>::CreateUpdater() {
  return std::make_unique<ZUpdater>(*this);
}

void ZAudioControllerType<21>::ZUpdater::OnPlay() { Sound().m_vLocalPosition.x += F32(4); }

}  // namespace vq
