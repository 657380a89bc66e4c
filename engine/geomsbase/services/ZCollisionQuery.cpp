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

std::uint32_t ZCollisionQuery::RayCastFan(ZCollisionHit* hits, const ZVec3& start, const ZVec3* deltas, int count,
                                          bool twoSided) {
  VQ_ASSERT(count >= 0 && count <= kMaxFanSegments);
  ZVec3 s;
  WorldToBox(s, start);
  ZVec3 d[kMaxFanSegments];
  float best[kMaxFanSegments];
  const std::uint8_t* bestBlock[kMaxFanSegments] = {};
  ZVec3 bestCorners[kMaxFanSegments][3];
  for (int i = 0; i < count; ++i) {
    ZMat3::InvRotateVec(d[i], deltas[i], m_BoxRotation);
    best[i] = 1.0f;
  }
  // IntersectSegmentTriangle for every segment, with what depends only on the shared start
  // and the triangle worked out once: the same operations in the same order, so each segment
  // gets the answer RayCast gives it.
  gathered::ForEachTriangle(m_pBuffer, m_nBlocks, false,
                            [&](const ZGatheredBlock& block, const ZVec3& p0, const ZVec3& p1, const ZVec3& p2) {
    const float e1x = p1.x - p0.x, e1y = p1.y - p0.y, e1z = p1.z - p0.z;
    const float e2x = p2.x - p0.x, e2y = p2.y - p0.y, e2z = p2.z - p0.z;
    const float tx = s.x - p0.x, ty = s.y - p0.y, tz = s.z - p0.z;
    const float qx = ty * e1z - tz * e1y;
    const float qy = tz * e1x - tx * e1z;
    const float qz = tx * e1y - ty * e1x;
    const float along = qx * e2x + qy * e2y + qz * e2z;
    // One-sided, only det < 0 passes, and t = along / det must not be negative: a start on
    // the back of the triangle's plane is hit by none of the segments.
    if (!twoSided && along > 0.0f) return true;
    for (int i = 0; i < count; ++i) {
      const ZVec3& delta = d[i];
      const float px = delta.y * e2z - delta.z * e2y;
      const float py = delta.z * e2x - delta.x * e2z;
      const float pz = delta.x * e2y - delta.y * e2x;
      const float det = px * e1x + py * e1y + pz * e1z;
      if (!twoSided && det > 0.0f) continue;
      if (std::fabs(det) < 1e-6f) continue;
      const float u = tx * px + ty * py + tz * pz;
      const float tau = det * 0.0001f;
      const float sign = det > 0.0f ? 1.0f : -1.0f;
      const float su = sign * u, sdet = sign * det, stau = sign * tau;
      if (su < -stau || su > sdet + stau) continue;
      const float sv = sign * (qx * delta.x + qy * delta.y + qz * delta.z);
      if (sv < -stau || su + sv > sdet + stau) continue;
      const float t = along / det;
      if (t >= 0.0f && t < best[i]) {
        best[i] = t;
        bestBlock[i] = block.Data();
        bestCorners[i][0] = p0, bestCorners[i][1] = p1, bestCorners[i][2] = p2;
      }
    }
    return true;
  });
  std::uint32_t hitBits = 0;
  for (int i = 0; i < count; ++i) {
    if (!bestBlock[i]) continue;
    const ZGatheredBlock block(bestBlock[i]);
    ZCollisionHit& hit = hits[i];
    hit.fraction = best[i];
    ZVec3::AddScaled(hit.point, start, deltas[i], best[i]);
    hit.record = block.Record();
    hit.entryWord0 = block.EntryWord0();
    hit.prim = block.EntryPrim();
    hit.triangleIndex = -1;
    for (int j = 0; j < 3; ++j) hit.corners[j] = bestCorners[i][j];
    hit.surface = m_World.GetSurfaceId(hit.prim);
    hitBits |= 1u << i;
  }
  return hitBits;
}

void ZCollisionQuery::SetTimeStep(std::int32_t ticks, float seconds) {
  m_nTimeTicks = ticks;
  m_fTimeStep = seconds;
}

}  // namespace vq
