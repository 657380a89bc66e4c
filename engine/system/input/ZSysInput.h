// The input system: a table of up to 32 input devices (keyboards, mice, game controllers),
// polled once per frame before the world tick, and queried by device index. Devices are
// named "kb", "ms", "gc", "gc1", ... by class and position. A single global object reached
// through g_pSysInput; the host-backed subclass fills the table at creation.
//
// "Now" is the system interface's current time in EngineTicks; it is supplied through
// SetClock (tests drive it directly).
//
// With a value recorder (SetRecorder), every poll passes each device's state through it after
// polling: a recording run keeps them, a playing run takes them from the play file in place
// of the host's, so a recorded run gets the same input again. When playback ends (the file is
// used up, cut or damaged) every control is released once and the host's input takes over:
// nothing stays held from the recording.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/system/input/ZInputDevice.h"

namespace vq {

class ZValueRecorder;

class ZSysInput {
 public:
  static constexpr int kMaxDevices = 32;
  static constexpr std::uint32_t kOptionControllerLayout = 1;  // "GamepadMode"
  static constexpr std::int32_t kPressWindow = 102;            // FindAnyPressed: recent changes

  using ClockFn = std::int32_t (*)(void* user);

  ZSysInput();
  virtual ~ZSysInput();
  ZSysInput(const ZSysInput&) = delete;
  ZSysInput& operator=(const ZSysInput&) = delete;

  void SetClock(ClockFn clock, void* user) { m_clock = clock; m_clockUser = user; }
  std::int32_t Now() const { return m_clock ? m_clock(m_clockUser) : 0; }

  // Takes ownership; false (device deleted) when the table is full.
  bool AddDevice(std::unique_ptr<ZInputDevice> device);

  // The recorder the polls pass the devices' states through; null for none.
  void SetRecorder(ZValueRecorder* recorder) { m_pRecorder = recorder; }

  virtual bool Poll();
  virtual void SetPollingDisabled(bool disabled) { m_bPollingDisabled = disabled; }
  virtual void ResetAll(bool clearStates);
  virtual ZInputDevice* GetDevice(int index) const;
  // "Undefined", "ms", "kb", "gc", "gc1", ... or the device's own name.
  virtual const char* GetDeviceName(int index) const;
  virtual int FindDevice(const char* name) const;
  virtual int FindDeviceOfClass(int deviceClass, int n) const;
  virtual int CountDevicesOfClass(int deviceClass) const;
  virtual int GetDeviceClass(int index) const;
  int FindFirstOfClass(int deviceClass) const { return FindDeviceOfClass(deviceClass, 0); }
  ZInputDevice* GetFirstDeviceOfClass(int deviceClass) const { return GetDevice(FindFirstOfClass(deviceClass)); }
  ZInputDevice* GetDeviceOfClass(int deviceClass, int n) const { return GetDevice(FindDeviceOfClass(deviceClass, n)); }
  // True when both resolve; the device index is written even when the control does not.
  virtual bool ResolveControl(const char* deviceName, const char* controlName, int& device, int& control) const;
  virtual bool ResolveAxis(const char* deviceName, const char* axisName, int& device, int& axis) const;
  virtual float GetAxis(int device, int axis) const;
  virtual float GetAxisChange(int device, int axis) const;
  virtual int IsDown(int device, int control) const;
  virtual void DisableAll();
  virtual void EnableAll();
  virtual bool AddTextHook(int device, ZTextHook callback, void* user);
  virtual bool RemoveTextHook(int device, ZTextHook callback);
  // Opens the controller-loss menu, or feeds the newspaper value to the menu when it is
  // already open; see the menu-system link.
  virtual bool HandleControllerLoss();
  // Called by the game data at every scene start; does nothing.
  virtual void SceneStartHook(std::int32_t value) { (void)value; }
  // The first control that is down, or whose two latest changes are within the last 102
  // ticks; -1/-1 and false when none.
  virtual bool FindAnyPressed(int& device, int& control) const;

  std::uint32_t GetOptions() const { return m_uOptions; }
  void SetOptions(std::uint32_t options) { m_uOptions = options; }
  std::uint32_t GetOptions2() const { return m_uOptions2; }
  int GetDeviceCount() const { return m_iDeviceCount; }
  bool IsPollingDisabled() const { return m_bPollingDisabled; }

 protected:
  void ExchangeRecordedInput(std::int32_t now);

  std::uint32_t m_uOptions = 0;
  std::uint32_t m_uOptions2 = 0;
  ZInputDevice* m_pDevices[kMaxDevices] = {};
  int m_iDeviceCount = 0;
  bool m_bPollingDisabled = false;
  ClockFn m_clock = nullptr;
  ZValueRecorder* m_pRecorder = nullptr;
  bool m_bPlayedInput = false;  // states from a play file are in the devices
  void* m_clockUser = nullptr;
  mutable char m_nameBuffer[16] = {};  // "gc<n>" of the last GetDeviceName
};

extern ZSysInput* g_pSysInput;

}  // namespace vq
