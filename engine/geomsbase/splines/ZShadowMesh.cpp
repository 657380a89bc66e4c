/*
 * Bounds a shadow mesh by passing its render prim handle straight to SetBoundsFromMesh as the
 * mesh, without a lookup through other prims; handle 0 selects the default box.
 */
#include "engine/geomsbase/splines/ZShadowMesh.h"

#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/geomsbase/splines/ZScatterObj.h"
#include "engine/geomsbase/classes/ZSceneGeomClasses.h"

namespace vq {

ZGeomClassEntry& ZShadowMesh::StaticClassEntry() { return geomclass::ZShadowMesh; }

void ZShadowMesh::DescribeSelf(std::string& out) const { DescribeBounds(m_pBaseGeom, out); }

void ZShadowMesh::UpdateBounds() {
  const std::uint32_t prim = m_pBaseGeom->m_RenderPrim;
  SetBoundsFromMesh(m_pBaseGeom, prim, prim != 0);
}

}  // namespace vq
