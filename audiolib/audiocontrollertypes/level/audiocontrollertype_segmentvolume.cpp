/*
 * Glides volume component 0 to the record's target: OnPlay sets the ramp from the current time and
 * the two segment times, and Update moves the volume while the ramp is due.
 */
#include "audiolib/audiocontrollertypes/level/audiocontrollertype_segmentvolume.h"

#include "engine/audio/soundengine/ZSoundInstance.h"

namespace vq {

ZAudioControllerType<7>::ZAudioControllerType() {
  AddEvent(kHookPlay);
  AddEvent(kHookUpdate);
}

std::unique_ptr<IAudioControllerType::ZUpdater> ZAudioControllerType<7>::CreateUpdater() {
  return std::make_unique<ZUpdater>(*this);
}

void ZAudioControllerType<7>::ZUpdater::OnPlay() { m_Ramp.Begin(audioctl::Now(), F32(4), F32(8)); }

void ZAudioControllerType<7>::ZUpdater::Update() {
  const float now = audioctl::Now();
  if (!m_Ramp.Due(now)) return;
  ZSoundInstance& sound = Sound();
  // The end writes the target itself, so rounding in the steps leaves no remainder.
  if (m_Ramp.Ends(now)) {
    sound.SetVolume(F32(12), 0);
    return;
  }
  sound.SetVolume(m_Ramp.Step(sound.m_afVolume[0], F32(12), F32(8) - F32(4), audioctl::FrameTime()), 0);
}

}  // namespace vq
