// ZDrawStandIn: the draw object until the real one (views with draw surfaces and draw lists,
// render entries) lands. Its views keep their key, viewport and cameras, so the renderer's
// camera and view bookkeeping works; it makes no render entries. Drawing a frame clears each
// of the renderer's views to its first camera's clear colour (black without a camera).
#pragma once

#include <memory>
#include <vector>

#include "engine/drawing/draw/IDraw.h"

namespace vq {

class ZDrawStandIn final : public IDraw {
 public:
  ZDrawStandIn();
  ~ZDrawStandIn() override;

  bool IsInitialised() const override { return m_bInitialised; }
  void Init() override { m_bInitialised = true; }
  void Shutdown() override;
  void DestroyViewsOfRenderer(ZRender* render) override;
  bool IsClean() const override { return m_bClean; }
  void ClearDirty() override { m_bClean = true; }
  void ReleaseAllEntries() override { m_bClean = false; }
  IView* CreateView(ZRender* render, int key, bool onScreen) override;
  IView* FindView(int key) const override;
  IView* GetView(int index) const override;
  bool DestroyView(IView* view) override;
  void PrepareFrame() override {}
  void DrawFrame(ZRender* render) override;
  void EndFrameHook() override {}
  void RemoveEntryOfGeom(ZBaseGeom* record, bool release) override { (void)record, (void)release; }
  void RemoveEntry(ZBaseGeom* record) override { (void)record; }
  void RemoveEntry2(ZBaseGeom* record) override { (void)record; }

  int ViewCount() const { return int(m_Views.size()); }

 private:
  class View;
  std::vector<std::unique_ptr<View>> m_Views;
  bool m_bInitialised = false;
  bool m_bClean = false;
};

}  // namespace vq
