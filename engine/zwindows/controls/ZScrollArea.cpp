/*
 * Shows a scrolled view by moving a camera instead of the content. Showing the area clones the
 * window camera if it has none yet, fits the viewport to the area's screen rectangle and makes the
 * area the render root; Activate then registers the camera with the renderer and as a pick camera.
 * A drag of the scroll bar arrives in OnScrollEvent and goes through SetScroll to ApplyScroll,
 * which moves the camera and sets the bar. m_bActive records that the camera is registered, and
 * both geoms are held as references that are looked up again on use.
 */
#include "engine/zwindows/controls/ZScrollArea.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "common/basic/ZLog.h"
#include "engine/drawing/renderer/ZRender.h"
#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/geomsbase/groups/ZGROUP.h"
#include "engine/geomsbase/kinds/ZCAMERA.h"
#include "engine/zwindows/controls/ZControlMath.h"
#include "engine/zwindows/controls/ZControlProperties.h"
#include "engine/zwindows/controls/ZScrollbar.h"

namespace vq {

namespace geomclass {
ZGeomClassEntry ZScrollArea(::vq::ZScrollArea::kClassConstant,
                            ZGeomClassInfo("ZScrollArea", sizeof(::vq::ZScrollArea), "ZCONTROL",
                                           ::vq::ZScrollArea::kClassConstant),
                            &CreateGeomOfClass<::vq::ZScrollArea>);
}  // namespace geomclass

ZGeomClassEntry& ZScrollArea::StaticClassEntry() { return geomclass::ZScrollArea; }

// The view the area's camera draws into (the main view).
constexpr int kAreaViewKey = 0;

ZScrollArea::~ZScrollArea() {
  // The window manager may be going in the same teardown, so it is not asked: its pick cameras
  // are references that stop resolving once the camera is gone.
  ZCAMERA* camera = GetCamera();
  if (!camera) return;
  if (ZRender* render = m_bActive ? GetCurrentRender() : nullptr) render->RemoveCamera(camera, kAreaViewKey);
  DeleteGeom(camera);
}

ZScrollbar* ZScrollArea::GetScrollbar() const {
  ZGEOM* geom = GetGeomFromRef(m_Scrollbar);
  return geom && geom->IsKindOf<ZScrollbar>() ? static_cast<ZScrollbar*>(geom) : nullptr;
}

ZCAMERA* ZScrollArea::GetCamera() const {
  ZGEOM* geom = GetGeomFromRef(m_ViewCamera);
  return geom && geom->IsKindOf<ZCAMERA>() ? static_cast<ZCAMERA*>(geom) : nullptr;
}

void ZScrollArea::SetHidden(bool on) {
  if (on) {
    ReleaseFocus(true);
    m_nCtrlFlags &= ~kCtrlVisible;
    Deactivate();
  } else {
    m_nCtrlFlags |= kCtrlVisible;
    // An existing camera is set up again too, so showing the area refreshes a viewport left behind
    // by a move or a resize.
    if (GetCamera() || CreateCamera()) SetupCamera(GetCamera());
  }
  ZWINGROUP::SetHidden(true);
}

void ZScrollArea::OnInitStage0() {
  ZCONTROL::OnInitStage0();
  ZWINGROUP::SetHidden(true);
}

void ZScrollArea::OnInitStage1() {
  ZCONTROL::OnInitStage1();
  ZGEOM* stored = GetGeomFromRef(m_Scrollbar);
  if (stored && !stored->IsKindOf<ZScrollbar>()) {
    Log("Scroll area %s: its scroll bar %s is not a scroll bar", GetName(), stored->GetName());
    stored = nullptr;
  }
  SetScrollbar(static_cast<ZScrollbar*>(stored));
}

bool ZScrollArea::OnScrollEvent(std::uint32_t data1, std::uint32_t data2) {
  // An area without a scroll bar holds reference 0, so a data1 of 0 must be refused first or it
  // would match.
  if (data1 == 0 || data1 != m_Scrollbar) return false;
  const float fraction = controlprops::FloatOfBits(data2);
  // Content 500 and height 200 with fraction 0.5 give (500 - 200) x 0.5 = 150.
  SetScroll(controlmath::ScrollAreaScroll(fraction, GetContentHeight(), m_fHeight), true);
  return false;
}

void ZScrollArea::ApplyScroll(bool notify) {
  if (ZCAMERA* camera = GetCamera()) {
    ZVec3 position{0.0f, 0.0f, 0.0f};
    m_pBaseGeom->LocalToWorldPoint(position);
    ZMat3 rotation = m_pBaseGeom->m_mRotation;
    m_pBaseGeom->RotateToWorld(rotation);
    position.y += m_fScroll;
    camera->SetWorldTransform(rotation, position);
  }
  ZScrollbar* bar = GetScrollbar();
  const float content = GetContentHeight();
  if (notify && bar && content > m_fHeight) bar->SetFraction(controlmath::ScrollAreaFraction(m_fScroll, content, m_fHeight));
}

bool ZScrollArea::CreateCamera() {
  ZCAMERA* source = GetWindowCamera();
  ZGROUP* group = source ? source->m_pBaseGeom->GetParentGroup() : nullptr;
  if (!group) return false;
  const char* name = m_pBaseGeom->GetName();
  // A std::string must not be built from a null pointer, so a null or empty name gets the
  // placeholder.
  const std::string cameraName = std::string(name && *name ? name : "<NONAME>") + "_Camera";
  ZGEOM* clone = source->Clone(group, cameraName.c_str(), 0);
  if (!clone || !clone->IsKindOf<ZCAMERA>()) {
    if (clone) DeleteGeom(clone);
    Log("Scroll area %s: no camera could be made", GetName());
    return false;
  }
  m_ViewCamera = GetRefFromGeom(clone);
  return true;
}

void ZScrollArea::Activate() {
  ZCAMERA* camera = GetCamera();
  if (!camera) return;
  if (ZRender* render = GetCurrentRender()) render->AddCamera(camera, kAreaViewKey, float(m_nCameraPriority));
  SetPickCamera(camera, true);
  m_bActive = 1;
  ApplyScroll(true);
  UpdateScrollbarVisibility();
}

void ZScrollArea::Deactivate() {
  ZCAMERA* camera = GetCamera();
  if (!camera || !m_bActive) return;
  if (ZRender* render = GetCurrentRender()) render->RemoveCamera(camera, kAreaViewKey);
  SetPickCamera(camera, false);
  camera->Deactivate();
  m_bActive = 0;
}

void ZScrollArea::DeleteCamera() {
  // Must come first: Deactivate finds the camera through the reference, which no longer resolves
  // after the delete.
  Deactivate();
  if (ZCAMERA* camera = GetCamera()) DeleteGeom(camera);
  m_ViewCamera = 0;
}

void ZScrollArea::SetupCamera(ZCAMERA* camera) {
  if (!camera) return;
  // Activate below works on GetCamera(), so the reference is set first. A camera adopted here is
  // owned from then on and deleted with the area.
  if (!GetCamera()) m_ViewCamera = GetRefFromGeom(camera);
  float screenWidth = 0.0f, screenHeight = 0.0f;
  if (GetScreenSize(screenWidth, screenHeight)) {
    const ZVec3 position = ScreenPosition();
    const controlmath::ZViewportRect r = controlmath::ScrollAreaViewport(
        position.x, position.y, m_fWidth, m_fHeight, screenWidth, screenHeight, GetWidthScale());
    camera->SetViewRect(r.x, r.y, r.width, r.height);
  }
  camera->SetRenderRoot(GetRefFromGeom(this));
  camera->m_lCameraFlags |= kAreaCameraFlag;
  camera->Activate();
  Activate();
}

void ZScrollArea::UpdateScrollbarVisibility() {
  ZScrollbar* bar = GetScrollbar();
  if (!bar) return;
  bar->SetHidden(!controlmath::ScrollbarShown(GetContentHeight(), m_fHeight, GetCamera() != nullptr));
}

void ZScrollArea::SetScroll(float y, bool notify) {
  const float scroll = std::ceil(y);
  // Compares the rounded value: 10.2 and 10.9 both become 11, so the second call does nothing.
  // This also ends the exchange if the bar answers ApplyScroll with an event for the same scroll.
  if (scroll == m_fScroll) return;
  m_fScroll = scroll;
  ApplyScroll(notify);
}

// Only stores the size; a live viewport changes at the next SetupCamera. The minimum of 1 keeps
// the extent from being zero or negative.
void ZScrollArea::SetHeight(float pixels) { m_fHeight = std::max(pixels, 1.0f); }

void ZScrollArea::SetWidth(float pixels) { m_fWidth = std::max(pixels, 1.0f); }

void ZScrollArea::SetSize(float width, float height) {
  SetWidth(width);
  SetHeight(height);
}

void ZScrollArea::SetScrollbar(ZScrollbar* bar) {
  m_Scrollbar = GetRefFromGeom(bar);
  UpdateScrollbarVisibility();
}

float ZScrollArea::GetContentHeight() {
  // Each measurement realigns the group before its size is read. A half height of 100.3 then gives
  // 200.6, floored to 200.
  Realign();
  return std::floor(2.0f * m_pBaseGeom->m_vSize.y);
}

}  // namespace vq
