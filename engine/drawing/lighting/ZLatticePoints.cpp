// Lattice points placed, clipped and handed on. Both paths interpolate with the same
// operations in the same order, so they place every sample at the same point.
#include "engine/drawing/lighting/ZLatticePoints.h"

#include <xmmintrin.h>

#include "engine/drawing/lighting/ZShadowProjection.h"

namespace vq {

static ZVec3 Lerp(const ZVec3& a, const ZVec3& b, float t) {
  return ZVec3{a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t};
}

// The number of a box's samples taken at `density` (never more than it has).
static int TakenSamples(const ZLatticeBox& box, float density) {
  const int taken = int(float(box.sampleCount) * density);
  return taken > box.sampleCount ? box.sampleCount : taken;
}

namespace {

// Fills the caller's buffer and hands it on whenever it is full.
struct LatticeOutput {
  ZLatticePoint* buffer;
  ILatticePointSink& sink;
  int n = 0;
  void Add(const ZVec3& p, const float colour[3]) {
    buffer[n] = ZLatticePoint{p, {colour[0], colour[1], colour[2]}};
    if (++n == kLatticeBatch) {
      sink.FlushLatticePoints(buffer, n);
      n = 0;
    }
  }
  void Finish() {
    if (n > 0) sink.FlushLatticePoints(buffer, n);
  }
};

}  // namespace

void BuildLatticePoints(const ZLatticeBox* boxes, int boxCount, const ZPlane* planes, int planeCount, float density,
                        ZLatticePoint* buffer, ILatticePointSink& sink) {
  LatticeOutput out{buffer, sink};
  for (int b = 0; b < boxCount; ++b) {
    const ZLatticeBox& box = boxes[b];
    const ZVec3* c = box.corners;
    const int taken = TakenSamples(box, density);
    for (int i = 0; i < taken; ++i) {
      const ZLatticeSample& s = box.samples[i];
      if ((s.mask & box.mask) != box.mask) continue;
      const float u = s.lattice[0], v = s.lattice[1], w = s.lattice[2];
      const ZVec3 low = Lerp(Lerp(c[0], c[1], u), Lerp(c[2], c[3], u), v);
      const ZVec3 high = Lerp(Lerp(c[4], c[5], u), Lerp(c[6], c[7], u), v);
      const ZVec3 p = Lerp(low, high, w);
      if (PlaneSideMask(planes, p, planeCount) != 0) continue;
      out.Add(p, s.colour);
    }
  }
  out.Finish();
}

namespace lattice_lanes {

// One coordinate of four points.
struct Lanes {
  __m128 x, y, z;
};

inline __m128 Lerp1(__m128 a, __m128 b, __m128 t) { return _mm_add_ps(a, _mm_mul_ps(_mm_sub_ps(b, a), t)); }
inline Lanes Lerp(const Lanes& a, const Lanes& b, __m128 t) { return {Lerp1(a.x, b.x, t), Lerp1(a.y, b.y, t), Lerp1(a.z, b.z, t)}; }
inline Lanes Corner(const ZVec3& c) { return {_mm_set1_ps(c.x), _mm_set1_ps(c.y), _mm_set1_ps(c.z)}; }

}  // namespace lattice_lanes

void BuildLatticePointsSSE(const ZLatticeBox* boxes, int boxCount, const ZPlane* planes, int planeCount,
                           float density, ZLatticePoint* buffer, ILatticePointSink& sink) {
  using namespace lattice_lanes;
  LatticeOutput out{buffer, sink};
  for (int b = 0; b < boxCount; ++b) {
    const ZLatticeBox& box = boxes[b];
    Lanes c[8];
    for (int k = 0; k < 8; ++k) c[k] = Corner(box.corners[k]);
    const int taken = TakenSamples(box, density);
    for (int i = 0; i < taken; i += 4) {
      // Four samples at once; past the last one the lanes repeat it and are not kept.
      const int lanes = taken - i < 4 ? taken - i : 4;
      alignas(16) float u[4], v[4], w[4];
      for (int k = 0; k < 4; ++k) {
        const ZLatticeSample& s = box.samples[i + (k < lanes ? k : lanes - 1)];
        u[k] = s.lattice[0];
        v[k] = s.lattice[1];
        w[k] = s.lattice[2];
      }
      const __m128 U = _mm_load_ps(u), V = _mm_load_ps(v), W = _mm_load_ps(w);
      const Lanes low = Lerp(Lerp(c[0], c[1], U), Lerp(c[2], c[3], U), V);
      const Lanes high = Lerp(Lerp(c[4], c[5], U), Lerp(c[6], c[7], U), V);
      const Lanes p = Lerp(low, high, W);
      alignas(16) float px[4], py[4], pz[4];
      _mm_store_ps(px, p.x);
      _mm_store_ps(py, p.y);
      _mm_store_ps(pz, p.z);
      for (int k = 0; k < lanes; ++k) {
        const ZLatticeSample& s = box.samples[i + k];
        if ((s.mask & box.mask) != box.mask) continue;
        const ZVec3 point{px[k], py[k], pz[k]};
        if (PlaneSideMask(planes, point, planeCount) != 0) continue;
        out.Add(point, s.colour);
      }
    }
  }
  out.Finish();
}

}  // namespace vq
