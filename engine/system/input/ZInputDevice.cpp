/*
 * Holds the state of one input device: a byte per control, four change times per control, and a
 * value and last change per axis. New input enters through SetControlState, AddAxisChange and
 * SetAxisValue, and the getters read the same arrays back. Names are resolved by scanning the id
 * tables handed to the constructor. WriteRecordedState and ReadRecordedState pack and restore the
 * states and axes as one byte block, while change times stay out of it and grow from the state
 * changes seen on reading.
 */
#include "engine/system/input/ZInputDevice.h"

#include <cmath>
#include <cstring>

#include "common/basic/ZAssert.h"
#include "common/basic/ZByteOrder.h"
#include "common/basic/ZLog.h"

namespace vq {

// The name tables are kept as pointers, so they must outlive the device. Change times sit in one
// flat array, four per control: a keyboard with 256 controls gets 1024 entries.
ZInputDevice::ZInputDevice(int deviceClass, int controlCount, const ZInputName* controlNames, int axisCount,
                           const ZInputName* axisNames)
    : m_iClass(deviceClass),
      m_changeTimes(static_cast<std::size_t>(controlCount) * kTimesPerControl, 0),
      m_states(static_cast<std::size_t>(controlCount), 0),
      m_iControlCount(controlCount),
      m_pControlNames(controlNames),
      m_axisChanges(static_cast<std::size_t>(axisCount), 0.0f),
      m_axisValues(static_cast<std::size_t>(axisCount), 0.0f),
      m_iAxisCount(axisCount),
      m_pAxisNames(axisNames) {}

int ZInputDevice::IsDown(int control) const {
  if (control < 0 || control >= m_iControlCount) return 0;
  return m_states[control];
}

// Scans up to the entry with a null name and returns the first match, so table order decides which
// alias is the display name. A null table is legal; the keyboard passes one for its axes.
static const char* NameOf(const ZInputName* table, int id) {
  if (!table) return nullptr;
  for (const ZInputName* e = table; e->name; ++e)
    if (e->id == id) return e->name;
  return nullptr;
}

static int FindIn(const ZInputName* table, const char* name) {
  if (!table || !name) return -1;
  for (const ZInputName* e = table; e->name; ++e)
    if (std::strcmp(e->name, name) == 0) return e->id;
  return -1;
}

const char* ZInputDevice::GetControlName(int id) const { return NameOf(m_pControlNames, id); }
int ZInputDevice::FindControl(const char* name) const { return FindIn(m_pControlNames, name); }
const char* ZInputDevice::GetAxisName(int id) const { return NameOf(m_pAxisNames, id); }
int ZInputDevice::FindAxis(const char* name) const { return FindIn(m_pAxisNames, name); }

// Control 5 with n = 2 reads entry 5 * 4 + 2 = 22. A result of 0 also stands for a change that has
// not happened.
std::int32_t ZInputDevice::GetChangeTime(int control, int n) const {
  if (control < 0 || control >= m_iControlCount || n < 0 || n >= kTimesPerControl) return 0;
  return m_changeTimes[static_cast<std::size_t>(control) * kTimesPerControl + n];
}

float ZInputDevice::GetAxis(int axis) const {
  if (axis < 0 || axis >= m_iAxisCount) return 0.0f;
  return m_axisValues[axis];
}

float ZInputDevice::GetAxisChange(int axis) const {
  if (axis < 0 || axis >= m_iAxisCount) return 0.0f;
  return m_axisChanges[axis];
}

void ZInputDevice::Reset(bool clearStates) {
  if (clearStates) std::fill(m_states.begin(), m_states.end(), 0);
  std::fill(m_changeTimes.begin(), m_changeTimes.end(), 0);
  std::fill(m_axisValues.begin(), m_axisValues.end(), 0.0f);
  std::fill(m_axisChanges.begin(), m_axisChanges.end(), 0.0f);
}

void ZInputDevice::ResetControl(int control) {
  if (control < 0 || control >= m_iControlCount) return;
  m_states[control] = 0;
  for (int i = 0; i < kTimesPerControl; ++i) m_changeTimes[static_cast<std::size_t>(control) * kTimesPerControl + i] = 0;
}

std::string ZInputDevice::GetKeyName(int control) const {
  const char* name = GetControlName(control);
  return name ? name : "";
}

bool ZInputDevice::Rumble(int effect, int previous, float strength, int count) {
  (void)previous, (void)strength, (void)count;
  Log("Input: %s has no force feedback; effect %d not played", GetName(), effect);
  return false;
}

bool ZInputDevice::PollDevice(std::int32_t now) {
  m_lLastPollTime = now;
  return false;
}

// The buffer must hold GetRecordedStateSize() bytes. For a mouse that is 10 + 8 * 3 = 34, with the
// value of axis 1 at byte 18 and its change at byte 22.
void ZInputDevice::WriteRecordedState(std::uint8_t* out) const {
  for (int c = 0; c < m_iControlCount; ++c) out[c] = m_states[static_cast<std::size_t>(c)];
  std::uint8_t* axes = out + m_iControlCount;
  for (int a = 0; a < m_iAxisCount; ++a) {
    StoreLE32(axes + 8 * a, std::bit_cast<std::uint32_t>(m_axisValues[static_cast<std::size_t>(a)]));
    StoreLE32(axes + 8 * a + 4, std::bit_cast<std::uint32_t>(m_axisChanges[static_cast<std::size_t>(a)]));
  }
}

void ZInputDevice::ReadRecordedState(const std::uint8_t* in, std::int32_t time) {
  // Going through SetControlState gives replayed presses change times, just as live ones have.
  for (int c = 0; c < m_iControlCount; ++c) SetControlState(c, in[c] ? 1 : 0, time);
  const std::uint8_t* axes = in + m_iControlCount;
  for (int a = 0; a < m_iAxisCount; ++a) {
    const float value = LoadLEFloat(axes + 8 * a);
    const float change = LoadLEFloat(axes + 8 * a + 4);
    // A recording is outside input: what is not a number reads as rest.
    m_axisValues[static_cast<std::size_t>(a)] = std::isfinite(value) ? value : 0.0f;
    m_axisChanges[static_cast<std::size_t>(a)] = std::isfinite(change) ? change : 0.0f;
  }
}

void ZInputDevice::SetControlState(int control, int state, std::int32_t time) {
  if (control < 0 || control >= m_iControlCount) return;
  const std::uint8_t s = state ? 1 : 0;
  // Repeated reports of the same state stop here; otherwise a held key would push its real press
  // time out of the history.
  if (m_states[control] == s) return;
  std::int32_t* t = &m_changeTimes[static_cast<std::size_t>(control) * kTimesPerControl];
  // Runs from the oldest slot down, since the other direction would copy t[0] into all four. Times
  // 50, 40, 30, 20 with a change at 60 become 60, 50, 40, 30.
  for (int i = kTimesPerControl - 1; i > 0; --i) t[i] = t[i - 1];
  t[0] = time;
  m_states[control] = s;
}

void ZInputDevice::AddAxisChange(int axis, float change) {
  VQ_ASSERT(axis >= 0 && axis < m_iAxisCount);
  m_axisChanges[axis] = change;
  m_axisValues[axis] += change;
}

void ZInputDevice::SetAxisValue(int axis, float value) {
  VQ_ASSERT(axis >= 0 && axis < m_iAxisCount);
  // Must come before the value is overwritten: going from 0.25 to 1.0 stores a change of 0.75.
  m_axisChanges[axis] = value - m_axisValues[axis];
  m_axisValues[axis] = value;
}

bool ZInputDevice::AddTextHook(ZTextHook callback, void* user) {
  for (int i = 0; i < kTextHooks; ++i) {
    if (!m_hooks[i]) {
      m_hooks[i] = callback;
      m_hookUsers[i] = user;
      return true;
    }
  }
  return false;
}

bool ZInputDevice::RemoveTextHook(ZTextHook callback) {
  for (int i = 0; i < kTextHooks; ++i) {
    // Free slots hold null, so without the callback test a null argument would match one and
    // report a removal.
    if (m_hooks[i] == callback && callback) {
      m_hooks[i] = nullptr;
      m_hookUsers[i] = nullptr;
      return true;
    }
  }
  return false;
}

bool ZInputDevice::HasTextHook() const {
  for (ZTextHook h : m_hooks)
    if (h) return true;
  return false;
}

void ZInputDevice::DeliverText(int character, int modifiers) {
  for (int i = 0; i < kTextHooks; ++i) {
    if (m_hooks[i] && m_hooks[i](character, modifiers, m_hookUsers[i]) == 0) {
      m_hooks[i] = nullptr;
      m_hookUsers[i] = nullptr;
    }
  }
}

ZKeyboardDevice::ZKeyboardDevice() : ZInputDevice(kInputKeyboard, kControls, g_KeyboardControlNames, 0, nullptr) {}

ZMouseDevice::ZMouseDevice()
    : ZInputDevice(kInputMouse, kControls, g_MouseControlNames, kAxes, g_MouseAxisNames) {}

ZGameControlDevice::ZGameControlDevice()
    : ZInputDevice(kInputGameControl, kControls, g_GameControlControlNames, kAxes, g_GameControlAxisNames) {}

void ApplyRadialDeadZone(float& x, float& y, float deadZone) {
  const float r = std::sqrt(x * x + y * y);
  if (r < deadZone) {
    x = y = 0.0f;
    return;
  }
  // Rescales so the magnitude starts at 0 on the edge of the zone. With deadZone 0.2, a magnitude
  // of 0.6 gives k = 0.4 / (0.6 * 0.8), about 0.83, and ends at 0.5. From 1 upward the vector is
  // cut to unit length, so (1, 1) becomes about (0.71, 0.71).
  const float k = r < 1.0f ? (r - deadZone) / (r * (1.0f - deadZone)) : 1.0f / r;
  x *= k;
  y *= k;
}

}  // namespace vq
