// The projected marks' links (ZMarksLinks) as the scene database answers them while a scene
// is loaded: a published reference becomes (or replaces) a level value of type 16, a freed
// trail mark is told to the game data (g_pGameData), and the "BloodTrails" column is looked
// up in the level's material description table when one is given. Announcements have no
// listener at this layer and are dropped.
#pragma once

#include <vector>

#include "engine/geomsbase/ZMarksLinks.h"

namespace vq {

struct ZLevelValue;
class ZMaterialDescriptionDB;

class ZSceneMarksLinks final : public ZMarksLinks {
 public:
  // Borrows the database's level values (and material table) for the scene's life.
  explicit ZSceneMarksLinks(std::vector<ZLevelValue>& levelValues,
                            const ZMaterialDescriptionDB* materials = nullptr)
      : m_LevelValues(levelValues), m_pMaterials(materials) {}

  void PublishLevelRef(const char* name, ZGEOMREF ref) override;
  ZGEOMREF FindLevelRef(const char* name) const override;
  ZGEOMREF FindBloodTrailMaterial(std::int32_t material) override;
  void OnTrailMarkFreed(int slot) override;

 private:
  std::vector<ZLevelValue>& m_LevelValues;
  const ZMaterialDescriptionDB* m_pMaterials;
};

}  // namespace vq
