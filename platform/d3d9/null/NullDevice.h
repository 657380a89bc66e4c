// The null backend: every object lives in memory and locks hand out real memory that reads
// back, but nothing is drawn (Clear, ColorFill and StretchRect do act on surface memory, so a
// test can read what they did). What the hardware would decide comes from a script the test
// owns and may change between calls: the capabilities, the display modes, which formats and
// multisample types are supported, whether device creation fails, and when the device is lost
// and when it may be reset. The script also counts what the device did.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "platform/d3d9/D3d9Device.h"

namespace vq::d3d9 {

// Capabilities of a shader model 3.0 card with every feature the renderer asks about.
Caps NullDefaultCaps();

struct NullScript {
  Caps caps = NullDefaultCaps();
  std::uint32_t adapterCount = 1;
  AdapterIdentifier identifier{};
  // The adapter's current mode; displayModeResult != kOk makes GetAdapterDisplayMode fail.
  DisplayMode displayMode{1024, 768, 60, Format::X8R8G8B8};
  Result displayModeResult = kOk;
  // The modes EnumAdapterModes lists for a format (the modes whose format matches).
  std::vector<DisplayMode> modes{{640, 480, 60, Format::X8R8G8B8},
                                 {800, 600, 60, Format::X8R8G8B8},
                                 {1024, 768, 60, Format::X8R8G8B8},
                                 {1280, 1024, 60, Format::X8R8G8B8}};
  // Whether a resource of a usage, type and format can be made (CheckDeviceFormat and every
  // Create… call ask it). Unset: every format the layer knows.
  std::function<bool(std::uint32_t usage, ResourceType type, Format format)> supports;
  // Bit n set: multisample type n (2..16) is supported, for every format and window mode.
  std::uint32_t multiSampleMask = (1u << 2) | (1u << 4);
  // What CreateDevice returns (kOk makes the device).
  Result createDeviceResult = kOk;
  // The device's cooperative level: kOk, kErrDeviceLost (Present reports the loss, Reset
  // refuses) or kErrDeviceNotReset (Reset may run). A successful Reset makes it kOk.
  Result cooperativeLevel = kOk;
  // What Reset returns when it may run (a failure keeps the device lost).
  Result resetResult = kOk;

  // Counted by the device.
  std::uint32_t devicesCreated = 0;
  std::uint32_t presents = 0;
  std::uint32_t resets = 0;
  std::uint32_t scenes = 0;
  std::uint32_t draws = 0;
  // Objects of the default pool still alive (Reset refuses while any is).
  std::uint32_t liveDefaultPoolObjects = 0;
  // The last gamma ramp set.
  GammaRamp gammaRamp{};

  bool Supports(std::uint32_t usage, ResourceType type, Format format) const;
};

// The null enumerator over `script` (made when null), with one reference for the caller.
Direct3D* CreateNullDirect3D(std::shared_ptr<NullScript> script = nullptr);

}  // namespace vq::d3d9
