/*
 * Runs one sound from start to end: it takes values from the definition, follows a geom, fades,
 * answers for its volume and gives back its lists. Play brings the position up to date, has the
 * engine start the record, runs hooks and callbacks, then asks the group for a slot. Nearly every
 * way of ending goes through ResetSound, which needs the requested sound, the group and the handle
 * still in place. Where the record is also given up, Release comes before FreeInstance. Engine
 * calls are guarded because there may be no engine.
 */
#include "engine/audio/soundengine/ZSoundInstance.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "common/basic/ZByteOrder.h"
#include "engine/audio/soundengine/ISoundOwnerGeom.h"
#include "engine/audio/soundengine/ZAudioControllerManager.h"
#include "engine/audio/soundengine/ZDllSound.h"
#include "engine/audio/soundengine/ZSoundBlockView.h"
#include "engine/audio/soundengine/ZSoundGroup.h"
#include "engine/audio/soundengine/ZSoundList.h"
#include "engine/geomsbase/geoms/ZGEOM.h"
#include "engine/geomsbase/groups/ZROOM.h"
#include "engine/geomsbase/services/ZCollisionBase.h"
#include "engine/zstdlib/math/ZMat.h"

namespace vq {

namespace {

// far = near * base volume * this.
constexpr float kFarPerNearAndVolume = 5.1200657f;
constexpr float kSecondsPerTick = 1.0f / 1024.0f;
constexpr float kRadiansPerDegree = 3.14159265f / 180.0f;
constexpr float kShortestFade = 0.001f;  // seconds a fade of no duration takes
constexpr float kFadeDeadBand = 0.02f;   // FadeTo leaves a volume this close alone
constexpr int kMaxListDepth = 8;         // lists of lists chosen through before giving up

// The engine's definition block (empty without an engine).
ZSoundBlockView Block() {
  ZDllSound* engine = GetSoundEngine();
  if (!engine) return {};
  const ZSoundDefinitions& definitions = engine->Definitions();
  return ZSoundBlockView(definitions.Block(), definitions.Size());
}

float GameSeconds() {
  ZDllSound* engine = GetSoundEngine();
  return engine ? engine->GameSeconds() : 0.0f;
}

}  // namespace

ZSoundInstance::ZSoundInstance() : m_pControllers(std::make_unique<SoundObject::ZControllers>()) {}

ZSoundInstance::~ZSoundInstance() = default;

// The handle and voice go back to none as well, so whoever hands the record out sets the handle
// after this call.
void ZSoundInstance::Reset() {
  // Built afresh, as the pool builds a record it hands out: nothing of an earlier life (its
  // flags, state, lists, updaters or callbacks) carries over.
  m_pControllers->Reset();
  for (auto& callback : m_apStartCallbacks) callback.reset();
  m_nStartCallbacks = 0;
  for (float& value : m_afPlanar) value = 0.0f;
  m_vLocalPosition = m_vWorldPosition = {0.0f, 0.0f, 0.0f};
  m_fConstruction = 1.0f;
  m_pStreamBlock = nullptr;
  m_Target = 0;
  m_uParent = 0;
  m_uHandle = 0;
  m_nLiveChildren = 0;
  m_iPan = 0;
  m_uCurrentSound = m_uRequestedSound = 0;
  m_fCopied = m_fNear = m_fFar = 0.0f;
  m_lStartTime = 0;
  m_fRemaining = m_fStartLatency = 0.0f;
  m_nSegment = 0;
  for (std::int32_t& id : m_aiPathIds) id = 0;
  m_iState = kStateIdle;
  m_nPriorityClass = 2;
  m_nNearField = 0;
  m_nPathCount = 0;
  m_iVoice = -1;
  m_nChain = 0;
  m_uFlags = kFreeOnStop | kAutoCull | kDirectWithoutRoom;
  m_iPitch = 0;
  m_iPitchChange = 0;

  m_afVolume[0] = m_afVolume[1] = 1.0f;
  m_fGain = 1.0f;
  m_fInnerCone = m_fOuterCone = 360.0f;
  m_fRangeScale = 1.0f;
  m_nBaseVolume = 100;
  m_nRepeat = 0;
  m_iOuterVolume = 0;
  // The list heads are only zeroed and their nodes are not freed, so a record that was in use has
  // to go through Release first.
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
    // Far grows with the base volume, so that has to be set first. With v = 1 and base volume 100,
    // near is 100 and far about 51200; at base volume 50 far is about 25600.
    m_fFar = m_fNear * float(m_nBaseVolume) * kFarPerNearAndVolume;
  } else {
    // A base volume of 0 would make far 0; these values keep both distances positive and far
    // beyond near.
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

// ResetSound comes first, while the updaters are still attached to receive OnStop. The handle
// stays, since ReleaseLists compares and reports it.
void ZSoundInstance::Release() {
  ResetSound();
  m_pControllers->Reset();
  ReleaseLists();
  for (auto& callback : m_apStartCallbacks) callback.reset();
  m_nStartCallbacks = 0;
}

bool ZSoundInstance::Play() {
  if (m_uFlags & kStarted) return false;
  ZDllSound* engine = GetSoundEngine();
  if (!engine) return false;
  m_lStartTime = engine->Now();
  m_iState = kStateIdle;
  // The world position and direction are made current before the engine starts the instance, so it
  // does not start from where the target was earlier.
  SyncFromTarget();
  ClearFade();
  if (!engine->StartInstance(m_uHandle)) return false;
  // A hook or a callback may stop the instance it runs for.
  m_pControllers->ForEachActive([](IAudioControllerType::ZUpdater& u) { u.OnPlayBegin(); });
  if (!(m_uFlags & kStarted)) return false;
  m_pControllers->ForEachActive([](IAudioControllerType::ZUpdater& u) { u.OnPlay(); });
  if (!(m_uFlags & kStarted)) return false;
  // The callbacks move to a local array and the count drops to 0 before the first one runs. One
  // that registers another or releases the instance therefore cannot disturb this loop, and each
  // is deleted when Play returns.
  std::unique_ptr<ISoundStartCallback> callbacks[kMaxStartCallbacks];
  const int count = m_nStartCallbacks;
  for (int i = 0; i < count; ++i) callbacks[i] = std::move(m_apStartCallbacks[i]);
  m_nStartCallbacks = 0;
  for (int i = 0; i < count; ++i) {
    if (callbacks[i]) callbacks[i]->Run(*this);
  }
  if (!(m_uFlags & kStarted)) return false;
  // An instance without a group joins the default one; if the definitions have none either, it
  // plays without any limit.
  if (m_uGroup == 0) {
    m_uGroup = engine->Definitions().GetDefaultGroup();
    if (m_uGroup == 0) return true;
  }
  // Admit compares this priority with those of the members when the group is full, so it must be
  // computed before the call.
  m_fPriority = engine->ComputePriority(*this);
  const ZSoundBlockView block = Block();
  return ZSoundGroup::Admit(block, block.At(m_uGroup, 4), *this);
}

bool ZSoundInstance::Stop() {
  // This takes the instance out of its group and releases its children, but leaves its
  // notification lists, owner and start callbacks for a later Play.
  ResetSound();
  if (ZDllSound* engine = GetSoundEngine()) engine->StopInstance(m_uHandle);
  return true;
}

void ZSoundInstance::SetSound(ZSoundDefinitionId id) {
  if (id == m_uRequestedSound) return;
  // The old sound is reset while its id is still the requested one, so its updaters get OnStop and
  // are then dropped before the new sound's are attached.
  ResetSound();
  ZDllSound* engine = GetSoundEngine();
  if (engine) engine->StopInstance(m_uHandle);
  m_pControllers->Reset();
  m_uRequestedSound = m_uCurrentSound = id;
  std::uint8_t* record = engine ? engine->GetSoundRecord(id) : nullptr;
  if (record) {
    AttachControllers(record, true);
  } else {
    ResetSound();
    m_pControllers->Reset();
  }
}

void ZSoundInstance::SetCurrentSound(ZSoundDefinitionId id) {
  if (id == m_uCurrentSound) return;
  m_uCurrentSound = id;
  ZDllSound* engine = GetSoundEngine();
  // Passing false adds the variation's updaters to those of the requested sound; ResetSound later
  // cuts back to the requested sound's own.
  if (std::uint8_t* record = engine ? engine->GetSoundRecord(id) : nullptr) AttachControllers(record, false);
}

void ZSoundInstance::ResetSound() {
  ReleaseChildren();
  // Every active updater hears OnStop before KeepOnly drops those that do not belong to the
  // requested record.
  m_pControllers->ForEachActive([](IAudioControllerType::ZUpdater& u) { u.OnStop(); });
  ZDllSound* engine = GetSoundEngine();
  m_pControllers->KeepOnly(engine ? engine->GetSoundRecord(m_uRequestedSound) : nullptr);
  m_uCurrentSound = m_uRequestedSound;
  // The member entry is removed while m_uGroup still names the group. Clearing the id first would
  // leave the handle occupying a slot.
  if (m_uGroup != 0) {
    const ZSoundBlockView block = Block();
    ZSoundGroup::Remove(block, block.At(m_uGroup, 4), m_uHandle);
  }
  m_uGroup = 0;
  m_fRemaining = 0.0f;
  ClearFade();
}

void ZSoundInstance::AttachControllers(std::uint8_t* record, bool reset) {
  const ZAudioControllerManager* manager = ZAudioControllerManager::Get();
  if (!manager) {
    if (reset) m_pControllers->Reset();
    return;
  }
  m_pControllers->Attach(Block(), *manager, record, this, reset);
}

// Reads the current sound, not the requested one, so SetCurrentSound has to come first. If the
// current record is no playable sound, all earlier values stay.
void ZSoundInstance::ApplyDefinition() {
  const std::uint8_t* r = GetPlayableRecord(false);
  if (!r) return;
  if (r[snd::kSoundFlags] & 1) {
    m_uFlags |= kLooping;
    m_nRepeat = 1;
  } else {
    m_uFlags &= ~std::uint32_t(kLooping);
  }
  // This comes after the looping case, so a record that loops and has a repeat count of 3 ends
  // with 3 and not 1.
  if (r[snd::kSoundRepeat] > 1) {
    m_nRepeat = r[snd::kSoundRepeat];
    m_uFlags |= kRepeating;
  }
  // The byte is read as signed before clamping, so 0xF6 is -10 and becomes 0, while 120 becomes
  // 100. It must be stored before SetDistance, which derives far from it.
  m_nBaseVolume = std::uint8_t(std::clamp<int>(std::int8_t(r[snd::kSoundVolume]), 0, 100));
  // Only component 0, the one fades move, returns to full; component 1 keeps what its caller set.
  m_afVolume[0] = 1.0f;
  SetDistance(LoadLEFloat(r + snd::kSoundDistance));
  m_nNearField = r[snd::kSoundNearField];
  m_fRangeScale = 1.0f;
  const std::int32_t pitch = std::int16_t(LoadLE16(r + snd::kSoundPitch));
  m_iPitchChange = pitch - m_iPitch;
  m_iPitch = pitch;
  m_iOuterVolume = std::int8_t(r[snd::kSoundOuterVolume]);
  m_fInnerCone = float(LoadLE16(r + snd::kSoundInnerCone));
  m_fOuterCone = float(LoadLE16(r + snd::kSoundOuterCone));
  m_fCopied = float(LoadLE16(r + snd::kSoundCopied));
  m_iCategory = r[snd::kSoundCategory];
}

float ZSoundInstance::GroupPitch() const {
  if (m_uGroup == 0) return 0.0f;
  const ZSoundBlockView block = Block();
  return ZSoundGroup::EffectivePitch(block, block.At(m_uGroup, 4));
}

void ZSoundInstance::StartFromPlayable(std::uint8_t* record) {
  ZDllSound* engine = GetSoundEngine();
  if (!engine || !record) return;
  SetCurrentSound(Block().IdOf(record));
  ApplyDefinition();
  // The new pitch already goes into the remaining time below, so no change is left pending from
  // ApplyDefinition.
  m_iPitchChange = 0;
  m_lStartTime = engine->Now();
  const float length = engine->GetSoundLength(m_uCurrentSound);
  const float rate = ZDllSound::PitchToRate(m_iPitch + std::int32_t(GroupPitch()));
  // A sound of 2 s with 3 repeats at rate 2 gets 2 * 3 / 2 = 3 s. A repeat count of 0 counts as
  // one pass, and very short sounds are raised to the minimum.
  m_fRemaining = std::max(kMinimumLength, length * float(std::max<int>(m_nRepeat, 1)) / rate);
}

void ZSoundInstance::ChangePlaying(ZSoundDefinitionId id) {
  ZDllSound* engine = GetSoundEngine();
  if (!engine) return;
  if (id == 0) {
    ResetSound();
    engine->StopInstance(m_uHandle);
    return;
  }
  std::uint8_t* record = engine->GetSoundRecord(id);
  const ZSoundBlockView block = Block();
  // A list chooses a variation, and again while the choice is itself a list.
  for (int depth = 0; record && ZSoundDefinitions::Kind(record) == kSndKindList && depth < kMaxListDepth; ++depth)
    record = engine->GetSoundRecord(ZSoundList::ChooseVariation(block, record));
  // A choice that leads to no record, to another kind, or is still a list after eight rounds
  // leaves the present sound playing.
  if (!record || ZSoundDefinitions::Kind(record) != kSndKindSound) return;
  StartFromPlayable(record);
  if (m_fRemaining > 0.0f) {
    m_lStartTime = engine->Now();
    m_fRemaining = std::max(kMinimumLength, engine->GetSoundLength(m_uCurrentSound));
  }
}

void ZSoundInstance::SetGroup(ZSoundDefinitionId group) {
  const ZSoundBlockView block = Block();
  if ((m_uFlags & kStarted) && m_uGroup != 0) ZSoundGroup::Remove(block, block.At(m_uGroup, 4), m_uHandle);
  m_uGroup = group;
  // The new id is stored before asking, because a refused instance is stopped inside Admit and
  // ResetSound then uses m_uGroup to leave. Before it plays, the id is only remembered.
  if (m_iState == kStatePlaying && group != 0) ZSoundGroup::Admit(block, block.At(group, 4), *this);
}

float ZSoundInstance::CompositeVolume() const {
  // Components 0.5 and 1 with base volume 80 give 40; a group volume of 0.5 makes that 20.
  float volume = m_afVolume[0] * m_afVolume[1] * float(m_nBaseVolume);
  if (m_uGroup != 0) {
    const ZSoundBlockView block = Block();
    volume *= ZSoundGroup::EffectiveVolume(block, block.At(m_uGroup, 4));
  }
  return std::clamp(volume, 0.0f, 100.0f);
}

float ZSoundInstance::AudibleVolume(const ZVec3& listener) const {
  const float full = CompositeVolume() * m_fGain;
  const bool noCone = (m_fInnerCone == 0.0f && m_fOuterCone == 0.0f) || (m_fInnerCone == 360.0f && m_fOuterCone == 360.0f);
  if (noCone) return full;
  // f is the share of volume lost beyond the outer cone. An outer volume of -6 dB leaves about
  // 0.5, so f is about 0.5; values of 0 dB or more lose nothing.
  const float f = m_iOuterVolume == 0 ? 0.0f
                                      : std::clamp(1.0f - std::pow(10.0f, float(m_iOuterVolume) * 0.05f), 0.0f, 1.0f);
  ZVec3 toListener;
  ZVec3::Sub(toListener, listener, m_vWorldPosition);
  const float length = std::sqrt(ZVec3::Dot(toListener, toListener));
  // A listener on the source hears it straight ahead.
  const float cosine = length > 0.0f ? ZVec3::Dot(toListener, m_vWorldDirection) / length : 1.0f;
  const float angle = std::acos(std::clamp(cosine, -1.0f, 1.0f));
  // The cone fields are full angles, so each is halved to compare with the angle from the axis: a
  // 90 degree cone reaches 45 degrees to either side.
  const float r = m_fInnerCone * 0.5f * kRadiansPerDegree;
  const float t = m_fOuterCone * 0.5f * kRadiansPerDegree;
  if (angle <= r) return full;
  // The loss grows linearly between the cones. With cones of 60 and 120 degrees, a listener 45
  // degrees off the axis is halfway from 30 to 60, so f = 0.5 gives 0.75 of full. Getting here
  // means t is greater than r, so the divisor is not zero.
  if (angle <= t) return full * (1.0f - f * (angle - r) / (t - r));
  return full * (1.0f - f);
}

void ZSoundInstance::SetPlayPosition(float seconds) {
  ZDllSound* engine = GetSoundEngine();
  const float length = engine ? engine->GetSampleLength(GetSample()) : 0.0f;
  // With a 3 s sample, 7.5 s becomes 1.5 s and -7.5 s becomes -1.5 s. An unknown or zero length
  // gives 0 and avoids the division.
  m_fStartOffset = length > 0.0f ? seconds - length * std::trunc(seconds / length) : 0.0f;
  m_fRemaining -= seconds;
}

float ZSoundInstance::GetPlayPosition() const {
  ZDllSound* engine = GetSoundEngine();
  if (!engine) return 0.0f;
  // Ticks since the start become seconds, less the latency before the sound was heard, plus the
  // offset it started at. The result is negative until the latency has passed, and fmod keeps that
  // sign.
  const float played = float(engine->Now() - m_lStartTime) * kSecondsPerTick - m_fStartLatency + m_fStartOffset;
  const float length = engine->GetSampleLength(GetSample());
  return length > 0.0f ? std::fmod(played, length) : played;
}

// Callers make sure the target lies in the direction given by up, so the rate is not negative;
// FadeStep adds or subtracts it by the flag.
bool ZSoundInstance::BeginFade(float duration, float delay, float target, bool up) {
  const std::uint32_t flag = up ? kFadingUp : kFadingDown;
  const float start = GameSeconds() + delay + m_fStartDelay;
  if (m_uFlags & flag) {
    ZDllSound* engine = GetSoundEngine();
    const float frame = engine ? engine->FrameSeconds() : 0.0f;
    // A fade already running the same way goes on if the new one has the same target or would
    // begin less than a frame after it. Repeated calls each frame thus do not keep restarting it.
    if (target == m_fFadeTarget || start - m_fFadeStart < frame) return false;
  }
  const float span = duration != 0.0f ? duration : kShortestFade;
  // Going up from 0.2 to 1.0 in 2 s gives 0.4 per second. A duration of 0 uses the shortest fade,
  // as it would otherwise divide by zero.
  m_fFadeRate = (up ? target - m_afVolume[0] : m_afVolume[0] - target) / span;
  m_uFlags = (m_uFlags & ~kFadeFlags) | flag;
  m_fFadeTarget = target;
  m_fFadeStart = start;
  return true;
}

void ZSoundInstance::FadeIn(float duration, float delay, float target) {
  // Only a started instance fades in, and only to a louder level; an equal target does nothing.
  if (!(m_uFlags & kStarted) || !(target > m_afVolume[0])) return;
  BeginFade(duration, delay, target, true);
}

void ZSoundInstance::FadeOut(float duration, float delay, float target) {
  // An equal target passes, unlike in FadeIn, so a started sound already at volume 0 can still be
  // faded to 0 and so be stopped.
  if (target > m_afVolume[0]) return;
  if ((m_uFlags & kStarted) && (duration != 0.0f || delay != 0.0f || target != 0.0f)) {
    BeginFade(duration, delay, target, false);
    return;
  }
  StopNow(false);
}

void ZSoundInstance::StopNow(bool spareLooping) {
  ZDllSound* engine = GetSoundEngine();
  m_iState = kStateStopping;
  ResetSound();
  if (engine) engine->StopInstance(m_uHandle);
  // The flags are read only after the stop. With spareLooping a looping instance is stopped but
  // keeps its record, even when it is marked to be freed.
  const bool release = (m_uFlags & kFreeOnStop) && !(spareLooping && (m_uFlags & kLooping));
  if (release && engine) {
    // Release needs the handle and the lists, so it runs before the record goes back to the pool.
    // Callers must not touch the instance after this.
    Release();
    engine->FreeInstance(this);
  }
}

void ZSoundInstance::FadeTo(float duration, float delay, float target) {
  const float current = m_afVolume[0];
  if (std::fabs(target - current) <= kFadeDeadBand) return;
  if (target > current) {
    FadeIn(duration, delay, target);
  } else {
    FadeOut(duration, delay, target);
  }
}

void ZSoundInstance::FadeStep() {
  ZDllSound* engine = GetSoundEngine();
  if (!engine) return;
  if ((m_uFlags & kFadeFlags) && GameSeconds() > m_fFadeStart) {
    const float step = engine->FrameSeconds() * m_fFadeRate;
    if (m_uFlags & kFadingUp) {
      m_afVolume[0] += step;
      // A step may overshoot, so the volume is set exactly to the target before the fade ends.
      if (m_afVolume[0] >= m_fFadeTarget) {
        m_afVolume[0] = m_fFadeTarget;
        ClearFade();
      }
    } else {
      m_afVolume[0] -= step;
      if (m_afVolume[0] <= m_fFadeTarget) {
        m_afVolume[0] = m_fFadeTarget;
        // Read before ClearFade, which zeroes the target; afterwards every finished fade down
        // would look like one to silence.
        const bool silent = m_fFadeTarget == 0.0f;
        ClearFade();
        if (silent) {
          StopNow(true);
          // StopNow may have freed the record, so nothing below may use its fields.
          return;
        }
      }
    }
  }
  // Looping is switched off once less than one full length remains, so the current pass is the
  // last. For a 2 s sound with 3 repeats that is when the remaining time falls below 2 s.
  if (m_nRepeat >= 2 && engine->GetSoundLength(m_uCurrentSound) > m_fRemaining) m_uFlags &= ~std::uint32_t(kLooping);
}

std::uint8_t* ZSoundInstance::GetSoundRecordOf(bool requested) const {
  ZDllSound* engine = GetSoundEngine();
  return engine ? engine->GetSoundRecord(requested ? m_uRequestedSound : m_uCurrentSound) : nullptr;
}

std::uint8_t* ZSoundInstance::GetPlayableRecord(bool requested) const {
  std::uint8_t* record = GetSoundRecordOf(requested);
  return ZSoundDefinitions::Kind(record) == kSndKindSound ? record : nullptr;
}

std::uint8_t* ZSoundInstance::GetSample() const {
  ZDllSound* engine = GetSoundEngine();
  return engine ? engine->GetSampleRecord(GetPlayableRecord(false)) : nullptr;
}

bool ZSoundInstance::IsStreamed() const {
  const std::uint8_t* sample = GetSample();
  return sample && (sample[snd::kSampleFlags] & 1) != 0;
}

void ZSoundInstance::SyncFromTarget() {
  ZGEOM* target = m_Target ? GetGeomFromRef(m_Target) : nullptr;
  if (!target) {
    // Without a target, or when its reference no longer resolves, the local values are taken as
    // world values.
    m_vWorldPosition = m_vLocalPosition;
    m_vWorldDirection = m_vLocalDirection;
    return;
  }
  ZMat3 matrix;
  ZVec3 origin;
  target->GetWorldTransform(matrix, origin);
  ZMat3::RotateVec(m_vWorldPosition, m_vLocalPosition, matrix);
  ZVec3::AddTo(m_vWorldPosition, origin);
  // The direction is only rotated; adding the origin, as for the position, would spoil it.
  ZMat3::RotateVec(m_vWorldDirection, m_vLocalDirection, matrix);
}

ZGEOM* ZSoundInstance::FindContainingRoom() const {
  // The rooms whose cells hold the sound; a backdrop gives way to the room inside it.
  ZROOM* rooms[2] = {};
  // Two results are asked for so that a backdrop can be told from the room inside it; if the
  // backdrop is the only hit, it is returned.
  const int found = GetCollisionWorld().FindRoomsAtPoint(m_vWorldPosition, rooms, 2);
  if (found <= 0 || !rooms[0]) return nullptr;
  if (found == 2 && rooms[1] && rooms[0]->IsKindOf<ZBackdrop>()) return rooms[1];
  return rooms[0];
}

void ZSoundInstance::AddRoomInclude(ZGEOMREF geom) {
  // ListInsert returns the list's head, which may differ from the one passed in, so it has to be
  // stored back.
  if (ZDllSound* engine = GetSoundEngine()) m_uRoomInclude = engine->ListInsert(m_uRoomInclude, geom);
  m_uFlags |= kRoomBound;
}

void ZSoundInstance::AddRoomExclude(ZGEOMREF geom) {
  if (ZDllSound* engine = GetSoundEngine()) m_uRoomExclude = engine->ListInsert(m_uRoomExclude, geom);
  m_uFlags |= kRoomBound;
}

void ZSoundInstance::AddStopNotify(ZGEOMREF geom) {
  if (ZDllSound* engine = GetSoundEngine()) m_uStopNotify = engine->ListInsert(m_uStopNotify, geom);
}

void ZSoundInstance::AddStartNotify(ZGEOMREF geom) {
  if (ZDllSound* engine = GetSoundEngine()) m_uStartNotify = engine->ListInsert(m_uStartNotify, geom);
}

void ZSoundInstance::AddChild(std::uint32_t handle) {
  if (ZDllSound* engine = GetSoundEngine()) m_uChildren = engine->ListInsert(m_uChildren, handle);
}

void ZSoundInstance::ReleaseChildren() {
  const std::uint32_t children = m_uChildren;
  // The head is cleared before the children are released, so a call that comes back here finds an
  // empty list and does not release them twice.
  m_uChildren = 0;
  ZDllSound* engine = GetSoundEngine();
  if (engine && !ZSoundNodePool::IsEmpty(children)) engine->ReleaseInstanceList(children);
}

void ZSoundInstance::ReleaseLists() {
  ZDllSound* engine = GetSoundEngine();
  if (!engine || engine->IsShuttingDown()) return;
  // While the pool is being replaced the owner is not told and stays recorded here.
  if (m_Owner != 0 && !engine->IsReplacingPool()) {
    // The owner forgets the handle before it goes, so its own release does not come back here.
    const ZGEOMREF owner = m_Owner;
    m_Owner = 0;
    auto* soundGeom = dynamic_cast<ISoundOwnerGeom*>(GetGeomFromRef(owner));
    if (soundGeom && soundGeom->GetOwnedInstance() == m_uHandle) soundGeom->OnOwnedInstanceReleased();
  }
  if (ZSoundInstance* parent = engine->GetInstance(m_uParent)) {
    // The check for 0 keeps the 8-bit count from wrapping round to 255.
    if (parent->m_nLiveChildren > 0) --parent->m_nLiveChildren;
  }
  // The stop notice goes out before the loop below frees the list it walks, and only if a sound
  // was set.
  if (!ZSoundNodePool::IsEmpty(m_uStopNotify) && m_uCurrentSound != 0) engine->NotifyStopped(m_uStopNotify, m_uHandle);
  for (std::uint32_t* list : {&m_uRoomInclude, &m_uRoomExclude, &m_uStopNotify, &m_uStartNotify}) {
    if (!ZSoundNodePool::IsEmpty(*list)) engine->ListFree(*list);
    *list = 0;
  }
  ReleaseChildren();
  if (!ZSoundNodePool::IsEmpty(m_uGroupList)) {
    // The others keep one shared list without this instance.
    const std::uint32_t old = m_uGroupList;
    std::vector<std::uint32_t> others;
    for (std::uint32_t handle : engine->NodePool().Values(old)) {
      if (handle != m_uHandle) others.push_back(handle);
    }
    std::uint32_t rebuilt = 0;
    for (std::uint32_t handle : others) rebuilt = engine->ListInsert(rebuilt, handle);
    for (std::uint32_t handle : others) {
      // Every other member holds the head of the old list, so each is given the new one before the
      // old nodes are freed. From a list of A, B and C, releasing B leaves A and C sharing a new
      // list of two; if no others remain, only the old list is freed.
      if (ZSoundInstance* other = engine->GetInstance(handle)) other->m_uGroupList = rebuilt;
    }
    engine->ListFree(old);
  }
  m_uGroupList = 0;
}

}  // namespace vq
