// Shadow-projection fitting: the light's shadow projection fitted to the part of the camera's
// view that the light reaches inside the scene bounds, warped as Light Space Perspective Shadow
// Maps do so that texels near the camera are smaller than those far away.
//
// Conventions: ZMat4 maps column vectors (clip = projection × view × world). Clip space is
// x, y in -w..w and depth z in 0..w. A plane (normal, d) has a point p in front of it when
// normal · p + d > 0; the volumes' planes face outwards, so in front means outside. View
// spaces have x right, y up and z forward (the direction the camera looks or the light shines).
#pragma once

#include <cstdint>

#include "engine/zstdlib/math/ZGeomQuery.h"
#include "engine/zstdlib/math/ZMat.h"
#include "engine/zstdlib/math/ZVec.h"

namespace vq {

// Limits of the box clipping: planes a mask can hold, points a list holds.
constexpr int kShadowMaxPlanes = 32;
constexpr int kShadowMaxPoints = 64;

// Bit i set when the point lies in front of plane i (count at most 32).
std::uint32_t PlaneSideMask(const ZPlane* planes, const ZVec3& point, int count);

// The points transformed by the matrix (divided by w), their minimum and maximum on each axis;
// the transformed points are written to `out` when it is not null. count > 0.
void TransformPointsBounds(const ZMat4& matrix, const ZVec3* points, int count, ZVec3& min, ZVec3& max,
                           ZVec3* out);

// The volume a projection sees from a view: its six outward planes in world space (near, far,
// left, right, bottom, top) and its eight corners, corner i at x = ±1 by bit 0, y = ±1 by bit
// 1 and depth 0 or 1 by bit 2, brought back through the inverse projection and then placed by
// `cornerMatrix` (normally the inverse of the view).
void BuildFrustumVolume(ZPlane planes[6], const ZMat4& projection, const ZMat4& view, const ZMat4& cornerMatrix,
                        ZVec3 corners[8]);

// Adds to `list` (holding `existing` points, room for kShadowMaxPoints) the points of the box
// with the given corners that lie inside all `count` planes: its corners inside, and the
// vertices of its faces clipped to the planes. A box wholly outside one plane adds nothing; a
// point within 0.1 of one already listed is not added again, nor any past the list's room.
// Returns the new count.
int ClipBoxToPlanes(ZVec3* list, const ZVec3 corners[8], const ZPlane* planes, int count, int existing);

// The six outward planes (x low, x high, y low, y high, z low, z high) and the eight corners
// (bit 0 x, bit 1 y, bit 2 z high) of an axis-aligned box.
void BuildBoxVolume(const ZVec3& min, const ZVec3& max, ZPlane planes[6], ZVec3 corners[8]);

// The points of the intersection of three convex volumes (each six planes and eight corners):
// every volume's box clipped to the other two volumes' planes. Returns the count (up to
// kShadowMaxPoints).
int IntersectVolumes(ZVec3* points, const ZPlane planes[3][6], const ZVec3 corners[3][8]);

// What FitShadowProjection needs to know.
struct ZShadowFitInput {
  float nearDistance = 0.1f;  // the camera range the shadow covers
  float farDistance = 100.0f;
  ZMat4 cameraProjection;     // its depth terms are replaced by those of the range above
  ZMat4 cameraView;           // world to camera
  ZMat4 lightView;            // world to light
  ZMat4 lightProjection;      // light to clip: the light's own volume
  std::int32_t lightType = 0; // ZLightType
  ZVec3 sceneMin, sceneMax;   // scene bounds, world space
};

struct ZShadowFit {
  ZMat4 matrix;              // world to the shadow map's clip space
  float depthScale = 1.0f;   // depth × scale + bias runs from 0 to 1 across the body
  float depthBias = 0.0f;
  int bodyPoints = 0;        // points of the body that was fitted (0: nothing fitted)
};

// Spot, rectangle projector, hemisphere and directional lights (types 0, 2, 3, 4) get their
// projection fitted to the body (camera volume ∩ light volume ∩ scene box) with the warp; a
// point light, another type or an empty body keeps the incoming light matrix
// (lightProjection × lightView) with depth scale 1 and bias 0. After the fit every body point
// p has clip = matrix × p with x/w and y/w in -1..1 and (z/w) × depthScale + depthBias in 0..1,
// and points on one ray of the light share x/w and y/w: for spot lights and projectors the warp
// works after the light's own projection, for the others along the light's direction.
void FitShadowProjection(ZShadowFit& out, const ZShadowFitInput& in);

// Exchanges two 3-float vectors.
inline void SwapVectors(ZVec3& a, ZVec3& b) {
  const ZVec3 t = a;
  a = b;
  b = t;
}

}  // namespace vq
