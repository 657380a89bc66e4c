/*
 * Builds an off-screen colour and depth target pair and swaps it in for the device's current
 * targets between Begin and End. Begin keeps the previous targets and viewport, and End puts them
 * back, so the two are called as a pair. SetRect drops the old pair before it makes a new one.
 */
#include "engine/drawing/_wintel/renderd3d/ZDrawSurfaceD3D.h"

#include "engine/drawing/_wintel/renderd3d/ZD3DObjects.h"
#include "engine/drawing/_wintel/renderd3d/ZDirect3DDevice.h"
#include "engine/drawing/_wintel/renderd3d/ZRenderWintelD3D.h"

namespace vq {

ZDrawSurfaceD3D::~ZDrawSurfaceD3D() {
  // SetRect returns early for an on-screen surface, so only an off-screen one has targets to
  // release.
  if (!IsOnScreen()) ReleaseTargets();
}

void ZDrawSurfaceD3D::ReleaseTargets() {
  ReleaseD3DObject(m_pColourSurface);
  ReleaseD3DObject(m_pDepthSurface);
  ReleaseD3DObject(m_pColourTexture);
}

void ZDrawSurfaceD3D::Begin() {
  ZDirect3DDevice* device = D3DState().device;
  if (IsOnScreen() || !device || !IsReady() || m_bBegun) return;
  // The two target getters each add a reference, which stays held until End releases it.
  device->GetRenderTarget(0, &m_pSavedColour);
  device->GetDepthStencilSurface(&m_pSavedDepth);
  device->GetViewport(&m_SavedViewport);
  device->SetRenderTarget(0, m_pColourSurface);
  device->SetDepthStencilSurface(m_pDepthSurface);
  m_bBegun = true;
}

void ZDrawSurfaceD3D::End() {
  ZDirect3DDevice* device = D3DState().device;
  if (IsOnScreen() || !device || !m_bBegun) return;
  m_bBegun = false;
  device->SetRenderTarget(0, m_pSavedColour);
  device->SetDepthStencilSurface(m_pSavedDepth);
  // Setting render target 0 resets the viewport to the whole target, so the saved viewport has to
  // go back last.
  device->SetViewport(&m_SavedViewport);
  ReleaseD3DObject(m_pSavedColour);
  ReleaseD3DObject(m_pSavedDepth);
}

void ZDrawSurfaceD3D::SetRect(int x, int y, int width, int height) {
  (void)x, (void)y;
  if (IsOnScreen()) return;
  // Released before the size is checked, so a zero or negative size leaves the surface not ready.
  ReleaseTargets();
  ZDirect3DDevice* device = D3DState().device;
  if (!device || !m_pRenderer || width <= 0 || height <= 0) return;
  const auto w = std::uint32_t(width), h = std::uint32_t(height);
  if (d3d9::Failed(device->CreateTexture(w, h, 1, d3d9::usage::kRenderTarget, d3d9::Format::A8R8G8B8,
                                         d3d9::Pool::Default, &m_pColourTexture)) ||
      !m_pColourTexture || d3d9::Failed(m_pColourTexture->GetSurfaceLevel(0, &m_pColourSurface)) ||
      d3d9::Failed(device->CreateDepthStencilSurface(w, h, m_pRenderer->GetDepthFormat(), d3d9::MultiSampleType::None,
                                                     0, true, &m_pDepthSurface))) {
    // A surface without all its targets is not used: the view draws nothing off screen.
    ReleaseTargets();
  }
}

}  // namespace vq
