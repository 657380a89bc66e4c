// Lattice points placed, clipped and handed on.
#include "engine/drawing/lighting/ZLatticePoints.h"

#include "engine/drawing/lighting/ZShadowProjection.h"

namespace vq {

static ZVec3 Lerp(const ZVec3& a, const ZVec3& b, float t) {
  return ZVec3{a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t};
}

void BuildLatticePoints(const ZLatticeBox* boxes, int boxCount, const ZPlane* planes, int planeCount, float density,
                        ZLatticePoint* buffer, ILatticePointSink& sink) {
  int n = 0;
  for (int b = 0; b < boxCount; ++b) {
    const ZLatticeBox& box = boxes[b];
    const ZVec3* c = box.corners;
    int taken = int(float(box.sampleCount) * density);
    if (taken > box.sampleCount) taken = box.sampleCount;
    for (int i = 0; i < taken; ++i) {
      const ZLatticeSample& s = box.samples[i];
      if ((s.mask & box.mask) != box.mask) continue;
      const float u = s.lattice[0], v = s.lattice[1], w = s.lattice[2];
      const ZVec3 low = Lerp(Lerp(c[0], c[1], u), Lerp(c[2], c[3], u), v);
      const ZVec3 high = Lerp(Lerp(c[4], c[5], u), Lerp(c[6], c[7], u), v);
      const ZVec3 p = Lerp(low, high, w);
      if (PlaneSideMask(planes, p, planeCount) != 0) continue;
      buffer[n] = ZLatticePoint{p, {s.colour[0], s.colour[1], s.colour[2]}};
      if (++n == kLatticeBatch) {
        sink.FlushLatticePoints(buffer, n);
        n = 0;
      }
    }
  }
  if (n > 0) sink.FlushLatticePoints(buffer, n);
}

}  // namespace vq
