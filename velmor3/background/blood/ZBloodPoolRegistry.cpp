/*
 * Keeps two capped lists, blood pools that refuse newcomers when full and footprints that drop the
 * oldest, and passes trail marks on to a ZBloodTrails geom while counting them.
 */
#include "velmor3/background/blood/ZBloodPoolRegistry.h"

#include "common/basic/ZLog.h"
#include "engine/geomsbase/geoms/ZGEOM.h"
#include "engine/geomsbase/marks/ZBloodTrails.h"

namespace vq {

bool ZBloodPoolRegistry::AddPool(const Pool& pool) {
  // The negated test refuses a NaN radius as well as zero and negative ones.
  if (!(pool.radius > 0.0f)) {
    Log("BloodPools: a pool without a positive radius refused");
    return false;
  }
  if (int(m_Pools.size()) >= kMaxPools) {
    Log("BloodPools: the level lists %d pools already; another refused", kMaxPools);
    return false;
  }
  m_Pools.push_back(pool);
  return true;
}

bool ZBloodPoolRegistry::FindPoolUnder(const ZVec3& point, float& level, std::int32_t& footprintKind) const {
  for (const Pool& pool : m_Pools) {
    const float dx = point.x - pool.centre.x, dz = point.z - pool.centre.z;
    // Squared lengths are compared and the rim counts as inside: with radius 2, an offset of (1,
    // 1) gives 2 against 4, a hit. The point's height is left for the caller to compare with
    // level.
    if (dx * dx + dz * dz > pool.radius * pool.radius) continue;
    level = pool.level;
    footprintKind = pool.footprintKind;
    return true;
  }
  return false;
}

void ZBloodPoolRegistry::AddFootprint(const ZVec3& position, std::int32_t kind, bool running) {
  // Dropping before adding keeps the deque from ever exceeding the cap.
  if (m_Footprints.size() >= kMaxFootprints) m_Footprints.pop_front();
  m_Footprints.push_back(Footprint{position, kind, running});
}

void ZBloodPoolRegistry::AddTrailMark(ZGEOMREF trails, const ZLineTest& hit, float size, float heading) {
  ZGEOM* geom = trails ? GetGeomFromRef(trails) : nullptr;
  if (geom && geom->IsKindOf<ZBloodTrails>()) static_cast<ZBloodTrails*>(geom)->AddTrailMark(hit, size, heading, 0);
  ++m_nTrailMarks;
}

}  // namespace vq
