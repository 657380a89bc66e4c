// The draw object and its views as the renderer sees them.
//
// A view (IView) is one rectangular output: a viewport on the screen or an off-screen surface,
// up to 16 cameras drawn into it in order of their order value, an optional post filter and a
// draw surface. Views are created, ordered and destroyed by the draw object (IDraw) only; up
// to 32 exist at once, each in a slot 0..31, listed in drawing order (off-screen views first).
//
// The draw object is one per renderer, reached through GetRenderDraw. Besides the views it
// owns the render entries of the drawn geoms, the render-object instances handed out as
// handles, and the per-frame purge of what a frame did not collect (ZRenderDraw).
//
// The released flag is set when every entry has been released and cleared when a view or its
// camera list changes; the renderer releases the entries at a frame's start only while it is
// clear (IsClean, that is not released), so a change of views rebuilds every entry once.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/system/modules/ZRenderDevice.h"

namespace vq {

class ZBaseGeom;
class ZCAMERA;
class ZDrawSurface;
class ZPostFilter;
class ZRender;
class ZRenderEntry;
struct ZRenderItem;

// A viewport or overlay rectangle in pixels; x1 and y1 are exclusive.
struct ZViewRect {
  std::uint32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

// The per-frame statistics the renderer sums over its views (the record's layout is the
// renderer's; a view adds its own counters into it).
struct ZRenderViewStats {
  static constexpr int kCounters = 16;
  std::uint32_t counters[kCounters] = {};
  float cameraPosition[3] = {};  // world position of the first camera of the last view with one
};

class IView : public ZRenderView {
 public:
  static constexpr int kMaxCameras = 16;
  static constexpr int kCounters = 12;

  virtual ZRender* GetRenderer() const = 0;
  virtual void Init() = 0;
  virtual void Shutdown() = 0;
  virtual ZViewRect GetViewport() const = 0;
  // Creates the post filter when post filters are enabled; otherwise the view has none.
  virtual void UpdatePostFilterState() = 0;
  // Removes every camera, then releases every render entry of the draw object.
  virtual void RemoveAllCameras() = 0;
  // The rectangle must lie on the renderer's screen and not be empty (a programming error);
  // the post filter and the draw surface follow it.
  virtual void SetViewport(const ZViewRect& rect) = 0;
  virtual void SetOverlayRect(const ZViewRect& rect) = 0;
  // Lists the camera by increasing order value, after those of equal value. False (with a
  // message, the camera not listed) when the view holds 16 cameras already.
  virtual bool AddCamera(ZCAMERA* camera) = 0;
  // The camera must be in the view; returns its former position.
  virtual int RemoveCamera(ZCAMERA* camera) = 0;
  // Null for a position outside 0..count-1.
  virtual ZCAMERA* GetCamera(int position) const = 0;
  virtual int GetCameraCount() const = 0;
  // A view has at most one draw surface (a second is a programming error). Owned by the view.
  virtual ZDrawSurface* CreateDrawSurface(bool onScreen) = 0;
  // Adds the view's counters into the record and zeroes all of them.
  virtual void AccumulateStats(ZRenderViewStats& stats) = 0;
  virtual bool HasCamera(const ZBaseGeom* cameraRecord) const = 0;
  // The post filter's device objects go and come back with a lost device.
  virtual void ReleasePostFilterObjects() = 0;
  virtual void RestorePostFilterObjects() = 0;
  virtual void CreatePostFilter() = 0;
  virtual ZPostFilter* GetPostFilter() const = 0;
  // The post filter when the camera is one of this view's, else null.
  virtual ZPostFilter* GetPostFilterForCamera(const ZBaseGeom* cameraRecord) const = 0;

  virtual int GetIndex() const = 0;
  virtual int GetKey() const = 0;
  virtual ZDrawSurface* GetDrawSurface() const = 0;
  virtual bool HasOwnSurface() const = 0;
  virtual bool IsPostFilterEnabled() const = 0;
  virtual ZViewRect GetOverlayRect() const = 0;
  // The twelve counters the drawing back-end increments during a frame.
  virtual std::uint32_t* Counters() = 0;
};

class IDraw {
 public:
  static constexpr int kMaxViews = 32;

  virtual ~IDraw() = default;

  virtual bool IsReleased() const = 0;
  virtual bool IsNotReleased() const = 0;
  // The renderer's names for the same flag: clean means the entries were not released since
  // the flag was last cleared.
  bool IsClean() const { return IsNotReleased(); }
  void ClearDirty() { ClearReleased(); }
  // Does nothing here; a back-end that keeps its own index table zeroes it.
  virtual int ResetEntryIndexTable() = 0;

  virtual void* AllocMemory(std::size_t size) = 0;
  virtual void FreeMemory(void* block) = 0;
  virtual void* AllocArray(std::size_t size) = 0;
  virtual void FreeArray(void* block) = 0;

  // A new view in the lowest free slot, listed after the views of its priority (off-screen
  // views before on-screen ones). A 33rd view is a programming error.
  virtual IView* CreateView(ZRender* render, int key, bool onScreen) = 0;
  // Key 0: the first view in drawing order; otherwise the first view with that key.
  virtual IView* FindView(int key) const = 0;
  // Views in drawing order; null outside 0..count-1.
  virtual IView* GetView(int order) const = 0;
  virtual int GetViewCount() const = 0;
  // Releases every render entry first; false when the view is not registered.
  virtual bool DestroyView(IView* view) = 0;
  virtual void DestroyViewsOfRenderer(ZRender* render) = 0;
  virtual bool IsInitialised() const = 0;
  // Starts every view; views made afterwards are started at once.
  virtual void Init() = 0;
  // Releases every entry, shuts down and deletes every view.
  virtual void Shutdown() = 0;
  virtual void ReleaseAllEntries() = 0;
  virtual void DrawFrame(ZRender* render) = 0;
  virtual void PrepareFrame() = 0;
  // Called after DrawFrame; nothing happens here.
  virtual void EndFrameHook() {}
  virtual void ClearReleased() = 0;

  // Geom records of the entries of IK-linked objects, at most `capacity`; their count.
  virtual int GetCharacterRecords(ZBaseGeom** out, int capacity) const = 0;
  // Detaches the geom's entry from it (the entry goes at the next purge).
  virtual void RemoveEntryOfGeom(ZBaseGeom* record, bool removeMarks) = 0;
  virtual void RemoveEntry(ZBaseGeom* record) = 0;
  virtual void RemoveEntry2(ZBaseGeom* record) = 0;
  virtual bool IsShadowCaster(const ZBaseGeom* record) const = 0;
  // The bone matrices (12 floats each) of the geom's entry when it has bones, else null.
  virtual const float* GetEntryBoneMatrices(const ZBaseGeom* record) const = 0;
  virtual bool IsShadowReceiver(const ZBaseGeom* record) const = 0;
  // Every view adds its counters; the number of views.
  virtual int AccumulateViewStats(ZRenderViewStats& stats) = 0;
  // The first post filter a view holds for that camera, or null.
  virtual ZPostFilter* FindPostFilter(const ZBaseGeom* cameraRecord) const = 0;
  // Fits the renderer's views to a new screen size; the number of listed views.
  virtual int ResizeViews(ZRender* render, int width, int height) = 0;
  // The back-end's view class.
  virtual IView* CreateViewObject(ZRender* render, int index, int key) = 0;
  // Called before a batch of render-object instances is deleted.
  virtual void BeforeInstanceDeletes() {}
  virtual void SetEntryTag(ZBaseGeom* record, std::uint32_t tag) = 0;
  // A handle to a new instance of the render object made for the prim (shared per prim unless
  // `unique`), held by `entry`; null when no material, object, instance or handle can be had.
  virtual ZRenderItem* CreateRenderObjectInstance(std::uint32_t prim, ZRenderEntry* entry, ZBaseGeom* record,
                                                  bool unique) = 0;
  // Queues the handle's instance for deletion and frees the handle.
  virtual void ReleaseRenderObjectInstance(ZRenderItem* item) = 0;
  // Deletes the entries no view collected this frame and the queued instances.
  virtual void PurgeUncollectedEntries() = 0;
  virtual void GatherEntryLights(ZRenderEntry* entry, void* argument) = 0;
  virtual void GatherLinkedObjectLights(ZBaseGeom* record, void* argument) = 0;
};

}  // namespace vq
