/*
 * Handles a switched light once per switch: Update clears the record's flag, then has the record
 * update the light lists it affects.
 */
#include "engine/drawing/entry/ZRenderEntryLight.h"

#include "engine/geomsbase/geoms/ZBaseGeom.h"

namespace vq {

ZRenderEntryLight::ZRenderEntryLight(const ZRenderEntryRequest& request) : ZRenderEntryGeom(request) {
  // Assigned, not or-ed, so the list bits set by the base constructor are dropped.
  m_nListMask = entrylist::kLights;
  if (m_pRecord) m_lLightPrim = m_pRecord->m_RenderPrim;
}

void ZRenderEntryLight::Update() {
  if (!m_pRecord || (m_pRecord->GetFlags() & entryrecord::kLightSwitched) == 0) return;
  m_pRecord->m_Flags &= ~entryrecord::kLightSwitched;
  m_pRecord->UpdateAffectedLightLists();
}

}  // namespace vq
