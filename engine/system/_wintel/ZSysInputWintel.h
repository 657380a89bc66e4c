// The input system over the host's devices (platform/input). Creation enumerates the
// attached devices (at most 32), creates each and enables them all. The window acquires
// every device when it gains the focus and releases them when it loses it.
#pragma once

#include "engine/system/ZSysInput.h"
#include "platform/input/PlatformInput.h"

namespace vq {

class ZSysInputWintel final : public ZSysInput {
 public:
  // The backend is borrowed and must outlive the input system; null leaves the table empty.
  explicit ZSysInputWintel(input::InputBackend* backend);

  // One acquisition attempt on every device, in table order.
  void AcquireAll();
  void UnacquireAll();
  input::InputBackend* GetBackend() const { return m_pBackend; }

 private:
  input::InputBackend* m_pBackend;
};

}  // namespace vq
