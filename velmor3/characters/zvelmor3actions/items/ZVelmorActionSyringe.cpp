// The player uses a syringe on a person or an object (see the header).
#include "velmor3/characters/zvelmor3actions/items/ZVelmorActionSyringe.h"

#include <algorithm>
#include <string>

#include "common/basic/ZLog.h"
#include "engine/geomsbase/buffers/ZMessagePayload.h"
#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/geomsbase/services/ZSceneServices.h"
#include "engine/geomsextend/actor/ZActor.h"
#include "engine/geomsextend/animation/controller/ActiveAnimation.h"
#include "engine/geomsextend/hands/actions/ZItemActionSupport.h"
#include "engine/geomsextend/items/ZItem.h"
#include "engine/geomsextend/items/ZItemContainer.h"
#include "engine/zstdlib/text/ZMessageId.h"
#include "velmor3/characters/wq3actor/ZWQ3Actor.h"
#include "velmor3/characters/zvelmor3/ZVelmor3.h"
#include "velmor3/characters/zvelmor3actions/ZDamageInfo.h"
#include "velmor3/characters/zvelmor3actions/closecombat/ZVelmorActionStrangulate.h"
#include "velmor3/characters/zvelmor3movement/ZWQ3MovementKillTargetAnimLineup.h"
#include "velmor3/gui/ZOSD.h"
#include "velmor3/items/ZWQ3Item.h"
#include "velmor3/levelcontrol/ZWQ3LevelControl.h"
#include "velmor3/velmor3/ZWQ3GameData.h"

namespace vq {

namespace syringeaction {

// PoisonBody sends this message only when its id is non-zero.
ZMessageId MSG_DAMAGE("MSG_DAMAGE");

// The flags an object taken over by the player carries while he holds it.
constexpr std::uint32_t kTakenOverFlags = 0x44000;
// A body's pelvis channel (the point he reaches down to).
constexpr int kChannelPelvis = 2;
// Body position 4: held in place; no syringe reaches him.
constexpr std::int32_t kBodyHeld = 4;
constexpr std::int32_t kBodyLying = 3;

// Stays null when the player has no such movement, which BeginOnPerson checks before it sets the
// line-up up; StartKill relies on that check. The cast itself is unchecked, so
// GetKillLineupMovement must deliver this type.
ZWQ3MovementKillTargetAnimLineup* LineupOf(ZVelmor3& player) {
  return static_cast<ZWQ3MovementKillTargetAnimLineup*>(player.GetKillLineupMovement());
}

std::string NameOf(ZGEOM& geom) {
  std::string name;
  geom.GetBaseGeom()->GetPathName(name, false);
  return name;
}

}  // namespace syringeaction


// Types without a bit of their own, the heart-attack syringe (52) among them, give 0; DoseObject
// then clears the item's poison bits and sets none.
std::uint32_t ZVelmorActionSyringe::PoisonBitOf(std::int32_t itemType) {
  switch (itemType) {
    case kAnaesthetic: return 0x2u;
    case kLaxative: return 0x4u;
    case kPoison: return 0x1u;
    default: return 0u;
  }
}

// The marks on the player are set here and not in Begin, so they already hold while the action
// waits in the queue. That is why both OnEnd and OnDropped have to take them off.
ZVelmorActionSyringe::ZVelmorActionSyringe(ZVelmor3* player, ZItem* syringe, ZGEOM* victim)
    : ZLnkAction(kActionId), m_eMode(kOnPerson), m_pPlayer(player), m_rSyringe(GetRefFromGeom(syringe)),
      m_rVictim(GetRefFromGeom(victim)) {
  ZMat3::SetIdentity(m_ObjectRotation);
  player->m_bInjecting = true;
  player->m_fInjectingTime = 0.0f;
  player->m_rStrangleVictim = m_rVictim;
  if (ZOSD* hud = CurrentHud()) hud->ShowCrosshair(false);
}

ZVelmorActionSyringe::ZVelmorActionSyringe(ZVelmor3* player, ZItem* syringe, ZGEOM* object, float height)
    : ZLnkAction(kActionId), m_eMode(kOnObject), m_pPlayer(player), m_rSyringe(GetRefFromGeom(syringe)),
      m_rObject(GetRefFromGeom(object)), m_fHeight(height) {
  ZMat3::SetIdentity(m_ObjectRotation);
  // The object's place is taken before BeginOnObject may change its holder, so the reach goes to
  // where it stood when the action was made.
  if (object) object->GetBaseGeom()->GetWorldTransform(m_ObjectRotation, m_vObjectPosition);
  player->m_bInjecting = true;
  player->m_fInjectingTime = 0.0f;
  player->m_rStrangleVictim = 0;
  if (ZOSD* hud = CurrentHud()) hud->ShowCrosshair(false);
}

std::int32_t ZVelmorActionSyringe::GetItemType() const { return ZVelmor3::HandItemType(GetGeomFromRef(m_rSyringe)); }

// The mode is read once to pick the branch; BeginOnPerson may still switch it to kOnBody. The
// clock starts only after the branch has succeeded, and Update measures from there.
bool ZVelmorActionSyringe::Begin() {
  const bool goesOn = m_eMode == kOnObject ? BeginOnObject() : BeginOnPerson();
  if (!goesOn) return false;
  m_tStart = SceneGameTime();
  return true;
}

// Shared by the object and body modes. The animation is looked up before the controls are locked,
// so a missing one leaves nothing to undo.
bool ZVelmorActionSyringe::PlayReach(const char* name, const ZVec3& target) {
  ZVelmor3& player = *m_pPlayer;
  m_pAnim = name ? player.FindStarterAnimation(name) : nullptr;
  if (!m_pAnim) {
    Log("Player: the syringe animation %s is missing; the syringe is not used", name ? name : "(none)");
    return false;
  }
  player.LockControlsForView(false);
  // Tells OnEnd to release both the controls and the forced camera, which is started further down;
  // no return lies between the two.
  m_bLocked = true;
  const float last = float(std::max(m_pAnim->m_nFrames - 1, 0));
  Animation::ActiveAnimation* channel = player.ZLNKOBJ::PlayAnimation(m_pAnim, itemaction::kPlayFlags, 0.0f, last, 1.0f);
  // With 31 frames, last is 30 and the callback falls on frame 25. An animation of fewer than 6
  // frames gets it at frame 0 instead of a negative one.
  itemaction::AddActionCallback(channel, std::max(0.0f, last - kEventBeforeEnd));
  // He turns to the target and stands kReachDistance from it.
  ZMat3 rotation;
  ZVec3 position;
  player.GetBaseGeom()->GetWorldTransform(rotation, position);
  // Height is left out, so he turns about the vertical axis only and stand keeps his own y. When
  // the target is straight above or below him there is no direction to normalise, and he stays as
  // he is.
  ZVec3 direction{target.x - position.x, 0.0f, target.z - position.z};
  const float length = ZVec3::Length(direction);
  if (length > 1e-3f) {
    ZVec3::Scale(direction, 1.0f / length);
    // He faces his -z; a rotation's rows are its z, y and x axes.
    ZMat3 facing;
    // For a player at the origin and a target at z = -100, direction is (0, 0, -1), row0 becomes
    // (0, 0, 1), row2 (1, 0, 0), and he stands at z = -60. row2 is the cross product of row1 and
    // row0, which keeps the axes at right angles.
    facing.row0 = ZVec3{-direction.x, 0.0f, -direction.z};
    facing.row1 = ZVec3{0.0f, 1.0f, 0.0f};
    facing.row2 = ZVec3{facing.row0.z, 0.0f, -facing.row0.x};
    const ZVec3 stand{target.x - direction.x * kReachDistance, position.y, target.z - direction.z * kReachDistance};
    // Without root motion to carry him there the next step places him.
    if (!channel || !player.AdvanceRootMotion(facing, stand, kReachTurnFrames)) player.SetForcedTransform(facing, stand);
  }
  player.BeginForcedConsoleCamera();
  return true;
}

bool ZVelmorActionSyringe::BeginOnObject() {
  ZVelmor3& player = *m_pPlayer;
  ZGEOM* object = GetGeomFromRef(m_rObject);
  if (!object) {
    Log("Player: the object for the syringe is gone; the syringe is not used");
    return false;
  }
  // An item inside a container stays with it. One that lies free or has another kind of holder is
  // handed to the player for the length of the reach; DoseObject recognises this by the holder and
  // reverses it.
  if (object->IsKindOf<ZItem>()) {
    auto* item = static_cast<ZItem*>(object);
    ZGEOM* holder = item->GetHolder();
    if (!holder || !holder->IsKindOf<ZItemContainer>()) {
      item->SetHolder(GetRefFromGeom(&player), nullptr, false, false);
      item->GetBaseGeom()->ChangeFlags(syringeaction::kTakenOverFlags, 0);
    }
  }
  return PlayReach(ZVelmor3::GetPoisonAnimByHeight(m_fHeight), m_vObjectPosition);
}

// Checks run from refusal to commitment: a held person is turned away even when dead, a dead one
// goes to BeginOnBody, and only a living one is told to wait and handed to the line-up.
bool ZVelmorActionSyringe::BeginOnPerson() {
  ZVelmor3& player = *m_pPlayer;
  ZGEOM* geom = GetGeomFromRef(m_rVictim);
  if (!geom || !geom->IsKindOf<ZWQ3Actor>()) {
    Log("Player: the syringe's victim is %s; the syringe is not used", geom ? "no character of the game" : "gone");
    return false;
  }
  auto& victim = *static_cast<ZWQ3Actor*>(geom);
  if (victim.m_eBodyPosition == syringeaction::kBodyHeld) {
    Log("Player: %s is held in place; the syringe is not used", syringeaction::NameOf(victim).c_str());
    return false;
  }
  const std::int32_t type = GetItemType();
  if (victim.IsDead()) return BeginOnBody(victim);

  victim.WaitForAttacker();
  // Only the poison and heart-attack syringes clear this bit; with the anaesthetic and the
  // laxative it stays as it was.
  if (type == kPoison || type == kHeartAttack) victim.m_nKillFlags &= std::uint8_t(~ZWQ3Actor::kKillFlagBit7);
  const bool obstructed = player.IsBlockedFrontOrBack(false) || player.IsBlockedFrontOrBack(true);
  ZWQ3MovementKillTargetAnimLineup* lineup = syringeaction::LineupOf(player);
  if (!lineup) {
    Log("Player: he has no kill line-up; the syringe is not used");
    return false;
  }
  lineup->SetReferenceRotationIdentity();
  lineup->m_bAlign = true;
  lineup->m_bRun = true;
  // Exactly one of the two is set. Only type 51 stuns, so the laxative (53) runs as lethal just
  // like 52 and 54.
  lineup->m_bStun = type == kAnaesthetic;
  lineup->m_bLethal = type != kAnaesthetic;
  switch (victim.m_eBodyPosition) {
    case 0: {
      const char* name = nullptr;
      float offset = kOffset;
      // Either condition selects the quick animation, but only an obstruction in front or behind
      // also changes the stand offset from -68 to -40 and the kind from 0 to 1. A kill that is
      // merely not silent keeps -68 and kind 0.
      if (IsSilentKillBlocked(player, victim) || obstructed) {
        name = ZVelmor3::GetSyringeKillAnim(true);
        if (obstructed) offset = kQuickSideOffset;
      } else if (victim.HasCostumeDeath()) {
        name = "/Die/Syringe_Costume";
      } else {
        name = ZVelmor3::GetSyringeKillAnim(false);
      }
      lineup->SetTargetOffset(ZVec3{0.0f, 0.0f, offset});
      const std::int32_t kind = obstructed ? 1 : 0;
      StartKill(victim, player.FindStarterAnimation(name), victim.GetSyringeDeathAnimation(kind), kind);
      break;
    }
    case 1:
    case 2: {
      // Body position 1 maps to the special pose and 2 to the pinned kind; the same kind picks the
      // victim's death animation, so both halves match.
      const std::int32_t kind = victim.m_eBodyPosition == 1 ? ZWQ3MovementKillTargetAnimLineup::kKillSpecialPose
                                                            : ZWQ3MovementKillTargetAnimLineup::kKillPinned3;
      lineup->SetTargetOffset(ZVec3{0.0f, 0.0f, kSeatedOffset});
      const char* name = ZVelmor3::GetSyringePostureAnim(victim.m_eBodyPosition);
      StartKill(victim, name ? player.FindStarterAnimation(name) : nullptr, victim.GetSyringeDeathAnimation(kind), kind);
      break;
    }
    case syringeaction::kBodyLying: {
      // He stands beside the bed, facing the way the lying victim's frame faces (its -z).
      lineup->SetReferenceRotationIdentity();
      lineup->SetTargetOffset(ZVec3{0.0f, kLyingOffsetY, 0.0f});
      const char* name = ZVelmor3::GetSyringePostureAnim(syringeaction::kBodyLying);
      // No death animation is passed for a lying victim, unlike the other positions. The kind is
      // the one body position 1 uses.
      StartKill(victim, name ? player.FindStarterAnimation(name) : nullptr, nullptr,
                ZWQ3MovementKillTargetAnimLineup::kKillSpecialPose);
      break;
    }
    default:
      Log("Player: %s is in body position %d; the syringe is not used", syringeaction::NameOf(victim).c_str(),
          int(victim.m_eBodyPosition));
      return false;
  }
  return true;
}

// m_pAnim is stored before the line-up is tried, since Update takes its time limit from it. With a
// null animation that limit is 0 and the action ends at its first update.
bool ZVelmorActionSyringe::StartKill(ZWQ3Actor& victim, const Animation::Header* playerAnim,
                                     const Animation::Header* victimAnim, std::int32_t killKind) {
  m_pAnim = playerAnim;
  if (!syringeaction::LineupOf(*m_pPlayer)->StartLineup(GetGeomFromRef(m_rSyringe), &victim, playerAnim, victimAnim, killKind)) {
    Log("Player: the syringe kill on %s does not start", syringeaction::NameOf(victim).c_str());
    return false;
  }
  Log("Player: uses the syringe (item type %d) on %s", int(GetItemType()), syringeaction::NameOf(victim).c_str());
  return true;
}

bool ZVelmorActionSyringe::BeginOnBody(ZWQ3Actor& victim) {
  ZVelmor3& player = *m_pPlayer;
  // Only poison does anything to a body; another syringe is not used on it.
  if (GetItemType() != kPoison) {
    Log("Player: only the poison syringe is used on %s, who is dead; the syringe is not used", syringeaction::NameOf(victim).c_str());
    return false;
  }
  // From here on the callback leads to PoisonBody, and Update goes by the animation's length alone
  // without asking the line-up.
  m_eMode = kOnBody;
  victim.HandleMessage(kMsgInterruptible, 0, nullptr);
  victim.HandleMessage(kMsgHeld, 0, nullptr);
  ZMat3 bone;
  ZVec3 body{0.0f, 0.0f, 0.0f};
  ZMat3::SetIdentity(bone);
  // The bone's position is relative to the victim, so it is rotated into the world first and the
  // origin added after. If the bone can't be read, the zero vector makes the target the victim's
  // origin.
  if (!victim.GetChannelBoneTransform(syringeaction::kChannelPelvis, bone, body)) body = ZVec3{0.0f, 0.0f, 0.0f};
  ZMat3 rotation;
  ZVec3 origin;
  victim.GetBaseGeom()->GetWorldTransform(rotation, origin);
  ZVec3::RotateByMat3(body, rotation);
  ZVec3::Add(body, body, origin);
  ZVec3 playerAt;
  player.GetWorldPosition(playerAt);
  // Picks the reach animation: a pelvis at y = 110 with the player at y = 100 gives 10, and a
  // negative value means the body lies below him.
  m_fHeight = body.y - playerAt.y;
  return PlayReach(ZVelmor3::GetPoisonAnimByHeight(m_fHeight), body);
}

// Game time runs at 1024 ticks a second. An animation of 51 frames lasts 50 x 0.04 = 2.0 s, or
// 2048 ticks. On a person the action ends at that limit or when the line-up stops, whichever comes
// first.
bool ZVelmorActionSyringe::Update() {
  const float seconds = float(SceneGameTime() - m_tStart) / 1024.0f;
  const float length = m_pAnim ? float(m_pAnim->m_nFrames - 1) * kFrameSeconds : 0.0f;
  if (seconds >= length) return false;
  if (m_eMode != kOnPerson) return true;
  ZWQ3MovementKillTargetAnimLineup* lineup = syringeaction::LineupOf(*m_pPlayer);
  return lineup && lineup->IsLineupActive();
}

// Does nothing for a living person, whose kill belongs to the line-up.
bool ZVelmorActionSyringe::OnAnimationEvent() {
  if (m_eMode == kOnObject) DoseObject();
  if (m_eMode == kOnBody) PoisonBody();
  return false;
}

void ZVelmorActionSyringe::DoseObject() {
  ZVelmor3& player = *m_pPlayer;
  ZGEOM* object = GetGeomFromRef(m_rObject);
  if (!object) {
    Log("Player: the object for the syringe is gone; no dose goes in");
    return;
  }
  if (object->IsKindOf<ZItem>()) {
    auto* item = static_cast<ZItem*>(object);
    // Only an item the player still holds is released, with the flags from BeginOnObject cleared
    // again; one that stayed in its container is not touched.
    if (item->GetHolderRef() == GetRefFromGeom(&player)) {
      item->SetHolder(0, nullptr, false, true);
      item->GetBaseGeom()->ChangeFlags(0, syringeaction::kTakenOverFlags);
      item->GetBaseGeom()->SetHidden(false);
    }
  }
  const std::int32_t type = GetItemType();
  if (object->IsKindOf<ZWQ3Item>()) {
    auto* item = static_cast<ZWQ3Item*>(object);
    // Flags of 0x19 with the laxative become 0x10 | 0x4 = 0x14: the low four bits are replaced and
    // the rest kept. An object that is no ZWQ3Item has no such flags, yet the level is still told
    // of the dose.
    item->m_AdditiveFlags = (item->m_AdditiveFlags & ~kPoisonBits) | PoisonBitOf(type);
  }
  Log("Player: the syringe (item type %d) doses %s", int(type), syringeaction::NameOf(*object).c_str());
  if (ZWQ3LevelControl* level = CurrentLevelControl()) {
    level->OnSyringeUsed(object);
    level->OnSyringeTypeUsed(type);
  }
}

// The victim is looked up again because the body may have vanished since Begin. Without a level
// control the damage and the killed message still go out, and only the counting and recording are
// left out.
void ZVelmorActionSyringe::PoisonBody() {
  ZVelmor3& player = *m_pPlayer;
  ZGEOM* geom = GetGeomFromRef(m_rVictim);
  if (!geom || !geom->IsKindOf<ZWQ3Actor>()) {
    Log("Player: the body for the syringe is gone; no dose goes in");
    return;
  }
  auto& victim = *static_cast<ZWQ3Actor*>(geom);
  ZWQ3LevelControl* level = CurrentLevelControl();
  if (level) level->OnSyringeTypeUsed(GetItemType());
  ZDamageInfo damage;
  damage.Init(ZDamageInfo::kKindSyringe, GetRefFromGeom(&player));
  damage.m_rWeapon = m_rSyringe;
  ZMessagePayload<ZDamageInfo> payload(damage);
  if (syringeaction::MSG_DAMAGE.Id()) player.SendMessageTo(&victim, syringeaction::MSG_DAMAGE.Id(), payload.Handle());
  // Set before the killed message, so the victim already names the syringe when it handles that
  // message.
  victim.m_rKilledByItem = m_rSyringe;
  victim.HandleMessage(kMsgKilled, 0, nullptr);
  Log("Player: poisons the body of %s", syringeaction::NameOf(victim).c_str());
  if (level) {
    ++ZWQ3LevelControl::s_nPoisonings;
    level->OnBodyPoisoned(GetRefFromGeom(&victim));
    ZGEOM* item = GetGeomFromRef(m_rSyringe);
    level->RecordPoisoning(item && item->IsKindOf<ZItem>() ? static_cast<ZItem*>(item) : nullptr, &victim);
    ++ZWQ3LevelControl::s_nSyringeKills;
  }
}

// Undoes the constructor's marks in every mode, but the lock and camera only if PlayReach took
// them. The attack time is stamped for persons and bodies; dosing an object doesn't count as an
// attack.
void ZVelmorActionSyringe::OnEnd() {
  ZVelmor3& player = *m_pPlayer;
  player.m_bInjecting = false;
  player.m_fInjectingTime = 0.0f;
  player.m_rStrangleVictim = 0;
  if (m_bLocked) {
    player.EndForcedConsoleCamera();
    player.UnlockControls();
    m_bLocked = false;
  }
  if (m_eMode != kOnObject) player.m_ttLastAttackTime = SceneGameTime();
}

void ZVelmorActionSyringe::OnDropped() {
  ZVelmor3& player = *m_pPlayer;
  player.m_bInjecting = false;
  player.m_fInjectingTime = 0.0f;
  // Another action may have named its own victim while this one was queued, so the reference is
  // cleared only if it is still this one's.
  if (player.m_rStrangleVictim == m_rVictim) player.m_rStrangleVictim = 0;
}

}  // namespace vq
