/*
 * Finds which bone a thick weapon segment meets first. SweepSegmentThroughBones walks the joints,
 * hands each parent-to-child pair to ClosestSegmentSegment and keeps the smallest weapon fraction
 * within the radius. The functions hold no state between calls and allocate nothing. Distances are
 * compared squared, so no square root is needed.
 */
#include "velmor3/characters/zvelmor3actions/closecombat/ZMeleeSweep.h"

#include <algorithm>

namespace vq {

namespace meleesweep {

constexpr float kDegenerate = 1e-8f;

inline ZVec3 Lerp(const ZVec3& a, const ZVec3& b, float t) {
  return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t};
}

inline float Dot(const ZVec3& a, const ZVec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

inline ZVec3 Sub(const ZVec3& a, const ZVec3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }

}  // namespace meleesweep

using namespace meleesweep;

// Example: p from (0,0,0) to (10,0,0) and q from (4,3,0) to (4,8,0) give s = 0.4 and t = -0.6; t
// is clamped to 0, s is solved again as 0.4, and distanceSq is 9.
SegmentClosest ClosestSegmentSegment(const ZVec3& p0, const ZVec3& p1, const ZVec3& q0, const ZVec3& q1) {
  const ZVec3 d1 = Sub(p1, p0);
  const ZVec3 d2 = Sub(q1, q0);
  const ZVec3 r = Sub(p0, q0);
  const float a = Dot(d1, d1);
  const float e = Dot(d2, d2);
  const float f = Dot(d2, r);
  float s = 0.0f;
  float t = 0.0f;
  if (a <= kDegenerate && e <= kDegenerate) {
    s = t = 0.0f;
  } else if (a <= kDegenerate) {
    t = std::clamp(f / e, 0.0f, 1.0f);
  } else {
    const float c = Dot(d1, r);
    if (e <= kDegenerate) {
      s = std::clamp(-c / a, 0.0f, 1.0f);
    } else {
      const float b = Dot(d1, d2);
      // Equals a * e times the squared sine of the angle between the lines, so the parallel test
      // scales with a * e and does not depend on segment length.
      const float denom = a * e - b * b;
      // Parallel lines (denominator 0): any s does; 0 is taken and t follows from it.
      s = denom > kDegenerate * a * e ? std::clamp((b * f - c * e) / denom, 0.0f, 1.0f) : 0.0f;
      t = (b * s + f) / e;
      // Once t is clamped to an end of q, the old s no longer belongs to it; s is solved again for
      // that end point.
      if (t < 0.0f) {
        t = 0.0f;
        s = std::clamp(-c / a, 0.0f, 1.0f);
      } else if (t > 1.0f) {
        t = 1.0f;
        s = std::clamp((b - c) / a, 0.0f, 1.0f);
      }
    }
  }
  SegmentClosest out;
  out.s = s;
  out.t = t;
  out.onP = Lerp(p0, p1, s);
  out.onQ = Lerp(q0, q1, t);
  const ZVec3 gap = Sub(out.onP, out.onQ);
  out.distanceSq = Dot(gap, gap);
  return out;
}

bool SweepSegmentThroughBones(const ZVec3& start, const ZVec3& end, float radius, const ZVec3* joints,
                              const std::uint8_t* parents, int count, float best, MeleeBoneHit& hit) {
  const float radiusSq = radius * radius;
  bool met = false;
  for (int bone = 1; bone < count; ++bone) {
    const int parent = parents[bone];
    // Parents are unsigned bytes, so this one test catches every value outside the joint array.
    if (parent >= count) continue;
    const SegmentClosest closest = ClosestSegmentSegment(start, end, joints[parent], joints[bone]);
    // The strict comparison with best keeps the lower bone on a tie.
    if (closest.distanceSq > radiusSq || closest.s >= best) continue;
    // best is the function's own copy; a caller that sweeps further must carry hit.fraction over
    // itself. Without a hit, hit is left untouched.
    best = closest.s;
    hit.bone = bone;
    hit.fraction = closest.s;
    hit.bonePoint = closest.onQ;
    met = true;
  }
  return met;
}

}  // namespace vq
