// The null sound device with the hardware a case scripts; a synthesiser opening it gets a
// reference of its own.
#pragma once

#include <functional>
#include <memory>

#include "platform/dsound/null/NullDevice.h"

namespace vq::test {

struct NullDeviceRig {
  std::shared_ptr<dsound::NullScript> script = std::make_shared<dsound::NullScript>();
  dsound::NullDevice* device = dsound::CreateNullDevice(script);
  NullDeviceRig() = default;
  NullDeviceRig(const NullDeviceRig&) = delete;
  NullDeviceRig& operator=(const NullDeviceRig&) = delete;
  ~NullDeviceRig() { device->Release(); }
  std::function<dsound::Device*()> Opener() {
    return [this]() -> dsound::Device* {
      device->AddRef();
      return device;
    };
  }
};

}  // namespace vq::test
