/*
 * Counts down a random wait while the sound is idle, then draws whether to restart it with a
 * random repeat count; the play hook can stop the very first start.
 */
#include "audiolib/audiocontrollertypes/timing/audiocontrollertype_randomloop.h"

#include <cmath>

#include "engine/audio/soundengine/ZSoundInstance.h"

namespace vq {

ZAudioControllerType<27>::ZAudioControllerType() {
  AddEvent(kHookPlay);
  AddEvent(kHookUpdate);
}

std::unique_ptr<IAudioControllerType::ZUpdater> ZAudioControllerType<27>::CreateUpdater() {
  return std::make_unique<ZUpdater>(*this);
}

ZAudioControllerType<27>::ZUpdater::ZUpdater(const IAudioControllerType& type) : TAudioUpdater<27>(type) {
  m_fCountdown = F32(8) + audioctl::Random() * (F32(12) - F32(8));
  Sound().m_uFlags &= ~std::uint32_t(ZSoundInstance::kFreeOnStop);
}

void ZAudioControllerType<27>::ZUpdater::OnPlay() {
  if (m_bFirstStartDone) return;
  m_bFirstStartDone = true;
  if (U8(18) & 1) Sound().Stop();
}

void ZAudioControllerType<27>::ZUpdater::Update() {
  ZSoundInstance& sound = Sound();
  if (sound.IsPlaying()) return;
  m_fCountdown -= audioctl::FrameTime();
  if (m_fCountdown > 0.0f) return;
  // One draw serves twice: with 8 to 12 s and 30 percent, 0.2 waits 8.8 s and plays, 0.5 waits 10
  // s and skips.
  const float r = audioctl::Random();
  m_fCountdown = F32(8) + r * (F32(12) - F32(8));
  if (!(r < float(U16(16)) / 100.0f)) return;
  const float r2 = audioctl::Random();
  // Truncation rounds down: 2 to 5 repeats with r2 = 0.9 gives 4.7, so 4.
  const int repeats = int(std::trunc(float(U8(4)) + r2 * (float(U8(5)) - float(U8(4)))));
  sound.Stop();
  sound.Play();
  sound.m_uFlags |= ZSoundInstance::kLooping;
  sound.SetRepeat(std::uint8_t(repeats));
  sound.m_fRemaining *= float(repeats);
  m_fCountdown += sound.m_fStartDelay;
}

}  // namespace vq
