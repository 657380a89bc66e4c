// ZSegmentTriangleLanes: one segment against four triangles at once, for the loops that test a
// segment against runs of stored triangles (collision line tests).
//
// Lane by lane it is IntersectSegmentTriangle (ZGeomQuery.h): the same products, sums and
// comparisons in the same order, and no fused multiply-add, so a lane hits exactly when that
// test hits and its t is that test's, bit for bit (a caller that walks the hit lanes in order
// behaves as the one-triangle loop did). Corner coordinates are given as rows of lanes: four
// first corners' x, then y, then z, the same for the second and third corners. Rows are read
// four floats at a time; lanes a caller does not use may hold anything and are masked off by
// it. Without SSE2 the lanes are run one by one through IntersectSegmentTriangle.
//
// It also tests the segment (t from 0 to 1) against four boxes at once, so that a caller can
// leave out groups of triangles whose bounds the segment misses. The box test is a plain slab
// test: a caller that culls with it widens its boxes by a margin that covers the triangle
// test's tolerance and rounding.
#pragma once

#include <cmath>
#include <cstdint>

#include "engine/zstdlib/math/ZGeomQuery.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "engine/zstdlib/math/ZReciprocalLanes.h"

namespace vq {

class ZSegmentTriangleLanes {
 public:
  ZSegmentTriangleLanes(const ZVec3& start, const ZVec3& delta, bool twoSided) : m_twoSided(twoSided) {
#if defined(__SSE2__)
    // The three axes at once: one division (each lane the correctly rounded 1/d, as a scalar
    // division gives); an axis is flat where 1/d is not finite (d is 0, or too small) or 0.
    const __m128 s = _mm_setr_ps(start.x, start.y, start.z, 0.0f);
    const __m128 d = _mm_setr_ps(delta.x, delta.y, delta.z, 1.0f);
    const ZReciprocalLanes rec(d);
    const __m128 inv = rec.inv, back = rec.back;
    const int flatBits = int(rec.FlatAxes());
    for (int a = 0; a < 3; ++a) m_flat[a] = (flatBits >> a) & 1;
    m_moving = !(flatBits & 7);
    m_s[0] = _mm_shuffle_ps(s, s, 0x00), m_s[1] = _mm_shuffle_ps(s, s, 0x55), m_s[2] = _mm_shuffle_ps(s, s, 0xAA);
    m_d[0] = _mm_shuffle_ps(d, d, 0x00), m_d[1] = _mm_shuffle_ps(d, d, 0x55), m_d[2] = _mm_shuffle_ps(d, d, 0xAA);
    m_i[0] = _mm_shuffle_ps(inv, inv, 0x00), m_i[1] = _mm_shuffle_ps(inv, inv, 0x55);
    m_i[2] = _mm_shuffle_ps(inv, inv, 0xAA);
    m_backMask[0] = _mm_shuffle_ps(back, back, 0x00), m_backMask[1] = _mm_shuffle_ps(back, back, 0x55);
    m_backMask[2] = _mm_shuffle_ps(back, back, 0xAA);
#else
    m_start = start;
    m_delta = delta;
    const float s[3] = {start.x, start.y, start.z}, d[3] = {delta.x, delta.y, delta.z};
    for (int a = 0; a < 3; ++a) {
      const float r = d[a] != 0.0f ? 1.0f / d[a] : 0.0f;
      m_flat[a] = d[a] == 0.0f || !std::isfinite(r) || r == 0.0f;
      m_inv[a] = m_flat[a] ? 0.0f : r;
      m_back[a] = m_inv[a] < 0.0f;
      m_startAxis[a] = s[a];
    }
    m_moving = !m_flat[0] && !m_flat[1] && !m_flat[2];
#endif
  }

  // Box k (0 to 3) spans lo[axis][k] to hi[axis][k]. Bit k of the result is set when the
  // segment, t from 0 to `until` (1: the whole segment), touches the closed box; an axis the
  // segment does not move along only checks the start. A box with lo above hi on an axis is
  // touched by nothing.
  [[gnu::always_inline]] int TouchBoxes(const float lo[3][4], const float hi[3][4], float until = 1.0f) const {
#if defined(__SSE2__)
    __m128 enter = _mm_setzero_ps(), leave = _mm_set1_ps(until);
    // Near and far faces swapped without a branch where the axis runs backwards.
    const auto slab = [&](int a, __m128 l, __m128 h) {
      const __m128 swap = _mm_and_ps(m_backMask[a], _mm_xor_ps(l, h));
      enter = _mm_max_ps(enter, _mm_mul_ps(_mm_sub_ps(_mm_xor_ps(l, swap), m_s[a]), m_i[a]));
      leave = _mm_min_ps(leave, _mm_mul_ps(_mm_sub_ps(_mm_xor_ps(h, swap), m_s[a]), m_i[a]));
    };
    if (m_moving) {
      // Nearly every segment moves along all three axes: the slabs without a test per axis.
      slab(0, _mm_loadu_ps(lo[0]), _mm_loadu_ps(hi[0]));
      slab(1, _mm_loadu_ps(lo[1]), _mm_loadu_ps(hi[1]));
      slab(2, _mm_loadu_ps(lo[2]), _mm_loadu_ps(hi[2]));
      return _mm_movemask_ps(_mm_cmple_ps(enter, leave));
    }
    __m128 inside = _mm_castsi128_ps(_mm_set1_epi32(-1));
    for (int a = 0; a < 3; ++a) {
      const __m128 l = _mm_loadu_ps(lo[a]), h = _mm_loadu_ps(hi[a]);
      if (m_flat[a]) {
        inside = _mm_and_ps(inside, _mm_and_ps(_mm_cmpge_ps(m_s[a], l), _mm_cmple_ps(m_s[a], h)));
        continue;
      }
      slab(a, l, h);
    }
    return _mm_movemask_ps(_mm_and_ps(inside, _mm_cmple_ps(enter, leave)));
#else
    int touched = 0;
    for (int k = 0; k < 4; ++k) {
      float enter = 0.0f, leave = until;
      bool inside = true;
      for (int a = 0; a < 3; ++a) {
        if (m_flat[a]) {
          inside = inside && m_startAxis[a] >= lo[a][k] && m_startAxis[a] <= hi[a][k];
          continue;
        }
        const float t0 = ((m_back[a] ? hi[a][k] : lo[a][k]) - m_startAxis[a]) * m_inv[a];
        const float t1 = ((m_back[a] ? lo[a][k] : hi[a][k]) - m_startAxis[a]) * m_inv[a];
        enter = t0 > enter ? t0 : enter;
        leave = t1 < leave ? t1 : leave;
      }
      if (inside && enter <= leave) touched |= 1 << k;
    }
    return touched;
#endif
  }

  // Triangle k (0 to 3) has the corners (p0[0..2][k], p1[0..2][k], p2[0..2][k]). Bit k of the
  // result is set when the segment's line crosses it; t[k] is then its t (not limited to 0..1).
  int Test(const float* const p0[3], const float* const p1[3], const float* const p2[3], float t[4]) const {
#if defined(__SSE2__)
    __m128 a[3], b[3], c[3];
    for (int i = 0; i < 3; ++i) {
      a[i] = _mm_loadu_ps(p0[i]);
      b[i] = _mm_loadu_ps(p1[i]);
      c[i] = _mm_loadu_ps(p2[i]);
    }
    return Lanes(a, b, c, t);
#else
    int hits = 0;
    for (int k = 0; k < 4; ++k) {
      const ZVec3 a{p0[0][k], p0[1][k], p0[2][k]}, b{p1[0][k], p1[1][k], p1[2][k]}, c{p2[0][k], p2[1][k], p2[2][k]};
      if (IntersectSegmentTriangle(m_start, m_delta, a, b, c, &t[k], m_twoSided)) hits |= 1 << k;
    }
    return hits;
#endif
  }

  // Four triangles of a strip whose vertices are rows (x, y, z): triangle k is (v[at + k],
  // v[at + k + 1], v[at + k + 2]), its last two corners swapped on lanes 0 and 2 when
  // `evenSwapped`, else on lanes 1 and 3 (strip triangles alternate their winding). Reads the
  // rows from at to at + 5.
  [[gnu::always_inline]] int TestStrip(const float* const v[3], std::uint32_t at, bool evenSwapped,
                                       float t[4]) const {
#if defined(__SSE2__)
    const __m128 swap = _mm_castsi128_ps(evenSwapped ? _mm_setr_epi32(-1, 0, -1, 0) : _mm_setr_epi32(0, -1, 0, -1));
    __m128 a[3], b[3], c[3];
    // Unrolled, so that the corners stay in registers.
#pragma GCC unroll 3
    for (int i = 0; i < 3; ++i) {
      a[i] = _mm_loadu_ps(v[i] + at);
      const __m128 next = _mm_loadu_ps(v[i] + at + 1), after = _mm_loadu_ps(v[i] + at + 2);
      b[i] = _mm_or_ps(_mm_and_ps(swap, after), _mm_andnot_ps(swap, next));
      c[i] = _mm_or_ps(_mm_and_ps(swap, next), _mm_andnot_ps(swap, after));
    }
    return Lanes(a, b, c, t);
#else
    int hits = 0;
    for (std::uint32_t k = 0; k < 4; ++k) {
      const std::uint32_t i = at + k;
      const ZVec3 a{v[0][i], v[1][i], v[2][i]}, b{v[0][i + 1], v[1][i + 1], v[2][i + 1]},
          c{v[0][i + 2], v[1][i + 2], v[2][i + 2]};
      const bool swapped = ((k & 1) == 0) == evenSwapped;
      if (IntersectSegmentTriangle(m_start, m_delta, a, swapped ? c : b, swapped ? b : c, &t[k], m_twoSided))
        hits |= 1 << k;
    }
    return hits;
#endif
  }

 private:
#if defined(__SSE2__)
  static __m128 Dot(const __m128 x[3], const __m128 y[3]) {
    return _mm_add_ps(_mm_add_ps(_mm_mul_ps(x[0], y[0]), _mm_mul_ps(x[1], y[1])), _mm_mul_ps(x[2], y[2]));
  }

  // IntersectSegmentTriangle on four lanes; its early returns become a mask of refusals.
  [[gnu::always_inline]] int Lanes(const __m128 p0[3], const __m128 p1[3], const __m128 p2[3],
                                   float t[4]) const {
    const __m128 signBit = _mm_set1_ps(-0.0f);
    const __m128 e1[3] = {_mm_sub_ps(p1[0], p0[0]), _mm_sub_ps(p1[1], p0[1]), _mm_sub_ps(p1[2], p0[2])};
    const __m128 e2[3] = {_mm_sub_ps(p2[0], p0[0]), _mm_sub_ps(p2[1], p0[1]), _mm_sub_ps(p2[2], p0[2])};
    const __m128 p[3] = {_mm_sub_ps(_mm_mul_ps(m_d[1], e2[2]), _mm_mul_ps(m_d[2], e2[1])),
                         _mm_sub_ps(_mm_mul_ps(m_d[2], e2[0]), _mm_mul_ps(m_d[0], e2[2])),
                         _mm_sub_ps(_mm_mul_ps(m_d[0], e2[1]), _mm_mul_ps(m_d[1], e2[0]))};
    const __m128 det = Dot(p, e1);
    const __m128 positive = _mm_cmpgt_ps(det, _mm_setzero_ps());
    __m128 refused = _mm_cmplt_ps(_mm_andnot_ps(signBit, det), _mm_set1_ps(1e-6f));
    if (!m_twoSided) refused = _mm_or_ps(refused, positive);
    const __m128 tv[3] = {_mm_sub_ps(m_s[0], p0[0]), _mm_sub_ps(m_s[1], p0[1]), _mm_sub_ps(m_s[2], p0[2])};
    const __m128 u = Dot(tv, p);
    const __m128 tau = _mm_mul_ps(det, _mm_set1_ps(0.0001f));
    // The scalar test multiplies by +1 where det > 0 and by -1 elsewhere: a sign flip.
    const __m128 sign = _mm_andnot_ps(positive, signBit);
    const __m128 su = _mm_xor_ps(sign, u), sdet = _mm_xor_ps(sign, det), stau = _mm_xor_ps(sign, tau);
    const __m128 low = _mm_xor_ps(signBit, stau), high = _mm_add_ps(sdet, stau);
    refused = _mm_or_ps(refused, _mm_or_ps(_mm_cmplt_ps(su, low), _mm_cmpgt_ps(su, high)));
    const __m128 q[3] = {_mm_sub_ps(_mm_mul_ps(tv[1], e1[2]), _mm_mul_ps(tv[2], e1[1])),
                         _mm_sub_ps(_mm_mul_ps(tv[2], e1[0]), _mm_mul_ps(tv[0], e1[2])),
                         _mm_sub_ps(_mm_mul_ps(tv[0], e1[1]), _mm_mul_ps(tv[1], e1[0]))};
    const __m128 sv = _mm_xor_ps(sign, Dot(q, m_d));
    refused = _mm_or_ps(refused, _mm_or_ps(_mm_cmplt_ps(sv, low), _mm_cmpgt_ps(_mm_add_ps(su, sv), high)));
    const int hits = ~_mm_movemask_ps(refused) & 15;
    if (hits) _mm_storeu_ps(t, _mm_div_ps(Dot(q, e2), det));
    return hits;
  }

  __m128 m_s[3], m_d[3], m_i[3];  // start, delta, 1/delta (0 on a flat axis), every lane
  __m128 m_backMask[3];           // all bits set where the axis runs backwards
#else
  ZVec3 m_start, m_delta;
  float m_startAxis[3], m_inv[3];
  bool m_back[3];  // the segment runs backwards along the axis
#endif
  bool m_twoSided;
  bool m_flat[3];  // the segment does not move along the axis
  bool m_moving;   // no axis is flat
};

}  // namespace vq
