// A group's box test against its child box and bound children, and the ranges of its light
// children handed to the light code.
#include <vector>

#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/geomsbase/groups/ZGROUP.h"
#include "engine/zstdlib/containers/ZRefTab.h"
#include "engine/zstdlib/math/ZGeomQuery.h"

namespace vq {

bool ZGROUP::IntersectsOrientedBox(const ZMat3& rotation, const ZVec3& center, const ZVec3& halfSize) {
  ZMat3 identity;
  ZMat3::SetIdentity(identity);
  if (!OrientedBoxesOverlap(identity, m_vChildBoxCenter, m_vChildBoxSize, rotation, center, halfSize))
    return false;
  if (!m_pBoundRefs) return true;
  // The references are taken first: a stale one leaves the table during the walk.
  std::vector<ZGEOMREF> refs;
  RefCursor cursor;
  for (m_pBoundRefs->BeginIteration(cursor); RefWord* w = m_pBoundRefs->NextElement(cursor);)
    refs.push_back(ZGEOMREF(*w));
  for (ZGEOMREF ref : refs) {
    ZGEOM* bound = GetGeomFromRef(ref);
    if (!bound) {
      RemoveBound(ref);
      continue;
    }
    const ZBaseGeom* r = bound->GetBaseGeom();
    ZVec3 localCenter;
    ZVec3::Sub(localCenter, center, r->m_vPosition);
    ZMat3::InvRotateVec(localCenter, localCenter, r->m_mRotation);
    ZMat3 localRotation;
    ZMat3::MulInvRotateVec(localRotation, rotation, r->m_mRotation);
    if (bound->PrimQuery3(localRotation, localCenter, halfSize)) return true;
  }
  return false;
}

ZRecordRange* ZGROUP::CollectLightRefs(ZRecordRange* out, ZRecordRange* end) const {
  const ZGeomBuffer& buffer = GetGeomBuffer();
  ZBaseGeomRangeIterator it;
  for (it.Begin(m_LightList); !it.Done() && out < end; it.Next()) {
    if (it.Kind() != kDrawKindLight) continue;
    out->first = buffer.RecordAt(it.FirstIndex());
    out->last = buffer.RecordAt(it.LastIndex());
    ++out;
  }
  return out;
}

}  // namespace vq
