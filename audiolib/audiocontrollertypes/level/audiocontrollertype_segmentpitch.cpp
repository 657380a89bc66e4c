/*
 * Glides the instance's pitch to the record's target: OnPlay sets the ramp from the current time
 * and the two segment times, and Update moves the pitch while the ramp is due.
 */
#include "audiolib/audiocontrollertypes/level/audiocontrollertype_segmentpitch.h"

#include <cmath>

#include "engine/audio/soundengine/ZSoundInstance.h"

namespace vq {

ZAudioControllerType<6>::ZAudioControllerType() {
  AddEvent(kHookPlay);
  AddEvent(kHookUpdate);
}

std::unique_ptr<IAudioControllerType::ZUpdater> ZAudioControllerType<6>::CreateUpdater() {
  return std::make_unique<ZUpdater>(*this);
}

void ZAudioControllerType<6>::ZUpdater::OnPlay() { m_Ramp.Begin(audioctl::Now(), F32(4), F32(8)); }

void ZAudioControllerType<6>::ZUpdater::Update() {
  const float now = audioctl::Now();
  if (!m_Ramp.Due(now)) return;
  ZSoundInstance& sound = Sound();
  if (m_Ramp.Ends(now)) {
    sound.SetPitch(I32(12));
    return;
  }
  // Each step starts from the instance's present pitch, not a stored one, and drops the fraction
  // of a cent.
  sound.SetPitch(std::int32_t(std::trunc(
      m_Ramp.Step(float(sound.m_iPitch), float(I32(12)), F32(8) - F32(4), audioctl::FrameTime()))));
}

}  // namespace vq
