#include "engine/audio/soundengine/ZSoundInstance.h"

#include <algorithm>

namespace vq {

namespace {

// far = near * base volume * this.
constexpr float kFarPerNearAndVolume = 5.1200657f;

}  // namespace

ZSoundInstance::ZSoundInstance() : m_pControllers(std::make_unique<SoundObject::ZControllers>()) {}

ZSoundInstance::~ZSoundInstance() = default;

void ZSoundInstance::Reset() {
  m_afVolume[0] = m_afVolume[1] = 1.0f;
  m_fGain = 1.0f;
  m_fInnerCone = m_fOuterCone = 360.0f;
  m_uFlags = (m_uFlags | kFreeOnStop | kAutoCull | kDirectWithoutRoom) & ~std::uint32_t(kTravelDelay);
  m_iPitchChange = -m_iPitch;
  m_iPitch = 0;
  m_nBaseVolume = 100;
  m_nRepeat = 0;
  m_iOuterVolume = 0;
  m_uRoomInclude = m_uRoomExclude = m_uStopNotify = m_uStartNotify = m_uChildren = 0;
  m_uGroupList = 0;
  m_Owner = 0;
  m_uGroup = 0;
  m_fFadeStart = m_fFadeRate = m_fFadeTarget = 0.0f;
  m_fStartDelay = 0.0f;
  m_fStartOffset = 0.0f;
  m_fPriority = 0.0f;
  m_iCategory = 0;
  m_vLocalDirection = {0.0f, 0.0f, 1.0f};
  m_vWorldDirection = {0.0f, 0.0f, 1.0f};
}

void ZSoundInstance::Release() {
  m_uCurrentSound = m_uRequestedSound;
  m_uGroup = 0;
  m_fRemaining = 0.0f;
  ClearFade();
  m_pControllers->Reset();
  for (auto& callback : m_apStartCallbacks) callback.reset();
  m_nStartCallbacks = 0;
}

void ZSoundInstance::ShiftPausedDelay(float seconds) {
  if ((m_uFlags & kPaused) != 0 && m_fStartDelay != 0.0f) m_fStartDelay += seconds;
}

void ZSoundInstance::SetVolume(float value, int component) {
  if (component != 0 && component != 1) return;
  m_afVolume[component] = std::clamp(value, 0.0f, 1.0f);
}

void ZSoundInstance::SetDistance(float v) {
  if (m_nBaseVolume != 0) {
    m_fNear = v * 100.0f;
    m_fFar = m_fNear * float(m_nBaseVolume) * kFarPerNearAndVolume;
  } else {
    m_fNear = 1.0f;
    m_fFar = 2.0f;
  }
}

void ZSoundInstance::SetPitch(std::int32_t cents) {
  m_iPitchChange = cents - m_iPitch;
  m_iPitch = cents;
}

void ZSoundInstance::SetRepeat(std::uint8_t count) {
  m_nRepeat = count;
  if (count > 1) m_uFlags |= kRepeating;
}

void ZSoundInstance::ClearFade() {
  m_fFadeStart = m_fFadeRate = m_fFadeTarget = 0.0f;
  m_uFlags &= ~kFadeFlags;
}

bool ZSoundInstance::AddStartCallback(std::unique_ptr<ISoundStartCallback> callback) {
  if (!callback || m_nStartCallbacks >= kMaxStartCallbacks) return false;
  m_apStartCallbacks[m_nStartCallbacks++] = std::move(callback);
  return true;
}

}  // namespace vq
