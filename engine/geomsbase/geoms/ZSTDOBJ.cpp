#include "engine/geomsbase/geoms/ZSTDOBJ.h"

#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/geomsbase/services/ZCollisionBase.h"
#include "engine/geomsbase/classes/ZSceneGeomClasses.h"
#include "engine/geomsbase/services/ZSceneHooks.h"
#include "engine/zstdlib/math/ZLineTest.h"

namespace vq {

ZGeomClassEntry& ZSTDOBJ::StaticClassEntry() { return geomclass::ZSTDOBJ; }

void ZSTDOBJ::UpdateBounds() { m_pBaseGeom->UpdateBoundsFromPrim(true); }

void ZSTDOBJ::SetControlBit3(bool on) {
  ZGEOM::SetControlBit3(on);
  if (!(m_GeomControl & 0x0E)) m_GeomControl &= std::uint16_t(~0x01u);
}

void ZSTDOBJ::SetControlBit2(bool on) {
  ZGEOM::SetControlBit2(on);
  if (!(m_GeomControl & 0x0E)) m_GeomControl &= std::uint16_t(~0x01u);
}

bool ZSTDOBJ::GetControlBit5() const {
  if (GetClassIdBits() != StaticClassEntry().id) const_cast<ZSTDOBJ*>(this)->m_GeomControl |= 0x20;
  return ZGEOM::GetControlBit5();
}

void ZSTDOBJ::OnInitStage0() {
  // A geom the load of a saved state made anew has its record's marks from the state, and the
  // load brings a moving record's light list up to date itself: marking it here as well would
  // leave a mark the saved scene did not have (a state copy made before its item moved never
  // got one), and the state would save to other bytes.
  if (m_bStateLoaded) return;
  if (m_pBaseGeom->m_Flags & kGeomDynamicOwned) m_pBaseGeom->ChangeFlags(kGeomLightListToUpdate, 0);
}

bool ZSTDOBJ::IntersectsSphere(const ZVec3& center, float radius) {
  return GetSceneHooks().PrimTouchesSphere(m_pBaseGeom, center, radius);
}

bool ZSTDOBJ::LineTest(ZLineTest& test) {
  ZCollisionHit hit;
  if (!GetCollisionWorld().LineTestRecord(m_pBaseGeom, test.start, test.segment, test.flags, 0xFFFFFFFFu, hit))
    return false;
  test.hitGeom = hit.record ? hit.record->GetRef() : GetRefFromGeom(this);
  test.fraction = hit.fraction;
  test.hitPoint = hit.point;
  test.result[0] = std::uint32_t(hit.surface);
  test.result[1] = hit.prim;
  return true;
}

}  // namespace vq
