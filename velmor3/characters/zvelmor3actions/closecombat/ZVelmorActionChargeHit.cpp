/*
 * Holds the data of the charge hits and the behaviour of those weapons that need more than data.
 * MakeChargeHitAction looks the id up in the weapon table and builds the matching class around its
 * row; the base class then asks that object for its hit segment, hit frame and lined-up kill. The
 * overrides either replace values of the row or pass them on with an approach direction of their
 * own. Lined-up kills go through the player's one kill line-up movement, so settings made on it
 * belong to the kill about to start.
 */
#include "velmor3/characters/zvelmor3actions/closecombat/ZVelmorActionChargeHit.h"

#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/geomsextend/actor/ZActor.h"
#include "engine/geomsextend/animation/database/ZAnimDataBase.h"
#include "velmor3/characters/wq3actor/ZWQ3Actor.h"
#include "velmor3/characters/zvelmor3/ZVelmor3.h"
#include "velmor3/characters/zvelmor3movement/ZWQ3MovementKillTargetAnimLineup.h"

namespace vq {

// Checking the knife covers the other weapons too: none of the classes adds a data member, so they
// share one size.
static_assert(sizeof(ZVelmorActionChargeHitKnife) <= ZLnkAction::kMaxActionBytes, "an action pool slot holds it");

namespace chargehit {

// Each id appears in a row of kRows and in a case of MakeChargeHitAction; the two must stay in
// step.
constexpr std::int32_t kKnife = 0x10000010;
constexpr std::int32_t kHedgeCutter = 0x10000011;
constexpr std::int32_t kPickAxe = 0x10000015;
constexpr std::int32_t kFireExtinguisher = 0x10000016;
constexpr std::int32_t kBaseballBat = 0x10000017;
constexpr std::int32_t kPitchfork = 0x10000018;
constexpr std::int32_t kHammer = 0x10000029;
constexpr std::int32_t kStungun = 0x1000002B;
constexpr std::int32_t kScrewdriver = 0x1000002F;
constexpr std::int32_t kShovel = 0x10000040;
constexpr std::int32_t kCaneSword = 0x10000045;

// The rows copy this value while the table is initialised, so it must stay defined above them.
const ZVec3 kUp{0.0f, 1.0f, 0.0f};

// Segments start; end in the player's space (facing -z), radius; hit frame f x scale + offset;
// tighten loop; lined-up kill. The knife's and the pitchfork's segments follow in their
// classes; the rows hold their usual ones.
const ChargeHitWeaponRow kRows[] = {
    {kKnife, "ZVelmorActionChargeHitKnife", {43, 112, -48}, {-56, 157, -59}, 40, 10, 3,
     {"/CloseCombat/UB_TightenKnife", "/FirstPerson/UB_1P_Tighten_Knife"}, nullptr, nullptr, -60, 0, 0, {1, 2, 0.5f}},
    {kHedgeCutter, "ZVelmorActionChargeHitHedgeCutter", {0, 135, -10}, {0, 135, -100}, 10, 10, 3,
     {"/CloseCombat/UB_Tighten_HedgeCutter_Behind", nullptr}, "/CloseCombat/Stab_HedgeCutter_Behind",
     "/Die/HedgeCutter", -70, 7, 3, kUp},
    {kPickAxe, "ZVelmorActionChargeHitPickAxe", {-65, 135, 0}, {40, 100, -100}, 40, 10, 3, {nullptr, nullptr},
     "/CloseCombat/Swing_Pickaxe_Behind", "/Die/Pickaxe", -75, 6, 3, kUp},
    {kFireExtinguisher, "ZVelmorActionChargeHitFireExtinguisher", {60, 110, -20}, {-30, 140, -135}, 40, 5, 11,
     {nullptr, nullptr}, "/CloseCombat/Swing_FireExtinguisher_Behind", "/Die/FireExtinguisher", -100, 7, 3, kUp},
    {kBaseballBat, "ZVelmorActionChargeHitBaseballBat", {-100, 135, 20}, {40, 110, -150}, 40, 4, 6,
     {nullptr, nullptr}, "/CloseCombat/Swing_Bat_Behind", "/Die/BaseballBat", -95, 7, 3, kUp},
    {kPitchfork, "ZVelmorActionChargeHitPitchfork", {-45, 90, -75}, {0, 120, -195}, 15, 10, 3,
     {"/CloseCombat/UB_Tighten_Pitchfork", "/FirstPerson/UB_1P_Tighten_PitchF"}, "/CloseCombat/Stab_Pitchfork_Behind",
     "/Die/Pitchfork", -130, 3, 0, {-2, 0, 1}},
    {kStungun, "ZVelmorActionChargeHitStungun", {-35, 70, 0}, {5, 110, -130}, 15, 10, 3, {nullptr, nullptr},
     "/CloseCombat/Stab_Stungun_Behind", "/Die/StunGun", -87, 0, 0, kUp},
    {kHammer, "ZVelmorActionChargeHitHammer", {-45, 135, 40}, {14, 130, -100}, 40, 10, 3, {nullptr, nullptr},
     "/CloseCombat/Swing_Hammer_Behind", "/Die/Hammer_Behind", -70, 7, 3, kUp},
    {kScrewdriver, "ZVelmorActionChargeHitScrewdriver", {-45, 135, 20}, {-5, 110, -130}, 40, 10, 3,
     {"/CloseCombat/UB_Tighten_Screwdriver_Behind", nullptr}, "/CloseCombat/Stab_Screwdriver_Behind",
     "/Die/Screwdriver", -73, 7, 3, kUp},
    {kShovel, "ZVelmorActionChargeHitShovel", {-90, 125, -20}, {30, 130, -140}, 40, 4, 8, {nullptr, nullptr},
     "/CloseCombat/Swing_Shovel_behind", "/Die/BaseballBat", -140, 7, 3, kUp},
    {kCaneSword, "ZVelmorActionChargeHitCaneSword", {-90, 125, -20}, {30, 130, -140}, 40, 4, 8, {nullptr, nullptr},
     "/CloseCombat/Stab_Sword_Behind", "/Die/Sword", -140, 5, 3, {0, 0, -140}},
};

// Works for each weapon class because all of them inherit the base's constructor from row and
// player.
template <class Action>
ZLnkAction* Make(ZVelmor3& player, const ChargeHitWeaponRow& row) {
  return new Action(row, &player);
}

// The cast is unchecked, so the player's kill line-up movement must be of this class; a null
// movement stays null and callers test for it where they can do without.
ZWQ3MovementKillTargetAnimLineup* LineupOf(ZVelmor3& player) {
  return static_cast<ZWQ3MovementKillTargetAnimLineup*>(player.GetKillLineupMovement());
}

// Applies the geom's world rotation and leaves its position out, as fits a direction. The vector
// comes in by value, so a row's approach is not changed.
ZVec3 TurnedBy(ZGEOM& geom, ZVec3 direction) {
  ZMat3 rotation;
  ZVec3 origin;
  geom.GetBaseGeom()->GetWorldTransform(rotation, origin);
  ZVec3::RotateByMat3(direction, rotation);
  return direction;
}

}  // namespace chargehit

using namespace chargehit;

// The pointer leads into the static table and stays valid for the whole run.
const ChargeHitWeaponRow* FindChargeHitRow(std::int32_t id) {
  for (const ChargeHitWeaponRow& row : kRows)
    if (row.id == id) return &row;
  return nullptr;
}

// A new weapon needs both a row and a case here: without the row the lookup returns null, without
// the case the default does.
ZLnkAction* MakeChargeHitAction(ZVelmor3& player, std::int32_t id) {
  const ChargeHitWeaponRow* row = FindChargeHitRow(id);
  if (!row) return nullptr;
  switch (id) {
    case kKnife: return Make<ZVelmorActionChargeHitKnife>(player, *row);
    case kHedgeCutter: return Make<ZVelmorActionChargeHitHedgeCutter>(player, *row);
    case kPickAxe: return Make<ZVelmorActionChargeHitPickAxe>(player, *row);
    case kFireExtinguisher: return Make<ZVelmorActionChargeHitFireExtinguisher>(player, *row);
    case kBaseballBat: return Make<ZVelmorActionChargeHitBaseballBat>(player, *row);
    case kPitchfork: return Make<ZVelmorActionChargeHitPitchfork>(player, *row);
    case kStungun: return Make<ZVelmorActionChargeHitStungun>(player, *row);
    case kHammer: return Make<ZVelmorActionChargeHitHammer>(player, *row);
    case kScrewdriver: return Make<ZVelmorActionChargeHitScrewdriver>(player, *row);
    case kShovel: return Make<ZVelmorActionChargeHitShovel>(player, *row);
    case kCaneSword: return Make<ZVelmorActionChargeHitCaneSword>(player, *row);
    default: return nullptr;
  }
}

// --- Knife

void ZVelmorActionChargeHitKnife::GetHitSegment(ZVec3& start, ZVec3& end, float& radius) const {
  // The crouched first-person segment takes precedence over the stab toggle. It runs almost level
  // and straight ahead, with a wider radius of 50.
  if (m_pPlayer->IsInFirstPersonCamera() && m_pPlayer->IsCrouched(false)) {
    start = ZVec3{0.0f, 105.0f, -10.0f};
    end = ZVec3{0.0f, 100.0f, -80.0f};
    radius = 50.0f;
  } else if (m_pPlayer->m_iKnifeStabToggle != 0) {
    // The toggled stab crosses from low on one side (x -64, y 81) to high on the other (x 35, y
    // 164). The row's segment runs the opposite way in x, from 43 to -56.
    start = ZVec3{-64.0f, 81.0f, 0.0f};
    end = ZVec3{35.0f, 164.0f, -64.0f};
    radius = 40.0f;
  } else {
    ZVelmorActionCloseCombatHit::GetHitSegment(start, end, radius);
  }
}

// The frame grows with how far along the segment the blow met its target: a fraction of 0.5 gives
// frame 7.5 for the toggled stab and 8 for the other. Only the toggle matters here, not the
// crouched first-person case.
float ZVelmorActionChargeHitKnife::GetHitFrame() const {
  return m_pPlayer->m_iKnifeStabToggle != 0 ? m_fBestFraction * 9.0f + 3.0f : m_fBestFraction * 10.0f + 3.0f;
}

// The animations, offset and pose come from the player's choice instead of the row, whose kill
// animations are null. A victim that is no ZWQ3Actor is refused before anything is touched.
bool ZVelmorActionChargeHitKnife::StartLinedUpKill(ZActor* victim) {
  if (!victim || !victim->IsKindOf<ZWQ3Actor>()) return false;
  const Animation::Header* playerAnim = nullptr;
  const Animation::Header* victimAnim = nullptr;
  float offset = 0.0f;
  std::int32_t pose = 0;
  std::int32_t first = 0;
  std::int32_t second = 0;
  // Fills all six variables by reference; the zeros above stand for a kill without blood.
  m_pPlayer->ChooseKnifeKillAnimations(victim, playerAnim, victimAnim, offset, pose, first, second);
  // Pose 3 comes in from the other side in x; the other poses use the same direction as the
  // knife's row.
  const ZVec3 approach = pose == 3 ? ZVec3{-1.0f, 2.0f, 0.0f} : ZVec3{1.0f, 2.0f, 0.5f};
  // The two parameters are the blood's bone and strength; the kills that leave them 0 draw none.
  if (second > 0)
    if (ZWQ3MovementKillTargetAnimLineup* lineup = LineupOf(*m_pPlayer)) lineup->SetBloodPending(first, second);
  // The blood has been handed to the line-up before this start. If the start is refused, no voice
  // line is added.
  if (!StartLineupWith(victim, playerAnim, victimAnim, offset, pose, second, approach)) return false;
  // The victim's voice line at his animation's key-9 frame.
  float frame = 1.0f;
  if (const ZAnimDataBase* db = ZAnimDataBase::Current(); db && victimAnim) {
    int it = 0;
    // A negative result means the animation has no such event; the line then falls on frame 1, as
    // it does without a database or a victim animation.
    const int found = db->FindEvent(victimAnim->m_EventOffset, 9, &it);
    if (found >= 0) frame = float(found);
  }
  LineupOf(*m_pPlayer)->AddTimedLine(frame, 2, 7);
  return true;
}

// --- Pitchfork

void ZVelmorActionChargeHitPitchfork::GetHitSegment(ZVec3& start, ZVec3& end, float& radius) const {
  // In first person the segment is nearly centred and thin, with radius 10 against the row's 15,
  // and reaches to z = -130 instead of -195.
  if (m_pPlayer->IsInFirstPersonCamera()) {
    start = ZVec3{-10.0f, 110.0f, -50.0f};
    end = ZVec3{10.0f, 120.0f, -130.0f};
    radius = 10.0f;
    return;
  }
  ZVelmorActionCloseCombatHit::GetHitSegment(start, end, radius);
}

bool ZVelmorActionChargeHitPitchfork::StartLinedUpKill(ZActor* victim) {
  if (!victim) return false;
  // The row's approach is given in the victim's space, so it is turned by his rotation before use;
  // the same row fits him whichever way he faces.
  return StartLineupWith(victim, m_pPlayer->FindStarterAnimation(m_Row.killAnim),
                         victim->GetAnimationByName(m_Row.victimAnim), m_Row.killOffset, m_Row.killType,
                         m_Row.killSecond, TurnedBy(*victim, m_Row.approach));
}

// --- Stun gun

bool ZVelmorActionChargeHitStungun::StartLinedUpKill(ZActor* victim) {
  // Victim and line-up are both checked before m_bStun is set, so a call that cannot go on leaves
  // the line-up unmarked.
  ZWQ3MovementKillTargetAnimLineup* lineup = LineupOf(*m_pPlayer);
  if (!victim || !lineup) return false;
  lineup->m_bStun = true;
  // Kill type, second parameter and approach are read back from the line-up, so the row's values
  // for these three have no effect on the stun.
  return StartLineupWith(victim, m_pPlayer->FindStarterAnimation(m_Row.killAnim),
                         victim->GetAnimationByName(m_Row.victimAnim), m_Row.killOffset, lineup->m_eKillType,
                         lineup->m_nSecondParam, lineup->m_vApproach);
}

// --- Cane sword

bool ZVelmorActionChargeHitCaneSword::StartLinedUpKill(ZActor* victim) {
  if (!victim) return false;
  // The row's approach (0, 0, -140) points forward in the player's space. Turned by his rotation
  // and then negated, it points back from where he faces: for an unturned player it becomes (0, 0,
  // 140). Unlike the pitchfork's, it does not depend on how the victim stands.
  ZVec3 approach = TurnedBy(*m_pPlayer, m_Row.approach);
  ZVec3::Scale(approach, -1.0f);
  return StartLineupWith(victim, m_pPlayer->FindStarterAnimation(m_Row.killAnim),
                         victim->GetAnimationByName(m_Row.victimAnim), m_Row.killOffset, m_Row.killType,
                         m_Row.killSecond, approach);
}

}  // namespace vq
