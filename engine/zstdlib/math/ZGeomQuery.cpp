// Closed-form geometric tests.
#include "engine/zstdlib/math/ZGeomQuery.h"

#include <climits>
#include <cmath>
#include <vector>

#include "common/basic/ZAssert.h"

namespace vq {

// Answers intersection, distance, clipping and overlap queries on segments, planes, polygons,
// triangles, spheres and boxes. Tests against an oriented box or sphere first bring the triangle
// into its frame with TriangleInFrame and then work around the origin. Wherever half extents meet
// a rotation, row2 is the x axis, row1 the y axis and row0 the z axis, and this pairing must stay
// the same throughout. The functions share no mutable state; ZTriangleBoxProbe and
// TrianglePlanarMap hold values prepared once for repeated calls.
static inline float Comp(const ZVec3& v, int i) { return i == 0 ? v.x : (i == 1 ? v.y : v.z); }

// Finds the one face through which the segment can enter and checks the hit point against the
// other two axes. A start inside the box, borders included, is a hit at 0. The value in t is
// meaningful only when the result is true.
bool IntersectSegmentBox(const ZVec3& boxMin, const ZVec3& boxMax, const ZVec3& start, const ZVec3& delta,
                         float* t) {
  const float s[3] = {start.x, start.y, start.z};
  const float d[3] = {delta.x, delta.y, delta.z};
  const float lo[3] = {boxMin.x, boxMin.y, boxMin.z};
  const float hi[3] = {boxMax.x, boxMax.y, boxMax.z};
  if (s[0] >= lo[0] && s[0] <= hi[0] && s[1] >= lo[1] && s[1] <= hi[1] && s[2] >= lo[2] && s[2] <= hi[2]) {
    *t = 0.0f;
    return true;
  }
  float ti[3];
  for (int i = 0; i < 3; ++i) {
    if (d[i] == 0.0f) {
      // An axis without movement has no entry face; -1 keeps it from beating a real entry, and if
      // nothing better exists the final range test rejects it.
      ti[i] = -1.0f;
    } else {
      ti[i] = ((d[i] < 0.0f ? hi[i] : lo[i]) - s[i]) / d[i];
    }
  }
  // The segment is inside the box only after entering all three slabs, so the largest entry
  // parameter is the candidate. For box -1..1, start (-3,0,0) and delta (4,0,0) the values are
  // 0.5, -1, -1, giving a hit at (-1,0,0).
  int k = 0;
  if (ti[1] > ti[k]) k = 1;
  if (ti[2] > ti[k]) k = 2;
  const float tk = ti[k];
  for (int i = 0; i < 3; ++i) {
    // The hit lies on face k by construction; testing that axis too could fail through rounding
    // alone.
    if (i == k) continue;
    const float p = s[i] + tk * d[i];
    if (p < lo[i] || p > hi[i]) return false;
  }
  *t = tk;
  return tk >= 0.0f && tk <= 1.0f;
}

float IntersectLinePlane(ZVec3& out, const ZVec3& planePoint, const ZVec3& planeNormal, const ZVec3& linePoint,
                         const ZVec3& direction) {
  const float denom = ZVec3::Dot(direction, planeNormal);
  // A line parallel to the plane yields 1e38 in both the point and the parameter, even when it
  // lies in the plane, so callers must check for that value.
  if (denom == 0.0f) {
    out = {1e38f, 1e38f, 1e38f};
    return 1e38f;
  }
  ZVec3 off;
  ZVec3::Sub(off, linePoint, planePoint);
  const float t = -ZVec3::Dot(planeNormal, off) / denom;
  ZVec3::AddScaled(out, linePoint, direction, t);
  return t;
}

float PointLineDistance(const ZVec3& point, const ZVec3& linePoint, const ZVec3& unitDirection) {
  ZVec3 off, c;
  ZVec3::Sub(off, point, linePoint);
  // The cross product's length is the distance only because the direction has unit length.
  ZVec3::Cross(c, unitDirection, off);
  return ZVec3::Length(c);
}

// Signed distance to a box centred at the origin: positive outside, negative inside. With half
// extents 2, point (5,0,0) gives 3 and point (1,0,0) gives -1, the nearest face. A coordinate
// exactly on a face counts as outside and adds 0.
float PointBoxDistance(const ZVec3& point, const ZVec3& halfExtents) {
  const float d[3] = {std::fabs(point.x) - halfExtents.x, std::fabs(point.y) - halfExtents.y,
                      std::fabs(point.z) - halfExtents.z};
  float sumSq = 0.0f;
  int inside = 0;
  float nearest = -3.4e38f;
  for (float di : d) {
    if (di >= 0.0f) {
      sumSq += di * di;
    } else {
      ++inside;
      if (di > nearest) nearest = di;
    }
  }
  // Outside on some axis: only the outside axes contribute. Inside the box: the nearest
  // face, whichever axis it lies on.
  if (inside < 3) return std::sqrt(sumSq);
  return nearest;
}

// Clip with an output limit; -1 when the output would exceed it.
static int ClipByPlaneLimited(ZVec3* out, int limit, const ZVec3& planePoint, const ZVec3& planeNormal,
                              const ZVec3* vertices, int count) {
  if (count <= 0) return 0;
  const ZVec3 first = vertices[0];
  ZVec3 cur = first;
  ZVec3 off;
  ZVec3::Sub(off, cur, planePoint);
  float dc = ZVec3::Dot(off, planeNormal);
  int n = 0;
  for (int i = 0; i < count; ++i) {
    const ZVec3 next = (i + 1 < count) ? vertices[i + 1] : first;
    ZVec3::Sub(off, next, planePoint);
    const float dn = ZVec3::Dot(off, planeNormal);
    // The side the normal points to is kept, including points on the plane itself.
    if (dc >= 0.0f) {
      if (n >= limit) return -1;
      out[n++] = cur;
    }
    // The signs differ here, so dn - dc cannot be zero. With dc 1 and dn -3 the factor is 0.75,
    // three quarters of the way from next back to cur. A vertex exactly on the plane followed by
    // an outside one is written twice, once as itself and once as the crossing.
    if ((dc >= 0.0f) != (dn >= 0.0f)) {
      if (n >= limit) return -1;
      ZVec3 diff;
      ZVec3::Sub(diff, cur, next);
      ZVec3::AddScaled(out[n++], next, diff, dn / (dn - dc));
    }
    cur = next;
    dc = dn;
  }
  return n;
}

int ClipPolygonByPlane(ZVec3* out, const ZVec3& planePoint, const ZVec3& planeNormal, const ZVec3* vertices,
                       int count) {
  // No limit is enforced, so out must have room for the result: one vertex more than the input for
  // a convex polygon, and never more than two per input vertex.
  return ClipByPlaneLimited(out, INT_MAX, planePoint, planeNormal, vertices, count);
}

int ClipPolygonByPrism(ZVec3* buffer, int capacity, const ZVec3* clipPolygon, int clipCount, const ZVec3* polygon,
                       int count, const ZVec3& direction) {
  if (clipCount <= 0 || count <= 0) return 0;
  // Stages alternate between the caller's buffer and a scratch buffer of the same capacity,
  // so no stage writes over input it has not read yet (a non-convex polygon can gain several
  // vertices in one stage). The parity is chosen so that the last stage writes the buffer.
  constexpr int kLocalScratch = 64;
  ZVec3 local[kLocalScratch];
  std::vector<ZVec3> heap;
  ZVec3* scratch = local;
  // A single stage writes straight to the caller's buffer and needs no scratch, so the heap is
  // used only for several stages with a capacity above 64.
  if (capacity > kLocalScratch && clipCount > 1) {
    heap.resize(static_cast<std::size_t>(capacity));
    scratch = heap.data();
  }
  const ZVec3* input = polygon;
  int n = count;
  for (int k = 0; k < clipCount; ++k) {
    // With three clip edges the stages write buffer, scratch, buffer; with two they write scratch,
    // buffer.
    ZVec3* out = ((clipCount - 1 - k) % 2 == 0) ? buffer : scratch;
    const ZVec3& a = clipPolygon[k];
    const ZVec3& b = clipPolygon[k + 1 < clipCount ? k + 1 : 0];
    ZVec3 edge, normal;
    ZVec3::Sub(edge, a, b);
    // The winding of the clip polygon relative to direction decides which side is kept. For
    // direction (0,0,1) and an edge from (0,0,0) to (1,0,0) the normal is (0,-1,0), so the part
    // with y <= 0 stays.
    ZVec3::Cross(normal, direction, edge);
    n = ClipByPlaneLimited(out, capacity, a, normal, input, n);
    // Passes on both early ends: 0 when nothing is left, -1 when a stage would exceed the
    // capacity.
    if (n <= 0) return n;
    input = out;
  }
  return n;
}

// Projection interval test of the triangle on an axis against the box radius on it.
static bool AxisSeparates(const ZVec3& axis, const ZVec3& a, const ZVec3& b, const ZVec3& c, const ZVec3& h) {
  const float pa = ZVec3::Dot(axis, a), pb = ZVec3::Dot(axis, b), pc = ZVec3::Dot(axis, c);
  const float lo = std::fmin(pa, std::fmin(pb, pc));
  const float hi = std::fmax(pa, std::fmax(pb, pc));
  const float r = h.x * std::fabs(axis.x) + h.y * std::fabs(axis.y) + h.z * std::fabs(axis.z);
  // The axis needs no unit length, since the projections and the radius scale alike. A zero axis
  // gives 0 > 0 and never separates, so edges parallel to a box axis need no special case.
  return lo > r || hi < -r;
}

// Separating axis test for a box centred at the origin, over 13 axes: three box axes, the triangle
// normal and nine edge cross products. One separating axis is enough to return false; mere contact
// counts as overlap.
bool TriangleBoxOverlap(const ZVec3& h, const ZVec3& a, const ZVec3& b, const ZVec3& c) {
  // Box axes.
  for (int i = 0; i < 3; ++i) {
    const float pa = Comp(a, i), pb = Comp(b, i), pc = Comp(c, i), r = Comp(h, i);
    if (std::fmin(pa, std::fmin(pb, pc)) > r || std::fmax(pa, std::fmax(pb, pc)) < -r) return false;
  }
  ZVec3 e[3];
  ZVec3::Sub(e[0], b, a);
  ZVec3::Sub(e[1], c, b);
  ZVec3::Sub(e[2], a, c);
  // Triangle normal.
  ZVec3 n;
  ZVec3::Cross(n, e[0], e[1]);
  if (AxisSeparates(n, a, b, c, h)) return false;
  // Edge cross products with the box axes.
  const ZVec3 axes[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  for (const ZVec3& edge : e) {
    for (const ZVec3& axis : axes) {
      ZVec3 l;
      ZVec3::Cross(l, edge, axis);
      if (AxisSeparates(l, a, b, c, h)) return false;
    }
  }
  return true;
}

// The triangle's corners relative to the centre, in the frame the rotation describes.
static void TriangleInFrame(const ZVec3& centre, const ZMat3& rotation, const ZVec3& p0, const ZVec3& p1,
                            const ZVec3& p2, ZVec3& a, ZVec3& b, ZVec3& c) {
  // The centre must be subtracted before the inverse rotation, because the rotation is about the
  // frame's origin.
  ZVec3::Sub(a, p0, centre);
  ZVec3::Sub(b, p1, centre);
  ZVec3::Sub(c, p2, centre);
  ZMat3::InvRotateVec(a, a, rotation);
  ZMat3::InvRotateVec(b, b, rotation);
  ZMat3::InvRotateVec(c, c, rotation);
}

bool TriangleBoxTest(const ZVec3& centre, const ZVec3& halfExtents, const ZMat3& rotation, const ZVec3& p0,
                     const ZVec3& p1, const ZVec3& p2) {
  ZVec3 a, b, c;
  TriangleInFrame(centre, rotation, p0, p1, p2, a, b, c);
  return TriangleBoxOverlap(halfExtents, a, b, c);
}

bool TriangleOverlapsUnitBox(const ZVec3& centre, const ZMat3& axes, const ZVec3& p0, const ZVec3& p1,
                             const ZVec3& p2) {
  ZVec3 a, b, c;
  TriangleInFrame(centre, axes, p0, p1, p2, a, b, c);
  ZVec3 e1, e2, n;
  ZVec3::Sub(e1, b, a);
  ZVec3::Sub(e2, c, a);
  ZVec3::Cross(n, e1, e2);
  // Rejects slivers by the squared cross product, which is four times the squared area. The area
  // is measured in the box's frame, so for scaled axes the cutoff, about 0.0055, is relative to
  // the box size.
  if (ZVec3::LengthSq(n) < 1.0f / 8192.0f) return false;
  return TriangleBoxOverlap(ZVec3{1.0f, 1.0f, 1.0f}, a, b, c);
}

// Prepares the axes so that a box with volume becomes the unit box. If a half extent is not
// positive the reciprocal is unusable, so the axes stay unscaled and m_bFlat selects the other
// path in Touches.
ZTriangleBoxProbe::ZTriangleBoxProbe(const ZMat3& axes, const ZVec3& centre, const ZVec3& half)
    : m_Axes(axes), m_Centre(centre), m_Half(half), m_bFlat(!(half.x > 0.0f && half.y > 0.0f && half.z > 0.0f)) {
  if (!m_bFlat) {
    // Each axis is divided by its own half extent: with half.x 4, row2 shrinks to a quarter and an
    // offset of 4 along it measures 1.
    ZVec3::Scale(m_Axes.row2, 1.0f / half.x);
    ZVec3::Scale(m_Axes.row1, 1.0f / half.y);
    ZVec3::Scale(m_Axes.row0, 1.0f / half.z);
  }
}

bool ZTriangleBoxProbe::Touches(const ZVec3& p0, const ZVec3& p1, const ZVec3& p2) const {
  // A flat box is tested in its unscaled frame with its real half extents, so the area cutoff
  // below applies to actual size rather than size relative to the box.
  if (!m_bFlat) return TriangleOverlapsUnitBox(m_Centre, m_Axes, p0, p1, p2);
  ZVec3 a, b, c;
  TriangleInFrame(m_Centre, m_Axes, p0, p1, p2, a, b, c);
  ZVec3 e1, e2, n;
  ZVec3::Sub(e1, b, a);
  ZVec3::Sub(e2, c, a);
  ZVec3::Cross(n, e1, e2);
  if (ZVec3::LengthSq(n) < 1.0f / 8192.0f) return false;
  return TriangleBoxOverlap(m_Half, a, b, c);
}

// Tests the start point and the closest point of the segment's line, but not q itself: if the
// closest point lies beyond q the result is false. Callers must therefore cover q as the start of
// another segment, as SphereTriangleOverlap does by going round the triangle.
bool SegmentUnitSphere(const ZVec3& p, const ZVec3& q) {
  if (ZVec3::LengthSq(p) < 1.0f) return true;
  ZVec3 u;
  ZVec3::Sub(u, q, p);
  const float len = ZVec3::Normalize(u);
  // g is the distance along the segment to the point nearest the origin; a negative value means
  // the segment leads away from the sphere.
  const float g = -ZVec3::Dot(u, p);
  if (len < g || g < 0.0f) return false;
  ZVec3 nearest;
  ZVec3::AddScaled(nearest, p, u, g);
  return ZVec3::LengthSq(nearest) <= 1.0f;
}

// The two coordinates kept when the normal's dominant axis is dropped.
static void DropDominantAxis(const ZVec3& n, int* u, int* v) {
  // Dropping the largest normal component keeps the projected triangle from collapsing to a line.
  // On a tie between x and a smaller-or-equal z, x is not dropped: the first test needs it
  // strictly larger than both others.
  const float ax = std::fabs(n.x), ay = std::fabs(n.y), az = std::fabs(n.z);
  if (ax > ay && ax > az) {
    *u = 1;
    *v = 2;
  } else if (az < ay) {
    *u = 0;
    *v = 2;
  } else {
    *u = 0;
    *v = 1;
  }
}

static inline float Cross2(float ax, float ay, float bx, float by) { return ax * by - ay * bx; }

bool PointInTriangle2D(const ZVec3& point, const ZVec3& p0, const ZVec3& p1, const ZVec3& p2,
                       const ZVec3& normal) {
  int iu, iv;
  DropDominantAxis(normal, &iu, &iv);
  const float x = Comp(point, iu), y = Comp(point, iv);
  const float ax = Comp(p0, iu), ay = Comp(p0, iv);
  const float bx = Comp(p1, iu), by = Comp(p1, iv);
  const float cx = Comp(p2, iu), cy = Comp(p2, iv);
  const float area = Cross2(bx - ax, by - ay, cx - ax, cy - ay);
  // Multiplying by the sign of the area makes the test independent of winding.
  const float sign = area < 0.0f ? -1.0f : 1.0f;
  // The three edge values add up to |area|, so a tolerance scaled by it is the same fraction for
  // any triangle size. For (0,0), (4,0), (0,4) and point (1,1) they are 4, 8 and 4, with area 16.
  const float tolerance = -kSmallLength * std::fabs(area);
  const float e0 = sign * Cross2(bx - ax, by - ay, x - ax, y - ay);
  const float e1 = sign * Cross2(cx - bx, cy - by, x - bx, y - by);
  const float e2 = sign * Cross2(ax - cx, ay - cy, x - cx, y - cy);
  return e0 >= tolerance && e1 >= tolerance && e2 >= tolerance;
}

bool SphereTriangleOverlap(const ZVec3& centre, const ZMat3& m, const ZVec3& p0, const ZVec3& p1, const ZVec3& p2) {
  ZVec3 a, b, c;
  TriangleInFrame(centre, m, p0, p1, p2, a, b, c);
  ZVec3 e1, e2, n;
  ZVec3::Sub(e1, b, a);
  ZVec3::Sub(e2, c, a);
  ZVec3::Cross(n, e2, e1);
  const float areaSq = ZVec3::LengthSq(n);
  if (areaSq < kSmallLength) return false;
  // Edges come first and also cover the corners. After that, the sphere can only touch the
  // triangle's interior, which the plane distance and the foot point decide.
  if (SegmentUnitSphere(a, b) || SegmentUnitSphere(b, c) || SegmentUnitSphere(c, a)) return true;
  ZVec3::Scale(n, 1.0f / std::sqrt(areaSq));
  const float f = ZVec3::Dot(n, a);
  if (std::fabs(f) > 1.0f) return false;
  ZVec3 foot;
  // The foot is the origin's projection onto the plane. Reversing n also reverses f, so the foot
  // does not depend on the triangle's winding.
  ZVec3::ScaleTo(foot, n, f);
  return PointInTriangle2D(foot, a, b, c, n);
}

bool OrientedBoxesOverlap(const ZMat3& rotA, const ZVec3& centreA, const ZVec3& halfA, const ZMat3& rotB,
                          const ZVec3& centreB, const ZVec3& halfB) {
  const ZVec3 axA[3] = {rotA.row2, rotA.row1, rotA.row0};
  const ZVec3 axB[3] = {rotB.row2, rotB.row1, rotB.row0};
  const float a[3] = {halfA.x, halfA.y, halfA.z};
  const float b[3] = {halfB.x, halfB.y, halfB.z};
  float r[3][3], ar[3][3];
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) {
      r[i][j] = ZVec3::Dot(axA[i], axB[j]);
      // The small addition keeps rounding from reporting a separation when two edges are almost
      // parallel and their cross product is close to zero.
      ar[i][j] = std::fabs(r[i][j]) + 1e-6f;
    }
  }
  ZVec3 d;
  ZVec3::Sub(d, centreB, centreA);
  const float t[3] = {ZVec3::Dot(d, axA[0]), ZVec3::Dot(d, axA[1]), ZVec3::Dot(d, axA[2])};
  // The axes of the first box. For aligned boxes with half extents 1 and centres 3 apart, 3
  // exceeds about 2, so they are separate.
  for (int i = 0; i < 3; ++i) {
    const float rb = b[0] * ar[i][0] + b[1] * ar[i][1] + b[2] * ar[i][2];
    if (std::fabs(t[i]) > a[i] + rb) return false;
  }
  for (int j = 0; j < 3; ++j) {
    const float ra = a[0] * ar[0][j] + a[1] * ar[1][j] + a[2] * ar[2][j];
    // Projects the centre offset onto an axis of the second box, using its components in the first
    // box's frame.
    const float tb = t[0] * r[0][j] + t[1] * r[1][j] + t[2] * r[2][j];
    if (std::fabs(tb) > ra + b[j]) return false;
  }
  for (int i = 0; i < 3; ++i) {
    const int i1 = (i + 1) % 3, i2 = (i + 2) % 3;
    for (int j = 0; j < 3; ++j) {
      const int j1 = (j + 1) % 3, j2 = (j + 2) % 3;
      const float ra = a[i1] * ar[i2][j] + a[i2] * ar[i1][j];
      const float rb = b[j1] * ar[i][j2] + b[j2] * ar[i][j1];
      // The offset projected onto the cross product of axis i of the first box and axis j of the
      // second. That product is not normalised, but ra and rb carry the same factor.
      const float tl = t[i2] * r[i1][j] - t[i1] * r[i2][j];
      if (std::fabs(tl) > ra + rb) return false;
    }
  }
  return true;
}

// Corners 0 to 3 go round the face on the +a2 side and 4 to 7 round the opposite one in the same
// order. Corner 0 is c + a2 + a1 + a0, and its diagonal opposite is corner 6.
void BoxCorners(ZVec3 out[8], const ZVec3& a0, const ZVec3& a1, const ZVec3& a2, const ZVec3& c) {
  ZVec3 sum, diff;
  ZVec3::Add(sum, a1, a0);
  ZVec3::Sub(diff, a1, a0);
  for (int half = 0; half < 2; ++half) {
    ZVec3 base;
    if (half == 0) {
      ZVec3::Add(base, c, a2);
    } else {
      ZVec3::Sub(base, c, a2);
    }
    ZVec3* o = out + 4 * half;
    ZVec3::Add(o[0], base, sum);
    ZVec3::Add(o[1], base, diff);
    ZVec3::Sub(o[2], base, sum);
    ZVec3::Sub(o[3], base, diff);
  }
}

// The three half axes come first, then their negatives. Each triple serves FacesSeparate both as
// outward direction and as offset from the centre to the face.
void BoxFaceNormals(float out[18], const ZMat3& halfAxes) {
  const float* f = halfAxes.Floats();
  for (int i = 0; i < 9; ++i) {
    out[i] = f[i];
    out[9 + i] = -f[i];
  }
}

// True when one of a's six faces has all of b's corners on its outer side.
static bool FacesSeparate(const ZMat3& halfAxesA, const ZVec3& centreA, const ZVec3 cornersB[8]) {
  float dirs[18];
  BoxFaceNormals(dirs, halfAxesA);
  for (int face = 0; face < 6; ++face) {
    const ZVec3 dir = {dirs[3 * face], dirs[3 * face + 1], dirs[3 * face + 2]};
    ZVec3 faceCentre;
    ZVec3::Add(faceCentre, centreA, dir);
    bool separates = true;
    for (int k = 0; k < 8 && separates; ++k) {
      ZVec3 off;
      ZVec3::Sub(off, cornersB[k], faceCentre);
      // Only a corner strictly inside the face's plane stops the separation, so boxes that just
      // touch count as separate. A zero half axis gives 0 for every corner and thus separates too,
      // so half axes must be non-zero.
      if (ZVec3::Dot(off, dir) < 0.0f) separates = false;
    }
    if (separates) return true;
  }
  return false;
}

// Checks the face directions of both boxes, each against the other's corners. True means that no
// face separates them; directions from crossing edges are tested only in OrientedBoxesOverlap.
bool BoxFacesOverlap(const ZMat3& halfAxesA, const ZVec3& centreA, const ZMat3& halfAxesB, const ZVec3& centreB) {
  ZVec3 cornersA[8], cornersB[8];
  BoxCorners(cornersB, halfAxesB.row0, halfAxesB.row1, halfAxesB.row2, centreB);
  if (FacesSeparate(halfAxesA, centreA, cornersB)) return false;
  BoxCorners(cornersA, halfAxesA.row0, halfAxesA.row1, halfAxesA.row2, centreA);
  return !FacesSeparate(halfAxesB, centreB, cornersA);
}

bool BoxFacesOverlapRotated(const ZMat3& rotA, const ZVec3& centreA, const ZVec3& halfA, const ZMat3& rotB,
                            const ZVec3& centreB, const ZVec3& halfB) {
  ZMat3 a = rotA, b = rotB;
  ZVec3::Scale(a.row0, halfA.z);
  ZVec3::Scale(a.row1, halfA.y);
  ZVec3::Scale(a.row2, halfA.x);
  ZVec3::Scale(b.row0, halfB.z);
  ZVec3::Scale(b.row1, halfB.y);
  ZVec3::Scale(b.row2, halfB.x);
  return BoxFacesOverlap(a, centreA, b, centreB);
}

// The sign of the scalar triple product: the x, y and z unit vectors in that order give 1,
// swapping two gives -1, and coplanar vectors give 0, which is false.
bool TripleProductPositive(const ZVec3 v[3]) {
  ZVec3 ca;
  ZVec3::Cross(ca, v[2], v[0]);
  return ZVec3::Dot(ca, v[1]) > 0.0f;
}

// Stores the weights of p and r as linear functions of the two kept coordinates; the weight of q
// is implied, since the three sum to 1. For p (1,0), q (0,0), r (0,1) the area is -1, and the
// weights come out as u for p and v for r.
void TrianglePlanarMap::Setup(const ZVec3& p, const ZVec3& q, const ZVec3& r, const ZVec3& normal,
                              const float uv[6]) {
  DropDominantAxis(normal, &axisU, &axisV);
  const float pu = Comp(p, axisU), pv = Comp(p, axisV);
  const float qu = Comp(q, axisU), qv = Comp(q, axisV);
  const float ru = Comp(r, axisU), rv = Comp(r, axisV);
  const float area = Cross2(qu - pu, qv - pv, ru - pu, rv - pv);
  // A degenerate projection gets a huge finite factor instead of a division by zero.
  invArea = std::fabs(area) < kSmallLength ? 1e38f : 1.0f / area;
  // w_p(x) = cross2(q - x, r - x)/D and w_r(x) = cross2(p - x, q - x)/D, linear in x.
  wp[0] = (qv - rv) * invArea;
  wp[1] = (ru - qu) * invArea;
  wp[2] = (qu * rv - qv * ru) * invArea;
  wr[0] = (pv - qv) * invArea;
  wr[1] = (qu - pu) * invArea;
  wr[2] = (pu * qv - pv * qu) * invArea;
  uvQ[0] = uv[2];
  uvQ[1] = uv[3];
  // Texture values are stored as differences from q, which is why Evaluate needs just two weights.
  dP[0] = uv[0] - uv[2];
  dP[1] = uv[1] - uv[3];
  dR[0] = uv[4] - uv[2];
  dR[1] = uv[5] - uv[3];
}

// Nothing is clamped, so points outside the triangle extrapolate the mapping. The dropped
// coordinate is ignored, which makes the result that of the point projected along that axis.
void TrianglePlanarMap::Evaluate(float outUV[2], const ZVec3& point) const {
  const float u = Comp(point, axisU), v = Comp(point, axisV);
  const float a = wp[0] * u + wp[1] * v + wp[2];
  const float c = wr[0] * u + wr[1] * v + wr[2];
  outUV[0] = uvQ[0] + a * dP[0] + c * dR[0];
  outUV[1] = uvQ[1] + a * dP[1] + c * dR[1];
}

}  // namespace vq
