/*
 * Keeps named geom references in the scene's level values and answers lookups from that list.
 * Publishing writes to the level store as well, when there is one, but lookups read the list
 * alone. Names compare without regard to case, and 0 stands for no reference in the results.
 */
#include "engine/enginedata/ZSceneMarksLinks.h"

#include <cstring>

#include "engine/enginedata/ZEngineDataBase.h"
#include "engine/enginedata/ZGameData.h"
#include "engine/enginedata/ZMaterialDescriptionDB.h"
#include "engine/system/ZGameDataFactoryBase.h"
#include "engine/zstdlib/containers/CSharedCom.h"
#include "engine/zstdlib/text/ZString.h"

namespace vq {

// A level value naming one geom.
constexpr std::int32_t kLevelValueGeomRef = 16;

void ZSceneMarksLinks::PublishLevelRef(const char* name, ZGEOMREF ref) {
  if (m_pLevelStore) m_pLevelStore->SetIntTyped(name, std::int32_t(ref), kLevelValueGeomRef);
  for (ZLevelValue& v : m_LevelValues) {
    if (CompareNoCase(v.name.c_str(), name) != 0) continue;
    // Resets the whole entry, so nothing of an earlier value of another type stays beside the new
    // reference.
    v = ZLevelValue();
    v.name = name;
    v.type = kLevelValueGeomRef;
    v.refs.push_back(ref);
    return;
  }
  ZLevelValue v;
  v.name = name;
  v.type = kLevelValueGeomRef;
  v.refs.push_back(ref);
  m_LevelValues.push_back(std::move(v));
}

ZGEOMREF ZSceneMarksLinks::FindLevelRef(const char* name) const {
  for (const ZLevelValue& v : m_LevelValues) {
    // The first entry with the name decides: if it has another type or no references, the answer
    // is 0 and the search ends.
    if (CompareNoCase(v.name.c_str(), name) == 0)
      return v.type == kLevelValueGeomRef && !v.refs.empty() ? v.refs[0] : 0;
  }
  return 0;
}

ZGEOMREF ZSceneMarksLinks::FindBloodTrailMaterial(std::int32_t material) {
  const ZMaterialDescriptionDB* table = m_pMaterials ? m_pMaterials->get() : nullptr;
  if (!table) return 0;
  const int column = table->FindProperty("BloodTrails");
  // Material numbers start at 1: in a table of 12, numbers 1 to 12 are looked up, while 0 and 13
  // give 0.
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
