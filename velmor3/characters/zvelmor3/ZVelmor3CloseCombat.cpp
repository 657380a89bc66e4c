// The player's close combat: the charge-hit starters (one per weapon family, with the weapon's
// animation pairs, third person first), the choice of the kill animations a lined-up knife or
// garrote kill plays, the syringe and poison animation names, the space probes around him and
// the close-combat flags.
//
// The knife alternates two stabs (m_iKnifeStabToggle) per player; the knife kills cycle through
// three animations program-wide (s_iKnifeKillCycle), so a second player object does not restart
// the cycle. Neither counter is saved.
#include <cstdint>

#include "common/basic/ZAssert.h"
#include "common/basic/ZLog.h"
#include "engine/geomsbase/services/ZCollisionBase.h"
#include "engine/geomsbase/services/ZCollisionHit.h"
#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/geomsextend/items/ZItemWeapon.h"
#include "engine/zstdlib/text/ZString.h"
#include "velmor3/background/inventory/CInventory.h"
#include "velmor3/characters/wq3actor/ZWQ3Actor.h"
#include "velmor3/characters/zvelmor3/ZVelmor3.h"
#include "velmor3/characters/zvelmor3actions/closecombat/ZVelmorActionCloseCombatHit.h"
#include "velmor3/items/ZWQ3Item.h"
#include "velmor3/items/ZWQ3ItemWeapon.h"

namespace vq {

// Starts charge hits, picks kill animations and measures the free space that choice depends on. An
// item type goes through kItemStarters to a starter, which resolves animations by path and hands
// them to a new action; a player already in an action gets that action's id back instead. The kill
// choosers start no action: they test the victim first, then the room around the player with line
// probes, and fill the caller's out parameters. The counter below indexes three-entry tables
// directly, so it must stay within 0 to 2.
std::int32_t ZVelmor3::s_iKnifeKillCycle = 0;

namespace velmor3closecombat {

// The animations of a charge hit, pairs (third person, first person); a first-person entry of
// null plays the third-person one in that view too. A miss of null swings the strike pair.
struct ChargeHitAnims {
  // Passed to CreateAction, which picks the action that will carry these animations.
  std::int32_t id;
  const char* tighten[2];
  const char* strike[2];
  // One path for both views: FindPair is not used for it, so there is no separate first-person
  // miss.
  const char* miss;
};

constexpr ChargeHitAnims kHedgeCutter = {0x10000011,
                                         {"/CloseCombat/UB_Tighten_HedgeCutter", "/FirstPerson/UB_1P_Tighten_Hedge"},
                                         {"/CloseCombat/Stab_HedgeCutter", "/FirstPerson/UB_1P_Stab_Hedge"},
                                         "/CloseCombat/UB_Miss_HedgeCutter"};
constexpr ChargeHitAnims kPickAxe = {0x10000015,
                                     {"/CloseCombat/UB_Tighten_baseballbat", "/FirstPerson/UB_1P_Tighten_BBat"},
                                     {"/CloseCombat/Swing_Pickaxe", "/FirstPerson/UB_1P_Swing_Pickaxe"},
                                     nullptr};
constexpr ChargeHitAnims kFireExtinguisher = {
    0x10000016,
    {"/CloseCombat/UB_Tighten_FireExtinguisher", "/FirstPerson/UB_1P_Tighten_FireExtinguisher"},
    {"/CloseCombat/Swing_FireExtinguisher", "/FirstPerson/UB_1P_Swing_FireExtinguisher"},
    nullptr};
constexpr ChargeHitAnims kBaseballBat = {0x10000017,
                                         {"/CloseCombat/UB_Tighten_baseballbat", "/FirstPerson/UB_1P_Tighten_BBat"},
                                         {"/CloseCombat/Swing_baseballbat", "/FirstPerson/UB_1P_Swing_BBat"},
                                         nullptr};
constexpr ChargeHitAnims kPitchfork = {0x10000018,
                                       {"/CloseCombat/UB_Tighten_Pitchfork", "/FirstPerson/UB_1P_Tighten_PitchF"},
                                       {"/CloseCombat/Stab_Pitchfork", "/FirstPerson/UB_1P_Stab_PitchF"},
                                       nullptr};
// "Thighten" is the animation's own name.
constexpr ChargeHitAnims kShovel = {0x10000040,
                                    {"/CloseCombat/UB_Thighten_Shovel", "/FirstPerson/UB_1P_Tighten_Shovel"},
                                    {"/CloseCombat/Swing_Shovel", "/FirstPerson/UB_1P_Swing_Shovel"},
                                    nullptr};
// With no first-person paths, both views resolve to the third-person animation. The miss names the
// strike's own path, so it gives the same result as null would.
constexpr ChargeHitAnims kCaneSword = {0x10000045,
                                       {"/CloseCombat/UB_Tighten_Sword", nullptr},
                                       {"/CloseCombat/Swing_Sword", nullptr},
                                       "/CloseCombat/Swing_Sword"};
constexpr ChargeHitAnims kStungun = {0x1000002B,
                                     {"/CloseCombat/UB_Tighten_Stungun", "/FirstPerson/UB_1P_Tighten_Stun"},
                                     {"/CloseCombat/Stab_Stungun", "/FirstPerson/UB_1P_Stab_Stun"},
                                     nullptr};
constexpr ChargeHitAnims kHammer = {0x10000029,
                                    {"/CloseCombat/UB_Tighten_Hammer", "/FirstPerson/UB_1P_Tighten_Hammer"},
                                    {"/CloseCombat/Swing_Hammer", "/FirstPerson/UB_1P_Swing_Hammer"},
                                    nullptr};
// "Scredriver" is the animation's own name.
constexpr ChargeHitAnims kScrewdriver = {
    0x1000002F,
    {"/CloseCombat/UB_Tighten_Scredriver", "/FirstPerson/UB_1P_Tighten_ScrewDriver"},
    {"/CloseCombat/Stab_Screwdriver", "/FirstPerson/UB_1P_Stab_ScrewDriver"},
    nullptr};
// The knife has no ChargeHitAnims row because a row holds a single strike pair, while
// StartKnifeChargeHit switches between two.
constexpr std::int32_t kKnifeId = 0x10000010;

// Item types of the close-combat weapons and their starters.
struct ItemStarter {
  // Unused slots are zero-filled, so 0 can't serve as a real item type here;
  // StartChargeHitForItemType turns it away before searching.
  std::int32_t types[6];
  std::int32_t (ZVelmor3::*start)();
};
// Rows are searched from the top and the first match wins. A type should therefore stand in one
// row only, and a row takes at most six.
constexpr ItemStarter kItemStarters[] = {
    {{37, 313}, &ZVelmor3::StartBaseballBatChargeHit},
    {{39, 314}, &ZVelmor3::StartFireExtinguisherChargeHit},
    {{40, 41, 42, 60, 188, 200}, &ZVelmor3::StartKnifeChargeHit},
    {{46, 318}, &ZVelmor3::StartPickAxeChargeHit},
    {{47}, &ZVelmor3::StartStungunChargeHit},
    {{48}, &ZVelmor3::StartCaneSwordChargeHit},
    {{55, 317}, &ZVelmor3::StartHedgeCutterChargeHit},
    {{56}, &ZVelmor3::StartPitchforkChargeHit},
    {{201, 316}, &ZVelmor3::StartHammerChargeHit},
    {{202, 315}, &ZVelmor3::StartShovelChargeHit},
    {{235, 319}, &ZVelmor3::StartScrewdriverChargeHit},
};

// The same type is also in the knife row of kItemStarters: its charge hit is the knife's, but
// ChooseKnifeKillAnimations gives it hammer animations.
constexpr std::int32_t kItemTypeMeatCleaver = 200;
constexpr std::uint8_t kHostageFlagBit = 0x04;

// The probes: three heights, 25 units out, 100 further; the diagonal starts 17.675 out on both
// axes and runs 141 x 0.707 on each.
constexpr float kProbeHeights[3] = {20.0f, 50.0f, 80.0f};
constexpr float kProbeStart = 25.0f;
// Added to the start, not measured from his origin: a straight probe covers 25 to 125 units out.
constexpr float kProbeLength = 100.0f;
constexpr float kDiagonalStart = 17.675f;
// About 99.7 on each axis, so a diagonal probe ends near 117.4 on both.
constexpr float kDiagonalLength = 141.0f * 0.707f;

const Animation::Header* Find(ZVelmor3& player, const char* path) {
  return path ? player.FindStarterAnimation(path) : nullptr;
}

// A pair of his set; a missing first-person entry is the third-person one.
void FindPair(ZVelmor3& player, const char* const names[2], const Animation::Header* out[2]) {
  // The fall-back covers a null path as well as a path whose lookup finds nothing. If the
  // third-person animation is missing too, both entries stay null.
  out[0] = Find(player, names[0]);
  out[1] = Find(player, names[1]);
  if (!out[1]) out[1] = out[0];
}

// Whether a level line test from his local point `from` to `to` (his frame, facing -z) hits
// anything but himself.
bool LocalSegmentHits(ZVelmor3& player, const ZVec3& from, const ZVec3& to) {
  // The ends arrive in his frame and the line test wants world coordinates, so each is rotated
  // first and moved by his origin after; the other order would rotate the origin as well.
  ZMat3 rotation;
  ZVec3 origin;
  player.GetBaseGeom()->GetWorldTransform(rotation, origin);
  ZVec3 a = from;
  ZVec3 b = to;
  ZVec3::RotateByMat3(a, rotation);
  ZVec3::RotateByMat3(b, rotation);
  ZVec3::Add(a, a, origin);
  ZVec3::Add(b, b, origin);
  ZVec3 delta;
  ZVec3::Sub(delta, b, a);
  ZBaseGeom* own = player.GetBaseGeom();
  // Only the low byte is saved and cleared, the upper flags stay as they are. Without this the
  // probe could meet his own body and report a block in open space.
  const std::uint32_t ownFlags = own->m_Flags & 0xFFu;
  own->m_Flags &= ~0xFFu;  // a record with a clear low flag byte collides with nothing
  ZCollisionHit hit;
  const bool struck = GetCollisionWorld().LineTest(0, a, delta, 1, -1, 1, 1, hit);
  // This must run before any return, or he would stay without collision. The saved bits can simply
  // be OR-ed back because the byte was cleared above.
  own->m_Flags |= ownFlags;
  // A hit counts only when it lies short of the segment's end; a fraction of 1 is treated as free.
  return struck && hit.fraction < 1.0f;
}

// Three probes along the local direction (dx, dz) from `start` out, `length` further.
bool ProbeBlocked(ZVelmor3& player, float sx, float sz, float ex, float ez) {
  // The same segment is tried at 20, 50 and 80 units, and one hit is enough, so a low obstacle
  // blocks as much as a wall. The arguments ex and ez are the far end itself in his frame, such as
  // 125, not a distance from the start.
  for (float height : kProbeHeights)
    if (LocalSegmentHits(player, ZVec3{sx, height, sz}, ZVec3{ex, height, ez})) return true;
  return false;
}

// The victim's name decides, and 0 from WildcardCompare means a match. A null victim or a null
// name counts as no costume.
bool IsCostume(const ZGEOM* victim) {
  const char* name = victim ? victim->GetName() : nullptr;
  return name && WildcardCompare(name, "AssassinCostumeMale*") == 0;
}

// Gives 0 for an empty hand or a weapon of another class, which equals no item type the callers
// compare with. The kind is checked before the cast.
std::int32_t RightHandType(ZVelmor3& player) {
  ZItemWeapon* weapon = player.GetRightHandWeapon();
  return weapon && weapon->IsKindOf<ZWQ3ItemWeapon>() ? static_cast<ZWQ3ItemWeapon*>(weapon)->GetItemType() : 0;
}

}  // namespace velmor3closecombat

using namespace velmor3closecombat;

// The common steps of the starters.
static std::int32_t StartChargeHit(ZVelmor3& player, std::int32_t id, const Animation::Header* const tighten[2],
                                   const Animation::Header* const strike[2], const Animation::Header* const miss[2]) {
  // His hands are cleared before the action is created, so the drops stand even when CreateAction
  // gives nothing.
  player.DropLeftHandItem(0);
  if (player.GetStateFlags() & ZPlayer::kStateDragging) player.ZLNKWHANDS::DropItem(nullptr);
  ZLnkAction* action = player.CreateAction(id);
  if (!action) return 0;
  // An action of another class is still started, just without these animations. They are set
  // before StartAction so that the action has them when it begins.
  if (auto* hit = dynamic_cast<ZVelmorActionCloseCombatHit*>(action)) {
    hit->SetTightenAnimations(tighten[0], tighten[1]);
    hit->SetStrikeAnimations(strike[0], strike[1]);
    hit->SetMissAnimations(miss[0], miss[1]);
  }
  player.StartAction(action);
  // A started hit and a failed creation both return 0. From the starters, a non-zero value means
  // an action was already running and is its id.
  return 0;
}

static std::int32_t StartFromTable(ZVelmor3& player, const ChargeHitAnims& anims) {
  // Tested before anything else, so a busy player drops nothing and keeps his current action.
  if (const std::int32_t running = player.GetCurrentActionId()) return running;
  const Animation::Header* tighten[2];
  const Animation::Header* strike[2];
  FindPair(player, anims.tighten, tighten);
  FindPair(player, anims.strike, strike);
  // Copies the resolved strike pair, so a first-person entry that fell back to third person does
  // so for the miss too.
  const Animation::Header* miss[2] = {strike[0], strike[1]};
  if (anims.miss) miss[0] = miss[1] = Find(player, anims.miss);
  return StartChargeHit(player, anims.id, tighten, strike, miss);
}

// The running test comes before the toggle, so a refused start does not use up a stab. Toggle 0
// plays Stab_02 and leaves 1; the next start plays Stab_01 and leaves 0. The strike pair is passed
// again as the miss pair.
std::int32_t ZVelmor3::StartKnifeChargeHit() {
  if (const std::int32_t running = GetCurrentActionId()) return running;
  static const char* const kTighten[2] = {"/CloseCombat/UB_TightenKnife", "/FirstPerson/UB_1P_Tighten_Knife"};
  static const char* const kStab02[2] = {"/CloseCombat/Stab_02", "/FirstPerson/UB_1P_Slash_Knife_02"};
  static const char* const kStab01[2] = {"/CloseCombat/Stab_01", "/FirstPerson/UB_1P_Slash_Knife_01"};
  const Animation::Header* tighten[2];
  const Animation::Header* strike[2];
  FindPair(*this, kTighten, tighten);
  FindPair(*this, m_iKnifeStabToggle == 0 ? kStab02 : kStab01, strike);
  m_iKnifeStabToggle = m_iKnifeStabToggle == 0 ? 1 : 0;
  return StartChargeHit(*this, kKnifeId, tighten, strike, strike);
}

// These wrappers give the table-driven families the argument-free signature that the member
// pointers in kItemStarters need.
std::int32_t ZVelmor3::StartHedgeCutterChargeHit() { return StartFromTable(*this, kHedgeCutter); }
std::int32_t ZVelmor3::StartPickAxeChargeHit() { return StartFromTable(*this, kPickAxe); }
std::int32_t ZVelmor3::StartFireExtinguisherChargeHit() { return StartFromTable(*this, kFireExtinguisher); }
std::int32_t ZVelmor3::StartBaseballBatChargeHit() { return StartFromTable(*this, kBaseballBat); }
std::int32_t ZVelmor3::StartPitchforkChargeHit() { return StartFromTable(*this, kPitchfork); }
std::int32_t ZVelmor3::StartShovelChargeHit() { return StartFromTable(*this, kShovel); }
std::int32_t ZVelmor3::StartCaneSwordChargeHit() { return StartFromTable(*this, kCaneSword); }
std::int32_t ZVelmor3::StartStungunChargeHit() { return StartFromTable(*this, kStungun); }
std::int32_t ZVelmor3::StartHammerChargeHit() { return StartFromTable(*this, kHammer); }
std::int32_t ZVelmor3::StartScrewdriverChargeHit() { return StartFromTable(*this, kScrewdriver); }

// Type 200, for example, is found in the third row and runs StartKnifeChargeHit. An unknown type
// returns 0, the same value as a hit that started, so the result can't tell the two apart.
std::int32_t ZVelmor3::StartChargeHitForItemType(std::int32_t itemType) {
  // Without this test, 0 would match the zero-filled slots of the first row and start a baseball
  // bat hit.
  if (itemType == 0) return 0;
  for (const ItemStarter& row : kItemStarters)
    for (std::int32_t type : row.types)
      if (type == itemType) return (this->*row.start)();
  return 0;
}

// The order of the tests sets the priority: costume, sitting victim, meat cleaver, then the room
// at his sides. The victim must be a ZWQ3Actor, since it is cast and used without a further check.
// The costume and sitting branches leave `first` and `second` untouched, so the caller's own
// values remain there.
void ZVelmor3::ChooseKnifeKillAnimations(ZGEOM* victim, const Animation::Header*& playerAnim,
                                         const Animation::Header*& victimAnim, float& distance, std::int32_t& pose,
                                         std::int32_t& first, std::int32_t& second) {
  VQ_ASSERT_MSG(victim && victim->IsKindOf<ZWQ3Actor>(), "a knife kill on something that is no character");
  auto* actor = static_cast<ZWQ3Actor*>(victim);
  const char* name = nullptr;
  const char* victimName = nullptr;
  // Defaults for all branches; only the cleaver changes the distance, to -70, and only a sitting
  // victim changes the pose, to 4.
  distance = -60.0f;
  pose = 0;
  if (IsCostume(actor)) {
    name = "/Die/Knife_Costume";
  } else if (IsSitting(actor)) {
    name = "/Die/Knife_Sit";
    pose = 4;
  } else if (RightHandType(*this) == kItemTypeMeatCleaver) {
    name = "/CloseCombat/Swing_Hammer_Behind";
    victimName = "/Die/Hammer_Behind";
    distance = -70.0f;
    first = 7;
    second = 3;
  } else if (!IsBlockedAtSide(false, false) && !IsBlockedAtSide(true, false)) {
    static const char* const kCycle[3] = {"/Die/Knife_01", "/Die/Knife_02", "/Die/Knife_03"};
    static const std::int32_t kFirst[3] = {7, 3, 7};
    static const std::int32_t kSecond[3] = {2, 3, 2};
    // Cycle 1, for example, gives Knife_02 with 3 and 3 and moves the counter to 2; cycle 2 gives
    // Knife_03 with 7 and 2 and wraps to 0. The three tables share this index and must keep equal
    // lengths.
    const std::int32_t cycle = s_iKnifeKillCycle;
    name = kCycle[cycle];
    first = kFirst[cycle];
    second = kSecond[cycle];
    s_iKnifeKillCycle = cycle >= 2 ? 0 : cycle + 1;
  } else {
    // With either side blocked the kill is fixed to Knife_03 and the cycle does not advance. The
    // pair 7 and 2 matches that animation's entry in the tables above.
    name = "/Die/Knife_03";
    first = 7;
    second = 2;
  }
  // Unless a branch named its own, the victim plays the same path as the player. Each side then
  // looks it up for itself.
  if (!victimName) victimName = name;
  playerAnim = FindStarterAnimation(name);
  victimAnim = actor->GetAnimationByName(victimName);
}

// The player's animation comes back resolved, the victim's as a path that the caller still has to
// look up. The path is a string literal, so it stays valid.
const Animation::Header* ZVelmor3::ChooseGarroteKillAnimations(ZGEOM* victim, const char*& victimAnim) {
  const char* name = nullptr;
  if (IsCostume(victim)) {
    name = "/Die/Garotte_Costume";
    // The costume victim uses the knife kill's animation although the player plays a garrote one.
    victimAnim = "/Die/Knife_Costume";
    return FindStarterAnimation(name);
  }
  // The front is probed first, so when both front and back are blocked Garotte_02 is taken.
  // Neither blocked case advances the cycle.
  if (IsBlockedFrontOrBack(false)) {
    name = "/Die/Garotte_02";
  } else if (IsBlockedFrontOrBack(true)) {
    name = "/Die/Garotte_01";
  } else {
    static const char* const kCycle[3] = {"/Die/Garotte_01", "/Die/Garotte_02", "/Die/Garotte_03"};
    name = kCycle[m_iGarroteKillCycle];
    // Only the third step needs the side given by `true`. If it is blocked, Garotte_01 stands in,
    // and the cycle still wraps to 0 as if the third had played.
    if (m_iGarroteKillCycle == 2 && IsBlockedAtSide(true, false)) name = "/Die/Garotte_01";
    m_iGarroteKillCycle = m_iGarroteKillCycle >= 2 ? 0 : m_iGarroteKillCycle + 1;
  }
  victimAnim = name;
  return FindStarterAnimation(name);
}

const char* ZVelmor3::GetSyringeKillAnim(bool quick) { return quick ? "/Die/Syringe_Quick" : "/Die/Syringe"; }

const char* ZVelmor3::GetSyringePostureAnim(std::int32_t posture) {
  // Both seated positions (1 and 2) take the seated animation: the syringe is offered to a
  // victim in either.
  if (posture == 1 || posture == 2) return "/Die/Syringe_Sit";
  // Any position other than 1, 2 or 3 is logged and gives null, so callers must be ready for no
  // animation.
  if (posture == 3) return "/Hero_Generic/Poison_Bed";
  Log("Player: no syringe animation for a victim in body position %d", int(posture));
  return nullptr;
}

// Each limit belongs to the band above it: 50 gives Poison, 110 gives Poison_100 and 130 gives
// Poison_120.
const char* ZVelmor3::GetPoisonAnimByHeight(float height) {
  if (height < 50.0f) return "/Hero_Generic/Poison_Ground";
  if (height < 110.0f) return "/Hero_Generic/Poison";
  if (height < 130.0f) return "/Hero_Generic/Poison_100";
  return "/Hero_Generic/Poison_120";
}

// Probes along his z axis from 25 to 125 units, on the negative side in front and the positive
// side behind.
bool ZVelmor3::IsBlockedFrontOrBack(bool behind) {
  const float sign = behind ? 1.0f : -1.0f;  // he faces -z
  return ProbeBlocked(*this, 0.0f, sign * kProbeStart, 0.0f, sign * (kProbeStart + kProbeLength));
}

// Both points are in his frame, not the world's: they turn and move with him before the test.
bool ZVelmor3::IsLocalSegmentBlocked(const ZVec3& from, const ZVec3& to) { return LocalSegmentHits(*this, from, to); }

// `otherSide` false probes towards +x, true towards -x. The diagonal form also runs forward: for
// the -x side it goes from (-17.675, -17.675) to about (-117.4, -117.4) in x and z.
bool ZVelmor3::IsBlockedAtSide(bool otherSide, bool diagonal) {
  const float side = otherSide ? -1.0f : 1.0f;
  if (!diagonal) return ProbeBlocked(*this, side * kProbeStart, 0.0f, side * (kProbeStart + kProbeLength), 0.0f);
  const float end = kDiagonalStart + kDiagonalLength;
  return ProbeBlocked(*this, side * kDiagonalStart, -kDiagonalStart, side * end, -end);
}

void ZVelmor3::ClearCloseCombatFlags() {
  m_bStrangulating = false;
  m_bInjecting = false;
  m_bPunching = false;
  m_bPushing = false;
  // The victim reference is reset with the flags so that it does not outlast the strangling it
  // belongs to. The human shield hostage is kept separately and is not touched here.
  m_rStrangleVictim = 0;
}

// Trades the weapon in his right hand for its used variant. If no variant is created, it returns
// false with hand and inventory unchanged.
bool ZVelmor3::SwapToUsedWeaponVariant() {
  ZItem* weapon = GetRightHandItem();
  ZItem* used = ZWQ3Item::CreateUsedVariant(weapon);
  if (!used) return false;
  // Both references are taken up front, because the old weapon's is still needed for the inventory
  // message after it has left the hand.
  const ZGEOMREF weaponRef = GetRefFromGeom(weapon), usedRef = GetRefFromGeom(used);
  // The old weapon leaves the hand and is hidden before it is taken out of the inventory; the new
  // one gets its holder before it is attached, and is shown only once it is in place.
  AttachToRightHand(0);
  weapon->SetState(IS_HIDE);
  SendMessageTo(this, RemoveItemFromInventoryMessage(), weaponRef);
  used->SetHolder(GetRefFromGeom(this), m_pBaseGeom->GetParentGroup(), true, true);
  AttachToRightHand(usedRef);
  Log("Player: the weapon in his hand is blood-stained now (%s)", used->GetBaseGeom()->GetDisplayName());
  used->SetState(IS_SHOW);
  // The result is that of this last state change; the swap itself is already done by then.
  return used->SetState(IS_NORMAL);
}

void ZVelmor3::SetHumanShieldHostage(ZGEOM* hostage) {
  // Kept because the member is overwritten next, and a null `hostage` must still clear the bit on
  // the character being let go. Only this one bit is changed, the rest of the flag byte is
  // preserved.
  ZGEOM* previous = m_pHostage;
  m_pHostage = hostage;
  if (hostage && hostage->IsKindOf<ZWQ3Actor>()) static_cast<ZWQ3Actor*>(hostage)->m_nFlagByte |= kHostageFlagBit;
  if (!hostage && previous && previous->IsKindOf<ZWQ3Actor>())
    static_cast<ZWQ3Actor*>(previous)->m_nFlagByte &= std::uint8_t(~kHostageFlagBit);
}

ZGEOM* ZVelmor3::GetCloseCombatCandidate() {
  // Null when he has no aim assist; otherwise its best target, looked up anew on each call.
  return m_pAimAssist ? GetGeomFromRef(m_pAimAssist->GetBestTarget()) : nullptr;
}

}  // namespace vq
