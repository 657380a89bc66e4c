// ZRenderEntryLightD3D: the Direct3D entry of a light geom. Render records, for the camera
// entry that requests it, the light's per-pixel pass: the scissor of the light's screen
// extent, a shadow map of its casters for a light allowed to cast them (its projection fitted
// to the casters' box), and the "Lighting" layer of the entries inside its volume.
//
// Recorded: SetScissor, SetLight, SetShadowMatrix, then with shadows BeginShadowMap, the
// casters' "ShadowMap" layer, UseShadowMap and the scissor again (the shadow map's target does
// not keep it), then the receivers' "Lighting" layer, EndLight and the scissor off. Nothing is recorded for a requester that is no camera entry or whose
// render flags have bit 1, a light without a prim or without the per-pixel flag, a shader
// quality below 2, a point light wholly behind the camera, or a volume off screen.
//
// The view space is shared with the camera pass and the following lights. During the pass the
// eye is the light (the rooms are still searched from the camera) and clip planes 6 onwards
// hold the light's volume; what the pass leaves behind is the next light's start: the volume
// planes, and the camera planes enabled only where the light lies inside them. Those camera
// planes are chosen before this light's own caster walk: a caster that shadows a receiver
// inside a plane lies between the light and the receiver, so inside the plane too whenever the
// light is; the planes the light lies outside are dropped for its casters.
//
// Light-prim fields read: kind, light flags (bit 1 per-pixel), range, outer cone angle, the
// projector's aspect. Scene-record flag 0x10000 lets a light cast a shadow map and marks the
// static objects whose boxes bound its casters. Collection capacities (2,048 casters, 2,048
// receivers) are kept: entries past them are left out with a message.
#pragma once

#include <cstdint>

#include "engine/drawing/entry/ZRenderEntryLight.h"
#include "engine/zstdlib/math/ZGeomQuery.h"
#include "engine/zstdlib/math/ZMat.h"
#include "engine/zstdlib/math/ZVec.h"

namespace vq {

namespace lightpass {

constexpr std::uint16_t kPerPixelLight = 0x2;
constexpr std::uint32_t kRecordCastsShadows = 0x10000;
constexpr int kMaxCollected = 2048;
// The first clip plane of a light's volume; slots 0..5 are the camera's.
constexpr int kVolumePlaneSlot = 6;
constexpr int kCameraPlanes = 6;
// Unbounded lights (kinds 3 and 4) sit this far behind the camera along their direction and
// reach this far.
constexpr float kUnboundedDistance = 50000.0f;
constexpr float kUnboundedFar = 100000.0f;
constexpr float kShadowNear = 5.0f;
// A scissor edge that the camera crosses.
constexpr float kUnbounded = 1e38f;

// The four camera-space points whose screen rectangle bounds a sphere of radius r around the
// camera-space centre p: the tangent points in the x-z plane, then in the y-z plane; where
// the camera lies inside the circle, points at ±1e38 on that axis.
void SphereScissorPoints(ZVec3 out[4], const ZVec3& p, float r);

// The pyramid of a spot light (kind 0) or rectangle projector (kind 2) of the given half
// extents at `range`: its apex and four far corners in world space (`points`) and its five
// outward world planes (`planes`: a point inside gives a negative value).
void PyramidVolume(ZVec3 points[5], ZPlane planes[5], const ZMatPos& light, float halfX, float halfY, float range);

// The six planes of a point light's cube: one on each side of the light's rotated axes at
// distance `range`, outward.
void CubeVolume(ZPlane planes[6], const ZMatPos& light, float range);

}  // namespace lightpass

class ZRenderEntryLightD3D final : public ZRenderEntryLight {
 public:
  explicit ZRenderEntryLightD3D(const ZRenderEntryRequest& request) : ZRenderEntryLight(request) {}

  void Render(ZRenderCommandList* commands, ZRenderEntry* requesting, ZViewSpace* viewSpace, IView* view,
              ZRenderPassContext* context) override;
};

}  // namespace vq
