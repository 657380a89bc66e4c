/*
 * Gives a control the behaviour of a push button or a toggle button, chosen by m_nButtonType. A
 * press on a push button enters the pressed state and asks for the pointer's key-up, and OnKeyUp
 * or OnRelease returns it to normal. A toggle button skips those state changes and flips in
 * Activate instead. Both kinds send their command through ZCONTROL::Activate and then play the
 * menu sound unless a shared value silences it.
 */
#include "engine/zwindows/controls/ZBUTTON.h"

#include <iterator>

#include "engine/zstdlib/containers/CGlobalCom.h"
#include "engine/zwindows/controls/ZControlProperties.h"
#include "engine/zwindows/controls/ZMenuSounds.h"

namespace vq {

namespace geomclass {
// Inside geomclass the name ZBUTTON means this entry object, so the class itself has to be written
// ::vq::ZBUTTON.
ZGeomClassEntry ZBUTTON(::vq::ZBUTTON::kClassConstant,
                        ZGeomClassInfo("ZBUTTON", sizeof(::vq::ZBUTTON), "ZCONTROL", ::vq::ZBUTTON::kClassConstant),
                        &CreateGeomOfClass<::vq::ZBUTTON>);
}  // namespace geomclass

ZGeomClassEntry& ZBUTTON::StaticClassEntry() { return geomclass::ZBUTTON; }

namespace {

constexpr const char* kNoButtonSound = "bNoButtonSound";

void ToggledField(const RTP::cProperty& p, ISerializerStream* stream, ZSerializableBase* object) {
  auto* button = static_cast<ZBUTTON*>(static_cast<ZSerializable*>(object));
  // Starts from the present state, so a field that BeginField does not find while reading leaves
  // the toggle as it was.
  std::int32_t on = button->IsToggled() ? 1 : 0;
  if (stream->BeginField(stream->GetKeyId(p.name), kFieldInt)) stream->SerializeInt(on);
  stream->EndField(kFieldInt);
  // Writes m_nState directly, so loading sends no state event; ZCONTROL::OnInitStage1 later shows
  // the state and broadcasts it. That stage also brings back state 32 from the disabled bit if
  // this line replaced it.
  if (!stream->IsWriting()) button->m_nState = on == 1 ? kControlToggled : kControlNormal;
}

// True once: the shared value is read and removed.
bool TakeNoButtonSound() {
  CSharedCom* shared = g_pSharedVariables;
  if (!shared || !shared->Contains(kNoButtonSound, 0)) return false;
  bool silent = false;
  shared->GetBool(kNoButtonSound, &silent);
  // Removed whatever it held: a stored false is used up too and lets the sound play.
  shared->Remove(kNoButtonSound, 0);
  return silent;
}

}  // namespace

const RTP::cDescriptor* ZBUTTON::GetPropertyDescriptor() const {
  using namespace controlprops;
  // Toggled has offset 0 because its accessor works on the whole object rather than on a field
  // address.
  static const RTP::cProperty kProperties[] = {
      {"Toggled", kScene, 0, &ToggledField, &ToggledField},
      {"m_nButtonType", kScene, OffsetOf(&ZBUTTON::m_nButtonType), &IntField<std::uint32_t>,
       &IntField<std::uint32_t>},
  };
  static const RTP::cDescriptor kDescriptor{ZCONTROL::GetPropertyDescriptor(), kProperties,
                                            int(std::size(kProperties))};
  return &kDescriptor;
}

void ZBUTTON::CopyFrom(ZGEOM* other) {
  ZCONTROL::CopyFrom(other);
  if (other && other->IsKindOf<ZBUTTON>()) {
    auto* source = static_cast<ZBUTTON*>(other);
    m_nButtonType = source->m_nButtonType;
    m_nButtonWord = source->m_nButtonWord;
  }
}

void ZBUTTON::OnHover(bool on) {
  // ZCONTROL::OnHover would set state 8. That would replace the pressed state, and OnKeyUp would
  // then ignore the pointer's release.
  if (IsToggleButton() || IsDisabled() || m_nState == kControlPressed) return;
  ZCONTROL::OnHover(on);
}

void ZBUTTON::OnPress(bool on) {
  (void)on;
  if (IsDisabled()) return;
  if (!IsToggleButton()) SetState(kControlPressed);
  TakeFocus();
  // Mask 16 is the event kind that HandleInput passes to OnKeyUp, and the key filter narrows it to
  // code 136.
  Listen(16, kKeyPointerButton, kControlListenPriority, true);
}

bool ZBUTTON::OnKeyUp(std::int32_t code) {
  if (code != kKeyPointerButton || m_nState != kControlPressed) return false;
  SetState(kControlNormal);
  return true;
}

void ZBUTTON::OnRelease() {
  if (IsToggleButton() || IsDisabled()) return;
  SetState(kControlNormal);
}

bool ZBUTTON::OnDrag(float x, float y) {
  (void)x, (void)y;
  return IsDisabled();
}

void ZBUTTON::Activate() {
  if (IsDisabled()) return;
  // Flipped before the command is sent, so a parent handling the event already reads the new
  // state.
  if (IsToggleButton()) SetToggled(!IsToggled());
  ZCONTROL::Activate();
  // Asked for after the command, so its handler can still silence this same activation. A disabled
  // button returned earlier and leaves the shared value for a later one.
  if (!TakeNoButtonSound()) PlayMenuSound(kMenuSoundButton);
}

void ZBUTTON::SetToggled(bool on) { SetState(on ? kControlToggled : kControlNormal); }

}  // namespace vq
