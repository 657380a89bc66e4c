/*
 * Shows a cloth bundle at a spot in the level and takes it away again, keeping the in-use byte by
 * which ZWQ3WqAs::GetFreeClothBundle picks free bundles.
 */
#include "velmor3/background/clothbundle/ZWQ3ClothBundle.h"

#include "engine/geomsbase/classes/ZGeomClassRegistry.h"

namespace vq {

namespace geomclass {

ZGeomClassEntry ZWQ3ClothBundle(::vq::ZWQ3ClothBundle::kClassConstant,
                                ZGeomClassInfo("ZWQ3ClothBundle", sizeof(::vq::ZWQ3ClothBundle), "ZSTDOBJ",
                                               ::vq::ZWQ3ClothBundle::kClassConstant),
                                &CreateGeomOfClass<::vq::ZWQ3ClothBundle>);

}  // namespace geomclass

ZGeomClassEntry& ZWQ3ClothBundle::StaticClassEntry() { return geomclass::ZWQ3ClothBundle; }

// Leaves m_rOwner alone: GetFreeClothBundle has set it beforehand.
void ZWQ3ClothBundle::Place(const ZMat3& rotation, const ZVec3& position) {
  SetWorldTransform(rotation, position);
  m_pBaseGeom->SetHidden(false);
  Enable();
  m_bInUse = 1;
}

// Clearing the in-use byte puts the bundle back among those GetFreeClothBundle may hand out.
void ZWQ3ClothBundle::Remove() {
  m_bInUse = 0;
  Disable();
  m_pBaseGeom->SetHidden(true);
  m_rOwner = 0;
}

}  // namespace vq
