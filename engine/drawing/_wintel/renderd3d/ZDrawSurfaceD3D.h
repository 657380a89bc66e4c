// ZDrawSurfaceD3D: a view's draw surface on the graphics device. An on-screen surface is the
// device's own back buffer and every operation does nothing. An off-screen surface owns a
// colour texture (A8R8G8B8, one level, default pool), its level-0 surface and a depth surface
// of the renderer's depth format, made by SetRect at the view's size; Begin makes them the
// device's targets, End gives the previous targets and viewport back.
//
// A surface whose targets could not be made (SetRect failed, or none was asked for yet) is
// not ready: Begin and End then leave the device's targets alone.
#pragma once

#include "engine/drawing/draw/ZDrawSurface.h"
#include "platform/d3d9/D3d9Types.h"

namespace vq {

class ZRenderWintelD3D;
namespace d3d9 {
class Surface;
class Texture;
}  // namespace d3d9

class ZDrawSurfaceD3D final : public ZDrawSurface {
 public:
  ZDrawSurfaceD3D(bool onScreen, ZRenderWintelD3D* renderer) : ZDrawSurface(onScreen), m_pRenderer(renderer) {}
  ~ZDrawSurfaceD3D() override;

  void Begin() override;
  void End() override;
  // x and y are not used: the targets are width × height.
  void SetRect(int x, int y, int width, int height) override;

  bool IsReady() const { return m_pColourSurface && m_pDepthSurface; }
  d3d9::Texture* GetColourTexture() const { return m_pColourTexture; }
  d3d9::Surface* GetColourSurface() const { return m_pColourSurface; }
  d3d9::Surface* GetDepthSurface() const { return m_pDepthSurface; }

 private:
  void ReleaseTargets();

  d3d9::Texture* m_pColourTexture = nullptr;  // owned
  d3d9::Surface* m_pColourSurface = nullptr;  // owned: level 0 of the texture
  d3d9::Surface* m_pDepthSurface = nullptr;   // owned
  d3d9::Surface* m_pSavedColour = nullptr;    // the device's targets while begun
  d3d9::Surface* m_pSavedDepth = nullptr;
  d3d9::Viewport m_SavedViewport{};
  bool m_bBegun = false;
  ZRenderWintelD3D* m_pRenderer;              // borrowed
};

}  // namespace vq
