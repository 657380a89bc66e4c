// Rotation matrix ZMat3, rigid transform ZMatPos and the renderer's 4x4 matrix ZMat4.
//
// ZMat3 row order: row0 = forward (image of local z), row1 = up (local y), row2 = right
// (local x). The identity is rows (0,0,1), (0,1,0), (1,0,0): 1.0 in floats 2, 4 and 6.
// Local to parent: v' = v.x*row2 + v.y*row1 + v.z*row0; parent to local is the transpose:
// v' = (row2.v, row1.v, row0.v). As a column-vector matrix R (v' = R v) the columns of R are
// right, up, forward. ZMatPos maps p' = rot*p + pos. ZMat4 is row-major (element (i, j) is
// float 4i + j) and transforms column vectors: out_i = row_i . v.
//
// Functions marked "distinct" need an output that is not one of their inputs; the others
// work through temporaries.
#pragma once

#include "common/basic/ZAssert.h"
#include "engine/zstdlib/math/ZQuat.h"
#include "engine/zstdlib/math/ZVec.h"

namespace vq {

struct ZMat3 {
  ZVec3 row0;  // forward
  ZVec3 row1;  // up
  ZVec3 row2;  // right

  float* Floats() { return &row0.x; }
  const float* Floats() const { return &row0.x; }

  static void SetIdentity(ZMat3& m) {
    m.row0 = {0.0f, 0.0f, 1.0f};
    m.row1 = {0.0f, 1.0f, 0.0f};
    m.row2 = {1.0f, 0.0f, 0.0f};
  }
  static void Copy(ZMat3& out, const ZMat3& m) { out = m; }
  // out = inverse of a rotation in the engine's row order. Distinct.
  static void Transpose(ZMat3& out, const ZMat3& m);
  // Local to parent: out = v.x*row2 + v.y*row1 + v.z*row0. out may alias v.
  static void RotateVec(ZVec3& out, const ZVec3& v, const ZMat3& m) {
    const float x = v.x * m.row2.x + v.y * m.row1.x + v.z * m.row0.x;
    const float y = v.x * m.row2.y + v.y * m.row1.y + v.z * m.row0.y;
    const float z = v.x * m.row2.z + v.y * m.row1.z + v.z * m.row0.z;
    out.x = x; out.y = y; out.z = z;
  }
  // Parent to local: out = (row2.v, row1.v, row0.v). out may alias v.
  static void InvRotateVec(ZVec3& out, const ZVec3& v, const ZMat3& m) {
    const float x = ZVec3::Dot(m.row2, v);
    const float y = ZVec3::Dot(m.row1, v);
    const float z = ZVec3::Dot(m.row0, v);
    out.x = x; out.y = y; out.z = z;
  }
  // Rotation by angle (radians) about a unit axis, right-handed.
  static void SetAxisAngle(ZMat3& out, float angle, const ZVec3& axis);
  // Angle in degrees (x 0.017453292) and the opposite sense: the transpose of SetAxisAngle.
  static void SetAxisAngleDeg(ZMat3& out, float degrees, const ZVec3& axis);
  // Orthonormal rotation whose forward row is the normalised direction ((0,0,1) for a null
  // or shorter-than-1/8192 direction), with the up hint ((0,1,0), or (1,0,0) for a near
  // vertical direction, when none is given) fixing the roll.
  static void SetFromDirection(ZMat3& out, const ZVec3* direction, const ZVec3* upHint);
  // row0 = norm(row2 x row1), row2 = norm(row1 x row0), row1 = norm(row0 x row2).
  static void Orthonormalize(ZMat3& m);
  // Each row of m rotated in place by rot, local to parent / parent to local (rows 2, 1, 0).
  static void RotateRowsByMat3(ZMat3& m, const ZMat3& rot) {
    RotateVec(m.row2, m.row2, rot);
    RotateVec(m.row1, m.row1, rot);
    RotateVec(m.row0, m.row0, rot);
  }
  static void InvRotateRowsByMat3(ZMat3& m, const ZMat3& rot) {
    InvRotateVec(m.row2, m.row2, rot);
    InvRotateVec(m.row1, m.row1, rot);
    InvRotateVec(m.row0, m.row0, rot);
  }
  // out rows = in rows rotated by rot, local to parent / parent to local. Distinct.
  static void MulRotateVec(ZMat3& out, const ZMat3& in, const ZMat3& rot) {
    VQ_ASSERT(&out != &in && &out != &rot);
    RotateVec(out.row0, in.row0, rot);
    RotateVec(out.row1, in.row1, rot);
    RotateVec(out.row2, in.row2, rot);
  }
  static void MulInvRotateVec(ZMat3& out, const ZMat3& in, const ZMat3& rot) {
    VQ_ASSERT(&out != &in && &out != &rot);
    InvRotateVec(out.row0, in.row0, rot);
    InvRotateVec(out.row1, in.row1, rot);
    InvRotateVec(out.row2, in.row2, rot);
  }
  // Every row rotated with ZVec3::RotateEuler; returns m.
  static ZMat3& RotateEuler(ZMat3& m, const ZVec3& angles);
  // Half extents of the axis-aligned box around the box of half extents h rotated by m.
  static void RotateExtents(ZVec3& out, const ZMat3& m, const ZVec3& h);
  // Inverse of the nine floats taken as a general row-major 3x3 matrix; false (and out
  // untouched) when |determinant| < 1e-6. out may alias m.
  static bool InvertGeneral(ZMat3& out, const ZMat3& m);
  // Blend of two rotations; t < 1/8192 copies a, t > 0.9998779 copies b.
  static void Interpolate(ZMat3& out, const ZMat3& a, const ZMat3& b, float t);
  // Matrix of a unit quaternion; q is read whole before out is written, so it may overlap out.
  static void FromQuat(ZMat3& out, const ZQuat& q) {
    // Doubling is exact, so the doubled products equal 2*(a*b) of the textbook form.
    const float x = q.x, y = q.y, z = q.z, w = q.w;
    const float tx = x + x, ty = y + y, tz = z + z;
    const float txx = tx * x, tyy = ty * y, tzz = tz * z;
    const float txy = tx * y, txz = tx * z, tyz = ty * z, txw = tx * w, tyw = ty * w, tzw = tz * w;
    out.row2 = {1.0f - (tyy + tzz), txy + tzw, txz - tyw};
    out.row1 = {txy - tzw, 1.0f - (txx + tzz), tyz + txw};
    out.row0 = {txz + tyw, tyz - txw, 1.0f - (txx + tyy)};
  }
  // Inverse of FromQuat by the trace method.
  static void ToQuat(ZQuat& out, const ZMat3& m);
};

struct ZMatPos {
  ZMat3 rot;
  ZVec3 pos;

  // Expresses a rotation and a point given in the parent frame in this transform's frame,
  // in place: p = InvRotate(p - pos), each row of r inverse-rotated. r and p must not be
  // members of t (see ToLocalSafe).
  static void ToLocal(const ZMatPos& t, ZMat3& r, ZVec3& p);
  // The same through temporaries: r and p may be t's own members.
  static void ToLocalSafe(const ZMatPos& t, ZMat3& r, ZVec3& p);
  // a o b, b's frame carried into a's parent: p -> a.rot (b.rot p + b.pos) + a.pos. out may
  // alias either input.
  static void Compose(ZMatPos& out, const ZMatPos& a, const ZMatPos& b) {
    ZMatPos r;
    ZMat3::MulRotateVec(r.rot, b.rot, a.rot);
    ZMat3::RotateVec(r.pos, b.pos, a.rot);
    ZVec3::AddTo(r.pos, a.pos);
    out = r;
  }
};

struct ZMat4 {
  float m[16];

  static void TransformVec4(ZVec4& out, const ZMat4& a, const ZVec4& v);
  static void SetRow(ZMat4& a, int k, const ZVec4& v);
  static void GetRow(ZVec4& out, const ZMat4& a, int k);
  static void SetColumn(ZMat4& a, int k, const ZVec4& v);
  static void GetColumn(ZVec4& out, const ZMat4& a, int k);
  static void Copy(ZMat4& out, const ZMat4& a) { out = a; }
  // Columns right (row2), up (row1), forward (row0), position; last row (0, 0, 0, 1).
  static void FromMatPos(ZMat4& out, const ZMatPos& t);
  // out = A*B; out may alias either input.
  static void Mul(ZMat4& out, const ZMat4& a, const ZMat4& b);
  // Full inverse by cofactors; the matrix must be invertible (no determinant test).
  static void Inverse(ZMat4& out, const ZMat4& a);
  static void Transpose(ZMat4& out, const ZMat4& a);
};

static_assert(sizeof(ZMat3) == 36);
static_assert(sizeof(ZMatPos) == 48);
static_assert(sizeof(ZMat4) == 64);

}  // namespace vq
