// Reading what a device drew: the current render target copied into system memory.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/d3d9/D3d9Device.h"

namespace vq::d3d9 {

// The render target of a 32-bit format, one word per pixel, rows top down.
inline std::vector<std::uint32_t> ReadRenderTarget(Device* device, std::uint32_t* width = nullptr) {
  Surface* target = nullptr;
  EXPECT_EQ(device->GetRenderTarget(0, &target), kOk);
  SurfaceDesc d;
  target->GetDesc(&d);
  Surface* copy = nullptr;
  EXPECT_EQ(device->CreateOffscreenPlainSurface(d.width, d.height, d.format, Pool::SystemMem, &copy), kOk);
  EXPECT_EQ(device->GetRenderTargetData(target, copy), kOk);
  LockedRect lr;
  EXPECT_EQ(copy->LockRect(&lr, nullptr, lock::kReadOnly), kOk);
  std::vector<std::uint32_t> pixels(std::size_t(d.width) * d.height);
  for (std::uint32_t y = 0; y < d.height; ++y)
    std::memcpy(&pixels[std::size_t(y) * d.width], static_cast<std::uint8_t*>(lr.bits) + y * lr.pitch, 4 * d.width);
  copy->UnlockRect();
  copy->Release();
  target->Release();
  if (width) *width = d.width;
  return pixels;
}

}  // namespace vq::d3d9
