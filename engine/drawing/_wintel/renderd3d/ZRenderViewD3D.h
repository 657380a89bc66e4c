// ZRenderViewD3D: the view of the Direct3D draw object. It adds no state to the framework's
// view; its draw surface is a device surface (ZDrawSurfaceD3D) of the view's renderer and its
// post filter the device's (ZPostFilterWintelD3D).
#pragma once

#include "engine/drawing/draw/ZRenderViewBase.h"

namespace vq {

class ZRenderViewD3D final : public ZRenderViewBase {
 public:
  ZRenderViewD3D(ZRender* render, IDraw* draw, int index, int key) : ZRenderViewBase(render, draw, index, key) {}
  // The current post filter's device objects go first; the new filter (current from now on)
  // takes the view's rectangle, which makes its device objects. Nothing without a device.
  void CreatePostFilter() override;

 protected:
  // A device surface when the view's renderer is a Direct3D renderer; null when it cannot
  // be allocated (the view then has none).
  ZDrawSurface* MakeDrawSurface(bool onScreen) override;
};

}  // namespace vq
