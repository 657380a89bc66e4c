/*
 * Shifts a sound's pitch by one random draw per start.
 */
#include "audiolib/audiocontrollertypes/level/audiocontrollertype_dynamicstartpitch.h"

#include <cmath>

#include "engine/audio/soundengine/ZSoundInstance.h"

namespace vq {

ZAudioControllerType<8>::ZAudioControllerType() { AddEvent(kHookPlay); }

std::unique_ptr<IAudioControllerType::ZUpdater> ZAudioControllerType<8>::CreateUpdater() {
  return std::make_unique<ZUpdater>(*this);
}

void ZAudioControllerType<8>::ZUpdater::OnPlay() {
  const float low = float(I32(4));
  const float high = float(I32(8));
  const float r = audioctl::Random();
  // A negative minimum is added after the cut, so fractions go down, not towards zero: for -3 to
  // 3, r = 0.25 gives 1 - 3 = -2, where cutting -1.5 would give -1.
  const std::int32_t offset = low < 0.0f ? std::int32_t(std::trunc(r * (high - low))) + I32(4)
                                         : std::int32_t(std::trunc(low + r * (high - low)));
  ZSoundInstance& sound = Sound();
  sound.SetPitch(sound.m_iPitch + offset);
}

}  // namespace vq
