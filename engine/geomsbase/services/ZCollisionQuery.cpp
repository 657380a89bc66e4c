#include "engine/geomsbase/services/ZCollisionQuery.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "common/basic/ZAssert.h"
#include "engine/geomsbase/services/ZCollisionBase.h"
#include "engine/zstdlib/math/ZGeomQuery.h"
#include "engine/zstdlib/math/ZSegmentFanLanes.h"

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
  m_nAlongCount = -1;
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
  m_nAlongCount = -1;
  return m_World.GatherTriangles(m_nBlocks, m_pBuffer, m_nBufferSize, m_BoxRotation, m_vBoxCentre,
                                 m_vBoxHalfExtents, flags, true, true, kCollectNodeType);
}

bool ZCollisionQuery::CollectAlong(std::uint32_t flags, const ZVec3& start, const ZVec3* deltas, int count) {
  VQ_ASSERT(count >= 0 && count <= kMaxFanSegments);
  m_nAlongCount = count;
  m_vAlongStart = start;
  std::copy(deltas, deltas + count, m_vAlongDeltas);
  return m_World.GatherTrianglesAlong(m_nBlocks, m_pBuffer, m_nBufferSize, m_BoxRotation, m_vBoxCentre,
                                      m_vBoxHalfExtents, flags, start, deltas, count, kCollectNodeType);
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

namespace {

// The nearest hit so far of each segment of a fan.
struct FanBest {
  float t[ZCollisionQuery::kMaxFanSegments];
  const std::uint8_t* block[ZCollisionQuery::kMaxFanSegments];
  ZVec3 corners[ZCollisionQuery::kMaxFanSegments][3];
};

#if defined(__SSE2__)
// The fan's triangles four at a time: a batch of gathered triangles as rows of lanes (corner,
// axis, triangle), tested against every segment by ZSegmentFanLanes, which keeps each
// segment's nearest hit as a one-triangle-at-a-time loop would.
class FanLanes {
 public:
  static constexpr int kBatch = 64;  // triangles, a multiple of 4
  // The most vertices a gathered block holds (a list of 32 triangles).
  static constexpr std::uint32_t kBlockVertices = 3 * gathered::kMaxListTriangles;

  FanLanes(const ZVec3& start, const ZVec3* deltas, int count, bool twoSided, FanBest& best)
      : m_Lanes(start, deltas, count, twoSided), m_Best(best) {}

  // Every triangle of a block in tested order (ZGatheredTriangles.h), which only the segments
  // of `segments` (bit i, segment i) may hit. The block's vertices are read once.
  void AddBlock(const ZGatheredBlock& block, std::uint32_t segments) {
    const std::uint32_t vertices = block.VertexCount();
    if (vertices > kBlockVertices) {
      // Larger than any block the world writes: triangle by triangle.
      for (std::uint32_t k = 0, n = block.TriangleCount(); k < n; ++k) {
        ZVec3 a, b, c;
        block.Triangle(k, a, b, c);
        Add(block.Data(), segments, &a.x, &b.x, &c.x);
      }
      return;
    }
    float v[3 * kBlockVertices];
    std::memcpy(v, block.Data() + gathered::kHeaderSize, vertices * gathered::kVertexSize);
    const std::uint32_t n = block.TriangleCount();
    if (block.IsList()) {
      for (std::uint32_t k = 0; k < n; ++k) Add(block.Data(), segments, v + 9 * k, v + 9 * k + 3, v + 9 * k + 6);
      return;
    }
    for (std::uint32_t k = 0; k < n; ++k) {
      const float* at = v + 3 * k;
      if (k & 1) {
        Add(block.Data(), segments, at + 6, at + 3, at);
      } else {
        Add(block.Data(), segments, at, at + 3, at + 6);
      }
    }
  }

  // A triangle of `block` (corners a, b, c: three floats each).
  void Add(const std::uint8_t* block, std::uint32_t segments, const float* a, const float* b, const float* c) {
    const int k = m_nTriangles++;
    m_Segments[k] = segments;
    m_Rows[0][0][k] = a[0], m_Rows[0][1][k] = a[1], m_Rows[0][2][k] = a[2];
    m_Rows[1][0][k] = b[0], m_Rows[1][1][k] = b[1], m_Rows[1][2][k] = b[2];
    m_Rows[2][0][k] = c[0], m_Rows[2][1][k] = c[1], m_Rows[2][2][k] = c[2];
    m_Blocks[k] = block;
    if (m_nTriangles == kBatch) Flush();
  }

  void Flush() {
    for (int g = 0; g < m_nTriangles; g += 4) Group(g, std::min(4, m_nTriangles - g));
    m_nTriangles = 0;
    for (int i = 0; i < m_Lanes.Count(); ++i) m_Best.t[i] = m_Lanes.Nearest(i);
  }

 private:
  // Triangles g to g + lanes - 1 against every segment.
  void Group(int g, int lanes) {
    __m128 p[3][3];
    for (int c = 0; c < 3; ++c)
      for (int a = 0; a < 3; ++a) p[c][a] = _mm_loadu_ps(&m_Rows[c][a][g]);
    const std::uint32_t segments[4] = {m_Segments[g], lanes > 1 ? m_Segments[g + 1] : 0u,
                                       lanes > 2 ? m_Segments[g + 2] : 0u, lanes > 3 ? m_Segments[g + 3] : 0u};
    m_Lanes.Test(
        p[0], p[1], p[2], (1 << lanes) - 1, segments[0] | segments[1] | segments[2] | segments[3],
        [&](int i) {
          // The lanes of this segment: the triangles of blocks it may hit.
          return int(((segments[0] >> i) & 1) | ((segments[1] >> i) & 1) << 1 | ((segments[2] >> i) & 1) << 2 |
                     ((segments[3] >> i) & 1) << 3);
        },
        [&](int i, int k) {
          const int at = g + k;
          m_Best.block[i] = m_Blocks[at];
          for (int c = 0; c < 3; ++c)
            m_Best.corners[i][c] = ZVec3{m_Rows[c][0][at], m_Rows[c][1][at], m_Rows[c][2][at]};
        });
  }

  ZSegmentFanLanes m_Lanes;
  FanBest& m_Best;
  int m_nTriangles = 0;
  float m_Rows[3][3][kBatch] = {};  // corner, axis, triangle
  const std::uint8_t* m_Blocks[kBatch];
  std::uint32_t m_Segments[kBatch];
};
#endif

}  // namespace

std::uint32_t ZCollisionQuery::RayCastFan(ZCollisionHit* hits, const ZVec3& start, const ZVec3* deltas, int count,
                                          bool twoSided) {
  VQ_ASSERT(count >= 0 && count <= kMaxFanSegments);
  ZVec3 s;
  WorldToBox(s, start);
  ZVec3 d[kMaxFanSegments];
  FanBest best;
  // Along the segments the blocks were gathered for, each block's segment bits say which of
  // them may hit it; otherwise every segment is tried on every block.
  const bool gatheredAlong = count == m_nAlongCount &&
                     std::memcmp(&start, &m_vAlongStart, sizeof start) == 0 &&
                     std::memcmp(deltas, m_vAlongDeltas, sizeof(ZVec3) * std::size_t(count)) == 0;
  const std::uint32_t everySegment = (1u << count) - 1u;
  const auto segmentsOf = [&](const ZGatheredBlock& block) {
    const std::uint32_t bits = gatheredAlong ? block.Segments() : 0u;
    return bits ? bits : everySegment;
  };
  for (int i = 0; i < count; ++i) {
    ZMat3::InvRotateVec(d[i], deltas[i], m_BoxRotation);
    best.t[i] = 1.0f;
    best.block[i] = nullptr;
  }
#if defined(__SSE2__)
  FanLanes lanes(s, d, count, twoSided, best);
  const std::uint8_t* at = m_pBuffer;
  for (std::int32_t b = 0; b < m_nBlocks; ++b) {
    const ZGatheredBlock block(at);
    lanes.AddBlock(block, segmentsOf(block));
    at = block.Next();
  }
  lanes.Flush();
#else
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
    const std::uint32_t segments = segmentsOf(block);
    for (int i = 0; i < count; ++i) {
      if (!(segments & (1u << i))) continue;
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
      if (t >= 0.0f && t < best.t[i]) {
        best.t[i] = t;
        best.block[i] = block.Data();
        best.corners[i][0] = p0, best.corners[i][1] = p1, best.corners[i][2] = p2;
      }
    }
    return true;
  });
#endif
  std::uint32_t hitBits = 0;
  for (int i = 0; i < count; ++i) {
    if (!best.block[i]) continue;
    const ZGatheredBlock block(best.block[i]);
    ZCollisionHit& hit = hits[i];
    hit.fraction = best.t[i];
    ZVec3::AddScaled(hit.point, start, deltas[i], best.t[i]);
    hit.record = block.Record();
    hit.entryWord0 = block.EntryWord0();
    hit.prim = block.EntryPrim();
    hit.triangleIndex = -1;
    for (int j = 0; j < 3; ++j) hit.corners[j] = best.corners[i][j];
    hit.surface = m_World.GetSurfaceId(hit.prim);
    hitBits |= 1u << i;
  }
  return hitBits;
}

std::uint32_t ZCollisionQuery::CastFanAlong(ZCollisionHit* hits, std::uint32_t flags, const ZVec3& start,
                                            const ZVec3* deltas, int count, bool twoSided) {
  VQ_ASSERT(count >= 0 && count <= kMaxFanSegments);
  m_nBlocks = 0;
  m_nAlongCount = -1;
  std::uint32_t hitBits = 0;
  if (m_World.CastFanAlong(hitBits, hits, m_pBuffer ? m_nBufferSize : 0, m_BoxRotation, m_vBoxCentre,
                           m_vBoxHalfExtents, flags, start, deltas, count, twoSided, kCollectNodeType))
    return hitBits;
  CollectAlong(flags, start, deltas, count);
  return RayCastFan(hits, start, deltas, count, twoSided);
}

void ZCollisionQuery::SetTimeStep(std::int32_t ticks, float seconds) {
  m_nTimeTicks = ticks;
  m_fTimeStep = seconds;
}

}  // namespace vq
