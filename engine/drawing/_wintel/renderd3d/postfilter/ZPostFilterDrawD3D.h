// ZPostFilterDrawD3D: the device module's answer to the post-filter events. A camera's post
// filter is the one of the view that shows the camera (IDraw::FindPostFilter); the level is the
// render module's "PostFilterLOD" and the switch is cleared by a renderer whose device cannot
// run post filters. Installed as the process's post-filter draw side while it lives.
#pragma once

#include <cstdint>

#include "engine/system/modules/ZPostFilter.h"

namespace vq {

class ZPostFilterDrawD3D final : public ZPostFilterDraw {
 public:
  // Installs itself; the destructor puts the previous draw side back.
  ZPostFilterDrawD3D();
  ~ZPostFilterDrawD3D() override;
  ZPostFilterDrawD3D(const ZPostFilterDrawD3D&) = delete;
  ZPostFilterDrawD3D& operator=(const ZPostFilterDrawD3D&) = delete;

  // Null while there is no renderer, no view of its draw object shows the camera, or the view
  // has no filter.
  ZPostFilter* GetPostFilter(std::uint32_t camera) override;
  int GetPostFilterLOD() const override;
  bool IsPostFilterEnabled() const override { return m_bEnabled; }

  bool m_bEnabled = true;

 private:
  ZPostFilterDraw* m_pPrevious = nullptr;
};

}  // namespace vq
