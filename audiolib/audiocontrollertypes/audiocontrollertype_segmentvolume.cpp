/*
 * Leads volume component 0 to a target over a time window set up in OnPlay. The starting volume is
 * read at the first update inside the window, so changes made during the wait are taken into
 * account.
 */
#include "audiolib/audiocontrollertypes/audiocontrollertype_segmentvolume.h"

#include <algorithm>
#include <cmath>

#include "engine/audio/soundengine/ZSoundInstance.h"

namespace vq {

ZAudioControllerType<7>::ZAudioControllerType() {
  AddEvent(kHookPlay);
  AddEvent(kHookUpdate);
}

std::unique_ptr<IAudioControllerType::ZUpdater> ZAudioControllerType<7>::CreateUpdater() {
  return std::make_unique<ZUpdater>(*this);
}

void ZAudioControllerType<7>::ZUpdater::OnPlay() {
  const float now = audioctl::Now();
  m_fStartTime = now + F32(4);
  m_fEndTime = now + F32(8);
  m_bStarted = false;
  m_bDone = false;
}

void ZAudioControllerType<7>::ZUpdater::Update() {
  const float now = audioctl::Now();
  if (m_bDone || now < m_fStartTime) return;
  ZSoundInstance& sound = Sound();
  // An update that comes after the whole window has passed sets the target directly, even if no
  // step was taken before it.
  if (now >= m_fEndTime) {
    m_bDone = true;
    sound.SetVolume(F32(12), 0);
    return;
  }
  const float target = F32(12);
  if (!m_bStarted) {
    m_bStarted = true;
    m_fCurrent = sound.m_afVolume[0];
    m_fRate = (target - m_fCurrent) / (F32(8) - F32(4));
  }
  m_fCurrent += audioctl::FrameTime() * m_fRate;
  m_fCurrent = m_fRate >= 0.0f ? std::min(m_fCurrent, target) : std::max(m_fCurrent, target);
  sound.SetVolume(m_fCurrent, 0);
}

}  // namespace vq
