/*
 * Fills the engine's device table from the host's input backend and keeps its controller slots up
 * to date. Construction adds the devices, creates them and then enables them. After that Poll asks
 * the backend whether anything changed, and RefreshControllers matches the new enumeration against
 * the table before the base class polls. Slots are reused but not removed here, so a device index
 * stays valid.
 */
#include "engine/system/_wintel/ZSysInputWintel.h"

#include <memory>
#include <vector>

#include "engine/system/_wintel/ZInputDeviceWintel.h"

namespace vq {

ZSysInputWintel::ZSysInputWintel(input::InputBackend* backend) : m_pBackend(backend) {
  if (!backend) return;
  std::vector<input::DeviceInfo> found;
  backend->Enumerate(found);
  for (const input::DeviceInfo& info : found) {
    if (m_iDeviceCount >= kMaxDevices) break;
    AddDevice(MakeDevice(info));
  }
  for (int i = 0; i < m_iDeviceCount; ++i) m_pDevices[i]->Create();
  EnableAll();
}

// Each device kind needs its own case: SetName is called on the result without a null check.
std::unique_ptr<ZInputDevice> ZSysInputWintel::MakeDevice(const input::DeviceInfo& info) const {
  std::unique_ptr<ZInputDevice> device;
  switch (info.kind) {
    case input::DeviceKind::Keyboard: device = std::make_unique<ZKeyboardWintel>(m_pBackend, info); break;
    case input::DeviceKind::Mouse: device = std::make_unique<ZMouseWintel>(m_pBackend, info); break;
    case input::DeviceKind::Controller: device = std::make_unique<ZGameControlWintel>(m_pBackend, info); break;
  }
  device->SetName(info.instanceName.c_str());
  return device;
}

bool ZSysInputWintel::Poll() {
  // The order of the tests matters: while polling is disabled the backend is not even asked. The
  // loss handling runs before the base class reads the devices.
  if (!m_bPollingDisabled && m_pBackend && m_pBackend->DevicesChanged() && RefreshControllers())
    HandleControllerLoss();
  return ZSysInput::Poll();
}

bool ZSysInputWintel::RefreshControllers() {
  if (!m_pBackend) return false;
  std::vector<input::DeviceInfo> found;
  m_pBackend->Enumerate(found);
  // The kind is compared as well as the id, so a keyboard or mouse with the same id does not keep
  // a lost controller alive.
  auto present = [&found](std::uint32_t id) {
    for (const input::DeviceInfo& info : found)
      if (info.kind == input::DeviceKind::Controller && info.id == id) return true;
    return false;
  };
  // Gives null for keyboards and mice, which is how both loops below pass over them.
  auto controller = [this](int i) { return dynamic_cast<ZGameControlWintel*>(m_pDevices[i]); };

  bool lost = false;
  // Lost controllers are detached before new ones are placed, so a slot freed here can be filled
  // in the same call. If id 7 vanishes and id 9 appears, 9 takes over the slot of 7 and the result
  // is still true.
  for (int i = 0; i < m_iDeviceCount; ++i) {
    ZGameControlWintel* pad = controller(i);
    if (pad && pad->IsAttached() && !present(pad->GetHostId())) {
      pad->Detach();
      lost = true;
    }
  }
  for (const input::DeviceInfo& info : found) {
    if (info.kind != input::DeviceKind::Controller) continue;
    bool known = false;
    ZGameControlWintel* freeSlot = nullptr;
    for (int i = 0; i < m_iDeviceCount && !known; ++i) {
      ZGameControlWintel* pad = controller(i);
      if (!pad) continue;
      // The search goes on after a free slot is found, because the controller may already sit in a
      // later slot.
      if (pad->IsAttached()) known = pad->GetHostId() == info.id;
      else if (!freeSlot) freeSlot = pad;
    }
    if (known) continue;
    if (freeSlot) {
      freeSlot->Attach(info);
    } else if (m_iDeviceCount < kMaxDevices) {
      // The new device is taken from the last table entry, so AddDevice must append. With the
      // table full and no free slot the controller is passed over.
      ZInputDevice* added = AddDevice(MakeDevice(info)) ? m_pDevices[m_iDeviceCount - 1] : nullptr;
      if (added && added->Create()) added->Enable();
    }
  }
  return lost;
}

void ZSysInputWintel::AcquireAll() {
  for (int i = 0; i < m_iDeviceCount; ++i) m_pDevices[i]->Acquire();
}

void ZSysInputWintel::UnacquireAll() {
  for (int i = 0; i < m_iDeviceCount; ++i) m_pDevices[i]->Unacquire();
}

}  // namespace vq
