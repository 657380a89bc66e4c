// ZRenderViewBase: the view of the renderer framework. It keeps the viewport (on the owning
// renderer's screen), the overlay rectangle the back-end reads, up to 16 cameras sorted by
// increasing order value (equal values in the order they were added), the post filter and the
// draw surface, both owned. A back-end derives from it to make its own surface and filter.
#pragma once

#include <cstdint>

#include "engine/drawing/draw/IDraw.h"
#include "engine/drawing/draw/ZDrawSurface.h"
#include "engine/system/modules/ZPostFilter.h"

namespace vq {

class ZRenderViewBase : public IView {
 public:
  // `index` is the view's slot in the draw object (0..31; more is a programming error);
  // the viewport starts as the renderer's whole screen.
  ZRenderViewBase(ZRender* render, IDraw* draw, int index, int key);
  ~ZRenderViewBase() override;
  ZRenderViewBase(const ZRenderViewBase&) = delete;
  ZRenderViewBase& operator=(const ZRenderViewBase&) = delete;

  ZRender* GetRenderer() const override { return m_pRender; }
  void Init() override {}
  void Shutdown() override {}
  ZViewRect GetViewport() const override { return m_Viewport; }
  void UpdatePostFilterState() override;
  void RemoveAllCameras() override;
  void SetViewport(const ZViewRect& rect) override;
  void SetOverlayRect(const ZViewRect& rect) override { m_Overlay = rect; }
  bool AddCamera(ZCAMERA* camera) override;
  int RemoveCamera(ZCAMERA* camera) override;
  ZCAMERA* GetCamera(int position) const override;
  int GetCameraCount() const override { return m_iCameraCount; }
  ZDrawSurface* CreateDrawSurface(bool onScreen) override;
  void AccumulateStats(ZRenderViewStats& stats) override;
  bool HasCamera(const ZBaseGeom* cameraRecord) const override;
  void ReleasePostFilterObjects() override;
  void RestorePostFilterObjects() override;
  void CreatePostFilter() override {}
  ZPostFilter* GetPostFilter() const override { return m_pPostFilter; }
  ZPostFilter* GetPostFilterForCamera(const ZBaseGeom* cameraRecord) const override;

  int GetIndex() const override { return m_iIndex; }
  int GetKey() const override { return m_iKey; }
  ZDrawSurface* GetDrawSurface() const override { return m_pSurface; }
  bool HasOwnSurface() const override { return m_bOwnSurface; }
  bool IsPostFilterEnabled() const override { return m_bPostFilterEnabled; }
  ZViewRect GetOverlayRect() const override { return m_Overlay; }
  std::uint32_t* Counters() override { return m_Counters; }

  // --- what the scene's cameras ask of a view
  bool UsesCamera(std::uint32_t cameraRef) const override;
  void SetLodValue(std::int32_t lod) override { (void)lod; }
  float GetWidth() const override { return float(m_Viewport.x1 - m_Viewport.x0); }
  float GetHeight() const override { return float(m_Viewport.y1 - m_Viewport.y0); }

  // Whether post filters run: in the front-end scene, or while the renderer's post-filter
  // level is not 0. Settable so that a scene without game data can be shown either way.
  static void SetFrontEndSceneLoaded(bool loaded);
  static bool IsFrontEndSceneLoaded();

 protected:
  // A back-end's view installs its post filter (made with ZNEW; the view deletes it) here, and
  // makes its own surface by overriding MakeDrawSurface.
  void SetPostFilter(ZPostFilter* filter);
  virtual ZDrawSurface* MakeDrawSurface(bool onScreen);

 private:
  std::uint32_t m_Counters[kCounters] = {};
  ZRender* m_pRender;
  IDraw* m_pDraw;  // the draw object that made the view; released and cleared through it
  ZViewRect m_Viewport;
  ZViewRect m_Overlay;
  int m_iIndex;
  int m_iKey;
  int m_iCameraCount = 0;
  ZCAMERA* m_Cameras[kMaxCameras] = {};
  std::int32_t m_CameraKeys[kMaxCameras] = {};  // minus the camera's order value, decreasing
  bool m_bPostFilterEnabled = false;
  ZPostFilter* m_pPostFilter = nullptr;  // owned
  bool m_bOwnSurface = false;
  ZDrawSurface* m_pSurface = nullptr;  // owned
};

}  // namespace vq
