// What the spatial indexes (ZQuadTree, ZOctreeCompiled) share: the closed box test, the
// segment slab test, and the visitor through which a query reports the items it finds.
//
// Boxes are closed: a box touching another on a face, edge or corner overlaps it, and a
// segment that grazes a face hits it. A segment runs from start to start + delta, fractions
// 0 to 1. A query box or segment with a coordinate that is not finite meets nothing (a
// line test with such a segment answers "no hit"). The same functions answer the indexes and a brute-force pass over the same boxes,
// and the indexes prune only where these functions cannot succeed, so an index reports
// exactly the items such a pass reports.
#pragma once

#include <cmath>
#include <cstdint>
#include <type_traits>

#include "engine/zstdlib/math/ZVec.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vq {

// True when all six numbers are finite (for a segment: its start and delta).
inline bool FinitePair(const ZVec3& a, const ZVec3& b) {
  return std::isfinite(a.x) && std::isfinite(a.y) && std::isfinite(a.z) && std::isfinite(b.x) &&
         std::isfinite(b.y) && std::isfinite(b.z);
}

inline bool BoxesOverlap(const ZVec3& aMin, const ZVec3& aMax, const ZVec3& bMin, const ZVec3& bMax) {
  return aMin.x <= bMax.x && bMin.x <= aMax.x && aMin.y <= bMax.y && bMin.y <= aMax.y && aMin.z <= bMax.z &&
         bMin.z <= aMax.z;
}

// A query box prepared for testing many stored boxes, each six floats in a row: min x, y, z,
// max x, y, z. Same answer as BoxesOverlap; with SSE2 each test is two compares of four lanes.
class ZBoxProbe {
 public:
  ZBoxProbe(const ZVec3& min, const ZVec3& max)
#if defined(__SSE2__)
      : m_lo(_mm_setr_ps(-INFINITY, min.x, min.y, min.z)), m_hi(_mm_setr_ps(max.x, max.y, max.z, INFINITY)) {
  }
#else
      : m_min(min), m_max(max) {
  }
#endif

  bool Touches(const float* box) const {
#if defined(__SSE2__)
    // Lanes: box[0..3] against (max, +inf) and box[2..5] against (-inf, min); the extra lanes
    // always pass, and nothing outside the six floats is read.
    const int below = _mm_movemask_ps(_mm_cmple_ps(_mm_loadu_ps(box), m_hi));
    const int above = _mm_movemask_ps(_mm_cmple_ps(m_lo, _mm_loadu_ps(box + 2)));
    return (below & above) == 15;
#else
    return (box[0] <= m_max.x) & (m_min.x <= box[3]) & (box[1] <= m_max.y) & (m_min.y <= box[4]) &
           (box[2] <= m_max.z) & (m_min.z <= box[5]);
#endif
  }

 private:
#if defined(__SSE2__)
  __m128 m_lo, m_hi;
#else
  ZVec3 m_min, m_max;
#endif
};

// A segment prepared for slab tests. An axis along which the segment does not move, or moves
// so little that 1/delta is not finite, is flat: the segment stays at its start coordinate.
struct ZSpatialSegment {
  float start[3];
  float inv[3];  // 1/delta, 0 on a flat axis
  bool flat[3];

  ZSpatialSegment(const ZVec3& s, const ZVec3& delta) {
    const float d[3] = {delta.x, delta.y, delta.z};
    start[0] = s.x;
    start[1] = s.y;
    start[2] = s.z;
    float r[4];
#if defined(__SSE2__)
    // One division for the three axes, each lane the correctly rounded 1/d a scalar division
    // gives; a zero axis gives an infinity, flat below.
    _mm_storeu_ps(r, _mm_div_ps(_mm_set1_ps(1.0f), _mm_setr_ps(d[0], d[1], d[2], 1.0f)));
#else
    for (int i = 0; i < 3; ++i) r[i] = d[i] != 0.0f ? 1.0f / d[i] : 0.0f;
#endif
    for (int i = 0; i < 3; ++i) {
      flat[i] = d[i] == 0.0f || !std::isfinite(r[i]) || r[i] == 0.0f;
      inv[i] = flat[i] ? 0.0f : r[i];
    }
  }

  // True when the segment touches the closed box; *t is the entry fraction (0 when the start
  // lies inside). Each axis narrows [tNear, tFar] to the part of the segment inside its slab
  // (a flat axis only checks the start); the segment misses once the interval is empty. A
  // wider box never gives a narrower interval (every step rounds monotonically), which is what
  // lets an index prune by enclosing boxes. Inline: index walks run it per node and item.
  bool TouchesBox(const float boxMin[3], const float boxMax[3], float* t) const {
    float tNear = 0.0f, tFar = 1.0f;
    for (int a = 0; a < 3; ++a) {
      if (flat[a]) {
        if (!(start[a] >= boxMin[a] && start[a] <= boxMax[a])) return false;
        continue;
      }
      const bool back = inv[a] < 0.0f;
      const float t0 = ((back ? boxMax[a] : boxMin[a]) - start[a]) * inv[a];
      const float t1 = ((back ? boxMin[a] : boxMax[a]) - start[a]) * inv[a];
      if (t0 > tNear) tNear = t0;
      if (t1 < tFar) tFar = t1;
      if (!(tNear <= tFar)) return false;
    }
    *t = tNear;
    return true;
  }
  bool TouchesBox(const ZVec3& boxMin, const ZVec3& boxMax, float* t) const {
    const float lo[3] = {boxMin.x, boxMin.y, boxMin.z};
    const float hi[3] = {boxMax.x, boxMax.y, boxMax.z};
    return TouchesBox(lo, hi, t);
  }
};

// A borrowed callable that a query calls once per item found, with the item's 32-bit value and,
// when it takes a second argument, the entry fraction of a segment query (0 for box queries and
// walks). It must not change the index it is visiting.
class ZSpatialVisitor {
 public:
  template <class F, class = std::enable_if_t<!std::is_same_v<std::decay_t<F>, ZSpatialVisitor>>>
  ZSpatialVisitor(F&& f)  // NOLINT: implicit, so that a lambda can be passed directly
      : m_call(&Call<std::remove_reference_t<F>>), m_callable(const_cast<void*>(static_cast<const void*>(&f))) {}

  void operator()(std::uint32_t value, float t) const { m_call(m_callable, value, t); }

 private:
  template <class F>
  static void Call(void* callable, std::uint32_t value, float t) {
    F& f = *static_cast<F*>(callable);
    if constexpr (std::is_invocable_v<F&, std::uint32_t, float>) {
      f(value, t);
    } else {
      f(value);
    }
  }

  void (*m_call)(void*, std::uint32_t, float);
  void* m_callable;
};

}  // namespace vq
