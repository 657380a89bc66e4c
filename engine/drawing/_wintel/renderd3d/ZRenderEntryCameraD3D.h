// ZRenderEntryCameraD3D: the Direct3D entry of a camera geom. Render records the camera's whole
// scene pass into the frame's render command list; nothing is drawn until the draw object runs
// the list. In order: colour writes, the camera's view space, viewport and projection, the
// visibility walk and the entries it collects (with the custom draws they add), the sorted
// draw items, the target and its clear, the view, the ambient layer, the light passes, the
// refraction mask, the remaining opaque and transparent layers, the additive projections, the
// post-filter pre-passes, the foreground pass and the post filter.
//
// The level-of-detail scale, render flags and projection are written at the start of every
// pass and stay readable until the next one; other passes started from this one read them.
// Working storage lives on the stack; the command list takes the commands in place.
//
// Camera flag bits read: 12 and 13 render-flag bits 0 and 1, 15 no clear, 22 post filter on,
// 23 clear mode 0, 24 foreground items in a pass of their own.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/drawing/_wintel/renderd3d/shadows/ZShadowPairs.h"
#include "engine/drawing/_wintel/renderd3d/sprites/ZParticleBoxWeather.h"
#include "engine/drawing/_wintel/renderd3d/sprites/ZScreenSprite.h"
#include "engine/drawing/entry/ZRenderEntryCamera.h"
#include "engine/drawing/entry/ZRenderEntryLists.h"
#include "platform/d3d9/D3d9Types.h"

namespace vq {

class ZDrawBufferSimple;

struct ZCameraView;
struct ZSetLightPayload;
struct ZSetShadowMatrixPayload;
struct ZViewRect;

namespace camerapass {

constexpr std::uint32_t kFlagRenderBit0 = 1u << 12;
constexpr std::uint32_t kFlagRenderBit1 = 1u << 13;
constexpr std::uint32_t kFlagNoClear = 1u << 15;
constexpr std::uint32_t kFlagPostFilter = 1u << 22;
constexpr std::uint32_t kFlagClearModeZero = 1u << 23;
constexpr std::uint32_t kFlagSeparateForeground = 1u << 24;

// Clear modes of a camera.
constexpr int kClearColour = 0;  // target and depth, the clear colour with alpha 0
constexpr int kClearLetterbox = 4;
constexpr int kClearDepth = 5;

// The field of view whose level-of-detail scale is 0.01: the scale of every other is
// tan(fov / 2) / tan(kReferenceHalfFov) × 0.01.
constexpr float kReferenceHalfFov = 0.5881760120391846f;

struct ZPassViewport {
  std::uint32_t x = 0, y = 0, width = 0, height = 0;
};

// The camera's part of the view: the fractions (left, top, width, height) of the view's
// pixel rectangle, each edge truncated to a pixel.
ZPassViewport CameraViewport(const ZViewRect& view, const float fractions[4]);
float CameraLodScale(float fov);
// World to the space of a transform, as view and light commands carry it: the transposed
// rotation, and the position rotated back and negated.
ZMatPos ViewTransform(const ZMatPos& world);
// The plane behind a view at `world` (normal minus its forward row, distance forward · position),
// as the view commands carry it.
void CameraPlane(float out[4], const ZMatPos& world);
// The device's debug flags, plus 1 and 2 for camera flag bits 12 and 13.
std::uint32_t CameraRenderFlags(std::uint32_t debugFlags, std::uint32_t cameraFlags);
// The clear mode a pass uses: mode 0 when the camera forces it, letterbox off on a device
// that shows no letterbox.
int PassClearMode(int mode, std::uint32_t cameraFlags, bool noLetterbox);
// Hands the batch interface to the custom draw of every geom or deformer entry among `entries`
// that has one (list-mask bit 2), with `batches` taking what they hand over.
void CallCustomDraws(ZRenderEntry* const* entries, int count, const ZCameraView& view, ZDrawBufferSimple& batches);
// A set room-walk switch makes a pass walk from the scene's root room instead of the rooms
// around the viewer (when the root is a room).
void ApplyRoomWalkSwitch(ZViewSpace& space, bool roomWalk);
// A receiver's box: `centre` and `halfSize` in its own space, which `rotation` and `position`
// place in the world.
struct ZReceiverBox {
  ZMat3 rotation;
  ZVec3 position;
  ZVec3 centre;
  ZVec3 halfSize;
};
// The pixels of `viewport` a drop shadow can darken on a receiver: a point darkens only inside
// the pyramid of its shadow map, from the map's eye (`shadowView`, world to the map's view,
// depth along z) through the map's edges (`slopes`: the smallest and largest x/z, then y/z),
// no nearer the eye than `nearDepth` (0: from the eye itself), and only where the receiver is,
// within its box. The rectangle bounds the picture of where
// the pyramid meets the box, seen through `cameraViewProjection` (world to the camera's clip
// space, the row vector times the matrix), a pixel wider on each side; where the box reaches
// nearer than the camera's near plane, of the part of the meeting the camera sees; empty when
// they do not meet. False, `out` untouched, when a value is not finite: then any pixel may be
// darkened.
bool ShadowFootprint(const ZMatPos& shadowView, const float slopes[4], float nearDepth, const ZReceiverBox& box,
                     const d3d9::Matrix& cameraViewProjection, const ZPassViewport& viewport, ZPassViewport& out);

}  // namespace camerapass

class ZRenderEntryCameraD3D final : public ZRenderEntryCamera {
 public:
  // Reads the scene's "PC_XBOX_EnableDotFadeDropShadows" into the process-wide dot-fade flag.
  explicit ZRenderEntryCameraD3D(const ZRenderEntryRequest& request);

  void Render(ZRenderCommandList* commands, ZRenderEntry* requesting, ZViewSpace* viewSpace, IView* view,
              ZRenderPassContext* context) override;

  // The environment stage of the pass, before it sets up its own target: every environment
  // sampler of list 3 renders; the other entries of list 3 are reflectors 1, 2, … in list
  // order. With any reflector: the reflection target (the first post-filter surface and the
  // post-filter depth) is cleared with the camera's clear colour, every reflector's ZFill
  // layer marks the stencil with its number, the depth is cleared, and every reflector draws
  // its reflection with the culling inverted.
  void RenderEnvironment(ZRenderCommandList& list, const ZRenderEntryLists& lists, ZViewSpace* viewSpace, IView* view,
                         ZRenderPassContext* context);

  float GetLodScale() const { return m_fLodScale; }
  const d3d9::Matrix& GetProjection() const { return m_Projection; }
  // Whether drop shadows fade with the angle to the light (the scene's value; read by the
  // character shadows).
  static bool IsDotFadeOn();

  // The dynamic character shadows of the pass, recorded after its ambient layer from the
  // pass's entry lists: nothing without a light-list manager, shadow channels or the
  // "ShadowDetail" option, or for a camera named "ZWindowsCamera". Otherwise the shadow list
  // is gathered (unless camera flag bit 27), at most 16 pairs chosen (GetShadowPairs), one
  // shadow map drawn per pair in batches of the device's shadow channels (at most 4), the
  // casters' self-shadowing (unless "SelfShadows" is 0, within distance 1300), the receivers'
  // drop shadows (blurred, far beyond distance 700, unless "BlurShadows" is 0 or the device
  // cannot), the shadow meshes and texture projections, and the composite over the view's
  // rectangle. `projectorCount` gets the most projectors of a skinned entry (at most 4), and is
  // left untouched when the pass returns early. A pair whose caster has no entry, or whose
  // caster's extent cannot be measured, draws no shadow. The receivers of a pair draw within
  // its shadow's footprint (ShadowFootprint) and the composite covers only what the receivers,
  // shadow meshes and projections can have darkened: the rest of the buffer holds nothing.
  void RenderDynamicShadows(ZRenderCommandList& list, IView* view, const ZRenderEntryLists& lists,
                            int& projectorCount);
  // For each projector index k below `passCount` (at most 4): SetProjectorIndex (k) and one
  // DrawList of `layer` with the entries of `entries` that have more than k projectors whose
  // projector k is additive as asked, each with its dependents (at most 31). The draw items
  // written, over every pass.
  static int RenderTextureProjections(ZRenderCommandList& list, int passCount, const ZRenderEntryLists::List& entries,
                                       IView* view, const ZVec3& cameraPosition, float lodScale, bool additive,
                                       int layer);
  // The pairs the last RenderDynamicShadows chose.
  const ZShadowPairs& GetShadowPairs() const { return m_ShadowPairs; }
  // The caster's bones box seen from a light view (world to light): the smallest and largest
  // x/z and y/z of its corners. False, the slopes left at 1e38, when the caster has no bones
  // box or a corner lies at or behind the light.
  static bool CasterExtent(const ZBaseGeom& caster, const ZMatPos& view, float slopes[4]);

 private:
  // The light view and projection, and the shadow map's, of one chosen pair; false when the
  // caster's extent cannot be measured or the light stands on the focus.
  // `slopes` gets the map's edges and `nearDepth` the depth nearer than which a receiver reads
  // no caster in front of it, as ShadowFootprint takes them.
  static bool BuildShadowView(const ZShadowRecord& record, const std::uint8_t* prim, ZSetLightPayload& light,
                              ZSetShadowMatrixPayload& shadow, float slopes[4], float& nearDepth);

  float m_fLodScale = 0.0f;
  d3d9::Matrix m_Projection{};
  ZShadowPairs m_ShadowPairs;
  // The weather blocks made from particle boxes' draw records in the last pass; the pass's
  // sprite entries point into them until the next pass rebuilds them.
  std::vector<std::unique_ptr<ZParticleBoxWeather>> m_BoxWeather;
  // The quad blocks made from screen sprite batches (light overlays' flare elements) in the last
  // pass, held as the weather blocks are.
  std::vector<std::unique_ptr<ZScreenSprite>> m_ScreenSprites;
};

}  // namespace vq
