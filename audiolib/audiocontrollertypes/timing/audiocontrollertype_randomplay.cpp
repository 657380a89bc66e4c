/*
 * Restarts a sound whenever a random countdown runs out and a chance draw passes, after the play
 * hook has set the base volume to zero on the first start.
 */
#include "audiolib/audiocontrollertypes/timing/audiocontrollertype_randomplay.h"

#include "engine/audio/soundengine/ZSoundInstance.h"

namespace vq {

ZAudioControllerType<25>::ZAudioControllerType() {
  AddEvent(kHookPlay);
  AddEvent(kHookUpdate);
}

std::unique_ptr<IAudioControllerType::ZUpdater> ZAudioControllerType<25>::CreateUpdater() {
  return std::make_unique<ZUpdater>(*this);
}

ZAudioControllerType<25>::ZUpdater::ZUpdater(const IAudioControllerType& type) : TAudioUpdater<25>(type) {
  m_fCountdown = F32(4) + audioctl::Random() * (F32(8) - F32(4));
  Sound().m_uFlags &= ~std::uint32_t(ZSoundInstance::kFreeOnStop);
}

void ZAudioControllerType<25>::ZUpdater::OnPlay() {
  if (m_bFirstStartDone) return;
  m_bFirstStartDone = true;
  Sound().m_nBaseVolume = 0;
}

void ZAudioControllerType<25>::ZUpdater::Update() {
  // The countdown also runs while the sound plays, so a short wait can cut it off and restart it.
  m_fCountdown -= audioctl::FrameTime();
  if (m_fCountdown > 0.0f) return;
  // One draw sets both the next interval and the chance, so a short wait is also a likely play.
  const float r = audioctl::Random();
  m_fCountdown = F32(4) + r * (F32(8) - F32(4));
  if (!(r < float(U16(12)) / 100.0f)) return;
  ZSoundInstance& sound = Sound();
  sound.Stop();
  sound.Play();
  // With this bit, a 5 s wait and 3 s remaining make 8 s.
  if (U16(14) & 1) m_fCountdown += sound.m_fRemaining;
  m_fCountdown += sound.m_fStartDelay;
}

}  // namespace vq
