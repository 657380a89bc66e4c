// What a control asks of its window manager: focus, broadcasts, listeners, the pointer and the
// manager's camera. A control outside a window manager has none of these: focus, broadcasts
// and listeners do nothing, the pointer is at (0, 0) and there is no camera.
#include "engine/drawing/renderer/ZRender.h"
#include "engine/zwindows/controls/ZCONTROL.h"
#include "engine/zwindows/manager/ZWindowEvent.h"

namespace vq {

void ZCONTROL::TakeFocus() {}

void ZCONTROL::ReleaseFocus(bool moveNext) { (void)moveNext; }

void ZCONTROL::Broadcast(std::uint32_t kind, std::uint32_t data1, std::uint32_t data2) {
  (void)kind, (void)data1, (void)data2;
}

bool ZCONTROL::SendEventTo(ZGEOM* target, std::uint32_t kind, std::uint32_t data1, std::uint32_t data2) {
  ZWindowEvent event;
  event.target = GetRefFromGeom(target);
  event.kind = kind;
  event.data1 = data1;
  event.data2 = data2;
  return SendWindowEvent(target, event);
}

void ZCONTROL::Listen(std::uint32_t mask, std::int32_t key, float priority, bool keyFilter) {
  (void)mask, (void)key, (void)priority, (void)keyFilter;
}

void ZCONTROL::StopListening(std::uint32_t mask, std::int32_t key) { (void)mask, (void)key; }

bool ZCONTROL::IsFocus(const ZGEOM* geom) {
  (void)geom;
  return false;
}

bool ZCONTROL::PointerPosition(float& x, float& y) {
  x = y = 0.0f;
  return false;
}

ZCAMERA* ZCONTROL::GetWindowCamera() { return nullptr; }

void ZCONTROL::SetPickCamera(ZCAMERA* camera, bool on) { (void)camera, (void)on; }

bool ZCONTROL::GetScreenSize(float& width, float& height) {
  const ZRender* render = GetCurrentRender();
  width = render ? float(render->GetScreenWidth()) : 0.0f;
  height = render ? float(render->GetScreenHeight()) : 0.0f;
  return width > 0.0f && height > 0.0f;
}

float ZCONTROL::GetWidthScale() { return 1.0f; }

}  // namespace vq
