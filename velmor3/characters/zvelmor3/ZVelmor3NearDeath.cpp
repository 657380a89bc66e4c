// The player character's last stand and the slow-motion effect.
//
// Near death: the first lethal damage of a level slows the game clock to m_fNearDeathTimeScale
// and locks it there; he survives (health 1.0, two seconds without projectile hits) once the
// NPCs have counted m_fNearDeathRescuesNeeded rescues, and dies when m_fNearDeathDuration
// seconds pass first. The rescues are not reset, so the next lethal damage kills him at once.
//
// Near death holds one lock of the clock's scale, given back exactly once: when he survives,
// and when he dies (so that whatever follows his death may set the clock again). Other locks
// (cut sequences, menus) nest with it and are never released here.
#include <cmath>
#include <cstdint>

#include "common/basic/ZLog.h"
#include "engine/audio/soundengine/ZDllSound.h"
#include "engine/audio/soundengine/ZSoundTrigger.h"
#include "engine/eventsbase/postfilter/ZPostFilterAnimEvent.h"
#include "engine/geomsbase/buffers/ZEventBuffer.h"
#include "engine/geomsbase/services/ZSceneServices.h"
#include "engine/geomsextend/items/ZItemWeapon.h"
#include "engine/system/interface/ZSysInterface.h"
#include "velmor3/camera/ZWQ3CameraEventCameraClass.h"
#include "velmor3/characters/zlnkactionqueue/ZLnkActionQueue.h"
#include "velmor3/characters/zvelmor3/ZTimeMultEffectControl.h"
#include "velmor3/characters/zvelmor3/ZVelmor3.h"
#include "velmor3/gui/ZGui.h"
#include "velmor3/gui/ZOSD.h"
#include "velmor3/items/ZWQ3ItemWeapon.h"
#include "velmor3/velmor3/ZWQ3GameData.h"

namespace vq {

namespace velmor3neardeath {

constexpr std::int32_t kActPhoning = 0x10000039;
// The post-filter effect starts this many ticks into near death (half a second).
constexpr EngineTicks kEffectDelayTicks = 512;
// Projectile hits are ignored this long after he survived (two seconds).
constexpr EngineTicks kSurvivalInvulnerableTicks = 2048;
constexpr float kSurvivalHealth = 1.0f;
// A second lethal hit speeds the post-filter animation up by this.
constexpr float kSecondDeathSpeedUp = 1.5f;

EngineTicks Now() {
  return SceneGameTime();
}

ZWQ3GameData* GameData() { return ZWQ3GameData::Get(); }

// Both held game weapons switched on or off.
void EnableHeldWeapons(ZVelmor3& player, bool on) {
  for (ZItem* item : {player.GetRightHandItem(), player.GetLeftHandItem()})
    if (item && item->IsKindOf<ZWQ3ItemWeapon>()) static_cast<ZWQ3ItemWeapon*>(item)->SetWeaponEnabled(on);
}

}  // namespace velmor3neardeath

ZPostFilterAnimEvent* ZVelmor3::PostFilterAnim() const {
  return m_rPostFilterAnim ? dynamic_cast<ZPostFilterAnimEvent*>(GetEventFromRef(m_rPostFilterAnim))
                           : nullptr;
}

void ZVelmor3::ReleaseNearDeathTimeLock() {
  if (!m_bNearDeathTimeLock) return;
  m_bNearDeathTimeLock = false;
  if (g_pSys) g_pSys->UnlockTimeScale();
}

void ZVelmor3::StartTimeMultEffect(float target, float rampIn, float rampOut) {
  m_pTimeMultEffect->Start(target, rampIn, rampOut);
}

bool ZVelmor3::TryStartTimeMultEffect(float target, float rampIn, float rampOut, float minIntervalSeconds) {
  ZTimeMultEffectControl& effect = *m_pTimeMultEffect;
  if (!ZTimeMultEffectControl::s_bTimeMultEnabled) return false;
  if (velmor3neardeath::Now() - effect.m_tStart < SecondsToTicks(minIntervalSeconds)) return false;
  const EngineTicks before = effect.m_tStart;
  const bool wasActive = effect.IsActive();
  effect.Start(target, rampIn, rampOut);
  return effect.IsActive() && (!wasActive || effect.m_tStart != before);
}

void ZVelmor3::StopTimeMultEffect() {
  const float restore = m_pTimeMultEffect->Stop();
  if (g_pSys) g_pSys->SetTimeScale(restore);
}

void ZVelmor3::StartNearDeath() {
  if (IsActionActive(velmor3neardeath::kActPhoning)) StopAnimations(false);
  if (m_nNearDeathRescues > 0) {
    OnDeath(true, false);
    if (ZPostFilterAnimEvent* filter = PostFilterAnim()) {
      filter->Start();
      filter->SetSpeed(filter->m_fSpeed * velmor3neardeath::kSecondDeathSpeedUp);
    }
    return;
  }
  ZWQ3GameData* data = velmor3neardeath::GameData();
  if (data && data->m_pPipCamera) data->m_pPipCamera->Hide();
  m_fHealth = 0.0f;
  m_bNearDeath = true;
  m_tNearDeathStart = velmor3neardeath::Now();
  if (data && data->m_pOSD) data->m_pOSD->SetHealth(0.0f);
  if (data && data->m_pGui) data->m_pGui->LockPlayerMenus(false);
  velmor3neardeath::EnableHeldWeapons(*this, false);
  if (g_pSys) {
    g_pSys->SetTimeScale(m_fNearDeathTimeScale);
    if (!m_bNearDeathTimeLock) {
      g_pSys->LockTimeScale();
      m_bNearDeathTimeLock = true;
    }
  }
  ReleaseNearDeathSound();
  m_hNearDeathSound = PlayNearDeathSound();
  Log("Player: near death, the clock at %g\n",
      double(g_pSys ? g_pSys->GetTimeScale() : m_fNearDeathTimeScale));
}

void ZVelmor3::UpdateNearDeath() {
  if (!m_bNearDeath) return;
  if (float(m_nNearDeathRescues) >= m_fNearDeathRescuesNeeded) {
    EndNearDeath();
    return;
  }
  if (IsDead()) {
    m_bNearDeath = false;
    ReleaseNearDeathTimeLock();
    return;
  }
  const EngineTicks elapsed = velmor3neardeath::Now() - m_tNearDeathStart;
  if (elapsed > velmor3neardeath::kEffectDelayTicks && !m_bNearDeathEffectOn) StartNearDeathEffect();
  if (elapsed > SecondsToTicks(m_fNearDeathDuration)) OnDeath(true, false);
}

void ZVelmor3::StartNearDeathEffect() {
  if (m_bNearDeathEffectOn) return;
  ZPostFilterAnimEvent* filter = PostFilterAnim();
  if (filter) filter->OnMessage(s_msgVelmorAboutToDie, 0);
  m_bNearDeathEffectOn = true;
  Log(filter ? "Player: the near-death post filter starts" : "Player: near death, but no post filter to start");
}

void ZVelmor3::StopNearDeathEffect() {
  if (ZPostFilterAnimEvent* filter = PostFilterAnim()) filter->StopAnimation();
  m_bNearDeathEffectOn = false;
}

ZSoundInstanceHandle ZVelmor3::PlayNearDeathSound() {
  ZWQ3GameData* data = velmor3neardeath::GameData();
  ZDllSound* engine = GetSoundEngine();
  if (!data || data->m_uNearDeathSound == 0 || !engine) return 0;
  const ZSoundInstanceHandle handle = engine->Create2DInstance(data->m_uNearDeathSound);
  if (handle == 0) return 0;
  if (!engine->StartInstance(handle)) {
    engine->FreeInstanceByHandle(handle);
    return 0;
  }
  return handle;
}

void ZVelmor3::ReleaseNearDeathSound() {
  if (m_hNearDeathSound != 0) ReleaseSoundHandle(m_hNearDeathSound);
}

void ZVelmor3::EndNearDeath() {
  if (!m_bNearDeath) return;
  m_bNearDeath = false;
  ReleaseNearDeathTimeLock();
  if (g_pSys) g_pSys->SetTimeScale(1.0f);
  m_fHealth = velmor3neardeath::kSurvivalHealth;
  m_tInvulnerableUntil = velmor3neardeath::Now() + velmor3neardeath::kSurvivalInvulnerableTicks;
  velmor3neardeath::EnableHeldWeapons(*this, true);
  StopNearDeathEffect();
  ReleaseNearDeathSound();
  ZWQ3GameData* data = velmor3neardeath::GameData();
  if (data && data->m_pPipCamera) data->m_pPipCamera->Unhide();
  if (data && data->m_pGui) data->m_pGui->UnlockPlayerMenus();
  if (data && data->m_pOSD) ShowHealth();
  Log("Player: survives near death, the clock at %g\n", double(g_pSys ? g_pSys->GetTimeScale() : 1.0f));
}

bool ZVelmor3::AddNearDeathRescue() {
  if (m_bNearDeath) ++m_nNearDeathRescues;
  return m_bNearDeath;
}

}  // namespace vq
