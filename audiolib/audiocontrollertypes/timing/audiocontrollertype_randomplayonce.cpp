/*
 * Draws a chance at each start and, on the first failure, marks the instance to be freed and stops
 * it.
 */
#include "audiolib/audiocontrollertypes/timing/audiocontrollertype_randomplayonce.h"

#include "engine/audio/soundengine/ZSoundInstance.h"

namespace vq {

ZAudioControllerType<26>::ZAudioControllerType() { AddEvent(kHookPlay); }

std::unique_ptr<IAudioControllerType::ZUpdater> ZAudioControllerType<26>::CreateUpdater() {
  return std::make_unique<ZUpdater>(*this);
}

void ZAudioControllerType<26>::ZUpdater::OnPlay() {
  const float r = audioctl::Random();
  // At 30 percent, 0.5 stops the sound; m_bDecided limits this to one stop.
  if (!(r > float(U32(4)) / 100.0f) || m_bDecided) return;
  m_bDecided = true;
  ZSoundInstance& sound = Sound();
  sound.m_uFlags |= ZSoundInstance::kFreeOnStop;
  sound.Stop();
}

}  // namespace vq
