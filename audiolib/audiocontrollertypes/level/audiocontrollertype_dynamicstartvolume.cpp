/*
 * Draws a decibel level at each start and sets it as a linear gain, replacing the current volume.
 */
#include "audiolib/audiocontrollertypes/level/audiocontrollertype_dynamicstartvolume.h"

#include <algorithm>
#include <cmath>

#include "engine/audio/soundengine/ZSoundInstance.h"

namespace vq {

ZAudioControllerType<9>::ZAudioControllerType() { AddEvent(kHookPlay); }

std::unique_ptr<IAudioControllerType::ZUpdater> ZAudioControllerType<9>::CreateUpdater() {
  return std::make_unique<ZUpdater>(*this);
}

void ZAudioControllerType<9>::ZUpdater::OnPlay() {
  const float level = F32(4) + audioctl::Random() * (F32(8) - F32(4));
  // -20 dB gives 0.1; levels above 0 dB are held at 1.
  Sound().SetVolume(std::clamp(std::pow(10.0f, level * 0.05f), 0.0f, 1.0f), 0);
}

}  // namespace vq
