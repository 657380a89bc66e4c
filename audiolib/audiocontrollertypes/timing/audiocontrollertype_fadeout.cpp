/*
 * Fades the instance out once a deadline has passed; OnPlay works the deadline out afresh from the
 * current time at each start.
 */
#include "audiolib/audiocontrollertypes/timing/audiocontrollertype_fadeout.h"

#include "engine/audio/soundengine/ZSoundInstance.h"

namespace vq {

ZAudioControllerType<14>::ZAudioControllerType() {
  AddEvent(kHookPlay);
  AddEvent(kHookUpdate);
}

std::unique_ptr<IAudioControllerType::ZUpdater> ZAudioControllerType<14>::CreateUpdater() {
  return std::make_unique<ZUpdater>(*this);
}

void ZAudioControllerType<14>::ZUpdater::OnPlay() { m_fFadeOutTime = audioctl::Now() + F32(4); }

void ZAudioControllerType<14>::ZUpdater::Update() {
  // The test stays true after the deadline, so later updates ask for the fade again.
  if (audioctl::Now() >= m_fFadeOutTime) Sound().FadeOut(F32(8), 0.0f, 0.0f);
}

}  // namespace vq
