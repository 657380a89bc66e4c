// The player takes an armed character's weapon from him (see the header).
#include "velmor3/characters/zvelmor3actions/closecombat/ZVelmorActionCloseCombatDisarmTarget.h"

#include <algorithm>

#include "common/basic/ZLog.h"
#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/geomsbase/services/ZGeomSoundEngine.h"
#include "engine/geomsbase/services/ZSceneServices.h"
#include "engine/geomsextend/animation/database/ZAnimHeader.h"
#include "engine/geomsextend/items/ZItemTemplateWeapon.h"
#include "engine/geomsextend/items/ZItemWeapon.h"
#include "engine/system/interface/ZSysInterface.h"
#include "velmor3/camera/ZWQ3Camera.h"
#include "velmor3/characters/wq3actor/ZWQ3Actor.h"
#include "velmor3/characters/zvelmor3/ZVelmor3.h"
#include "velmor3/characters/zvelmor3movement/ZWQ3MovementKillTargetAnimLineup.h"
#include "velmor3/gui/ZOSD.h"
#include "velmor3/levelcontrol/ZWQ3LevelControl.h"
#include "velmor3/velmor3/ZWQ3GameData.h"

namespace vq {

namespace disarmtarget {

using Disarm = ZVelmorActionCloseCombatDisarmTarget;

// The variation of a weapon's sound list its last shot plays.
constexpr std::int32_t kLastShotSound = 1;
// Frames of the direct animation per second of play.
constexpr float kFrameSeconds = 0.04f;

// Decided by the first ammunition slot of the template; a missing weapon or template counts as
// using none.
bool UsesAmmunition(const ZItemWeapon* weapon) {
  const ZItemTemplateWeapon* templ = weapon ? weapon->GetWeaponTemplate() : nullptr;
  return templ && templ->GetAmmoTemplate(0) != nullptr;
}

// The weapon goes off once as the character lets go: its template's shot sound at the weapon.
void PlayLastShot(ZItemWeapon& weapon) {
  // The message is logged even when no sound follows: a missing sound engine, template or sound
  // list just keeps the shot silent.
  Log("Player: %s goes off as it is taken\n", weapon.GetName());
  ZGeomSoundEngine* sound = FindGeomSoundEngine();
  const ZItemTemplateWeapon* templ = weapon.GetWeaponTemplate();
  if (!sound || !templ || templ->m_SoundList == 0) return;
  // An id of 0 means the list has no such sound, and no instance is created.
  if (const std::int32_t id = sound->GetSoundListSound(templ->m_SoundList, kLastShotSound))
    sound->CreateInstance(&weapon, id, nullptr, ZVec3{0.0f, 0.0f, 0.0f});
}

}  // namespace disarmtarget

// The order of the animations matters: 0 is the player's in the line-up, 1 his in direct mode, 2
// the victim's.
ZLnkAction* MakeCloseCombatDisarmTargetAction(ZVelmor3& player, std::int32_t) {
  auto* action = new ZVelmorActionCloseCombatDisarmTarget(&player);
  if (!action) return nullptr;
  action->m_rVictim = player.m_ActionStart.geoms[0];
  action->m_pPlayerAnimation = player.m_ActionStart.anims[0];
  action->m_pDirectAnimation = player.m_ActionStart.anims[1];
  action->m_pVictimAnimation = player.m_ActionStart.anims[2];
  return action;
}

// Looked up from the reference each time, because the victim can vanish while the action runs;
// callers must expect null.
ZWQ3Actor* ZVelmorActionCloseCombatDisarmTarget::Victim() const {
  ZGEOM* geom = GetGeomFromRef(m_rVictim);
  return geom && geom->IsKindOf<ZWQ3Actor>() ? static_cast<ZWQ3Actor*>(geom) : nullptr;
}

// Chooses between two ways of disarming: a line-up that moves both characters, or a direct
// animation on the player alone. The refusals come before m_bBegun is set, so OnEnd then sends the
// victim nothing.
bool ZVelmorActionCloseCombatDisarmTarget::Begin() {
  if (!m_pPlayer) return false;
  ZVelmor3& player = *m_pPlayer;
  ZWQ3Actor* victim = Victim();
  if (!victim) {
    Log("Player: the character to disarm is gone or no character of the game; nothing starts\n");
    return false;
  }
  if (victim->IsDown() || victim->IsDead()) {
    Log("Player: \"%s\" is down or dead already; he is not disarmed\n", victim->GetName());
    return false;
  }
  if (!m_pPlayerAnimation) {
    Log("Player: the disarm's animation is missing from his set; nothing starts\n");
    return false;
  }
  auto* lineup = static_cast<ZWQ3MovementKillTargetAnimLineup*>(player.GetKillLineupMovement());
  const bool firstPerson = player.m_pCamera && player.m_pCamera->GetCurrentMode() == WQ3CAM_FIRSTPERSON;
  // In the first-person view or an elevator car there is no room to line up.
  m_bDirectMode = firstPerson || player.m_rElevator != 0 || !lineup;
  if (!m_bDirectMode) {
    lineup->SetReferenceRotationIdentity();
    lineup->SetTargetOffset(ZVec3{0.0f, 0.0f, kLineupOffset});
    lineup->m_bAlign = false;
    lineup->m_bRun = false;
    lineup->m_bStun = true;
    lineup->m_eKillType = kLineupKillType;
    lineup->m_nSecondParam = kLineupSecond;
    lineup->m_vApproach = ZVec3{0.0f, -2.0f, -1.0f};
    // A line-up that refuses to start turns into direct mode, so the disarm still goes ahead.
    m_bDirectMode =
        !lineup->StartLineup(nullptr, victim, m_pPlayerAnimation, m_pVictimAnimation, kLineupKillType);
  }
  // From here on OnEnd has something to undo or report, even if Begin still returns false.
  m_bBegun = true;
  if (m_bDirectMode) {
    m_fThreshold = kDirectThreshold;
    // In direct mode progress runs from 0 to 1 over the animation, and the threshold is a fraction
    // of it.
    m_fProgress = 0.0f;
    victim->HandleMessage(ZWQ3MovementKillTargetAnimLineup::kMsgHeld, 0, nullptr);
    // The victim's own animation is played only if he has a weapon in his right hand; if it is
    // missing from his set, his animations are stopped all the same.
    if (victim->GetRightHandWeapon()) {
      victim->StopAnimations(false);
      if (const Animation::Header* own = victim->GetAnimationByName(kVictimDirectAnimation))
        victim->PlayAnimation(own, playflags::kStopSameKind, 0.0f, -1.0f, 1.0f);
    }
  } else {
    // The line-up's end knocks him out, as a stun's does.
    lineup->m_bLethal = false;
    player.m_rLastCloseCombatTarget = m_rVictim;
    m_fThreshold = kLineupThreshold;
  }
  m_bStarted = true;
  m_bDisarmed = false;
  // This test must come before the flag is cleared. A victim whose flag was already off must not
  // have it turned on by OnEnd.
  if (!victim->m_bPacifyFlag) m_bRestoreVictim = false;
  victim->m_bPacifyFlag = false;
  // Past this check, direct mode always has an animation, which Update relies on when it reads the
  // frame count.
  if (m_bDirectMode && !(m_pDirectAnimation && PlayAnimation(m_pDirectAnimation, 0.0f, -1.0f))) {
    // Nothing to play: the weapon changes hands at once.
    Disarm();
    return false;
  }
  return true;
}

// Returning false ends the action. Direct mode keeps its own clock; line-up mode follows the phase
// of the movement and lasts as long as that movement does.
bool ZVelmorActionCloseCombatDisarmTarget::Update() {
  ZVelmor3& player = *m_pPlayer;
  if (m_bDirectMode) {
    // At least one frame is assumed, so an animation with a count of 0 cannot cause a division by
    // zero.
    const float frames = float(std::max<int>(m_pDirectAnimation->m_nFrames, 1));
    // An animation of 50 frames takes 50 * 0.04 = 2 seconds, so a tick of 0.04 seconds adds 0.02.
    m_fProgress += player.GetEngineFrameTime() / (disarmtarget::kFrameSeconds * frames);
    // A failed disarm ends direct mode at once, whereas the line-up below ignores the result and
    // plays on.
    if (!m_bDisarmed && m_fProgress > m_fThreshold && !Disarm()) return false;
    return m_fProgress < 1.0f;
  }
  if (m_bStarted) {
    // The line-up becomes the movement in the frame after its start.
    m_bStarted = false;
    return true;
  }
  // The frame skipped above is needed because this test would otherwise end the action before the
  // line-up has become the movement.
  if (player.GetMovementModeId() != ZWQ3MovementKillTargetAnimLineup::kMovementId) return false;
  const ZMovementBase* lineup = player.GetKillLineupMovement();
  if (!m_bDisarmed && lineup && lineup->GetPhase() >= m_fThreshold) Disarm();
  return true;
}

bool ZVelmorActionCloseCombatDisarmTarget::Disarm() {
  ZVelmor3& player = *m_pPlayer;
  // Set before anything can fail, so Update tries only once. The attack time and the slow motion
  // below also apply when no weapon is found.
  m_bDisarmed = true;
  player.m_ttLastAttackTime = SceneGameTime();
  player.TryStartTimeMultEffect(kSlowScale, kSlowRampIn, kSlowRampOut, kSlowInterval);
  ZWQ3Actor* victim = Victim();
  ZItemWeapon* weapon = victim ? victim->GetRightHandWeapon() : nullptr;
  if (!weapon) {
    Log("Player: the character holds no weapon any more; nothing is taken from him\n");
    return false;
  }
  // Used twice: for the last shot, and to decide whether the weapon can be merged into one he
  // already carries.
  const bool usesAmmunition = disarmtarget::UsesAmmunition(weapon);
  // The roll must exceed kLastShotChance, so raising that constant makes the shot rarer.
  if (usesAmmunition && g_pSys && g_pSys->RandomUnit(__FILE__, __LINE__) > kLastShotChance)
    disarmtarget::PlayLastShot(*weapon);
  // The victim's hand is emptied before the weapon gets its new holder, so that it does not belong
  // to both.
  victim->TakeInRightHand(nullptr, true);

  const std::int32_t type = ZVelmor3::HandItemType(weapon);
  // Type 0 and weapons without ammunition are not looked up; they take the other branch and come
  // into his hand as they are.
  ZItem* carried = usesAmmunition && type != 0 ? player.FindItemByType(type) : nullptr;
  // The lookup may find the taken weapon itself, which must not be merged into itself and hidden,
  // or an item that is no weapon, which the cast below could not bear.
  if (carried && (carried == weapon || !carried->IsKindOf<ZItemWeapon>())) carried = nullptr;
  const ZGEOMREF playerRef = GetRefFromGeom(&player);
  if (carried) {
    // A kind he carries already: its rounds are what he keeps of it.
    player.AddWeaponAmmo(weapon, static_cast<ZItemWeapon*>(carried));
    // The emptied duplicate is not deleted here: it loses its actions, its holder and its geom,
    // and is hidden.
    weapon->SetActionEnabled(false);
    weapon->SetHolder(0, nullptr, false, false);
    weapon->GetBaseGeom()->Disable();
    weapon->SetState(IS_HIDE);
    // His own weapon of that kind comes into the right hand instead, placed in the group the
    // player is in.
    carried->SetHolder(playerRef, player.GetBaseGeom()->GetParentGroup(), true, true);
    player.TakeInRightHand(carried, true);
    player.ShowHeldItem(carried);
  } else {
    weapon->SetHolder(playerRef, player.GetBaseGeom()->GetParentGroup(), true, true);
    player.TakeItemInFirstHand(weapon);
  }
  // Sent after the weapon has changed hands, so whoever reacts sees the finished exchange.
  if (ZWQ3LevelControl* level = CurrentLevelControl()) level->OnTargetDisarmed(victim);
  victim->HandleMessage(ZWQ3Actor::kMsgDisarmed, 0, nullptr);
  if (ZOSD* hud = CurrentHud()) hud->ShowWeapon(type);
  Log("Player: \"%s\" is disarmed\n", victim->GetName());
  return true;
}

// Runs for a finished and a cancelled action alike. A victim who is gone gets nothing.
void ZVelmorActionCloseCombatDisarmTarget::OnEnd() {
  if (!m_bBegun) return;
  ZWQ3Actor* victim = Victim();
  if (!victim) return;
  // Gives back the flag Begin cleared, but only to a victim who had it.
  if (m_bRestoreVictim) victim->m_bPacifyFlag = true;
  // The two modes close with different messages; only the line-up's carries the ambient name.
  if (m_bDirectMode)
    SendCharacterMessage2353(victim);
  else
    SendCharacterMessage2351(victim, m_pAmbientName);
}

}  // namespace vq
