/*
 * Does the geometry and constraint arithmetic for particle physics: contact tests between points,
 * segments, spheres, capsules and triangles, and projections that shift positions towards a limit.
 * MakeCapsuleTriangle and MakeTriangleBasis prepare a triangle once; CapsuleTriangleContact and
 * MovingPointHitsTriangle then read the prepared form. A capsule contact goes on to
 * PushSegmentOutOfContact, whose sign convention it must match: the normal points from the capsule
 * towards the triangle. Cone and hinge limits work out a target for the child particle and hand it
 * to ShareCorrection, which edits `ok_x`. Outputs are meaningful after a true result; some tests
 * write them before returning false.
 */
#include "engine/varev/particle/ZPhysicsMath.h"

#include <algorithm>
#include <cmath>

#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/varev/particle/ZPhysicsVec.h"
#include "engine/zstdlib/math/ZMath.h"

namespace vq {

using namespace physvec;

namespace {

// Compared with lengths, squared lengths and determinants alike, so its scale depends on the use.
// Against a squared length it treats a segment shorter than 0.001 as a point.
constexpr float kEpsilon = 1e-6f;

// A direction from the signed random numbers, for particles that coincide.
ZVec3 RandomSignedDirection() {
  for (;;) {
    ZVec3 d{MathRandomSigned(), MathRandomSigned(), MathRandomSigned()};
    const float len = ZVec3::Length(d);
    // A draw too short to divide by is dropped and drawn again, so the result has unit length.
    if (len >= kEpsilon) return Mul(d, 1.0f / len);
  }
}

// Unit direction from p to q and their distance; a random direction when they coincide.
ZVec3 PairDirection(const ZVec3& p, const ZVec3& q, float& length) {
  const ZVec3 d = Sub(q, p);
  length = ZVec3::Length(d);
  // `length` keeps the true, nearly zero distance, so callers still compute the full error while
  // the random direction gives coinciding particles a way apart.
  if (length < kEpsilon) return RandomSignedDirection();
  return Mul(d, 1.0f / length);
}

// Unit normal of `normal`, or a random one for a vanishing distance.
void NormaliseOrRandom(ZVec3& normal, float distance) {
  // `distance` must be the length of `normal`, since the other branch divides by it to reach unit
  // length.
  if (distance <= kEpsilon) {
    RandomUnitVector(normal);
  } else {
    ZVec3::Scale(normal, 1.0f / distance);
  }
}

// y and z are the weights of the two edges leaving corner 0. The edge opposite that corner is
// excluded: (0.25, 0.5) is inside, (0.5, 0.5) is not.
bool InsideTriangle(float y, float z) { return y >= 0.0f && y < 1.0f && z >= 0.0f && y + z < 1.0f; }

// Clips [t0, t1] to A + t·delta <= limit; a nearly parallel segment is not clipped.
void ClipRange(float& t0, float& t1, float a, float delta, float limit) {
  if (std::fabs(delta) <= 0.0001f) return;
  // With a = 0, delta = 4 and limit = 1 the segment leaves at t = 0.25, which lowers t1. With a =
  // 3 and delta = -4 it enters at t = 0.5, which raises t0.
  const float t = (limit - a) / delta;
  if (delta > 0.0f) {
    t1 = std::min(t1, t);
  } else {
    t0 = std::max(t0, t);
  }
}

// Face contact of one capsule end: the distance x along the normal and whether the projection
// falls inside the triangle within the radius.
bool EndAgainstFace(const ZVec3& end, const ZCapsuleTriangle& tri, float radius, float& x) {
  // Writes the offset from corner 0 as x·normal + y·edge1 + z·edge2. The normal is a unit vector
  // perpendicular to both edges, so x is the signed height above the plane.
  const ZVec3 rows[3] = {tri.normal, Sub(tri.corner[1], tri.corner[0]), Sub(tri.corner[2], tri.corner[0])};
  ZVec3 sol;
  if (!Solve3x3(rows, Sub(end, tri.corner[0]), sol)) return false;
  x = sol.x;
  return InsideTriangle(sol.y, sol.z) && std::fabs(x) <= radius;
}

void FaceContact(ZCapsuleContact& contact, const ZVec3& n, float x, float radius, float s) {
  if (x >= 0.0f) {
    contact.normal = Mul(n, -1.0f);
    contact.depth = radius - x;
  } else {
    contact.normal = n;
    contact.depth = radius + x;
  }
  contact.s = s;
}

// The four-particle share of a correction: moves the child from `current` towards `target`
// and the joint and reference particles against it, by `stiffness` of the distance in one call.
void ShareCorrection(ZParticle* particles, int joint, int ref1, int ref2, int child, const ZVec3& target,
                     float minDenominator, float minCorrection) {
  ZParticle& J = particles[joint];
  ZParticle& R1 = particles[ref1];
  ZParticle& R2 = particles[ref2];
  ZParticle& C = particles[child];
  // A particle without mass would divide by zero.
  if (!(J.mass > 0.0f && R1.mass > 0.0f && R2.mass > 0.0f && C.mass > 0.0f)) return;
  ZVec3 m = Sub(C.ok_x, target);
  const float D = ZVec3::Length(m);
  // Also keeps a child that is already at its target from being divided by a zero length.
  if (D <= minCorrection || D == 0.0f) return;
  ZVec3::Scale(m, 1.0f / D);

  const ZVec3 e1 = Sub(R1.ok_x, J.ok_x);
  const ZVec3 e2 = Sub(R2.ok_x, J.ok_x);
  const ZVec3 N = CrossOf(e1, e2);
  const ZVec3 rows1[3] = {e1, e2, N};
  ZVec3 xs;
  // Expresses the target in the frame of the joint, its two references and their cross product N,
  // so it follows when those three move. The determinant is |N|², so nearly collinear particles
  // are refused here.
  if (!Solve3x3(rows1, Sub(target, J.ok_x), xs)) return;
  const float w0 = 1.0f - xs.x - xs.y - xs.z;
  const ZVec3 o = Add(J.ok_x, N);
  // Splits m into three parts along the lines from the apex J + N to the three particles. The
  // parts add up to m, which lets a push on the apex be carried by real particles.
  const ZVec3 rows2[3] = {Sub(J.ok_x, o), Sub(R1.ok_x, o), Sub(R2.ok_x, o)};
  ZVec3 ys;
  if (!Solve3x3(rows2, m, ys)) return;
  const ZVec3 t0 = Mul(rows2[0], ys.x);
  const ZVec3 t1 = Mul(rows2[1], ys.y);
  const ZVec3 t2 = Mul(rows2[2], ys.z);
  // W, A and Cg are the moves of joint, ref1 and ref2 per unit of F. Multiplied by their masses
  // they add up to m, and the child takes -m, so the correction does not shift the common centre
  // of mass.
  const ZVec3 W = Add(Mul(m, w0 / J.mass), Mul(t0, xs.z / J.mass));
  const ZVec3 A = Add(Mul(m, xs.x / R1.mass), Mul(t1, xs.z / R1.mass));
  const ZVec3 Cg = Add(Mul(m, xs.y / R2.mass), Mul(t2, xs.z / R2.mass));
  // The apex moves with the joint plus the first-order change of N = e1 × e2 as both edges change.
  const ZVec3 T = Add(Add(CrossOf(Sub(A, W), e2), CrossOf(e1, Sub(Cg, W))), W);
  const ZVec3 sum = Add(Add(Mul(W, w0), Mul(A, xs.x)), Add(Mul(Cg, xs.y), Mul(T, xs.z)));
  // The speed at which the gap along m closes per unit of F: the target's own movement plus the
  // child's. Dividing by it makes F close about 75% of D.
  const float E = ZVec3::Dot(m, sum) + 1.0f / C.mass;
  if (std::fabs(E) < minDenominator) return;
  const float F = D * 0.75f / E;
  ZVec3::AddScaledTo(J.ok_x, W, F);
  ZVec3::AddScaledTo(R1.ok_x, A, F);
  ZVec3::AddScaledTo(R2.ok_x, Cg, F);
  ZVec3::AddScaledTo(C.ok_x, m, -F / C.mass);
}

// The hinge's wedge target for the in-plane component a (x or y) and the axial z.
void HingeTarget(float a, float z, float k, float& ta, float& tz) {
  if (a >= 0.0f) {
    // Drops (a, z) perpendicularly onto the boundary line z = k·a. For k = 1, a = 3, z = 1 this
    // gives e = 1 and the target (2, 2). The negative side below mirrors it with z = -k·a.
    const float e = (a * k - z) / (k * k + 1.0f);
    if (e > 0.0f) {
      ta = a - k * e;
      tz = z + e;
    } else {
      ta = 1e-6f;
      tz = k * 1e-6f;
    }
  } else {
    const float e = (-z - a * k) / (k * k + 1.0f);
    if (e > 0.0f) {
      ta = a + k * e;
      tz = z + e;
    } else {
      ta = -1e-6f;
      tz = k * 1e-6f;
    }
  }
}

void HingeLimit(int joint, int ref1, int ref2, int child, const ZMat3& frame, float cot, ZParticle* particles,
                bool useY) {
  const ZVec3& J = particles[joint].ok_x;
  ZVec3 v;
  ZMat3::InvRotateVec(v, Sub(particles[child].ok_x, J), frame);
  const float a = useY ? v.y : v.x;
  // A child behind the joint along the frame's z is left alone here, whereas ConeLimitProjection
  // does act on it.
  if (v.z < 0.0f) return;
  if (v.z > 0.0f && std::fabs(a * cot) < v.z) return;
  float ta = 0.0f, tz = 0.0f;
  HingeTarget(a, v.z, cot, ta, tz);
  // The component across the hinge plane is kept as it was, so the limit corrects just the chosen
  // axis and z.
  ZVec3 local = useY ? ZVec3{v.x, ta, tz} : ZVec3{ta, v.y, tz};
  ZVec3 target;
  ZMat3::RotateVec(target, local, frame);
  ZVec3::AddTo(target, J);
  ShareCorrection(particles, joint, ref1, ref2, child, target, 1e-6f, std::sqrt(1e-11f));
}

}  // namespace

// Fails, leaving `out` untouched, when the edges' cross product is shorter than 1e-6. The normal
// is (c2 - c0) × (c1 - c0), so swapping c1 and c2 flips it.
bool MakeCapsuleTriangle(ZCapsuleTriangle& out, const ZVec3& c0, const ZVec3& c1, const ZVec3& c2) {
  ZVec3 n = CrossOf(Sub(c2, c0), Sub(c1, c0));
  if (ZVec3::Length(n) < kEpsilon) return false;
  ZVec3::Normalize(n);
  out.normal = n;
  out.corner[0] = c0;
  out.corner[1] = c1;
  out.corner[2] = c2;
  // Outward in-plane normals of the edges 1-2, 0-1 and 2-0: away from the opposite corner.
  const ZVec3* starts[3] = {&c1, &c0, &c2};
  const ZVec3* ends[3] = {&c2, &c1, &c0};
  const ZVec3* opposite[3] = {&c0, &c2, &c1};
  // The order of the edges is a contract: CapsuleTriangleContact pairs edgeNormal[i] with a corner
  // on that same edge through its own table.
  for (int i = 0; i < 3; ++i) {
    ZVec3 e = CrossOf(Sub(*ends[i], *starts[i]), n);
    ZVec3::Normalize(e);
    if (ZVec3::Dot(e, Sub(*opposite[i], *starts[i])) > 0.0f) ZVec3::Negate(e);
    out.edgeNormal[i] = e;
  }
  return true;
}

bool MakeTriangleBasis(ZTriangleBasis& out, const ZVec3& c0, const ZVec3& c1, const ZVec3& c2) {
  const ZVec3 e1 = Sub(c1, c0), e2 = Sub(c2, c0);
  ZVec3 n = CrossOf(e2, e1);
  if (ZVec3::Length(n) < kEpsilon) return false;
  ZVec3::Normalize(n);
  // Rows (e1, e2, n) take (u, v, h) to an offset; their inverse takes an offset back.
  ZMat3 m{e1, e2, n}, inv;
  if (!ZMat3::InvertGeneral(inv, m)) return false;
  const float* f = inv.Floats();
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) out.m[r][c] = f[r * 3 + c];
  // The inverse's third column equals n up to rounding, because n is a unit vector perpendicular
  // to both edges. MovingPointHitsTriangle reads the normal back from this column. The indexing
  // relies on x, y and z being adjacent in ZVec3.
  for (int k = 0; k < 3; ++k) out.m[k][2] = (&n.x)[k];
  return true;
}

// Cramer's rule for x·rows[0] + y·rows[1] + z·rows[2] = rhs: the rows are the vectors being
// combined, not equations. On failure `out` is untouched.
bool Solve3x3(const ZVec3 rows[3], const ZVec3& rhs, ZVec3& out) {
  const ZVec3 c12 = CrossOf(rows[1], rows[2]);
  const float det = ZVec3::Dot(rows[0], c12);
  // Negated so that a NaN determinant also fails. The threshold is absolute: three perpendicular
  // rows of length 0.005 give 1.25e-7 and are refused.
  if (!(std::fabs(det) >= kEpsilon)) return false;
  const float inv = 1.0f / det;
  out.x = ZVec3::Dot(rhs, c12) * inv;
  out.y = ZVec3::Dot(rows[0], CrossOf(rhs, rows[2])) * inv;
  out.z = ZVec3::Dot(rows[0], CrossOf(rows[1], rhs)) * inv;
  return true;
}

void RandomUnitVector(ZVec3& out) {
  float len = 0.0f;
  do {
    out = ZVec3{MathRandomUnit() - 0.5f, MathRandomUnit() - 0.5f, MathRandomUnit() - 0.5f};
    len = ZVec3::Length(out);
  } while (len < kEpsilon);
  ZVec3::Scale(out, 1.0f / len);
}

void ClosestPointOnSegment(ZVec3& out, const ZVec3& point, const ZVec3& a, const ZVec3& b) {
  const ZVec3 d = Sub(b, a);
  const float len2 = ZVec3::LengthSq(d);
  if (len2 < kEpsilon) {
    out = a;
    return;
  }
  // The clamp turns a projection past an end into that end: for a segment from x = 0 to x = 4 and
  // a point at x = 6, t = 24 / 16 = 1.5 becomes 1.
  const float t = std::clamp(ZVec3::Dot(Sub(point, a), d) / len2, 0.0f, 1.0f);
  out = Add(a, Mul(d, t));
}

bool SphereCapsulePush(ZVec3& out, const ZVec3& a, const ZVec3& b, float capsuleRadius, const ZVec3& centre,
                       float sphereRadius) {
  ZVec3 closest;
  ClosestPointOnSegment(closest, centre, a, b);
  ZVec3 d = Sub(centre, closest);
  const float dist = ZVec3::Length(d);
  // The push moves the sphere away from the capsule. Radii 0.5 and 0.3 at distance 0.6 give a push
  // of length 0.2; exact touching counts as no overlap.
  const float overlap = capsuleRadius + sphereRadius - dist;
  if (overlap <= 0.0f) return false;
  NormaliseOrRandom(d, dist);
  out = Mul(d, overlap);
  return true;
}

// Rodrigues' rotation; k must have unit length, and c and s are the cosine and sine of the angle.
// For k = (0, 0, 1), c = 0, s = 1 the x axis goes to (0, 1, 0), stored in row2.
void RotationFromAxisAngle(const ZVec3& k, ZMat3& out, float c, float s) {
  const float t = 1.0f - c;
  // Images of the x, y and z axes; the rows hold them in the order z, y, x.
  out.row2 = ZVec3{c + t * k.x * k.x, t * k.x * k.y + s * k.z, t * k.x * k.z - s * k.y};
  out.row1 = ZVec3{t * k.x * k.y - s * k.z, c + t * k.y * k.y, t * k.y * k.z + s * k.x};
  out.row0 = ZVec3{t * k.x * k.z + s * k.y, t * k.y * k.z - s * k.x, c + t * k.z * k.z};
}

bool PointSegmentContact(const ZVec3& point, const ZVec3& a, const ZVec3& b, float& t, float radius, float& distance,
                         ZVec3& normal) {
  const ZVec3 d = Sub(b, a);
  const float len2 = ZVec3::LengthSq(d);
  const float along = ZVec3::Dot(Sub(point, a), d);
  // A projection beyond either end is no contact here, unlike in the clamped variant, and leaves
  // `t` unchanged.
  if (!(along >= 0.0f && along <= len2)) return false;
  t = len2 < kEpsilon ? 0.0f : along / len2;
  // Points from the point to the segment, opposite to the clamped variant. SegmentSegmentContact
  // needs this sense, because it passes an end of its second segment as the point and its normals
  // run from the second segment to the first.
  normal = Sub(Add(a, Mul(d, t)), point);
  distance = ZVec3::Length(normal);
  if (distance > radius) return false;
  NormaliseOrRandom(normal, distance);
  return true;
}

bool PointSegmentContactClamped(const ZVec3& point, const ZVec3& a, const ZVec3& b, float& t, float radius,
                                float& distance, ZVec3& normal) {
  const ZVec3 d = Sub(b, a);
  const float len2 = ZVec3::LengthSq(d);
  t = len2 < kEpsilon ? 0.0f : std::clamp(ZVec3::Dot(Sub(point, a), d) / len2, 0.0f, 1.0f);
  normal = Sub(point, Add(a, Mul(d, t)));
  distance = ZVec3::Length(normal);
  if (distance > radius) return false;
  NormaliseOrRandom(normal, distance);
  return true;
}

bool SegmentSegmentContact(const ZVec3& a, const ZVec3& b, const ZVec3& c, const ZVec3& d, float& s1, float& s2,
                           float radius, float& distance, ZVec3& normal) {
  const ZVec3 d1 = Sub(b, a), d2 = Sub(d, c), w = Sub(a, c);
  const float a11 = ZVec3::Dot(d1, d1), a12 = ZVec3::Dot(d1, d2), a22 = ZVec3::Dot(d2, d2);
  const float e = ZVec3::Dot(d1, w), f = ZVec3::Dot(d2, w);
  const float denom = a11 * a22 - a12 * a12;
  // Nearly parallel lines have no unique closest pair, and the division below would blow up, so
  // they report no contact.
  if (!(std::fabs(denom) >= kEpsilon) || a11 < kEpsilon) return false;
  s1 = (a12 * f - a22 * e) / denom;
  s2 = (a11 * f - a12 * e) / denom;
  // The first segment is not clamped: a closest point beyond its ends is refused.
  // CapsuleTriangleContact passes the triangle edge first and tests the corners separately.
  if (!(s1 >= 0.0f && s1 <= 1.0f)) return false;
  // Past an end of the second segment, that end is projected afresh on the first, which replaces
  // s1. For (0,0,0)-(4,0,0) and (1,1,0)-(1,3,0), s2 = -0.5 becomes 0, and the retest gives s1 =
  // 0.25 at distance 1.
  if (s2 < 0.0f) {
    s2 = 0.0f;
    return PointSegmentContact(c, a, b, s1, radius, distance, normal);
  }
  if (s2 > 1.0f) {
    s2 = 1.0f;
    return PointSegmentContact(d, a, b, s1, radius, distance, normal);
  }
  normal = Sub(Add(a, Mul(d1, s1)), Add(c, Mul(d2, s2)));
  distance = ZVec3::Length(normal);
  if (distance > radius) return false;
  NormaliseOrRandom(normal, distance);
  return true;
}

bool SphereTriangleContact(const ZVec3 corners[3], const ZVec3& centre, float radius, ZVec3& normal, float& depth) {
  const ZVec3 e1 = Sub(corners[1], corners[0]), e2 = Sub(corners[2], corners[0]);
  ZVec3 n = CrossOf(e2, e1);
  const float len = ZVec3::Length(n);
  if (len < kEpsilon) return false;
  ZVec3::Scale(n, 1.0f / len);
  const ZVec3 rows[3] = {n, e1, e2};
  ZVec3 sol;
  // sol.x is the signed height of the centre over the face. As in the capsule test, the resulting
  // normal points from the sphere to the triangle.
  if (Solve3x3(rows, Sub(centre, corners[0]), sol) && InsideTriangle(sol.y, sol.z)) {
    if (sol.x >= 0.0f && sol.x <= radius) {
      normal = Mul(n, -1.0f);
      depth = radius - sol.x;
      return true;
    }
    if (sol.x >= -radius && sol.x < 0.0f) {
      normal = n;
      depth = radius + sol.x;
      return true;
    }
  }
  bool touched = false;
  const int edges[3][2] = {{1, 2}, {0, 1}, {2, 0}};
  for (const auto& e : edges) {
    float t = 0.0f, dist = 0.0f;
    ZVec3 en;
    if (PointSegmentContactClamped(centre, corners[e[0]], corners[e[1]], t, radius, dist, en)) {
      // The clamped test points from the edge to the centre, so it is flipped to match the face
      // cases.
      normal = Mul(en, -1.0f);
      depth = radius - dist;
      touched = true;
    }
  }
  return touched;
}

// Runs from cheap rejection to finer tests and stops at the first stage that finds a contact.
// contact.s is the position along p-q, 0 at p and 1 at q, where the push applies.
bool CapsuleTriangleContact(const ZVec3& p, const ZVec3& q, float radius, const ZCapsuleTriangle& tri,
                            ZCapsuleContact& contact) {
  const ZVec3& n = tri.normal;
  const ZVec3& c0 = tri.corner[0];
  const float offset = ZVec3::Dot(n, c0);
  const float dp = ZVec3::Dot(n, p), dq = ZVec3::Dot(n, q);
  if (dp > offset + radius && dq > offset + radius) return false;
  if (dp < offset - radius && dq < offset - radius) return false;

  // 1. The segment's range inside the slab and the edge planes, each grown by the radius.
  const ZVec3 seg = Sub(q, p);
  float t0 = 0.0f, t1 = 1.0f;
  ClipRange(t0, t1, dp, dq - dp, offset + radius);
  // The lower bound of the slab, negated on both sides so that ClipRange can treat it as an upper
  // limit.
  ClipRange(t0, t1, -dp, dp - dq, -(offset - radius));
  const ZVec3* through[3] = {&tri.corner[1], &c0, &c0};
  for (int i = 0; i < 3; ++i) {
    const ZVec3& e = tri.edgeNormal[i];
    ClipRange(t0, t1, ZVec3::Dot(e, Sub(p, *through[i])), ZVec3::Dot(e, seg), radius);
  }
  if (t0 > t1) return false;

  const ZVec3 e1 = Sub(tri.corner[1], c0), e2 = Sub(tri.corner[2], c0);
  // 2. The segment crosses the triangle's interior.
  {
    // Solves p + x·(q - p) = c0 + y·e1 + z·e2, so sol.x is the crossing's position along the
    // segment.
    const ZVec3 rows[3] = {Sub(p, q), e1, e2};
    ZVec3 sol;
    if (Solve3x3(rows, Sub(p, c0), sol) && InsideTriangle(sol.y, sol.z) && sol.x >= 0.0f && sol.x <= 1.0f) {
      ZVec3 fn = CrossOf(e2, e1);
      ZVec3::Normalize(fn);
      // Takes p's side as the one to return to, so the normal points away from p. With p at height
      // 1, q at -0.3 and radius 0.5 the depth is 0.8, and pushing q back puts it at height 0.5.
      if (ZVec3::Dot(Sub(p, c0), fn) > 0.0f) ZVec3::Negate(fn);
      contact.normal = fn;
      contact.s = 1.0f;
      contact.depth = ZVec3::Dot(fn, Sub(q, c0)) + radius;
      return true;
    }
  }
  // 3. The ends against the face; q replaces p only when at least as close to the plane.
  float xp = 0.0f, xq = 0.0f;
  const bool faceP = EndAgainstFace(p, tri, radius, xp);
  if (faceP) FaceContact(contact, n, xp, radius, 0.0f);
  if (EndAgainstFace(q, tri, radius, xq) && (!faceP || std::fabs(xq) <= std::fabs(xp))) {
    FaceContact(contact, n, xq, radius, 1.0f);
    return true;
  }
  if (faceP) return true;

  // 4. The edges, nearest first by tightening the radius.
  bool found = false;
  float reach = radius;
  const int edges[3][2] = {{1, 2}, {0, 1}, {2, 0}};
  for (const auto& e : edges) {
    float s1 = 0.0f, s2 = 0.0f, dist = 0.0f;
    ZVec3 en;
    if (SegmentSegmentContact(tri.corner[e[0]], tri.corner[e[1]], p, q, s1, s2, reach, dist, en)) {
      contact.normal = en;
      contact.s = s2;
      // Measured from the full radius, not from `reach`, which shrinks just to filter out farther
      // edges: hits at 0.4 and then 0.3 with radius 0.5 end with depth 0.2.
      contact.depth = radius - dist;
      reach = dist;
      found = true;
    }
  }
  if (found) return true;
  // 5. The corners.
  for (const ZVec3& corner : tri.corner) {
    float t = 0.0f, dist = 0.0f;
    ZVec3 cn;
    if (PointSegmentContactClamped(corner, p, q, t, reach, dist, cn)) {
      contact.normal = cn;
      contact.s = t;
      contact.depth = radius - dist;
      reach = dist;
      found = true;
    }
  }
  return found;
}

bool MovingPointHitsTriangle(ZVec3& hit, const ZVec3& start, const ZVec3& delta, const ZVec3& corner0,
                             const ZTriangleBasis& basis, float& t, bool twoSided) {
  const ZVec3 n{basis.m[0][2], basis.m[1][2], basis.m[2][2]};
  const float m = ZVec3::Dot(delta, n);
  // A one-sided triangle is hit solely by motion against its normal.
  if (!twoSided && m > 0.0f) return false;
  if (!(std::fabs(m) >= kEpsilon)) return false;
  // The fraction of delta at which the point meets the plane: 2 above it and moving by -4 along
  // the normal gives 0.5. Starting or ending exactly on the plane is not a hit.
  const float tt = -ZVec3::Dot(Sub(start, corner0), n) / m;
  if (!(tt > 0.0f && tt < 1.0f)) return false;
  const ZVec3 at = Add(start, Mul(delta, tt));
  const ZVec3 rel = Sub(at, corner0);
  const float u = rel.x * basis.m[0][0] + rel.y * basis.m[1][0] + rel.z * basis.m[2][0];
  const float v = rel.x * basis.m[0][1] + rel.y * basis.m[1][1] + rel.z * basis.m[2][1];
  // Borders are included, so a point on an edge shared by two triangles can hit both.
  if (!(u >= 0.0f && u <= 1.0f && v >= 0.0f && u + v <= 1.0f)) return false;
  t = tt;
  hit = at;
  return true;
}

void PushSegmentOutOfContact(ZVec3& p, ZVec3& q, ZVec3& pv, ZVec3& qv, const ZCapsuleContact& contact) {
  const float s = contact.s;
  // The contact point is the s-weighted mix of the ends, so end moves weighted by 1 - s and s
  // shift it by c·f, which equals the depth. With s = 0.5 and depth 0.2, f is 0.4 and both ends
  // move 0.2.
  const float c = (1.0f - s) * (1.0f - s) + s * s;
  if (c < 0.001f) return;
  ZVec3 n = contact.normal;
  const float f = contact.depth / c;
  ZVec3::AddScaledTo(p, n, -(1.0f - s) * f);
  ZVec3::AddScaledTo(q, n, -s * f);
  const ZVec3 u = Add(Mul(pv, 1.0f - s), Mul(qv, s));
  ZVec3::Normalize(n);
  const float k = ZVec3::Dot(u, n);
  // The normal points into the obstacle, so k <= 0 means the contact point is resting or
  // separating; velocities then stay as they are, without friction.
  if (k <= 0.0f) return;
  ZVec3::AddScaledTo(pv, n, -(1.0f - s) * k / c);
  ZVec3::AddScaledTo(qv, n, -s * k / c);
  // The sliding part of the contact velocity. With k = 0.5 a slide of 3 loses 1 and keeps 2, while
  // a slide of 0.8 is removed entirely. The L > 1 test also guards the division by L.
  const ZVec3 g = Sub(u, Mul(n, k));
  const float L = ZVec3::Length(g);
  // Kinetic friction takes 2k off a fast slide; a slow one sticks.
  const ZVec3 loss = (L > 1.0f && L > 2.0f * k) ? Mul(g, 2.0f * k / L) : g;
  ZVec3::AddScaledTo(pv, loss, -(1.0f - s) / c);
  ZVec3::AddScaledTo(qv, loss, -s / c);
}

void StopAtSurface(ZVec3& position, const ZVec3& base, ZVec3& velocityOut, const ZVec3& velocity, const ZVec3& normal,
                   float offset) {
  // Here the normal points out of the surface, the reverse of the contact normals. Motion into the
  // surface loses its whole velocity, including the sliding part.
  velocityOut = ZVec3::Dot(velocity, normal) < 0.0f ? ZVec3{0.0f, 0.0f, 0.0f} : velocity;
  position = Add(base, Mul(normal, offset));
}

void SoftDistanceProjection(ZVec3& p, ZVec3& q, float massP, float massQ, float rest) {
  const float total = massP + massQ;
  if (!(total > 0.0f)) return;
  float L = 0.0f;
  const ZVec3 n = PairDirection(p, q, L);
  // Removes 60% of the error per call, split by the other particle's mass. Masses 1 and 3 at
  // distance 2 with rest 1 move p by 0.45 and q by 0.15, leaving 1.4.
  const float e = (L - rest) * 0.6f;
  ZVec3::AddScaledTo(p, n, massQ / total * e);
  ZVec3::AddScaledTo(q, n, -massP / total * e);
}

void RigidDistanceProjection(ZVec3& p, ZVec3& q, float massP, float massQ, float rest) {
  const float total = massP + massQ;
  if (!(total > 0.0f)) return;
  float L = 0.0f;
  const ZVec3 n = PairDirection(p, q, L);
  ZVec3::AddScaledTo(p, n, massQ / total * (L - rest));
  // Placed from the already moved p, so the distance becomes `rest` in one call; this line must
  // follow the update of p.
  q = Add(p, Mul(n, rest));
}

void DistanceLimitProjection(ZVec3& p, ZVec3& q, float massP, float massQ, float limit) {
  const float total = massP + massQ;
  if (!(total > 0.0f)) return;
  const float L = ZVec3::Distance(p, q);
  // The sign of `limit` selects the rule: a positive value is a minimum distance, a negative one a
  // maximum of |limit|. Zero counts as a maximum of 0 and pulls the pair together.
  if (limit > 0.0f ? L > limit : L < -limit) return;
  float length = 0.0f;
  const ZVec3 n = PairDirection(p, q, length);
  // (L − |limit|) × 0.85 / ((mp + mq) L) applied to the unscaled offset q − p.
  const float u = (L - std::fabs(limit)) * 0.85f / total * 0.6f;
  ZVec3::AddScaledTo(p, n, u * massQ);
  ZVec3::AddScaledTo(q, n, -u * massP);
}

// Angles are in degrees. row0 is the middle direction of both ranges, and the cotangents describe
// their half-widths: a = -30 and b = 60 give a middle of 15, a half-width of 45 and cotA = 1.
// Equal bounds would divide by a zero tangent, so the ranges must have width.
void BuildJointLimitFrame(ZMat3& frame, float& cotA, float& cotB, float a, float b, float c, float d) {
  const float deg = kPi / 180.0f;
  const float phi = (a + b) * 0.5f * deg;
  const float psi = (c + d) * 0.5f * deg;
  ZVec3 r0{std::sin(phi), std::cos(phi) * std::tan(psi), std::cos(phi)};
  ZVec3::Normalize(r0);
  ZVec3 r2{r0.z, 0.0f, -r0.x};
  ZVec3::Normalize(r2);
  ZVec3 r1 = CrossOf(r0, r2);
  ZVec3::Normalize(r1);
  frame.row0 = r0;
  frame.row1 = r1;
  frame.row2 = r2;
  cotA = 1.0f / std::tan((b - a) * 0.5f * deg);
  cotB = 1.0f / std::tan((d - c) * 0.5f * deg);
}

void PlaneLimitProjection(ZVec3& p, ZVec3& q, float massP, float massQ, const ZVec3& normal) {
  const float total = massP + massQ;
  if (!(total > 0.0f)) return;
  const float c = ZVec3::Dot(Sub(q, p), normal);
  if (c > 0.0f) return;
  // c is negative here, so p moves against the normal and q along it, closing 75% of the
  // violation. With c = -1 and masses 1 and 3, p moves 0.5625 and q 0.1875, leaving c = -0.25. The
  // normal must have unit length.
  const float w = c * massQ / total;
  ZVec3::AddScaledTo(p, normal, w * 0.75f);
  ZVec3::AddScaledTo(q, normal, (w - c) * 0.75f);
}

void PlaneLimitProjection(ZParticle* particles, int p, int q, const ZVec3& normal) {
  PlaneLimitProjection(particles[p].ok_x, particles[q].ok_x, particles[p].mass, particles[q].mass, normal);
}

void ConeLimitProjection(int joint, int ref1, int ref2, int child, const ZMat3& frame, float cotA, float cotB,
                         ZParticle* particles) {
  const ZVec3& J = particles[joint].ok_x;
  const ZVec3 rel = Sub(particles[child].ok_x, J);
  ZVec3 v;
  ZMat3::InvRotateVec(v, rel, frame);
  // Scaling by the cotangents turns the elliptical cone into a circular one, where inside simply
  // means z >= the length of (X, Y).
  const float X = v.x * cotA, Y = v.y * cotB;
  if (v.z > 0.0f && v.z * v.z >= X * X + Y * Y) return;
  ZVec3 g2{X, Y, 0.0f};
  ZVec3::Normalize(g2);
  // A ray on the cone's surface, at height 1, in the child's scaled direction; dividing by the
  // cotangents undoes the scaling. With both cotangents 1, a child at (3, 0, 1) gives the ray (1,
  // 0, 1) and the target (2, 0, 2).
  const ZVec3 local{g2.x / cotA, g2.y / cotB, 1.0f};
  ZVec3 g;
  ZMat3::RotateVec(g, local, frame);
  const float g2len = ZVec3::LengthSq(g);
  if (!(g2len >= 1e-8f)) return;
  const ZVec3 target = Add(J, Mul(g, ZVec3::Dot(g, rel) / g2len));
  ShareCorrection(particles, joint, ref1, ref2, child, target, 1.0f / 8192.0f, 0.0f);
}

void HingeLimitProjectionX(int joint, int ref1, int ref2, int child, const ZMat3& frame, float cot,
                           ZParticle* particles) {
  HingeLimit(joint, ref1, ref2, child, frame, cot, particles, false);
}

void HingeLimitProjectionY(int joint, int ref1, int ref2, int child, const ZMat3& frame, float cot,
                           ZParticle* particles) {
  HingeLimit(joint, ref1, ref2, child, frame, cot, particles, true);
}

void GetWorldBoundsCentre(ZVec3& out, const ZBaseGeom& geom) {
  ZMat3 rotation;
  ZVec3 position;
  geom.GetWorldTransform(rotation, position);
  // The local centre must be rotated before the position is added, otherwise the translation would
  // be rotated too.
  ZMat3::RotateVec(out, geom.GetCenter(), rotation);
  ZVec3::AddTo(out, position);
}

}  // namespace vq
