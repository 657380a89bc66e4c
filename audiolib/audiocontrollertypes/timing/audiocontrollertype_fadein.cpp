/*
 * Starts a fade from silence to full volume at each play.
 */
#include "audiolib/audiocontrollertypes/timing/audiocontrollertype_fadein.h"

#include "engine/audio/soundengine/ZSoundInstance.h"

namespace vq {

ZAudioControllerType<13>::ZAudioControllerType() { AddEvent(kHookPlay); }

std::unique_ptr<IAudioControllerType::ZUpdater> ZAudioControllerType<13>::CreateUpdater() {
  return std::make_unique<ZUpdater>(*this);
}

void ZAudioControllerType<13>::ZUpdater::OnPlay() {
  ZSoundInstance& sound = Sound();
  // Silence is set first so that the earlier volume is not left standing through the delay before
  // the fade.
  sound.SetVolume(0.0f, 0);
  sound.FadeIn(F32(8), F32(4), 1.0f);
}

}  // namespace vq
