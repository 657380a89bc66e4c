/*
 * Builds oriented boxes and tests pairs of them by projecting both onto a shared list of candidate
 * axes. On an axis the two half-widths add up to a reach, and the boxes overlap there while their
 * centres lie closer than it; one axis without overlap proves them apart. The sweep turns the same
 * comparison into a time interval for each axis and keeps the latest entry and the earliest exit.
 * No state is kept between calls.
 */
#include "engine/collision/ZSolidBox.h"

#include <cfloat>
#include <cmath>

namespace vq {

namespace solidbox {

const ZVec3 kWorldAxes[3] = {{1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 1.0f}};

// Cross products shorter than this come from (nearly) parallel edges and separate nothing
// the face axes do not.
constexpr float kMinCrossLengthSq = 1e-6f;

float Component(const ZVec3& v, int i) { return i == 0 ? v.x : i == 1 ? v.y : v.z; }

// The candidate axes of two boxes; the count written (at most 15).
int CandidateAxes(const ZVec3 (&a)[3], const ZVec3 (&b)[3], ZVec3 (&out)[15]) {
  // The six face axes come first, so the strict comparisons in the callers prefer a face normal
  // over an edge axis of equal depth. Two boxes aligned with the world give 12 axes: three of the
  // nine cross products are zero and are skipped.
  int n = 0;
  for (int i = 0; i < 3; ++i) out[n++] = a[i];
  for (int i = 0; i < 3; ++i) out[n++] = b[i];
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) {
      ZVec3 c;
      ZVec3::Cross(c, a[i], b[j]);
      const float lengthSq = ZVec3::LengthSq(c);
      // Skipping must come before the division below, which would blow up on a zero length. For
      // unit edges the limit on the squared length means an angle of about 0.001 radian.
      if (lengthSq < kMinCrossLengthSq) continue;
      ZVec3::Scale(c, 1.0f / std::sqrt(lengthSq));
      out[n++] = c;
    }
  }
  return n;
}

// Half the width of the box's shadow on the axis. A box with half extents of 1 seen along (0.707,
// 0.707, 0) gives about 1.414.
float Radius(const ZVec3& axis, const ZVec3 (&axes)[3], const ZVec3& half) {
  return half.x * std::fabs(ZVec3::Dot(axis, axes[0])) + half.y * std::fabs(ZVec3::Dot(axis, axes[1])) +
         half.z * std::fabs(ZVec3::Dot(axis, axes[2]));
}

}  // namespace solidbox

ZSolidBox ZSolidBox::Make(const ZMat3& rotation, const ZVec3& centre, const ZVec3& half, ZBaseGeom* record,
                          std::uint32_t material) {
  ZSolidBox box;
  box.centre = centre;
  // The rows are stored forward first, so they are taken in reverse to make axis[0] the box's own
  // x, the axis that half.x belongs to.
  box.axis[0] = rotation.row2;
  box.axis[1] = rotation.row1;
  box.axis[2] = rotation.row0;
  for (ZVec3& a : box.axis) {
    // A row of zero length has no direction; it becomes world up so that the axis is still a unit
    // vector.
    if (ZVec3::Normalize(a) == 0.0f) a = ZVec3{0.0f, 1.0f, 0.0f};
  }
  box.half = ZVec3{std::fabs(half.x), std::fabs(half.y), std::fabs(half.z)};
  ZVec3 extent;
  ZMat3::RotateExtents(extent, rotation, box.half);
  ZVec3::Sub(box.lo, centre, extent);
  ZVec3::Add(box.hi, centre, extent);
  box.record = record;
  box.material = material;
  return box;
}

ZSolidContact SweepBoxAgainstSolid(const ZSolidBox& solid, const ZVec3& centre, const ZVec3& half,
                                   const ZVec3& delta, float limit, float touch) {
  ZVec3 axes[15];
  const int count = solidbox::CandidateAxes(solidbox::kWorldAxes, solid.axis, axes);
  ZVec3 offset;
  ZVec3::Sub(offset, centre, solid.centre);

  ZSolidContact contact;
  float tEnter = -FLT_MAX;
  float tExit = FLT_MAX;
  ZVec3 enterNormal{0.0f, 1.0f, 0.0f};
  float depth = FLT_MAX;  // the smallest overlap at the start over the axes
  ZVec3 depthNormal{0.0f, 1.0f, 0.0f};
  bool apartAtStart = false;
  for (int i = 0; i < count; ++i) {
    const ZVec3& axis = axes[i];
    // Example on the x axis: mover and solid both have half extent 1, the mover starts at -4 and
    // moves by +4. Reach is 2, s is -4 and v is 4, so the boxes meet at 0.5 and part at 1.5, with
    // the normal along -x.
    const float reach =
        solidbox::Radius(axis, solidbox::kWorldAxes, half) + solidbox::Radius(axis, solid.axis, solid.half);
    const float s = ZVec3::Dot(axis, offset);
    const float v = ZVec3::Dot(axis, delta);
    const float overlap = reach - std::fabs(s);
    if (overlap <= 0.0f) apartAtStart = true;
    // Runs before the still-axis branch, so that axes the move does not travel along also count
    // for the start overlap.
    if (overlap < depth) {
      depth = overlap;
      depthNormal = axis;
      // The axis is turned to point from the solid to the mover, whichever side the mover is on.
      if (s < 0.0f) ZVec3::Negate(depthNormal);
    }
    if (v == 0.0f) {
      if (overlap <= 0.0f) return contact;  // apart on this axis for the whole move
      continue;
    }
    float t0 = (-reach - s) / v;
    float t1 = (reach - s) / v;
    // A move towards the negative side yields the two times in reverse order.
    if (t0 > t1) std::swap(t0, t1);
    if (t0 > tEnter) {
      tEnter = t0;
      enterNormal = axis;
      if (v > 0.0f) ZVec3::Negate(enterNormal);  // the face met looks against the move
    }
    if (t1 < tExit) tExit = t1;
  }

  if (!apartAtStart) {
    if (depth > touch) {
      contact.kind = ZSolidContact::kOverlap;
      contact.depth = depth;
      contact.normal = depthNormal;
      return contact;
    }
    // Touching: a hit only for a move that goes in.
    if (ZVec3::Dot(delta, depthNormal) < 0.0f) {
      contact.kind = ZSolidContact::kHit;
      contact.fraction = 0.0f;
      contact.normal = depthNormal;
    }
    return contact;
  }
  // A miss when some axis parts before the last one meets, when the meeting lies behind the start,
  // or when it falls exactly at `limit`.
  if (tEnter > tExit || tEnter < 0.0f || !(tEnter < limit) || tEnter > 1.0f) return contact;
  contact.kind = ZSolidContact::kHit;
  contact.fraction = tEnter;
  contact.normal = enterNormal;
  return contact;
}

float BoxPenetration(const ZSolidBox& solid, const ZVec3& centre, const ZVec3& half, ZVec3& outOfSolid) {
  ZVec3 axes[15];
  const int count = solidbox::CandidateAxes(solidbox::kWorldAxes, solid.axis, axes);
  ZVec3 offset;
  ZVec3::Sub(offset, centre, solid.centre);
  float depth = FLT_MAX;
  outOfSolid = ZVec3{0.0f, 1.0f, 0.0f};
  for (int i = 0; i < count; ++i) {
    const float reach = solidbox::Radius(axes[i], solidbox::kWorldAxes, half) +
                        solidbox::Radius(axes[i], solid.axis, solid.half);
    const float s = ZVec3::Dot(axes[i], offset);
    const float overlap = reach - std::fabs(s);
    // When the boxes are apart the result is the widest gap on a single axis, as a negative
    // number; this can be less than the true distance between them.
    if (overlap < depth) {
      depth = overlap;
      outOfSolid = axes[i];
      if (s < 0.0f) ZVec3::Negate(outOfSolid);
    }
  }
  return depth;
}

bool SolidsOverlap(const ZSolidBox& a, const ZSolidBox& b) {
  ZVec3 axes[15];
  const int count = solidbox::CandidateAxes(a.axis, b.axis, axes);
  ZVec3 offset;
  ZVec3::Sub(offset, a.centre, b.centre);
  for (int i = 0; i < count; ++i) {
    const float reach = solidbox::Radius(axes[i], a.axis, a.half) + solidbox::Radius(axes[i], b.axis, b.half);
    // One separating axis settles it, so the loop can stop early; only an overlap needs the whole
    // list.
    if (std::fabs(ZVec3::Dot(axes[i], offset)) >= reach) return false;
  }
  return true;
}

}  // namespace vq
