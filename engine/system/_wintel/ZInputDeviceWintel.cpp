/*
 * Polls keyboard, mouse and game controllers through one input backend and feeds the results to
 * the base device's control and axis state. A device must be created before PollDevice does any
 * work; each poll acquires the device if needed, reads it, and drops the acquired flag when the
 * read fails so that the next poll tries again. The keyboard also turns scan codes into characters
 * for text hooks, carrying dead-key and repeat state from one poll to the next.
 */
#include "engine/system/_wintel/ZInputDeviceWintel.h"

#include <algorithm>
#include <cctype>

#include "engine/system/input/ZSysInput.h"

namespace vq {
namespace {

// Keys that give a fixed character code whatever the layout.
int SpecialKeyCode(int scan) {
  // F1 (59) gives 15 and F10 (68) gives 24, so F11 and F12 continue the run with 25 and 26.
  if (scan >= 59 && scan <= 68) return 15 + (scan - 59);  // F1..F10
  switch (scan) {
    case 87: return 25;   // F11
    case 88: return 26;   // F12
    case 199: return 3;   // home
    case 200: return 5;   // up
    case 201: return 0;   // page up
    case 203: return 7;   // left
    case 205: return 8;   // right
    case 207: return 4;   // end
    case 208: return 6;   // down
    case 209: return 1;   // page down
    case 210: return 30;  // insert
    case 211: return 11;  // delete
    case 41: return 10;   // the key left of 1
    case 14: return 12;   // backspace
    case 15: return 14;   // tab
    case 28:
    case 156: return 9;   // return, keypad enter
    default: return -1;
  }
}

// The table must hold ten codes in the order of kVowels. For 'e', at position 6, the acute table
// gives 233; a character that is not a listed vowel comes back unchanged.
int Accent(int c, const int* accented) {
  static const char kVowels[] = "AEIOUaeiou";
  for (int i = 0; kVowels[i]; ++i)
    if (c == kVowels[i]) return accented[i];
  return c;
}

bool EqualsNoCase(const std::string& a, const char* b) {
  std::size_t i = 0;
  for (; i < a.size() && b[i]; ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  return i == a.size() && !b[i];
}

const int kAcute[10] = {193, 201, 205, 211, 218, 225, 233, 237, 243, 250};
const int kGrave[10] = {192, 200, 204, 210, 217, 224, 232, 236, 242, 249};

}  // namespace

bool ZHostDeviceLink::Acquire() {
  if (!backend) return false;
  // The backend is asked even when the device is already held, and a refusal then does not clear
  // the flag.
  acquired = backend->Acquire(info.id) || acquired;
  return acquired;
}

bool ZHostDeviceLink::AcquireRetry(int retries) {
  // The first attempt is not counted as a retry, so 10 retries mean up to 11 attempts, made
  // without a pause between them.
  for (int i = 0; i <= retries; ++i)
    if (Acquire()) return true;
  return false;
}

void ZHostDeviceLink::Unacquire() {
  // The backend is only told when the device is held, so repeated calls do nothing more.
  if (backend && acquired) backend->Unacquire(info.id);
  acquired = false;
}

// Keyboard ------------------------------------------------------------------------------

ZKeyboardWintel::ZKeyboardWintel(input::InputBackend* backend, const input::DeviceInfo& info) {
  m_link.backend = backend;
  m_link.info = info;
}

bool ZKeyboardWintel::Create() {
  if (!m_link.backend) return false;
  m_bCreated = true;
  // The result is ignored on purpose of order: creation succeeds without the device, and
  // PollDevice acquires it later.
  m_link.Acquire();
  return true;
}

void ZKeyboardWintel::Release() {
  m_link.Unacquire();
  m_bCreated = false;
}

std::string ZKeyboardWintel::GetKeyName(int control) const {
  if (!m_link.backend || control < 0 || control > 255) return {};
  return m_link.backend->GetKeyName(static_cast<std::uint8_t>(control));
}

int ZKeyboardWintel::CurrentModifiers(bool press) const {
  int m = press ? kModPress : 0;
  if (IsDown(42)) m |= kModLeftShift;
  if (IsDown(54)) m |= kModRightShift;
  if (IsDown(29)) m |= kModLeftControl;
  if (IsDown(157)) m |= kModRightControl;
  if (IsDown(56)) m |= kModLeftAlt;
  if (IsDown(184)) m |= kModRightAlt;
  return m;
}

// Tries the fixed codes first, then the backslash key, then the layout. A key that yields no
// character may arm an accent, which the next key event with a code uses up.
int ZKeyboardWintel::Translate(int scanCode, bool down, int modifiers, std::int32_t hostChar) {
  int c = SpecialKeyCode(scanCode);
  const bool shift = modifiers & (kModLeftShift | kModRightShift);
  const bool control = modifiers & (kModLeftControl | kModRightControl);
  const bool alt = modifiers & (kModLeftAlt | kModRightAlt);
  // The key that carries the backslash on the layout is a second console key: it gives 10,
  // as the key left of 1 does, whatever the modifiers.
  if (c < 0 && m_link.backend->TranslateKey(static_cast<std::uint8_t>(scanCode), false, false, false) == '\\') c = 10;
  if (c < 0) {
    // The host's own character for the event when it gives one: its layout, shift state,
    // AltGr and dead keys; else the layout table of the backend.
    int layout = hostChar != input::kCharUnknown
                     ? hostChar
                     : m_link.backend->TranslateKey(static_cast<std::uint8_t>(scanCode), shift, control, alt);
    // Layout codes up to 31 are dropped, since the fixed key codes occupy that range and the two
    // would be confused.
    if (layout > 31) c = layout;
  }
  if (c < 0) {
    // Dead keys are recognised by the name the host gives them, and only on a press without
    // control or alt.
    if (down && !control && !alt) {
      std::string name = GetKeyName(scanCode);
      if (!shift && EqualsNoCase(name, "GRAVE")) m_bGravePending = true;
      if (EqualsNoCase(name, "AGUDO")) (shift ? m_bDiaeresisPending : m_bAcutePending) = true;
    }
    return -1;
  }
  // The diaeresis changes only U and u, while acute and grave go through the vowel tables. After
  // an acute, 'e' becomes 233 and 't' stays 't'; in both cases all pending accents are cleared.
  if (m_bDiaeresisPending) {
    if (c == 'U') c = 220;
    else if (c == 'u') c = 252;
  } else if (m_bAcutePending) {
    c = Accent(c, kAcute);
  } else if (m_bGravePending) {
    c = Accent(c, kGrave);
  }
  m_bGravePending = m_bAcutePending = m_bDiaeresisPending = false;
  return c;
}

bool ZKeyboardWintel::PollDevice(std::int32_t now) {
  m_lLastPollTime = now;
  if (!m_bCreated || !m_bEnabled) return false;
  if (!m_link.acquired) m_link.Acquire();
  input::KeyEvent events[input::kMaxKeyEvents];
  const int count = m_link.backend->ReadKeyEvents(m_link.info.id, events, input::kMaxKeyEvents);
  if (count < 0) {
    m_link.acquired = false;
    return false;
  }
  // Any key event stops the running repeat, even one from a modifier. A press that yields a
  // character starts a new one below.
  if (count > 0) m_lRepeatTime = 0;
  // The right shift key's buffered events are unreliable on some hosts; its live state wins.
  SetControlState(kRightShift, m_link.backend->IsKeyDownNow(kRightShift) ? 1 : 0, now);
  const bool hooked = HasTextHook();
  for (int i = 0; i < count; ++i) {
    const int scan = events[i].scanCode;
    if (scan == kRightShift) continue;
    // The state is set before CurrentModifiers reads it, so a shift pressed earlier in the same
    // batch already applies to the letters after it.
    SetControlState(scan, events[i].down ? 1 : 0, now);
    if (!hooked) continue;
    const int modifiers = CurrentModifiers(events[i].down);
    const int c = Translate(scan, events[i].down, modifiers, events[i].character);
    if (c < 0) continue;
    if (events[i].down) {
      m_iRepeatChar = c;
      m_iRepeatModifiers = modifiers;
      // A press at tick 1000 makes the repeat due at 1204. If the next poll after that comes at
      // 1210, it delivers one character and sets the following repeat to 1240.
      m_lRepeatTime = m_lLastPollTime + kRepeatDelay;
    } else {
      m_lRepeatTime = 0;
    }
    // Releases are delivered too; hooks tell them from presses by the absent kModPress bit.
    DeliverText(c, modifiers);
  }
  // At most one repeat is sent per poll, and the next is counted from this poll, so a long gap
  // between polls does not cause a burst.
  if (HasTextHook() && m_lRepeatTime != 0 && m_lRepeatTime < m_lLastPollTime) {
    m_lRepeatTime = m_lLastPollTime + kRepeatPeriod;
    DeliverText(m_iRepeatChar, m_iRepeatModifiers);
  }
  return true;
}

// Mouse ---------------------------------------------------------------------------------

ZMouseWintel::ZMouseWintel(input::InputBackend* backend, const input::DeviceInfo& info) {
  m_link.backend = backend;
  m_link.info = info;
}

// Unlike the keyboard, the mouse is not acquired here; the first poll does that.
bool ZMouseWintel::Create() {
  if (!m_link.backend) return false;
  m_bCreated = true;
  return true;
}

void ZMouseWintel::Release() {
  m_link.Unacquire();
  m_bCreated = false;
}

bool ZMouseWintel::PollDevice(std::int32_t now) {
  m_lLastPollTime = now;
  if (!m_bCreated || !m_bEnabled) return false;
  if (!m_link.acquired) m_link.AcquireRetry(10);
  input::MouseState state;
  if (!m_link.backend->ReadMouse(m_link.info.id, state)) {
    m_link.acquired = false;
    return false;
  }
  for (int b = 0; b < 8; ++b) SetControlState(b, (state.buttons[b] & 0x80) ? 1 : 0, now);
  AddAxisChange(0, static_cast<float>(state.dx));
  AddAxisChange(1, static_cast<float>(state.dy));
  AddAxisChange(2, static_cast<float>(state.wheel));
  // A wheel notch is one complete press of its control, so a trigger sees it once.
  if (state.wheel != 0) {
    const int control = state.wheel > 0 ? kWheelUp : kWheelDown;
    SetControlState(control, 1, now);
    SetControlState(control, 0, now);
  }
  return true;
}

// Game controller -----------------------------------------------------------------------

ZGameControlWintel::ZGameControlWintel(input::InputBackend* backend, const input::DeviceInfo& info) {
  m_link.backend = backend;
  m_link.info = info;
}

bool ZGameControlWintel::Create() {
  if (!m_link.backend) return false;
  // Two axes make one stick and at most two sticks are used: 1 axis gives none, 3 give one, and 6
  // or more give two.
  m_iStickCount = m_link.info.axisCount > 5 ? 2 : m_link.info.axisCount / 2;
  // The cap keeps the button loop in PollDevice inside its local array of kControls entries.
  m_iButtonCount = std::min(m_link.info.buttonCount, static_cast<int>(kControls));
  m_bCreated = true;
  return true;
}

void ZGameControlWintel::Release() {
  m_link.Unacquire();
  m_bCreated = false;
}

void ZGameControlWintel::Detach() {
  // Releasing clears the created flag, so later polls return early and leave the reset state
  // alone.
  Release();
  Reset(true);
}

bool ZGameControlWintel::Attach(const input::DeviceInfo& info) {
  // Must come before the new info is stored, because Unacquire uses the old controller's id.
  Release();
  m_link.info = info;
  SetName(info.instanceName.c_str());
  Reset(true);
  return Create();
}

bool ZGameControlWintel::PollDevice(std::int32_t now) {
  m_lLastPollTime = now;
  if (!m_bCreated || !m_bEnabled) return false;
  if (!m_link.acquired) m_link.Acquire();
  input::ControllerState state;
  if (!m_link.backend->ReadController(m_link.info.id, state)) {
    m_link.acquired = false;
    return false;
  }
  const float scale = 1.0f / static_cast<float>(input::kControllerAxisRange);
  float lx = state.leftX * scale, ly = state.leftY * scale;
  float rx = state.rightX * scale, ry = state.rightY * scale;
  // Axes of sticks the controller lacks are forced to zero, so stray readings never reach the axis
  // values.
  if (m_iStickCount < 1) lx = ly = 0.0f;
  if (m_iStickCount < 2) rx = ry = 0.0f;
  ApplyRadialDeadZone(lx, ly, m_fDeadZone);
  ApplyRadialDeadZone(rx, ry, m_fDeadZone);
  std::uint8_t buttons[kControls];
  std::copy(std::begin(state.buttons), std::end(state.buttons), buttons);
  // The remapping works on local values after the dead zone, when each stick's pair is still
  // complete. The right stick's axes trade places, and buttons rotate: 9 takes 10, 10 takes 11 and
  // 11 takes the old 9.
  if (m_pSystem && (m_pSystem->GetOptions() & ZSysInput::kOptionControllerLayout)) {
    std::swap(rx, ry);
    const std::uint8_t b9 = buttons[9];
    buttons[9] = buttons[10];
    buttons[10] = buttons[11];
    buttons[11] = b9;
  }
  for (int b = 0; b < m_iButtonCount; ++b) SetControlState(b, buttons[b] ? 1 : 0, now);
  SetAxisValue(0, lx);
  SetAxisValue(1, ly);
  SetAxisValue(2, rx);
  SetAxisValue(3, ry);
  return true;
}

}  // namespace vq
