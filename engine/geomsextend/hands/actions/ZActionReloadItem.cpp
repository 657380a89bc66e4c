/*
 * Runs a weapon reload as a small state machine over game time. Begin chooses the animation and
 * derives the loop times from its events; Update then turns elapsed time into a phase of the
 * animation, poses the character with it and calls LoadRounds at the right moments.
 * IsReloadComplete decides when a loop gives way to the closing part of the animation. The loop
 * times steer the whole flow: a start of 0 means one load at the end, anything else means repeated
 * loads. Times are in seconds, with frames first converted to a 25-fps scale.
 */
#include "engine/geomsextend/hands/actions/ZActionReloadItem.h"

#include <algorithm>
#include <cmath>

#include "common/basic/ZAssert.h"
#include "common/basic/ZLog.h"
#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/geomsextend/animation/database/ZAnimDataBase.h"
#include "engine/geomsextend/hands/ZLNKWHANDS.h"
#include "engine/geomsextend/hands/actions/ZItemActionSupport.h"
#include "engine/geomsextend/items/ZItemTemplateWeapon.h"
#include "engine/geomsextend/items/ZItemWeapon.h"
#include "engine/serializerlib/ZSerializeHelpers.h"

namespace vq {

static_assert(sizeof(ZActionReloadItem) <= ZLnkAction::kMaxActionBytes, "an action pool slot holds the action");

namespace reloadaction {

// Seconds of animation at 25 frames a second for a frame of the animation's source rate,
// truncated to a whole 25-fps frame.
float FrameSeconds(const Animation::Header* anim, int frame) {
  const int rate = anim->m_nSourceRate > 0 ? anim->m_nSourceRate : 25;
  // Widening to 64 bits keeps the product from overflowing, and the integer division drops the
  // fraction: frame 31 at a source rate of 30 gives 775 / 30 = 25 frames. A rate of 0 or less
  // counts as 25.
  return float(std::int64_t(frame) * 25 / rate) * itemaction::kSecondsPerFrame;
}

// The animation's last frame in 25-fps frames.
int LastFrame25(const Animation::Header* anim) {
  int last = anim->m_nFrames - 1;
  if (last < 0) last = 0;
  const int rate = anim->m_nSourceRate;
  // 61 frames at a rate of 50 have last frame 60, which becomes 30. An empty or one-frame
  // animation gives 0, which Update treats as nothing to time the reload by.
  if (rate > 0 && rate != 25) last = int(25.0f / float(rate) * float(last));
  return last;
}

// The longest a reload of the animation can take, in seconds: its loop lies within it, and a
// cycle never runs longer.
float LongestReload(const Animation::Header* anim) {
  const int last = anim->m_nFrames > 0 ? anim->m_nFrames - 1 : 0;
  // The two conversions round differently, one by integer division and one through floats, so the
  // larger is taken and a valid saved time is not cut short.
  return std::max(FrameSeconds(anim, last), float(LastFrame25(anim)) * itemaction::kSecondsPerFrame);
}

// `value` clamped into [low, high]; a line names the saved key when it had to move.
float ClampSavedTime(const char* key, float value, float low, float high) {
  const float clamped = std::clamp(value, low, high);
  if (clamped != value)
    Log("Saved action: \"%s\" (%g s) lies outside the reload's %g to %g s: taken as %g s", key, double(value),
        double(low), double(high), double(clamped));
  return clamped;
}

}  // namespace reloadaction

ZActionReloadItem::ZActionReloadItem(std::int32_t type, ZLNKWHANDS* character, ZIKHAND* hand,
                                     const Animation::Header* revolver, const Animation::Header* pistol,
                                     const Animation::Header* subMachineGun, const Animation::Header* rifle,
                                     const Animation::Header* pumpgun, const Animation::Header* shotgun,
                                     const Animation::Header* rocketLauncher)
    : ZLnkAction(type),
      m_pCharacter(character),
      m_pHand(hand),
      m_pAnimReloadRevolver(revolver),
      m_pAnimReloadPistol(pistol),
      m_pAnimReloadSubMachineGun(subMachineGun),
      m_pAnimReloadRifle(rifle),
      m_pAnimReloadPumpgun(pumpgun),
      m_pAnimReloadShotgun(shotgun),
      m_pAnimReloadRPG(rocketLauncher) {
  VQ_ASSERT_MSG(character && hand, "ZActionReloadItem: no character or hand");
}

ZActionReloadItem::ZActionReloadItem(std::int32_t type, ZLNKWHANDS* character, ZIKHAND* hand,
                                     const Animation::Header* current, bool mirror)
    : ZActionReloadItem(type, character, hand, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr) {
  m_pCurrentReloadAnim = current;
  m_bMirrorAnim = mirror;
}

// Pistols and submachine guns take their own animation even when it is empty; the long guns
// fall back to the revolver's; grenades and molotovs have none; anything else reloads like a
// revolver.
const Animation::Header* ZActionReloadItem::SelectReloadAnimation(const ZItemTemplateWeapon* weapon) const {
  // A weapon without a template is treated as WT_OTHER and so gets the revolver's animation.
  const WEAPONTYPE type = weapon ? weapon->GetWeaponType() : WT_OTHER;
  const Animation::Header* chosen = nullptr;
  switch (type) {
    case WT_PISTOL:
      return m_pAnimReloadPistol;
    case WT_SUBMACHINEGUN:
      return m_pAnimReloadSubMachineGun;
    case WT_MACHINEGUN:
    case WT_RIFLE:
      chosen = m_pAnimReloadRifle;
      break;
    case WT_PUMPGUN:
      chosen = m_pAnimReloadPumpgun;
      break;
    case WT_SHOTGUN:
      chosen = m_pAnimReloadShotgun;
      break;
    case WT_ROCKETLAUNCHER:
      chosen = m_pAnimReloadRPG;
      break;
    case WT_GRENADE:
    case WT_MOLOTOV:
      return nullptr;
    default:
      return m_pAnimReloadRevolver;
  }
  return chosen ? chosen : m_pAnimReloadRevolver;
}

// Null matches no slot, even an empty one. If one animation fills several slots, the lowest index
// is returned.
int ZActionReloadItem::GetAnimationIndex(const Animation::Header* anim) const {
  for (int i = kIndexRevolver; i <= kIndexRocketLauncher; ++i)
    if (anim && GetAnimationByIndex(i) == anim) return i;
  VQ_ASSERT_MSG(false, "ZActionReloadItem::GetAnimationIndex: not one of the reload animations");
  return 0;
}

const Animation::Header* ZActionReloadItem::GetAnimationByIndex(int index) const {
  switch (index) {
    case kIndexRevolver:
      return m_pAnimReloadRevolver;
    case kIndexPistol:
      return m_pAnimReloadPistol;
    case kIndexSubMachineGun:
      return m_pAnimReloadSubMachineGun;
    case kIndexRifle:
      return m_pAnimReloadRifle;
    case kIndexShotgun:
      return m_pAnimReloadShotgun;
    case kIndexPumpgun:
      return m_pAnimReloadPumpgun;
    case kIndexRocketLauncher:
      return m_pAnimReloadRPG;
    default:
      VQ_ASSERT_MSG(false, "ZActionReloadItem::GetAnimationByIndex: index outside 1..7");
      return nullptr;
  }
}

void ZActionReloadItem::ComputeSingleLoadTimes() {
  m_fSingleLoadTimeStart = 0.0f;
  m_fSingleLoadTimeEnd = 0.0f;
  const int start = FindAnimationEventFrame(m_pCurrentReloadAnim, kLoopStartEventKey);
  const int end = FindAnimationEventFrame(m_pCurrentReloadAnim, kLoopEndEventKey);
  // Both events are needed; with one alone the times stay 0 and the reload runs without a loop. A
  // loop start at frame 0 also yields 0, which Update reads as no loop.
  if (start < 0 || end < 0) return;
  m_fSingleLoadTimeStart = reloadaction::FrameSeconds(m_pCurrentReloadAnim, start);
  m_fSingleLoadTimeEnd = reloadaction::FrameSeconds(m_pCurrentReloadAnim, end);
}

bool ZActionReloadItem::IsReloadComplete(ZItemWeapon* weapon) const {
  // Once finishing has begun the reload counts as complete whatever the clip holds, which is how a
  // loop is cut short.
  if (m_bFinishCycle || m_pCharacter->GetAmmoForWeapon(weapon) <= 0) return true;
  // A clip at or over its capacity (the infinite-ammunition flag reads 999) is full.
  return std::int64_t(weapon->GetRoundsInClip()) >= std::int64_t(weapon->GetClipCapacity());
}

void ZActionReloadItem::LoadRounds(ZItemWeapon* weapon, std::int32_t limit) {
  if (!weapon->GetAmmoTemplate()) {
    Log("Actions: \"%s\" has no ammunition to reload with", weapon->GetBaseGeom()->GetDisplayName());
    return;
  }
  const std::int64_t carried = std::max<std::int64_t>(m_pCharacter->GetAmmoForWeapon(weapon), 0);
  const std::int64_t loaded = weapon->m_RoundsInClip;
  // With capacity 6, 2 loaded and 10 carried, n = min(6, 12) - 2 = 4; with 3 carried, n = min(6,
  // 5) - 2 = 3. A limit of 1 then cuts either to 1. A clip already above its capacity gives a
  // negative n, which is raised to 0 so that no rounds flow back.
  std::int64_t n = std::min<std::int64_t>(weapon->GetClipCapacity(), carried + loaded) - loaded;
  if (limit != 0) n = std::min<std::int64_t>(n, limit);
  if (n < 0) n = 0;
  // The same n leaves the character and enters the clip, so the total of rounds is preserved.
  m_pCharacter->SetAmmoForWeapon(weapon, std::int32_t(carried - n));
  weapon->SetRoundsInClip(std::uint32_t(loaded + n));
  weapon->SetTriggerDown(true);
  // In a loop the weapon stays in its reloading state between rounds; Update or OnEnd returns it
  // to normal.
  if (m_fSingleLoadTimeStart == 0.0f && m_fSingleLoadTimeEnd == 0.0f) weapon->SetState(IS_NORMAL);
}

bool ZActionReloadItem::Begin() {
  ZItem* item = itemaction::HandItem(m_pHand);
  ZItemWeapon* weapon = itemaction::HandWeapon(m_pHand);
  if (!item) return false;
  if (!weapon) {
    Log("Actions: \"%s\" cannot reload \"%s\": it is no weapon", m_pCharacter->GetBaseGeom()->GetDisplayName(),
        item->GetBaseGeom()->GetDisplayName());
    return false;
  }
  weapon->SetState(IS_NORMAL);
  m_fReloadStartTime = itemaction::GameSeconds();
  m_fCycleTime = 0.0f;
  if (m_pCurrentReloadAnim) {
    m_fSingleLoadTimeStart = 0.0f;
  } else {
    // The choice is stored, because Update and the loop times work from the current animation.
    m_pCurrentReloadAnim = SelectReloadAnimation(weapon->GetWeaponTemplate());
  }
  itemaction::SendToCharacter(*m_pCharacter, itemaction::MSG_Reload);
  m_bFinishInNextCycle = false;
  m_bFinishCycle = false;
  ComputeSingleLoadTimes();
  // The weapon is fetched again after the message to the character, so a hand that has changed
  // meanwhile is noticed instead of the old pointer being used.
  weapon = itemaction::HandWeapon(m_pHand);
  return weapon && !IsReloadComplete(weapon);
}

bool ZActionReloadItem::Update() {
  ZItemWeapon* weapon = itemaction::HandWeapon(m_pHand);
  if (!weapon) return false;
  if (!m_pCurrentReloadAnim) {
    weapon->SetState(IS_EXTRA1);
    LoadRounds(weapon, 0);
    return false;
  }
  const float now = itemaction::GameSeconds();
  // The clock has not reached the start time yet, so the action waits without touching the weapon.
  if (now < m_fReloadStartTime) return true;
  weapon->SetState(IS_EXTRA1);
  const int last = reloadaction::LastFrame25(m_pCurrentReloadAnim);
  // A single-frame animation gives nothing to measure the reload by: it loads at once.
  if (last == 0) {
    LoadRounds(weapon, 0);
    // LoadRounds leaves the state alone when loop times are set, so it is reset here for that
    // case.
    if (m_fSingleLoadTimeStart != 0.0f || m_fSingleLoadTimeEnd != 0.0f) weapon->SetState(IS_NORMAL);
    return false;
  }
  const float duration = float(last) * itemaction::kSecondsPerFrame;
  const float elapsed = now - m_fReloadStartTime;
  float phase = elapsed / duration;
  // Without a loop the phase simply follows the clock: 50 frames last 2 s, so 1 s in the phase is
  // 0.5. The rounds arrive once it passes 1.
  if (m_fSingleLoadTimeStart == 0.0f) {
    if (phase > 1.0f) {
      LoadRounds(weapon, 0);
      return false;
    }
  } else if (elapsed >= m_fSingleLoadTimeStart) {
    // The lead-in up to the loop start follows the clock; from there on the cycle time takes over
    // and grows by the character's frame time. It is reset at each load, so it measures the
    // current round or, after the last load, the closing part.
    m_fCycleTime += m_pCharacter->m_fIKFrameSeconds;
    if (IsReloadComplete(weapon)) {
      // The closing part runs from the loop's end to the animation's end. With a loop end of 1.2 s
      // and a duration of 2 s, it is over once the cycle time exceeds 0.8 s.
      phase = (m_fSingleLoadTimeEnd + m_fCycleTime) / duration;
      if (phase > 1.0f) {
        weapon->SetState(IS_NORMAL);
        return false;
      }
    } else if (m_fCycleTime > m_fSingleLoadTimeEnd - m_fSingleLoadTimeStart) {
      // One full round of the loop has passed, so one step is loaded and completion is tested
      // again, since this step may have filled the clip or used the last carried round.
      LoadRounds(weapon, weapon->GetRoundsPerLoadStep());
      if (IsReloadComplete(weapon)) {
        // The pose stays at the end of the loop for this update, and the zeroed cycle time lets
        // the closing part start from there on the next one.
        phase = (m_fSingleLoadTimeStart + m_fCycleTime) / duration;
        m_fCycleTime = 0.0f;
      } else {
        // The request takes effect after the step has been loaded. On the next update
        // IsReloadComplete is true, so the closing part plays and no more rounds are loaded.
        if (m_bFinishInNextCycle) m_bFinishCycle = true;
        if (auto* model = dynamic_cast<IReloadLoopWeapon*>(weapon)) {
          // Back from seconds to a 25-fps frame: a loop start of 0.4 s is frame 10.
          model->PlayWeaponAnimationAt(m_fSingleLoadTimeStart * 25.0f);
          model->RestartLoadEvent(m_fSingleLoadTimeStart);
        }
        m_fCycleTime = 0.0f;
        phase = m_fSingleLoadTimeStart / duration;
      }
    } else {
      // Inside the loop the pose is offset by the loop start: start 0.4 s, cycle time 0.3 s and
      // duration 2 s give phase 0.35.
      phase = (m_fCycleTime + m_fSingleLoadTimeStart) / duration;
    }
  }
  // Only the pose depends on this test; the timing and loading above have already advanced.
  if (m_pCharacter->CanLoadNextRound(weapon)) {
    m_pCharacter->SetPoseFromAnimation(m_pCurrentReloadAnim, phase, kPoseBlendSeconds, false,
                                       m_bMirrorAnim ? itemaction::kReloadPoseFlagsMirrored
                                                     : itemaction::kReloadPoseFlags);
    m_pCharacter->SetAimHold(false);
  }
  return true;
}

void ZActionReloadItem::OnEnd() {
  itemaction::SendToCharacter(*m_pCharacter, itemaction::MSG_ReloadDone);
  // The hand is asked again, since the reload may be ending precisely because the weapon has left
  // it.
  if (ZItemWeapon* weapon = itemaction::HandWeapon(m_pHand)) weapon->SetState(IS_NORMAL);
}

bool ZActionReloadItem::IsConsistent() const { return IsConsistentWith("ZActionReloadItem", {12, 13}); }

bool ZActionReloadItem::Serialize(ISerializerStream& stream, bool saving) {
  if (!ZLnkAction::Serialize(stream, saving)) return false;
  ZLNKWHANDS* character = m_pCharacter;
  ZIKHAND* hand = m_pHand;
  // This order must match kAnimKeys and the assignments further down. It differs from AnimIndex,
  // where the shotgun comes before the pump gun.
  const Animation::Header* anims[8] = {m_pAnimReloadRevolver, m_pAnimReloadPistol, m_pAnimReloadSubMachineGun,
                                       m_pAnimReloadRifle,    m_pAnimReloadPumpgun, m_pAnimReloadShotgun,
                                       m_pAnimReloadRPG,      m_pCurrentReloadAnim};
  static constexpr const char* kAnimKeys[8] = {"m_pAnimReloadRevolver",     "m_pAnimReloadPistol",
                                               "m_pAnimReloadSubMachineGun", "m_pAnimReloadRifle",
                                               "m_pAnimReloadPumpgun",      "m_pAnimReloadShotgun",
                                               "m_pAnimReloadRPG",          "m_pCurrentReloadAnim"};
  float start = m_fReloadStartTime, cycle = m_fCycleTime;
  float loopStart = m_fSingleLoadTimeStart, loopEnd = m_fSingleLoadTimeEnd;
  bool mirror = m_bMirrorAnim, finishNext = m_bFinishInNextCycle, finishing = m_bFinishCycle;
  // The character is read first because the hand is resolved through it. All values go through
  // locals, so a failed key leaves this class's members as they were.
  if (!itemaction::SerializeCharacterRef(stream, "pGeom", saving, character) ||
      !SerializeHandRef(stream, saving, *character, hand))
    return false;
  for (int i = 0; i < 8; ++i)
    if (!itemaction::SerializeAnimationRef(stream, kAnimKeys[i], saving, anims[i])) return false;
  if (!itemaction::SerializeStartTime(stream, "m_fReloadStartTime", start, itemaction::GameSeconds()) ||
      !itemaction::SerializeTime(stream, "m_fCycleTime", cycle) ||
      !itemaction::SerializeTime(stream, "m_fSingleLoadTimeStart", loopStart) ||
      !itemaction::SerializeTime(stream, "m_fSingleLoadTimeEnd", loopEnd) ||
      !SerializeKeyedBool(stream, "m_bMirrorAnim", mirror) ||
      !SerializeKeyedBool(stream, "m_bFinishInNextCycle", finishNext) ||
      !SerializeKeyedBool(stream, "m_bFinishCycle", finishing))
    return false;
  if (!saving) {
    m_pCharacter = character, m_pHand = hand;
    m_pAnimReloadRevolver = anims[0], m_pAnimReloadPistol = anims[1], m_pAnimReloadSubMachineGun = anims[2];
    m_pAnimReloadRifle = anims[3], m_pAnimReloadPumpgun = anims[4], m_pAnimReloadShotgun = anims[5];
    m_pAnimReloadRPG = anims[6], m_pCurrentReloadAnim = anims[7];
    m_fReloadStartTime = start, m_fCycleTime = cycle, m_fSingleLoadTimeStart = loopStart;
    m_fSingleLoadTimeEnd = loopEnd, m_bMirrorAnim = mirror, m_bFinishInNextCycle = finishNext;
    m_bFinishCycle = finishing;
    // A loop or cycle beyond the animation would hold the character in the reload for ever.
    if (m_pCurrentReloadAnim) {
      const float longest = reloadaction::LongestReload(m_pCurrentReloadAnim);
      m_fSingleLoadTimeStart = reloadaction::ClampSavedTime("m_fSingleLoadTimeStart", loopStart, 0.0f, longest);
      // The lower bound is the start already clamped, so the end cannot fall before it and the
      // loop length is never negative.
      m_fSingleLoadTimeEnd = reloadaction::ClampSavedTime("m_fSingleLoadTimeEnd", loopEnd, m_fSingleLoadTimeStart, longest);
      m_fCycleTime = reloadaction::ClampSavedTime("m_fCycleTime", cycle, 0.0f, longest);
    }
  }
  return true;
}

}  // namespace vq
