/*
 * Runs the chambering of a weapon as a timed action: Begin fixes a start time and picks an
 * animation, Update poses the character by the game clock, and Finish settles the weapon and
 * reports to the character. The weapon is looked up from the hand at each step, never stored, so
 * losing it simply ends the action. No animation channel is used; progress depends on the stored
 * start time alone, which is why that time is saved with the chosen animation.
 */
#include "engine/geomsextend/hands/actions/ZActionChamberItem.h"

#include "common/basic/ZAssert.h"
#include "common/basic/ZLog.h"
#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/geomsextend/hands/ZLNKWHANDS.h"
#include "engine/geomsextend/hands/actions/ZItemActionSupport.h"
#include "engine/geomsextend/items/ZItemTemplateWeapon.h"
#include "engine/geomsextend/items/ZItemWeapon.h"

namespace vq {

static_assert(sizeof(ZActionChamberItem) <= ZLnkAction::kMaxActionBytes, "an action pool slot holds the action");

ZActionChamberItem::ZActionChamberItem(std::int32_t type, ZLNKWHANDS* character, ZIKHAND* hand,
                                       const Animation::Header* gun, const Animation::Header* rifle,
                                       const Animation::Header* pumpgun, const Animation::Header* shotgun,
                                       const Animation::Header* rocketLauncher, const Animation::Header* grenade)
    : ZLnkAction(type),
      m_pCharacter(character),
      m_pHand(hand),
      m_pAnimChamberGun(gun),
      m_pAnimChamberRifle(rifle),
      m_pAnimChamberPumpgun(pumpgun),
      m_pAnimChamberShotgun(shotgun),
      m_pAnimChamberRPG(rocketLauncher),
      m_pAnimChamberGrenade(grenade) {
  VQ_ASSERT_MSG(character && hand, "ZActionChamberItem: no character or hand");
}

// A weapon without a template counts as WT_OTHER and gets the handgun animation, like any type not
// listed. Machine guns share the rifle's. There is no fallback when the chosen pointer is null;
// Update then chambers at once.
const Animation::Header* ZActionChamberItem::SelectChamberAnimation(const ZItemTemplateWeapon* weapon) const {
  switch (weapon ? weapon->GetWeaponType() : WT_OTHER) {
    case WT_MACHINEGUN:
    case WT_RIFLE:
      return m_pAnimChamberRifle;
    case WT_PUMPGUN:
      return m_pAnimChamberPumpgun;
    case WT_SHOTGUN:
      return m_pAnimChamberShotgun;
    case WT_ROCKETLAUNCHER:
      return m_pAnimChamberRPG;
    case WT_GRENADE:
      return m_pAnimChamberGrenade;
    default:
      return m_pAnimChamberGun;
  }
}

bool ZActionChamberItem::Begin() {
  ZItemWeapon* weapon = itemaction::HandWeapon(m_pHand);
  if (!weapon) {
    Log("Actions: \"%s\" has no weapon in the hand to chamber", m_pCharacter->GetBaseGeom()->GetDisplayName());
    return false;
  }
  // Game ticks run at 1024 per second, so 307 ticks are about 0.2998 s. Begun at tick 10240, the
  // movement starts at 10547 / 1024, about 10.3 s.
  m_fChamberStartTime = float(itemaction::GameTicks() + kStartDelayTicks) / 1024.0f;
  m_pCurrentChamberAnim = SelectChamberAnimation(weapon->GetWeaponTemplate());
  return true;
}

// Without ammunition the trigger is left alone, but the weapon still returns to normal and the
// message still goes out, so a character waiting for it is not left hanging.
void ZActionChamberItem::Finish(ZItemWeapon* weapon) {
  if (weapon->GetAmmoTemplate()) {
    weapon->SetTriggerDown(true);
  } else {
    Log("Actions: \"%s\" has no ammunition to chamber", weapon->GetBaseGeom()->GetDisplayName());
  }
  weapon->SetState(IS_NORMAL);
  itemaction::SendToCharacter(*m_pCharacter, itemaction::MSG_ChamberDone);
}

bool ZActionChamberItem::Update() {
  ZItemWeapon* weapon = itemaction::HandWeapon(m_pHand);
  // The weapon left the hand during the action: it ends here without Finish, so no "ChamberDone"
  // is sent.
  if (!weapon) return false;
  // A single frame gives nothing to play: the round is chambered at once, as without one.
  if (!m_pCurrentChamberAnim || m_pCurrentChamberAnim->m_nFrames <= 1) {
    // The weapon passes through IS_EXTRA2 here as well, so it sees the same order of states as
    // with an animation.
    weapon->SetState(IS_EXTRA2);
    Finish(weapon);
    return false;
  }
  const float now = itemaction::GameSeconds();
  if (now < m_fChamberStartTime) return true;
  weapon->SetState(IS_EXTRA2);
  // N frames span N - 1 intervals, so phase 1 falls on the last frame. With 31 frames, 15 frame
  // times after the start give 15 / 30 = 0.5. The check for a single frame above keeps the divisor
  // from being zero.
  const float phase =
      (now - m_fChamberStartTime) / (float(m_pCurrentChamberAnim->m_nFrames - 1) * itemaction::kSecondsPerFrame);
  // Exactly 1 still shows the last frame; the action finishes at the first update beyond it.
  if (phase > 1.0f) {
    Finish(weapon);
    return false;
  }
  // When the character cannot chamber just now the pose is skipped, but the clock runs on and the
  // action still finishes on time.
  if (m_pCharacter->CanChamberRound(weapon)) {
    m_pCharacter->SetPoseFromAnimation(m_pCurrentChamberAnim, phase,
                                       m_pCurrentChamberAnim->m_fBlendIn * itemaction::kSecondsPerFrame, false,
                                       itemaction::kChamberPoseFlags);
    m_pCharacter->SetAimHold(false);
  }
  return true;
}

bool ZActionChamberItem::IsConsistent() const { return IsConsistentWith("ZActionChamberItem", {14, 15}); }

bool ZActionChamberItem::Serialize(ISerializerStream& stream, bool saving) {
  if (!ZLnkAction::Serialize(stream, saving)) return false;
  ZLNKWHANDS* character = m_pCharacter;
  ZIKHAND* hand = m_pHand;
  // The order here must match kAnimKeys and the assignments at the end, as the three are tied by
  // index alone.
  const Animation::Header* anims[7] = {m_pAnimChamberGun,     m_pAnimChamberRifle, m_pAnimChamberPumpgun,
                                       m_pAnimChamberShotgun, m_pAnimChamberRPG,   m_pAnimChamberGrenade,
                                       m_pCurrentChamberAnim};
  static constexpr const char* kAnimKeys[7] = {"m_pAnimChamberGun",     "m_pAnimChamberRifle",
                                               "m_pAnimChamberPumpgun", "m_pAnimChamberShotgun",
                                               "m_pAnimChamberRPG",     "m_pAnimChamberGrenade",
                                               "m_pCurrentChamberAnim"};
  float start = m_fChamberStartTime;
  // The character comes first because the hand is resolved through it. Values are read into locals
  // and reach the members after every read has succeeded, so a failed load does not leave these
  // fields half changed.
  if (!itemaction::SerializeCharacterRef(stream, "pActor", saving, character) ||
      !SerializeHandRef(stream, saving, *character, hand))
    return false;
  for (int i = 0; i < 7; ++i)
    if (!itemaction::SerializeAnimationRef(stream, kAnimKeys[i], saving, anims[i])) return false;
  // The start Begin would set at the present tick. A running action cannot have a later one, so
  // this is passed along as the limit.
  const float latestStart = float(itemaction::GameTicks() + kStartDelayTicks) / 1024.0f;
  if (!itemaction::SerializeStartTime(stream, "m_fChamberStartTime", start, latestStart)) return false;
  if (!saving) {
    m_pCharacter = character, m_pHand = hand;
    m_pAnimChamberGun = anims[0], m_pAnimChamberRifle = anims[1], m_pAnimChamberPumpgun = anims[2];
    m_pAnimChamberShotgun = anims[3], m_pAnimChamberRPG = anims[4], m_pAnimChamberGrenade = anims[5];
    m_pCurrentChamberAnim = anims[6], m_fChamberStartTime = start;
  }
  return true;
}

}  // namespace vq
