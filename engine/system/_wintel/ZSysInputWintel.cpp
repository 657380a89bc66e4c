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
    std::unique_ptr<ZInputDevice> device;
    switch (info.kind) {
      case input::DeviceKind::Keyboard: device = std::make_unique<ZKeyboardWintel>(backend, info); break;
      case input::DeviceKind::Mouse: device = std::make_unique<ZMouseWintel>(backend, info); break;
      case input::DeviceKind::Controller: device = std::make_unique<ZGameControlWintel>(backend, info); break;
    }
    device->SetName(info.instanceName.c_str());
    AddDevice(std::move(device));
  }
  for (int i = 0; i < m_iDeviceCount; ++i) m_pDevices[i]->Create();
  EnableAll();
}

void ZSysInputWintel::AcquireAll() {
  for (int i = 0; i < m_iDeviceCount; ++i) m_pDevices[i]->Acquire();
}

void ZSysInputWintel::UnacquireAll() {
  for (int i = 0; i < m_iDeviceCount; ++i) m_pDevices[i]->Unacquire();
}

}  // namespace vq
