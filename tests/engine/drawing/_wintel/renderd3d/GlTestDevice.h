// A square GL device (Mesa's llvmpipe, headless) with the state manager over it, for the tests
// that draw on the device without the render module.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "engine/drawing/_wintel/renderd3d/ZDirect3DDevice.h"
#include "platform/d3d9/D3d9Factory.h"

namespace vq::test {

struct GlTestDevice {
  d3d9::Direct3D* d3d = nullptr;
  d3d9::Device* device = nullptr;
  ZDirect3DDevice* manager = nullptr;

  // A device whose back buffer is size × size. False when there is none: without GL here
  // `noGl` says why; a GL that makes no device is a test failure.
  bool Open(std::uint32_t size, std::string& noGl) {
    d3d = d3d9::CreateDirect3D("gl", &noGl);
    if (!d3d) return false;
    d3d9::PresentParameters pp;
    pp.backBufferWidth = size;
    pp.backBufferHeight = size;
    pp.backBufferFormat = d3d9::Format::A8R8G8B8;
    const d3d9::Result made =
        d3d->CreateDevice(0, d3d9::DeviceType::Hal, nullptr, d3d9::create::kHardwareVertexProcessing, &pp, &device);
    EXPECT_EQ(made, d3d9::kOk);
    if (!device) return false;
    manager = new ZDirect3DDevice(device);
    manager->AddRef();
    return true;
  }
  // The back buffer's pixel (x, y from the top left) as ARGB; `size` is the device's.
  std::uint32_t Pixel(int x, int y, std::uint32_t size) const {
    d3d9::Surface* back = nullptr;
    device->GetRenderTarget(0, &back);
    d3d9::Surface* copy = nullptr;
    device->CreateOffscreenPlainSurface(size, size, d3d9::Format::A8R8G8B8, d3d9::Pool::SystemMem, &copy);
    device->GetRenderTargetData(back, copy);
    d3d9::LockedRect lr;
    copy->LockRect(&lr, nullptr, d3d9::lock::kReadOnly);
    std::uint32_t argb;
    std::memcpy(&argb, static_cast<const std::uint8_t*>(lr.bits) + y * lr.pitch + 4 * x, 4);
    copy->UnlockRect();
    copy->Release();
    back->Release();
    return argb;
  }
  // The whole back buffer, row by row from the top, as ARGB; `size` is the device's.
  std::vector<std::uint32_t> Pixels(std::uint32_t size) const {
    std::vector<std::uint32_t> out(std::size_t(size) * size);
    d3d9::Surface* back = nullptr;
    device->GetRenderTarget(0, &back);
    d3d9::Surface* copy = nullptr;
    device->CreateOffscreenPlainSurface(size, size, d3d9::Format::A8R8G8B8, d3d9::Pool::SystemMem, &copy);
    device->GetRenderTargetData(back, copy);
    d3d9::LockedRect lr;
    copy->LockRect(&lr, nullptr, d3d9::lock::kReadOnly);
    for (std::uint32_t y = 0; y < size; ++y)
      std::memcpy(&out[std::size_t(y) * size], static_cast<const std::uint8_t*>(lr.bits) + y * lr.pitch,
                  4 * size);
    copy->UnlockRect();
    copy->Release();
    back->Release();
    return out;
  }
  void Close() {
    if (manager) manager->Release();
    if (device) device->Release();
    if (d3d) d3d->Release();
    manager = nullptr;
    device = nullptr;
    d3d = nullptr;
  }
};

}  // namespace vq::test
