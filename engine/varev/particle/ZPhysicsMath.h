// The stateless building blocks of the particle physics: a 3x3 solver, contact tests of points,
// spheres, segments and capsules against triangles, and position-based projections that move
// two or four particles until a distance, plane, cone or hinge limit holds.
//
// Conventions: lengths in engine units; a contact normal points from the moving shape towards
// what it touches (the direction of penetration); segment parameters run 0 at the first end to
// 1 at the second; degenerate inputs (determinants, denominators, lengths below 1e-6 unless a
// function says otherwise) make an operation do nothing or report no contact. Projections move
// the heavier particle less and do nothing for a pair whose masses sum to 0 or less. Random
// directions come from the math random source (ZMath.h). ZMat3 rows are forward, up, right.
#pragma once

#include "engine/varev/particle/ZParticle.h"
#include "engine/zstdlib/math/ZMat.h"
#include "engine/zstdlib/math/ZVec.h"

namespace vq {

class ZBaseGeom;

// Output of the capsule and sphere tests.
struct ZCapsuleContact {
  ZVec3 normal;  // unit, direction of penetration
  float s;       // parameter on the capsule's segment
  float depth;   // penetration
};

// A triangle as the capsule test reads it: plane normal, corners, and three outward edge-plane
// normals, the first for the plane through corner 1 (edge 1-2), the others for the planes
// through corner 0 (edges 0-1 and 2-0).
struct ZCapsuleTriangle {
  ZVec3 normal;
  ZVec3 corner[3];
  ZVec3 edgeNormal[3];
};
// The record of a triangle; its normal is normalise((c2 - c0) x (c1 - c0)). False (record
// untouched) for a degenerate triangle.
bool MakeCapsuleTriangle(ZCapsuleTriangle& out, const ZVec3& c0, const ZVec3& c1, const ZVec3& c2);

// A moving point's triangle: m[k][0] and m[k][1] (k = 0..2) turn an offset from corner 0 into
// the two barycentric coordinates, m[k][2] is the unit plane normal.
struct ZTriangleBasis {
  float m[3][3];
};
// False (basis untouched) for a degenerate triangle. The normal is normalise((c2 - c0) x (c1 - c0)).
bool MakeTriangleBasis(ZTriangleBasis& out, const ZVec3& c0, const ZVec3& c1, const ZVec3& c2);

// Solves x·rows[0] + y·rows[1] + z·rows[2] = rhs by Cramer's rule; false when |det| < 1e-6.
bool Solve3x3(const ZVec3 rows[3], const ZVec3& rhs, ZVec3& out);
// A unit vector from the unit random numbers (each component minus 0.5), retried while shorter
// than 1e-6.
void RandomUnitVector(ZVec3& out);
// The closest point of segment a→b to the point (a zero-length segment gives a).
void ClosestPointOnSegment(ZVec3& out, const ZVec3& point, const ZVec3& a, const ZVec3& b);
// When the sphere overlaps the capsule a→b: out = the direction from the closest segment point
// to the centre, scaled to the overlap; true.
bool SphereCapsulePush(ZVec3& out, const ZVec3& a, const ZVec3& b, float capsuleRadius, const ZVec3& centre,
                       float sphereRadius);
// Rotation by the angle of the given cosine and sine about the unit axis.
void RotationFromAxisAngle(const ZVec3& axis, ZMat3& out, float cosine, float sine);
// The point's projection must fall on a→b; normal = closest − point (random when the distance is
// at most 1e-6); false farther than the radius.
bool PointSegmentContact(const ZVec3& point, const ZVec3& a, const ZVec3& b, float& t, float radius, float& distance,
                         ZVec3& normal);
// The same with t clamped to 0..1; normal = point − closest.
bool PointSegmentContactClamped(const ZVec3& point, const ZVec3& a, const ZVec3& b, float& t, float radius,
                                float& distance, ZVec3& normal);
// Closest approach of a→b and c→d within the radius; normal from a→b towards c→d.
bool SegmentSegmentContact(const ZVec3& a, const ZVec3& b, const ZVec3& c, const ZVec3& d, float& s1, float& s2,
                           float radius, float& distance, ZVec3& normal);
bool SphereTriangleContact(const ZVec3 corners[3], const ZVec3& centre, float radius, ZVec3& normal, float& depth);
bool CapsuleTriangleContact(const ZVec3& p, const ZVec3& q, float radius, const ZCapsuleTriangle& triangle,
                            ZCapsuleContact& contact);
// A point moving from start by delta against the triangle, 0 < t < 1; one-sided tests take only
// a point moving against the normal.
bool MovingPointHitsTriangle(ZVec3& hit, const ZVec3& start, const ZVec3& delta, const ZVec3& corner0,
                             const ZTriangleBasis& basis, float& t, bool twoSided);
// Moves the capsule's end particles out of the contact and takes the approach and friction out
// of their velocities.
void PushSegmentOutOfContact(ZVec3& p, ZVec3& q, ZVec3& pVelocity, ZVec3& qVelocity, const ZCapsuleContact& contact);
// velocityOut = velocity, or 0 when it points into the surface; position = base + normal·offset.
void StopAtSurface(ZVec3& position, const ZVec3& base, ZVec3& velocityOut, const ZVec3& velocity, const ZVec3& normal,
                   float offset);

void SoftDistanceProjection(ZVec3& p, ZVec3& q, float massP, float massQ, float rest);
void RigidDistanceProjection(ZVec3& p, ZVec3& q, float massP, float massQ, float rest);
// A positive limit is a minimum distance, a negative one a maximum of |limit|.
void DistanceLimitProjection(ZVec3& p, ZVec3& q, float massP, float massQ, float limit);
// Angles in degrees: a..b the first range, c..d the second. Row 0 is the cone axis.
void BuildJointLimitFrame(ZMat3& frame, float& cotA, float& cotB, float a, float b, float c, float d);
// Keeps q on the positive side of the plane through p.
void PlaneLimitProjection(ZVec3& p, ZVec3& q, float massP, float massQ, const ZVec3& normal);
void PlaneLimitProjection(ZParticle* particles, int p, int q, const ZVec3& normal);
// Keeps the child inside the cone of the frame at the joint, sharing the move among the joint,
// the two reference particles and the child.
void ConeLimitProjection(int joint, int ref1, int ref2, int child, const ZMat3& frame, float cotA, float cotB,
                         ZParticle* particles);
// Wedge limits of a knee or elbow in the frame's x-z (X) or y-z (Y) plane.
void HingeLimitProjectionX(int joint, int ref1, int ref2, int child, const ZMat3& frame, float cot,
                           ZParticle* particles);
void HingeLimitProjectionY(int joint, int ref1, int ref2, int child, const ZMat3& frame, float cot,
                           ZParticle* particles);
// The centre of the record's local box in world space.
void GetWorldBoundsCentre(ZVec3& out, const ZBaseGeom& geom);

}  // namespace vq
