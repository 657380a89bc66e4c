// ZRenderDrawD3D: the draw object of the Direct3D renderers. Its views are framework views;
// drawing a frame sets each of the renderer's views as the viewport and clears it to its first
// camera's clear colour (black without a camera). The camera passes draw into that once they
// exist.
#pragma once

#include "engine/drawing/draw/ZRenderDraw.h"

namespace vq {

class ZRenderDrawD3D final : public ZRenderDraw {
 public:
  ZRenderDrawD3D() = default;
  ~ZRenderDrawD3D() override;

  IView* CreateViewObject(ZRender* render, int index, int key) override;
  void DrawFrame(ZRender* render) override;
};

}  // namespace vq
