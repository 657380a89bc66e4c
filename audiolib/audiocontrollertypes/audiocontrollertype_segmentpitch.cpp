/*
 * Leads a sound's pitch to a target over a time window. OnPlay turns the record's two offsets into
 * clock times, and Update waits, steps by frame time, then sets the exact target once.
 */
#include "audiolib/audiocontrollertypes/audiocontrollertype_segmentpitch.h"

#include <algorithm>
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

void ZAudioControllerType<6>::ZUpdater::OnPlay() {
  const float now = audioctl::Now();
  m_fStartTime = now + F32(4);
  m_fEndTime = now + F32(8);
  m_bStarted = false;
  m_bDone = false;
}

void ZAudioControllerType<6>::ZUpdater::Update() {
  const float now = audioctl::Now();
  if (m_bDone || now < m_fStartTime) return;
  ZSoundInstance& sound = Sound();
  if (now >= m_fEndTime) {
    m_bDone = true;
    sound.SetPitch(I32(12));
    return;
  }
  const float target = float(I32(12));
  if (!m_bStarted) {
    m_bStarted = true;
    m_fCurrent = float(sound.m_iPitch);
    // Going from 0 to 600 between 2 s and 5 s gives 200 per second. Equal offsets never divide by
    // zero here, as the end test above returns first.
    m_fRate = (target - m_fCurrent) / (F32(8) - F32(4));
  }
  m_fCurrent += audioctl::FrameTime() * m_fRate;
  m_fCurrent = m_fRate >= 0.0f ? std::min(m_fCurrent, target) : std::max(m_fCurrent, target);
  sound.SetPitch(std::int32_t(std::trunc(m_fCurrent)));
}

}  // namespace vq
