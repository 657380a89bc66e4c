/*
 * Implements the state machine, focus walk and event dispatch that the window controls share.
 * Events enter through HandleInput, whose handlers change the state with SetState, move the focus,
 * or call Activate to send the command to the parent group. SetState broadcasts, stores and then
 * shows the state through the direct children. Initialisation runs in two stages: stage 0 records
 * the parent, and stage 1 gathers the states the children can show before it applies the stored
 * flags and state. Requests to the window manager go through helpers that allow for there being
 * none.
 */
#include "engine/zwindows/controls/ZCONTROL.h"

#include <iterator>

#include "common/basic/ZLog.h"
#include "engine/geomsbase/classes/ZGeomClassRegistry.h"
#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/serializerlib/ISerializerStream.h"
#include "engine/zwindows/controls/ZControlProperties.h"
#include "engine/zwindows/controls/ZFocusWalk.h"
#include "engine/zwindows/controls/ZMenuSounds.h"
#include "engine/zwindows/manager/ZWindowEvent.h"

namespace vq {

namespace geomclass {
ZGeomClassEntry ZCONTROL(::vq::ZCONTROL::kClassConstant,
                         ZGeomClassInfo("ZCONTROL", sizeof(::vq::ZCONTROL), "ZWINGROUP",
                                        ::vq::ZCONTROL::kClassConstant),
                         &CreateGeomOfClass<::vq::ZCONTROL>);
}  // namespace geomclass

ZGeomClassEntry& ZCONTROL::StaticClassEntry() { return geomclass::ZCONTROL; }

namespace {

constexpr std::int32_t kKeySelect = 127;

ZCONTROL* AsControlOf(ZSerializableBase* object) {
  // An unchecked downcast: it relies on these accessors being called only for objects whose class
  // is ZCONTROL or derives from it.
  return static_cast<ZCONTROL*>(static_cast<ZSerializable*>(object));
}

// The disabled and visible bits of m_nCtrlFlags as accessor properties.
template <std::uint32_t Bit>
void CtrlFlagField(const RTP::cProperty& p, ISerializerStream* stream, ZSerializableBase* object) {
  ZCONTROL* control = AsControlOf(object);
  // Holds the present bit, so a field absent while reading leaves the flag unchanged.
  std::int32_t on = (control->m_nCtrlFlags & Bit) != 0;
  if (stream->BeginField(stream->GetKeyId(p.name), kFieldInt)) stream->SerializeInt(on);
  stream->EndField(kFieldInt);
  // The same function serves as getter and setter, and writing must not touch the flag. Reading
  // changes only the flag; OnInitStage1 turns it into a state or visibility.
  if (stream->IsWriting()) return;
  if (on)
    control->m_nCtrlFlags |= Bit;
  else
    control->m_nCtrlFlags &= ~Bit;
}

// The text class is looked up by its constant: controls recolour texts without depending on
// the text layer.
constexpr std::int32_t kTextClassConstant = 0x20002D;

bool IsTextObject(ZGEOM* geom) {
  // Looked up once, at the first call. If the text class were not registered by then, the null
  // would stay for the whole run and no child would be recoloured.
  static const ZGeomClassEntry* text = FindGeomClass(GetGeomClassRegistry(), kTextClassConstant);
  return text && geom->IsKindOf(text);
}

}  // namespace

const RTP::cDescriptor* ZCONTROL::GetPropertyDescriptor() const {
  using namespace controlprops;
  // The links and colours are reached by byte steps of 4, so their elements must stay 4 bytes wide
  // and in this order. The colours do not follow the state bits: focused (8) comes before pressed
  // (2).
  static const RTP::cProperty kProperties[] = {
      {"m_ParentRef", kSave, OffsetOf(&ZCONTROL::m_ParentRef), &IntField<ZGEOMREF>, &IntField<ZGEOMREF>},
      {"m_nReserved", kSave, OffsetOf(&ZCONTROL::m_nReserved), &IntField<std::uint32_t>, &IntField<std::uint32_t>},
      {"m_nCommand", kBoth, OffsetOf(&ZCONTROL::m_nCommand), &IntField<std::int32_t>, &IntField<std::int32_t>},
      {"m_nCtrlFlags", kSave, OffsetOf(&ZCONTROL::m_nCtrlFlags), &IntField<std::uint32_t>, &IntField<std::uint32_t>},
      {"m_nState", kSave, OffsetOf(&ZCONTROL::m_nState), &IntField<std::uint32_t>, &IntField<std::uint32_t>},
      {"m_nStatesPresent", kSave, OffsetOf(&ZCONTROL::m_nStatesPresent), &IntField<std::uint32_t>,
       &IntField<std::uint32_t>},
      {"m_LinkLeft", kBoth, OffsetOf(&ZCONTROL::m_Links), &IntField<ZGEOMREF>, &IntField<ZGEOMREF>},
      {"m_LinkRight", kBoth, OffsetOf(&ZCONTROL::m_Links) + 4, &IntField<ZGEOMREF>, &IntField<ZGEOMREF>},
      {"m_LinkUp", kBoth, OffsetOf(&ZCONTROL::m_Links) + 8, &IntField<ZGEOMREF>, &IntField<ZGEOMREF>},
      {"m_LinkDown", kBoth, OffsetOf(&ZCONTROL::m_Links) + 12, &IntField<ZGEOMREF>, &IntField<ZGEOMREF>},
      {"m_bFocusable", kSave, OffsetOf(&ZCONTROL::m_bFocusable), &IntField<std::uint8_t>, &IntField<std::uint8_t>},
      {"m_bColorMode", kScene, OffsetOf(&ZCONTROL::m_bColorMode), &IntField<std::uint8_t>, &IntField<std::uint8_t>},
      {"m_ColorNormal", kScene, OffsetOf(&ZCONTROL::m_StateColors), &IntField<std::uint32_t>,
       &IntField<std::uint32_t>},
      {"m_ColorState4", kScene, OffsetOf(&ZCONTROL::m_StateColors) + 4, &IntField<std::uint32_t>,
       &IntField<std::uint32_t>},
      {"m_ColorFocused", kScene, OffsetOf(&ZCONTROL::m_StateColors) + 8, &IntField<std::uint32_t>,
       &IntField<std::uint32_t>},
      {"m_ColorPressed", kScene, OffsetOf(&ZCONTROL::m_StateColors) + 12, &IntField<std::uint32_t>,
       &IntField<std::uint32_t>},
      {"m_ColorDisabled", kScene, OffsetOf(&ZCONTROL::m_StateColors) + 16, &IntField<std::uint32_t>,
       &IntField<std::uint32_t>},
      {"m_ColorToggled", kScene, OffsetOf(&ZCONTROL::m_StateColors) + 20, &IntField<std::uint32_t>,
       &IntField<std::uint32_t>},
      {"Disabled", kScene, 0, &CtrlFlagField<kCtrlDisabled>, &CtrlFlagField<kCtrlDisabled>},
      {"Visible", kScene, 0, &CtrlFlagField<kCtrlVisible>, &CtrlFlagField<kCtrlVisible>},
  };
  // The qualified call skips virtual dispatch; a plain one would come back into this function
  // while its static is still being set up.
  static const RTP::cDescriptor kDescriptor{ZWINGROUP::GetPropertyDescriptor(), kProperties,
                                            int(std::size(kProperties))};
  return &kDescriptor;
}

ZCONTROL* ZCONTROL::AsControl(ZGEOM* geom) {
  return geom && geom->IsKindOf<ZCONTROL>() ? static_cast<ZCONTROL*>(geom) : nullptr;
}

ZCONTROL* ZCONTROL::GetLink(int direction) const {
  // Directions count from 1 and the array from 0, so 2 (right) reads m_Links[1]. The check keeps 0
  // and values above 4 from indexing outside the array.
  if (direction < kFocusLeft || direction > kFocusDown) return nullptr;
  return AsControl(GetGeomFromRef(m_Links[direction - 1]));
}

ZVec3 ZCONTROL::ScreenPosition() const {
  ZVec3 sum{0.0f, 0.0f, 0.0f};
  for (const ZBaseGeom* record = m_pBaseGeom; record; record = record->GetParent()) {
    ZGEOM* geom = record->GetGeom();
    // The walk ends at the first ancestor that is not a window group, and positions above it do
    // not count. A control at (10, 5) in a group at (100, 50) gives (110, 55).
    if (!geom || !geom->IsKindOf<ZWINGROUP>()) break;
    ZVec3::AddTo(sum, record->m_vPosition);
  }
  return sum;
}

// --- Geom overrides

bool ZCONTROL::HandleInput(ZWindowEvent& record) {
  const std::uint32_t d1 = std::uint32_t(record.data1), d2 = std::uint32_t(record.data2);
  // Kinds are single bits matched exactly, so a record with several bits set is not handled. Data
  // words are read as floats for drags and clicks and as integers otherwise.
  switch (record.kind) {
    case 1: return OnCommand(d1);
    case 2: return OnDrag(ZWindowEvent::ToFloat(record.data1), ZWindowEvent::ToFloat(record.data2));
    // Navigate sees the key only when OnKeyDown did not take it, so select activates without also
    // moving the focus.
    case 4: return OnKeyDown(std::int32_t(d1)) || Navigate(std::int32_t(d1));
    case 8: return OnKeyEvent8(std::int32_t(d1)) || Navigate(std::int32_t(d1));
    case 16: return OnKeyUp(std::int32_t(d1));
    case 32: return OnFocusGained();
    case 64: return OnFocusLost();
    case 128: return OnClick(ZWindowEvent::ToFloat(record.data1), ZWindowEvent::ToFloat(record.data2));
    case 0x10000: return OnValueEvent(d1, d2);
    case 0x80000: return OnScrollEvent(d1, d2);
    case 0x100000: return OnFocusChangedEvent(d1, d2);
    case 0x200000: return OnStateEvent(d1, d2);
    default: return false;
  }
}

void ZCONTROL::SetHidden(bool on) {
  if (on) {
    ReleaseFocus(true);
    // The visible bit changes together with the group's hidden state, because OnInitStage1
    // rebuilds the hidden state from this bit.
    m_nCtrlFlags &= ~kCtrlVisible;
  } else {
    m_nCtrlFlags |= kCtrlVisible;
  }
  ZWINGROUP::SetHidden(on);
}

void ZCONTROL::SetHiddenRecursive(bool on) {
  if (on) {
    ReleaseFocus(true);
    m_nCtrlFlags &= ~kCtrlVisible;
  } else {
    m_nCtrlFlags |= kCtrlVisible;
  }
  ZWINGROUP::SetHiddenRecursive(on);
}

void ZCONTROL::OnInitStage0() {
  ZWINGROUP::OnInitStage0();
  ZBaseGeom* parent = m_pBaseGeom->GetParent();
  ZGEOM* group = parent ? parent->GetGeom() : nullptr;
  if (!group || !group->IsKindOf<ZWINGROUP>()) {
    Log("Control %s: its parent is not a window group", GetName());
    // Activate sends its command to this reference, so a control without a window group as parent
    // has no receiver for it.
    m_ParentRef = 0;
    return;
  }
  m_ParentRef = GetRefFromGeom(group);
}

void ZCONTROL::OnInitStage1() {
  ZWINGROUP::OnInitStage1();
  std::uint32_t present = 0;
  // Only direct window-object children count. Masks of 1 and 8 give 9, and SetState then shows
  // state 1 in place of a pressed state 2.
  ForEachDirectLeaf(*this, [&present](ZBaseGeom* record) {
    ZGEOM* geom = record->GetGeom();
    if (geom && geom->IsKindOf<ZWINOBJ>()) present |= static_cast<ZWINOBJ*>(geom)->m_nStateMask;
  });
  // Colour mode has a colour for each state, so no state needs to fall back to normal for lack of
  // a child.
  m_nStatesPresent = m_bColorMode ? kControlAllStates : present;
  SetHidden(!IsVisible());
  // Brings the state into line with the flag: a set bit turns a stored state 1 into 32, and a
  // clear bit turns a stored 32 into 1.
  if (m_nCtrlFlags & kCtrlDisabled)
    Disable();
  else
    Enable();
  // The stored state again, with its event.
  const std::uint32_t state = m_nState;
  // SetState ignores an unchanged state, so the stored one is cleared first to force the event and
  // the display.
  m_nState = 0;
  SetState(state);
}

void ZCONTROL::CopyFrom(ZGEOM* other) {
  ZWINGROUP::CopyFrom(other);
  const ZCONTROL* source = AsControl(other);
  if (!source) return;
  m_nCommand = source->m_nCommand;
  m_nCtrlFlags = source->m_nCtrlFlags;
  // Taken over directly, without SetState, so copying sends no event and does not update the
  // children.
  m_nState = source->m_nState;
  m_nStatesPresent = source->m_nStatesPresent;
  m_bFocusable = source->m_bFocusable;
  m_bColorMode = source->m_bColorMode;
  m_StateColors = source->m_StateColors;
}

// --- The control's operations

void ZCONTROL::Enable() {
  // Tests the state, not the flag: clearing the bit alone would leave the control in state 32.
  if (m_nState != kControlDisabled) return;
  m_nCtrlFlags &= ~kCtrlDisabled;
  SetState(kControlNormal);
}

void ZCONTROL::Disable() {
  if (m_nState == kControlDisabled) return;
  m_nCtrlFlags |= kCtrlDisabled;
  // State 32 is entered before the focus is released, so the focus walk passes over this control
  // and OnFocusLost leaves the state alone.
  SetState(kControlDisabled);
  ReleaseFocus(true);
}

void ZCONTROL::SetState(std::uint32_t state) {
  if (state == m_nState) return;
  // Listeners run before m_nState is stored: GetState still gives them the old state, and the new
  // one is in the event's second data word.
  Broadcast(0x200000, GetRefFromGeom(this), state);
  m_nState = state;
  // Falls back in display only; m_nState keeps the real state, so IsDisabled and similar tests are
  // not affected.
  ShowState((m_nStatesPresent & state) ? state : kControlNormal);
}

void ZCONTROL::ShowState(std::uint32_t state) {
  // A hidden control that is disabled still goes on, since either bit is enough.
  if ((m_nCtrlFlags & (kCtrlVisible | kCtrlDisabled)) == 0) return;
  const std::uint32_t color = m_StateColors.ColorOf(state);
  ForEachDirectLeaf(*this, [&](ZBaseGeom* record) {
    ZGEOM* geom = record->GetGeom();
    if (!geom || !geom->IsKindOf<ZWINOBJ>()) return;
    auto* object = static_cast<ZWINOBJ*>(geom);
    const std::uint8_t mask = object->m_nStateMask;
    // In colour mode only texts are recoloured, and their visibility is left alone. Other
    // children, and texts with the state-independent bit alone, still go by their masks.
    if (m_bColorMode && mask != kWinStateIndependent && IsTextObject(geom)) {
      object->SetRGB(color);
      return;
    }
    const bool shown = (mask & kWinStateIndependent) != 0 || (mask & state) != 0;
    object->SetHidden(!shown);
  });
}

void ZCONTROL::OnHover(bool on) {
  (void)on;
  if (IsDisabled()) return;
  TakeFocus();
  // Does nothing if gaining the focus already set state 8, but is needed when there is no manager
  // to give the focus.
  SetState(kControlFocused);
}

void ZCONTROL::OnPress(bool on) {
  (void)on;
  if (IsDisabled()) return;
  // State 2 lasts only within this call, yet listeners get its event before the one for state 8.
  SetState(kControlPressed);
  TakeFocus();
  SetState(kControlFocused);
}

void ZCONTROL::OnRelease() {
  if (IsDisabled()) return;
  SetState(kControlNormal);
}

void ZCONTROL::Activate() {
  if (IsDisabled()) return;
  SendEventTo(GetGeomFromRef(m_ParentRef), 1, std::uint32_t(m_nCommand), 0);
}

ZCONTROL* ZCONTROL::FindNextFocus(int direction) {
  // The vq:: prefix is needed because this member hides the free function of the same name. The
  // walk receives its link step and its disabled test as functions.
  return vq::FindNextFocus(
      this, direction, [](ZCONTROL* from, int d) { return from->GetLink(d); },
      [](ZCONTROL* control) { return control->IsDisabled(); });
}

void ZCONTROL::SetLink(ZCONTROL* control, int direction) {
  if (direction < kFocusLeft || direction > kFocusDown) return;
  // Sets one way only; the link back from the other control needs its own call.
  m_Links[direction - 1] = GetRefFromGeom(control);
}

bool ZCONTROL::OnKeyDown(std::int32_t code) {
  if (code != kKeySelect) return false;
  Activate();
  // The key counts as handled even when the control is disabled and Activate did nothing.
  return true;
}

bool ZCONTROL::Navigate(std::int32_t code) {
  const int direction = FocusDirectionOfKey(code);
  // FindNextFocus takes 0 as a request to try the directions in turn, so without this return any
  // other key could move the focus.
  if (direction == 0) return false;
  if (ZCONTROL* next = FindNextFocus(direction)) {
    next->TakeFocus();
    PlayMenuSound(kMenuSoundNavigate);
  }
  return false;
}

bool ZCONTROL::OnFocusGained() {
  if (!IsDisabled()) SetState(kControlFocused);
  // Returns false so that the event is not taken as handled here.
  return false;
}

bool ZCONTROL::OnFocusLost() {
  if (!IsDisabled()) SetState(kControlNormal);
  return false;
}

bool ZCONTROL::OnClick(float x, float y) {
  (void)x, (void)y;
  Activate();
  return true;
}

}  // namespace vq
