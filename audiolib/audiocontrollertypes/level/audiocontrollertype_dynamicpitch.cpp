/*
 * Shifts a sound's pitch at random intervals. Each shift is measured from the pitch saved in
 * OnPlay, so successive shifts do not add up.
 */
#include "audiolib/audiocontrollertypes/level/audiocontrollertype_dynamicpitch.h"

#include <cmath>

#include "engine/audio/soundengine/ZSoundInstance.h"

namespace vq {

ZAudioControllerType<5>::ZAudioControllerType() {
  AddEvent(kHookPlay);
  AddEvent(kHookUpdate);
}

std::unique_ptr<IAudioControllerType::ZUpdater> ZAudioControllerType<5>::CreateUpdater() {
  return std::make_unique<ZUpdater>(*this);
}

void ZAudioControllerType<5>::ZUpdater::OnPlay() {
  m_fBasePitch = float(Sound().m_iPitch);
  m_fCountdown = F32(12) + audioctl::Random() * (F32(16) - F32(12));
}

void ZAudioControllerType<5>::ZUpdater::Update() {
  m_fCountdown -= audioctl::FrameTime();
  if (m_fCountdown > 0.0f) return;
  // One draw sets both the next interval and the pitch.
  const float r = audioctl::Random();
  // For intervals of 1 to 3 s and offsets of -100 to 100, r = 0.75 gives 2.5 s and +50.
  m_fCountdown = F32(12) + r * (F32(16) - F32(12));
  Sound().SetPitch(std::int32_t(std::trunc(m_fBasePitch + F32(4) + r * (F32(8) - F32(4)))));
}

}  // namespace vq
