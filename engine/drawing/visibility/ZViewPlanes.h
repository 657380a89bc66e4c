// The plane tests of view-space visibility.
//
// World coordinates; a plane is (normal, d) and a point p lies outside it when normal·p + d > 0.
// A portal frustum is four planes through the eye, kept as their outward normals; the eye's
// position gives each its d (-normal·eye). Clip planes and frustums are tested four at a time
// in structure-of-arrays sets; an empty lane (all zero) never rejects.
//
// An item is tested as an oriented box with a bounding sphere: the sphere against every set
// first, then the box (half extents along the rotation's right, up and forward axes). With
// frustum sets the item must also pass both tests against at least one of them.
#pragma once

#include <cstdint>

#include "engine/drawing/visibility/ZVisibleSet.h"
#include "engine/zstdlib/math/ZGeomQuery.h"
#include "engine/zstdlib/math/ZMat.h"
#include "engine/zstdlib/math/ZVec.h"

namespace vq {

struct alignas(16) ZPlaneSet4 {
  float x[4];
  float y[4];
  float z[4];
  float d[4];
};

struct ZPortalFrustum {
  ZVec3 normals[4];                // outward; the planes pass through the eye
  ZPortalFrustum* next = nullptr;  // the next (older) frustum of the same room
};

// Writes `count` planes four to a set, zero lanes padding the last; returns the sets written.
int PackPlaneSets(ZPlaneSet4* out, const ZPlane* planes, int count);
// One set from a portal frustum seen from `eye`.
void PackFrustumSet(ZPlaneSet4& out, const ZPortalFrustum& frustum, const ZVec3& eye);

// True when the item passes every clip set and, when there are frustum sets, one of them.
bool TestItemVisible(const ZVisibleItem& item, const ZPlaneSet4* clipSets, int clipSetCount,
                     const ZPlaneSet4* frustumSets, int frustumSetCount);

// The items of an array that pass, in order, into `out` (at most `capacity`); the number
// written. `full` is set when a passing item found no slot.
int CullItems(const ZVisibleItem* items, int count, const ZPlaneSet4* clipSets, int clipSetCount,
              const ZPlaneSet4* frustumSets, int frustumSetCount, const ZVisibleItem** out, int capacity,
              bool& full);

// A portal (corners in its room's frame, placed by the room's world rotation and position)
// seen from `eye`: false when the eye is not strictly in front of it or when all four corners
// lie on or outside one of the eye-relative planes (d already includes normal·eye). True with
// the corners relative to the eye.
bool PortalVisible(const ZMat3& rotation, const ZVec3& position, const ZVec3 corners[4], const ZVec3& eye,
                   const ZPlane* eyePlanes, int planeCount, ZVec3 eyeCorners[4]);
// The frustum through the eye-relative corners: one plane per edge (c0,c1) ... (c3,c0).
void MakePortalFrustum(const ZVec3 corners[4], ZPortalFrustum& out);
// The frustum through the portal as seen through `frustum`: false when all four corners lie
// outside one of its planes. An edge whose two corners both lie outside a plane of `frustum`
// keeps that plane (the last such); the other edges take the portal's own plane.
bool ClipPortalFrustum(const ZPortalFrustum& frustum, const ZVec3 corners[4], ZPortalFrustum& out);

}  // namespace vq
