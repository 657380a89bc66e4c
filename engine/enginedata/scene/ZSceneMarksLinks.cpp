/*
 * Answers a material number with the geometry reference in its BloodTrails cell, or 0 when a step
 * of the lookup fails, and passes freed trail marks on to the game data while there is one.
 */
#include "engine/enginedata/scene/ZSceneMarksLinks.h"

#include <cstring>

#include "engine/enginedata/gamedata/ZGameData.h"
#include "engine/enginedata/resources/ZMaterialDescriptionDB.h"
#include "engine/system/modules/ZGameDataFactoryBase.h"

namespace vq {

ZGEOMREF ZSceneMarksLinks::FindBloodTrailMaterial(std::int32_t material) {
  const ZMaterialDescriptionDB* table = m_pMaterials ? m_pMaterials->get() : nullptr;
  if (!table) return 0;
  const int column = table->FindProperty("BloodTrails");
  // Material numbers run from 1 to the count inclusive.
  if (column < 0 || material < 1 || material > table->GetMaterialCount()) return 0;
  const void* cell = table->GetValue(ZMaterialDescriptionDB::kGeomIdType, material, column);
  if (!cell) return 0;
  ZGEOMREF ref = 0;
  std::memcpy(&ref, cell, sizeof ref);
  return ref;
}

void ZSceneMarksLinks::OnTrailMarkFreed(int slot) {
  if (g_pGameData) g_pGameData->OnTrailMarkFreed(slot);
}

}  // namespace vq
