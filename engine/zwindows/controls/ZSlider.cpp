/*
 * Keeps a fraction of the track as the slider's value and converts it to a whole number or a thumb
 * position on demand. Arrow keys and drags both go through Step, which clamps the fraction and
 * calls UpdateThumb; that moves the thumb and broadcasts the value. SetValue joins the same path
 * at UpdateThumb. OnInitStage0 has to find the thumb first, since without one UpdateThumb neither
 * moves nor reports anything.
 */
#include "engine/zwindows/controls/ZSlider.h"

#include <cmath>
#include <iterator>

#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/zwindows/controls/ZBUTTON.h"
#include "engine/zwindows/controls/ZControlMath.h"
#include "engine/zwindows/controls/ZControlProperties.h"
#include "engine/zwindows/text/ZCHAROBJ.h"
#include "engine/zwindows/windows/ZCUSTOMFRAME.h"

namespace vq {

namespace geomclass {
ZGeomClassEntry ZSlider(::vq::ZSlider::kClassConstant,
                        ZGeomClassInfo("ZSlider", sizeof(::vq::ZSlider), "ZCONTROL", ::vq::ZSlider::kClassConstant),
                        &CreateGeomOfClass<::vq::ZSlider>);
}  // namespace geomclass

ZGeomClassEntry& ZSlider::StaticClassEntry() { return geomclass::ZSlider; }

namespace {

constexpr std::int32_t kKeyLeft = 125;
constexpr std::int32_t kKeyRight = 126;
constexpr std::uint32_t kArrowMask = 12;  // key down and action key events

void TrackPixelsField(const RTP::cProperty& p, ISerializerStream* stream, ZSerializableBase* object) {
  auto* slider = static_cast<ZSlider*>(static_cast<ZSerializable*>(object));
  std::int32_t pixels = controlmath::SliderTrackPixels(slider->m_fTrack);
  // When BeginField finds no field to read, pixels still holds the length derived from the current
  // track, so the assignment below stores a defined value.
  if (stream->BeginField(stream->GetKeyId(p.name), kFieldInt)) stream->SerializeInt(pixels);
  stream->EndField(kFieldInt);
  if (!stream->IsWriting()) slider->m_fTrack = float(pixels);
}

// The labels as a list of geom references.
void LabelsField(const RTP::cProperty& p, ISerializerStream* stream, ZSerializableBase* object) {
  auto* slider = static_cast<ZSlider*>(static_cast<ZSerializable*>(object));
  stream->SerializeRefList(stream->GetKeyId(p.name), slider->m_Labels);
}

}  // namespace

const RTP::cDescriptor* ZSlider::GetPropertyDescriptor() const {
  using namespace controlprops;
  // Rows with offset 0 have functions that reach the members through the object itself; the others
  // hand the generic field functions a member offset. The tables are static because the returned
  // descriptor points into them.
  static const RTP::cProperty kProperties[] = {
      {"m_nMin", kBoth, OffsetOf(&ZSlider::m_nMin), &IntField<std::int32_t>, &IntField<std::int32_t>},
      {"m_nMax", kBoth, OffsetOf(&ZSlider::m_nMax), &IntField<std::int32_t>, &IntField<std::int32_t>},
      {"m_nSteps", kBoth, OffsetOf(&ZSlider::m_nSteps), &IntField<std::int32_t>, &IntField<std::int32_t>},
      {"m_fBase", kScene, OffsetOf(&ZSlider::m_fBase), &FloatField, &FloatField},
      {"m_fStep", kSave, OffsetOf(&ZSlider::m_fStep), &FloatField, &FloatField},
      {"m_fValue", kSave, OffsetOf(&ZSlider::m_fValue), &FloatField, &FloatField},
      {"m_fTrack", kSave, OffsetOf(&ZSlider::m_fTrack), &FloatField, &FloatField},
      {"m_Thumb", kBoth, OffsetOf(&ZSlider::m_Thumb), &IntField<ZGEOMREF>, &IntField<ZGEOMREF>},
      {"m_Track", kSave, OffsetOf(&ZSlider::m_Track), &IntField<ZGEOMREF>, &IntField<ZGEOMREF>},
      {"m_Labels", kBoth, 0, &LabelsField, &LabelsField},
      {"m_fDragOrigin", kSave, OffsetOf(&ZSlider::m_fDragOrigin), &FloatField, &FloatField},
      {"TrackLength", kScene, 0, &TrackPixelsField, &TrackPixelsField},
  };
  static const RTP::cDescriptor kDescriptor{ZCONTROL::GetPropertyDescriptor(), kProperties,
                                            int(std::size(kProperties))};
  return &kDescriptor;
}

void ZSlider::OnInitStage0() {
  ZCONTROL::OnInitStage0();
  // A stored reference that still leads to a geom wins over the search; a stale one is cleared, so
  // a slider without a child button ends with thumb 0.
  if (!GetGeomFromRef(m_Thumb)) {
    m_Thumb = 0;
    for (ZBaseGeom* c = GetFirstChild(); c; c = c->GetNextSibling()) {
      ZGEOM* geom = c->GetGeom();
      if (geom && geom->IsKindOf<ZBUTTON>()) {
        m_Thumb = GetRefFromGeom(geom);
        break;
      }
    }
  }
  FitTrack();
  if (m_Thumb) Listen(0x200000, std::int32_t(m_Thumb), kControlListenPriority, true);
  // Derives m_fStep anew from the step count, which is the property that both scenes and saves
  // carry.
  SetSteps(m_nSteps);
  // Zeroed before the thumb is placed, so the thumb starts at the track's beginning, and silently.
  m_fValue = 0.0f;
  UpdateThumb(false);
}

void ZSlider::FitTrack() {
  // Cleared first so that a slider whose track frame is gone does not keep the old reference.
  m_Track = 0;
  ZCUSTOMFRAME* track = nullptr;
  for (ZBaseGeom* c = GetFirstChild(); c && !track; c = c->GetNextSibling()) {
    ZGEOM* geom = c->GetGeom();
    if (geom && geom->IsKindOf<ZCUSTOMFRAME>() && static_cast<ZCUSTOMFRAME*>(geom)->m_nStateMask == kWinStateIndependent)
      track = static_cast<ZCUSTOMFRAME*>(geom);
  }
  if (!track) return;
  m_Track = GetRefFromGeom(track);
  std::int32_t width = 0, height = 0;
  // Read back just for the height, which SetOuterSize needs along with the new width.
  track->GetOuterSize(width, height);
  track->SetOuterSize(controlmath::SliderTrackPixels(m_fTrack), height);
}

void ZSlider::CopyFrom(ZGEOM* other) {
  ZCONTROL::CopyFrom(other);
  if (other && other->IsKindOf<ZSlider>()) SetSteps(static_cast<ZSlider*>(other)->m_nSteps);
}

void ZSlider::SetState(std::uint32_t state) {
  ZCONTROL::SetState(state);
  for (ZBaseGeom* c = GetFirstChild(); c; c = c->GetNextSibling())
    if (ZCONTROL* child = AsControl(c->GetGeom())) child->SetState(state);
}

bool ZSlider::Navigate(std::int32_t code) {
  if (code == kKeyLeft) {
    // The key counts as handled even at the end of the track, where the clamp leaves the value as
    // it was.
    Step(-m_fStep);
    return true;
  }
  if (code == kKeyRight) {
    Step(m_fStep);
    return true;
  }
  return ZCONTROL::Navigate(code);
}

void ZSlider::ListenToArrows(bool on) {
  for (std::int32_t key : {kKeyLeft, kKeyRight}) {
    if (on)
      Listen(kArrowMask, key, kControlListenPriority, true);
    else
      StopListening(kArrowMask, key);
  }
}

bool ZSlider::OnStateEvent(std::uint32_t data1, std::uint32_t data2) {
  if (data1 == 0 || data1 != m_Thumb) return false;
  // The arrows are released in the normal state alone, so going from pressed to focused keeps them
  // working.
  if (data2 == kControlNormal) {
    ListenToArrows(false);
    // The flag is set by each press, whether or not the value moves, so one closing broadcast
    // follows when the thumb returns to normal. Clearing it first keeps later normal states quiet.
    if (m_bChangedWhilePressed) {
      m_bChangedWhilePressed = 0;
      Broadcast(0x10000, GetRefFromGeom(this), std::uint32_t(GetValue()));
    }
  }
  if (data2 == kControlPressed) {
    float y = 0.0f;
    // Only the x coordinate matters for the horizontal track; y is a throwaway output.
    PointerPosition(m_fDragOrigin, y);
    m_bChangedWhilePressed = 1;
  }
  if (data2 == kControlPressed || data2 == kControlFocused) ListenToArrows(true);
  return false;
}

bool ZSlider::OnDrag(float x, float y) {
  (void)y;
  ZGEOM* thumb = GetGeomFromRef(m_Thumb);
  // The track length is a divisor below, so zero or less ends the drag here.
  if (!thumb || !IsFocus(thumb) || m_fTrack <= 0.0f) return false;
  const float before = m_fValue;
  Step((x - m_fDragOrigin) / m_fTrack);
  // The origin advances by the distance the value really used, not by the pointer's whole move.
  // With track 200, value 0.9 and origin 300, a pointer at 340 asks for 0.2 but the clamp allows
  // 0.1, so the origin becomes 320. The value falls again once the pointer comes back below 320,
  // which keeps thumb and pointer together.
  m_fDragOrigin += (m_fValue - before) * m_fTrack;
  return false;
}

void ZSlider::SetRange(std::int32_t min, std::int32_t max) {
  m_nMin = min;
  m_nMax = max;
  // The fraction itself is kept, so the same thumb position now stands for a value of the new
  // range.
  SetSteps(controlmath::SliderSteps(min, max));
  UpdateThumb(false);
}

void ZSlider::SetSteps(std::int32_t n) {
  m_nSteps = n;
  m_fStep = controlmath::SliderStep(n);
}

std::int32_t ZSlider::GetValue() const { return controlmath::SliderValue(m_nMin, m_nMax, m_fValue); }

bool ZSlider::SetValue(std::int32_t value, bool notify) {
  // SliderFraction writes the new fraction straight into m_fValue when the value is in range.
  if (!controlmath::SliderFraction(value, m_nMin, m_nMax, m_fValue)) return false;
  UpdateThumb(notify);
  return true;
}

void ZSlider::Step(float delta) {
  if (delta == 0.0f) return;
  m_fValue = controlmath::ClampFraction(m_fValue + delta);
  UpdateThumb(true);
}

void ZSlider::UpdateThumb(bool notify) {
  ZGEOM* thumb = GetGeomFromRef(m_Thumb);
  if (!thumb) return;
  const std::int32_t x = controlmath::SliderThumbX(m_fTrack, m_fBase, m_fValue);
  ZVec3 position;
  thumb->m_pBaseGeom->GetPosition(position);
  // Compared in whole pixels, so a change too small to move the thumb neither repositions it nor
  // broadcasts. With track 100 and base 0, fractions 0.500 and 0.504 both give x 50. A true result
  // from SetValue therefore does not imply an event.
  if (float(x) == position.x) return;
  position.x = float(x);
  thumb->SetPosition(position);
  if (notify) Broadcast(0x10000, GetRefFromGeom(this), std::uint32_t(GetValue()));
}

void ZSlider::SetLabels(const char* text) {
  if (!text) return;
  RefCursor cursor;
  m_Labels.BeginIteration(cursor);
  while (RefWord* element = m_Labels.NextElement(cursor)) {
    ZGEOM* geom = GetGeomFromRef(ZGEOMREF(element[0]));
    if (!geom || !geom->IsKindOf<ZCHAROBJ>()) {
      // Erasing goes through the iteration's own cursor, and the loop carries on from it, so stale
      // references are weeded out during the same pass.
      m_Labels.EraseAt(cursor);
      continue;
    }
    auto* label = static_cast<ZCHAROBJ*>(geom);
    // The prefix separates ready text from a key: "%75" shows 75, while text without it is looked
    // up.
    if (text[0] == '%')
      label->SetText(text + 1);
    else
      label->SetTextById("", text);
  }
}

bool ZSlider::AddLabel(ZGEOM* text) {
  if (!text || !text->IsKindOf<ZCHAROBJ>()) return false;
  const ZGEOMREF ref = GetRefFromGeom(text);
  // A zero reference means no object and could not be resolved later, so it is refused. A label
  // already listed still returns true.
  if (!ref) return false;
  if (!m_Labels.Contains(RefWord(ref))) m_Labels.Add(RefWord(ref));
  return true;
}

void ZSlider::ClearLabels() { m_Labels.Clear(); }

}  // namespace vq
