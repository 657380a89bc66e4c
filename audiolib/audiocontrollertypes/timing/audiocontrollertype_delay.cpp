/*
 * Hands the record's delay to the instance's start-delay field at the play hook. The waiting
 * itself is not done here, so no update hook is needed.
 */
#include "audiolib/audiocontrollertypes/timing/audiocontrollertype_delay.h"

#include "engine/audio/soundengine/ZSoundInstance.h"

namespace vq {

ZAudioControllerType<2>::ZAudioControllerType() { AddEvent(kHookPlay); }

std::unique_ptr<IAudioControllerType::ZUpdater> ZAudioControllerType<2>::CreateUpdater() {
  return std::make_unique<ZUpdater>(*this);
}

void ZAudioControllerType<2>::ZUpdater::OnPlay() { Sound().m_fStartDelay = F32(4); }

}  // namespace vq
