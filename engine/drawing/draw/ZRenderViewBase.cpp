/*
 * Keeps a view's cameras in two parallel arrays sorted by key, and passes the view's rectangle on
 * to its post filter and draw surface. Adding and removing shift both arrays together, so the
 * slots below the count stay filled and slot 0 is the camera whose position goes into the
 * statistics. Whether post filters run is worked out in the update call, from a flag shared by all
 * views and the current module's options. Removing cameras also drives the draw object's clearing
 * of released entries.
 */
#include "engine/drawing/draw/ZRenderViewBase.h"

#include "common/basic/ZAssert.h"
#include "common/basic/ZLog.h"
#include "common/basic/ZMemory.h"
#include "engine/drawing/module/ZRenderBaseDll.h"
#include "engine/drawing/renderer/ZRender.h"
#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/geomsbase/geoms/ZGEOM.h"
#include "engine/geomsbase/kinds/ZCAMERA.h"

namespace vq {

namespace {

bool s_bFrontEndSceneLoaded = false;

// Clamps before the cast: -1 would otherwise become 4,294,967,295 and let nearly every rectangle
// pass the viewport checks.
std::uint32_t ScreenExtent(int value) { return value > 0 ? std::uint32_t(value) : 0u; }

}  // namespace

void ZRenderViewBase::SetFrontEndSceneLoaded(bool loaded) { s_bFrontEndSceneLoaded = loaded; }

bool ZRenderViewBase::IsFrontEndSceneLoaded() { return s_bFrontEndSceneLoaded; }

ZRenderViewBase::ZRenderViewBase(ZRender* render, IDraw* draw, int index, int key)
    : m_pRender(render), m_pDraw(draw), m_iIndex(index), m_iKey(key) {
  VQ_ASSERT_MSG(index >= 0 && index < IDraw::kMaxViews, "view index outside the draw object's slots");
  if (render) m_Viewport = {0, 0, ScreenExtent(render->GetScreenWidth()), ScreenExtent(render->GetScreenHeight())};
}

ZRenderViewBase::~ZRenderViewBase() {
  ZDelete(m_pPostFilter);
  ZDelete(m_pSurface);
}

// Takes ownership and deletes the previous filter. Setting the same pointer again must do nothing,
// or the view would keep a filter it had just deleted.
void ZRenderViewBase::SetPostFilter(ZPostFilter* filter) {
  if (filter == m_pPostFilter) return;
  ZDelete(m_pPostFilter);
  m_pPostFilter = filter;
}

// The creation hook runs on every update that finds filters enabled, not just on the first, so an
// override has to expect a filter that already exists. Disabling only clears the flag; the filter
// stays allocated.
void ZRenderViewBase::UpdatePostFilterState() {
  const ZRenderBaseDll* module = ZRenderBaseDll::Current();
  const bool enabled = s_bFrontEndSceneLoaded || (module && module->m_Options.postFilterLevel != 0.0f);
  m_bPostFilterEnabled = enabled;
  if (enabled) CreatePostFilter();
}

// Each removal takes the front camera and lowers the count, which ends the loop. The draw object's
// entries are released only once the view has no cameras left.
void ZRenderViewBase::RemoveAllCameras() {
  while (m_iCameraCount > 0) RemoveCamera(m_Cameras[0]);
  if (m_pDraw) m_pDraw->ReleaseAllEntries();
}

void ZRenderViewBase::SetViewport(const ZViewRect& rect) {
  const std::uint32_t width = m_pRender ? ScreenExtent(m_pRender->GetScreenWidth()) : 0u;
  const std::uint32_t height = m_pRender ? ScreenExtent(m_pRender->GetScreenHeight()) : 0u;
  // The far edges are exclusive: on a 640 by 480 screen, 0, 0, 640, 480 is the largest rectangle
  // accepted. Without a renderer both sizes are 0 and no rectangle passes.
  VQ_ASSERT_MSG(rect.x0 < width && rect.y0 < height, "viewport starts off the screen");
  VQ_ASSERT_MSG(rect.x1 > rect.x0 && rect.x1 <= width, "viewport empty or wider than the screen");
  VQ_ASSERT_MSG(rect.y1 > rect.y0 && rect.y1 <= height, "viewport empty or taller than the screen");
  m_Viewport = rect;
  const int x = int(rect.x0), y = int(rect.y0), w = int(rect.x1 - rect.x0), h = int(rect.y1 - rect.y0);
  if (m_pPostFilter) m_pPostFilter->SetRect(x, y, w, h);
  if (m_pSurface) m_pSurface->SetRect(x, y, w, h);
}

bool ZRenderViewBase::AddCamera(ZCAMERA* camera) {
  VQ_ASSERT_MSG(camera && camera->IsKindOf<ZCAMERA>(), "a view's camera must be a camera");
  if (m_iCameraCount >= kMaxCameras) {
    Log("view %d: a camera past the %d a view draws is left out", m_iKey, kMaxCameras);
    return false;
  }
  // Keys are negated order values, kept decreasing. With orders 1 and 5 stored as -1 and -5, a
  // camera of order 3 stops before -5 and goes to slot 1, while another of order 5 passes its
  // equal and goes to slot 2.
  const std::int32_t key = -camera->m_lLodValue;
  int at = 0;
  while (at < m_iCameraCount && m_CameraKeys[at] >= key) ++at;
  // Shifts from the end down so that no slot is overwritten before it has been copied.
  for (int i = m_iCameraCount; i > at; --i) {
    m_Cameras[i] = m_Cameras[i - 1];
    m_CameraKeys[i] = m_CameraKeys[i - 1];
  }
  m_Cameras[at] = camera;
  m_CameraKeys[at] = key;
  ++m_iCameraCount;
  return true;
}

// Returns the position the camera had; later cameras move down by one, so positions held by a
// caller change. The camera itself is not deleted here.
int ZRenderViewBase::RemoveCamera(ZCAMERA* camera) {
  if (m_pDraw) m_pDraw->ClearReleased();
  int at = 0;
  while (at < m_iCameraCount && m_Cameras[at] != camera) ++at;
  VQ_ASSERT_MSG(at < m_iCameraCount, "camera removed from a view it is not in");
  for (int i = at + 1; i < m_iCameraCount; ++i) {
    m_Cameras[i - 1] = m_Cameras[i];
    m_CameraKeys[i - 1] = m_CameraKeys[i];
  }
  --m_iCameraCount;
  m_Cameras[m_iCameraCount] = nullptr;
  return at;
}

ZCAMERA* ZRenderViewBase::GetCamera(int position) const {
  return position >= 0 && position < m_iCameraCount ? m_Cameras[position] : nullptr;
}

ZDrawSurface* ZRenderViewBase::MakeDrawSurface(bool onScreen) { return ZNEW ZDrawSurface(onScreen); }

ZDrawSurface* ZRenderViewBase::CreateDrawSurface(bool onScreen) {
  VQ_ASSERT_MSG(m_pSurface == nullptr, "a view has one draw surface");
  // Set before the surface is made, so an override of the maker can already read it. It does not
  // decide ownership: the destructor deletes an on-screen surface too.
  if (!onScreen) m_bOwnSurface = true;
  m_pSurface = MakeDrawSurface(onScreen);
  return m_pSurface;
}

// Adds four of the view's counters to their slots in the totals, then zeroes all of them, so a
// second call without drawing in between adds nothing.
void ZRenderViewBase::AccumulateStats(ZRenderViewStats& stats) {
  stats.counters[0] += m_Counters[0];
  stats.counters[4] += m_Counters[3];
  stats.counters[5] += m_Counters[4];
  stats.counters[15] += m_Counters[8];
  for (std::uint32_t& counter : m_Counters) counter = 0;
  if (m_iCameraCount == 0) return;
  ZVec3 position;
  m_Cameras[0]->GetWorldPosition(position);
  // A position of exactly 0, 0, 0 counts as not set and leaves the position already in the
  // statistics, perhaps from another view.
  if (position.x == 0.0f && position.y == 0.0f && position.z == 0.0f) return;
  stats.cameraPosition[0] = position.x;
  stats.cameraPosition[1] = position.y;
  stats.cameraPosition[2] = position.z;
}

bool ZRenderViewBase::HasCamera(const ZBaseGeom* cameraRecord) const {
  if (!cameraRecord) return false;
  const ZGEOM* geom = cameraRecord->GetGeom();
  for (int i = 0; i < m_iCameraCount; ++i)
    if (m_Cameras[i] == geom) return true;
  return false;
}

bool ZRenderViewBase::UsesCamera(std::uint32_t cameraRef) const {
  for (int i = 0; i < m_iCameraCount; ++i)
    if (GetRefFromGeom(m_Cameras[i]) == cameraRef) return true;
  return false;
}

void ZRenderViewBase::ReleasePostFilterObjects() {
  if (m_pPostFilter) m_pPostFilter->ReleaseDeviceObjects();
}

void ZRenderViewBase::RestorePostFilterObjects() {
  if (m_pPostFilter) m_pPostFilter->RestoreDeviceObjects();
}

// Null has two meanings here: the camera is not in this view, or the view has no filter.
ZPostFilter* ZRenderViewBase::GetPostFilterForCamera(const ZBaseGeom* cameraRecord) const {
  return HasCamera(cameraRecord) ? m_pPostFilter : nullptr;
}

}  // namespace vq
