#include "engine/geomsbase/services/ZCollisionBase.h"

#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/zstdlib/math/ZLineTest.h"

namespace vq {

static ZCollisionBase s_NoCollision;
static ZCollisionBase* s_pCollision = nullptr;

ZCollisionBase* SetCollisionWorld(ZCollisionBase* world) {
  ZCollisionBase* previous = s_pCollision;
  s_pCollision = world;
  return previous;
}

ZCollisionBase& GetCollisionWorld() { return s_pCollision ? *s_pCollision : s_NoCollision; }

void SetLineTestFromHit(ZLineTest& test, const ZCollisionHit& hit) {
  // Level geometry may belong to a record without geom, which has no geom reference.
  test.hitGeom = hit.record && hit.record->GetGeom() ? hit.record->GetRef() : 0;
  test.fraction = hit.fraction;
  test.hitPoint = hit.point;
  for (int i = 0; i < 3; ++i) test.corners[i] = hit.corners[i];
  test.result[0] = std::uint32_t(hit.surface);
  test.result[1] = hit.prim;
  test.result[2] = hit.bone;
  test.result[3] = hit.entryWord0;
  test.result[4] = std::uint32_t(hit.triangleIndex);
}

}  // namespace vq
