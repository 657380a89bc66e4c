/*
 * Changes a mix group's volume and pitch for a time, then gives back the values it found. OnPlay
 * saves those values and sets up phase 1, the way to the targets; BeginReturn sets up phase 2, the
 * way back, either when phase 1 ends or on a stop. Update waits for the phase's start time, moves
 * the values by frame time and writes them to the group. Phase 0 is idle.
 */
#include "audiolib/audiocontrollertypes/level/audiocontrollertype_groupmodifier.h"

#include <algorithm>

#include "engine/audio/soundengine/ZDllSound.h"
#include "engine/audio/soundengine/ZSoundBlockView.h"
#include "engine/audio/soundengine/ZSoundDefinitions.h"
#include "engine/audio/soundengine/ZSoundGroup.h"
#include "engine/audio/soundengine/ZSoundInstance.h"

namespace vq {

ZAudioControllerType<19>::ZAudioControllerType() {
  AddEvent(kHookPlay);
  AddEvent(kHookUpdate);
  AddEvent(kHookStop);
}

std::unique_ptr<IAudioControllerType::ZUpdater> ZAudioControllerType<19>::CreateUpdater() {
  return std::make_unique<ZUpdater>(*this);
}

namespace groupmodifier {

constexpr float kShortestFade = 0.1f;      // fade time of a record that gives 0
constexpr float kEndlessHold = 100000.0f;  // hold time of a record that gives 0
constexpr float kSilentStartDelay = 10000.0f;

// Fade times are divisors in the rate calculations, so a zero must not get through.
float OrShortest(float seconds) { return seconds != 0.0f ? seconds : kShortestFade; }

// value + step, not passing `limit` on the side the step goes.
float StepTowards(float value, float step, float limit) {
  const float next = value + step;
  return step >= 0.0f ? std::min(next, limit) : std::max(next, limit);
}

}  // namespace groupmodifier

ZAudioControllerType<19>::ZUpdater::ZUpdater(const IAudioControllerType& type) : TAudioUpdater<19>(type) {}

ZAudioControllerType<19>::ZUpdater::~ZUpdater() {
  if (std::uint8_t* group = ResolveGroup()) Restore(group);
}

// Looked up anew at each use, so no pointer into the block is kept between calls.
std::uint8_t* ZAudioControllerType<19>::ZUpdater::ResolveGroup() const {
  const ZSoundBlockView block = audioctl::Block();
  std::uint8_t* group = block.At(U32(28), 4);
  return ZSoundGroup::IsGroup(block, group) ? group : nullptr;
}

// Only values taken from the group are given back: an updater whose instance never played
// leaves the group alone.
void ZAudioControllerType<19>::ZUpdater::Restore(std::uint8_t* group) {
  if (m_bSaved)
    ZSoundGroup::SetValues(audioctl::Block(), group, m_fSavedVolume, m_fSavedPitch, m_uSavedThird);
}

void ZAudioControllerType<19>::ZUpdater::BeginReturn(float hold) {
  const float fadeOut = groupmodifier::OrShortest(F32(24));
  m_iPhase = 2;
  // The rate runs from the saved value to the current one, and Update negates it: a saved 1.0 now
  // at 0.5 with a 2 s fade gives -0.25, a climb of 0.25 per second.
  m_fVolumeRate = (m_fVolume - m_fSavedVolume) / fadeOut;
  m_fPitchRate = (m_fPitch - m_fSavedPitch) / fadeOut;
  // The hold is simply a later start for phase 2, as Update returns until then.
  m_fPhaseStart = audioctl::Now() + hold;
  m_fPhaseEnd = m_fPhaseStart + fadeOut;
}

void ZAudioControllerType<19>::ZUpdater::OnPlay() {
  // If no group is found the phase stays 0, and Update and OnStop then do nothing.
  m_iPhase = 0;
  m_fPhaseStart = m_fPhaseEnd = m_fVolumeRate = m_fPitchRate = 0.0f;
  std::uint8_t* group = ResolveGroup();
  if (!group) return;
  m_fSavedVolume = LoadLEFloat(group + snd::kGroupVolume);
  m_fSavedPitch = LoadLEFloat(group + snd::kGroupPitch);
  m_uSavedThird = LoadLE32(group + snd::kGroupMaxMembers);
  m_bSaved = true;
  m_fVolume = m_fSavedVolume;
  m_fPitch = m_fSavedPitch;
  const float fadeIn = groupmodifier::OrShortest(F32(20));
  // The record's volume is a factor, its pitch an offset: a saved volume of 0.8 with factor 0.5
  // leads to 0.4, and factor 2 is held at 1.
  m_fTargetVolume = std::clamp(F32(4) * m_fSavedVolume, 0.0f, 1.0f);
  m_fVolumeRate = (m_fTargetVolume - m_fSavedVolume) / fadeIn;
  m_fPitchRate = F32(8) / fadeIn;
  m_iPhase = 1;
  m_fPhaseStart = audioctl::Now() + F32(12);
  m_fPhaseEnd = m_fPhaseStart + fadeIn;
  // A sound without a sample only carries the modifier: it never starts on its own.
  ZSoundInstance& sound = Sound();
  if (sound.GetPlayableRecord(false) && !sound.GetSample())
    sound.m_fStartDelay = groupmodifier::kSilentStartDelay;
}

void ZAudioControllerType<19>::ZUpdater::Update() {
  const float now = audioctl::Now();
  if (m_iPhase == 0 || now < m_fPhaseStart) return;
  std::uint8_t* group = ResolveGroup();
  if (!group) return;
  const float step = audioctl::FrameTime();
  // A value whose flag is clear is not stepped and keeps what OnPlay saved.
  const bool volume = U8(32) != 0, pitch = U8(33) != 0;
  if (m_iPhase == 1) {
    if (volume) m_fVolume = groupmodifier::StepTowards(m_fVolume, step * m_fVolumeRate, m_fTargetVolume);
    if (pitch) m_fPitch = groupmodifier::StepTowards(m_fPitch, step * m_fPitchRate, m_fSavedPitch + F32(8));
    if (now >= m_fPhaseEnd) {
      if (volume) m_fVolume = m_fTargetVolume;
      if (pitch) m_fPitch = m_fSavedPitch + F32(8);
      // Control goes on to SetValues below, so the group gets the exact targets before the hold
      // begins.
      BeginReturn(F32(16) != 0.0f ? F32(16) : groupmodifier::kEndlessHold);
    }
  } else {
    if (volume) m_fVolume = groupmodifier::StepTowards(m_fVolume, -step * m_fVolumeRate, m_fSavedVolume);
    if (pitch) m_fPitch = groupmodifier::StepTowards(m_fPitch, -step * m_fPitchRate, m_fSavedPitch);
    if (now > m_fPhaseEnd) {
      ZSoundInstance* sound = GetInstance();
      sound->m_fStartDelay = 0.0f;
      sound->m_uFlags |= ZSoundInstance::kFreeOnStop;
      m_iPhase = 0;
      Restore(group);
      // Cleared before the release so that the destructor does not write the group a second time.
      m_bSaved = false;
      // Releasing the instance deletes this updater.
      ZDllSound* engine = GetSoundEngine();
      sound->Release();
      if (engine) engine->FreeInstance(sound);
      // The code below reads members of this updater, so it must not run after the release.
      return;
    }
  }
  const std::uint32_t third = (m_uSavedThird & 0xFFFF0000u) | m_nMaxMembers;
  ZSoundGroup::SetValues(audioctl::Block(), group, m_fVolume, m_fPitch, third);
}

void ZAudioControllerType<19>::ZUpdater::OnStop() {
  if (m_iPhase == 0) return;
  // With a fade-out time, a stop cuts short a fade or hold and returns from the values reached,
  // leaving the rest to Update. Without one, the group is restored at once.
  if (F32(24) != 0.0f) {
    BeginReturn(0.0f);
    return;
  }
  ZSoundInstance& sound = Sound();
  sound.m_fStartDelay = 0.0f;
  sound.m_uFlags |= ZSoundInstance::kFreeOnStop;
  m_iPhase = 0;
  if (std::uint8_t* group = ResolveGroup()) Restore(group);
}

}  // namespace vq
