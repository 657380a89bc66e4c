// Closed-form geometric tests on the math types.
//
// A triangle (p0, p1, p2) faces the side of its normal (p2 - p0) x (p1 - p0): front faces
// are wound clockwise seen from the front in the right-handed engine frame. A plane is a
// unit normal n and a distance d with n.x + d = 0 on the plane, or a point and a normal.
// Box frames follow ZMat3: local x along row2, y along row1, z along row0, and half extents
// (x, y, z) measured along those axes. Every test is allocation-free; degenerate input
// (determinants below 1e-6, areas below 1/8192, parallel lines) gives the stated failure
// value and never divides by zero.
#pragma once

#include <cmath>

#include "engine/zstdlib/math/ZMat.h"

namespace vq {

struct ZPlane {
  ZVec3 normal;
  float d;
};
static_assert(sizeof(ZPlane) == 16);

// True when start + t*delta, 0 <= t <= 1, enters the axis-aligned box (min <= max on every
// axis). A start inside the box (inclusive) gives t = 0. t is written once the slab test
// passes, also when the entry lies outside [0, 1].
bool IntersectSegmentBox(const ZVec3& boxMin, const ZVec3& boxMax, const ZVec3& start, const ZVec3& delta,
                         float* t);

// Moller-Trumbore with the engine winding. One-sided tests accept only segments travelling
// against the front normal. t is not limited to [0, 1]. Inline: collision loops run it per
// triangle.
inline bool IntersectSegmentTriangle(const ZVec3& start, const ZVec3& delta, const ZVec3& p0, const ZVec3& p1,
                                     const ZVec3& p2, float* t, bool twoSided) {
  // Plain scalars: this runs per triangle in every line test.
  const float e1x = p1.x - p0.x, e1y = p1.y - p0.y, e1z = p1.z - p0.z;
  const float e2x = p2.x - p0.x, e2y = p2.y - p0.y, e2z = p2.z - p0.z;
  const float px = delta.y * e2z - delta.z * e2y;
  const float py = delta.z * e2x - delta.x * e2z;
  const float pz = delta.x * e2y - delta.y * e2x;
  const float det = px * e1x + py * e1y + pz * e1z;
  if (!twoSided && det > 0.0f) return false;
  if (std::fabs(det) < 1e-6f) return false;
  const float tx = start.x - p0.x, ty = start.y - p0.y, tz = start.z - p0.z;
  const float u = tx * px + ty * py + tz * pz;
  const float tau = det * 0.0001f;
  // The mirrored bounds for det < 0 are the det > 0 bounds on the negated values, so both
  // signs share one test; u is checked before v is formed.
  const float sign = det > 0.0f ? 1.0f : -1.0f;
  const float su = sign * u, sdet = sign * det, stau = sign * tau;
  if (su < -stau || su > sdet + stau) return false;
  const float qx = ty * e1z - tz * e1y;
  const float qy = tz * e1x - tx * e1z;
  const float qz = tx * e1y - ty * e1x;
  const float sv = sign * (qx * delta.x + qy * delta.y + qz * delta.z);
  if (sv < -stau || su + sv > sdet + stau) return false;
  *t = (qx * e2x + qy * e2y + qz * e2z) / det;
  return true;
}

// Returns t with out = linePoint + t*direction on the plane; a direction exactly parallel to
// the plane gives out = (1e38, 1e38, 1e38) and returns 1e38.
float IntersectLinePlane(ZVec3& out, const ZVec3& planePoint, const ZVec3& planeNormal, const ZVec3& linePoint,
                         const ZVec3& direction);

// |direction x (point - linePoint)| for a unit direction.
float PointLineDistance(const ZVec3& point, const ZVec3& linePoint, const ZVec3& unitDirection);

// Distance from a point (relative to the box centre, in the box frame) to the box of the
// given half extents. Outside: the Euclidean distance to the nearest surface point. Inside:
// the signed distance to the nearest face, a negative value.
float PointBoxDistance(const ZVec3& point, const ZVec3& halfExtents);

// norm((p2 - p0) x (p1 - p0)); (0,1,0) for a degenerate triangle.
inline void TriangleNormal(ZVec3& out, const ZVec3& p0, const ZVec3& p1, const ZVec3& p2) {
  ZVec3::TriangleNormal(out, p0, p1, p2);
}

// Sutherland-Hodgman clip keeping (v - p).n >= 0; returns the new count. The output may
// start at the input or one slot before it: every input vertex is read before its slot
// can be written. Needs room for count + 1 vertices for a convex input.
int ClipPolygonByPlane(ZVec3* out, const ZVec3& planePoint, const ZVec3& planeNormal, const ZVec3* vertices,
                       int count);

// Clips a polygon (convex or not) against the prism swept by a convex clip polygon along a
// direction; one plane per clip edge, keeping the side of direction x (edge start - edge end).
// The result starts at buffer[0]; capacity bounds every stage's polygon. Returns the vertex
// count, 0 when nothing is left, or -1 when a stage would exceed the capacity. The polygon
// must not overlap the buffer.
int ClipPolygonByPrism(ZVec3* buffer, int capacity, const ZVec3* clipPolygon, int clipCount, const ZVec3* polygon,
                       int count, const ZVec3& direction);

// Separating-axis test of a triangle against a box centred at the origin, the corners
// given in the box's own frame (box axes, triangle normal, nine edge cross products).
bool TriangleBoxOverlap(const ZVec3& halfExtents, const ZVec3& a, const ZVec3& b, const ZVec3& c);

// True when the triangle touches the cube from -1 to 1 that `axes` maps the space around
// `centre` onto: each corner is taken relative to the centre and turned into the axes (ZMat3
// rows, each already divided by its half extent; a zero row flattens the cube on that axis). A
// triangle whose turned normal has a squared length below 1/8192 never touches.
bool TriangleOverlapsUnitBox(const ZVec3& centre, const ZMat3& axes, const ZVec3& a, const ZVec3& b, const ZVec3& c);

// An oriented box prepared for many triangle tests (axes: ZMat3 rows in the triangles' frame,
// centre, half extents). A box with every half extent above 0 is tested as the unit cube its
// scaled axes map it onto (TriangleOverlapsUnitBox); a box flat on some axis, which that scaling
// cannot map, is tested as it stands, with the same rule for triangles too thin to trust.
class ZTriangleBoxProbe {
 public:
  ZTriangleBoxProbe(const ZMat3& axes, const ZVec3& centre, const ZVec3& half);
  bool Touches(const ZVec3& a, const ZVec3& b, const ZVec3& c) const;

 private:
  ZMat3 m_Axes;
  ZVec3 m_Centre;
  ZVec3 m_Half;
  bool m_bFlat;
};

// The triangle taken into the box frame, then TriangleBoxOverlap.
bool TriangleBoxTest(const ZVec3& centre, const ZVec3& halfExtents, const ZMat3& rotation, const ZVec3& p0,
                     const ZVec3& p1, const ZVec3& p2);

// True when the triangle touches the unit sphere in the space of m (parent to local from
// the centre), i.e. the ellipsoid that m maps onto the unit sphere.
bool SphereTriangleOverlap(const ZVec3& centre, const ZMat3& m, const ZVec3& p0, const ZVec3& p1, const ZVec3& p2);

// Separating-axis test of two oriented boxes on 15 axes (1e-6 added to every |cosine|).
bool OrientedBoxesOverlap(const ZMat3& rotA, const ZVec3& centreA, const ZVec3& halfA, const ZMat3& rotB,
                          const ZVec3& centreB, const ZVec3& halfB);

// Corners of the box with half-axis vectors a0, a1, a2 around c, in the documented order.
void BoxCorners(ZVec3 out[8], const ZVec3& a0, const ZVec3& a1, const ZVec3& a2, const ZVec3& c);
// The nine half-axis components followed by their negations: six outward face directions.
void BoxFaceNormals(float out[18], const ZMat3& halfAxes);
// Face-only separation test on half-axis matrices (rows a0, a1, a2). Edge cross products
// are not tested, so some separated pairs report an overlap.
bool BoxFacesOverlap(const ZMat3& halfAxesA, const ZVec3& centreA, const ZMat3& halfAxesB, const ZVec3& centreB);
// Scales each rotation's rows by the half extents (row0 by z, row1 by y, row2 by x) and
// calls BoxFacesOverlap.
bool BoxFacesOverlapRotated(const ZMat3& rotA, const ZVec3& centreA, const ZVec3& halfA, const ZMat3& rotB,
                            const ZVec3& centreB, const ZVec3& halfB);

// Segment p..q against the unit sphere at the origin (q itself is left to the next edge).
bool SegmentUnitSphere(const ZVec3& p, const ZVec3& q);

// Point in the triangle's plane inside the triangle, tested in 2D with the normal's
// dominant axis dropped; edges get a tolerance of 1/8192 times the doubled projected area.
bool PointInTriangle2D(const ZVec3& point, const ZVec3& p0, const ZVec3& p1, const ZVec3& p2,
                       const ZVec3& normal);

// (c x a).b > 0 for the three vectors v[0] = a, v[1] = b, v[2] = c.
bool TripleProductPositive(const ZVec3 v[3]);

// Linear UV interpolation over a triangle, evaluated in the plane with the normal's
// dominant axis dropped.
struct TrianglePlanarMap {
  int axisU, axisV;       // the two kept coordinates
  float invArea;          // 1/D of the doubled projected area, 1e38 when |D| < 1/8192
  float wp[3], wr[3];     // weight of p and of r: w = k0*u + k1*v + k2
  float uvQ[2], dP[2], dR[2];  // UV of q; UV(p) - UV(q); UV(r) - UV(q)

  // uv holds the UV pairs of p, q and r.
  void Setup(const ZVec3& p, const ZVec3& q, const ZVec3& r, const ZVec3& normal, const float uv[6]);
  void Evaluate(float outUV[2], const ZVec3& point) const;
};

}  // namespace vq
