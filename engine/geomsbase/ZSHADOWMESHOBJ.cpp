#include "engine/geomsbase/ZSHADOWMESHOBJ.h"

#include "engine/geomsbase/ZSceneGeomClasses.h"

namespace vq {

ZGeomClassEntry& ZSHADOWMESHOBJ::StaticClassEntry() { return geomclass::ZSHADOWMESHOBJ; }

void ZSHADOWMESHOBJ::OnInitStage0() { m_pSource = m_rSource ? GetGeomFromRef(m_rSource) : nullptr; }

ZGEOM* ZSHADOWMESHOBJ::GetSource() const {
  // A deleted source leaves the pointer behind; its handle no longer resolves to it.
  if (!m_pSource || GetGeomFromRef(m_rSource) != m_pSource) return nullptr;
  return m_pSource;
}

}  // namespace vq
