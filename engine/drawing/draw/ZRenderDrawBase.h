// ZRenderDrawBase: the draw object's view registry. Views sit in 32 slots by index and in a
// drawing-order list with one priority byte each (1 off-screen, 0 on-screen): a new view goes
// after every view of equal or higher priority, so off-screen views draw first and views of one
// priority keep their creation order. The released and initialised flags live here too; render
// entries are ZRenderDraw's.
#pragma once

#include <cstdint>

#include "engine/drawing/draw/IDraw.h"

namespace vq {

class ZRenderDrawBase : public IDraw {
 public:
  ZRenderDrawBase() = default;
  ~ZRenderDrawBase() override;
  ZRenderDrawBase(const ZRenderDrawBase&) = delete;
  ZRenderDrawBase& operator=(const ZRenderDrawBase&) = delete;

  bool IsReleased() const override { return m_bReleased; }
  bool IsNotReleased() const override { return !m_bReleased; }
  int ResetEntryIndexTable() override { return 0; }
  void* AllocMemory(std::size_t size) override;
  void FreeMemory(void* block) override;
  void* AllocArray(std::size_t size) override;
  void FreeArray(void* block) override;
  IView* CreateView(ZRender* render, int key, bool onScreen) override;
  IView* FindView(int key) const override;
  IView* GetView(int order) const override;
  int GetViewCount() const override { return m_iViewCount; }
  bool DestroyView(IView* view) override;
  void DestroyViewsOfRenderer(ZRender* render) override;
  bool IsInitialised() const override { return m_bInitialised; }
  void Init() override;
  void Shutdown() override;
  void ReleaseAllEntries() override { m_bReleased = true; }
  void DrawFrame(ZRender* render) override { (void)render; }
  void PrepareFrame() override;
  void ClearReleased() override { m_bReleased = false; }
  int GetCharacterRecords(ZBaseGeom** out, int capacity) const override;
  void RemoveEntryOfGeom(ZBaseGeom* record, bool removeMarks) override { (void)record, (void)removeMarks; }
  void RemoveEntry(ZBaseGeom* record) override { RemoveEntryOfGeom(record, true); }
  void RemoveEntry2(ZBaseGeom* record) override { RemoveEntryOfGeom(record, true); }
  bool IsShadowCaster(const ZBaseGeom* record) const override;
  const float* GetEntryBoneMatrices(const ZBaseGeom* record) const override;
  bool IsShadowReceiver(const ZBaseGeom* record) const override;
  int AccumulateViewStats(ZRenderViewStats& stats) override;
  ZPostFilter* FindPostFilter(const ZBaseGeom* cameraRecord) const override;
  int ResizeViews(ZRender* render, int width, int height) override;
  void SetEntryTag(ZBaseGeom* record, std::uint32_t tag) override { (void)record, (void)tag; }
  ZRenderItem* CreateRenderObjectInstance(std::uint32_t prim, ZRenderEntry* entry, ZBaseGeom* record,
                                          bool unique) override;
  void ReleaseRenderObjectInstance(ZRenderItem* item) override { (void)item; }
  void PurgeUncollectedEntries() override {}
  void GatherEntryLights(ZRenderEntry* entry, void* argument) override { (void)entry, (void)argument; }
  void GatherLinkedObjectLights(ZBaseGeom* record, void* argument) override;

  // The priority byte of the view at that drawing position (1 off-screen, 0 on-screen).
  int GetViewPriority(int order) const { return m_ViewPriority[order]; }
  // The view in slot `index` (0..31), null when the slot is free.
  IView* GetViewInSlot(int index) const { return m_pSlots[index]; }

 private:
  bool m_bReleased = false;
  bool m_bInitialised = false;
  IView* m_pSlots[kMaxViews] = {};  // owned
  int m_iViewCount = 0;
  IView* m_pViews[kMaxViews] = {};  // drawing order, borrowed from the slots
  std::uint8_t m_ViewPriority[kMaxViews] = {};
};

}  // namespace vq
