// The player stuns a character face to face (see the header).
#include "velmor3/characters/zvelmor3actions/closecombat/ZVelmorActionCloseCombatStunTarget.h"

#include <string>

#include "common/basic/ZLog.h"
#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/geomsbase/groups/ZGROUP.h"
#include "engine/zstdlib/text/ZString.h"
#include "velmor3/characters/wq3actor/ZWQ3Actor.h"
#include "velmor3/characters/zvelmor3/ZVelmor3.h"
#include "velmor3/characters/zvelmor3movement/ZWQ3MovementKillTargetAnimLineup.h"
#include "velmor3/levelcontrol/ZProfileData.h"

namespace vq {

namespace stuntarget {

// The victim's group's name holds "barfighter" in any case.
bool IsBarFighter(ZWQ3Actor& victim) {
  ZGROUP* group = victim.GetBaseGeom()->GetParentGroup();
  std::string name = group ? group->GetBaseGeom()->GetDisplayName() : "";
  // Lowering A to Z by hand makes the search below ignore case, so a group shown as
  // "Grp_BarFighter02" becomes "grp_barfighter02" and matches. Other characters stay as they are.
  for (char& c : name) c = char(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return name.find("barfighter") != std::string::npos;
}

}  // namespace stuntarget

ZLnkAction* MakeCloseCombatStunTargetAction(ZVelmor3& player, std::int32_t) {
  auto* action = new ZVelmorActionCloseCombatStunTarget(&player);
  if (!action) return nullptr;
  action->m_rVictim = player.m_ActionStart.geoms[0];
  action->m_pPlayerAnimation = player.m_ActionStart.anims[0];
  // The victim's half comes from slot 2, not slot 1. Begin does not check it for null, while a
  // missing player half refuses the start.
  action->m_pVictimAnimation = player.m_ActionStart.anims[2];
  return action;
}

bool ZVelmorActionCloseCombatStunTarget::Begin() {
  if (!m_pPlayer) return false;
  ZVelmor3& player = *m_pPlayer;
  ZGEOM* geom = GetGeomFromRef(m_rVictim);
  // The kind is tested before the cast below, since the reference may name a geom that is no
  // ZWQ3Actor.
  if (!geom || !geom->IsKindOf<ZWQ3Actor>()) {
    Log("Player: the character to stun is gone or no character of the game; nothing starts\n");
    return false;
  }
  auto& victim = static_cast<ZWQ3Actor&>(*geom);
  if (victim.IsDown() || victim.IsDead()) {
    Log("Player: \"%s\" is down or dead already; he is not stunned\n", victim.GetName());
    return false;
  }
  if (!m_pPlayerAnimation) {
    Log("Player: the stun's animation is missing from his set; nothing starts\n");
    return false;
  }
  auto* lineup = static_cast<ZWQ3MovementKillTargetAnimLineup*>(player.GetKillLineupMovement());
  if (!lineup) {
    Log("Player: he has no kill line-up; the stun does not start\n");
    return false;
  }
  // The line-up belongs to the player and other kills, such as the strangling, set it up too. What
  // this stun relies on is therefore written before StartLineup, or values of an earlier kill
  // would carry over.
  lineup->SetReferenceRotationIdentity();
  lineup->SetTargetOffset(ZVec3{0.0f, 0.0f, kLineupOffset});
  lineup->m_bAlign = false;
  lineup->m_bRun = false;
  // A stun never kills: the line-up's end knocks him out.
  lineup->m_bLethal = false;
  lineup->m_eKillType = kLineupKillType;
  lineup->m_nSecondParam = kLineupSecond;
  lineup->m_vApproach = ZVec3{0.0f, -2.0f, -1.0f};
  // A refusal here leaves m_bLinedUp false, so OnEnd sends the victim nothing.
  if (!lineup->StartLineup(nullptr, &victim, m_pPlayerAnimation, m_pVictimAnimation, kLineupKillType)) return false;
  m_bLinedUp = true;
  m_bStarted = true;
  // In mission 8 a bar fighter is not remembered but another victim is; in other missions the name
  // is not even looked at.
  if (ZProfileData::GetCurrentMission() != kBarFightMission || !stuntarget::IsBarFighter(victim))
    player.m_rLastCloseCombatTarget = m_rVictim;
  return true;
}

bool ZVelmorActionCloseCombatStunTarget::Update() {
  if (m_bStarted) {
    // The line-up becomes the movement in the frame after its start.
    m_bStarted = false;
    return true;
  }
  // Once the movement is no longer the line-up, for whatever reason, the action ends.
  return m_pPlayer->GetMovementModeId() == ZWQ3MovementKillTargetAnimLineup::kMovementId;
}

void ZVelmorActionCloseCombatStunTarget::OnEnd() {
  // Without a line-up the victim was never touched, so he must not be sent into the stunned
  // ambient animation.
  if (!m_bLinedUp) return;
  SendCharacterMessage2351(GetGeomFromRef(m_rVictim), m_pAmbientName);
}

}  // namespace vq
