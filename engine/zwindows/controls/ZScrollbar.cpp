/*
 * Turns pointer drags on a thumb into an offset of 0 to m_nRange pixels and places the thumb by
 * it. OnInitStage1 measures the thumb and subscribes to its state changes. A press makes
 * OnStateEvent subscribe to drags, and OnDrag then feeds the pointer's moves to ScrollBy, which
 * ends in ApplyScroll. The axis has to be set before SetThumb, because the base is measured along
 * it.
 */
#include "engine/zwindows/controls/ZScrollbar.h"

#include <algorithm>

#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/zwindows/controls/ZControlMath.h"
#include "engine/zwindows/controls/ZControlProperties.h"

namespace vq {

namespace geomclass {
ZGeomClassEntry ZScrollbar(::vq::ZScrollbar::kClassConstant,
                           ZGeomClassInfo("ZScrollbar", sizeof(::vq::ZScrollbar), "ZCONTROL",
                                          ::vq::ZScrollbar::kClassConstant),
                           &CreateGeomOfClass<::vq::ZScrollbar>);
}  // namespace geomclass

ZGeomClassEntry& ZScrollbar::StaticClassEntry() { return geomclass::ZScrollbar; }

namespace {
constexpr std::uint32_t kDragMask = 2;

float Along(const ZVec3& v, std::uint32_t axis) { return axis == 0 ? v.x : v.y; }
}  // namespace

void ZScrollbar::OnInitStage1() {
  ZCONTROL::OnInitStage1();
  SetThumb(m_Thumb);
  ApplyScroll();
}

void ZScrollbar::CopyFrom(ZGEOM* other) {
  ZCONTROL::CopyFrom(other);
  if (!other || !other->IsKindOf<ZScrollbar>()) return;
  auto* source = static_cast<ZScrollbar*>(other);
  m_nAxis = source->m_nAxis;
  m_nReserved1 = source->m_nReserved1;
  m_nReserved2 = source->m_nReserved2;
  m_Thumb = source->m_Thumb;
  m_vDragOrigin = source->m_vDragOrigin;
  m_fOffset = source->m_fOffset;
  m_nRange = source->m_nRange;
  m_nBase = source->m_nBase;
  // A drag under way in the source is not carried over: copying the thumb reference subscribes to
  // nothing, and OnInitStage1 does that later.
  m_bDragging = 0;
}

void ZScrollbar::SetThumb(ZGEOMREF thumb) {
  m_Thumb = thumb;
  ZGEOM* geom = GetGeomFromRef(thumb);
  if (!geom) return;
  m_nBase = std::int32_t(Along(geom->m_pBaseGeom->m_vSize, m_nAxis));
  Listen(0x200000, std::int32_t(thumb), kControlListenPriority, true);
}

bool ZScrollbar::OnStateEvent(std::uint32_t data1, std::uint32_t data2) {
  if (data1 != m_Thumb || m_Thumb == 0) return false;
  PointerPosition(m_vDragOrigin.x, m_vDragOrigin.y);
  // Dropped on each state change of the thumb and taken again just for a press, so the drag
  // subscription ends with the press.
  StopListening(kDragMask, 0);
  m_bDragging = data2 == kControlPressed ? 1 : 0;
  if (m_bDragging) Listen(kDragMask, 0, 0.0f, true);
  return false;
}

bool ZScrollbar::OnDrag(float x, float y) {
  if (!m_bDragging) return ZCONTROL::OnDrag(x, y);
  const float start = Along(ScreenPosition(), m_nAxis);
  float pointer = m_nAxis == 0 ? x : y;
  // Clamping before the origin is stored makes overshoot count for nothing. With start 100, range
  // 200 and origin 150, a pointer at 400 counts as 300: delta 150, origin 300. Coming back to 320
  // still gives delta 0.
  pointer = std::clamp(pointer, start, start + float(std::max(m_nRange, 0)));
  float& origin = m_nAxis == 0 ? m_vDragOrigin.x : m_vDragOrigin.y;
  const float delta = pointer - origin;
  origin = pointer;
  ScrollBy(delta);
  Broadcast(0x80000, GetRefFromGeom(this), controlprops::BitsOfFloat(GetFraction()));
  return true;
}

void ZScrollbar::ScrollBy(float delta) {
  if (delta == 0.0f) return;
  m_fOffset = std::clamp(m_fOffset + delta, 0.0f, float(std::max(m_nRange, 0)));
  ApplyScroll();
}

void ZScrollbar::ApplyScroll() {
  ZGEOM* thumb = GetGeomFromRef(m_Thumb);
  if (!thumb) return;
  // The current position is read first so that the other coordinates survive. Offset 50 with base
  // 8 puts the thumb at 42.
  ZVec3 position;
  thumb->m_pBaseGeom->GetPosition(position);
  (m_nAxis == 0 ? position.x : position.y) = m_fOffset - float(m_nBase);
  thumb->SetPosition(position);
}

void ZScrollbar::SetFraction(float f) {
  m_fOffset = controlmath::ClampFraction(f) * float(m_nRange);
  ApplyScroll();
}

float ZScrollbar::GetFraction() const { return controlmath::ScrollFraction(m_fOffset, m_nRange); }

}  // namespace vq
