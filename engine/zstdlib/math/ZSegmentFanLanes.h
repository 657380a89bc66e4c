// ZSegmentFanLanes: up to kMaxSegments segments that share their start (a fan: the camera's
// rays) against four triangles at once, keeping each segment's nearest hit.
//
// Lane by lane, segment by segment, it is IntersectSegmentTriangle (ZGeomQuery.h): the same
// products, sums and comparisons in the same order, no fused multiply-add, with what depends
// only on the start and the triangle worked out once for all segments. Triangles are taken in
// the order they are given, a hit only when strictly nearer than the segment's nearest so far
// (t from 0, below 1 at first), so every segment ends with the answer a one-triangle-at-a-time
// loop gives it, bit for bit. Corners are rows of lanes: the first corners' x, y and z, then
// the second's, then the third's. SSE2 only; callers keep a scalar path beside it.
#pragma once

#include <bit>
#include <cstdint>

#include "engine/zstdlib/math/ZVec.h"

#if defined(__SSE2__)
#include <emmintrin.h>

namespace vq {

class ZSegmentFanLanes {
 public:
  static constexpr int kMaxSegments = 8;

  // Segments start + t × deltas[i], `count` of them (0 to kMaxSegments); one-sided unless
  // `twoSided`: then only triangles whose front, (c - a) × (b - a), faces the segment count.
  ZSegmentFanLanes(const ZVec3& start, const ZVec3* deltas, int count, bool twoSided)
      : m_Count(count), m_bTwoSided(twoSided) {
    m_s[0] = _mm_set1_ps(start.x), m_s[1] = _mm_set1_ps(start.y), m_s[2] = _mm_set1_ps(start.z);
    for (int i = 0; i < count; ++i) {
      m_d[i][0] = _mm_set1_ps(deltas[i].x);
      m_d[i][1] = _mm_set1_ps(deltas[i].y);
      m_d[i][2] = _mm_set1_ps(deltas[i].z);
      m_t[i] = 1.0f;
    }
  }

  int Count() const { return m_Count; }
  // Segment i's nearest hit so far: its t, 1 while it has none.
  float Nearest(int i) const { return m_t[i]; }

  // Four triangles (corners a, b, c in tested order, rows of lanes), of which lanes outside
  // `open` (bit k, lane k) do not exist. The segments of `segments` (bit i, segment i) try
  // them, segment i the lanes of lanesOf(i). For each lane that becomes segment i's nearest
  // hit, in lane order, take(i, lane) is called after Nearest(i) has become its t. A segment
  // of `ties` (which must have a hit) also takes the first lane at exactly its nearest t: for
  // callers that test triangles out of their order and rank a tie by it.
  template <class LanesOf, class Take>
  void Test(const __m128 a[3], const __m128 b[3], const __m128 c[3], int open, std::uint32_t segments,
            LanesOf&& lanesOf, Take&& take, std::uint32_t ties = 0) {
    const __m128 signBit = _mm_set1_ps(-0.0f);
    const __m128 e1[3] = {_mm_sub_ps(b[0], a[0]), _mm_sub_ps(b[1], a[1]), _mm_sub_ps(b[2], a[2])};
    const __m128 e2[3] = {_mm_sub_ps(c[0], a[0]), _mm_sub_ps(c[1], a[1]), _mm_sub_ps(c[2], a[2])};
    const __m128 tv[3] = {_mm_sub_ps(m_s[0], a[0]), _mm_sub_ps(m_s[1], a[1]), _mm_sub_ps(m_s[2], a[2])};
    const __m128 q[3] = {_mm_sub_ps(_mm_mul_ps(tv[1], e1[2]), _mm_mul_ps(tv[2], e1[1])),
                         _mm_sub_ps(_mm_mul_ps(tv[2], e1[0]), _mm_mul_ps(tv[0], e1[2])),
                         _mm_sub_ps(_mm_mul_ps(tv[0], e1[1]), _mm_mul_ps(tv[1], e1[0]))};
    const __m128 along = Dot(q[0], q[1], q[2], e2[0], e2[1], e2[2]);
    // One-sided, a triangle whose plane has the shared start behind it is hit by no segment at
    // t >= 0.
    if (!m_bTwoSided) open &= ~_mm_movemask_ps(_mm_cmpgt_ps(along, _mm_setzero_ps()));
    if (!open) return;
    for (segments &= (1u << m_Count) - 1u; segments; segments &= segments - 1) {
      const int i = std::countr_zero(segments);
      const int mine = open & lanesOf(i);
      if (!mine) continue;
      const __m128* d = m_d[i];
      const __m128 p[3] = {_mm_sub_ps(_mm_mul_ps(d[1], e2[2]), _mm_mul_ps(d[2], e2[1])),
                           _mm_sub_ps(_mm_mul_ps(d[2], e2[0]), _mm_mul_ps(d[0], e2[2])),
                           _mm_sub_ps(_mm_mul_ps(d[0], e2[1]), _mm_mul_ps(d[1], e2[0]))};
      const __m128 det = Dot(p[0], p[1], p[2], e1[0], e1[1], e1[2]);
      const __m128 positive = _mm_cmpgt_ps(det, _mm_setzero_ps());
      __m128 refused = _mm_cmplt_ps(_mm_andnot_ps(signBit, det), _mm_set1_ps(1e-6f));
      if (!m_bTwoSided) refused = _mm_or_ps(refused, positive);
      const __m128 u = Dot(tv[0], tv[1], tv[2], p[0], p[1], p[2]);
      const __m128 tau = _mm_mul_ps(det, _mm_set1_ps(0.0001f));
      // The scalar test multiplies by +1 where det > 0 and by -1 elsewhere: a sign flip.
      const __m128 sign = _mm_andnot_ps(positive, signBit);
      const __m128 su = _mm_xor_ps(sign, u), sdet = _mm_xor_ps(sign, det), stau = _mm_xor_ps(sign, tau);
      const __m128 low = _mm_xor_ps(signBit, stau), high = _mm_add_ps(sdet, stau);
      refused = _mm_or_ps(refused, _mm_or_ps(_mm_cmplt_ps(su, low), _mm_cmpgt_ps(su, high)));
      const __m128 sv = _mm_xor_ps(sign, Dot(q[0], q[1], q[2], d[0], d[1], d[2]));
      refused = _mm_or_ps(refused, _mm_or_ps(_mm_cmplt_ps(sv, low), _mm_cmpgt_ps(_mm_add_ps(su, sv), high)));
      int hits = ~_mm_movemask_ps(refused) & mine;
      if (!hits) continue;
      // Most lines through a triangle cross it behind the start or beyond the nearest hit: the
      // lanes nearer than that, each then taken in order against the nearest so far.
      const __m128 tl = _mm_div_ps(along, det);
      bool tie = (ties >> i) & 1u;
      const __m128 nearer = tie ? _mm_cmple_ps(tl, _mm_set1_ps(m_t[i])) : _mm_cmplt_ps(tl, _mm_set1_ps(m_t[i]));
      hits &= _mm_movemask_ps(_mm_and_ps(_mm_cmpge_ps(tl, _mm_setzero_ps()), nearer));
      if (!hits) continue;
      float t[4];
      _mm_storeu_ps(t, tl);
      for (; hits; hits &= hits - 1) {
        const int k = std::countr_zero(unsigned(hits));
        if (!(t[k] < m_t[i]) && !(tie && t[k] == m_t[i])) continue;
        m_t[i] = t[k];
        tie = false;
        take(i, k);
      }
    }
  }

  // Triangles at to at + 3 of a strip whose vertices are rows (x, y, z), in tested order:
  // triangle j is (v[j], v[j+1], v[j+2]) for even j and (v[j+2], v[j+1], v[j]) for odd j.
  // Reads the rows from at to at + 5.
  static void LoadStrip(const float* const v[3], std::uint32_t at, __m128 a[3], __m128 b[3], __m128 c[3]) {
    // Lanes whose triangle is odd take their first and last corners the other way round.
    const __m128 odd = _mm_castsi128_ps((at & 1) ? _mm_setr_epi32(-1, 0, -1, 0) : _mm_setr_epi32(0, -1, 0, -1));
    for (int i = 0; i < 3; ++i) {
      const __m128 first = _mm_loadu_ps(v[i] + at), last = _mm_loadu_ps(v[i] + at + 2);
      a[i] = _mm_or_ps(_mm_and_ps(odd, last), _mm_andnot_ps(odd, first));
      b[i] = _mm_loadu_ps(v[i] + at + 1);
      c[i] = _mm_or_ps(_mm_and_ps(odd, first), _mm_andnot_ps(odd, last));
    }
  }

 private:
  static __m128 Dot(__m128 x0, __m128 x1, __m128 x2, __m128 y0, __m128 y1, __m128 y2) {
    return _mm_add_ps(_mm_add_ps(_mm_mul_ps(x0, y0), _mm_mul_ps(x1, y1)), _mm_mul_ps(x2, y2));
  }

  int m_Count;
  bool m_bTwoSided;
  __m128 m_s[3];
  __m128 m_d[kMaxSegments][3];
  float m_t[kMaxSegments];
};

}  // namespace vq
#endif
