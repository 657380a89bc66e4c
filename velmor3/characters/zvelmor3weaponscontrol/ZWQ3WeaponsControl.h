// ZWQ3WeaponsControl: the player's weapons control, the third mixin of the player character.
// It turns the fire, second-fire and reload buttons into weapon use: aiming the arms at the
// point under the crosshair and firing, reloading, the ammunition display, the crosshair type,
// the scope view and the close-combat and special items by their item type. It owns the aim
// ray (the point and geom under the crosshair).
//
// A frame, from the player's update: UpdateAim (the aim ray and the last target) before he
// moves; UpdateFiring after: ReadButtons, Update and DecayRecoil, skipped while his interaction
// is blocked or his stance bit kStanceNoWeapons is set; then the fire lock is released once fire
// is no longer held (unless a right-hand item is held while an action runs and the arms aim).
//
// Rules:
// - The fire lock is set by actions that start with the fire button, so that the press that
//   started them fires nothing; it is released only after fire is released.
// - After the last shot the arms stay aimed for kAimHoldTicks, then drop.
// - m_bFireTargetCallBackWait clears itself kCallbackWaitTicks after the last attack.
// - A weapon whose template has a clip capacity of 0 carries no spare clips (no division by 0).
//
// Times are game ticks (1/1024 s). Saved (save-game channel only): "m_ttLastAttackTime"
// (seconds), "m_bFireLock", "m_bFireTargetCallBackWait", "m_bHumanShieldAimModeActive",
// "m_bDualActionEnabled", "m_iNumberOfAmmoClips", "m_iProjectilesInMagazine",
// "m_iPrevProjectilesInMagazine", "m_iNrAmmoProjectiles", "m_pAimLastTarget" (a geom
// reference; one that no longer resolves loads as 0), "m_fTargetDistance".
#pragma once

#include <cstdint>
#include <memory>

#include "engine/geomsbase/buffers/ZSceneRefs.h"
#include "engine/zstdlib/math/ZVec.h"
#include "velmor3/characters/zvelmor3weaponscontrol/ZWQ3AimRay.h"

namespace vq {

class ISerializerStream;
class ZGEOM;
class ZItemTemplateWeapon;
class ZItemWeapon;
class ZVelmor3;
class ZWQ3Item;
class ZWQ3ItemWeapon;

namespace Animation {
struct Header;
}

class ZWQ3WeaponsControl {
 public:
  // Bits of m_nButtons.
  static constexpr std::uint8_t kFireHeld = 0x01;
  static constexpr std::uint8_t kFire2Held = 0x02;
  static constexpr std::uint8_t kFireHeldLast = 0x04;
  static constexpr std::uint8_t kFire2HeldLast = 0x08;
  static constexpr std::uint8_t kFireReleased = 0x10;
  static constexpr std::uint8_t kFire2Released = 0x20;
  static constexpr std::uint8_t kFirePressed = 0x40;
  static constexpr std::uint8_t kFire2Pressed = 0x80;
  // The arms stay aimed this long after the last attack; the callback wait clears after the
  // second.
  static constexpr EngineTicks kAimHoldTicks = 1024;
  static constexpr EngineTicks kCallbackWaitTicks = 3072;
  // The fibre wire strangles only this long after the last attack; the bomb remote fires after
  // kAimHoldTicks.
  static constexpr EngineTicks kFiberWireTicks = 512;
  // The clip display while ammunition is unlimited.
  static constexpr std::int32_t kUnlimitedClips = 999;
  // The player's stance bits the control reads.
  static constexpr std::int32_t kStanceNoWeapons = 0x400;
  static constexpr std::int32_t kStanceNoAim = 0x40000;
  // Crosshair types of the HUD.
  enum Crosshair : std::int32_t { kCrosshairNone = 0, kCrosshairFree = 1, kCrosshairBlocked = 2, kCrosshairTarget = 3,
                                  kCrosshairWideTarget = 4 };
  // What UseByItemType does with a close-combat or special item.
  enum class ItemUse : std::int32_t {
    kNone = 0,        // the item type is not the table's
    kHandled,         // the table's, and nothing happens this frame
    kPlantBomb,
    kDetonate,
    kChargeHit,
    kStrangle,
    kSyringe,
    kSwing,
  };

  // Clears the time and all flags, enables the buttons and makes the aim ray (both line-test
  // options on).
  ZWQ3WeaponsControl();
  virtual ~ZWQ3WeaponsControl();
  ZWQ3WeaponsControl(const ZWQ3WeaponsControl&) = delete;
  ZWQ3WeaponsControl& operator=(const ZWQ3WeaponsControl&) = delete;

  // Stores the player; once, right after construction.
  void Init(ZVelmor3* player);

  // The save-game fields (see the top); nothing in other channels.
  virtual void Load(ISerializerStream* stream);
  virtual void Save(ISerializerStream* stream);

  // --- The frame
  // Before the player moves: the aim ray along the camera's view, then the last target.
  void UpdateAim();
  // After he moves: buttons, weapon use, recoil, then the fire lock's release (the player's
  // UpdateFireReadiness, which says when all of it is left out).
  void UpdateFiring();
  // The button flags from the input (edges against last frame), then a reload on the reload
  // button.
  void ReadButtons();
  void Update();
  void DecayRecoil();
  void UpdateAimRay();
  void UpdateAimLastTarget();

  // --- Firing and aiming
  // A right-hand weapon is held and fire is held.
  bool IsFiring() const;
  // Hand weapons firing go back to their normal state; fire counts as released.
  void StopFiring();
  void AimAndFire(ZItemWeapon* weapon);
  // Starts the arm aim at the world point, with the fire callback when `fire`.
  void AimAtPoint(ZItemWeapon* weapon, const ZVec3& point, bool fire = true);
  // The point the weapon should aim at: the auto-aim target's, else the laser dot (GetLaserPoint),
  // else the aim ray's hit point.
  ZVec3 GetAimPoint(ZItemWeapon* weapon);
  // A geom's aim point: the aim ray's hit point on the aimed geom, a character's aim bone,
  // else its box centre.
  ZVec3 GetGeomAimPoint(ZGEOM* geom);
  // The scope view, or no wall between the player's head and the right weapon's muzzle.
  bool CanShootFromHere();
  // Each shot of a weapon in the player's hands (its "WeaponFired" to him): the level
  // controller is told and the player's recoil kicked.
  void OnShotFired(ZItemWeapon* weapon);
  // Adds the held weapons' recoil kick, scaled by the factors, to a turn input.
  void AddRecoilToTurn(ZVec2& turn, float factorH, float factorV);
  // Releases the arm aim when it is on.
  void StopAimIfAiming();

  // --- Reloading and ammunition
  // No item action that swaps, drops or puts runs, no other action runs, the movement mode
  // allows weapons and the view allows aiming.
  bool CanReloadNow();
  // Reloads `weapon` (null: the right-hand weapon) when forced or empty and a spare clip (or
  // unlimited ammunition) is there; otherwise chambers a round when one is loaded.
  void StartReload(ZItemWeapon* weapon, bool force);
  // The carried rounds for the weapon counted in clips: 1 for a part clip, else rounds /
  // capacity; 0 when none are carried. m_iNrAmmoProjectiles gets the rounds.
  std::int32_t CountSpareClips(ZItemWeapon* weapon);
  // The magazine and clip counts of the right-hand weapon to the HUD.
  void UpdateAmmoDisplay(ZItemWeapon* weapon);

  // --- Special items
  // The laser sight's beams first (UpdateLaserBeams), then the item's use by its type.
  ItemUse UseByItemType(ZItemWeapon* weapon, std::int32_t itemType);
  // A remote bomb in hand, by what the aim ray rests on: nothing aimed at, or something
  // dynamic, is handled and nothing happens; a door, window or animated geom, or a surface
  // facing away from him, is not the bomb's (kNone); else the target crosshair when the point
  // is within reach in front of him (the free one otherwise), and fire pressed on it plants
  // the bomb (kPlantBomb).
  ItemUse UseBombAtAim();
  // A syringe or food in hand: the crosshair free, then a line test of 1000 along the camera's
  // view; the first drink or food (a ZWQ3Item that may take the dose and is in reach) or
  // character (the one in front of him, who may be dosed) the struck geom belongs to gets the
  // target crosshair, and with `fires` the dose: the syringe action on the item, the
  // strangle-or-inject starter on the character.
  void UseSyringeAtView(ZItemWeapon* weapon, std::int32_t itemType, bool fires, EngineTicks since);
  // Whether a drink or food may take a dose of `itemType`: the heart-attack dose (52) always;
  // poison (54) unless poisoned; the anaesthetic (51) unless sedated or poisoned; the
  // aphrodisiac (115) unless it has one, is sedated or poisoned; nothing else.
  static bool MayTakeDose(const ZWQ3Item& item, std::int32_t itemType);

  // --- Laser sight (ZWQ3WeaponsControlLaser.cpp)
  // A beam runs kLaserLength from its start; the left pistol's second beam in first person
  // aims at the point kLaserFocus ahead of the camera; the recoil tilts the beams by
  // kLaserRecoilTilt times the player's recoil; a pair's second beam starts kLaserPairSide
  // to the side.
  static constexpr float kLaserLength = 4000.0f;
  static constexpr float kLaserFocus = 1000.0f;
  static constexpr float kLaserRecoilTilt = 40.0f;
  static constexpr float kLaserPairSide = 15.0f;
  // The weapon's template has a laser sight and the scope view is off.
  bool HasLaserOutsideScope(const ZItemWeapon* weapon) const;
  // Hands this frame's beams of the weapon's laser sight (and a pair's second pistol) to the
  // level's laser aim, when the sight is outside the scope view and the level has the aim. Not
  // aiming, or in first person: from the muzzle along its axis (a pair in first person without
  // recoil along the camera's view, the left pistol's beam from its muzzle to the point
  // kLaserFocus ahead). Aiming in third person: in the camera's frame, from the player's
  // position brought onto the camera's axis to (-k, k, kLaserLength), a pair's second from
  // kLaserPairSide to the side to (k, k - kLaserPairSide, kLaserLength); k is the recoil tilt.
  void UpdateLaserBeams(ZItemWeapon* weapon);
  // The first laser dot, when the weapon's laser sight is on (the player's IsLaserSightOn) and
  // the level's laser aim has that dot.
  bool GetLaserPoint(ZItemWeapon* weapon, ZVec3& out);

  // --- Scope and view
  void EnterScope();
  void ToggleScope();
  void CycleCameraView();
  // In game-controller mode the view toggle may belong to the held weapon (its first-person
  // view); none does yet.
  bool AllowsFirstPersonToggle() const { return false; }
  void ToggleView() {}

  // The reload animations of the held weapons (left hand, right hand); none yet.
  const Animation::Header* GetReloadAnimation() const { return nullptr; }
  const Animation::Header* GetSecondReloadAnimation() const { return nullptr; }
  // The held item's hold style (2 shows the shoot pose mirrored); none yet (0).
  std::int32_t GetHeldItemHoldStyle() const { return 0; }

  ZWQ3AimRay& GetAimRay() { return *m_pAimRay; }
  std::uint8_t GetButtons() const { return m_nButtons; }
  // Whether the buttons count at all; while off, ReadButtons clears them.
  void EnableButtons(bool on) { m_bButtonsEnabled = on; }

  ZVelmor3* m_pPlayer = nullptr;         // the owner, set by Init
  EngineTicks m_ttLastAttackTime = 0;    // the last attack or aim start; 0 none
  std::uint16_t m_nInventoryListMessage = 0;  // "MSG_GETINVENTORYLISTPTR"
  std::uint8_t m_nButtons = 0;           // kFire* bits
  bool m_bFireLock = false;
  bool m_bFireTargetCallBackWait = false;
  bool m_bReloadPending = false;
  bool m_bReloadFromEmpty = false;
  bool m_bHumanShieldAimModeActive = false;
  bool m_bButtonsEnabled = true;
  std::int32_t m_iNumberOfAmmoClips = 0;
  std::int32_t m_iProjectilesInMagazine = 0;  // rounds shown for the magazine
  std::int32_t m_iPrevProjectilesInMagazine = 0;
  std::int32_t m_iNrAmmoProjectiles = 0;  // rounds in the carried ammunition of the held weapon
  ZGEOMREF m_pAimLastTarget = 0;          // the last geom aimed at while the arm aim was on
  float m_fTargetDistance = 0.0f;
  std::unique_ptr<ZWQ3AimRay> m_pAimRay;  // owned
  bool m_bDualActionEnabled = false;
  std::int32_t m_nCrosshair = kCrosshairNone;  // the crosshair type last set

  // Game seconds the current weapon action (aim, fire, reload) has run; a pick-up or drop
  // starts it again from 0.
  float m_fActionTime = 0.0f;
  // Aiming as the held weapons read it: whether the control aims to fire, whether it aims over
  // a hostage's shoulder, and the aim timer (game seconds, taken once an engine frame).
  bool m_bAiming = false;
  bool m_bShieldAim = false;
  float m_fAimTimer = 0.0f;
  std::int32_t m_nAimTimerTicks = -1;  // the game ticks when the timer was taken; -1 never

 private:
  // Weapons are not allowed: the aim drops, a firing weapon stops, no crosshair.
  void DisallowWeapons();
  // The crosshair and aim part of Update for a held firearm.
  void UpdateCrosshairAndAim(ZItemWeapon* weapon);
  void SetCrosshair(std::int32_t type);
  EngineTicks Now() const;
  bool IsWeaponsModeBlocked() const;
  bool IsAimBlockedByView() const;
};

}  // namespace vq
