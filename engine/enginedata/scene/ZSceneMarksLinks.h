// The projected marks' links (ZMarksLinks) as the scene database answers them while a scene
// is loaded: a freed trail mark is told to the game data (g_pGameData); the "BloodTrails"
// column is looked up in the level's material description table once the load has made one.
// Announcements have no listener at this layer and are dropped.
#pragma once

#include <memory>

#include "engine/geomsbase/marks/ZMarksLinks.h"

namespace vq {

class ZMaterialDescriptionDB;

class ZSceneMarksLinks final : public ZMarksLinks {
 public:
  // Borrows the database's material table for the scene's life.
  explicit ZSceneMarksLinks(const std::unique_ptr<ZMaterialDescriptionDB>* materials)
      : m_pMaterials(materials) {}

  ZGEOMREF FindBloodTrailMaterial(std::int32_t material) override;
  void OnTrailMarkFreed(int slot) override;

 private:
  const std::unique_ptr<ZMaterialDescriptionDB>* m_pMaterials;
};

}  // namespace vq
