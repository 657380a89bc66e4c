// One input device in the engine's common form: numbered controls (keys, buttons) with a
// down state and the times of their last four state changes (most recent first), and
// numbered axes with an absolute value and the change of the last poll. Controls and axes
// have exact, case-sensitive names so binding scripts can say tap(kb,esc) or ana(gc,leftx).
//
// Classes: 0 mouse (10 controls, 3 axes), 1 keyboard (256 scan-code controls), 2 game
// controller (16 buttons, 4 axes in -1..1). Times are EngineTicks of the poll that saw the
// change. The host side (acquire, poll) is implemented by the platform-backed subclasses.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vq {

class ZSysInput;

enum ZInputClass : int { kInputMouse = 0, kInputKeyboard = 1, kInputGameControl = 2 };

struct ZInputName {
  const char* name;
  int id;
};

// Callback of a text-entry hook: (character code, modifier bits, user value); returning 0
// removes the hook.
using ZTextHook = int (*)(int character, int modifiers, void* user);

class ZInputDevice {
 public:
  static constexpr int kTimesPerControl = 4;
  static constexpr int kTextHooks = 2;

  ZInputDevice(int deviceClass, int controlCount, const ZInputName* controlNames, int axisCount,
               const ZInputName* axisNames);
  virtual ~ZInputDevice() = default;
  ZInputDevice(const ZInputDevice&) = delete;
  ZInputDevice& operator=(const ZInputDevice&) = delete;

  virtual int GetClass() const { return m_iClass; }
  virtual int GetControlCount() const { return m_iControlCount; }
  // 1 down, 0 up; 0 for a control out of range.
  virtual int IsDown(int control) const;
  virtual const char* GetControlName(int id) const;
  virtual int FindControl(const char* name) const;
  // The n-th most recent change time (n from 0 to 3).
  virtual std::int32_t GetChangeTime(int control, int n) const;
  virtual int GetAxisCount() const { return m_iAxisCount; }
  virtual float GetAxis(int axis) const;
  virtual const char* GetAxisName(int id) const;
  virtual int FindAxis(const char* name) const;
  virtual float GetAxisChange(int axis) const;
  // Every change time, axis value and change becomes 0; with the flag every state is up.
  virtual void Reset(bool clearStates);
  virtual void ResetControl(int control);
  virtual void Enable() { m_bEnabled = true; }
  virtual void Disable() { m_bEnabled = false; }
  virtual const char* GetName() const { return m_name.c_str(); }
  // Display name of a control (base: its table name).
  virtual std::string GetKeyName(int control) const;
  virtual bool IsAttached() const { return false; }

  // Host operations: the base class has no host device and serves none of them.
  virtual bool Create() { return false; }
  virtual void Release() {}
  virtual bool PollDevice(std::int32_t now);
  virtual bool Acquire() { return false; }
  virtual bool AcquireRetry(int) { return false; }
  virtual void Unacquire() {}
  // Plays force-feedback effect `effect` at `strength` (0..1) `count` times, after the
  // effect state `previous`. A device without force feedback refuses it (false, logged).
  virtual bool Rumble(int effect, int previous, float strength, int count);

  // Ignored for a control out of range or an unchanged state; otherwise the change times
  // move down one place and the newest becomes time.
  void SetControlState(int control, int state, std::int32_t time);
  // Mouse: the change becomes the value and the absolute value grows by it.
  void AddAxisChange(int axis, float change);
  // Controller: the change becomes value - old value and the absolute value becomes value.
  void SetAxisValue(int axis, float value);

  // The state a recorded run keeps of the device each poll: a byte per control (1 down), then
  // each axis's value and change (little-endian floats).
  int GetRecordedStateSize() const { return m_iControlCount + 8 * m_iAxisCount; }
  void WriteRecordedState(std::uint8_t* out) const;
  // Takes the state back from a recording; controls that change take `time` as their change.
  void ReadRecordedState(const std::uint8_t* in, std::int32_t time);

  bool AddTextHook(ZTextHook callback, void* user);
  bool RemoveTextHook(ZTextHook callback);
  bool HasTextHook() const;
  // Delivers a character to every hook; a hook that returns 0 is removed.
  void DeliverText(int character, int modifiers);

  void SetName(const char* name) { m_name = name ? name : "Unknown"; }
  bool IsEnabled() const { return m_bEnabled; }
  std::int32_t GetLastPollTime() const { return m_lLastPollTime; }
  int GetIndex() const { return m_iIndex; }
  void SetOwner(ZSysInput* owner, int index) { m_pSystem = owner; m_iIndex = index; }

 protected:
  int m_iClass;
  std::string m_name = "Unknown";
  std::vector<std::int32_t> m_changeTimes;  // kTimesPerControl per control
  std::vector<std::uint8_t> m_states;
  int m_iControlCount;
  const ZInputName* m_pControlNames;
  std::vector<float> m_axisChanges;
  std::vector<float> m_axisValues;
  int m_iAxisCount;
  const ZInputName* m_pAxisNames;
  std::int32_t m_lLastPollTime = 0;
  bool m_bEnabled = false;
  ZTextHook m_hooks[kTextHooks] = {};
  void* m_hookUsers[kTextHooks] = {};
  int m_iIndex = -1;
  ZSysInput* m_pSystem = nullptr;
};

class ZKeyboardDevice : public ZInputDevice {
 public:
  static constexpr int kControls = 256;
  ZKeyboardDevice();
};

class ZMouseDevice : public ZInputDevice {
 public:
  static constexpr int kControls = 10;
  static constexpr int kAxes = 3;
  static constexpr int kWheelUp = 8;
  static constexpr int kWheelDown = 9;
  ZMouseDevice();
};

class ZGameControlDevice : public ZInputDevice {
 public:
  static constexpr int kControls = 16;
  static constexpr int kAxes = 4;
  ZGameControlDevice();
};

// Name tables (null-terminated; the first entry of an id is its name).
extern const ZInputName g_KeyboardControlNames[];
extern const ZInputName g_MouseControlNames[];
extern const ZInputName g_MouseAxisNames[];
extern const ZInputName g_GameControlControlNames[];
extern const ZInputName g_GameControlAxisNames[];

// Radial dead zone of a stick: inside z both become 0; outside, the magnitude runs from 0
// at the edge to 1 and never exceeds 1.
void ApplyRadialDeadZone(float& x, float& y, float deadZone);

}  // namespace vq
