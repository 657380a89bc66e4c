/*
 * Owns a table of input devices and drives them from one Poll, which reads the clock once, polls
 * the devices in table order and then passes their states through the recorder if one is set.
 * Callers turn script names into indices with ResolveControl or ResolveAxis and query by index
 * afterwards. A failed lookup gives -1, which GetDevice turns into null and the queries into 0, so
 * an unresolved binding reads as rest. Positions within a class follow the order in which devices
 * were added.
 */
#include "engine/system/input/ZSysInput.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "common/basic/ZLog.h"
#include "engine/system/frame/ZValueRecorder.h"
#include "engine/system/modules/ZMenuSystemLink.h"

namespace vq {

ZSysInput* g_pSysInput = nullptr;
ZMenuSystemLink* g_pMenuSystemLink = nullptr;

// The first instance claims the global pointer; a later one works but leaves it alone.
ZSysInput::ZSysInput() {
  if (!g_pSysInput) g_pSysInput = this;
}

ZSysInput::~ZSysInput() {
  for (int i = 0; i < m_iDeviceCount; ++i) {
    // Release is virtual and has to run while the whole derived object still exists, hence before
    // delete.
    m_pDevices[i]->Release();
    delete m_pDevices[i];
    m_pDevices[i] = nullptr;
  }
  if (g_pSysInput == this) g_pSysInput = nullptr;
}

bool ZSysInput::AddDevice(std::unique_ptr<ZInputDevice> device) {
  if (!device || m_iDeviceCount >= kMaxDevices) return false;
  // The index given to the device is the slot it takes on the next line, so this must precede the
  // increment.
  device->SetOwner(this, m_iDeviceCount);
  m_pDevices[m_iDeviceCount++] = device.release();
  return true;
}

bool ZSysInput::Poll() {
  // Skips the recorder too, so a disabled poll neither stores nor consumes recorded input. Device
  // states stay as they were.
  if (m_bPollingDisabled) return true;
  const std::int32_t now = Now();
  for (int i = 0; i < m_iDeviceCount; ++i) m_pDevices[i]->PollDevice(now);
  // Has to follow the polling: recording needs the states just read, and playback has to overwrite
  // them.
  if (m_pRecorder) ExchangeRecordedInput(now);
  return true;
}

void ZSysInput::ExchangeRecordedInput(std::int32_t now) {
  // Fixed before the loop, because playback may run out partway through the devices. The loop then
  // stops, and the release below happens in this same poll.
  const bool playing = m_pRecorder->IsPlaying() && !m_pRecorder->IsPlaybackEnded();
  if (playing || m_pRecorder->IsRecording()) {
    std::vector<std::uint8_t> state;
    for (int i = 0; i < m_iDeviceCount && (!playing || !m_pRecorder->IsPlaybackEnded()); ++i) {
      ZInputDevice* device = m_pDevices[i];
      const int deviceClass = device->GetClass();
      // The record id is computed from the class, so a class outside 0 to 2 would produce an id
      // beyond the three input ones.
      if (deviceClass < kInputMouse || deviceClass > kInputGameControl) continue;
      state.resize(static_cast<std::size_t>(device->GetRecordedStateSize()));
      device->WriteRecordedState(state.data());
      // One record identifier per device class: the classes' states differ in size.
      const int id = kRecInputMouse + deviceClass;
      if (m_pRecorder->RecordOrPlayValue(state.data(), int(state.size()), id, __FILE__, __LINE__) > 0 && playing) {
        device->ReadRecordedState(state.data(), now);
        m_bPlayedInput = true;
      }
    }
  }
  if (m_bPlayedInput && m_pRecorder->IsPlaybackEnded()) {
    // Whatever the recording held down would stay down under a host that reports no change.
    Log("Recorded input ended; every control is released and live input takes over");
    ResetAll(true);
    // Clearing the flag makes the release happen once; later polls leave live input alone.
    m_bPlayedInput = false;
  }
}

void ZSysInput::ResetAll(bool clearStates) {
  for (int i = 0; i < m_iDeviceCount; ++i) m_pDevices[i]->Reset(clearStates);
}

ZInputDevice* ZSysInput::GetDevice(int index) const {
  if (index < 0 || index >= m_iDeviceCount) return nullptr;
  return m_pDevices[index];
}

const char* ZSysInput::GetDeviceName(int index) const {
  ZInputDevice* device = GetDevice(index);
  if (!device) return "Undefined";
  const int cls = device->GetClass();
  int position = 0;
  // Counts earlier devices of the same class. With a keyboard, a mouse and two controllers in that
  // order, index 3 has position 1 and is named "gc1".
  for (int i = 0; i < index; ++i)
    if (m_pDevices[i]->GetClass() == cls) ++position;
  if (position == 0) {
    switch (cls) {
      case kInputMouse: return "ms";
      case kInputKeyboard: return "kb";
      case kInputGameControl: return "gc";
      default: break;
    }
  } else if (cls == kInputGameControl) {
    // The text lives in a buffer shared by the whole object; the next call that builds a numbered
    // name overwrites it.
    std::snprintf(m_nameBuffer, sizeof m_nameBuffer, "gc%d", position);
    return m_nameBuffer;
  }
  return device->GetName();
}

int ZSysInput::FindDevice(const char* name) const {
  if (!name) return -1;
  if (!std::strcmp(name, "mouse") || !std::strcmp(name, "ms")) return FindDeviceOfClass(kInputMouse, 0);
  if (!std::strcmp(name, "keyboard") || !std::strcmp(name, "kb")) return FindDeviceOfClass(kInputKeyboard, 0);
  // A name starting with "gc" is settled in this block and never compared with the devices' own
  // names. "gc" and "gc0" both mean the first controller.
  if (name[0] == 'g' && name[1] == 'c') {
    const char* rest = name + 2;
    const std::size_t len = std::strlen(rest);
    if (len == 0) return FindDeviceOfClass(kInputGameControl, 0);
    // Two digits are enough, as 32 devices give positions up to 31.
    if (len > 2) return -1;
    int n = 0;
    for (const char* p = rest; *p; ++p) {
      if (!std::isdigit(static_cast<unsigned char>(*p))) return -1;
      n = n * 10 + (*p - '0');
    }
    return FindDeviceOfClass(kInputGameControl, n);
  }
  // This is how a second mouse or keyboard is found, since GetDeviceName gives those their own
  // name. Among equal names the lowest index wins.
  for (int i = 0; i < m_iDeviceCount; ++i)
    if (!std::strcmp(m_pDevices[i]->GetName(), name)) return i;
  return -1;
}

// n counts from zero within the class: for classes 1, 0, 2, 2 a search for class 2 with n = 1
// returns index 3. A negative n finds nothing.
int ZSysInput::FindDeviceOfClass(int deviceClass, int n) const {
  for (int i = 0; i < m_iDeviceCount; ++i) {
    if (m_pDevices[i]->GetClass() == deviceClass) {
      if (n == 0) return i;
      --n;
    }
  }
  return -1;
}

int ZSysInput::CountDevicesOfClass(int deviceClass) const {
  int count = 0;
  for (int i = 0; i < m_iDeviceCount; ++i)
    if (m_pDevices[i]->GetClass() == deviceClass) ++count;
  return count;
}

int ZSysInput::GetDeviceClass(int index) const {
  ZInputDevice* device = GetDevice(index);
  return device ? device->GetClass() : -1;
}

bool ZSysInput::ResolveControl(const char* deviceName, const char* controlName, int& device, int& control) const {
  device = FindDevice(deviceName);
  ZInputDevice* d = GetDevice(device);
  control = d ? d->FindControl(controlName) : -1;
  return device >= 0 && control >= 0;
}

bool ZSysInput::ResolveAxis(const char* deviceName, const char* axisName, int& device, int& axis) const {
  device = FindDevice(deviceName);
  ZInputDevice* d = GetDevice(device);
  axis = d ? d->FindAxis(axisName) : -1;
  return device >= 0 && axis >= 0;
}

float ZSysInput::GetAxis(int device, int axis) const {
  ZInputDevice* d = GetDevice(device);
  return d && axis >= 0 ? d->GetAxis(axis) : 0.0f;
}

float ZSysInput::GetAxisChange(int device, int axis) const {
  ZInputDevice* d = GetDevice(device);
  return d && axis >= 0 ? d->GetAxisChange(axis) : 0.0f;
}

int ZSysInput::IsDown(int device, int control) const {
  ZInputDevice* d = GetDevice(device);
  return d && control >= 0 ? d->IsDown(control) : 0;
}

void ZSysInput::DisableAll() {
  for (int i = 0; i < m_iDeviceCount; ++i) m_pDevices[i]->Disable();
}

void ZSysInput::EnableAll() {
  for (int i = 0; i < m_iDeviceCount; ++i) m_pDevices[i]->Enable();
}

bool ZSysInput::AddTextHook(int device, ZTextHook callback, void* user) {
  ZInputDevice* d = GetDevice(device);
  return d && d->AddTextHook(callback, user);
}

bool ZSysInput::RemoveTextHook(int device, ZTextHook callback) {
  ZInputDevice* d = GetDevice(device);
  return d && d->RemoveTextHook(callback);
}

// Opens the menu on the first call; while it is on top, later calls send it the newspaper value
// instead. Returns false if there is no menu link or a scene value cannot be read.
bool ZSysInput::HandleControllerLoss() {
  ZMenuSystemLink* menus = g_pMenuSystemLink;
  if (!menus) return false;
  static const char kLossMenu[] = "ControllerLossMenu";
  const char* top = menus->GetTopWindowName();
  if (!top || std::strcmp(top, kLossMenu) != 0) {
    if (top) menus->OpenWindow(kLossMenu, 1, 0);
    else menus->OpenMenu(kLossMenu, 1);
    return true;
  }
  std::int32_t news = 0, geom = 0;
  if (!menus->GetSceneValue("NewsPaperMissingController", news)) return false;
  if (!menus->GetSceneValue("MenuZWindows", geom)) return false;
  menus->SendToMenuGeom(geom, news);
  return true;
}

bool ZSysInput::FindAnyPressed(int& device, int& control) const {
  const std::int32_t since = Now() - kPressWindow;
  for (int i = 0; i < m_iDeviceCount; ++i) {
    ZInputDevice* d = m_pDevices[i];
    for (int c = 0; c < d->GetControlCount(); ++c) {
      // The second test catches a tap already released. For a control that is up, the two latest
      // changes are a release and the press before it. At tick 1000 the limit is 898, so changes
      // at 950 and 920 count, while 950 and 898 do not.
      if (d->IsDown(c) || (d->GetChangeTime(c, 0) > since && d->GetChangeTime(c, 1) > since)) {
        device = i;
        control = c;
        return true;
      }
    }
  }
  device = control = -1;
  return false;
}

}  // namespace vq
