// The projected marks' links (ZMarksLinks) as the scene database answers them while a scene
// is loaded: a published reference becomes (or replaces) a level value of type 16, both in
// the database's list of values and in its level store (GetCom); a freed trail mark is told
// to the game data (g_pGameData); the "BloodTrails" column is looked up in the level's
// material description table once the load has made one. Announcements have no listener at
// this layer and are dropped.
#pragma once

#include <memory>
#include <vector>

#include "engine/geomsbase/ZMarksLinks.h"

namespace vq {

struct ZLevelValue;
class CSharedCom;
class ZMaterialDescriptionDB;

class ZSceneMarksLinks final : public ZMarksLinks {
 public:
  // Borrows the database's level values, level store and material table for the scene's life.
  ZSceneMarksLinks(std::vector<ZLevelValue>& levelValues, CSharedCom* levelStore,
                   const std::unique_ptr<ZMaterialDescriptionDB>* materials)
      : m_LevelValues(levelValues), m_pLevelStore(levelStore), m_pMaterials(materials) {}

  void PublishLevelRef(const char* name, ZGEOMREF ref) override;
  ZGEOMREF FindLevelRef(const char* name) const override;
  ZGEOMREF FindBloodTrailMaterial(std::int32_t material) override;
  void OnTrailMarkFreed(int slot) override;

 private:
  std::vector<ZLevelValue>& m_LevelValues;
  CSharedCom* m_pLevelStore;
  const std::unique_ptr<ZMaterialDescriptionDB>* m_pMaterials;
};

}  // namespace vq
