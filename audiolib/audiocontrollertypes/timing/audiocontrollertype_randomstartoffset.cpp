/*
 * Moves the play position at a start to a random offset when a second, independent draw falls
 * below the chance.
 */
#include "audiolib/audiocontrollertypes/timing/audiocontrollertype_randomstartoffset.h"

#include "engine/audio/soundengine/ZSoundInstance.h"

namespace vq {

ZAudioControllerType<28>::ZAudioControllerType() { AddEvent(kHookPlay); }

std::unique_ptr<IAudioControllerType::ZUpdater> ZAudioControllerType<28>::CreateUpdater() {
  return std::make_unique<ZUpdater>(*this);
}

void ZAudioControllerType<28>::ZUpdater::OnPlay() {
  // From 2 to 6 s, a draw of 0.25 gives 3 s.
  const float offset = F32(4) + audioctl::Random() * (F32(8) - F32(4));
  if (audioctl::Random() < float(U16(12)) / 100.0f) Sound().SetPlayPosition(offset);
}

}  // namespace vq
