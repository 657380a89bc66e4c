/*
 * Turns the box computed by ZSTDOBJ into a cube and copies m_b2DFlag between objects of this
 * class.
 */
#include "engine/geomsbase/Z2DOBJ.h"

#include <algorithm>

#include "engine/geomsbase/ZBaseGeom.h"
#include "engine/geomsbase/ZSceneGeomClasses.h"

namespace vq {

ZGeomClassEntry& Z2DOBJ::StaticClassEntry() { return geomclass::Z2DOBJ; }

void Z2DOBJ::UpdateBounds() {
  ZSTDOBJ::UpdateBounds();
  const ZVec3& h = m_pBaseGeom->GetSize();
  // Half sizes 2, 5 and 1 become 5, 5 and 5.
  const float largest = std::max({h.x, h.y, h.z});
  m_pBaseGeom->SetSize(ZVec3{largest, largest, largest});
}

void Z2DOBJ::CopyFrom(ZGEOM* other) {
  ZSTDOBJ::CopyFrom(other);
  if (other && other->IsKindOf<Z2DOBJ>()) m_b2DFlag = static_cast<Z2DOBJ*>(other)->m_b2DFlag;
}

}  // namespace vq
