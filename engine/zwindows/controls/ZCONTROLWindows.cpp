// What a control asks of its window manager: focus, broadcasts, listeners, the pointer and the
// manager's camera. Each does nothing (or answers none) for a control outside a manager.
#include "engine/drawing/renderer/ZRender.h"
#include "engine/geomsbase/kinds/ZCAMERA.h"
#include "engine/zwindows/controls/ZCONTROL.h"
#include "engine/zwindows/manager/ZWINDOWS.h"

namespace vq {

void ZCONTROL::TakeFocus() {
  if (ZWINDOWS* manager = GetWindowManager()) manager->SetFocus(this);
}

void ZCONTROL::ReleaseFocus(bool moveNext) {
  // The manager gets this control along with the request, so it can tell whether the focus is
  // really here to give up.
  if (ZWINDOWS* manager = GetWindowManager()) manager->ReleaseFocus(this, moveNext);
}

void ZCONTROL::Broadcast(std::uint32_t kind, std::uint32_t data1, std::uint32_t data2) {
  // A null target makes this a broadcast to the listeners of the kind instead of an event for one
  // geom.
  if (ZWINDOWS* manager = GetWindowManager()) manager->SendEvent(kind, data1, data2, nullptr);
}

bool ZCONTROL::SendEventTo(ZGEOM* target, std::uint32_t kind, std::uint32_t data1, std::uint32_t data2) {
  ZWINDOWS* manager = GetWindowManager();
  // The target check matters: passing null on would turn a command meant for one parent into a
  // broadcast.
  return manager && target && manager->SendEvent(kind, data1, data2, target);
}

void ZCONTROL::Listen(std::uint32_t mask, std::int32_t key, float priority, bool keyFilter) {
  if (ZWINDOWS* manager = GetWindowManager()) manager->AddListener(mask, key, this, priority, keyFilter);
}

void ZCONTROL::StopListening(std::uint32_t mask, std::int32_t key) {
  // The listener is named by mask, key and this control, so pass the same mask and key that were
  // given to Listen.
  if (ZWINDOWS* manager = GetWindowManager()) manager->RemoveListener(mask, key, this);
}

bool ZCONTROL::IsFocus(const ZGEOM* geom) {
  ZWINDOWS* manager = GetWindowManager();
  // Without the check on geom, a null argument would match a manager that has no focus.
  return manager && geom && manager->GetFocus() == geom;
}

bool ZCONTROL::PointerPosition(float& x, float& y) {
  ZWINDOWS* manager = GetWindowManager();
  const ZVec2 position = manager ? manager->GetMousePos() : ZVec2{0.0f, 0.0f};
  // Both outputs are written even without a manager, so a caller that ignores the result still
  // reads 0, 0.
  x = position.x;
  y = position.y;
  return manager != nullptr;
}

ZCAMERA* ZCONTROL::GetWindowCamera() {
  ZWINDOWS* manager = GetWindowManager();
  return manager ? manager->GetCamera() : nullptr;
}

void ZCONTROL::SetPickCamera(ZCAMERA* camera, bool on) {
  ZWINDOWS* manager = GetWindowManager();
  if (!manager || !camera) return;
  // Cameras are added by pointer but removed by reference.
  if (on)
    manager->AddCamera(camera);
  else
    manager->RemoveCamera(GetRefFromGeom(camera));
}

bool ZCONTROL::GetScreenSize(float& width, float& height) {
  // Asks the current renderer, not the window manager, so it also answers for a control outside a
  // manager. A width or height of zero counts as no screen.
  const ZRender* render = GetCurrentRender();
  width = render ? float(render->GetScreenWidth()) : 0.0f;
  height = render ? float(render->GetScreenHeight()) : 0.0f;
  return width > 0.0f && height > 0.0f;
}

float ZCONTROL::GetWidthScale() {
  ZWINDOWS* manager = GetWindowManager();
  // 1 leaves widths unchanged when multiplied.
  return manager ? manager->m_fWidthScale : 1.0f;
}

}  // namespace vq
