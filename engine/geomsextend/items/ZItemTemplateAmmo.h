// ZItemTemplateAmmo, the template of a kind of ammunition: clip size, projectiles a shot, near
// and far damage, damage type, the projectile and cartridge-case templates, and the ring of
// pre-made projectile geoms that shots hand out in turn.
//
// The ring is made at init stage 3 (clones of the projectile template under the scene root)
// and saved with the template: its size ("ProjectileListSize"), each reference, and the index
// of the next one to hand out.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/geomsextend/items/ZItemTemplate.h"

namespace vq {

class ZItemTemplateAmmo : public ZItemTemplate {
  VQ_GEOM_CLASS(ZItemTemplateAmmo)

 public:
  static constexpr std::int32_t kClassConstant = 0x1007D5;
  static constexpr std::int32_t kDefaultRingSize = 10;
  // A saved ring larger than this is refused: no level needs more projectiles in flight.
  static constexpr std::int32_t kMaxRingSize = 4096;

  ZItemTemplateAmmo();
  ~ZItemTemplateAmmo() override;

  const RTP::cDescriptor* GetPropertyDescriptor() const override;
  // Looks the item type up by the template's name in the game data.
  void OnInitStage0() override;
  // Makes the projectile ring unless it exists.
  void OnInitStage3() override;
  // The group's state, then the ring: "ProjectileListSize", then each reference.
  void Exchange(ISerializerStream* stream, bool writing) override;
  // From an ammunition template: its nine scene properties.
  void CopyFrom(ZGEOM* other) override;
  // Scene values: the template's and "m_ClipSize", "m_ProjectilesPerShot" (0 to 64), damages (not negative), the projectile and cartridge templates, "m_DamageType" (a value name); a value out of range is logged and refused.
  bool SetSceneProperty(ISerializerStream& stream, const ZPackedItem& value) override;
  bool SetSceneArray(ISerializerStream& stream, std::int32_t key, const std::vector<ZPackedItem>& elements) override;
  static const ZSceneValues s_SceneValues;
  void DescribeSelf(std::string& out) const override;
  std::int32_t GetTemplateKind() const override;

  virtual std::uint32_t GetClipSize() const { return m_ClipSize; }
  virtual std::uint32_t GetProjectilesPerShot() const { return m_ProjectilesPerShot; }
  virtual float GetNearDamage() const { return m_fNearDamage; }
  virtual float GetFarDamage() const { return m_fFarDamage; }
  virtual void GetItemType(std::int32_t& out) const { out = m_lItemType; }
  virtual bool GetGameFlag() const { return m_bGameFlag; }
  virtual bool GameQueryFalse() const { return false; }
  virtual ZGEOM* GetProjectileTemplate() const { return GetGeomFromRef(m_rProjectileTemplate); }
  virtual ZGEOM* GetCartridgeTemplate() const { return GetGeomFromRef(m_rCartridgeTemplate); }
  // The ring's geom at the index (enabled when it was disabled); the index moves on and wraps.
  virtual ZGEOM* NextProjectile();
  virtual eDamageType GetDamageType() const { return m_DamageType; }

  bool HasRing() const { return m_bHasRing; }
  const std::vector<ZGEOMREF>& GetRing() const { return m_Ring; }

  std::uint32_t m_ClipSize = 0;
  std::uint32_t m_ProjectilesPerShot = 1;
  float m_fNearDamage = 0.0f;
  float m_fFarDamage = 0.0f;
  bool m_bGameFlag = false;
  bool m_bGameFlag2 = true;
  ZGEOMREF m_rProjectileTemplate = 0;
  ZGEOMREF m_rCartridgeTemplate = 0;
  eDamageType m_DamageType = LETHAL;
  std::int32_t m_lRingIndex = 0;  // saved games: the next ring entry to hand out

  std::int32_t m_lItemType = -1;
  std::int32_t m_lRingSize = kDefaultRingSize;

 private:
  std::vector<ZGEOMREF> m_Ring;
  bool m_bHasRing = false;
};

}  // namespace vq
