#include "engine/drawing/_wintel/renderd3d/ZRenderEntryCameraD3D.h"

#include <cmath>

#include "engine/drawing/draw/IDraw.h"
#include "engine/geomsbase/services/ZSceneServices.h"
#include "engine/zstdlib/containers/CSharedCom.h"

namespace vq {

namespace camerapass {

ZPassViewport CameraViewport(const ZViewRect& view, const float fractions[4]) {
  const float x0 = float(view.x0), y0 = float(view.y0);
  const float w = float(view.x1) - x0, h = float(view.y1) - y0;
  // Each edge on its own, so that cameras sharing an edge share its pixel.
  const auto edge = [](float v) { return v > 0.0f ? std::uint32_t(v) : 0u; };
  const std::uint32_t left = edge(x0 + w * fractions[0]);
  const std::uint32_t top = edge(y0 + h * fractions[1]);
  const std::uint32_t right = edge(x0 + w * (fractions[0] + fractions[2]));
  const std::uint32_t bottom = edge(y0 + h * (fractions[1] + fractions[3]));
  return ZPassViewport{left, top, right > left ? right - left : 0u, bottom > top ? bottom - top : 0u};
}

float CameraLodScale(float fov) { return std::tan(fov * 0.5f) / std::tan(kReferenceHalfFov) * 0.01f; }

std::uint32_t CameraRenderFlags(std::uint32_t debugFlags, std::uint32_t cameraFlags) {
  std::uint32_t flags = debugFlags;
  if (cameraFlags & kFlagRenderBit1) flags += 2;
  if (cameraFlags & kFlagRenderBit0) flags += 1;
  return flags;
}

int PassClearMode(int mode, std::uint32_t cameraFlags, bool noLetterbox) {
  if (cameraFlags & kFlagClearModeZero) return kClearColour;
  if (mode == kClearLetterbox && noLetterbox) return kClearColour;
  return mode;
}

}  // namespace camerapass

namespace camera_entry_d3d {

// Process-wide: every camera entry reads the same scene value when it is made.
bool g_bDotFade = false;

}  // namespace camera_entry_d3d

ZRenderEntryCameraD3D::ZRenderEntryCameraD3D(const ZRenderEntryRequest& request) : ZRenderEntryCamera(request) {
  std::int32_t value = 0;
  ZSceneServices* scene = FindSceneServices();
  if (CSharedCom* values = scene ? scene->GetLevelValues() : nullptr)
    values->GetIntKind("PC_XBOX_EnableDotFadeDropShadows", &value);
  camera_entry_d3d::g_bDotFade = value != 0;
}

bool ZRenderEntryCameraD3D::IsDotFadeOn() { return camera_entry_d3d::g_bDotFade; }

void ZRenderEntryCameraD3D::Render(ZRenderCommandList* commands, ZRenderEntry* requesting, ZViewSpace* viewSpace,
                                   IView* view, ZRenderPassContext* context) {
  (void)commands, (void)requesting, (void)viewSpace, (void)view, (void)context;
}

}  // namespace vq
