// The game's weapons and their templates, as far as the level scripts reach them: a weapon
// template knows its item type (from its own name); a weapon finds its model, the child linked
// object "Ground*", when it is set up and plays the model's "/Movement/Use" animation on
// request. A bomb is a weapon of its own template class.
#pragma once

#include <cstdint>

#include "engine/geomsextend/items/ZItemTemplateWeapon.h"
#include "engine/geomsextend/items/ZItemWeapon.h"

namespace vq {

class ZWQ3ItemTemplateWeapon : public ZItemTemplateWeapon {
  VQ_GEOM_CLASS(ZWQ3ItemTemplateWeapon)

 public:
  static constexpr std::int32_t kClassConstant = 0x100429;

  // Takes the item type from the template's name.
  void OnInitStage0() override;
  std::int32_t GetTemplateKind() const override;
  virtual std::int32_t GetItemType() const { return m_lItemType; }
  // The base's values, the two take flags ("m_bTakeFlag1", "m_bTakeFlag2"), "m_bStorable" and
  // "m_bHasScope".
  bool SetSceneProperty(ISerializerStream& stream, const ZPackedItem& value) override;
  static const ZSceneValues s_SceneValues;
  // Whether a weapon of this template joins one of its item type already carried (its rounds
  // go onto it) instead of being carried beside it. The game's item data says so; until it
  // exists every weapon stacks.
  virtual bool IsStackable() const { return m_bStackable; }
  // Whether the weapon carries a laser sight (a custom weapon's sight; none of the plain
  // templates has one).
  virtual bool HasLaserSight() const { return m_bLaserSight; }
  // How a thrown weapon of this template flies: class 8 is a knife's (launched by its thrower
  // toward the aim); the game's item data says so, every template is 0 until it exists.
  virtual std::int32_t GetThrowClass() const { return m_lThrowClass; }
  // The holder's animation ids of the weapon's upper-body hold (A) and its recoil (B); -1 none,
  // and the holder's own choice applies.
  virtual std::int32_t GetAnimationIdA() const { return m_nHoldAnimId; }
  virtual std::int32_t GetAnimationIdB() const { return m_nRecoilAnimId; }

  std::int32_t m_lItemType = 0;
  // How much a character holding it threatens others (the player's threat value scales it).
  float m_fThreatValue = 0.0f;
  // How the weapon is held (0..7; 2 two-handed long arms) and whether it has a scope.
  std::int32_t m_lHoldClass = 0;
  bool m_bHasScope = false;
  bool m_bTakeFlag1 = false;
  bool m_bTakeFlag2 = false;
  bool m_bStackable = true;
  bool m_bLaserSight = false;
  std::int32_t m_lThrowClass = 0;
  // Whether a weapon of this template may be put into a weapon storage box.
  bool m_bStorable = true;
  std::int32_t m_nHoldAnimId = -1;
  std::int32_t m_nRecoilAnimId = -1;
};

class ZWQ3ItemWeapon : public ZItemWeapon {
  VQ_GEOM_CLASS(ZWQ3ItemWeapon)

 public:
  static constexpr std::int32_t kClassConstant = 0x10042B;
  // The noise kind a shot of an unsilenced weapon makes (the game's noise-event table).
  static constexpr std::int32_t kNoiseShot = 1;

  // The base's shot, then the shot's noise at the weapon for the characters that hear, made
  // by the holder (who therefore does not hear it). Nothing while the weapon is switched off.
  void Fire() override;
  // A weapon that needs no round chambered (m_bNeedsChamber clear) has its trigger ready
  // whenever its clip holds rounds; then the base's burst.
  void StartFiring() override;
  // Switched off, the weapon does not fire (its holder's near death switches it off).
  void SetWeaponEnabled(bool on) { m_bWeaponEnabled = on; }
  bool IsWeaponEnabled() const { return m_bWeaponEnabled; }

  // The base stage, then the model is looked for.
  void OnInitStage3() override;
  void FindModel();

  // The game weapon template's item type; 0 with another template.
  virtual std::int32_t GetItemType() const;
  // The projectile of the weapon's last shot (a pooled geom of its ammunition); null before the
  // first shot or once the pool has let it go.
  ZGEOM* GetLastProjectile() const { return GetGeomFromRef(m_rLastProjectile); }
  void OnProjectileLaunched(ZGEOM* projectile) override;
  // When the weapon has its model and the model has "/Movement/Use", plays it (flags 1).
  virtual void PlayUseAnimation();

  // A round must be chambered before the next shot (set by a weapon that needs it).
  bool IsChambered() const { return !m_bNeedsChamber; }
  // Recoil: the kick is multiplied by the decay factor each frame; the history of five kicks
  // (newest first) moves down one place, the newest staying at half its old value.
  static constexpr int kRecoilHistory = 5;
  void DecayRecoil();
  ZVec2 GetRecoilKick() const { return m_aRecoilKicks[0]; }

  // The upgrades fitted to a custom weapon (bit n: upgrade id n, 0 to 46); none on a plain one.
  static constexpr int kUpgradeCount = 47;
  bool HasUpgrade(int upgrade) const {
    return upgrade >= 0 && upgrade < kUpgradeCount && (m_nUpgrades >> upgrade & 1u) != 0;
  }
  std::uint64_t m_nUpgrades = 0;

  bool m_bNeedsChamber = false;
  float m_fRecoil = 0.0f;
  float m_fRecoilDecay = 0.8f;
  ZVec2 m_aRecoilKicks[kRecoilHistory] = {};
  ZGEOMREF m_rModel = 0;
  ZGEOMREF m_rLastProjectile = 0;  // 0 before the first shot
  // One of the two instances of a player's pistol pair, made by him and reused.
  bool m_bDualInstance = false;
  bool m_bWeaponEnabled = true;
};

// A custom weapon's template: the set of upgrades bought for the weapon (bit n: upgrade id n,
// 0 to 46), which every copy of the weapon shares, and the set whose changes to the weapon's
// values were last applied. What the applied upgrades make of the weapon's handling is kept in
// its upgrade flags and its scope fields.
class ZWQ3ItemWeaponCustomTemplate : public ZWQ3ItemTemplateWeapon {
  VQ_GEOM_CLASS(ZWQ3ItemWeaponCustomTemplate)

 public:
  static constexpr std::int32_t kClassConstant = 0x10042C;
  // Upgrade flags that steady the weapon in the scope: a steadier hold, and a steadier one on
  // top of that.
  static constexpr std::uint32_t kFlagSteadyHold = 0x40u;
  static constexpr std::uint32_t kFlagSteadierHold = 0x80000000u;

  std::int32_t GetTemplateKind() const override;
  bool HasUpgrade(int upgrade) const {
    return upgrade >= 0 && upgrade < ZWQ3ItemWeapon::kUpgradeCount && (m_nUpgradeSet >> upgrade & 1u) != 0;
  }
  bool HasUpgradeFlag(std::uint32_t flag) const { return (m_nUpgradeFlags & flag) != 0; }
  // The fitted scope: its level (1 and 2 are the scope kinds; anything else the plain scope),
  // and whether it is the special scope, which has an overlay of its own.
  std::int32_t GetScopeLevel() const { return m_lScopeLevel; }
  bool HasSpecialScope() const { return m_bSpecialScope; }

  std::uint64_t m_nUpgradeSet = 0;
  std::uint64_t m_nAppliedUpgrades = 0;
  std::uint32_t m_nUpgradeFlags = 0;
  std::int32_t m_lScopeLevel = 0;
  bool m_bSpecialScope = false;
};

// A custom weapon: one of the player's upgradable weapons, made from a custom template. Its
// fitted upgrades (m_nUpgrades, the parts it shows) follow the template's set when its
// attachments are refreshed.
class ZWQ3ItemWeaponCustom : public ZWQ3ItemWeapon {
  VQ_GEOM_CLASS(ZWQ3ItemWeaponCustom)

 public:
  static constexpr std::int32_t kClassConstant = 0x10042D;

  // The custom template; null for a weapon made from another.
  ZWQ3ItemWeaponCustomTemplate* GetCustomTemplate() const;
  // Adds the upgrade id (0 to 46) to the template's set; false without a custom template or
  // for an id outside the set.
  bool AddUpgrade(int upgrade);
  // The weapon fits the template's set; with `applyProperties` the set's changes to the
  // shared template's values are applied too (of several copies of a weapon, one does).
  void RefreshUpgradeAttachments(bool applyProperties);
};

class ZWQ3ItemTemplateBomb : public ZWQ3ItemTemplateWeapon {
  VQ_GEOM_CLASS(ZWQ3ItemTemplateBomb)

 public:
  static constexpr std::int32_t kClassConstant = 0x100451;
  std::int32_t GetTemplateKind() const override;
};

class ZWQ3ItemBomb : public ZWQ3ItemWeapon {
  VQ_GEOM_CLASS(ZWQ3ItemBomb)

 public:
  static constexpr std::int32_t kClassConstant = 0x100450;

  // The bomb place (the level's geom with a "PlaceBomb" event) the bomb was put at; 0 none.
  ZGEOMREF m_rBombPlace = 0;
};

}  // namespace vq
