// The device the Direct3D renderer's tests run through: the null device under a recording one
// (so a test can read what reached the device, in order) and the state manager over it.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/drawing/_wintel/renderd3d/ZDirect3DDevice.h"
#include "platform/d3d9/null/NullDevice.h"
#include "platform/d3d9/recording/RecordingDevice.h"

namespace vq::test {

struct RecordedNullDevice {
  std::shared_ptr<d3d9::NullScript> script = std::make_shared<d3d9::NullScript>();
  std::shared_ptr<d3d9::CallLog> log = std::make_shared<d3d9::CallLog>();
  d3d9::Direct3D* d3d = nullptr;
  d3d9::Device* device = nullptr;
  ZDirect3DDevice* manager = nullptr;

  // A device with a back buffer of that size and the state manager over it; false when the
  // device could not be made.
  bool Open(std::uint32_t width, std::uint32_t height) {
    d3d9::Direct3D* null = d3d9::CreateNullDirect3D(script);
    d3d = d3d9::CreateRecordingDirect3D(null, log);
    null->Release();
    d3d9::PresentParameters pp;
    pp.backBufferWidth = width;
    pp.backBufferHeight = height;
    if (d3d->CreateDevice(0, d3d9::DeviceType::Hal, nullptr, d3d9::create::kMultithreaded, &pp, &device) != d3d9::kOk)
      return false;
    manager = new ZDirect3DDevice(device);
    manager->AddRef();
    return true;
  }
  // Lets go of everything; the state manager's references left after its own (0 when none).
  std::uint32_t Close() {
    const std::uint32_t left = manager ? manager->Release() : 0;
    if (device) device->Release();
    if (d3d) d3d->Release();
    manager = nullptr;
    device = nullptr;
    d3d = nullptr;
    return left;
  }
};

}  // namespace vq::test
