/*
 * Puts the instance in priority class 7 at the play-begin hook. That is the only event asked for,
 * so nothing renews the class later.
 */
#include "audiolib/audiocontrollertypes/level/audiocontrollertype_prioritybooster.h"

#include "engine/audio/soundengine/ZSoundInstance.h"

namespace vq {

ZAudioControllerType<24>::ZAudioControllerType() { AddEvent(kHookPlayBegin); }

std::unique_ptr<IAudioControllerType::ZUpdater> ZAudioControllerType<24>::CreateUpdater() {
  return std::make_unique<ZUpdater>(*this);
}

void ZAudioControllerType<24>::ZUpdater::OnPlayBegin() { Sound().m_nPriorityClass = 7; }

}  // namespace vq
