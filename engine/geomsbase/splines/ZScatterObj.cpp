/*
 * Works out a geom's bounding box from a mesh known to the prim control, and prints such a box as
 * text. UpdateBounds finds the mesh and hands it to SetBoundsFromMesh, which writes centre, half
 * size and radius into the base geom record. DescribeBounds reads the same three values back, so a
 * description shows the bounds as last stored.
 */
#include "engine/geomsbase/splines/ZScatterObj.h"

#include <cstdio>

#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/geomsbase/lights/ZLIGHT.h"
#include "engine/geomsbase/classes/ZSceneGeomClasses.h"
#include "engine/system/modules/ZPrimControlBase.h"

namespace vq {

ZGeomClassEntry& ZScatterObj::StaticClassEntry() { return geomclass::ZScatterObj; }

void SetBoundsFromMesh(ZBaseGeom* record, std::uint32_t mesh, bool haveMesh) {
  ZVec3 center, halfSize;
  ZPrimControlBase* prims = FindPrimControl();
  if (haveMesh && prims && prims->GetMeshBox(mesh, center, halfSize)) {
    record->SetCenter(center);
    record->SetSize(halfSize);
    // The half size's length reaches from the centre to a corner: a half size of 3,4,12 gives 13,
    // so the radius becomes 14.
    record->SetRadius(ZVec3::Length(halfSize) + 1.0f);
    return;
  }
  // The standard object's box without prim; its radius is not the box's.
  record->SetCenter(ZVec3{0.0f, 0.0f, 0.0f});
  record->SetSize(ZVec3{50.0f, 50.0f, 50.0f});
  record->SetRadius(51.0f);
}

void DescribeBounds(const ZBaseGeom* record, std::string& out) {
  const ZVec3& c = record->GetCenter();
  const ZVec3& h = record->GetSize();
  char text[160];
  std::snprintf(text, sizeof(text), "center=%g,%g,%g half=%g,%g,%g radius=%g", double(c.x), double(c.y),
                double(c.z), double(h.x), double(h.y), double(h.z), double(record->GetRadius()));
  out += text;
}

void ZScatterObj::DescribeSelf(std::string& out) const { DescribeBounds(m_pBaseGeom, out); }

void ZScatterObj::UpdateBounds() {
  const std::uint32_t prim = m_pBaseGeom->m_RenderPrim;
  ZPrimControlBase* prims = FindPrimControl();
  std::uint32_t field = 0;
  std::uint32_t mesh = 0;
  // Each lookup runs only after the one before it gave a nonzero handle, so 0 is never looked up
  // as a prim.
  const bool haveMesh = prim && prims && prims->GetPrimDataWord(prim, 0, field) && field &&
                        prims->GetPrimDataWord(field, 0, mesh) && mesh;
  SetBoundsFromMesh(m_pBaseGeom, mesh, haveMesh);
}

}  // namespace vq
