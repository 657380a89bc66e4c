// ZWQ3WqAs ("ZWQ3WqAs"): a disguise, a group whose geoms make up an outfit a character wears.
// Its child mesh "Ground" becomes the wearer's visible body. Its dress quality is the outfit's
// kind (kQualityVelmor is the player's own suit); the allowed item templates are what a
// wearer may hold without betraying the disguise; the bundle pool is a group of the
// ZWQ3ClothBundle geoms that stand for this outfit's clothes once somebody takes them off.
//
// This is the least of the level objects' disguise the player needs: the fields as level data
// (and tests) set them, the zone test and a free bundle from the pool. Of the fields the scene
// data gives the dress quality ("m_eDressQuality") and the bundle pool ("m_rBundlePool").
#pragma once

#include <cstdint>
#include <vector>

#include "engine/geomsbase/buffers/ZSceneRefs.h"
#include "engine/geomsbase/groups/ZGROUP.h"
#include "engine/geomsbase/services/ZScenePropertyTarget.h"
#include "engine/geomsbase/services/ZSceneValueTable.h"

namespace vq {

class ZWQ3ClothBundle;

class ZWQ3WqAs : public ZGROUP, public IScenePropertyTarget {
  VQ_GEOM_CLASS(ZWQ3WqAs)

 public:
  static constexpr std::int32_t kClassConstant = 0x100446;
  // Dress qualities (the outfit kinds).
  static constexpr std::int32_t kQualityBad = 0;
  static constexpr std::int32_t kQualityGood = 1;
  static constexpr std::int32_t kQualitySuper = 2;
  static constexpr std::int32_t kQualityPerfect = 3;
  static constexpr std::int32_t kQualityVelmor = 4;

  // The child named "Ground" (exact name); null when the outfit has none.
  ZGEOM* FindGround() const;
  // True when every bit of `mask` is in the zone access set.
  bool HasAllFlags(std::uint32_t mask) const { return (m_nZoneAccess & mask) == mask; }
  // A bundle of the pool not in use, now standing for `caller`'s outfit (a ZWQ3WqAs); null
  // when there is no pool, the pool holds none free, or `caller` is no outfit.
  ZWQ3ClothBundle* GetFreeClothBundle(ZGEOM* caller) const;

  bool SetSceneProperty(ISerializerStream& stream, const ZPackedItem& value) override;
  bool SetSceneArray(ISerializerStream& stream, std::int32_t key, const std::vector<ZPackedItem>& elements) override;
  // The values SetSceneProperty and SetSceneArray take (ZSceneValueTable.h).
  static const ZSceneValues s_SceneValues;

  ZGEOMREF m_rBundlePool = 0;                  // a group of ZWQ3ClothBundle geoms; 0 none
  std::int32_t m_eDressQuality = kQualityBad;  // 0 to 4
  std::uint32_t m_nZoneAccess = 0;             // security zone bits the disguise admits to
  std::vector<ZGEOMREF> m_AllowedItemTemplates;  // item templates (ZItemTemplate) it allows
};

}  // namespace vq
