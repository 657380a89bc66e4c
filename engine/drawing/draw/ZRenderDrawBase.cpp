/*
 * Keeps the registry of views and gives neutral defaults for the entry queries that a derived draw
 * object overrides. A view is held twice: the slot array owns it under the index the view reports,
 * and a packed list borrows it in drawing order with a parallel priority byte. Creation fills both
 * and destruction must clear both, so the two stay in step. Views may be made before or after
 * Init, and either way get their own Init call once.
 */
#include "engine/drawing/draw/ZRenderDrawBase.h"

#include "common/basic/ZAssert.h"
#include "common/basic/ZMemory.h"
#include "engine/drawing/renderer/ZRender.h"
#include "engine/system/interface/ZSysInterface.h"
#include "engine/system/memory/ZSysMem.h"

namespace vq {

// Deletes through the slots because they own the views. After Shutdown the slots are already null
// and the loop has nothing left to delete.
ZRenderDrawBase::~ZRenderDrawBase() {
  for (IView*& view : m_pSlots) {
    ZDelete(view);
    view = nullptr;
  }
}

void* ZRenderDrawBase::AllocMemory(std::size_t size) { return DebugNew(size, __FILE__, __LINE__); }
void ZRenderDrawBase::FreeMemory(void* block) { SysFree(block); }
void* ZRenderDrawBase::AllocArray(std::size_t size) { return DebugNew(size, __FILE__, __LINE__); }
void ZRenderDrawBase::FreeArray(void* block) { SysFree(block); }

// The view gets its drawing surface before its Init, and Init runs here only when the draw object
// is already initialised; otherwise Init reaches the view later through the list.
IView* ZRenderDrawBase::CreateView(ZRender* render, int key, bool onScreen) {
  ClearReleased();
  int slot = 0;
  while (slot < kMaxViews && m_pSlots[slot]) ++slot;
  VQ_ASSERT_MSG(slot < kMaxViews && m_iViewCount < kMaxViews, "every view slot is taken");
  IView* view = CreateViewObject(render, slot, key);
  VQ_ASSERT_MSG(view != nullptr, "the back-end made no view");
  view->CreateDrawSurface(onScreen);
  if (m_bInitialised) view->Init();
  VQ_ASSERT_MSG(m_pSlots[view->GetIndex()] == nullptr, "a view's slot is taken");
  m_pSlots[view->GetIndex()] = view;
  const std::uint8_t priority = onScreen ? 0 : 1;
  // Skips every view of equal or higher priority. With priorities 1, 1, 0 in the list, a new
  // off-screen view (1) lands at position 2 and a new on-screen view (0) at position 3.
  int at = 0;
  while (at < m_iViewCount && m_ViewPriority[at] >= priority) ++at;
  // Shifts from the back so that no pointer or priority is overwritten before it has been moved.
  for (int i = m_iViewCount; i > at; --i) {
    m_pViews[i] = m_pViews[i - 1];
    m_ViewPriority[i] = m_ViewPriority[i - 1];
  }
  m_pViews[at] = view;
  m_ViewPriority[at] = priority;
  ++m_iViewCount;
  return view;
}

IView* ZRenderDrawBase::FindView(int key) const {
  // Key 0 means the first view in drawing order, whatever key that view carries.
  if (key == 0) return m_iViewCount > 0 ? m_pViews[0] : nullptr;
  for (int i = 0; i < m_iViewCount; ++i)
    if (m_pViews[i]->GetKey() == key) return m_pViews[i];
  return nullptr;
}

IView* ZRenderDrawBase::GetView(int order) const {
  return order >= 0 && order < m_iViewCount ? m_pViews[order] : nullptr;
}

bool ZRenderDrawBase::DestroyView(IView* view) {
  // Entries are released before the view is looked up, so they go even when the call returns false
  // for a null or unregistered view.
  ReleaseAllEntries();
  int at = 0;
  while (at < m_iViewCount && m_pViews[at] != view) ++at;
  if (!view || at == m_iViewCount) return false;
  for (int i = at + 1; i < m_iViewCount; ++i) {
    m_pViews[i - 1] = m_pViews[i];
    m_ViewPriority[i - 1] = m_ViewPriority[i];
  }
  --m_iViewCount;
  m_pViews[m_iViewCount] = nullptr;
  view->RemoveAllCameras();
  view->Shutdown();
  // The slot is cleared while the view can still report its index, which is gone after the delete.
  m_pSlots[view->GetIndex()] = nullptr;
  ZDelete(view);
  ClearReleased();
  return true;
}

void ZRenderDrawBase::DestroyViewsOfRenderer(ZRender* render) {
  // The search restarts after each deletion because DestroyView shifts the list down, which would
  // make a running index skip a view.
  for (;;) {
    IView* found = nullptr;
    for (int i = 0; i < m_iViewCount && !found; ++i)
      if (m_pViews[i]->GetRenderer() == render) found = m_pViews[i];
    if (!found) return;
    DestroyView(found);
  }
}

void ZRenderDrawBase::Init() {
  for (int i = 0; i < m_iViewCount; ++i) m_pViews[i]->Init();
  m_bInitialised = true;
}

void ZRenderDrawBase::Shutdown() {
  if (m_bInitialised) ReleaseAllEntries();
  // Views made before Init are deleted too: nothing else would.
  for (int i = 0; i < m_iViewCount; ++i) {
    IView* view = m_pViews[i];
    view->Shutdown();
    m_pSlots[view->GetIndex()] = nullptr;
    m_pViews[i] = nullptr;
    ZDelete(view);
  }
  m_iViewCount = 0;
  m_bInitialised = false;
}

void ZRenderDrawBase::PrepareFrame() { SetMemoryTag(0xFFFFFFu); }

int ZRenderDrawBase::GetCharacterRecords(ZBaseGeom** out, int capacity) const {
  (void)out, (void)capacity;
  return 0;
}

bool ZRenderDrawBase::IsShadowCaster(const ZBaseGeom* record) const {
  (void)record;
  return true;
}

const float* ZRenderDrawBase::GetEntryBoneMatrices(const ZBaseGeom* record) const {
  (void)record;
  return nullptr;
}

bool ZRenderDrawBase::IsShadowReceiver(const ZBaseGeom* record) const {
  (void)record;
  return true;
}

int ZRenderDrawBase::AccumulateViewStats(ZRenderViewStats& stats) {
  for (int i = 0; i < m_iViewCount; ++i) m_pViews[i]->AccumulateStats(stats);
  return m_iViewCount;
}

ZPostFilter* ZRenderDrawBase::FindPostFilter(const ZBaseGeom* cameraRecord) const {
  for (int i = 0; i < m_iViewCount; ++i)
    if (ZPostFilter* filter = m_pViews[i]->GetPostFilterForCamera(cameraRecord)) return filter;
  return nullptr;
}

int ZRenderDrawBase::ResizeViews(ZRender* render, int width, int height) {
  float scaleX = 1.0f, scaleY = 1.0f;
  bool keepRelative = false;
  if (g_pSys) {
    // An old size of -1 or 0 leaves the scale at 1, which also avoids dividing by zero.
    if (g_pSys->m_iOldWidth != -1 && g_pSys->m_iOldWidth != 0) scaleX = float(width) / float(g_pSys->m_iOldWidth);
    if (g_pSys->m_iOldHeight != -1 && g_pSys->m_iOldHeight != 0) scaleY = float(height) / float(g_pSys->m_iOldHeight);
    keepRelative = g_pSys->m_bKeepRelativeViewports;
  }
  for (int i = 0; i < m_iViewCount; ++i) {
    IView* view = m_pViews[i];
    if (view->GetRenderer() != render) continue;
    ZViewRect rect{0, 0, std::uint32_t(width), std::uint32_t(height)};
    if (keepRelative) {
      const ZViewRect old = view->GetViewport();
      // Each edge is scaled and its fraction dropped: going from width 800 to 1600 gives a scale
      // of 2, so edges 100 and 400 become 200 and 800.
      rect = {std::uint32_t(float(old.x0) * scaleX), std::uint32_t(float(old.y0) * scaleY),
              std::uint32_t(float(old.x1) * scaleX), std::uint32_t(float(old.y1) * scaleY)};
    }
    view->SetViewport(rect);
  }
  // The result counts all registered views, including those of other renderers that were passed
  // over.
  return m_iViewCount;
}

ZRenderItem* ZRenderDrawBase::CreateRenderObjectInstance(std::uint32_t prim, ZRenderEntry* entry, ZBaseGeom* record,
                                                          bool unique) {
  (void)prim, (void)entry, (void)record, (void)unique;
  return nullptr;
}

void ZRenderDrawBase::GatherLinkedObjectLights(ZBaseGeom* record, void* argument) {
  (void)record, (void)argument;
}

}  // namespace vq
