// The player character's health: how hits and damage lower it (by body part, the kevlar vest,
// the hurt reactions), how healing raises it (temporary health drains again after two
// minutes), his death, and the remote bombs he has placed and can set off.
//
// Rules:
// - Health never rises above m_fMaxHealth; damage and healing amounts that are not numbers (or
//   damage below 0) are refused with a log line, so health stays a number.
// - Lethal damage leads into near death (ZVelmor3NearDeath.cpp) unless he falls outside mission
//   0; a dead player takes no damage.
// - Bombs are listed by reference, at most kMaxPlacedBombs, and checked on every use.
#include <cmath>
#include <cstdint>
#include <iterator>
#include <string>

#include "common/basic/ZLog.h"
#include "engine/enginedata/database/ZEngineDataBase.h"
#include "engine/eventsbase/postfilter/ZPostFilterAnimEvent.h"
#include "engine/geomsbase/services/ZSceneServices.h"
#include "engine/geomsextend/items/ZItem.h"
#include "engine/geomsextend/items/ZItemTemplateWeapon.h"
#include "engine/system/input/ZActionManager.h"
#include "engine/system/interface/ZSysInterface.h"
#include "velmor3/camera/ZWQ3Camera.h"
#include "velmor3/camera/ZWQ3CameraEventCameraClass.h"
#include "velmor3/characters/zlnkactionqueue/ZLnkActionQueue.h"
#include "velmor3/characters/zvelmor3/ZVelmor3.h"
#include "velmor3/characters/zvelmor3actions/ZDamageInfo.h"
#include "velmor3/gui/ZGui.h"
#include "velmor3/gui/ZOSD.h"
#include "velmor3/items/ZWQ3ItemWeapon.h"
#include "velmor3/levelcontrol/ZProfileData.h"
#include "velmor3/levelcontrol/ZWQ3LevelControl.h"
#include "velmor3/velmor3/ZWQ3GameData.h"

namespace vq {

namespace velmor3health {

constexpr std::int32_t kActDieIngame = 0x1000003E;
// The kevlar vest's protection: bit 0x80 of its first upgrade word helps in his own suit, bit
// 0x400 in any outfit.
constexpr std::uint32_t kVestSuitUpgrade = 0x80;
constexpr std::uint32_t kVestAnyUpgrade = 0x400;
constexpr float kVestStrong = 0.65f;
constexpr float kVestWeak = 0.85f;
// The bomb remote's range, doubled by bit 0x10 of its first upgrade word.
constexpr float kBombRange = 2500.0f;
constexpr float kBombRangeUpgraded = 5000.0f;
constexpr std::uint32_t kRemoteRangeUpgrade = 0x10;
// A falling player's ragdoll is struck straight down at its second bone channel (a soft landing
// of the fall state would strike with 2.0; the fall state has none yet).
constexpr int kFallHitChannel = 2;
constexpr float kFallHitHard = 5.0f;
// Health below this in mission 0 is reported to the mission controller.
constexpr float kCriticalHealth = 2.0f;
// Health the temporary health never drains below.
constexpr float kTemporaryHealthFloor = 1.0f;

EngineTicks Now() {
  return SceneGameTime();
}

ZWQ3GameData* GameData() { return ZWQ3GameData::Get(); }
ZGui* Gui() { return GameData() ? GameData()->m_pGui : nullptr; }

// With the GUI in its menu mode, the HUD's auxiliary window closes.
void CloseAuxWindowInMenuMode() {
  ZGui* gui = Gui();
  ZOSD* hud = CurrentHud();
  if (gui && hud && gui->IsInMenuMode()) hud->ShowAuxWindow(false);
}

// The localised text of a key in a section; the key itself without one.
const char* LocalisedText(const char* section, const char* key) {
  auto* database = g_pSys ? dynamic_cast<ZEngineDataBase*>(g_pSys->GetEngineDataBase()) : nullptr;
  const char* text = database ? database->Resources().GetText(section, key) : nullptr;
  return text && *text ? text : key;
}

// The level geom a named value refers to; null when the level has none or it is gone.
ZGEOM* LevelGeom(const char* name) {
  const ZSceneServices* scene = FindSceneServices();
  std::int32_t value = 0;
  return scene && scene->FindLevelInt(name, value) && value ? GetGeomFromRef(ZGEOMREF(value)) : nullptr;
}

// A body part of the damage table as the log names it.
const char* BodyPartName(std::uint8_t part) {
  static const char* const kNames[] = {"body",      "torso",    "head",      "face",      "left hand",
                                       "left arm",  "left leg", "right hand", "right arm", "right leg"};
  return part < std::size(kNames) ? kNames[part] : "unknown part";
}

std::uint16_t MessageId(const char* name) {
  ZSceneServices* scene = FindSceneServices();
  return scene ? scene->RegisterMessageName(name) : 0;
}

}  // namespace velmor3health

void ZVelmor3::ShowHealth() {
  ZOSD* hud = CurrentHud();
  if (!hud || !(m_fMaxHealth > 0.0f)) return;
  hud->SetHealth(m_fHealth < 0.0f ? 0.0f : m_fHealth / m_fMaxHealth * 100.0f);
}

bool ZVelmor3::ApplyDamage(float amount) {
  if (!std::isfinite(amount) || amount < 0.0f) {
    Log("Player: damage of %g is refused (it must be a number of 0 or more)\n", double(amount));
    return false;
  }
  if (m_bNearDeath || IsDead()) return false;
  if (!s_bInvulnerable) m_fHealth -= amount;
  const bool missionZero = ZProfileData::GetCurrentMission() == 0;
  if (missionZero && m_fHealth < velmor3health::kCriticalHealth)
    if (ZWQ3LevelControl* control = CurrentLevelControl()) control->OnHealthCritical(m_fHealth);
  ShowHealth();

  if (m_fHealth <= 0.0f) {
    if ((m_nStanceFlags & kStanceHidden) && m_pCamera) m_pCamera->PopCameraMode(WQ3CAM_HIDINGPLACE);
    if (!missionZero && (m_nStanceFlags & kStanceFalling))
      OnDeath(true, false);
    else
      StartNearDeath();
    return true;
  }

  PlayVoice(0);
  if (std::uint16_t(m_nHurtAnimId) < 0x8000) {
    const EngineTicks now = velmor3health::Now();
    if (now - m_tLastHurtAnim >= kHurtAnimTicks) {
      m_tLastHurtAnim = now;
      if (CanDamageInterrupt()) PlayHurtAnimation(m_nHurtAnimId);
    }
  }
  return true;
}

void ZVelmor3::PlayHurtAnimation(ZAnimSlotId id) {
  PlayAnimationById(id, playflags::kStopSameKind, 0.0f, -1.0f, 1.0f);
}

void ZVelmor3::ApplyHit(const HitRecord& hit) {
  if (!std::isfinite(hit.amount)) {
    Log("Player: a hit of %g is refused (not a number)\n", double(hit.amount));
    return;
  }
  velmor3health::CloseAuxWindowInMenuMode();
  if (m_bSneaking) {
    m_bSneaking = false;
    ChangeStateFlags(0, kStateSneaking);
    if (GetDraggedBody()) EndDrag(nullptr);
  }
  // The hit zone says where he was struck and from which side.
  std::uint16_t zone = 0;
  GetHitZoneAtPoint(zone, hit.point, hit.direction);
  std::uint8_t part = hit.bodyPart ? hit.bodyPart : std::uint8_t(zone & 0xFF);
  const bool front = (zone & 0x100) == 0;
  // The reaction to the hit is the hurt animation the damage plays.
  m_nHurtAnimId = hit.firstPerson ? ChooseFirstPersonHitAnimation(part, front) : ChooseHitAnimation(part, front);
  if (!m_bHeadHitsCount && (part == kPartHead || part == kPartFace)) part = kPartTorso;
  const float before = m_fHealth;
  const float amount = GetDamageMultiplier(part) * hit.amount;
  if (ApplyDamage(amount) && m_fHealth != before)
    Log("Player: hit in the %s for %g (x%g), health %g -> %g\n", velmor3health::BodyPartName(part), double(hit.amount),
        double(GetDamageMultiplier(part)), double(before), double(m_fHealth));
}

ZAnimSlotId ZVelmor3::ChooseFirstPersonHitAnimation(std::uint8_t bodyPart, bool front) {
  ZHitZoneRecord zone;
  zone.zone = bodyPart;
  zone.front = front;
  const char* name = GetHitReactionName(&zone, 0, 0);
  const ZAnimSlotId id = name ? LookupAnimationId(name) : ZAnimSlotId(-1);
  return id >= 0 ? id : ChooseHitAnimation(bodyPart, front);
}

void ZVelmor3::ApplyDifficultySettings() {
  ZDifficultySettings settings;
  if (ZWQ3GameData* data = ZWQ3GameData::Get()) data->GetDifficultySettings(settings);
  if (settings.velmorHitpoints >= 1) {
    m_fHealth = m_fMaxHealth = float(settings.velmorHitpoints);
  } else {
    Log("Player: the difficulty's health %d is none; he keeps %g\n", int(settings.velmorHitpoints),
        double(m_fMaxHealth));
  }
  m_bHeadHitsCount = settings.headshotsAgainstVelmor;
  if (std::isfinite(settings.fallingDamageMultiplier) && settings.fallingDamageMultiplier >= 0.0f) {
    m_fFallDamageFactor = settings.fallingDamageMultiplier;
  } else {
    Log("Player: the difficulty's falling damage factor %g is no factor; he keeps %g\n",
        double(settings.fallingDamageMultiplier), double(m_fFallDamageFactor));
  }
  if (settings.autoAim) m_bAimAssistActive = true;
}

void ZVelmor3::ApplyProjectileHit(const ZDamageInfo& record) {
  if (IsDead()) return;
  ZGEOM* shooter = record.m_rAttacker ? GetGeomFromRef(record.m_rAttacker) : nullptr;
  if (!shooter) {
    Log("Player: a projectile hit from a shooter that no longer exists is ignored\n");
    return;
  }
  if (shooter == this) return;
  if (velmor3health::Now() < m_tInvulnerableUntil) return;

  float amount = record.m_fAmount;
  if (record.m_nKind != kDamageKindPlain) {
    ZGEOM* geom = record.m_rWeapon ? GetGeomFromRef(record.m_rWeapon) : nullptr;
    ZItem* weapon = geom && geom->IsKindOf<ZItem>() ? static_cast<ZItem*>(geom) : nullptr;
    ZItemTemplate* base = weapon ? weapon->GetTemplate() : nullptr;
    auto* weaponTemplate =
        base && base->IsKindOf<ZItemTemplateWeapon>() ? static_cast<ZItemTemplateWeapon*>(base) : nullptr;
    if (!weaponTemplate) {
      Log("Player: a projectile hit names no weapon with a template (%u); it is ignored\n",
          unsigned(record.m_rWeapon));
      return;
    }
    amount = weaponTemplate->GetDamageAtDistance(weapon, DistanceToGeom(shooter));
  }

  std::uint32_t upgrades = 0;
  if (ZProfileData::GetSelectedItem(kItemTypeKevlarVest, &upgrades)) {
    if (m_rDefaultOutfit == m_rCurrentOutfit)
      amount *= (upgrades & (velmor3health::kVestSuitUpgrade | velmor3health::kVestAnyUpgrade))
                    ? velmor3health::kVestStrong
                    : velmor3health::kVestWeak;
    else if (upgrades & velmor3health::kVestAnyUpgrade)
      amount *= velmor3health::kVestStrong;
  }

  HitRecord hit;
  hit.amount = amount;
  hit.point = record.m_Hit.hitPoint;
  hit.direction = record.m_Hit.segment;
  ApplyHit(hit);
}

void ZVelmor3::ApplyRecordedHit(const ZDamageInfo& record) {
  HitRecord hit;
  hit.amount = record.m_fAmount;
  hit.point = record.m_Hit.hitPoint;
  hit.direction = record.m_Hit.segment;
  ApplyHit(hit);
}

void ZVelmor3::ApplyFixedDamage() { ApplyDamage(kFixedDamage); }

void ZVelmor3::AddHealth(float amount, bool temporary) {
  if (!std::isfinite(amount)) {
    Log("Player: healing of %g is refused (not a number)\n", double(amount));
    return;
  }
  if (amount <= 0.0f) return;
  if (m_bNearDeath) EndNearDeath();
  const float room = m_fMaxHealth - m_fHealth;
  if (amount > room) amount = room;
  if (amount <= 0.0f) return;
  m_fHealth += amount;
  if (temporary) {
    m_fTemporaryHealthDelay = kTemporaryHealthDelay;
    m_fTemporaryHealth += amount;
  }
  ShowHealth();
}

void ZVelmor3::UpdateTemporaryHealth(float seconds) {
  if (!(m_fTemporaryHealth > 0.0f)) return;
  if (m_fHealth <= velmor3health::kTemporaryHealthFloor) {
    m_fTemporaryHealth = 0.0f;
    m_fTemporaryHealthDelay = 0.0f;
    return;
  }
  if (m_fTemporaryHealthDelay > 0.0f) {
    m_fTemporaryHealthDelay -= seconds;
    return;
  }
  // One point a second, never below the floor.
  float drain = seconds;
  if (drain > m_fHealth - velmor3health::kTemporaryHealthFloor)
    drain = m_fHealth - velmor3health::kTemporaryHealthFloor;
  if (drain > m_fTemporaryHealth) drain = m_fTemporaryHealth;
  m_fTemporaryHealth -= drain;
  m_fHealth -= drain;
  ShowHealth();
}

bool ZVelmor3::OnDeath(bool presentation, bool forceRagdoll) {
  if (IsDead()) return false;
  // 1. The picture-in-picture view goes, the animations stop.
  if (ZWQ3GameData* data = velmor3health::GameData(); data && data->m_pPipCamera) data->m_pPipCamera->Hide();
  StopAnimations(false);
  // 2. The invulnerable player does not die.
  if (s_bInvulnerable) return false;
  // 3. A hostage is let go.
  if (m_pHostage) {
    Log("Player: the hostage is let go at his death (the pushed reaction is not built yet)\n");
    m_pHostage = nullptr;
  }
  // 4. The clock slows, and stays free to be set by what follows the death.
  ReleaseNearDeathTimeLock();
  if (g_pSys) g_pSys->SetTimeScale(m_fNearDeathTimeScale);
  velmor3health::CloseAuxWindowInMenuMode();
  if (ZGui* gui = velmor3health::Gui()) gui->LockPlayerMenus(false);
  StopSpeech(false);
  PlayVoice(1);
  if (g_pActionManager) g_pActionManager->DisableInput();
  // 5. Dead; the camera leaves every mode but the follow view.
  ChangeStateFlags(kStateDown, 0);
  if (m_pCamera) {
    const std::int32_t mode = m_pCamera->GetCurrentMode();
    if (mode == WQ3CAM_FIRSTPERSON)
      m_pCamera->SetCameraMode(WQ3CAM_FOLLOW);
    else if (mode != WQ3CAM_FOLLOW && mode != WQ3CAM_NONE)
      m_pCamera->PopCameraMode(0);
  }
  // 6. The in-game menu may offer to continue.
  if (ZGEOM* menu = velmor3health::LevelGeom("rINGAMEMENU"))
    SendMessageTo(menu, velmor3health::MessageId("MSG_ENABLECONTINUE"), 0);
  // 7. The death shown: a ragdoll where he cannot fall on his own, else the death action.
  if (presentation) {
    if (m_pActionQueue) m_pActionQueue->Clear();
    if (m_bScopeActive && m_pCamera) m_pCamera->SetCameraMode(WQ3CAM_FOLLOW);
    StartNearDeathEffect();
    const bool falling = (m_nStanceFlags & kStanceFalling) != 0;
    if (forceRagdoll || IsOnLadderOrPipe() || falling) {
      SetRagdoll(true, 1, false);
      if (falling) {
        ZMat3 rotation;
        ZVec3 point;
        if (GetChannelBoneTransform(velmor3health::kFallHitChannel, rotation, point))
          RagdollHit(point, ZVec3{0.0f, -1.0f, 0.0f}, velmor3health::kFallHitHard);
      }
      if (ZPostFilterAnimEvent* filter = PostFilterAnim()) filter->SetSpeed(filter->m_fSpeed * 2.0f);
      if (ZWQ3LevelControl* control = CurrentLevelControl())
        control->SetDeathTime(float(velmor3health::Now()) / 1024.0f);
    } else {
      StartDieIngame(!HasRoomToFallForward());
    }
  }
  // 8. The controls and the player menus locked.
  LockControlsForView(false);
  // 9. Whoever follows the player is told.
  if (ZGEOM* track = velmor3health::LevelGeom("TrackLinkObjects"))
    SendMessageTo(track, velmor3health::MessageId("VELMOR_DEAD"), 0);
  // 10. The hand items are laid down.
  if (GetRightHandItem()) SetRightHandItemState(1);
  ZItem* right = GetRightHandItem();
  ZItem* left = GetLeftHandItem();
  if (right) {
    DetachRightHandItem();
    PutDownItem(right);
  }
  if (left) {
    DetachLeftHandItem();
    PutDownItem(left);
  }
  // 11. The mission hears of it.
  if (ZWQ3LevelControl* control = CurrentLevelControl()) control->OnPlayerDied();
  std::string path;
  GetPathName(path, false);
  Log("Player %s dies\n", path.c_str());
  return true;
}

ZSoundInstanceHandle ZVelmor3::PlayVoice(std::int32_t index) {
  if (IsSpeaking()) return 0;
  m_nLastPainSound = index;
  return PlaySpeechByIndex(index, 0, 1);
}

std::int32_t ZVelmor3::StartDieIngame(bool noRoomToFall) {
  // Death does not wait for what runs.
  PrepareActionStart(false, false);
  ActionStart start;
  start.id = velmor3health::kActDieIngame;
  start.flag = noRoomToFall;
  StartGameAction(start);
  return 0;
}

float ZVelmor3::GetThreatValue() {
  ZItem* right = GetRightHandItem();
  if (!right || !right->IsKindOf<ZWQ3ItemWeapon>() || !(m_fMaxHealth > 0.0f)) return 0.0f;
  ZItemTemplate* base = right->GetTemplate();
  if (!base || !base->IsKindOf<ZWQ3ItemTemplateWeapon>()) return 0.0f;
  return static_cast<ZWQ3ItemTemplateWeapon*>(base)->m_fThreatValue * m_fHealth / m_fMaxHealth;
}

// --- Remote bombs

std::int32_t ZVelmor3::AddPlacedBomb(ZItem* item) {
  if (!item || !item->IsKindOf<ZWQ3ItemBomb>()) return m_nPlacedBombs;
  const ZGEOMREF ref = GetRefFromGeom(item);
  for (int i = 0; i < m_nPlacedBombs; ++i)
    if (m_aPlacedBombs[i] == ref) return m_nPlacedBombs;
  if (m_nPlacedBombs >= kMaxPlacedBombs) {
    Log("Player: %d remote bombs are placed already; another is not listed\n", kMaxPlacedBombs);
    return m_nPlacedBombs;
  }
  m_aPlacedBombs[m_nPlacedBombs++] = ref;
  return m_nPlacedBombs;
}

void ZVelmor3::RemovePlacedBomb(ZGEOMREF bomb) {
  for (int i = 0; i < m_nPlacedBombs; ++i) {
    if (m_aPlacedBombs[i] != bomb) continue;
    m_aPlacedBombs[i] = m_aPlacedBombs[--m_nPlacedBombs];
    m_aPlacedBombs[m_nPlacedBombs] = 0;
    return;
  }
}

std::int32_t ZVelmor3::DetonateBomb() {
  if (GetCurrentActionId() != 0) return 0;
  if (const Animation::Header* trigger = GetSetAnimation("/Weapon/UB_Trigger_Bomb")) {
    m_fActionTime = float(velmor3health::Now()) / 1024.0f;
    PlayAnimationDefault(trigger, playflags::kStopSameKind);
  }
  std::uint32_t upgrades = 0;
  const float range = ZProfileData::GetSelectedItem(kItemTypeBombRemote, &upgrades) &&
                              (upgrades & velmor3health::kRemoteRangeUpgrade)
                          ? velmor3health::kBombRangeUpgraded
                          : velmor3health::kBombRange;
  ZVec3 at;
  GetWorldPosition(at);
  for (int i = 0; i < m_nPlacedBombs;) {
    ZGEOM* geom = GetGeomFromRef(m_aPlacedBombs[i]);
    if (!geom || !geom->IsKindOf<ZWQ3ItemBomb>()) {
      Log("Player: a placed bomb no longer exists; it leaves the list\n");
      RemovePlacedBomb(m_aPlacedBombs[i]);
      continue;
    }
    // A bomb held or carried by someone is where its holder's hand or body has it: its world
    // position follows the holder.
    if (geom->DistanceToPoint(at) <= range) {
      const ZGEOMREF ref = m_aPlacedBombs[i];
      SendMessageTo(geom, velmor3health::MessageId("WQ3ExplodeBomb"), 0);
      RemovePlacedBomb(ref);
      return std::int32_t(ref);
    }
    if (ZOSD* hud = CurrentHud())
      hud->ShowInformation(velmor3health::LocalisedText("AllLevels/Info", "BombDistance"), true);
    ++i;
  }
  return 0;
}

}  // namespace vq
