/*
 * Runs a renderer's frames and keeps its cameras and views in step. Cameras go into a sorted list
 * of references, and also into a view once the draw object is initialised; StartViews initialises
 * it and attaches the cameras listed earlier. RenderFrame then clears the pass counters, lets
 * BeginFrame release invalidated entries, draws this renderer's views and presents. Renderers form
 * a doubly linked stack, and GetCurrentRender and GetRenderDraw answer from its top.
 */
#include "engine/drawing/renderer/ZRender.h"

#include <cstdlib>

#include "common/basic/ZAssert.h"
#include "engine/drawing/draw/IDraw.h"
#include "engine/drawing/draw/ZRenderDraw.h"
#include "engine/drawing/entry/ZRenderEntryTable.h"
#include "engine/geomsbase/buffers/ZGeomBuffer.h"
#include "engine/drawing/lighting/ZStaticShadowSampling.h"
#include "engine/enginedata/database/ZEngineDataBase.h"
#include "engine/drawing/module/ZRenderBaseDll.h"
#include "engine/geomsbase/geoms/ZGEOM.h"
#include "engine/geomsbase/kinds/ZCAMERA.h"
#include "engine/geomsextend/animation/database/ZAnimDataBase.h"
#include "engine/geomsextend/animation/tracks/ZAnimBlockCache.h"
#include "engine/system/interface/ZSysInterface.h"
#include "engine/system/modules/ZRenderCameras.h"

namespace vq {

namespace {

// One row of thresholds per "LevelOfDetail" setting.
constexpr float kLodThresholds[5][8] = {
    {0.5f, 1, 2, 4, 8, 16, 32, 128},
    {3, 6, 12, 24, 48, 96, 192, 384},
    {6, 12, 24, 48, 96, 192, 384, 384},
    {100000, 100000, 100000, 100000, 100000, 100000, 100000, 100000},
    {3, 8, 12, 24, 48, 96, 192, 384},
};

// The object row: "LevelOfDetail" 1 or 2; anything else (missing, 0, above 2, not a number,
// negative) gives row 1.
int ObjectLodRow() {
  const char* text = nullptr;
  if (!g_pSys || !g_pSys->GetVariable("LevelOfDetail", &text) || !text) return 1;
  // Text such as "2x" also selects row 2, because strtol stops at the first character that is not
  // a digit.
  const long row = std::strtol(text, nullptr, 10);
  return row == 2 ? 2 : 1;
}

// The screen size of a renderer as the view a camera takes its viewport from.
class ScreenView final : public ZRenderView {
 public:
  explicit ScreenView(const ZRender& render) : m_Render(render) {}
  bool UsesCamera(std::uint32_t) const override { return false; }
  void SetLodValue(std::int32_t) override {}
  float GetWidth() const override { return float(m_Render.GetScreenWidth()); }
  float GetHeight() const override { return float(m_Render.GetScreenHeight()); }

 private:
  const ZRender& m_Render;
};

std::uint32_t RefOf(ZCAMERA* camera) { return GetRefFromGeom(camera); }

}  // namespace

// Without a system interface the renderer joins no stack, but both tables are still built;
// ObjectLodRow then gives row 1.
ZRender::ZRender() {
  if (g_pSys) {
    m_pBelow = g_pSys->m_pRenderTop;
    if (m_pBelow) m_pBelow->m_pAbove = this;
    g_pSys->m_pRenderTop = this;
  }
  BuildLodTable(m_ObjectLod, ObjectLodRow(), 7);
  // "DisableCharacterLOD" selects nothing: characters always take row 2.
  BuildLodTable(m_CharacterLod, 2, 6);
}

// Works from any place in the stack: with A, B, C from bottom to top, deleting B links C to A and
// leaves m_pRenderTop at C. The draw object is shut down but not deleted here, so it must still
// exist; a derived class that destroys it earlier has to call SetDraw(nullptr) first.
ZRender::~ZRender() {
  if (m_pAbove)
    m_pAbove->m_pBelow = m_pBelow;
  else if (g_pSys && g_pSys->m_pRenderTop == this)
    g_pSys->m_pRenderTop = m_pBelow;
  if (m_pBelow) m_pBelow->m_pAbove = m_pAbove;
  m_pAbove = m_pBelow = nullptr;
  if (m_pDraw) m_pDraw->Shutdown();
}

// The draw object can hold views of several renderers, so only this one's are destroyed. With
// m_bActive false, RenderFrame returns at once.
void ZRender::Stop() {
  if (m_pDraw) m_pDraw->DestroyViewsOfRenderer(this);
  m_bActive = false;
}

bool ZRender::BeginFrame() {
  if (g_pSys) ++g_pSys->m_lRenderFrameCount;
  if (m_pDraw && m_pDraw->IsClean()) m_pDraw->ReleaseAllEntries();
  return true;
}

void ZRender::InvalidateEntries() {
  if (m_pDraw) m_pDraw->ClearDirty();
}

// With row 2 and maximum 6, entry 5 (x = 6) gets level 0, entry 6 (x = 7) gets level 1, and entry
// 255 (x = 256) gets level 6, since 384 is the first threshold that reaches it. An x above the
// whole row, such as 256 in row 0, gets `maximum`.
void ZRender::BuildLodTable(std::uint8_t* table, int row, int maximum) {
  VQ_ASSERT(row >= 0 && row < 5);
  for (int k = 0; k < 256; ++k) {
    const float x = float(k + 1);
    int level = maximum;
    for (int i = 0; i < 8; ++i) {
      if (x <= kLodThresholds[row][i]) {
        level = i;
        break;
      }
    }
    table[k] = std::uint8_t(level > maximum ? maximum : level);
  }
}

// Starts over from a shut-down draw object, so the view is rebuilt from m_Cameras. That list is
// given no view keys, so its cameras go to view 0: the first one creates the view and the later
// ones find it. References whose geom is gone are skipped.
void ZRender::StartViews() {
  StopViews();
  if (m_pDraw && !m_pDraw->IsInitialised()) m_pDraw->Init();
  if (m_pDraw && !FindView(0)) {
    RefCursor cursor;
    m_Cameras.BeginIteration(cursor);
    while (RefWord* element = m_Cameras.NextElement(cursor)) {
      ZGEOM* geom = GetGeomFromRef(*element);
      if (geom && geom->IsKindOf<ZCAMERA>()) AttachCameraToView(static_cast<ZCAMERA*>(geom), 0);
    }
  }
  // Stays 0 when there is no engine database. The limit is set on every start, so the last scene's
  // value does not carry over.
  float limit = 0.0f;
  if (auto* database = g_pSys ? dynamic_cast<ZEngineDataBase*>(g_pSys->GetEngineDataBase()) : nullptr)
    database->GetCom().GetFloatKind("StaticShadowSampleHeightLimit", &limit);
  SetStaticShadowHeightLimit(limit);
}

void ZRender::StopViews() {
  if (m_pDraw) m_pDraw->Shutdown();
}

void ZRender::ReleaseEntries() {
  if (m_pDraw) m_pDraw->ReleaseAllEntries();
}

IView* ZRender::CreateView(int key, bool onScreen) { return m_pDraw ? m_pDraw->CreateView(this, key, onScreen) : nullptr; }
IView* ZRender::FindView(int key) const { return m_pDraw ? m_pDraw->FindView(key) : nullptr; }
IView* ZRender::GetView(int index) const { return m_pDraw ? m_pDraw->GetView(index) : nullptr; }
bool ZRender::DestroyView(IView* view) { return m_pDraw && m_pDraw->DestroyView(view); }

void ZRender::AttachCameraToView(ZCAMERA* camera, int key) {
  if (IView* view = FindView(key)) {
    view->AddCamera(camera);
    return;
  }
  // A key no view has makes a new on-screen view, always of key 0.
  IView* view = CreateView(0, true);
  if (!view) return;
  view->UpdatePostFilterState();
  // The size comes from the renderer on top of the stack, which need not be this one; this one's
  // own size serves only when the top is no ZRender.
  ZRender* current = GetCurrentRender();
  const ZRender& sized = current ? *current : *this;
  // A renderer that has no screen yet leaves the view at its made size.
  if (sized.GetScreenWidth() > 0 && sized.GetScreenHeight() > 0)
    view->SetViewport({0, 0, std::uint32_t(sized.GetScreenWidth()), std::uint32_t(sized.GetScreenHeight())});
  view->AddCamera(camera);
}

void ZRender::AddCamera(ZCAMERA* camera, int viewKey, float priority) {
  if (!camera) return;
  // Truncates toward zero, so 2.7 is stored as 2. The list below sorts by the float itself, so
  // cameras of 2.3 and 2.7 still keep their order there.
  camera->m_lRenderPriority = std::int32_t(priority);
  const std::uint32_t ref = RefOf(camera);
  if (m_Cameras.FindElement(ref)) return;
  m_Cameras.InsertSorted(ref, priority, LINKSORTREFTAB::kInsertAnywhere);
  // Listed for the scene's own camera switches: a cut sequence switches the listed cameras off
  // while its camera shows, and on again after.
  GetRenderCameras().AddCamera(ref, viewKey, std::int32_t(priority));
  SetupCamera(camera);
  // Before the draw object is initialised the camera is only listed; StartViews attaches it later.
  if (m_pDraw && m_pDraw->IsInitialised()) AttachCameraToView(camera, viewKey);
}

void ZRender::AddCamera(std::uint32_t cameraRef) {
  ZGEOM* geom = GetGeomFromRef(cameraRef);
  if (geom && geom->IsKindOf<ZCAMERA>()) AddCamera(static_cast<ZCAMERA*>(geom), 0, 0.0f);
}

void ZRender::ClearCameras() {
  ZRenderCameras& listed = GetRenderCameras();
  // A copy, because RemoveCamera changes the list being walked. That list serves the whole
  // process, so only the cameras this renderer holds are taken out.
  const std::vector<ZRenderCameraEntry> entries = listed.GetCameraList();
  for (const ZRenderCameraEntry& e : entries)
    if (m_Cameras.FindElement(e.camera)) listed.RemoveCamera(e.camera, e.view);
  m_Cameras.Clear();
}

void ZRender::SetupCamera(ZCAMERA* camera) {
  ScreenView screen(*this);
  camera->SetViewportFromView(screen);
}

// Pruning comes first, so an index counts live cameras only: with A, a deleted camera and C in the
// list, index 1 gives C. The index of a camera can therefore shift between calls.
std::uint32_t ZRender::GetCamera(int index) {
  RefCursor cursor;
  m_Cameras.BeginIteration(cursor);
  while (RefWord* element = m_Cameras.NextElement(cursor)) {
    if (!GetGeomFromRef(*element)) m_Cameras.EraseAt(cursor);
  }
  if (index < 0) return 0;
  return m_Cameras.GetAtInList(index);
}

void ZRender::RemoveCamera(ZCAMERA* camera, int viewKey) {
  if (!camera || !m_Cameras.Remove(RefOf(camera))) return;
  GetRenderCameras().RemoveCamera(RefOf(camera), viewKey);
  if (IView* view = FindView(viewKey)) view->RemoveCamera(camera);
}

bool ZRender::HasCamera(ZCAMERA* camera) { return camera && m_Cameras.FindElement(RefOf(camera)) != nullptr; }

void ZRender::SetCameraPriority(ZCAMERA* camera, float priority) {
  if (!camera) return;
  if (RefWord* element = m_Cameras.FindElement(RefOf(camera))) m_Cameras.Resort(element, priority);
}

void ZRender::RemoveSubtitleCamera() {
  VQ_ASSERT_MSG(m_iSubtitleCameras > 0, "a subtitle camera removed that was never added");
  --m_iSubtitleCameras;
}

// Does nothing until the engine has started, the renderer is active and the render module has its
// prim data. The pass counters are cleared before drawing, so they can be read after the frame;
// the frame counters are cleared last, so counts made between two frames belong to the later one.
void ZRender::RenderFrame() {
  if (!g_pSys || !g_pSys->m_bEngineStarted || !m_bActive) return;
  const ZRenderBaseDll* module = ZRenderBaseDll::Current();
  if (!module || !module->HasPrimData()) return;
  for (std::uint32_t& counter : m_PassCounters) counter = 0;
  if (BeginFrame()) {
    RenderViews();
    ZAnimDataBase* animations = ZAnimDataBase::Current();
    if (ZAnimBlockCache* cache = animations ? animations->GetBlockCache() : nullptr) cache->Sweep();
    // Each DebugPrint moved the line on by one: after three prints it is 13, which is kept here
    // before the count returns to 10.
    m_iLastDebugLine = m_iDebugLine;
    m_iDebugLine = kFirstDebugLine;
    EndFrame();
    if (!m_bExternalPresentation) Present();
  } else {
    // A frame that could not begin still presents: that is where a lost device recovers.
    Present();
  }
  for (std::uint32_t& counter : m_FrameCounters) counter = 0;
}

// Needs a draw object; RenderViews checks for one first. The HasCamera test keeps a camera from
// being added again every frame, because nothing here takes it out.
void ZRender::AttachListedCameras() {
  const ZRenderCameras& cameras = GetRenderCameras();
  for (int i = 0; i < m_pDraw->GetViewCount(); ++i) {
    IView* view = m_pDraw->GetView(i);
    if (view->GetRenderer() != this) continue;
    ZGEOM* geom = GetGeomFromRef(cameras.GetAttachedCamera(view->GetKey()));
    if (geom && geom->IsKindOf<ZCAMERA>() && !view->HasCamera(geom->GetBaseGeom()))
      view->AddCamera(static_cast<ZCAMERA*>(geom));
  }
}

void ZRender::RenderViews() {
  if (!m_pDraw) return;
  // Comes before PrepareFrame so that the frame is prepared and drawn with the cameras just
  // attached.
  AttachListedCameras();
  m_pDraw->PrepareFrame();
  m_pDraw->DrawFrame(this);
  m_pDraw->EndFrameHook();
}

void ZRender::SetViewScale(const float* scale) {
  // The negated comparisons refuse NaN as well. One bad value rejects the pair: (2, 0) leaves both
  // scales as they were.
  if (!scale || !(scale[0] > 0.0f) || !(scale[1] > 0.0f)) return;
  m_fViewScaleX = scale[0];
  m_fViewScaleY = scale[1];
}

void ZRender::DebugPrintAt(int column, int line, const char* format, va_list args) {
  (void)column, (void)line, (void)format, (void)args;
}

void ZRender::DebugPrint(const char* format, ...) {
  va_list args;
  va_start(args, format);
  DebugPrintAt(0, m_iDebugLine, format, args);
  va_end(args);
  ++m_iDebugLine;
}

void ZRender::RemoveEntryOfGeom(ZBaseGeom* record) {
  if (m_pDraw) m_pDraw->RemoveEntryOfGeom(record, true);
}
void ZRender::RemoveEntry(ZBaseGeom* record) {
  if (m_pDraw) m_pDraw->RemoveEntry(record);
}
void ZRender::RemoveEntry2(ZBaseGeom* record) {
  if (m_pDraw) m_pDraw->RemoveEntry2(record);
}

ZRender* GetCurrentRender() {
  // Every renderer on the stack is a ZRender once the renderer exists; tests may push plain
  // stack entries, which are not renderers.
  return g_pSys ? dynamic_cast<ZRender*>(g_pSys->m_pRenderTop) : nullptr;
}

// The result can still be null, when the current renderer has no draw object set.
IDraw* GetRenderDraw() {
  ZRender* render = GetCurrentRender();
  VQ_ASSERT_MSG(render != nullptr, "GetRenderDraw without a current renderer");
  return render->GetDraw();
}

}  // namespace vq

namespace vq {

// Entries without a record or a reference take no slot in `out`, so the result is the number of
// references written, not the number of entries. A draw object that is not a ZRenderDraw gives 0.
int ZRender::GetDrawnGeoms(std::uint32_t* out, int max) const {
  auto* draw = dynamic_cast<ZRenderDraw*>(m_pDraw);
  if (!draw || !out) return 0;
  const ZRenderEntryTable& table = draw->GetEntryTable();
  int n = 0;
  for (std::uint32_t i = 0; i < table.GetEntryCount() && n < max; ++i) {
    const ZBaseGeom* record = table.GetListedEntry(i)->GetBaseGeom();
    if (!record) continue;
    const ZGEOMREF ref = GetGeomBuffer().GetRefFromBaseGeom(record);
    if (ref) out[n++] = ref;
  }
  return n;
}

}  // namespace vq
