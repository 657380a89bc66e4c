// The player's weapons control (see the header).
#include "velmor3/characters/zvelmor3weaponscontrol/ZWQ3WeaponsControl.h"

#include <cmath>

#include "common/basic/ZAssert.h"
#include "common/basic/ZLog.h"
#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/geomsbase/groups/ZGROUP.h"
#include "engine/geomsbase/kinds/ZCAMERA.h"
#include "engine/geomsbase/services/ZCollisionBase.h"
#include "engine/geomsbase/services/ZSceneServices.h"
#include "engine/geomsextend/items/ZItemTemplateWeapon.h"
#include "engine/geomsextend/items/ZItemWeapon.h"
#include "engine/serializerlib/ISerializerStream.h"
#include "engine/serializerlib/ZSerializeHelpers.h"
#include "velmor3/camera/ZWQ3Camera.h"
#include "velmor3/characters/zvelmor3/ZVelmor3.h"
#include "velmor3/characters/zvelmor3movement/ZWQ3MovementHumanShield.h"
#include "velmor3/characters/zvelmor3movement/ZWQ3MovementIds.h"
#include "velmor3/characters/zvelmor3weaponscontrol/ZWQ3AimTargetFinder.h"
#include "velmor3/gui/ZGui.h"
#include "velmor3/gui/ZOSD.h"
#include "velmor3/items/ZLaserAim.h"
#include "velmor3/characters/wq3actor/ZWQ3Actor.h"
#include "velmor3/items/ZWQ3Item.h"
#include "velmor3/items/ZWQ3ItemWeapon.h"
#include "velmor3/levelcontrol/ZWQ3LevelControl.h"
#include "velmor3/velmor3/ZWQ3GameData.h"

namespace vq {

namespace weaponscontrol {

// Item types the control treats apart.
constexpr std::int32_t kTypeCustomPistol = 2;
// Shares the wide crosshair with kTypeRifleRemington in UpdateCrosshairAndAim.
constexpr std::int32_t kTypeShotGun = 7;
constexpr std::int32_t kTypeBomb = 8;
constexpr std::int32_t kTypeBombRemote = 9;
constexpr std::int32_t kTypeRifleRemington = 26;
constexpr std::int32_t kTypeSniper = 28;
constexpr std::int32_t kTypeFiberWire = 38;
constexpr std::int32_t kTypeSyringeAnaesthetic = 51;
constexpr std::int32_t kTypeSyringePoison = 54;
constexpr float kScopeShotSway = 2.0f;  // the scope sway one shot adds
// A syringe or food is used on what the view meets within this reach, through this line filter;
// on a character the crosshair marks him only this long after the last attack.
constexpr float kSyringeViewReach = 1000.0f;
constexpr std::uint32_t kSyringeViewFilter = 6u;
// One second. It delays only the marking crosshair; the use itself does not wait for it.
constexpr EngineTicks kSyringeAfterAttack = 1024;

// Item actions (the engine's ids) that keep a reload from starting.
constexpr std::int32_t kActPutRight = 6;
constexpr std::int32_t kActDropRight = 10;
constexpr std::int32_t kActSwap = 11;
constexpr std::int32_t kActReloadLeft = 12;
constexpr std::int32_t kActReloadRight = 13;
// StartReload tests the two chamber actions so that it does not start a chambering while one runs.
constexpr std::int32_t kActChamberRight = 14;
constexpr std::int32_t kActChamberLeft = 15;

// Blend times of the arm aim, seconds.
constexpr float kAimBlendSniper = 1.5f;
constexpr float kAimBlendHostage = 0.5f;
constexpr float kAimBlendFire = 0.1f;
constexpr float kAimBlendNoFire = 0.3f;
constexpr float kAimReleaseSeconds = 0.3f;

// A bomb is planted at the aimed point only closer than kBombReach, within 45 degrees of his
// facing (the direction's -z above kBombAheadCos's magnitude) and less than 30 degrees up.
constexpr float kBombReach = 100.0f;
constexpr float kBombAheadCos = -0.707f;
constexpr float kBombAboveSin = 0.5f;

// The aim ray looks this far along the camera's view.
constexpr float kAimRayLength = 10000.0f;
// The muzzle test: collision of the level's walls.
constexpr std::uint32_t kMuzzleFilter = 0x200002u;

// Rows with fewer than six types are padded with zeros, which IsOneOf never matches.
struct TableRow {
  std::int32_t types[6];
  ZWQ3WeaponsControl::ItemUse use;
  EngineTicks afterLastAttack;  // ticks since the last attack the use waits for; 0 none
};

// The close-combat items that act while fire is held and the fire lock is clear.
constexpr TableRow kFiringTable[] = {
    {{37, 313}, ZWQ3WeaponsControl::ItemUse::kChargeHit, 0},              // baseball bat
    {{38}, ZWQ3WeaponsControl::ItemUse::kStrangle, ZWQ3WeaponsControl::kFiberWireTicks},  // fibre wire
    {{39, 314}, ZWQ3WeaponsControl::ItemUse::kChargeHit, 0},              // fire extinguisher
    {{40, 41, 42, 60, 188, 200}, ZWQ3WeaponsControl::ItemUse::kChargeHit, 0},  // knives
    {{46, 318}, ZWQ3WeaponsControl::ItemUse::kChargeHit, 0},              // pick-axe
    {{47}, ZWQ3WeaponsControl::ItemUse::kChargeHit, 0},                   // stun gun
    {{48}, ZWQ3WeaponsControl::ItemUse::kChargeHit, 0},                   // cane sword
    {{55, 317}, ZWQ3WeaponsControl::ItemUse::kChargeHit, 0},              // hedge cutter
    {{56}, ZWQ3WeaponsControl::ItemUse::kChargeHit, 0},                   // pitchfork
    {{57, 59}, ZWQ3WeaponsControl::ItemUse::kSwing, 0},                   // sword, golf club
    {{201, 316}, ZWQ3WeaponsControl::ItemUse::kChargeHit, 0},             // hammer
    {{202, 315}, ZWQ3WeaponsControl::ItemUse::kChargeHit, 0},             // shovel
    {{235, 319}, ZWQ3WeaponsControl::ItemUse::kChargeHit, 0},             // screwdriver
};

// 53 and 312 have no case of their own in MayTakeDose, so they are refused on drinks and food and
// go no further than the character branch of UseSyringeAtView.
constexpr std::int32_t kSyringeAndFoodTypes[] = {51, 52, 53, 54, 115, 312};

// Type 0 is refused even where the list holds a 0: it is both the padding of kFiringTable and what
// ItemTypeOf returns for no game weapon.
bool IsOneOf(std::int32_t type, const std::int32_t* types, int count) {
  for (int i = 0; i < count; ++i)
    if (types[i] == type && type != 0) return true;
  return false;
}

// Gives 0 for a null weapon or one that is no ZWQ3ItemWeapon, so callers can compare types without
// testing for either first.
std::int32_t ItemTypeOf(const ZItemWeapon* weapon) {
  return weapon && weapon->IsKindOf<ZWQ3ItemWeapon>() ? static_cast<const ZWQ3ItemWeapon*>(weapon)->GetItemType() : 0;
}

// Decided by the template's first ammunition slot, not by the rounds carried: an empty gun still
// uses ammunition. A null weapon or a missing template gives false, which lets AllowsReload call
// the weapon's methods after it.
bool UsesAmmunition(const ZItemWeapon* weapon) {
  const ZItemTemplateWeapon* templ = weapon ? weapon->GetWeaponTemplate() : nullptr;
  return templ && templ->GetAmmoTemplate(0) != nullptr;
}

// A weapon can be reloaded when it takes ammunition into a clip.
bool AllowsReload(const ZItemWeapon* weapon) { return UsesAmmunition(weapon) && weapon->GetClipCapacity() > 0; }

bool HasScope(const ZItemWeapon* weapon) {
  const ZItemTemplateWeapon* templ = weapon ? weapon->GetWeaponTemplate() : nullptr;
  return templ && templ->IsKindOf<ZWQ3ItemTemplateWeapon>() && static_cast<const ZWQ3ItemTemplateWeapon*>(templ)->m_bHasScope;
}

// 0 stands for no weapon, no template or a template of another kind.
std::int32_t HoldClassOf(const ZItemWeapon* weapon) {
  const ZItemTemplateWeapon* templ = weapon ? weapon->GetWeaponTemplate() : nullptr;
  return templ && templ->IsKindOf<ZWQ3ItemTemplateWeapon>() ? static_cast<const ZWQ3ItemTemplateWeapon*>(templ)->m_lHoldClass
                                                               : 0;
}

// Only a weapon in IS_ACTIVATE is set back to normal; one in another state keeps it, and null is
// accepted, so both hands can be passed unchecked.
void StopFiringState(ZItemWeapon* weapon) {
  if (weapon && weapon->GetState() == IS_ACTIVATE) weapon->SetState(IS_NORMAL);
}

// A game action (not an item action) runs.
bool IsBusyWithGameAction(const ZVelmor3& player) { return player.GetCurrentActionId() >= 0x10000000; }

// Uses whose starters are not part of the game yet are logged once each.
void ReportUnbuiltUse(ZWQ3WeaponsControl::ItemUse use) {
  // The flags are static, so a use is logged once for the whole run, not once per control. The
  // index test keeps a use numbered 8 or higher out of the array.
  static bool s_reported[8] = {};
  const auto index = std::size_t(use);
  if (index < 8 && !s_reported[index]) {
    s_reported[index] = true;
    Log("Weapons control: the player has no starter for item use %d yet; the item does nothing", int(index));
  }
}

}  // namespace weaponscontrol

using namespace weaponscontrol;

// The ray searches static and dynamic geoms in the same step and never swaps them, so each miss
// counts and the fourth in a row resets it.
ZWQ3WeaponsControl::ZWQ3WeaponsControl() : m_pAimRay(std::make_unique<ZWQ3AimRay>(true, true, false)) {
  if (ZSceneServices* scene = FindSceneServices())
    m_nInventoryListMessage = scene->RegisterMessageName("MSG_GETINVENTORYLISTPTR");
}

ZWQ3WeaponsControl::~ZWQ3WeaponsControl() = default;

// The player is borrowed, and most methods use him without a null test, so this has to run before
// the first frame call.
void ZWQ3WeaponsControl::Init(ZVelmor3* player) { m_pPlayer = player; }

EngineTicks ZWQ3WeaponsControl::Now() const {
  return SceneGameTime();
}

// --- Persistence

void ZWQ3WeaponsControl::Load(ISerializerStream* stream) {
  // Only channel 1 carries this state; on another channel the members stay as they are. The keys
  // and their order match Save, and a change to one side needs the same change in the other.
  if (stream->Channel() != 1) return;
  float seconds = 0.0f;
  SerializeKeyedFloat(*stream, "m_ttLastAttackTime", seconds);
  // Stored as seconds and turned back into ticks of 1/1024 s: 2.5 becomes 2560. A value that is
  // not finite becomes 0, which the control reads as no attack to hold the aim for.
  m_ttLastAttackTime = std::isfinite(seconds) ? EngineTicks(std::lround(double(seconds) * 1024.0)) : 0;
  SerializeKeyedBool(*stream, "m_bFireLock", m_bFireLock);
  SerializeKeyedBool(*stream, "m_bFireTargetCallBackWait", m_bFireTargetCallBackWait);
  SerializeKeyedBool(*stream, "m_bHumanShieldAimModeActive", m_bHumanShieldAimModeActive);
  SerializeKeyedBool(*stream, "m_bDualActionEnabled", m_bDualActionEnabled);
  SerializeKeyedInt(*stream, "m_iNumberOfAmmoClips", m_iNumberOfAmmoClips);
  SerializeKeyedInt(*stream, "m_iProjectilesInMagazine", m_iProjectilesInMagazine);
  SerializeKeyedInt(*stream, "m_iPrevProjectilesInMagazine", m_iPrevProjectilesInMagazine);
  SerializeKeyedInt(*stream, "m_iNrAmmoProjectiles", m_iNrAmmoProjectiles);
  std::int32_t target = 0;
  SerializeKeyedInt(*stream, "m_pAimLastTarget", target);
  // A saved ref that no longer resolves to a geom is dropped here, so the member does not start
  // out pointing at nothing.
  m_pAimLastTarget = GetGeomFromRef(ZGEOMREF(target)) ? ZGEOMREF(target) : 0;
  SerializeKeyedFloat(*stream, "m_fTargetDistance", m_fTargetDistance);
  // A non-finite distance would spread through any arithmetic done with it, so it is replaced by
  // 0.
  if (!std::isfinite(m_fTargetDistance)) m_fTargetDistance = 0.0f;
}

void ZWQ3WeaponsControl::Save(ISerializerStream* stream) {
  if (stream->Channel() != 1) return;
  // The inverse of Load's conversion: 2560 ticks are written as 2.5. Being a float, a very long
  // game time loses its finest ticks.
  float seconds = float(m_ttLastAttackTime) / 1024.0f;
  SerializeKeyedFloat(*stream, "m_ttLastAttackTime", seconds);
  SerializeKeyedBool(*stream, "m_bFireLock", m_bFireLock);
  SerializeKeyedBool(*stream, "m_bFireTargetCallBackWait", m_bFireTargetCallBackWait);
  SerializeKeyedBool(*stream, "m_bHumanShieldAimModeActive", m_bHumanShieldAimModeActive);
  SerializeKeyedBool(*stream, "m_bDualActionEnabled", m_bDualActionEnabled);
  SerializeKeyedInt(*stream, "m_iNumberOfAmmoClips", m_iNumberOfAmmoClips);
  SerializeKeyedInt(*stream, "m_iProjectilesInMagazine", m_iProjectilesInMagazine);
  SerializeKeyedInt(*stream, "m_iPrevProjectilesInMagazine", m_iPrevProjectilesInMagazine);
  SerializeKeyedInt(*stream, "m_iNrAmmoProjectiles", m_iNrAmmoProjectiles);
  std::int32_t target = std::int32_t(m_pAimLastTarget);
  SerializeKeyedInt(*stream, "m_pAimLastTarget", target);
  SerializeKeyedFloat(*stream, "m_fTargetDistance", m_fTargetDistance);
}

// --- The frame

void ZWQ3WeaponsControl::UpdateAim() {
  // The ray goes first, because UpdateAimLastTarget reads the aimed geom this step leaves behind.
  UpdateAimRay();
  UpdateAimLastTarget();
}

void ZWQ3WeaponsControl::UpdateFiring() { m_pPlayer->UpdateFireReadiness(); }

// Rebuilds the button bits from the player's fire flags and last frame's bits, then handles the
// reload key. It must run once a frame: a second call would turn this frame's held bit into last
// frame's and lose the press edge.
void ZWQ3WeaponsControl::ReadButtons() {
  ZVelmor3& player = *m_pPlayer;
  if (!m_bButtonsEnabled) {
    m_bReloadPending = false;
    // Disabling ends a held fire without a release edge. If the button is still down when buttons
    // are enabled again, it counts as a new press, because the held bit is gone.
    m_nButtons &= std::uint8_t(~(kFireHeld | kFire2Held | kFireHeldLast | kFireReleased | kFirePressed));
    return;
  }
  const std::uint8_t old = m_nButtons;
  // Without control of the player both buttons read as up, so losing control while fire is held
  // produces a normal release.
  const bool input = player.m_bActive && player.AreControlsEnabled();
  std::uint8_t b = 0;
  if (old & kFireHeld) b |= kFireHeldLast;
  if (old & kFire2Held) b |= kFire2HeldLast;
  if (input && (player.m_nFireFlags & ZWQ3InputControl::kFire)) b |= kFireHeld;
  if (input && (player.m_nFireFlags & ZWQ3InputControl::kFireSecondary)) b |= kFire2Held;
  // The edges compare two frames. Up then down gives held and pressed; down twice gives held and
  // held-last with no edge; down then up gives held-last and released.
  if ((b & kFireHeld) && !(old & kFireHeld)) b |= kFirePressed;
  if ((b & kFire2Held) && !(b & kFire2HeldLast)) b |= kFire2Pressed;
  if ((b & kFireHeldLast) && !(b & kFireHeld)) b |= kFireReleased;
  if ((b & kFire2HeldLast) && !(b & kFire2Held)) b |= kFire2Released;
  m_nButtons = b;

  // The manual reload. It obeys the same CanReloadNow as the automatic one in Update, and needs
  // the player to have control.
  if (!CanReloadNow() || !input || !(player.m_nFireFlags & ZWQ3InputControl::kReload)) return;
  ZItemWeapon* weapon = player.GetRightHandWeapon();
  // A full clip is not reloaded. The comparison is made in 64 bits so that rounds and capacity
  // keep their values whatever their own integer types. The reload is forced because the clip need
  // not be empty.
  if (weapon && AllowsReload(weapon) && std::int64_t(weapon->GetRoundsInClip()) < weapon->GetClipCapacity())
    StartReload(weapon, true);
}

// Blocks weapons while the player menu is open and in movement modes 10 to 15 and 17 to 23; mode
// 16 is in neither range. Missing game data or a missing GUI does not block.
bool ZWQ3WeaponsControl::IsWeaponsModeBlocked() const {
  const ZVelmor3& player = *m_pPlayer;
  const ZWQ3GameData* data = ZWQ3GameData::Get();
  if (data && data->m_pGui && data->m_pGui->m_bPlayerMenuOpen) return true;
  const std::int32_t mode = player.GetMovementModeId();
  return (mode >= 10 && mode <= 15) || (mode >= 17 && mode <= 23);
}

bool ZWQ3WeaponsControl::IsAimBlockedByView() const {
  const ZVelmor3& player = *m_pPlayer;
  if (player.m_nStanceFlags & kStanceNoAim) return true;
  // Without a camera the mode counts as WQ3CAM_NONE, so only the stance flag can block the aim
  // then.
  const std::int32_t camera = player.m_pCamera ? player.m_pCamera->GetCurrentMode() : WQ3CAM_NONE;
  return camera == WQ3CAM_PEEKHOLE || camera == WQ3CAM_BINOCULARS;
}

// The common gate of the reload key and the automatic reload. The three item actions are asked for
// one by one, and then any current action at all refuses too.
bool ZWQ3WeaponsControl::CanReloadNow() {
  ZVelmor3& player = *m_pPlayer;
  if (player.IsActionActive(kActSwap) || player.IsActionActive(kActDropRight) || player.IsActionActive(kActPutRight))
    return false;
  if (player.GetCurrentActionId() != 0) return false;
  return !IsWeaponsModeBlocked() && !IsAimBlockedByView();
}

// Runs in each frame that finds the weapons mode blocked. That works because the aim is released
// only while he is aiming and the weapon's state is changed only while it is firing.
void ZWQ3WeaponsControl::DisallowWeapons() {
  StopAimIfAiming();
  StopFiringState(m_pPlayer->GetRightHandWeapon());
  SetCrosshair(kCrosshairNone);
}

void ZWQ3WeaponsControl::SetCrosshair(std::int32_t type) {
  // Remembered even when there is no HUD to show it.
  m_nCrosshair = type;
  if (ZOSD* hud = CurrentHud()) hud->SetCrosshairType(type);
}

// The order matters. Blocked modes end the frame first, then items with a use of their own get
// their turn, and only what they leave goes on to the automatic reload, the crosshair and aim, and
// the scope. ReadButtons and UpdateAim feed it, since it works from the button bits and the aim
// ray's result.
void ZWQ3WeaponsControl::Update() {
  ZVelmor3& player = *m_pPlayer;
  m_bShieldAim = m_bHumanShieldAimModeActive;
  if (IsWeaponsModeBlocked()) {
    DisallowWeapons();
    return;
  }
  // Unlike a blocked mode, this leaves the aim, the firing state and the crosshair as they are.
  if (IsAimBlockedByView()) return;
  ZItem* item = player.GetRightHandItem();
  if (!item || !item->IsKindOf<ZItemWeapon>()) return;  // the human shield by hand is the starters' own
  auto* weapon = static_cast<ZItemWeapon*>(item);
  const EngineTicks now = Now();

  // Grab items and an empty weapon would take a human shield here; the human-shield start
  // belongs to the player's starters, so they go on as any other item.
  const std::int32_t type = ItemTypeOf(weapon);
  // kHandled ends the frame here as well, even though nothing was used; only kNone lets the item
  // go on as an ordinary weapon, such as a bomb held towards a door.
  if (UseByItemType(weapon, type) != ItemUse::kNone) {
    UpdateAmmoDisplay(weapon);
    return;
  }
  // Not forced, so StartReload refills only an empty clip; with rounds left it may chamber one
  // instead.
  if (CanReloadNow() && AllowsReload(weapon)) {
    StartReload(weapon, false);
    m_bReloadPending = false;
  }
  // A reload started just above can already count as an action here, so the current action is
  // asked for again rather than remembered.
  if (player.GetCurrentActionId() != 0)
    StopAimIfAiming();
  else
    UpdateCrosshairAndAim(weapon);

  // The wait for the aim callback ends by itself after kCallbackWaitTicks, so a callback that
  // never comes cannot hold it for good.
  if (now - m_ttLastAttackTime >= kCallbackWaitTicks) m_bFireTargetCallBackWait = false;
  const bool controller = ZWQ3InputControl::IsGameControllerMode();
  // With a game controller the secondary button does not toggle the scope here.
  if ((m_nButtons & kFire2Pressed) && !controller && HasScope(weapon)) ToggleScope();
  UpdateAmmoDisplay(weapon);
}

// Picks the crosshair first, then the aim. Held fire shoots; after release the gun stays up for
// kAimHoldTicks from the last attack; once that has run out, first person or the shield's aim mode
// keeps it raised without firing.
void ZWQ3WeaponsControl::UpdateCrosshairAndAim(ZItemWeapon* weapon) {
  ZVelmor3& player = *m_pPlayer;
  const EngineTicks now = Now();
  // The muzzle test runs only while he aims; a lowered weapon is never shown as blocked.
  const bool blocked = player.IsAiming() && !CanShootFromHere();
  bool hidden = blocked;
  const bool firstPerson = player.m_pCamera && player.m_pCamera->GetCurrentMode() == WQ3CAM_FIRSTPERSON;
  if (HasLaserOutsideScope(weapon)) {
    // The laser's dot takes the crosshair's place wherever it is seen.
    if (ZLaserAim* laser = player.FindLaserAim()) laser->SetBlocked(blocked);
    // With a laser the crosshair also goes in first person, with a hostage and while aiming.
    hidden = hidden || firstPerson || player.m_pHostage || player.IsAiming();
  }
  // During a game action the crosshair keeps its last type.
  if (CurrentHud() && !IsBusyWithGameAction(player)) {
    std::int32_t crosshair = kCrosshairNone;
    if (!hidden) {
      const bool target = player.m_bAimAssistActive && player.m_pAimAssist && player.m_pAimAssist->GetBestTarget() != 0;
      const std::int32_t type = ItemTypeOf(weapon);
      const bool wide = type == kTypeShotGun || type == kTypeRifleRemington;
      // In spite of its name, kCrosshairBlocked is the wide crosshair with no target. A blocked
      // muzzle shows kCrosshairNone, through hidden.
      crosshair = target ? (wide ? kCrosshairWideTarget : kCrosshairTarget) : (wide ? kCrosshairBlocked : kCrosshairFree);
    }
    SetCrosshair(crosshair);
  }
  // With a hostage the gun may be raised only in the shield's aim mode.
  const bool hostageOnly = player.m_pHostage && !m_bHumanShieldAimModeActive;
  // Held fire is tested first, so it wins over the timed hold below. An item without ammunition
  // has nothing to hold up and lets its aim go as soon as fire is released.
  if (m_nButtons & kFireHeld) {
    AimAndFire(weapon);
  } else if (!UsesAmmunition(weapon)) {
    StopAimIfAiming();
  } else if (m_ttLastAttackTime != 0) {
    // The trigger is up, so both guns leave their firing state at once although the aim itself is
    // held longer.
    StopFiringState(player.GetRightHandWeapon());
    StopFiringState(player.GetLeftHandWeapon());
    if (hostageOnly) {
      StopAimIfAiming();
    } else if (now - m_ttLastAttackTime < kAimHoldTicks) {
      // Repeated in each frame of the hold, so the arm follows the crosshair as the view turns.
      AimAtPoint(weapon, GetAimPoint(weapon), false);
    } else {
      StopAimIfAiming();
      // Back to 0, which means no attack. From the next frame on, this branch is skipped and the
      // first-person and hostage branches below can run.
      m_ttLastAttackTime = 0;
    }
  } else if ((firstPerson || m_bHumanShieldAimModeActive) && player.GetCurrentActionId() == 0) {
    StopFiringState(weapon);
    AimAtPoint(weapon, GetAimPoint(weapon), false);
  } else if (player.m_pHostage) {
    StopAimIfAiming();
  }
}

// Decays both hands' weapons; an empty hand or a weapon of another kind is skipped.
void ZWQ3WeaponsControl::DecayRecoil() {
  for (ZItemWeapon* weapon : {m_pPlayer->GetRightHandWeapon(), m_pPlayer->GetLeftHandWeapon()})
    if (weapon && weapon->IsKindOf<ZWQ3ItemWeapon>()) static_cast<ZWQ3ItemWeapon*>(weapon)->DecayRecoil();
}

// Adds the kicks of both hands to the turn the caller passes in, without replacing it. Two pistols
// kicking 0.5 sideways with factorH 2 add 0.5 * 2 twice, 2.0 in all.
void ZWQ3WeaponsControl::AddRecoilToTurn(ZVec2& turn, float factorH, float factorV) {
  if (!m_pPlayer || (m_pPlayer->m_nStanceFlags & kStanceNoWeapons)) return;
  for (ZItemWeapon* weapon : {m_pPlayer->GetRightHandWeapon(), m_pPlayer->GetLeftHandWeapon()}) {
    if (!weapon || !weapon->IsKindOf<ZWQ3ItemWeapon>()) continue;
    const ZVec2 kick = static_cast<ZWQ3ItemWeapon*>(weapon)->GetRecoilKick();
    turn.x += kick.x * factorH;
    turn.y += kick.y * factorV;
  }
}

// Lays the segment along the camera's view and takes one step of the ray. Without a camera nothing
// moves, and the last hit point and aimed geom stay.
void ZWQ3WeaponsControl::UpdateAimRay() {
  ZVelmor3& player = *m_pPlayer;
  ZCAMERA* camera = player.m_pCamera ? player.m_pCamera->GetOwnerGeom() : nullptr;
  if (!camera) return;
  ZMat3 rotation;
  ZVec3 start;
  camera->GetWorldTransform(rotation, start);
  ZVec3 ahead;
  ZMat3::RotateVec(ahead, ZVec3{0.0f, 0.0f, kAimRayLength}, rotation);
  ZVec3 end;
  ZVec3::Add(end, start, ahead);
  // Through the scope the ray starts at the camera itself.
  if (player.m_pCamera->GetCurrentMode() != WQ3CAM_SCOPE) {
    // Start level with the player's eye, so nothing between the camera and him is aimed at.
    ZMat3 eyeRotation;
    ZVec3 eye, toEye;
    player.GetViewTransform(eyeRotation, eye);
    ZVec3::Sub(toEye, eye, start);
    ZVec3 step = ahead;
    // ahead is kAimRayLength long, so this makes the step exactly as long as the way from camera
    // to eye: with the eye 300 away, 300 / 10000 of it moves the start 300 along the view. The end
    // is already set and does not move.
    ZVec3::Scale(step, ZVec3::Length(toEye) / kAimRayLength);
    ZVec3::Add(start, start, step);
  }
  m_pAimRay->SetSegment(start, end);
  // Player and hostage both stand close to the start of the ray and would be hit before anything
  // he looks at.
  ZBaseGeom* records[2] = {player.GetBaseGeom(), player.m_pHostage ? player.m_pHostage->GetBaseGeom() : nullptr};
  std::uint32_t flags[2] = {};
  for (int i = 0; i < 2; ++i)
    if (records[i]) {
      // Saved for each record on its own, since the two can have different bits set. They are
      // restored right after the ray's step; only that step may run in between.
      flags[i] = records[i]->m_Flags & 0xFFu;
      records[i]->m_Flags &= ~0xFFu;
    }
  m_pAimRay->Update(Now());
  for (int i = 0; i < 2; ++i)
    if (records[i]) records[i]->m_Flags |= flags[i];
}

// Follows the aimed geom only while the player aims, but forgets the target in any state once the
// ray has dropped it. As the ray keeps its geom through three misses, a short gap does not clear
// it.
void ZWQ3WeaponsControl::UpdateAimLastTarget() {
  const ZGEOMREF aimed = m_pAimRay->GetAimedGeom();
  if (aimed == 0) {
    m_pAimLastTarget = 0;
    return;
  }
  if (m_pPlayer->IsAiming() && aimed != m_pAimLastTarget) m_pAimLastTarget = aimed;
}

// --- Firing and aiming

bool ZWQ3WeaponsControl::IsFiring() const {
  // Tells whether the trigger is held with a weapon in the right hand, not whether a shot has left
  // it.
  return m_pPlayer && m_pPlayer->GetRightHandWeapon() != nullptr && (m_nButtons & kFireHeld) != 0;
}

// Sets the release bit even if fire was not held. As the held bit is cleared, a trigger that is
// still down reads as a fresh press at the next ReadButtons.
void ZWQ3WeaponsControl::StopFiring() {
  StopFiringState(m_pPlayer->GetRightHandWeapon());
  StopFiringState(m_pPlayer->GetLeftHandWeapon());
  m_nButtons = std::uint8_t((m_nButtons & ~(kFireHeld | kFireHeldLast | kFirePressed)) | kFireReleased);
}

// The flag is cleared in any case, but the player is asked to lower his arm only while he really
// aims, so this can be called in every frame.
void ZWQ3WeaponsControl::StopAimIfAiming() {
  m_bAiming = false;
  if (m_pPlayer->IsAiming()) m_pPlayer->StopAim(kAimReleaseSeconds, nullptr);
}

// Clears the way for a shot, then passes the aim point to AimAtPoint with fire set. A body being
// dragged is let go first.
void ZWQ3WeaponsControl::AimAndFire(ZItemWeapon* weapon) {
  VQ_ASSERT_MSG(weapon && weapon->IsKindOf<ZWQ3ItemWeapon>(), "ZWQ3WeaponsControl::AimAndFire: not a game weapon");
  if (!weapon) return;
  ZVelmor3& player = *m_pPlayer;
  const std::int32_t holdClass = HoldClassOf(weapon);
  if (player.GetMovementModeId() == 17 && holdClass == 2) return;
  if (player.GetDraggedBody() != 0) player.EndDrag(nullptr);
  // Hold class 2 needs the left hand free: whatever it holds is put down in front of him, except a
  // custom pistol.
  if (holdClass == 2) {
    ZItem* left = player.GetLeftHandItem();
    if (left && !(left->IsKindOf<ZWQ3ItemWeapon>() && ItemTypeOf(static_cast<ZItemWeapon*>(left)) == kTypeCustomPistol)) {
      // Detached first, so the item is out of the hand before it gets its new place.
      player.DetachLeftHandItem();
      player.PlaceItemInFront(left, false, 0);
    }
  }
  // Comes after the steps above, so with a hostage the drag still ends and the left hand is still
  // emptied although no shot follows.
  if (player.m_pHostage && !m_bHumanShieldAimModeActive) return;
  AimAtPoint(weapon, GetAimPoint(weapon), true);
}

// Turns the world point into the player's own frame, which StartAimAtPoint takes. With fire clear
// the arm is only raised; with fire set the attack is timed and a callback goes along with the
// aim.
void ZWQ3WeaponsControl::AimAtPoint(ZItemWeapon* weapon, const ZVec3& point, bool fire) {
  ZVelmor3& player = *m_pPlayer;
  ZMat3 rotation;
  ZVec3 origin, local;
  player.GetBaseGeom()->GetWorldTransform(rotation, origin);
  ZVec3::Sub(local, point, origin);
  ZMat3::InvRotateVec(local, local, rotation);
  if (!fire) {
    m_bAiming = false;
    player.StartAimAtPoint(&local, kAimBlendNoFire, nullptr);
    return;
  }
  // The shot flies at the point aimed at (the left gun of a pair takes the right one's).
  if (weapon) weapon->SetShotOffset(point);
  // Set with each firing aim; Update lets it go again once kCallbackWaitTicks have passed.
  m_bFireTargetCallBackWait = true;
  m_bAiming = true;
  const EngineTicks now = Now();
  // 0 is kept for no attack, so an attack at tick 0 is stored as tick 1.
  m_ttLastAttackTime = now != 0 ? now : 1;
  // The sniper rifle is tested first, so it takes 1.5 seconds even with a hostage, where other
  // weapons take 0.5.
  const float blend = ItemTypeOf(weapon) == kTypeSniper ? kAimBlendSniper
                      : player.m_pHostage                ? kAimBlendHostage
                                                         : kAimBlendFire;
  player.StartAimAtPoint(&local, blend, &ZIKTargetOwner::OnAimTargetThunk);
}

// The auto-aim's target comes first, then the laser's dot, then the aim ray's hit point, which
// always exists. A best target whose ref no longer resolves falls through to the next choice.
ZVec3 ZWQ3WeaponsControl::GetAimPoint(ZItemWeapon* weapon) {
  ZVelmor3& player = *m_pPlayer;
  if (player.m_bAimAssistActive && player.m_pAimAssist)
    if (ZGEOM* target = GetGeomFromRef(player.m_pAimAssist->GetBestTarget())) return GetGeomAimPoint(target);
  if (ZVec3 dot; GetLaserPoint(weapon, dot)) return dot;
  return m_pAimRay->GetHitPoint();
}

// If the aim ray already rests on the geom, its hit point is used, so the shot goes where the
// crosshair is and not to a fixed spot. Otherwise it is the aim bone, without the drop SightPoint
// applies, or the centre of the box.
ZVec3 ZWQ3WeaponsControl::GetGeomAimPoint(ZGEOM* geom) {
  if (GetRefFromGeom(geom) == m_pAimRay->GetAimedGeom()) return m_pAimRay->GetHitPoint();
  if (geom->IsKindOf<ZIKLNKOBJ>())
    return ZLNKWHANDS::GetAimPoint(geom, ZWQ3AimTargetFinder::kAimBoneChannel, ZVec3{0.0f, 0.0f, 0.0f});
  ZBaseGeom* record = geom->GetBaseGeom();
  ZVec3 centre = record->GetCenter();
  record->LocalToWorldPoint(centre);
  return centre;
}

// Tests the line from the player's head to the muzzle, so a gun that reaches through a wall he
// stands against cannot shoot. The scope view skips the test, and no weapon gives false.
bool ZWQ3WeaponsControl::CanShootFromHere() {
  ZVelmor3& player = *m_pPlayer;
  if (player.m_pCamera && player.m_pCamera->GetCurrentMode() == WQ3CAM_SCOPE) return true;
  ZItemWeapon* weapon = player.GetRightHandWeapon();
  if (!weapon) return false;
  ZMat3 rotation;
  ZVec3 head, muzzle, delta;
  player.GetViewTransform(rotation, head);
  weapon->GetMuzzleWorldPosition(muzzle);
  ZVec3::Sub(delta, muzzle, head);
  ZBaseGeom* own = player.GetBaseGeom();
  // His own body lies on that line, so his low eight flag bits are cleared for the test and put
  // back before the result is used.
  const std::uint32_t ownFlags = own->m_Flags & 0xFFu;
  own->m_Flags &= ~0xFFu;
  ZCollisionHit hit;
  const bool struck = GetCollisionWorld().LineTest(0, head, delta, 1, int(kMuzzleFilter), 1, 1, hit);
  own->m_Flags |= ownFlags;
  return !struck;
}

// The level hears of each shot and recoil follows each one; the sway, the overlay's jolt and the
// bullet camera belong to shots through the scope.
void ZWQ3WeaponsControl::OnShotFired(ZItemWeapon* weapon) {
  ZVelmor3& player = *m_pPlayer;
  // A shot through the scope shakes the view and jolts the overlay.
  const bool scoped = player.m_pCamera && player.m_pCamera->GetCurrentMode() == WQ3CAM_SCOPE;
  if (scoped) {
    player.m_pCamera->AddScopeSway(kScopeShotSway);
    player.m_pCamera->KickOverlay();
  }
  ZWQ3GameData* data = ZWQ3GameData::Get();
  ZWQ3LevelControl* level = data ? data->m_pLevelControl : nullptr;
  // Told before it is asked about the bullet camera below, so its answer can take this shot into
  // account.
  if (level) level->OnPlayerShotFired(weapon);
  // The level may have the camera ride the shot's bullet.
  if (scoped && level && weapon && weapon->IsKindOf<ZWQ3ItemWeapon>() && level->FollowShotWithBulletCamera(weapon)) {
    // The level may agree while the weapon has no projectile to follow; then the camera stays
    // where it is.
    if (ZGEOM* bullet = static_cast<ZWQ3ItemWeapon*>(weapon)->GetLastProjectile()) {
      Log("Player: the bullet camera follows his shot");
      player.m_pCamera->FollowBullet(bullet);
    }
  }
  // Outside all the conditions above: a shot without the scope or without a level kicks too.
  player.KickRecoil();
}

// --- Reloading and ammunition

void ZWQ3WeaponsControl::StartReload(ZItemWeapon* weapon, bool force) {
  // Three outcomes: a real reload, a chambering when no reload is wanted or possible, or nothing.
  // force stands for a reload asked for with rounds still in the clip; without it only an empty
  // clip is refilled.
  ZVelmor3& player = *m_pPlayer;
  // A caller may pass null for whatever weapon the right hand holds.
  if (!weapon) {
    ZItem* right = player.GetRightHandItem();
    if (!right || !right->IsKindOf<ZItemWeapon>()) return;
    weapon = static_cast<ZItemWeapon*>(right);
  }
  const bool empty = weapon->GetRoundsInClip() == 0;
  const bool wanted = force || empty;
  // CountSpareClips also refreshes m_iNrAmmoProjectiles, even when no reload follows.
  const bool possible = CountSpareClips(weapon) > 0 || ZItemWeapon::IsInfiniteAmmo();
  if (!wanted || !possible) {
    // A weapon that is no game weapon counts as chambered and is left alone. The magazine count is
    // the one UpdateAmmoDisplay last stored, so an empty gun is not chambered.
    const bool chambered = !weapon->IsKindOf<ZWQ3ItemWeapon>() || static_cast<ZWQ3ItemWeapon*>(weapon)->IsChambered();
    if (!chambered && m_iProjectilesInMagazine != 0 && !player.IsActionActive(kActChamberRight) &&
        !player.IsActionActive(kActChamberLeft))
      player.StartChamber(weapon);
    return;
  }
  // With a pair either hand may be the one reloading, so both actions are checked before another
  // reload starts.
  if (player.IsActionActive(kActReloadLeft) || player.IsActionActive(kActReloadRight)) return;
  // With a hostage the human-shield walk reloads: it lowers the weapon first and asks for the
  // reload itself (forced) once the weapon is down.
  if (player.GetMovementModeId() == wq3movement::kHumanShield) {
    auto* shield = static_cast<ZWQ3MovementHumanShield*>(player.GetHumanShieldMovement());
    // The first call only has the movement begin its reload and returns; a call made while its
    // status is kReloading goes on to the reload below.
    if (shield->GetStatus() != ZWQ3MovementHumanShield::kReloading) {
      shield->BeginReload();
      return;
    }
  } else if (player.m_pHostage && !force) {
    return;
  }
  // Must use the count taken at the top: StartReload on the player may change the rounds in the
  // clip.
  if (empty) m_bReloadFromEmpty = true;
  player.StartReload(weapon);  // the player reloads both halves of a pistol pair
  UpdateAmmoDisplay(weapon);
}

// A part of a clip counts as one when it is all there is, otherwise only full clips count. With a
// capacity of 12, 5 rounds give 1, 30 give 2 and 0 gives 0.
std::int32_t ZWQ3WeaponsControl::CountSpareClips(ZItemWeapon* weapon) {
  m_iNrAmmoProjectiles = weapon ? m_pPlayer->CountAmmoForWeapon(weapon) : 0;
  const std::int32_t rounds = m_iNrAmmoProjectiles;
  // Also the way out for a null weapon, whose rounds are 0; the capacity is read only after it.
  if (rounds <= 0) return 0;
  const std::int32_t capacity = weapon->GetClipCapacity();
  if (capacity <= 0) return 1;  // a template without a clip size: whatever is carried is one clip
  if (rounds < capacity) return 1;
  return rounds / capacity;
}

// Refreshes the stored counts and the HUD, for the right hand's weapon only; another weapon, or
// one without ammunition, leaves both as they were.
void ZWQ3WeaponsControl::UpdateAmmoDisplay(ZItemWeapon* weapon) {
  ZVelmor3& player = *m_pPlayer;
  if (!weapon || weapon != player.GetRightHandWeapon() || !UsesAmmunition(weapon)) return;
  // Must be copied before the new count is stored, or both would be the same.
  m_iPrevProjectilesInMagazine = m_iProjectilesInMagazine;
  std::int64_t rounds = weapon->GetRoundsInClip();
  if (player.IsDualWieldingPistols())
    if (ZItemWeapon* left = player.GetLeftHandWeapon()) rounds += left->GetRoundsInClip();
  // The two clips are added in 64 bits and capped, so the sum cannot wrap into a negative number.
  m_iProjectilesInMagazine = std::int32_t(std::min<std::int64_t>(rounds, 0x7FFFFFFF));
  // Despite the member's name this is the figure CountSpareClips treats as rounds, not a number of
  // clips.
  m_iNumberOfAmmoClips = ZItemWeapon::IsInfiniteAmmo() ? kUnlimitedClips : player.CountAmmoForWeapon(weapon);
  if (ZOSD* hud = CurrentHud()) hud->SetAmmo(m_iProjectilesInMagazine, m_iNumberOfAmmoClips);
}

// --- Special items

ZWQ3WeaponsControl::ItemUse ZWQ3WeaponsControl::UseByItemType(ZItemWeapon* weapon, std::int32_t itemType) {
  // Sorts the item by type into one use, then starts that use. kNone means the item is an ordinary
  // weapon; kHandled means it is treated apart but does nothing this frame. The laser beams are
  // refreshed first, so that happens for ordinary weapons too.
  UpdateLaserBeams(weapon);
  ZVelmor3& player = *m_pPlayer;
  const EngineTicks now = Now();
  const bool fires = (m_nButtons & kFireHeld) && !m_bFireLock;
  const EngineTicks since = now - m_ttLastAttackTime;
  ItemUse use = ItemUse::kNone;
  if (itemType == kTypeBomb) {
    use = UseBombAtAim();
  } else if (itemType == kTypeBombRemote) {
    // The remote needs a fresh press, not a held button, and kAimHoldTicks since the last attack.
    use = (m_nButtons & kFirePressed) && !m_bFireLock && since >= kAimHoldTicks ? ItemUse::kDetonate : ItemUse::kHandled;
  } else if (IsOneOf(itemType, kSyringeAndFoodTypes, int(std::size(kSyringeAndFoodTypes)))) {
    ZWQ3LevelControl* level = CurrentLevelControl();
    // Nothing while he injects or a game action runs. Without a level there is no count to ask,
    // and the use is allowed.
    if (!player.m_bInjecting && !IsBusyWithGameAction(player) && (!level || level->GetSyringeCount(itemType) != 0))
      UseSyringeAtView(weapon, itemType, fires, since);
    use = ItemUse::kHandled;
  } else {
    for (const TableRow& row : kFiringTable) {
      if (!IsOneOf(itemType, row.types, 6)) continue;
      // A listed item never goes on as a gun: with fire up, locked or too soon after the last
      // attack it is still kHandled. Only the fibre wire's row has a wait.
      use = fires && since >= row.afterLastAttack ? row.use : ItemUse::kHandled;
      break;
    }
  }
  if (use == ItemUse::kChargeHit)
    player.StartChargeHitForItemType(itemType);  // refused while the blow (or another action) runs
  else if (use == ItemUse::kStrangle)
    player.StartStrangleOrInject(weapon, nullptr);  // the victim is taken when the wire is let go
  else if (use == ItemUse::kDetonate)
    player.DetonateBomb();  // nothing while an action runs
  else if (use == ItemUse::kPlantBomb)
    player.PlaceBombAtAim(weapon);  // nothing while an action runs
  else if (use != ItemUse::kNone && use != ItemUse::kHandled)
    ReportUnbuiltUse(use);
  // The use is returned even if the starter refused it, so the caller ends the frame either way.
  return use;
}

// Decides what a held bomb does at the aimed point and shows it by the crosshair. Planting needs a
// fresh press as well as reach; UseByItemType does the planting.
ZWQ3WeaponsControl::ItemUse ZWQ3WeaponsControl::UseBombAtAim() {
  ZGEOM* aimed = GetGeomFromRef(m_pAimRay->GetAimedGeom());
  // Nothing under the crosshair, or something that moves: the bomb would not stay put.
  if (!aimed || aimed->GetBaseGeom()->IsDynamicOrOwned()) return ItemUse::kHandled;
  // Doors, windows and animated geoms take no bomb; the bomb goes on as any other weapon.
  ZGROUP* parent = aimed->GetBaseGeom()->GetParentGroup();
  // A multiple door is marked on the parent group, the others on the geom itself, so the parent
  // has to be looked at too, if there is one.
  if (aimed->GetEventByName("MatPosAnim") || aimed->GetEventByName("SingleDoor") ||
      (parent && parent->GetEventByName("MultiDoor")) || aimed->GetEventByName("WindowNormal"))
    return ItemUse::kNone;
  ZMat3 rotation;
  ZVec3 origin, toPlayer;
  m_pPlayer->GetBaseGeom()->GetWorldTransform(rotation, origin);
  const ZVec3& hit = m_pAimRay->GetHitPoint();
  ZVec3::Sub(toPlayer, origin, hit);
  // The normal and the way from the surface to the player must point to the same side; at 0 or
  // below he stands behind the surface or edge-on to it.
  if (ZVec3::Dot(m_pAimRay->GetHitNormal(), toPlayer) <= 0.0f) return ItemUse::kNone;  // the far side of it
  // Within reach: close, in front of him and not above his chest.
  ZVec3 local;
  ZVec3::Sub(local, hit, origin);
  ZMat3::InvRotateVec(local, local, rotation);
  const float distance = ZVec3::Length(local);
  bool reach = false;
  // The lower bound keeps the division below from dividing by zero.
  if (distance < kBombReach && distance > 0.0f) {
    ZVec3::Scale(local, 1.0f / distance);
    // A hit at local (0, 30, -60) scales to about (0, 0.45, -0.89) and is in reach. One at (0, 60,
    // -60) gives y 0.71 and is too high, although its z passes.
    reach = local.z < kBombAheadCos && local.y < kBombAboveSin;  // he faces his -z
  }
  SetCrosshair(reach ? kCrosshairTarget : kCrosshairFree);
  return reach && (m_nButtons & kFirePressed) ? ItemUse::kPlantBomb : ItemUse::kHandled;
}

// Whether a drink or food may still take this dose. Poison shuts out the three doses below that
// look at the flags. An item that is only sedated still takes poison, but refuses the anaesthetic
// and type 115.
bool ZWQ3WeaponsControl::MayTakeDose(const ZWQ3Item& item, std::int32_t itemType) {
  const std::uint32_t flags = item.m_AdditiveFlags;
  constexpr std::uint32_t kPoisoned = 0x1u, kSedated = 0x2u, kAphrodisiac = 0x8u;
  switch (itemType) {
    case 52: return true;
    case kTypeSyringePoison: return !(flags & kPoisoned);
    case kTypeSyringeAnaesthetic: return !(flags & (kPoisoned | kSedated));
    case 115: return !(flags & (kAphrodisiac | kPoisoned | kSedated));
    default: return false;
  }
}

void ZWQ3WeaponsControl::UseSyringeAtView(ZItemWeapon* weapon, std::int32_t itemType, bool fires, EngineTicks since) {
  ZVelmor3& player = *m_pPlayer;
  // Set before the search, so every early return below leaves the plain crosshair and only a
  // usable target changes it.
  SetCrosshair(kCrosshairFree);
  ZCAMERA* camera = player.m_pCamera ? player.m_pCamera->GetOwnerGeom() : nullptr;
  if (!camera) return;
  ZMat3 rotation;
  ZVec3 start, delta;
  camera->GetWorldTransform(rotation, start);
  ZMat3::RotateVec(delta, ZVec3{0.0f, 0.0f, kSyringeViewReach}, rotation);
  // The view passes through the player in the follow view: his own collision is off for the
  // test, as for the muzzle's.
  ZBaseGeom* own = player.GetBaseGeom();
  // Cleared for this one test and restored before the result is looked at, so the returns below
  // cannot leave him without the bits.
  const std::uint32_t ownFlags = own->m_Flags & 0xFFu;
  own->m_Flags &= ~0xFFu;
  ZCollisionHit hit;
  const bool struck = GetCollisionWorld().LineTest(0, start, delta, 1, int(kSyringeViewFilter), 1, 1, hit);
  own->m_Flags |= ownFlags;
  if (!struck || !hit.record) return;
  // Up from what was struck to the first drink, food or character it belongs to.
  for (ZGEOM* geom = hit.record->GetGeom(); geom; geom = geom->GetBaseGeom()->GetParentGroup()) {
    if (geom->IsKindOf<ZWQ3Item>()) {
      auto* item = static_cast<ZWQ3Item*>(geom);
      float height = 0.0f;
      // The first item met settles it: if it is refused, the search ends and does not climb to a
      // parent. height is filled in by the reach test and handed to the action.
      if (!MayTakeDose(*item, itemType) || !player.IsItemWithinReach(item, height)) return;
      SetCrosshair(kCrosshairTarget);
      if (fires) player.StartSyringeAction(weapon, item, height);
      return;
    }
    if (geom->IsKindOf<ZWQ3Actor>()) {
      auto* actor = static_cast<ZWQ3Actor*>(geom);
      // The view alone is not enough: the character must also be the one the player has in front
      // of him.
      if (GetRefFromGeom(actor) != player.m_rActorInFront || m_bFireLock || !player.CanUseItemOnActor(actor, weapon))
        return;
      // Right after an attack the use can already start although the crosshair does not mark him
      // yet.
      if (since >= kSyringeAfterAttack) SetCrosshair(kCrosshairTarget);
      if (fires) player.StartStrangleOrInject(weapon, actor);
      return;
    }
  }
}

// --- Scope and view

void ZWQ3WeaponsControl::EnterScope() {
  // Gets the player ready before the view changes: he drops a dragged body, stops firing, and puts
  // away what the left hand holds. Without a camera nothing is touched.
  ZVelmor3& player = *m_pPlayer;
  if (!player.m_pCamera) return;
  if (player.GetDraggedBody() != 0) player.EndDrag(nullptr);
  if (IsFiring()) StopFiring();
  // Pushed, not set, so that ToggleScope can pop it again.
  player.m_pCamera->PushCameraMode(WQ3CAM_SCOPE);
  ZItemWeapon* right = player.GetRightHandWeapon();
  // The second pistol of a pair has its own way of being put away. Another left-hand item is put
  // away only if he carries no dual weapons and the right hand holds no custom pistol.
  if (player.IsDualWieldingPistols()) {
    if (ZItem* left = player.GetLeftHandItem()) player.PutAwayDualSecond(left, true);
  } else if (!player.HasDualWeapons() && ItemTypeOf(right) != kTypeCustomPistol && player.GetLeftHandItem()) {
    player.PutAwayLeft(false, false);
  }
}

// Leaving the scope works in any movement mode; entering it needs movement mode 3.
void ZWQ3WeaponsControl::ToggleScope() {
  ZVelmor3& player = *m_pPlayer;
  if (!player.m_pCamera) return;
  if (player.m_pCamera->GetCurrentMode() == WQ3CAM_SCOPE) {
    // Firing stops before the view changes, so a held trigger does not carry on into the view
    // below the scope.
    StopFiring();
    player.m_pCamera->PopCameraMode(WQ3CAM_SCOPE);
  } else if (player.GetMovementModeId() == 3) {
    EnterScope();
  }
}

// Steps from follow to first person to scope and back to follow. Where first person is not
// allowed, follow goes straight to the scope. Unlike ToggleScope it does not ask for a movement
// mode.
void ZWQ3WeaponsControl::CycleCameraView() {
  ZVelmor3& player = *m_pPlayer;
  if (!player.m_pCamera) return;
  switch (player.m_pCamera->GetCurrentMode()) {
    case WQ3CAM_FOLLOW:
      if (player.CanToggleFirstPerson())
        player.m_pCamera->SetCameraMode(WQ3CAM_FIRSTPERSON);
      else
        EnterScope();
      break;
    case WQ3CAM_FIRSTPERSON:
      EnterScope();
      break;
    case WQ3CAM_SCOPE:
      if (IsFiring()) StopFiring();
      // Set outright rather than popped, so the cycle ends in the follow view even if the scope
      // was entered from first person.
      player.m_pCamera->SetCameraMode(WQ3CAM_FOLLOW);
      break;
    // Other camera modes are not part of the cycle and stay as they are.
    default:
      break;
  }
}

}  // namespace vq
