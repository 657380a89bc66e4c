// ZRenderEntryReflectorD3D: the entry of a planar reflector, a plain object whose model carries
// the render-into-texture bits (0x30) of its flag byte. Its own Render records nothing: the
// camera's environment stage (ZRenderEntryCameraD3D::RenderEnvironment) marks every reflector's
// screen area in the stencil of the reflection target with the reflector's number, then lets
// each reflector draw the scene seen in its mirror where the stencil holds that number.
//
// A reflection: the camera mirrored about the reflector's thinnest axis (the mirror normal),
// its frustum narrowed to the mirror rectangle, its near plane replaced by the mirror plane
// (0.1 units in front of the surface) both for the visibility walk and, as an oblique near
// plane, for the projection. Only the ambient and illuminate layers are drawn, with the fog of
// the camera or of the reflector's settings.
//
// Model flag bits read (prim byte 12): 0x10 planar (only planar reflectors draw a reflection),
// 0x20 refractive, 0x40 two-sided. A planar reflector's settings come from the prim's link
// (reference at 16) whose reference at 8 names four words: room-walk switch, fog colour
// (ARGB), fog start factor and fog end factor (floats, times the camera's far distance; an end
// factor of 0 keeps the camera's fog). A missing link leaves every setting 0.
#pragma once

#include <cstdint>

#include "engine/drawing/_wintel/renderd3d/ZRenderEntryD3D.h"
#include "engine/zstdlib/math/ZCameraView.h"
#include "platform/d3d9/D3d9Types.h"

namespace vq {

class ZRenderCommandList;
class ZRenderPassContext;

namespace reflection {

constexpr std::uint8_t kFlagPlanar = 0x10;
constexpr std::uint8_t kFlagRefractive = 0x20;
constexpr std::uint8_t kFlagTwoSided = 0x40;
// How far in front of the mirror surface the reflected view's near plane lies.
constexpr float kClipOffset = 0.1f;

// The area at unit distance of a frustum given by four side planes through the view origin,
// in the camera's order (right, left, top, bottom; view frame, x right, y up, z forward): the
// quadrilateral of the corner directions (cross products of neighbouring planes, each divided
// by its z).
float FrustumCrossSection(const ZPlane sides[4]);

// Makes `plane` (world space, n·p + d = 0; the side where n·p + d > 0 stays visible) the near
// plane of `projection` (row vectors, depth 0..1) seen through `view` (world to view, row
// vectors): the plane is carried into clip space, normalised as a 4-vector (a, b, c, d), and
// the projection multiplied by rows (1,0,a,0), (0,1,b,0), (0,0,c,0), (0,0,d,1). False, the
// projection unchanged, when the plane's clip-space form has no fourth component.
bool ApplyObliqueClip(d3d9::Matrix& projection, const d3d9::Matrix& view, const ZPlane& plane);

// The row-vector matrix of a world-to-view transform as the view commands carry it.
d3d9::Matrix ViewMatrix(const ZMatPos& worldToView);

}  // namespace reflection

// A camera seen in a mirror.
struct ZReflectionView {
  ZCameraView view{};   // mirrored rotation and position; planes in its frame, the near plane first
  ZPlane clipPlane{};   // world space: the mirror plane moved 0.1 towards the viewer, facing it
  ZVec3 normal{};       // the mirror normal (world), facing away from the viewer
  ZVec3 centre{};       // the mirror centre (world)
};

class ZRenderEntryReflectorD3D final : public ZRenderEntryGeomD3D {
 public:
  // Reads the flags, and for a planar reflector its settings, from the record's model.
  explicit ZRenderEntryReflectorD3D(const ZRenderEntryRequest& request);
  int GetKind() const override { return kRenderEntryReflector; }

  bool IsPlanar() const { return m_bPlanar; }
  bool IsRefractive() const { return m_bRefractive; }
  bool IsTwoSided() const { return m_bTwoSided; }
  bool GetRoomWalkSwitch() const { return m_bRoomWalk; }
  bool HasCustomFog() const { return m_fFogEnd != 0.0f; }
  std::uint32_t GetFogColour() const { return m_lFogColour; }
  float GetFogStartFactor() const { return m_fFogStart; }
  float GetFogEndFactor() const { return m_fFogEnd; }

  // The camera view `camera` mirrored in this reflector. The mirror is the box of the
  // record's model (its world rotation, the world centre of its bounds): the thinnest axis is
  // the normal (z only when strictly thinner than x and y, y only when strictly thinner than
  // x). False when the camera sees a one-sided mirror from behind, when the mirror rectangle
  // lies outside the reflected frustum, or without a record or bounds. The reflected frustum's
  // sides close in on the mirror when that makes it smaller.
  bool BuildReflectionView(ZReflectionView& out, const ZCameraView& camera) const;

  // Records the reflection of reflector number `stencil` for the camera view `camera` of the
  // pass of `requesting` (its level-of-detail scale when it is a camera entry, else 0): the
  // reflected scene is walked and collected afresh, its view set with the oblique projection,
  // and its ambient and illuminate layers drawn where the stencil holds `stencil`. Nothing
  // for a reflector that is not planar or whose reflection view cannot be built.
  void RenderReflection(ZRenderCommandList& list, ZRenderEntry* requesting, const ZCameraView& camera, IView* view,
                        ZRenderPassContext* context, std::uint32_t stencil);

 private:
  bool m_bPlanar = false;
  bool m_bRefractive = false;
  bool m_bTwoSided = false;
  bool m_bRoomWalk = false;
  std::uint32_t m_lFogColour = 0;
  float m_fFogStart = 0.0f;
  float m_fFogEnd = 0.0f;
};

}  // namespace vq
