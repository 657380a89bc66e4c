// ZItemTemplateWeapon, the template of a weapon: fire modes, weapon type, compatible
// ammunition, ranges, falloff of damage and accuracy, rate of fire, the firearm parts and the
// effects group. Ranges and the reach distance are stored in metres in the level and turned
// into world units (x100) at init stage 0; the rate of fire (rounds a minute) becomes the
// interval between shots (seconds) there too.
#pragma once

#include <cstdint>
#include <vector>
#include <memory>

#include "engine/geomsextend/items/ZItemTemplate.h"

namespace vq {

class ZItemTemplateAmmo;

class ZItemTemplateWeapon : public ZItemTemplate {
  VQ_GEOM_CLASS(ZItemTemplateWeapon)

 public:
  static constexpr std::int32_t kClassConstant = 0x1007D4;

  ZItemTemplateWeapon();
  ~ZItemTemplateWeapon() override;

  const RTP::cDescriptor* GetPropertyDescriptor() const override;
  // Conversions (interval, ranges x100) and the four position boxes; the template stays.
  void OnInitStage0() override;
  // From a weapon template: the scalar settings; the source's ammunition is appended; the
  // muzzle exit and cartridge ejection boxes are cleared.
  void CopyFrom(ZGEOM* other) override;
  // Scene values: the template's and "m_FireModes" (the four mode bits), "m_WeaponType" (a value name), "m_AmmoTemplates" (ammunition templates), "m_PartTemplates", "m_rEffectsGroup" (a group), the ranges and multipliers (not negative), "m_fRateOfFire" (above 0), ...; a value out of range is logged and refused.
  bool SetSceneProperty(ISerializerStream& stream, const ZPackedItem& value) override;
  bool SetSceneArray(ISerializerStream& stream, std::int32_t key, const std::vector<ZPackedItem>& elements) override;
  static const ZSceneValues s_SceneValues;
  void DescribeSelf(std::string& out) const override;
  std::int32_t GetTemplateKind() const override;
  // Like the base, but under the scene root whatever the parent.
  ZItem* CreateItem(ZGROUP* parent, std::uint32_t tag, bool overrideSeeable, bool seeable) override;
  bool AcceptStateMessage(std::uint32_t data) override;

  // Under the parent with the template's default seeability.
  virtual ZItem* CreateItemPlain(ZGROUP* parent, std::uint32_t tag);
  virtual void DeleteItem(ZItem* item);
  // max(0.5, clamp(spread - 1, 0, 10) x 0.1): 0.5 to 1.0.
  virtual float GetSpreadFactor() const;
  virtual bool HasSlideAndClip() const { return m_bSlideAndClip; }
  virtual bool IsFirearm() const { return m_bFirearm; }
  virtual void SetIsFirearm(bool on) { m_bFirearm = on; }
  virtual bool GetGameFlag() const { return m_bGameFlag; }
  virtual WEAPONTYPE GetWeaponType() const { return m_WeaponType; }
  virtual std::uint32_t GetFireModes() const { return m_FireModes; }
  // Seconds between shots (after init stage 0).
  virtual float GetShotInterval() const { return m_fRateOfFire; }
  // The indexed compatible ammunition template, null when absent.
  virtual ZItemTemplateAmmo* GetAmmoTemplate(int index) const;
  virtual float GetReachDistance() const { return m_fReachDistance; }
  virtual float GetNearRange() const { return m_fNearRange; }
  virtual float GetFarRange() const { return m_fFarRange; }
  virtual float GetSpreadValue() const { return m_fSpread; }
  // The first ammunition template's clip size; 0 without one.
  virtual std::uint32_t GetClipCapacity() const;
  virtual float GetGameFloat() const { return m_fGameFloat; }
  // The next allowed mode after `mode` in the cycle MANUAL, SEMIAUTO, FULLAUTO3, FULLAUTO;
  // `mode` itself when the weapon allows none of the four or `mode` is not one of them.
  virtual std::uint32_t NextFireMode(std::uint32_t mode) const;
  // Damage of the weapon item's loaded ammunition at distance `d` (world units), times the
  // damage multiplier; 0 without loaded ammunition.
  virtual float GetDamageAtDistance(const ZItem* weapon, float d) const;
  virtual float GetAccuracyAtDistance(const void* ignored, float d) const;
  // The strength of a hit at distance `d` (world units), as a fraction of a full hit: 1 up to
  // the near range, falling linearly to 0 at the far range and 0 beyond it (and for a distance
  // that is not a number). Shot objects are thrown and shards burst in proportion to it.
  float GetImpactForceAtDistance(float d) const;
  virtual REFTAB* GetPartTemplates() const { return m_pPartTemplates.get(); }
  // The effects group's "MuzzleFire", "Smoke" and "Omni01"; null without the group.
  virtual ZGEOM* GetMuzzleFireEffect() const { return EffectChild("MuzzleFire"); }
  virtual ZGEOM* GetSmokeEffect() const { return EffectChild("Smoke"); }
  virtual ZGEOM* GetMuzzleLight() const { return EffectChild("Omni01"); }
  virtual ZGEOM* GetSmokeEffect2() const { return EffectChild("Smoke"); }
  virtual ZGEOM* GetEffectsGroup() const;
  REFTAB* GetAmmoTemplates() const { return m_pAmmoTemplates.get(); }

  std::uint32_t m_SoundList = 0;
  std::uint32_t m_FireModes = 0;
  WEAPONTYPE m_WeaponType = WT_PISTOL;
  std::unique_ptr<REFTAB> m_pAmmoTemplates;  // ZGEOMREFs
  float m_fReachDistance = 0.0f;
  float m_fSpread = 0.0f;
  float m_fNearRange = 0.0f;
  float m_fFarRange = 0.0f;
  float m_fDamageMultiplier = 0.0f;
  float m_fAccuracyMultiplier = 0.0f;
  float m_fRateOfFire = 0.5f;  // rounds a minute in the level; seconds a shot after stage 0
  bool m_bFirearm = false;
  bool m_bSlideAndClip = true;
  bool m_bGameFlag = false;
  std::unique_ptr<REFTAB> m_pPartTemplates;  // ZGEOMREFs
  ZGEOMREF m_rEffectsGroup = 0;
  std::int32_t m_lGameInt = 0;
  float m_fGameFloat = 0.0f;

  ZGEOM* m_pMuzzleExit = nullptr;  // "PosBox_MuzzleExit", else the template
  ZGEOM* m_pCartridgeEject = nullptr;
  ZGEOM* m_pMuzzleFlash = nullptr;
  ZGEOM* m_pMuzzleSmoke = nullptr;

 private:
  ZGEOM* EffectChild(const char* name) const;
};

}  // namespace vq
