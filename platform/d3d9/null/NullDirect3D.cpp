// The null enumerator: adapters, modes, format and multisample answers from the script.
#include <cstring>

#include "platform/d3d9/D3d9Formats.h"
#include "platform/d3d9/null/NullDeviceImpl.h"

namespace vq::d3d9 {

// Answers the questions a program asks before it has a device, reading the script at the time of
// the call so that an edit shows in the next answer. Queries that take an adapter number first
// compare it with the script's adapter count. Format questions go through NullScript::Supports,
// which puts the layer's own format table before the test's function. CreateDevice passes the same
// script on to the device it makes. The capabilities built here are just the starting values of a
// script, and a test may overwrite them.
Caps NullDefaultCaps() {
  Caps c;
  c.devCaps = devcaps::kHwTransformAndLight;
  c.rasterCaps = rastercaps::kAnisotropy | rastercaps::kScissorTest | rastercaps::kDepthBias;
  c.textureCaps = texcaps::kAlpha | texcaps::kCubeMap | texcaps::kMipMap;
  c.textureFilterCaps = filtercaps::kMinPoint | filtercaps::kMinLinear | filtercaps::kMinAnisotropic |
                        filtercaps::kMipPoint | filtercaps::kMipLinear | filtercaps::kMagPoint |
                        filtercaps::kMagLinear | filtercaps::kMagAnisotropic;
  // Copies the value set just above, so the 2D filters have to be assigned first.
  c.cubeTextureFilterCaps = c.textureFilterCaps;
  // No mip or anisotropic bits here: a stretch reads one surface, which has no mip chain.
  c.stretchRectFilterCaps = filtercaps::kMinPoint | filtercaps::kMinLinear |
                            filtercaps::kMagPoint | filtercaps::kMagLinear;
  c.textureAddressCaps = 0x3F;
  c.maxTextureWidth = c.maxTextureHeight = 4096;
  c.maxAnisotropy = 16;
  c.maxTextureBlendStages = 8;
  c.maxSimultaneousTextures = 8;
  c.maxStreams = 4;
  c.maxStreamStride = 255;
  c.maxPrimitiveCount = 0xFFFFF;
  c.maxVertexIndex = 0xFFFFFF;
  c.vertexShaderVersion = VertexShaderVersion(3, 0);
  c.maxVertexShaderConst = 256;
  c.presentationIntervals = present::kIntervalImmediate | present::kIntervalOne;
  c.pixelShaderVersion = PixelShaderVersion(3, 0);
  c.numSimultaneousRts = 4;
  return c;
}

bool NullScript::Supports(std::uint32_t usage, ResourceType type, Format format) const {
  // A format without a size in the table is refused before the script is asked, so a test's
  // function doesn't have to handle it.
  if (GetFormatInfo(format).bytes == 0) return false;
  // Calling an empty std::function throws, hence the test before the call.
  return supports ? supports(usage, type, format) : true;
}

namespace {

class NullDirect3D final : public Direct3D {
 public:
  explicit NullDirect3D(std::shared_ptr<NullScript> script) : m_script(std::move(script)) {
    // Fills in a name if the test left it blank, and writes it to the shared script, where the
    // test sees it too. The copy stops one byte short, leaving the zero that the script's
    // initializer put at the end.
    if (!m_script->identifier.description[0])
      std::strncpy(m_script->identifier.description, "Null device", sizeof m_script->identifier.description - 1);
  }

  std::uint32_t GetAdapterCount() const override { return m_script->adapterCount; }

  Result GetAdapterIdentifier(std::uint32_t adapter, std::uint32_t,
                              AdapterIdentifier* identifier) const override {
    if (adapter >= m_script->adapterCount || !identifier) return kErrInvalidCall;
    *identifier = m_script->identifier;
    return kOk;
  }

  std::uint32_t GetAdapterModeCount(std::uint32_t adapter, Format format) const override {
    if (adapter >= m_script->adapterCount) return 0;
    std::uint32_t n = 0;
    // The comparison adds 1 or 0. The default script gives 4 for X8R8G8B8 and 0 for other formats.
    for (const DisplayMode& m : m_script->modes) n += m.format == format;
    return n;
  }

  Result EnumAdapterModes(std::uint32_t adapter, Format format, std::uint32_t index,
                          DisplayMode* mode) const override {
    if (adapter >= m_script->adapterCount || !mode) return kErrInvalidCall;
    for (const DisplayMode& m : m_script->modes)
      if (m.format == format && index-- == 0) {
        *mode = m;
        return kOk;
      }
    // An index equal to the mode count ends here, so a caller may loop until the call fails.
    return kErrInvalidCall;
  }

  Result GetAdapterDisplayMode(std::uint32_t adapter, DisplayMode* mode) const override {
    if (adapter >= m_script->adapterCount || !mode) return kErrInvalidCall;
    if (Failed(m_script->displayModeResult)) return m_script->displayModeResult;
    *mode = m_script->displayMode;
    return kOk;
  }

  MonitorHandle GetAdapterMonitor(std::uint32_t adapter) const override {
    // Shifted by one so that adapter 0 gets handle 1 and 0 is left to mean no such adapter.
    return adapter < m_script->adapterCount ? MonitorHandle(adapter + 1) : 0;
  }

  Result CheckDeviceFormat(std::uint32_t adapter, DeviceType, Format, std::uint32_t usage,
                           ResourceType type, Format checkFormat) const override {
    if (adapter >= m_script->adapterCount) return kErrInvalidCall;
    // Depth usage with a colour format is refused whatever the script says.
    if ((usage & usage::kDepthStencil) && !IsDepthFormat(checkFormat)) return kErrNotAvailable;
    return m_script->Supports(usage, type, checkFormat) ? kOk : kErrNotAvailable;
  }

  Result CheckDeviceMultiSampleType(std::uint32_t adapter, DeviceType, Format, bool,
                                    MultiSampleType type, std::uint32_t* quality) const override {
    if (adapter >= m_script->adapterCount) return kErrInvalidCall;
    const std::uint32_t n = std::uint32_t(type);
    // Type 0, no multisampling, needs no bit. The range test comes before the shift because
    // shifting a 32-bit value by 32 or more is undefined. With the default mask, type 4 passes and
    // type 3 fails.
    const bool ok = n == 0 || (n < 32 && (m_script->multiSampleMask & (1u << n)));
    if (quality) *quality = ok ? 1 : 0;
    return ok ? kOk : kErrNotAvailable;
  }

  Result CheckDepthStencilMatch(std::uint32_t adapter, DeviceType, Format, Format,
                                Format depthFormat) const override {
    if (adapter >= m_script->adapterCount) return kErrInvalidCall;
    return IsDepthFormat(depthFormat) &&
                   m_script->Supports(usage::kDepthStencil, ResourceType::Surface, depthFormat)
               ? kOk
               : kErrNotAvailable;
  }

  Result GetDeviceCaps(std::uint32_t adapter, DeviceType type, Caps* caps) const override {
    if (adapter >= m_script->adapterCount || !caps) return kErrInvalidCall;
    *caps = m_script->caps;
    // Written after the copy, so these two echo the question and not the script.
    caps->deviceType = type;
    caps->adapterOrdinal = adapter;
    return kOk;
  }

  Result CreateDevice(std::uint32_t adapter, DeviceType, void* window, std::uint32_t,
                      PresentParameters* parameters, Device** device) override {
    // Bad arguments are reported ahead of the scripted failure, and on failure the caller's device
    // pointer is left as it was.
    if (adapter >= m_script->adapterCount || !parameters || !device) return kErrInvalidCall;
    if (Failed(m_script->createDeviceResult)) return m_script->createDeviceResult;
    if (parameters->enableAutoDepthStencil && !IsDepthFormat(parameters->autoDepthStencilFormat))
      return kErrInvalidCall;
    auto* made = new NullDevice(m_script, *parameters, window);
    ++m_script->devicesCreated;
    *device = made;
    return kOk;
  }

 private:
  std::shared_ptr<NullScript> m_script;
};

}  // namespace

Direct3D* CreateNullDirect3D(std::shared_ptr<NullScript> script) {
  // A caller that passes null has no handle on the script made here, so the defaults stay in
  // force.
  if (!script) script = std::make_shared<NullScript>();
  return new NullDirect3D(std::move(script));
}

}  // namespace vq::d3d9
