// Rotation quaternion, stored vector part first: x, y, z, then the scalar w.
//
// Right-handed rotations: FromAxisAngle(axis, a) turns by a about the axis in the same sense
// as ZMat3::SetAxisAngle, and ZMat3::FromQuat / ZMat3::ToQuat convert between the two.
#pragma once

#include <cmath>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "engine/zstdlib/math/ZVec.h"

namespace vq {

struct ZQuat {
  float x, y, z, w;

  // out = a * b (Hamilton product); out may alias a or b.
  static void Mul(ZQuat& out, const ZQuat& a, const ZQuat& b) {
#if defined(__SSE2__)
    // Lanes (x, y, z, w): aw*(bx, by, bz, bw) + ax*(bw, -bz, by, -bx)
    //                   + ay*(bz, bw, -bx, -by) + az*(-by, bx, bw, -bz).
    const __m128 va = _mm_loadu_ps(&a.x);
    const __m128 vb = _mm_loadu_ps(&b.x);
    const __m128 s1 = _mm_castsi128_ps(_mm_set_epi32(int(0x80000000), 0, int(0x80000000), 0));
    const __m128 s2 = _mm_castsi128_ps(_mm_set_epi32(int(0x80000000), int(0x80000000), 0, 0));
    const __m128 s3 = _mm_castsi128_ps(_mm_set_epi32(int(0x80000000), 0, 0, int(0x80000000)));
    __m128 r = _mm_mul_ps(_mm_shuffle_ps(va, va, _MM_SHUFFLE(3, 3, 3, 3)), vb);
    r = _mm_add_ps(r, _mm_mul_ps(_mm_shuffle_ps(va, va, _MM_SHUFFLE(0, 0, 0, 0)),
                                 _mm_xor_ps(_mm_shuffle_ps(vb, vb, _MM_SHUFFLE(0, 1, 2, 3)), s1)));
    r = _mm_add_ps(r, _mm_mul_ps(_mm_shuffle_ps(va, va, _MM_SHUFFLE(1, 1, 1, 1)),
                                 _mm_xor_ps(_mm_shuffle_ps(vb, vb, _MM_SHUFFLE(1, 0, 3, 2)), s2)));
    r = _mm_add_ps(r, _mm_mul_ps(_mm_shuffle_ps(va, va, _MM_SHUFFLE(2, 2, 2, 2)),
                                 _mm_xor_ps(_mm_shuffle_ps(vb, vb, _MM_SHUFFLE(2, 3, 0, 1)), s3)));
    _mm_storeu_ps(&out.x, r);
#else
    const float qw = a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z;
    const float qx = a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y;
    const float qy = a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x;
    const float qz = a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w;
    out.x = qx; out.y = qy; out.z = qz; out.w = qw;
#endif
  }
  // q = q * b.
  static void MulTo(ZQuat& q, const ZQuat& b) { Mul(q, q, b); }
  static void Conjugate(ZQuat& out, const ZQuat& q) { out.x = -q.x; out.y = -q.y; out.z = -q.z; out.w = q.w; }
  static float Dot(const ZQuat& a, const ZQuat& b) { return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w; }
  static float Length(const ZQuat& q) { return std::sqrt(Dot(q, q)); }
  // In place; unchanged when the length is exactly 0.
  static void Normalize(ZQuat& q) {
    const float len = Length(q);
    if (len == 0.0f) return;
    const float inv = 1.0f / len;
    q.x *= inv; q.y *= inv; q.z *= inv; q.w *= inv;
  }
  static void Copy(ZQuat& out, const ZQuat& q) { out = q; }
  // (axis*sin(h), cos(h)), h = angle/2 for angle in [0, 2pi); other angles are reduced with
  // h = frac(angle/2pi)*pi, so 2pi equals 0 and -pi/2 equals 3pi/2.
  static void FromAxisAngle(ZQuat& out, const ZVec3& axis, float angle);
  // q v q* through the equivalent matrix; q must be a unit quaternion.
  static void RotateVec(ZVec3& out, const ZQuat& q, const ZVec3& v) {
    const float xx = q.x * q.x, yy = q.y * q.y, zz = q.z * q.z;
    const float xy = q.x * q.y, xz = q.x * q.z, yz = q.y * q.z;
    const float xw = q.x * q.w, yw = q.y * q.w, zw = q.z * q.w;
    const float rx = (1.0f - 2.0f * (yy + zz)) * v.x + 2.0f * (xy - zw) * v.y + 2.0f * (xz + yw) * v.z;
    const float ry = 2.0f * (xy + zw) * v.x + (1.0f - 2.0f * (xx + zz)) * v.y + 2.0f * (yz - xw) * v.z;
    const float rz = 2.0f * (xz - yw) * v.x + 2.0f * (yz + xw) * v.y + (1.0f - 2.0f * (xx + yy)) * v.z;
    out.x = rx; out.y = ry; out.z = rz;
  }
  // Interpolation along the shorter arc of two unit quaternions (length above 0.95): up to
  // three halvings toward the nearer half arc while the cosine is below 0.9, then a
  // normalised linear blend. out may alias a or b.
  static void Slerp(ZQuat& out, const ZQuat& a, const ZQuat& b, float t);
  // Slerp without its check on the lengths, inline, for keys that are unit by construction
  // (animation tracks sample it in their inner loops): the same arithmetic, so the same floats.
  static void SlerpUnit(ZQuat& out, const ZQuat& a, const ZQuat& b, float t) {
    ZQuat qa = a;
    ZQuat qb = b;
    float d = Dot(qa, qb);
    if (d < 0.0f) {
      qb.x = -qb.x; qb.y = -qb.y; qb.z = -qb.z; qb.w = -qb.w;
      d = -d;
    }
    // Halve the arc while it is wide, so the final linear blend stays close to the great arc.
    for (int i = 0; i < 3 && d < 0.9f; ++i) {
      const float root = std::sqrt(d + 1.0f);
      const float k = kSqrtHalf / root;
      const ZQuat m = {(qa.x + qb.x) * k, (qa.y + qb.y) * k, (qa.z + qb.z) * k, (qa.w + qb.w) * k};
      if (t < 0.5f) {
        qb = m;
        t = 2.0f * t;
      } else {
        qa = m;
        t = 2.0f * (t - 0.5f);
      }
      d = (d + 1.0f) * kSqrtHalf / root;
    }
    const float u = 1.0f - t;
    out.x = u * qa.x + t * qb.x;
    out.y = u * qa.y + t * qb.y;
    out.z = u * qa.z + t * qb.z;
    out.w = u * qa.w + t * qb.w;
    Normalize(out);
  }
};

static_assert(sizeof(ZQuat) == 16);

}  // namespace vq
