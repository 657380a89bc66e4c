// The sweep of a close-combat blow through a character's bones: the weapon's hit segment, with a
// radius, against each bone taken as a segment from its parent's joint to its own (bone 0, the
// object itself, has no extent and is left out). A bone is met when the closest distance
// between the two segments is at most the radius; the blow's fraction is the parameter of the
// closest point along the weapon segment (0 at its start, 1 at its end), and the bone met first
// is the one of the smallest fraction (the lower bone on a tie).
//
// Closed form throughout: the segment-segment distance clamps the unconstrained solution of
// the two lines to both segments (degenerate segments fall back to point distances), so the
// sweep takes the same time whatever the pose. Units are those of the points given.
#pragma once

#include <cstdint>

#include "engine/zstdlib/math/ZVec.h"

namespace vq {

// The closest points of segments p0-p1 and q0-q1: parameters s (along p) and t (along q) in
// [0, 1], the points, and the squared distance between them.
struct SegmentClosest {
  float s = 0.0f;
  float t = 0.0f;
  ZVec3 onP{0.0f, 0.0f, 0.0f};
  ZVec3 onQ{0.0f, 0.0f, 0.0f};
  float distanceSq = 0.0f;
};
SegmentClosest ClosestSegmentSegment(const ZVec3& p0, const ZVec3& p1, const ZVec3& q0, const ZVec3& q1);

struct MeleeBoneHit {
  int bone = -1;          // -1: no bone met
  float fraction = 1.0f;  // along the weapon segment
  ZVec3 bonePoint{0.0f, 0.0f, 0.0f};  // the closest point of the bone to the segment
};

// The bone the segment start-end of `radius` meets first among `count` joints (positions, in
// the space of the segment) whose parents are `parents` (bone 0 and a parent outside 0 ..
// count - 1 mean no bone segment). Only a fraction below `best` counts; false when none.
bool SweepSegmentThroughBones(const ZVec3& start, const ZVec3& end, float radius, const ZVec3* joints,
                              const std::uint8_t* parents, int count, float best, MeleeBoneHit& hit);

}  // namespace vq
