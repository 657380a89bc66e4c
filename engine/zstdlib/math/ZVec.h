// Two-, three- and four-component float vectors.
//
// Plain structures of 32-bit floats with no constructor logic; scene data stores them
// packed, so their sizes are fixed. Every operation is a static function: in-place forms
// change their first argument (AddTo: a += b, Scale: v *= s), the others write an output
// argument that may alias an input unless a comment says otherwise.
//
// Frame: right-handed, x right, y up, z forward. A ZMat3 stores its rows forward, up,
// right; RotateByMat3 maps local to parent (v' = x*row2 + y*row1 + z*row0).
#pragma once

#include <cmath>

#include "common/basic/ZAssert.h"
#include "engine/zstdlib/math/ZMath.h"

namespace vq {

struct ZMat3;
struct ZVec4;

struct ZVec2 {
  float x, y;

  static void Add(ZVec2& out, const ZVec2& a, const ZVec2& b) { out.x = a.x + b.x; out.y = a.y + b.y; }
  static void AddTo(ZVec2& a, const ZVec2& b) { a.x += b.x; a.y += b.y; }
  static void Sub(ZVec2& out, const ZVec2& a, const ZVec2& b) { out.x = a.x - b.x; out.y = a.y - b.y; }
  static void SubFrom(ZVec2& a, const ZVec2& b) { a.x -= b.x; a.y -= b.y; }
  static void Negate(ZVec2& v) { v.x = -v.x; v.y = -v.y; }
  static void Scale(ZVec2& v, float s) { v.x *= s; v.y *= s; }
  static void ScaleTo(ZVec2& out, const ZVec2& v, float s) { out.x = v.x * s; out.y = v.y * s; }
  static void AddScaled(ZVec2& out, const ZVec2& a, const ZVec2& b, float s) {
    out.x = a.x + b.x * s;
    out.y = a.y + b.y * s;
  }
  static float Dot(const ZVec2& a, const ZVec2& b) { return a.x * b.x + a.y * b.y; }
  static float LengthSq(const ZVec2& v) { return v.x * v.x + v.y * v.y; }
  static float Length(const ZVec2& v) { return std::sqrt(LengthSq(v)); }
  static float Distance(const ZVec2& a, const ZVec2& b) {
    const float dx = a.x - b.x, dy = a.y - b.y;
    return std::sqrt(dx * dx + dy * dy);
  }
  // In place; returns the former length. (0,0) stays (0,0) and returns 0.
  static float Normalize(ZVec2& v) {
    const float len = Length(v);
    if (len != 0.0f) Scale(v, 1.0f / len);
    return len;
  }
  static float NormalizeFrom(ZVec2& out, const ZVec2& v) {
    out = v;
    return Normalize(out);
  }
  // Scales v in place to the given length and returns the result. v must not be (0,0).
  static ZVec2 SetLength(ZVec2& v, float length) {
    const float current = Length(v);
    VQ_ASSERT(current != 0.0f);
    Scale(v, length / current);
    return v;
  }
  // v divided by its length. v must not be (0,0).
  static ZVec2 Normalized(const ZVec2& v) {
    const float len = Length(v);
    VQ_ASSERT(len != 0.0f);
    return ZVec2{v.x / len, v.y / len};
  }
  // v * M for a 2x2 row-major matrix m[4]: x' = x*m00 + y*m10, y' = x*m01 + y*m11.
  static void MulMat2(ZVec2& out, const ZVec2& v, const float* m) {
    const float x = v.x * m[0] + v.y * m[2];
    const float y = v.x * m[1] + v.y * m[3];
    out.x = x;
    out.y = y;
  }
  static void MulMat2InPlace(ZVec2& v, const float* m) { MulMat2(v, v, m); }
};

struct ZVec3 {
  float x, y, z;

  static void Add(ZVec3& out, const ZVec3& a, const ZVec3& b) {
    out.x = a.x + b.x; out.y = a.y + b.y; out.z = a.z + b.z;
  }
  static void AddTo(ZVec3& a, const ZVec3& b) { a.x += b.x; a.y += b.y; a.z += b.z; }
  static void Sub(ZVec3& out, const ZVec3& a, const ZVec3& b) {
    out.x = a.x - b.x; out.y = a.y - b.y; out.z = a.z - b.z;
  }
  static void SubFrom(ZVec3& a, const ZVec3& b) { a.x -= b.x; a.y -= b.y; a.z -= b.z; }
  static void Negate(ZVec3& v) { v.x = -v.x; v.y = -v.y; v.z = -v.z; }
  static void NegateTo(ZVec3& out, const ZVec3& v) { out.x = -v.x; out.y = -v.y; out.z = -v.z; }
  static void Scale(ZVec3& v, float s) { v.x *= s; v.y *= s; v.z *= s; }
  static void ScaleTo(ZVec3& out, const ZVec3& v, float s) { out.x = v.x * s; out.y = v.y * s; out.z = v.z * s; }
  // Component-wise product: in place / into out.
  static void Mul(ZVec3& a, const ZVec3& b) { a.x *= b.x; a.y *= b.y; a.z *= b.z; }
  static void MulTo(ZVec3& out, const ZVec3& a, const ZVec3& b) {
    out.x = a.x * b.x; out.y = a.y * b.y; out.z = a.z * b.z;
  }
  static void AddScaled(ZVec3& out, const ZVec3& a, const ZVec3& b, float s) {
    out.x = a.x + b.x * s; out.y = a.y + b.y * s; out.z = a.z + b.z * s;
  }
  static void AddScaledTo(ZVec3& a, const ZVec3& b, float s) { a.x += b.x * s; a.y += b.y * s; a.z += b.z * s; }
  // a + t*(b - a), t unclamped.
  static void Lerp(ZVec3& out, const ZVec3& a, const ZVec3& b, float t) {
    out.x = a.x + t * (b.x - a.x); out.y = a.y + t * (b.y - a.y); out.z = a.z + t * (b.z - a.z);
  }
  static float Dot(const ZVec3& a, const ZVec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
  // Both inputs are read before out is written.
  static void Cross(ZVec3& out, const ZVec3& a, const ZVec3& b) {
    const float x = a.y * b.z - a.z * b.y;
    const float y = a.z * b.x - a.x * b.z;
    const float z = a.x * b.y - a.y * b.x;
    out.x = x; out.y = y; out.z = z;
  }
  static float LengthSq(const ZVec3& v) { return v.x * v.x + v.y * v.y + v.z * v.z; }
  static float Length(const ZVec3& v) { return std::sqrt(LengthSq(v)); }
  static float DistanceSq(const ZVec3& a, const ZVec3& b) {
    const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
    return dx * dx + dy * dy + dz * dz;
  }
  static float Distance(const ZVec3& a, const ZVec3& b) { return std::sqrt(DistanceSq(a, b)); }
  static float DistanceXZ(const ZVec3& a, const ZVec3& b) {
    const float dx = a.x - b.x, dz = a.z - b.z;
    return std::sqrt(dx * dx + dz * dz);
  }
  static void Min(ZVec3& a, const ZVec3& b) {
    if (b.x < a.x) a.x = b.x;
    if (b.y < a.y) a.y = b.y;
    if (b.z < a.z) a.z = b.z;
  }
  static void Max(ZVec3& a, const ZVec3& b) {
    if (b.x > a.x) a.x = b.x;
    if (b.y > a.y) a.y = b.y;
    if (b.z > a.z) a.z = b.z;
  }
  static bool IsZero(const ZVec3& v) { return v.x == 0.0f && v.y == 0.0f && v.z == 0.0f; }
  // No component is infinite or not a number.
  static bool IsFinite(const ZVec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }
  // Clears the sign bits of the three components.
  static void Abs(ZVec3& v) { v.x = std::fabs(v.x); v.y = std::fabs(v.y); v.z = std::fabs(v.z); }
  static bool Equals(const ZVec3& a, const ZVec3& b) { return a.x == b.x && a.y == b.y && a.z == b.z; }
  // In place; returns the former length. Only an exactly zero vector is left alone.
  static float Normalize(ZVec3& v) {
    const float len = Length(v);
    if (len != 0.0f) Scale(v, 1.0f / len);
    return len;
  }
  static float NormalizeTo(ZVec3& out, const ZVec3& v) {
    out = v;
    return Normalize(out);
  }
  // No zero test: only for vectors known to be non-zero.
  static void NormalizeFast(ZVec3& out, const ZVec3& v) { ScaleTo(out, v, 1.0f / Length(v)); }
  // A zero-length vector is left unchanged.
  static void SetLength(ZVec3& v, float length) {
    const float len = Length(v);
    if (len != 0.0f) Scale(v, length / len);
  }
  // Both vectors must be non-zero.
  static float AngleBetween(const ZVec3& a, const ZVec3& b) {
    return SafeAcos(Dot(a, b) / (Length(a) * Length(b)));
  }
  // Rotation by an angle triple: about z by angles.z, then x by angles.x, then y by angles.y.
  static void RotateEuler(ZVec3& v, const ZVec3& angles) { RotateEulerTo(v, v, angles); }
  static void RotateEulerTo(ZVec3& out, const ZVec3& v, const ZVec3& angles);
  // Turns from toward to by at most maxAngle; true when it reached to (Algorithms in .cpp).
  static bool RotateTowards(ZVec3& out, const ZVec3& from, const ZVec3& to, float maxAngle);
  static void RotateByMat3(ZVec3& v, const ZMat3& m);     // local to parent, in place
  static void InvRotateByMat3(ZVec3& v, const ZMat3& m);  // parent to local, in place
  // A random direction; a draw shorter than 1/8192 becomes (1,0,0).
  static void SetRandomUnit(ZVec3& v);
  static void ToVec4(ZVec4& out, const ZVec3& v);
  // Front normal norm((p2 - p0) x (p1 - p0)); (0,1,0) when the triangle is degenerate.
  static void TriangleNormal(ZVec3& out, const ZVec3& p0, const ZVec3& p1, const ZVec3& p2);
};

struct ZVec4 {
  float x, y, z, w;

  static void Add(ZVec4& out, const ZVec4& a, const ZVec4& b) {
    out.x = a.x + b.x; out.y = a.y + b.y; out.z = a.z + b.z; out.w = a.w + b.w;
  }
  static float Dot(const ZVec4& a, const ZVec4& b) { return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w; }
  static void ScaleTo(ZVec4& out, const ZVec4& v, float s) {
    out.x = v.x * s; out.y = v.y * s; out.z = v.z * s; out.w = v.w * s;
  }
  // (x/w, y/w, z/w); no zero test.
  static void DivideByW(ZVec3& out, const ZVec4& v) {
    const float inv = 1.0f / v.w;
    out.x = v.x * inv; out.y = v.y * inv; out.z = v.z * inv;
  }
};

inline void ZVec3::ToVec4(ZVec4& out, const ZVec3& v) { out.x = v.x; out.y = v.y; out.z = v.z; out.w = 1.0f; }

static_assert(sizeof(ZVec2) == 8);
static_assert(sizeof(ZVec3) == 12);
static_assert(sizeof(ZVec4) == 16);

}  // namespace vq
