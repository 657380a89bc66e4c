// The player strangles with the fibre wire (see the header).
#include "velmor3/characters/zvelmor3actions/closecombat/ZVelmorActionStrangulate.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "common/basic/ZLog.h"
#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/geomsbase/services/ZSceneServices.h"
#include "engine/geomsextend/actor/ZActor.h"
#include "engine/geomsextend/items/ZItem.h"
#include "engine/zstdlib/text/ZMessageId.h"
#include "velmor3/characters/wq3actor/ZWQ3Actor.h"
#include "velmor3/characters/zvelmor3/ZVelmor3.h"
#include "velmor3/characters/zvelmor3movement/ZWQ3MovementKillTargetAnimLineup.h"
#include "velmor3/levelcontrol/ZWQ3LevelControl.h"
#include "velmor3/velmor3/ZWQ3GameData.h"

namespace vq {

namespace strangulate {

ZMessageId MSG_ACTIVATEPIANOWIRE("MSG_ACTIVATEPIANOWIRE");
ZMessageId MSG_DEACTIVATEPIANOWIRE("MSG_DEACTIVATEPIANOWIRE");

// The victim's head bone channel, and its height over his origin without a skeleton.
constexpr int kChannelHead = 7;
constexpr float kHeadHeight = 160.0f;
// Actor state 3: beyond any kill.
constexpr std::int8_t kActorState3 = 3;
constexpr float kDegrees = 3.14159265f / 180.0f;

// The cast is unchecked and the result may be null. Release tests it before it reaches StartKill
// or StartQuickKill, which use the pointer without a test of their own.
ZWQ3MovementKillTargetAnimLineup* LineupOf(ZVelmor3& player) {
  return static_cast<ZWQ3MovementKillTargetAnimLineup*>(player.GetKillLineupMovement());
}

std::string NameOf(ZGEOM& geom) {
  std::string name;
  geom.GetBaseGeom()->GetPathName(name, false);
  return name;
}

// The horizontal unit vector of `v`; false when it has no horizontal length.
bool Horizontal(ZVec3 v, ZVec3& out) {
  // Height is dropped first, so a slope or a step between two characters does not change the
  // angles measured from the result.
  v.y = 0.0f;
  const float length = ZVec3::Length(v);
  // Two characters right above each other have no horizontal direction; stopping here also avoids
  // a division by zero.
  if (length <= 1e-4f) return false;
  out = ZVec3{v.x / length, 0.0f, v.z / length};
  return true;
}

}  // namespace strangulate


bool IsSilentKillBlocked(ZVelmor3& player, const ZWQ3Actor& victim) {
  // One set bit of the riding mask is enough.
  return (player.GetStateFlags() & ZVelmorActionStrangulate::kStateRiding) != 0 || victim.m_bOnFlaggedContact;
}

void SendToRightHandItem(ZVelmor3& player, std::uint16_t message) {
  ZItem* item = player.GetRightHandItem();
  if (item && message != 0) player.SendMessageTo(item, message, 0);
}

ZVelmorActionStrangulate::ZVelmorActionStrangulate(ZVelmor3* player, ZItem* wire)
    : ZLnkAction(kActionId), m_pPlayer(player), m_rWire(GetRefFromGeom(wire)) {
  // The player is used at once, so he must not be null. The kill animation found here is a preset
  // that lets Begin test for it; Release picks the one that is really played.
  m_pKillAnim = player->FindStarterAnimation("/Die/Garotte_01");
  m_pTightenAnim = player->FindStarterAnimation("/CloseCombat/UB_TightenGarrot");
  m_pTightenCrouchAnim = player->FindStarterAnimation("/CloseCombat/UB_Tighten_Garrot_Crouch");
  m_pReleaseAnim = m_pTightenAnim;
  player->m_bStrangleTightening = 0;
}

bool ZVelmorActionStrangulate::Begin() {
  if (!m_pTightenAnim || !m_pKillAnim || !m_pReleaseAnim) {
    Log("Player: the garrote animations are missing; the wire is not drawn");
    return false;
  }
  m_tStart = SceneGameTime();
  // Kept as the index of the last frame, since Tighten measures the time from the first frame to
  // the last.
  m_fTightenLength = float(m_pTightenAnim->m_nFrames - 1);
  m_eState = kTightening;
  // Sent after the animation check, so a refused start leaves the item in his hand alone.
  SendToRightHandItem(*m_pPlayer, strangulate::MSG_ACTIVATEPIANOWIRE.Id());
  return true;
}

bool ZVelmorActionStrangulate::Update() {
  // Past the tightening there is nothing left to do per frame; the choice of kill is made once, in
  // Release.
  if (m_eState != kTightening) return m_eState != kGivenUp;
  ZVelmor3& player = *m_pPlayer;
  player.m_bStrangleTightening = 0;
  player.m_bStrangleTightening = 1;
  // Climbing is tested before the button, so a wire held or let go while climbing gives up and
  // never looks for a victim.
  if (player.IsInClimbingMovement()) {
    m_eState = kGivenUp;
    return false;
  }
  if (player.GetButtons() & ZWQ3WeaponsControl::kFireHeld) {
    Tighten();
    return true;
  }
  return Release();
}

void ZVelmorActionStrangulate::Tighten() {
  ZVelmor3& player = *m_pPlayer;
  const Animation::Header* pose =
      player.IsCrouched(false) && m_pTightenCrouchAnim ? m_pTightenCrouchAnim : m_pTightenAnim;
  // Game time runs at 1024 ticks a second. With a 26-frame tighten animation the length is 25 x
  // 0.04 = 1 second, so 768 ticks after the start give phase 0.75. The phase stops at 1, which
  // holds the last pose for as long as the button is down, and a one-frame animation goes straight
  // to 1.
  const float seconds = float(SceneGameTime() - m_tStart) / 1024.0f;
  const float length = m_fTightenLength * kFrameSeconds;
  const float phase = length > 0.0f ? std::min(1.0f, seconds / length) : 1.0f;
  // The crouched pose runs on the same phase, timed by the standing animation, so crouching or
  // rising midway does not restart the pull.
  player.SetPoseFromAnimation(pose, phase, pose->m_fBlendIn * kFrameSeconds, false, ZVelmor3::kHoldPoseBlendFlags);
  if (phase > 0.5f) {
    player.m_bStrangulating = true;
    player.m_rStrangleVictim = m_rVictim;  // none yet: the victim is taken at the release
  }
}

bool ZVelmorActionStrangulate::GiveUp(const char* why) {
  Log("Player: the wire is let go without a kill: %s", why);
  // This state makes OnEnd put the wire away; the false returned is handed on by the callers to
  // end the action.
  m_eState = kGivenUp;
  return false;
}

bool ZVelmorActionStrangulate::GarroteTest(ZWQ3Actor& victim) const {
  if (ZWQ3LevelControl* level = CurrentLevelControl(); level && !level->AllowStrangle(&victim)) return false;
  ZMat3 victimRotation, playerRotation;
  ZVec3 victimAt, playerAt;
  victim.GetBaseGeom()->GetWorldTransform(victimRotation, victimAt);
  m_pPlayer->GetBaseGeom()->GetWorldTransform(playerRotation, playerAt);
  // Characters face their -z; a rotation's row 0 is its z axis.
  ZVec3 facing;
  // The facing is the negated z axis laid flat. A victim without a horizontal facing cannot be
  // judged and is refused.
  if (!strangulate::Horizontal(ZVec3{-victimRotation.row0.x, 0.0f, -victimRotation.row0.z}, facing)) return false;
  ZVec3 toPlayer;
  ZVec3::Sub(toPlayer, playerAt, victimAt);
  ZVec3 toPlayerDir;
  if (!strangulate::Horizontal(toPlayer, toPlayerDir)) return false;
  // The clamp keeps rounding just past 1 or -1 from making acos return NaN.
  const float bearing = std::acos(std::clamp(ZVec3::Dot(facing, toPlayerDir), -1.0f, 1.0f));
  if (bearing < kBehindDegrees * strangulate::kDegrees) return false;
  // The line from the player to the victim against the victim's facing.
  const ZVec3 toVictim{-toPlayerDir.x, 0.0f, -toPlayerDir.z};
  // This angle is 180 degrees less the bearing, so both limits work together: a bearing of 130
  // passes the first test but leaves 50 here and is refused, while 140 leaves 40 and is accepted.
  const float off = std::acos(std::clamp(ZVec3::Dot(facing, toVictim), -1.0f, 1.0f));
  return off <= kFacingDegrees * strangulate::kDegrees;
}

bool ZVelmorActionStrangulate::Release() {
  ZVelmor3& player = *m_pPlayer;
  const EngineTicks now = SceneGameTime();
  player.m_ttLastAttackTime = now;
  m_tRelease = now;
  ZGEOM* candidate = player.GetCloseCombatCandidate();
  if (!candidate) return GiveUp("no one in reach");
  if (!candidate->IsKindOf<ZWQ3Actor>()) return GiveUp("what is in reach is no one to strangle");
  auto& victim = *static_cast<ZWQ3Actor*>(candidate);
  // Stored before the tests below, so GetVictim names a refused candidate too.
  m_rVictim = GetRefFromGeom(&victim);
  ZWQ3LevelControl* level = CurrentLevelControl();
  const bool allowed = !level || level->AllowStrangleVictim(&victim);
  if (victim.IsDead() || victim.GetActorState() == strangulate::kActorState3) return GiveUp("the victim is dead already");
  if (victim.m_nKillFlags & ZWQ3Actor::kKillFlagBeingKilled) return GiveUp("the victim is being killed already");
  if (victim.m_eActorSpecies != 0) return GiveUp("the victim is no human");
  if (!allowed) return GiveUp("the level does not allow it");
  if (!GarroteTest(victim)) return GiveUp("the victim is not in front of him, facing away");

  const bool blocked = IsSilentKillBlocked(player, victim);
  const bool obstructed = player.IsBlockedFrontOrBack(false) || player.IsBlockedFrontOrBack(true);
  victim.m_nKillFlags &= std::uint8_t(~ZWQ3Actor::kKillFlagBit7);
  ZWQ3MovementKillTargetAnimLineup* lineup = strangulate::LineupOf(player);
  if (!lineup) return GiveUp("he has no kill line-up");
  // The line-up is shared with other kills such as the stun, which leaves it non-lethal. These
  // fields must be set before a branch below starts it.
  lineup->SetReferenceRotationIdentity();
  lineup->m_bLethal = true;
  lineup->m_bStun = false;
  lineup->m_bAlign = false;

  // Sitting is decided before the lack of room, so a seated victim takes this branch even where a
  // standing one would get the quick kill.
  if (ZVelmor3::IsSitting(&victim)) {
    m_eState = kSeatedKill;
    lineup->m_bAlign = true;
    // This body position borrows the quick kill's animation and offset and has no victim's half,
    // yet the state stays that of a seated kill.
    if (victim.m_eBodyPosition == 2) {
      m_pVictimAnimName = nullptr;
      lineup->SetTargetOffset(ZVec3{0.0f, 0.0f, kQuickOffset});
      return StartKill(victim, player.FindStarterAnimation("/Die/Garotte_Quick"), nullptr,
                       ZWQ3MovementKillTargetAnimLineup::kKillPinned3);
    }
    m_pVictimAnimName = "/Die/Garotte_Sit";
    lineup->SetTargetOffset(ZVec3{0.0f, 0.0f, kSeatedOffsetY});
    return StartKill(victim, player.FindStarterAnimation("/Die/Garotte_Sit"), victim.GetAnimationByName(m_pVictimAnimName),
                     ZWQ3MovementKillTargetAnimLineup::kKillSpecialPose);
  }
  // The drawn-out garrote is skipped when he rides, when the victim is on flagged ground, or when
  // the way is blocked in front or behind.
  if (blocked || obstructed) return StartQuickKill(victim);

  const char* victimAnimName = nullptr;
  m_pKillAnim = player.ChooseGarroteKillAnimations(&victim, victimAnimName);
  m_pVictimAnimName = victimAnimName;
  m_eState = kGarroteKill;
  lineup->SetTargetOffset(ZVec3{0.0f, 0.0f, kGarroteOffset});
  lineup->m_bRun = false;
  const Animation::Header* victimAnim = victimAnimName ? victim.GetAnimationByName(victimAnimName) : nullptr;
  // If no animation was chosen or the line-up refuses, control falls through to the quick kill,
  // which sets state, offset and animation anew.
  if (m_pKillAnim && lineup->StartLineup(GetGeomFromRef(m_rWire), &victim, m_pKillAnim, victimAnim,
                                         ZWQ3MovementKillTargetAnimLineup::kKillPlain)) {
    player.m_bStrangulating = true;
    player.m_rStrangleVictim = m_rVictim;
    Log("Player: strangles %s from behind", strangulate::NameOf(victim).c_str());
    return false;
  }
  return StartQuickKill(victim);
}

bool ZVelmorActionStrangulate::StartQuickKill(ZWQ3Actor& victim) {
  ZVelmor3& player = *m_pPlayer;
  m_eState = kQuickKill;
  m_pVictimAnimName = nullptr;
  // The victim's head in the player's space.
  ZMat3 bone;
  ZVec3 head{0.0f, strangulate::kHeadHeight, 0.0f};
  ZMat3::SetIdentity(bone);
  // Without a bone the head is put back to the fixed height over the victim's origin.
  if (!victim.GetChannelBoneTransform(strangulate::kChannelHead, bone, head)) head = ZVec3{0.0f, strangulate::kHeadHeight, 0.0f};
  ZMat3 rotation;
  ZVec3 origin;
  victim.GetBaseGeom()->GetWorldTransform(rotation, origin);
  // The head goes from the victim's space to the world by rotation and origin, then into the
  // player's space by taking off his origin and turning back. The order of the two steps matters
  // in both directions.
  ZVec3::RotateByMat3(head, rotation);
  ZVec3::Add(head, head, origin);
  player.GetBaseGeom()->GetWorldTransform(rotation, origin);
  ZVec3::Sub(head, head, origin);
  ZVec3::InvRotateByMat3(head, rotation);
  // With an upright player, a head 160 over the victim's origin is not high on level ground; on a
  // floor 30 higher it comes to 190, over the 180 limit, and takes the high kill.
  const bool high = head.y > kHighHeadHeight;
  strangulate::LineupOf(player)->SetTargetOffset(ZVec3{0.0f, 0.0f, kQuickOffset});
  return StartKill(victim, player.FindStarterAnimation(high ? "/Die/Garotte_Quick_High" : "/Die/Garotte_Quick"), nullptr,
                   high ? ZWQ3MovementKillTargetAnimLineup::kKillPinned2 : ZWQ3MovementKillTargetAnimLineup::kKillPinned3);
}

bool ZVelmorActionStrangulate::StartKill(ZWQ3Actor& victim, const Animation::Header* playerAnim,
                                         const Animation::Header* victimAnim, std::int32_t killKind) {
  ZVelmor3& player = *m_pPlayer;
  ZWQ3MovementKillTargetAnimLineup* lineup = strangulate::LineupOf(player);
  m_pKillAnim = playerAnim;
  // The quick and seated kills let him run into place, unlike the garrote kill.
  lineup->m_bRun = true;
  if (!lineup->StartLineup(GetGeomFromRef(m_rWire), &victim, playerAnim, victimAnim, killKind)) {
    // Nothing holds the victim: the wire goes away as after giving up.
    return GiveUp("the kill animation is missing");
  }
  // Set again here because a quick release, before half the tightening, never set them, and the
  // earlier reference may have been empty.
  player.m_bStrangulating = true;
  player.m_rStrangleVictim = m_rVictim;
  Log("Player: strangles %s (kill kind %d)", strangulate::NameOf(victim).c_str(), int(killKind));
  return false;
}

void ZVelmorActionStrangulate::OnEnd() {
  ZVelmor3& player = *m_pPlayer;
  player.m_bStrangleTightening = 0;
  if (m_eState == kGivenUp) SendToRightHandItem(player, strangulate::MSG_DEACTIVATEPIANOWIRE.Id());
  // After a kill has started the flags stay, as the line-up is still at work when this action
  // ends. A tightening cut off from outside or given up has no kill to follow, so they are
  // cleared.
  if (m_eState == kTightening || m_eState == kGivenUp) player.ClearCloseCombatFlags();
}

}  // namespace vq
