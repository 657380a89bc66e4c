/*
 * Starts one variation of a sound list and works out when the next start is allowed. Play and
 * PlayAt both ask Refuses, resolve the variation with GetSound, start an instance and set
 * m_fNextAllowed from the sound's length. That time is kept with the guard off as well, so turning
 * the guard on later takes it into account. The engine is looked up on each call, and without one
 * nothing plays.
 */
#include "engine/audio/soundengine/ZSoundTrigger.h"

#include <algorithm>

#include "engine/audio/soundengine/ZDllSound.h"
#include "engine/audio/soundengine/ZSoundInstance.h"
#include "engine/audio/soundengine/ZSoundList.h"
#include "engine/geomsbase/geoms/ZGEOM.h"

namespace vq {

namespace {

// Triggers count in game time.
float Now(const ZDllSound& engine) { return engine.GameSeconds(); }

}  // namespace

ZSoundTrigger::ZSoundTrigger(ZSoundDefinitionId list) : m_uList(list) { Reset(); }

void ZSoundTrigger::Reset() {
  ZDllSound* engine = GetSoundEngine();
  if (!engine) return;
  const float now = Now(*engine);
  // Once the allowed time has come, the last instance is left alone and m_uLast keeps its handle.
  if (m_bGuard && now < m_fNextAllowed) {
    if (ZSoundInstance* last = engine->GetInstance(m_uLast)) {
      last->Release();
      engine->FreeInstance(last);
    }
    m_uLast = 0;
  }
  // Refuses compares with a strict less-than, so a start at this same moment is allowed.
  m_fNextAllowed = now;
}

void ZSoundTrigger::ResetTime() {
  if (ZDllSound* engine = GetSoundEngine()) m_fNextAllowed = Now(*engine);
}

ZSoundDefinitionId ZSoundTrigger::GetSound(int n) const {
  ZDllSound* engine = GetSoundEngine();
  std::uint8_t* list = engine ? engine->GetSoundRecord(m_uList) : nullptr;
  if (ZSoundDefinitions::Kind(list) != kSndKindList) return 0;
  const ZSoundDefinitions& definitions = engine->Definitions();
  // Only the low byte counts, so 256 means variation 0 and -1 means 255.
  return ZSoundHandleArray(ZSoundBlockView(definitions.Block(), definitions.Size()), list, snd::kListVariations)
      .Get(n & 0xFF);
}

int ZSoundTrigger::GetCount() const {
  ZDllSound* engine = GetSoundEngine();
  std::uint8_t* list = engine ? engine->GetSoundRecord(m_uList) : nullptr;
  if (ZSoundDefinitions::Kind(list) != kSndKindList) return 0;
  const ZSoundDefinitions& definitions = engine->Definitions();
  return ZSoundHandleArray(ZSoundBlockView(definitions.Block(), definitions.Size()), list, snd::kListVariations)
      .GetCount();
}

bool ZSoundTrigger::Refuses() const {
  ZDllSound* engine = GetSoundEngine();
  return !engine || (m_bGuard && Now(*engine) < m_fNextAllowed);
}

ZSoundInstance* ZSoundTrigger::Play(int n) {
  if (Refuses()) return nullptr;
  ZDllSound* engine = GetSoundEngine();
  const ZSoundDefinitionId sound = GetSound(n);
  if (sound == 0) return nullptr;
  const std::uint32_t handle = engine->Create2DInstance(sound);
  ZSoundInstance* instance = engine->GetInstance(handle);
  if (!instance) return nullptr;
  // The instance itself is lengthened, not just the guard's time: at game time 10, a remaining 0.1
  // s with the minimum of 0.3 s gives 10.3.
  instance->m_fRemaining = std::max(instance->m_fRemaining, ZSoundInstance::kMinimumLength);
  m_fNextAllowed = Now(*engine) + instance->m_fRemaining;
  if (m_bGuard) m_uLast = handle;
  return instance;
}

// A refusal returns null even when a reusable instance was passed, so null does not mean that
// instance is gone. The sound started here is not recorded in m_uLast for Reset to end.
ZSoundInstance* ZSoundTrigger::PlayAt(int n, ZGEOM* geom, ZSoundInstance* reusable) {
  if (Refuses()) return nullptr;
  ZDllSound* engine = GetSoundEngine();
  const ZSoundDefinitionId sound = GetSound(n);
  if (sound == 0) return reusable;
  ZSoundInstance* instance = reusable;
  if (instance) {
    // Without a geom the reused instance keeps its former position and direction.
    if (geom) {
      ZMat3 matrix;
      geom->GetWorldTransform(matrix, instance->m_vWorldPosition);
      instance->m_vWorldDirection = matrix.row0;
    }
    instance->SetSound(sound);
    instance->m_Target = GetRefFromGeom(geom);
    instance->Play();
  } else {
    instance = engine->GetInstance(engine->CreatePositionedInstance(geom, sound, nullptr, nullptr));
  }
  m_fNextAllowed = Now(*engine) + engine->GetSoundLength(sound);
  return instance;
}

void StopSoundHandle(std::uint32_t& handle) {
  ZDllSound* engine = GetSoundEngine();
  ZSoundInstance* instance = engine ? engine->GetInstance(handle) : nullptr;
  // The variable is cleared before Stop runs, so code that Stop reaches already finds it at 0.
  handle = 0;
  if (instance) instance->Stop();
}

void ReleaseSoundHandle(std::uint32_t& handle) {
  ZDllSound* engine = GetSoundEngine();
  ZSoundInstance* instance = engine ? engine->GetInstance(handle) : nullptr;
  handle = 0;
  if (instance) {
    instance->Release();
    engine->FreeInstance(instance);
  }
}

}  // namespace vq
