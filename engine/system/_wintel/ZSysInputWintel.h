// The input system over the host's devices (platform/input). Creation enumerates the
// attached devices (at most 32), creates each and enables them all. The window acquires
// every device when it gains the focus and releases them when it loses it.
//
// Game controllers may come and go while running. A controller that is pulled out keeps
// its slot (bindings hold device indices) and reads as released; losing one runs the
// controller-loss handling. A controller plugged in takes the first free slot of a lost
// controller, else a new slot while the table has room.
#pragma once

#include <memory>

#include "engine/system/input/ZSysInput.h"
#include "platform/input/PlatformInput.h"

namespace vq {

class ZSysInputWintel final : public ZSysInput {
 public:
  // The backend is borrowed and must outlive the input system; null leaves the table empty.
  explicit ZSysInputWintel(input::InputBackend* backend);

  // Picks up controllers plugged in or pulled out since the last enumeration, then polls.
  bool Poll() override;
  // One acquisition attempt on every device, in table order.
  void AcquireAll();
  void UnacquireAll();
  input::InputBackend* GetBackend() const { return m_pBackend; }
  // Enumerates the host's devices again and updates the controller slots; true when a
  // controller was lost.
  bool RefreshControllers();

 private:
  std::unique_ptr<ZInputDevice> MakeDevice(const input::DeviceInfo& info) const;

  input::InputBackend* m_pBackend;
};

}  // namespace vq
