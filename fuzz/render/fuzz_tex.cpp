// A scene's texture data through the texture manager on the null device: the first byte
// picks the settings (bits 0-1 the texture resolution, bit 2 DisableDXT, bit 3 DisableEMBM,
// bits 4-6 formats the device lacks: DXT1 and DXT3, the 32-bit colour format, the bump
// formats), the rest is the block. Every record is then looked up by id and frame.
#include <cstdint>
#include <vector>

#include "engine/drawing/_wintel/renderd3d/ZDirect3DDevice.h"
#include "engine/drawing/_wintel/renderd3d/ZTextureManagerD3D.h"
#include "fuzz/support/VqFuzz.h"
#include "platform/d3d9/null/NullDevice.h"

using namespace vq;

namespace {

struct NullSetUp {
  std::shared_ptr<d3d9::NullScript> script = std::make_shared<d3d9::NullScript>();
  d3d9::Direct3D* d3d = nullptr;
  d3d9::Device* device = nullptr;
  ZDirect3DDevice* wrapper = nullptr;
  std::uint8_t lacking = 0;
  NullSetUp() {
    script->supports = [this](std::uint32_t, d3d9::ResourceType, d3d9::Format f) {
      using d3d9::Format;
      if ((lacking & 1) && (f == Format::Dxt1 || f == Format::Dxt3)) return false;
      if ((lacking & 2) && f == Format::A8R8G8B8) return false;
      if ((lacking & 4) && (f == Format::X8L8V8U8 || f == Format::L6V5U5)) return false;
      return true;
    };
    d3d = d3d9::CreateNullDirect3D(script);
    d3d9::PresentParameters pp;
    pp.backBufferWidth = pp.backBufferHeight = 8;
    d3d->CreateDevice(0, d3d9::DeviceType::Hal, nullptr, 0, &pp, &device);
    wrapper = new ZDirect3DDevice(device);
    wrapper->AddRef();
  }
};

NullSetUp& Null() {
  static NullSetUp* setUp = new NullSetUp();
  return *setUp;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::QuietLog();
  Null();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  NullSetUp& null = Null();
  null.lacking = std::uint8_t(data[0] >> 4 & 7);
  // Read in place: the block gets its own copy, as a scene load's buffer would be.
  std::vector<std::uint8_t> block(data + 1, data + size);
  ZTextureManagerD3D manager(null.wrapper, null.d3d);
  manager.SetMaxTextureSize(256, 256);
  manager.DetectFormats(d3d9::Format::X8R8G8B8);
  manager.m_Settings.textureResolution = data[0] & 3;
  manager.m_Settings.disableDXT = (data[0] & 4) != 0;
  manager.m_Settings.disableEMBM = (data[0] & 8) != 0;
  const ZTextureLoadReport report = manager.LoadTextures(block.data(), block.size());
  if (report.Clean() && !block.empty()) fuzz::NoteLoaded();
  for (std::uint32_t id = 0; id <= 2 * ZTextureManagerD3D::kRecords; ++id)
    for (std::uint32_t frame : {0u, 1u, 5u}) manager.GetTexture(id, frame);
  return 0;
}
