// The draw object and its views as the renderer sees them. A renderer owns one draw object
// (shared by every renderer of a device); the draw object owns the views, the render entries
// and the draw lists. A view draws through up to 16 cameras into a viewport of the screen and
// is found by its key. Until the real draw object lands (views, draw lists, render entries),
// ZDrawStandIn answers these calls with views that only keep their cameras and viewport.
#pragma once

#include <cstdint>

#include "engine/system/modules/ZRenderDevice.h"

namespace vq {

class ZCAMERA;
class ZRender;
class ZBaseGeom;

class IView : public ZRenderView {
 public:
  virtual int GetKey() const = 0;
  // The camera must not be in the view already (a programming error).
  virtual void AddCamera(ZCAMERA* camera) = 0;
  // The camera must be in the view.
  virtual void RemoveCamera(ZCAMERA* camera) = 0;
  virtual int GetCameraCount() const = 0;
  virtual ZCAMERA* GetCamera(int index) const = 0;
  virtual void UpdatePostFilterState() = 0;
  // The viewport in pixels.
  virtual void SetViewport(int x, int y, int width, int height) = 0;
  virtual void GetViewport(int& x, int& y, int& width, int& height) const = 0;
};

class IDraw {
 public:
  virtual ~IDraw() = default;
  virtual bool IsInitialised() const = 0;
  // Initialises every existing view.
  virtual void Init() = 0;
  // Destroys every view.
  virtual void Shutdown() = 0;
  virtual void DestroyViewsOfRenderer(ZRender* render) = 0;
  // True while no render entry has been made since the entries were last released or marked
  // dirty; BeginFrame then releases every entry.
  virtual bool IsClean() const = 0;
  virtual void ClearDirty() = 0;
  virtual void ReleaseAllEntries() = 0;
  virtual IView* CreateView(ZRender* render, int key, bool onScreen) = 0;
  virtual IView* FindView(int key) const = 0;
  // Views in creation order; null past the end.
  virtual IView* GetView(int index) const = 0;
  virtual bool DestroyView(IView* view) = 0;
  virtual void PrepareFrame() = 0;
  virtual void DrawFrame(ZRender* render) = 0;
  virtual void EndFrameHook() = 0;
  virtual void RemoveEntryOfGeom(ZBaseGeom* record, bool release) = 0;
  virtual void RemoveEntry(ZBaseGeom* record) = 0;
  virtual void RemoveEntry2(ZBaseGeom* record) = 0;
};

}  // namespace vq
