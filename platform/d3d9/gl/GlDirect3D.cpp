// The GL enumerator: limits and format support read from a probe context, display modes
// from SDL when its video is up, and devices in a window or headless.
#include <SDL.h>

#include <algorithm>
#include <cstring>

#include "platform/d3d9/D3d9Formats.h"
#include "platform/d3d9/gl/GlDeviceImpl.h"
#include "platform/window/PlatformWindow.h"

namespace vq::d3d9 {

namespace gl {
namespace {

// Answers what a program asks before it has a device, then makes the device. Open creates one
// probe context, reads its version, extensions and limits once, and keeps them as capabilities, an
// identifier and an S3TC flag; later queries answer from those members and from the format lookup
// without asking GL again. Display modes are the exception: they are read anew from SDL on each
// call, with the table here as the fallback. CreateGlDirect3D hands the object out only after Open
// succeeds, because the queries rely on what it stored.
constexpr DisplayMode kHeadlessModes[] = {
    {640, 480, 60, Format::X8R8G8B8},   {800, 600, 60, Format::X8R8G8B8},   {1024, 768, 60, Format::X8R8G8B8},
    {1280, 720, 60, Format::X8R8G8B8},  {1280, 1024, 60, Format::X8R8G8B8}, {1920, 1080, 60, Format::X8R8G8B8},
    {640, 480, 60, Format::R5G6B5},     {800, 600, 60, Format::R5G6B5},     {1024, 768, 60, Format::R5G6B5},
};

class GlDirect3D final : public Direct3D {
 public:
  // error must point to a string, since the failure paths read and write through it. An existing
  // message from the platform is kept; the general one is used only when the string is still
  // empty.
  bool Open(std::string* error) {
    m_probe = CreateEglPlatform(error);
    if (!m_probe) return false;
    m_context = m_probe->CreateContext(error);
    if (!m_context || !m_probe->MakeCurrent(m_context)) {
      if (error->empty()) *error = "the OpenGL context cannot be made current";
      return false;
    }
    // epoxy reports ten times the major version plus the minor, so 3.3 reads as 33. It needs a
    // current context, so this has to follow MakeCurrent.
    if (epoxy_gl_version() < 33) {
      *error = "OpenGL 3.3 is not available";
      return false;
    }
    GLint maxSize = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
    m_s3tc = epoxy_has_gl_extension("GL_EXT_texture_compression_s3tc");
    // Starting at 1 keeps maxAnisotropy at 1 when neither extension exists. ApplyTextures uses
    // that value as the upper bound of a std::clamp whose lower bound is 1, so it must not fall to
    // 0.
    GLfloat anisotropy = 1.0f;
    if (epoxy_has_gl_extension("GL_EXT_texture_filter_anisotropic") ||
        epoxy_has_gl_extension("GL_ARB_texture_filter_anisotropic"))
      glGetFloatv(GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT, &anisotropy);
    const char* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    std::snprintf(m_identifier.description, sizeof m_identifier.description, "OpenGL: %s", renderer ? renderer : "?");
    std::snprintf(m_identifier.driver, sizeof m_identifier.driver, "%s",
                  reinterpret_cast<const char*>(glGetString(GL_VERSION)));

    Caps& c = m_caps;
    c.devCaps = devcaps::kHwTransformAndLight;
    c.rasterCaps = rastercaps::kScissorTest | rastercaps::kDepthBias | (anisotropy > 1.0f ? rastercaps::kAnisotropy : 0);
    c.textureCaps = texcaps::kAlpha | texcaps::kCubeMap | texcaps::kMipMap;
    c.textureFilterCaps = filtercaps::kMinPoint | filtercaps::kMinLinear | filtercaps::kMipPoint |
                          filtercaps::kMipLinear | filtercaps::kMagPoint | filtercaps::kMagLinear |
                          (anisotropy > 1.0f ? filtercaps::kMinAnisotropic | filtercaps::kMagAnisotropic : 0);
    c.cubeTextureFilterCaps = c.textureFilterCaps;
    c.stretchRectFilterCaps = filtercaps::kMinPoint | filtercaps::kMinLinear | filtercaps::kMagPoint |
                              filtercaps::kMagLinear;
    c.textureAddressCaps = 0x1F;
    c.maxTextureWidth = c.maxTextureHeight = std::uint32_t(maxSize);
    c.maxAnisotropy = std::uint32_t(anisotropy);
    c.maxTextureBlendStages = kStages;
    c.maxSimultaneousTextures = kStages;
    c.maxStreams = kMaxStreams;
    c.maxStreamStride = 2048;
    c.maxPrimitiveCount = 0xFFFFFF;
    c.maxVertexIndex = 0xFFFFFF;
    // A core 3.3 context runs vertex and pixel programs of the last generation with shader
    // models: effects' GLSL programs through the device's program host (token shaders are
    // not translated, so CreateVertexShader and CreatePixelShader still fail).
    GLint uniformComponents = 0;
    glGetIntegerv(GL_MAX_VERTEX_UNIFORM_COMPONENTS, &uniformComponents);
    c.vertexShaderVersion = VertexShaderVersion(3, 0);
    // GL counts single floats while the device counts registers of four: 4096 components give 1024
    // registers. The result is never reported below 256.
    c.maxVertexShaderConst = std::uint32_t(std::max(uniformComponents / 4, 256));
    c.pixelShaderVersion = PixelShaderVersion(3, 0);
    c.numSimultaneousRts = 1;
    // A device made on a window adds kIntervalOne when the window's driver can wait.
    c.presentationIntervals = present::kIntervalImmediate;
    return true;
  }

  // The context has to go while m_probe is still alive; members are destroyed only after this
  // body. A context exists only if m_probe was created, so testing m_context is enough.
  ~GlDirect3D() override {
    if (m_context) m_probe->DestroyContext(m_context);
  }

  std::uint32_t GetAdapterCount() const override { return 1; }

  Result GetAdapterIdentifier(std::uint32_t adapter, std::uint32_t, AdapterIdentifier* identifier) const override {
    if (adapter != 0 || !identifier) return kErrInvalidCall;
    *identifier = m_identifier;
    return kOk;
  }

  // Builds the list afresh on each call, smallest modes first. SDL is asked only for X8R8G8B8;
  // R5G6B5 always comes from the headless table, and a format found in neither place gives an
  // empty list.
  std::vector<DisplayMode> Modes(Format format) const {
    std::vector<DisplayMode> modes;
    if (SDL_WasInit(SDL_INIT_VIDEO) && format == Format::X8R8G8B8) {
      const int n = SDL_GetNumDisplayModes(0);
      for (int i = 0; i < n; ++i) {
        SDL_DisplayMode m;
        // SDL gives 24 bits per pixel for its 32-bit RGB layouts without alpha, so the test is for
        // at least 24 and drops the 16-bit modes.
        if (SDL_GetDisplayMode(0, i, &m) == 0 && SDL_BITSPERPIXEL(m.format) >= 24)
          modes.push_back({std::uint32_t(m.w), std::uint32_t(m.h), std::uint32_t(m.refresh_rate), format});
      }
      // Largest first as SDL lists them; the device lists them smallest first.
      std::reverse(modes.begin(), modes.end());
    }
    if (modes.empty())
      for (const DisplayMode& m : kHeadlessModes)
        if (m.format == format) modes.push_back(m);
    return modes;
  }

  std::uint32_t GetAdapterModeCount(std::uint32_t adapter, Format format) const override {
    return adapter == 0 ? std::uint32_t(Modes(format).size()) : 0;
  }

  // The index is checked against a list built in this call, not the one GetAdapterModeCount
  // counted, so a display change between the two calls ends in an error and not a read past the
  // end.
  Result EnumAdapterModes(std::uint32_t adapter, Format format, std::uint32_t index, DisplayMode* mode) const override {
    if (adapter != 0 || !mode) return kErrInvalidCall;
    const auto modes = Modes(format);
    if (index >= modes.size()) return kErrInvalidCall;
    *mode = modes[index];
    return kOk;
  }

  Result GetAdapterDisplayMode(std::uint32_t adapter, DisplayMode* mode) const override {
    if (adapter != 0 || !mode) return kErrInvalidCall;
    SDL_DisplayMode m;
    // A desktop mode of zero width counts as no answer and falls through to the fixed 1024 by 768
    // mode.
    if (SDL_WasInit(SDL_INIT_VIDEO) && SDL_GetDesktopDisplayMode(0, &m) == 0 && m.w > 0) {
      *mode = {std::uint32_t(m.w), std::uint32_t(m.h), std::uint32_t(m.refresh_rate), Format::X8R8G8B8};
      return kOk;
    }
    *mode = {1024, 768, 60, Format::X8R8G8B8};
    return kOk;
  }

  MonitorHandle GetAdapterMonitor(std::uint32_t adapter) const override { return adapter == 0 ? 1 : 0; }

  // Buffers pass whatever the format. Other resources need a GL format, and compressed ones also
  // the S3TC extension found by Open; after that the usage bits must suit the format.
  Result CheckDeviceFormat(std::uint32_t adapter, DeviceType, Format, std::uint32_t use, ResourceType type,
                           Format checkFormat) const override {
    if (adapter != 0) return kErrInvalidCall;
    if (type == ResourceType::VertexBuffer || type == ResourceType::IndexBuffer) return kOk;
    const GlFormat* f = FindGlFormat(checkFormat);
    if (!f || (f->needsS3tc && !m_s3tc)) return kErrNotAvailable;
    if ((use & usage::kRenderTarget) && !f->renderable) return kErrNotAvailable;
    if ((use & usage::kDepthStencil) && !f->depth) return kErrNotAvailable;
    // A depth format asked for without depth usage passes only as a plain surface; the same query
    // for a texture is refused.
    if (!(use & usage::kDepthStencil) && f->depth && type != ResourceType::Surface) return kErrNotAvailable;
    return kOk;
  }

  // Only unsampled surfaces are offered. The quality count is written on refusal too, as 0, so a
  // caller can read it either way.
  Result CheckDeviceMultiSampleType(std::uint32_t adapter, DeviceType, Format, bool, MultiSampleType type,
                                    std::uint32_t* quality) const override {
    if (adapter != 0) return kErrInvalidCall;
    const bool ok = type == MultiSampleType::None;
    if (quality) *quality = ok ? 1 : 0;
    return ok ? kOk : kErrNotAvailable;
  }

  // Colour formats are ignored: the answer depends only on whether the last format is a depth
  // format.
  Result CheckDepthStencilMatch(std::uint32_t adapter, DeviceType, Format, Format, Format depth) const override {
    if (adapter != 0) return kErrInvalidCall;
    const GlFormat* f = FindGlFormat(depth);
    return f && f->depth ? kOk : kErrNotAvailable;
  }

  Result GetDeviceCaps(std::uint32_t adapter, DeviceType type, Caps* caps) const override {
    if (adapter != 0 || !caps) return kErrInvalidCall;
    *caps = m_caps;
    // The stored capabilities carry no device type of their own, so the caller's type is echoed in
    // the copy.
    caps->deviceType = type;
    return kOk;
  }

  // Validates first, then picks a platform, then opens the device on it. After the argument check
  // *device is null until everything has succeeded, so a failed call leaves no stale pointer
  // behind.
  Result CreateDevice(std::uint32_t adapter, DeviceType, void* window, std::uint32_t, PresentParameters* parameters,
                      Device** device) override {
    if (adapter != 0 || !parameters || !device) return kErrInvalidCall;
    *device = nullptr;
    if (parameters->multiSampleType != MultiSampleType::None) return kErrInvalidCall;
    if (parameters->enableAutoDepthStencil) {
      const GlFormat* f = FindGlFormat(parameters->autoDepthStencilFormat);
      if (!f || !f->depth) return kErrInvalidCall;
    }
    std::string error;
    std::unique_ptr<GlPlatform> platform;
    // A window made for OpenGL shows the frames; any other window, or none, draws offscreen.
    auto* host = static_cast<window::Window*>(window ? window : parameters->deviceWindow);
    if (host && host->HasDisplay() && host->NativeHandle()) {
      m_probe->ReleaseCurrent();
      platform = CreateSdlPlatform(host->NativeHandle(), &error);
    }
    // Reached with no usable window and also when the SDL platform could not be made, so a window
    // failure falls back to offscreen drawing.
    if (!platform) platform = CreateEglPlatform(&error);
    if (!platform) {
      std::fprintf(stderr, "GL device: %s\n", error.c_str());
      return kErrNotAvailable;
    }
    auto* made = new GlDevice(std::move(platform), m_caps, m_s3tc);
    if (!made->Open(*parameters, &error)) {
      std::fprintf(stderr, "GL device: %s\n", error.c_str());
      // Release gives up the reference that new created; *device was never set, so the caller
      // holds nothing to free.
      made->Release();
      return kErrNotAvailable;
    }
    // The probe context was current on this thread; the device's own is now.
    *device = made;
    return kOk;
  }

 private:
  std::unique_ptr<GlPlatform> m_probe;
  void* m_context = nullptr;
  Caps m_caps;
  AdapterIdentifier m_identifier;
  bool m_s3tc = false;
};

}  // namespace
}  // namespace gl

// On success the caller owns the returned reference. error may be null; the reason is collected in
// a local string because Open needs a real one.
Direct3D* CreateGlDirect3D(std::string* error) {
  std::string reason;
  auto* d3d = new gl::GlDirect3D();
  if (!d3d->Open(&reason)) {
    d3d->Release();
    if (error) *error = "no OpenGL 3.3 core context: " + reason;
    return nullptr;
  }
  return d3d;
}

}  // namespace vq::d3d9
