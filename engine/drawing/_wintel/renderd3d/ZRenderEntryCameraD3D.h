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

#include "engine/drawing/entry/ZRenderEntryCamera.h"
#include "platform/d3d9/D3d9Types.h"

namespace vq {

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
// The device's debug flags, plus 1 and 2 for camera flag bits 12 and 13.
std::uint32_t CameraRenderFlags(std::uint32_t debugFlags, std::uint32_t cameraFlags);
// The clear mode a pass uses: mode 0 when the camera forces it, letterbox off on a device
// that shows no letterbox.
int PassClearMode(int mode, std::uint32_t cameraFlags, bool noLetterbox);

}  // namespace camerapass

class ZRenderEntryCameraD3D final : public ZRenderEntryCamera {
 public:
  // Reads the scene's "PC_XBOX_EnableDotFadeDropShadows" into the process-wide dot-fade flag.
  explicit ZRenderEntryCameraD3D(const ZRenderEntryRequest& request);

  void Render(ZRenderCommandList* commands, ZRenderEntry* requesting, ZViewSpace* viewSpace, IView* view,
              ZRenderPassContext* context) override;

  float GetLodScale() const { return m_fLodScale; }
  const d3d9::Matrix& GetProjection() const { return m_Projection; }
  // Whether drop shadows fade with the angle to the light (the scene's value; read by the
  // character shadows).
  static bool IsDotFadeOn();

 private:
  float m_fLodScale = 0.0f;
  d3d9::Matrix m_Projection{};
};

}  // namespace vq
