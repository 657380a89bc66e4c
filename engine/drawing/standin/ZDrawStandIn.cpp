/*
 * A draw object that keeps views and their cameras but draws no geometry: a frame only sets each
 * view's viewport and clears. m_Views owns the views, and callers get plain pointers that end with
 * DestroyView, DestroyViewsOfRenderer or Shutdown. Each view remembers the renderer it was made
 * for, and drawing and removal by renderer select on that.
 */
#include "engine/drawing/standin/ZDrawStandIn.h"

#include <algorithm>

#include "common/basic/ZAssert.h"
#include "engine/drawing/renderer/ZRender.h"
#include "engine/geomsbase/geoms/ZGEOM.h"
#include "engine/geomsbase/kinds/ZCAMERA.h"

namespace vq {

// The renderer and the cameras are borrowed pointers, so a camera has to be removed before it is
// deleted: UsesCamera hands each one to GetRefFromGeom. Cameras stay in the order they were added.
class ZDrawStandIn::View final : public IView {
 public:
  View(ZRender* render, int key) : m_pRender(render), m_iKey(key) {}

  ZRender* Render() const { return m_pRender; }
  int GetKey() const override { return m_iKey; }
  void AddCamera(ZCAMERA* camera) override {
    VQ_ASSERT_MSG(std::find(m_Cameras.begin(), m_Cameras.end(), camera) == m_Cameras.end(),
                  "camera added to a view twice");
    m_Cameras.push_back(camera);
  }
  void RemoveCamera(ZCAMERA* camera) override {
    auto found = std::find(m_Cameras.begin(), m_Cameras.end(), camera);
    VQ_ASSERT_MSG(found != m_Cameras.end(), "camera removed from a view it is not in");
    m_Cameras.erase(found);
  }
  int GetCameraCount() const override { return int(m_Cameras.size()); }
  ZCAMERA* GetCamera(int index) const override {
    return index >= 0 && index < int(m_Cameras.size()) ? m_Cameras[std::size_t(index)] : nullptr;
  }
  void UpdatePostFilterState() override {}
  void SetViewport(int x, int y, int width, int height) override {
    m_iX = x, m_iY = y, m_iWidth = width, m_iHeight = height;
  }
  void GetViewport(int& x, int& y, int& width, int& height) const override {
    x = m_iX, y = m_iY, width = m_iWidth, height = m_iHeight;
  }
  // --- ZRenderView
  bool UsesCamera(std::uint32_t cameraRef) const override {
    for (ZCAMERA* camera : m_Cameras)
      if (GetRefFromGeom(camera) == cameraRef) return true;
    return false;
  }
  void SetLodValue(std::int32_t) override {}
  float GetWidth() const override { return float(m_iWidth); }
  float GetHeight() const override { return float(m_iHeight); }

 private:
  ZRender* m_pRender;
  int m_iKey;
  int m_iX = 0, m_iY = 0, m_iWidth = 0, m_iHeight = 0;
  std::vector<ZCAMERA*> m_Cameras;
};

ZDrawStandIn::ZDrawStandIn() = default;
ZDrawStandIn::~ZDrawStandIn() = default;

void ZDrawStandIn::Shutdown() {
  m_Views.clear();
  m_bInitialised = false;
}

void ZDrawStandIn::DestroyViewsOfRenderer(ZRender* render) {
  std::erase_if(m_Views, [render](const std::unique_ptr<View>& view) { return view->Render() == render; });
}

IView* ZDrawStandIn::CreateView(ZRender* render, int key, bool onScreen) {
  (void)onScreen;
  // Each view is allocated on its own, so pointers handed out earlier stay valid when the vector
  // grows. A key already in use is not refused; FindView then returns the oldest view with it.
  m_Views.push_back(std::make_unique<View>(render, key));
  return m_Views.back().get();
}

IView* ZDrawStandIn::FindView(int key) const {
  for (const auto& view : m_Views)
    if (view->GetKey() == key) return view.get();
  return nullptr;
}

IView* ZDrawStandIn::GetView(int index) const {
  return index >= 0 && index < int(m_Views.size()) ? m_Views[std::size_t(index)].get() : nullptr;
}

void ZDrawStandIn::DrawFrame(ZRender* render) {
  if (!render) return;
  for (const auto& view : m_Views) {
    if (view->Render() != render) continue;
    int x, y, width, height;
    view->GetViewport(x, y, width, height);
    render->SetViewport(x, y, width, height);
    const ZCAMERA* camera = view->GetCamera(0);
    // The first camera added decides the colour, with the top byte forced to FF: 0x00336699
    // becomes 0xFF336699. A view without cameras gets 0xFF000000.
    render->Clear(3, 0xFF000000u | (camera ? camera->m_lClearColor & 0xFFFFFFu : 0u));
  }
}

// Only addresses are compared, so null or a view not held here simply gives false.
bool ZDrawStandIn::DestroyView(IView* view) {
  const auto before = m_Views.size();
  std::erase_if(m_Views, [view](const std::unique_ptr<View>& held) { return held.get() == view; });
  return m_Views.size() != before;
}

}  // namespace vq
