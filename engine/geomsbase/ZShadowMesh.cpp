/*
 * Takes the geom's bounds from the primitive number in its record; a number of 0 reaches
 * SetBoundsFromMesh with a false last argument.
 */
#include "engine/geomsbase/ZShadowMesh.h"

#include "engine/geomsbase/ZBaseGeom.h"
#include "engine/geomsbase/ZScatterObj.h"
#include "engine/geomsbase/ZSceneGeomClasses.h"

namespace vq {

ZGeomClassEntry& ZShadowMesh::StaticClassEntry() { return geomclass::ZShadowMesh; }

void ZShadowMesh::DescribeSelf(std::string& out) const { DescribeBounds(m_pBaseGeom, out); }

void ZShadowMesh::UpdateBounds() {
  const std::uint32_t prim = m_pBaseGeom->m_RenderPrim;
  SetBoundsFromMesh(m_pBaseGeom, prim, prim != 0);
}

}  // namespace vq
