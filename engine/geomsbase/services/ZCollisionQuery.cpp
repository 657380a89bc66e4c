#include "engine/geomsbase/services/ZCollisionQuery.h"

#include <cmath>

#include "common/basic/ZAssert.h"
#include "engine/geomsbase/services/ZCollisionBase.h"
#include "engine/zstdlib/math/ZGeomQuery.h"

namespace vq {

using gathered::ZGatheredBlock;

ZCollisionQuery::ZCollisionQuery(ZCollisionBase& world) : m_World(world) {
  ZMat3::SetIdentity(m_BoxRotation);
  ZMat3::SetIdentity(m_ObstacleRotation);
}

void ZCollisionQuery::Begin(std::uint8_t* buffer, std::int32_t size) {
  VQ_ASSERT(!m_bBusy);
  VQ_ASSERT(size >= 0 && (buffer || size == 0));
  m_bBusy = 1;
  m_bObstacleSet = 0;
  m_pBuffer = buffer;
  m_nBufferSize = size;
  m_nBlocks = 0;
}

void ZCollisionQuery::End() {
  VQ_ASSERT(m_bBusy);
  m_bBusy = 0;
}

void ZCollisionQuery::SetBox(const ZMat3& rotation, const ZVec3& centre, const ZVec3& halfExtents) {
  VQ_ASSERT(ZVec3::Length(centre) < 1000000.0f);
  m_BoxRotation = rotation;
  m_vBoxCentre = centre;
  m_vBoxHalfExtents = halfExtents;
}

bool ZCollisionQuery::Collect(std::uint32_t flags) {
  return m_World.GatherTriangles(m_nBlocks, m_pBuffer, m_nBufferSize, m_BoxRotation, m_vBoxCentre,
                                 m_vBoxHalfExtents, flags, true, true, kCollectNodeType);
}

void ZCollisionQuery::WorldToBox(ZVec3& out, const ZVec3& point) const {
  ZVec3::Sub(out, point, m_vBoxCentre);
  ZMat3::InvRotateVec(out, out, m_BoxRotation);
}

void ZCollisionQuery::BoxToWorld(ZVec3& out, const ZVec3& point) const {
  ZMat3::RotateVec(out, point, m_BoxRotation);
  ZVec3::Add(out, out, m_vBoxCentre);
}

bool ZCollisionQuery::TestBox(const ZMat3& rotation, const ZVec3& centre, const ZVec3& halfExtents) {
  // The test box in the query box's frame.
  ZVec3 c;
  WorldToBox(c, centre);
  ZMat3 axes;
  ZMat3::MulInvRotateVec(axes, rotation, m_BoxRotation);
  const ZTriangleBoxProbe probe(axes, c, halfExtents);
  bool touches = false;
  gathered::ForEachTriangle(m_pBuffer, m_nBlocks, true,
                            [&](const ZGatheredBlock&, const ZVec3& a, const ZVec3& b, const ZVec3& d) {
                              touches = probe.Touches(a, b, d);
                              return !touches;
                            });
  return touches;
}

bool ZCollisionQuery::RayCast(ZCollisionHit& hit, const ZVec3& start, const ZVec3& delta, bool twoSided) {
  ZVec3 s, d;
  WorldToBox(s, start);
  ZMat3::InvRotateVec(d, delta, m_BoxRotation);
  if (!RayCastLocal(hit, s, d, twoSided)) return false;
  ZVec3::AddScaled(hit.point, start, delta, hit.fraction);
  return true;
}

bool ZCollisionQuery::RayCastLocal(ZCollisionHit& hit, const ZVec3& start, const ZVec3& delta, bool twoSided) {
  float best = 1.0f;
  const std::uint8_t* bestBlock = nullptr;
  ZVec3 corners[3];
  gathered::ForEachTriangle(m_pBuffer, m_nBlocks, false,
                            [&](const ZGatheredBlock& block, const ZVec3& a, const ZVec3& b, const ZVec3& c) {
                              float t;
                              // Strictly nearer only: of two triangles at the same fraction the
                              // first tested stays.
                              if (IntersectSegmentTriangle(start, delta, a, b, c, &t, twoSided) && t >= 0.0f &&
                                  t < best) {
                                best = t;
                                bestBlock = block.Data();
                                corners[0] = a, corners[1] = b, corners[2] = c;
                              }
                              return true;
                            });
  if (!bestBlock) return false;
  const ZGatheredBlock block(bestBlock);
  hit.fraction = best;
  ZVec3::AddScaled(hit.point, start, delta, best);
  hit.record = block.Record();
  hit.entryWord0 = block.EntryWord0();
  hit.prim = block.EntryPrim();
  hit.triangleIndex = -1;
  for (int j = 0; j < 3; ++j) hit.corners[j] = corners[j];
  hit.surface = m_World.GetSurfaceId(hit.prim);
  return true;
}

void ZCollisionQuery::SetTimeStep(std::int32_t ticks, float seconds) {
  m_nTimeTicks = ticks;
  m_fTimeStep = seconds;
}

}  // namespace vq
