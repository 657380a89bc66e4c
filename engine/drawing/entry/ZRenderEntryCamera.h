// ZRenderEntryCamera: the entry of a camera geom. Its transform follows the camera's world
// transform every frame; the Direct3D entry records the camera's scene pass in Render.
#pragma once

#include "engine/drawing/entry/ZRenderEntryGeom.h"

namespace vq {

class ZRenderEntryCamera : public ZRenderEntryGeom {
 public:
  explicit ZRenderEntryCamera(const ZRenderEntryRequest& request) : ZRenderEntryGeom(request) {}

  void Update() override;
  int GetKind() const override { return kRenderEntryCamera; }

  // Render flags of the camera's pass (0 until a pass writes them).
  std::uint32_t GetRenderFlags() const { return m_lRenderFlags; }
  void SetRenderFlags(std::uint32_t flags) { m_lRenderFlags = flags; }

 private:
  std::uint32_t m_lRenderFlags = 0;
};

}  // namespace vq
