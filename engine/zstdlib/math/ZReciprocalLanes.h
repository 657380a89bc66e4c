// ZReciprocalLanes: a segment's per-axis reciprocal for slab tests, the three axes at once.
#pragma once

#if defined(__SSE2__)
#include <emmintrin.h>

namespace vq {

// Lane by lane 1/d, correctly rounded as a scalar division gives. An axis is flat where 1/d is
// not finite (d is 0, or too small) or is 0 (d past float range); its reciprocal is then 0.
// `back` is all ones in a lane whose axis runs backwards.
struct ZReciprocalLanes {
  __m128 inv, flat, back;

  explicit ZReciprocalLanes(__m128 delta) {
    const __m128 r = _mm_div_ps(_mm_set1_ps(1.0f), delta);
    flat = _mm_or_ps(_mm_cmpeq_ps(r, _mm_setzero_ps()),
                     _mm_cmpnlt_ps(_mm_andnot_ps(_mm_set1_ps(-0.0f), r), _mm_set1_ps(__builtin_inff())));
    inv = _mm_andnot_ps(flat, r);
    back = _mm_cmplt_ps(inv, _mm_setzero_ps());
  }
  // Bit a set where axis a is flat (axes 0 to 2).
  unsigned FlatAxes() const { return unsigned(_mm_movemask_ps(flat)) & 7u; }
};

}  // namespace vq
#endif
