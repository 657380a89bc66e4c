// Triangle and strip clipping.
#include "engine/drawing/lighting/ZClipTriangles.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "common/basic/ZAssert.h"
#include "engine/drawing/lighting/ZShadowProjection.h"
#include "engine/drawing/prim/ZPrimControlWintel.h"
#include "engine/drawing/prim/ZPrimData.h"

namespace vq {

namespace clip_triangles {

// Cuts whose two ends differ by less than this in plane distance are not computed.
constexpr float kMinCutDenominator = 0.0001220703125f;  // 2^-13
// An edge end within this squared distance of a reference edge's line lies on it.
constexpr float kOnEdgeSq = 0.01f;

// Positive in front of the plane, the side that is cut away; zero or negative is kept.
float Side(const ZPlane& p, const ZVec3& v) { return ZVec3::Dot(p.normal, v) + p.d; }

// The squared length of the cross product over the squared edge length. For a = (0,0,0), b =
// (2,0,0), p = (1,3,0) the cross product is (0,0,6), giving 36 / 4 = 9. An edge of no length falls
// back to the distance to its point, which avoids dividing by zero.
float DistanceToLineSq(const ZVec3& p, const ZVec3& a, const ZVec3& b) {
  ZVec3 ab, ap, c;
  ZVec3::Sub(ab, b, a);
  ZVec3::Sub(ap, p, a);
  const float len2 = ZVec3::LengthSq(ab);
  if (len2 == 0.0f) return ZVec3::LengthSq(ap);
  ZVec3::Cross(c, ab, ap);
  return ZVec3::LengthSq(c) / len2;
}

void Emit(IClipTriangleSink& sink, const ZVec3 t[3], const ZVec3 reference[3], bool edgeMode) {
  ZClipTriangle out;
  for (int i = 0; i < 3; ++i) out.v[i] = t[i];
  out.flags = kClipTriangleWritten;
  if (edgeMode) {
    // An edge counts as original when both its ends lie within 0.1 of the same reference line,
    // which is taken as endless, not as a segment. If only edge 1 was made by clipping, the flags
    // become 0x20001.
    for (int e = 0; e < 3; ++e) {
      const ZVec3& a = t[e];
      const ZVec3& b = t[(e + 1) % 3];
      bool original = false;
      for (int r = 0; r < 3 && !original; ++r) {
        const ZVec3& ra = reference[r];
        const ZVec3& rb = reference[(r + 1) % 3];
        original = DistanceToLineSq(a, ra, rb) <= kOnEdgeSq && DistanceToLineSq(b, ra, rb) <= kOnEdgeSq;
      }
      if (!original) out.flags |= 1u << (kClipTriangleEdgeShift + e);
    }
  }
  sink.AddTriangle(out);
}

}  // namespace clip_triangles

void ClipTriangleToPlanes(IClipTriangleSink& sink, const ZVec3 triangle[3], const ZPlane* planes, int planeCount,
                          const ZVec3 reference[3], bool edgeMode) {
  using namespace clip_triangles;
  // Planes that leave the triangle whole are passed over in the loop. The first one that cuts it
  // hands the pieces to a recursive call with the remaining planes, so the depth never exceeds the
  // plane count.
  for (int p = 0; p < planeCount; ++p) {
    float s[3];
    int front = 0;
    for (int i = 0; i < 3; ++i) {
      s[i] = Side(planes[p], triangle[i]);
      front += s[i] > 0.0f;
    }
    if (front == 0) continue;
    if (front == 3) return;
    // Walk the loop keeping the part behind the plane: three or four vertices, in order.
    ZVec3 poly[4];
    int n = 0;
    // With distances {1, -1, -1} the walk gives the cut on edge 0-1 at 1/2, vertex 1, vertex 2 and
    // the cut on edge 2-0 at 1/2: four vertices. With two vertices in front it gives three.
    for (int i = 0; i < 3; ++i) {
      const int j = (i + 1) % 3;
      if (s[i] <= 0.0f) poly[n++] = triangle[i];
      if ((s[i] > 0.0f) != (s[j] > 0.0f)) {
        const float den = s[i] - s[j];
        if (std::fabs(den) < kMinCutDenominator) return;
        ZVec3 d;
        ZVec3::Sub(d, triangle[j], triangle[i]);
        ZVec3::AddScaled(poly[n++], triangle[i], d, s[i] / den);
      }
    }
    const ZPlane* rest = planes + p + 1;
    const int restCount = planeCount - p - 1;
    const ZVec3 first[3] = {poly[0], poly[1], poly[2]};
    ClipTriangleToPlanes(sink, first, rest, restCount, reference, edgeMode);
    if (n == 4) {
      // The quad is split along the diagonal from 0 to 2, which keeps the winding. In edge mode
      // that diagonal is flagged too, unless it lies on a reference edge.
      const ZVec3 second[3] = {poly[0], poly[2], poly[3]};
      ClipTriangleToPlanes(sink, second, rest, restCount, reference, edgeMode);
    }
    return;
  }
  Emit(sink, triangle, reference, edgeMode);
}

void ClipPolygonToPlanes(IClipTriangleSink& sink, const ZPlane* planes, int planeCount, const ZVec3* points,
                         int pointCount, bool edgeMode) {
  VQ_ASSERT(pointCount >= 3);
  VQ_ASSERT(planeCount >= 0 && planeCount <= kShadowMaxPlanes);
  // The masks slide along the strip with the points, so each point is tested against the planes
  // once, though up to three triangles share it.
  std::uint32_t prev2 = PlaneSideMask(planes, points[0], planeCount);
  std::uint32_t prev1 = PlaneSideMask(planes, points[1], planeCount);
  for (int k = 0; k + 2 < pointCount; ++k) {
    const std::uint32_t cur = PlaneSideMask(planes, points[k + 2], planeCount);
    const bool odd = (k & 1) != 0;
    const ZVec3 tri[3] = {points[odd ? k + 1 : k], points[odd ? k : k + 1], points[k + 2]};
    if ((prev2 | prev1 | cur) == 0) {
      clip_triangles::Emit(sink, tri, tri, edgeMode);
    } else if ((prev2 & prev1 & cur) == 0) {
      ClipTriangleToPlanes(sink, tri, planes, planeCount, tri, edgeMode);
    }
    prev2 = prev1;
    prev1 = cur;
  }
}

void ClipPrimTriangles(IClipTriangleSink& sink, int planeCount, const ZPlane* planes, ZPrimControlWintel& prims,
                       std::uint32_t prim, const ZMat3& rotation, const ZVec3& position, bool edgeMode) {
  constexpr std::uint32_t kTwoSided = 0x80000u;
  const ZPrimView model = prims.View(prim);
  if (model.Type() != primdata::kTypeModel || !model.Has(0, primdata::model::kRecordSize)) return;
  const ZPrimView members = prims.View(model.U32(primdata::model::kSubPrims));
  const std::uint32_t count = model.U32(primdata::model::kSubPrimCount);
  // Each reference takes four bytes; dividing the size, rather than multiplying the count, keeps a
  // huge count from overflowing the test.
  if (count > members.size / 4) return;
  for (std::uint32_t m = 0; m < count; ++m) {
    const std::uint32_t meshRef = members.U32(4 * m);
    const ZPrimView mesh = prims.View(meshRef);
    if (mesh.Type() != primdata::kTypeMesh || !mesh.Has(0, primdata::mesh::kRecordSize)) continue;
    std::unique_ptr<ZPrimTriangleAccess> access = prims.CreatePrimAccess(meshRef);
    if (!access) continue;
    const bool twoSided = (mesh.U32(primdata::mesh::kFlags) & kTwoSided) != 0;
    const int triangles = access->GetTriangleCount();
    ZVec3 corners[3 * ZPrimTriangleAccess::kBatch];
    for (int first = 0; first < triangles; first += ZPrimTriangleAccess::kBatch) {
      // The last request is cut to the triangles left, and only the number actually returned is
      // read from the corner buffer.
      const int got = access->GetTriangles(first, std::min(ZPrimTriangleAccess::kBatch, triangles - first), corners);
      for (int t = 0; t < got; ++t) {
        ZVec3 v[3];
        for (int k = 0; k < 3; ++k) {
          ZMat3::RotateVec(v[k], corners[3 * t + k], rotation);
          ZVec3::AddTo(v[k], position);
        }
        ClipPolygonToPlanes(sink, planes, planeCount, v, 3, edgeMode);
        if (twoSided) {
          // Swapping the last two corners reverses the winding, so the sink receives this triangle
          // once for each side.
          const ZVec3 back[3] = {v[0], v[2], v[1]};
          ClipPolygonToPlanes(sink, planes, planeCount, back, 3, edgeMode);
        }
      }
    }
  }
}

}  // namespace vq
