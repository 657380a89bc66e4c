/*
 * Works on geom references instead of pointers: each lookup resolves its entry again, so an entry
 * that no longer leads to a water box gives null.
 */
#include "engine/geomsbase/kinds/ZWaterBoxManager.h"

#include <algorithm>

#include "engine/geomsbase/geoms/ZGEOM.h"
#include "engine/geomsbase/kinds/ZWaterBox.h"

namespace vq {

// Created with the runtime components (level 0); depends on their manager.
static ZComponentRegistrationOf<ZWaterBoxManager> s_WaterBoxManagerRegistration("ZWaterBoxManager", "");

void ZWaterBoxManager::AddWaterBox(ZGEOMREF ref) {
  if (ref && std::find(m_Boxes.begin(), m_Boxes.end(), ref) == m_Boxes.end()) m_Boxes.push_back(ref);
}

void ZWaterBoxManager::RemoveWaterBox(ZGEOMREF ref) {
  if (!ref) return;
  m_Boxes.erase(std::remove(m_Boxes.begin(), m_Boxes.end(), ref), m_Boxes.end());
}

// An entry that fails to resolve stays listed, so a walk from 0 to GetCount() has to expect null
// in between.
ZWaterBox* ZWaterBoxManager::GetWaterBox(int i) const {
  if (i < 0 || i >= int(m_Boxes.size())) return nullptr;
  ZGEOM* geom = GetGeomFromRef(m_Boxes[std::size_t(i)]);
  return geom && geom->IsKindOf<ZWaterBox>() ? static_cast<ZWaterBox*>(geom) : nullptr;
}

ZWaterBox* ZWaterBoxManager::FindWaterBoxContaining(const ZGEOM* geom) const {
  // Membership is compared by reference, so a geom without one is in no box.
  const ZGEOMREF ref = GetRefFromGeom(geom);
  if (!ref) return nullptr;
  for (int i = 0; i < GetCount(); ++i) {
    ZWaterBox* box = GetWaterBox(i);
    if (box && box->HoldsObject(ref)) return box;
  }
  return nullptr;
}

}  // namespace vq
