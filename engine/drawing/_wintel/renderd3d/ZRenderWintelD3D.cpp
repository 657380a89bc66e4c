/*
 * Creates and runs the Direct3D 9 device: start-up, frames, presentation, loss and reset,
 * resizing, screenshots and the options that touch the device. The device, the Direct3D object and
 * the lost, reset and in-scene flags live in one state shared by all renderers, while each
 * renderer holds its own swap chain, depth surface and scene targets. InitDevice leads to
 * CreateDevice; afterwards each frame runs BeginFrame, EndFrame and Present. Resets are carried
 * out in Present alone, which frees and rebuilds whatever a reset would invalidate.
 */
#include "engine/drawing/_wintel/renderd3d/ZRenderWintelD3D.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "common/basic/ZLog.h"
#include "common/basic/ZMemory.h"
#include "engine/drawing/_wintel/renderd3d/ZD3DSharedResources.h"
#include "engine/drawing/_wintel/renderd3d/ZD3DObjects.h"
#include "engine/drawing/_wintel/renderd3d/ZDirect3DDevice.h"
#include "engine/drawing/_wintel/renderd3d/ZMaterialDrawContext.h"
#include "engine/drawing/_wintel/renderd3d/ZRenderWintelD3DDll.h"
#include "engine/drawing/_wintel/renderd3d/ZTextureManagerD3D.h"
#include "engine/drawing/draw/IDraw.h"
#include "engine/drawing/material/ZRenderMaterialBuffer.h"
#include "engine/drawing/module/ZRenderBaseDll.h"
#include "engine/system/input/ZSysInput.h"
#include "engine/system/interface/ZSysInterface.h"
#include "engine/zstdlib/images/ZImageWriters.h"
#include "engine/zstdlib/text/ZString.h"
#include "platform/d3d9/D3d9Factory.h"
#include "platform/window/PlatformWindow.h"

namespace vq {

namespace {

using d3d9::Format;

// The device backend: OpenGL when a context can be made, else the null device.
d3d9::Direct3D* DefaultDirect3D(std::string* error) {
  // The reason OpenGL failed goes to the log only; the caller's `error` is handed to the null
  // device, the last attempt. The glBackend flag set on success later decides whether CreateDevice
  // may count on the display for pacing.
  std::string why;
  if (d3d9::Direct3D* gl = d3d9::CreateDirect3D("gl", &why)) {
    D3DState().glBackend = true;
    return gl;
  }
  Log("Direct3D: no OpenGL device (%s); drawing on the null device", why.c_str());
  return d3d9::CreateDirect3D("null", error);
}

ZDirect3DFactory s_factory = &DefaultDirect3D;

ZRenderBaseDll* Module() { return ZRenderBaseDll::Current(); }

// On false, `value` is as the caller left it. Text that is no number counts as found and gives 0,
// as strtol does.
bool IniInt(const char* name, long& value) {
  const char* text = nullptr;
  if (!g_pSys || !g_pSys->GetVariable(name, &text) || !text) return false;
  value = std::strtol(text, nullptr, 10);
  return true;
}

// ".tga" or ".bmp" at the end of a name of at least five characters.
bool HasExtension(const char* name, const char* extension) {
  // The length test asks for at least one character before the four of the extension: "a.tga"
  // passes, ".tga" does not. EndsWithNoCase answers a match with 0, like a comparison.
  return std::strlen(name) >= 5 && EndsWithNoCase(name, extension) == 0;
}

}  // namespace

ZD3DDeviceState& D3DState() {
  static ZD3DDeviceState state;
  return state;
}

// Null puts the default factory back. The return value lets a caller restore the earlier one. The
// factory is asked only when CreateDevice finds no Direct3D object, so a change after that has no
// effect on the existing one.
ZDirect3DFactory SetDirect3DFactory(ZDirect3DFactory factory) {
  ZDirect3DFactory previous = s_factory;
  s_factory = factory ? factory : &DefaultDirect3D;
  return previous;
}

ZRenderWintelD3D::ZRenderWintelD3D(void* instance, window::Window* window)
    : ZRenderWintel(instance, window), m_pDrawContext(std::make_unique<ZMaterialDrawContext>()) {
  m_pDrawContext->m_pRenderer = this;
  // The first renderer creates the shared resources and later ones find them. They must exist
  // before SetDraw, because the draw object is part of them.
  ZD3DSharedResources* shared = ZD3DSharedResources::Get();
  if (!shared) shared = ZD3DSharedResources::CreateSharedResources();
  SetDraw(&shared->Draw());
}

// Only this renderer's own objects go here; the device stays in the shared state for others. The
// swap-chain surfaces are skipped for a renderer that is not active.
ZRenderWintelD3D::~ZRenderWintelD3D() {
  ReleaseVideoTexture();
  if (IsActive()) {
    ZRender::Stop();
    ReleaseSwapChainSurfaces();
  }
}

void ZRenderWintelD3D::InitDevice(window::Window* window) {
  SetWindow(window);
  const std::string caption = window ? window->GetCaption() : std::string();
  // Applying the window mode also requests a device reset, which does nothing while no device
  // exists. On a device that is already there it rebuilds the surfaces.
  ApplyWindowMode(caption.empty() ? "Direct3D" : caption.c_str());
  // A renderer that opened its own window made the device when the window was created.
  if (!IsActive()) CreateDevice();
  d3d9::DisplayMode mode{};
  ZD3DDeviceState& state = D3DState();
  if (state.direct3d && d3d9::Succeeded(state.direct3d->GetAdapterDisplayMode(m_lAdapter, &mode)) && mode.refreshRate)
    m_iRefreshRate = int(mode.refreshRate);
}

void ZRenderWintelD3D::QueryMultiGpu() {
  long value = 0;
  // No multi-GPU control library exists here: only the override decides.
  D3DState().multiGpu = IniInt("OverrideSLI", value) && value != 0;
}

// Runs in a fixed order: Direct3D object, caps, options, formats, device, surfaces, then the first
// clears and the mode list. The device is made once and shared, so a later renderer reads caps and
// options again but adds only its own window surfaces. A missing Direct3D object, display mode,
// depth format or device throws ZExceptionRenderD3D.
void ZRenderWintelD3D::CreateDevice() {
  ZD3DDeviceState& state = D3DState();
  ZD3DSharedResources& shared = *ZD3DSharedResources::Get();
  ZRenderBaseDll* module = Module();
  QueryMultiGpu();
  shared.m_bMultiGpu = state.multiGpu;
  long value = 0;
  if (IniInt("MaxAnisotropy", value)) state.maxAnisotropy = std::uint32_t(value);

  if (state.direct3d) {
    state.direct3d->AddRef();
  } else {
    std::string error;
    state.direct3d = s_factory(&error);
    if (!state.direct3d) throw ZExceptionRenderD3D("Unable to create Direct3D9");
  }
  d3d9::Direct3D& d3d = *state.direct3d;

  m_lAdapter = 0;
  shared.m_bDebugVertexShader = g_pSys && g_pSys->GetVariable("DebugVertexShader");
  shared.m_bDebugPixelShader = g_pSys && g_pSys->GetVariable("DebugPixelShader");
  // Debugging pixel shaders needs the reference device. The caps are still read from the hardware
  // type, so the choices below describe the adapter.
  m_DeviceType = shared.m_bDebugPixelShader ? d3d9::DeviceType::Ref : d3d9::DeviceType::Hal;
  d3d.GetDeviceCaps(m_lAdapter, d3d9::DeviceType::Hal, &m_Caps);

  // One of four conditions is enough for software vertex processing. The low 16 bits of a shader
  // version hold major and minor, so 0 there means no hardware vertex shaders.
  shared.m_bSoftwareVertexProcessing = !(m_Caps.devCaps & d3d9::devcaps::kHwTransformAndLight) ||
                                       (module && module->m_Options.disableHWTnL) || shared.m_bDebugVertexShader ||
                                       (m_Caps.vertexShaderVersion & 0xFFFF) == 0;
  m_bPowerOfTwo = (m_Caps.textureCaps & d3d9::texcaps::kPow2) && !(m_Caps.textureCaps & d3d9::texcaps::kNonPow2Conditional);

  const std::uint32_t ps = m_Caps.pixelShaderVersion & 0xFFFF;
  // Pixel shader 1.1 to 1.x gives 1, 2.x gives 2 and 3.0 gives 3. A version word ending in 0x0200
  // is not below 0x200 but is below 0x300, hence 2.
  std::uint32_t quality = ps < 0x101 ? 0 : ps < 0x200 ? 1 : ps < 0x300 ? 2 : 3;
  const char* asked = nullptr;
  if (g_pSys && g_pSys->GetVariable("ShaderQuality", &asked) && asked) {
    std::uint32_t request = 0;
    if (CompareNoCase(asked, "Low") == 0 || CompareNoCase(asked, "Medium") == 0) request = 1;
    else if (CompareNoCase(asked, "High") == 0) request = 2;
    else if (CompareNoCase(asked, "VeryHigh") == 0) request = 3;
    // The setting can only lower the quality: "High" on a 3.0 device gives 2, "VeryHigh" on a 2.0
    // device stays at 2. An unknown word leaves the request at 0 and changes nothing.
    if (request && request < quality) quality = request;
  }
  shared.m_lShaderQuality = quality;
  m_bSse = !(g_pSys && g_pSys->GetVariable("DisableSSE"));

  d3d9::DisplayMode mode{};
  if (d3d9::Failed(d3d.GetAdapterDisplayMode(m_lAdapter, &mode))) throw ZExceptionRenderD3D("Unable to get adapter display mode");
  const bool fullScreen = g_pSys && g_pSys->m_bFullScreen;
  // Full screen picks its own format from the colour depth; a window has to go with the desktop's
  // current one. ChooseFormats and the multisample test below both ask about this format, so it
  // must be settled first.
  m_DisplayFormat = fullScreen ? (g_pSys->m_iColorDepth == 32 ? Format::X8R8G8B8 : Format::R5G6B5) : mode.format;

  m_Present = d3d9::PresentParameters{};
  // A negative size is taken as 0, since the cast to unsigned would turn it into a huge one.
  m_Present.backBufferWidth = std::uint32_t(GetScreenWidth() > 0 ? GetScreenWidth() : 0);
  m_Present.backBufferHeight = std::uint32_t(GetScreenHeight() > 0 ? GetScreenHeight() : 0);
  m_Present.backBufferFormat = Format::A8R8G8B8;
  m_Present.backBufferCount = module && module->m_Options.tripleBuffering ? 2 : 1;
  m_Present.swapEffect = d3d9::SwapEffect::Discard;
  m_Present.deviceWindow = m_pWindow;
  m_Present.windowed = !fullScreen;
  m_Present.enableAutoDepthStencil = true;
  m_Present.presentationInterval =
      module && module->m_Options.vsyncOff ? d3d9::present::kIntervalImmediate : d3d9::present::kIntervalOne;

  if (module) {
    // This is a reference into the module's options, so the level really obtained is written back
    // there. A window gets 0; in full screen 1 becomes 0, 20 becomes 16, and a level the adapter
    // refuses becomes 0.
    std::int32_t& level = module->m_Options.antiAlias;
    if (!fullScreen) {
      level = 0;
    } else {
      if (level == 1) level = 0;
      if (level > 16) level = 16;
      if (level < 0) level = 0;
      if (level != 0) {
        if (d3d9::Succeeded(d3d.CheckDeviceMultiSampleType(m_lAdapter, m_DeviceType, m_DisplayFormat, false,
                                                           d3d9::MultiSampleType(level), nullptr)))
          m_Present.multiSampleType = d3d9::MultiSampleType(level);
        else
          level = 0;
      }
    }
  }

  ChooseFormats();
  m_Present.autoDepthStencilFormat = m_DepthFormat;

  if (!state.device) {
    const std::uint32_t behaviour =
        (shared.m_bSoftwareVertexProcessing ? d3d9::create::kSoftwareVertexProcessing : d3d9::create::kHardwareVertexProcessing) |
        d3d9::create::kMultithreaded;
    d3d9::Device* device = nullptr;
    const d3d9::Result result = d3d.CreateDevice(m_lAdapter, m_DeviceType, m_pWindow, behaviour, &m_Present, &device);
    if (d3d9::Failed(result) || !device) {
      if (result == d3d9::kErrOutOfVideoMemory)
        throw ZExceptionRenderD3D("Not enough video memory. Try changing resolution or color depth");
      throw ZExceptionRenderD3D("Unable to create device. Try changing resolution or color depth");
    }
    state.device = new ZDirect3DDevice(device);
    state.device->AddRef();
    // A display whose driver cannot wait for its refresh leaves the pacing to the main loop.
    d3d9::Caps made{};
    const bool canWait = d3d9::Succeeded(device->GetDeviceCaps(&made)) &&
                         (made.presentationIntervals & d3d9::present::kIntervalOne) != 0;
    state.presentsToDisplay = state.glBackend && m_pWindow && m_pWindow->HasDisplay() && canWait;
    // The implicit swap chain serves full screen. It is held (and let go with the other
    // swap-chain objects): a chain whose reference was dropped may already be gone.
    if (fullScreen && d3d9::Succeeded(device->GetSwapChain(0, &m_pSwapChain)) && m_pSwapChain)
      m_bOwnSwapChain = true;
    // The caps of adapter 0 read above (the manager reads no others).
    state.textures = ZNEW ZTextureManagerD3D(state.device, state.direct3d, &m_Caps);
    state.textures->DetectFormats(m_DisplayFormat);
    state.dxt1Supported = state.textures->SupportsDXT();
    state.bumpSupported = state.textures->SupportsBumpMapping();
    // A8R8G8B8 stays when R32F cannot be rendered to as a texture. R16F is asked about only once
    // R32F has passed.
    shared.m_ShadowMapFormat = Format::A8R8G8B8;
    if (d3d9::Succeeded(d3d.CheckDeviceFormat(m_lAdapter, m_DeviceType, m_DisplayFormat, d3d9::usage::kRenderTarget,
                                              d3d9::ResourceType::Texture, Format::R32F))) {
      shared.m_ShadowMapFormat = Format::R32F;
      // The later test wins: half floats are enough and cheaper.
      if (d3d9::Succeeded(d3d.CheckDeviceFormat(m_lAdapter, m_DeviceType, m_DisplayFormat, d3d9::usage::kRenderTarget,
                                                d3d9::ResourceType::Texture, Format::R16F)))
        shared.m_ShadowMapFormat = Format::R16F;
    }
    if (fullScreen) CreateSwapChainSurfaces();
    shared.Create(*state.device);
  }
  // Every windowed renderer needs its own swap chain, whether the device is new or was already
  // there. In full screen the surfaces were made above, together with the device.
  if (!fullScreen) CreateSwapChainSurfaces();

  if (module) {
    // What the device lacks is forced off; what it has leaves the user's choice alone.
    if (!state.bumpSupported) module->m_Options.disableEMBM = true;
    if (!state.dxt1Supported) module->m_Options.disableDXT = true;
  }
  d3d9::AdapterIdentifier identifier{};
  if (d3d9::Succeeded(d3d.GetAdapterIdentifier(m_lAdapter, 0, &identifier))) {
    // Which device draws, and where: the one line that tells a window from an offscreen run.
    if (state.glBackend)
      Log("Direct3D: drawing on %s (%s), %s", identifier.description, identifier.driver,
          m_pWindow && m_pWindow->HasDisplay() ? "in a window" : "offscreen");
    // The id checks come after the capability checks and can take away what those allowed. The
    // quality set to 0 here also overrides the "ShaderQuality" setting, and it has to come before
    // the post-filter test below, which reads it.
    const std::uint32_t vendor = identifier.vendorId;
    if (module && (vendor == 0x1142 || vendor == 0x10D9 || vendor == 0x121A)) module->m_Options.disableDXT = true;
    if (vendor == 0x1002 && identifier.deviceId == 0x5157) shared.m_lShaderQuality = 0;
  }
  // Post filters need pixel shaders and render targets of the back buffer's size.
  if (shared.m_lShaderQuality == 0 || m_bPowerOfTwo)
    if (auto* d3dModule = dynamic_cast<ZRenderWintelD3DDll*>(module)) d3dModule->PostFilters().m_bEnabled = false;
  if (module && module->m_Options.gamma != 1.0f) SetGamma(module->m_Options.gamma);
  SetRenderOption(1, module ? module->m_Options.anisotropy : 0);

  for (int i = 0; i < 2; ++i) {
    // Flags 3 are colour (1) and depth (2). The renderer becomes active only after both rounds, so
    // until then OnResize would just note a new size.
    Clear(3, 0);
    Present();
  }
  SetActive(true);

  // The display modes the options menu offers: the standard sizes the adapter has.
  for (ZDisplayMode& entry : m_DisplayModes) entry = ZDisplayMode{};
  const window::DesktopMode desktop = m_pWindow ? m_pWindow->GetDesktopMode() : window::DesktopMode{};
  const std::uint32_t count = d3d.GetAdapterModeCount(m_lAdapter, Format::X8R8G8B8);
  int listed = 0;
  std::uint32_t lastWidth = 0, lastHeight = 0;
  // An adapter lists a size once per refresh rate. Neighbouring repeats are dropped by comparing
  // with the last size, which is noted even when that size is then rejected; repeats further apart
  // are caught by the search through the listed modes. The list stops one short of
  // kMaxDisplayModes.
  for (std::uint32_t index = 0; index < count && listed < kMaxDisplayModes - 1; ++index) {
    d3d9::DisplayMode candidate{};
    if (d3d9::Failed(d3d.EnumAdapterModes(m_lAdapter, Format::X8R8G8B8, index, &candidate))) continue;
    if (candidate.width == lastWidth && candidate.height == lastHeight) continue;
    lastWidth = candidate.width;
    lastHeight = candidate.height;
    const int standard = FindStandardMode(int(candidate.width), int(candidate.height), 0);
    if (standard < 0) continue;
    // A window larger than the desktop is not offered. Full screen has no such limit.
    if (!fullScreen && (int(candidate.width) > desktop.width || int(candidate.height) > desktop.height)) continue;
    bool known = false;
    for (int i = 0; i < listed; ++i)
      known = known || (m_DisplayModes[i].width == candidate.width && m_DisplayModes[i].height == candidate.height);
    if (!known) m_DisplayModes[listed++] = GetStandardModes()[standard];
  }
  // True for a picture at least three times as wide as high: 3840 by 1080 gives 1280 against 1080
  // and passes, 1920 by 1080 gives 640 and does not. The height test keeps a size of 0 by 0 out.
  if (m_Present.backBufferWidth / 3 >= m_Present.backBufferHeight && m_Present.backBufferHeight > 0)
    SetRenderSwitchC(true);
}

// The first format the adapter accepts wins. The first three carry stencil bits (8, 4 and 1), so
// reordering the list means changing the `i < 3` test too; Clear relies on m_bStencil. Needs the
// Direct3D object, device type and display format set beforehand.
void ZRenderWintelD3D::ChooseFormats() {
  d3d9::Direct3D& d3d = *D3DState().direct3d;
  static constexpr Format kDepthOrder[] = {Format::D24S8, Format::D24X4S4, Format::D15S1, Format::D32, Format::D16};
  for (std::size_t i = 0; i < std::size(kDepthOrder); ++i) {
    if (d3d9::Succeeded(d3d.CheckDeviceFormat(m_lAdapter, m_DeviceType, m_DisplayFormat, d3d9::usage::kDepthStencil,
                                              d3d9::ResourceType::Surface, kDepthOrder[i]))) {
      m_DepthFormat = kDepthOrder[i];
      m_bStencil = i < 3;
      return;
    }
  }
  throw ZExceptionRenderD3D("Unable to create device. Try changing resolution or color depth");
}

void ZRenderWintelD3D::CreateSwapChainSurfaces() {
  ZDirect3DDevice* device = D3DState().device;
  if (!device) return;
  // A renderer set up on a device that already exists gets surfaces from the reset its window
  // placement asks for and then again from the set-up: what it holds goes first.
  ReleaseSwapChainSurfaces();
  const bool fullScreen = g_pSys && g_pSys->m_bFullScreen;
  // A window gets an additional swap chain and a depth surface of its own. Full screen borrows the
  // device's: render target 0 is the implicit chain's back buffer right after the device is
  // created or reset, which is when it should be fetched.
  if (!fullScreen) {
    if (d3d9::Succeeded(device->CreateAdditionalSwapChain(&m_Present, &m_pSwapChain)) && m_pSwapChain) {
      m_bOwnSwapChain = true;
      m_pSwapChain->GetBackBuffer(0, &m_pBackBuffer);
    }
    device->CreateDepthStencilSurface(m_Present.backBufferWidth, m_Present.backBufferHeight, m_DepthFormat,
                                      m_Present.multiSampleType, 0, false, &m_pDepth);
    if (m_pBackBuffer) device->ColorFill(m_pBackBuffer, nullptr, 0xFF000000u);
  } else {
    if (!m_pSwapChain && d3d9::Succeeded(device->GetSwapChain(0, &m_pSwapChain)) && m_pSwapChain)
      m_bOwnSwapChain = true;
    device->GetRenderTarget(0, &m_pBackBuffer);
    device->GetDepthStencilSurface(&m_pDepth);
  }
  d3d9::SurfaceDesc back{};
  if (m_pBackBuffer) m_pBackBuffer->GetDesc(&back);
  // The targets follow the back buffer really obtained, and the requested values serve only when
  // it is absent or cannot describe itself.
  const std::uint32_t width = back.width ? back.width : m_Present.backBufferWidth;
  const std::uint32_t height = back.height ? back.height : m_Present.backBufferHeight;
  const Format format = back.format != Format::Unknown ? back.format : m_Present.backBufferFormat;
  // Direct3D 9 textures cannot be multisampled, so antialiasing draws to this extra surface, while
  // the scene texture below is made in either case.
  if (m_Present.multiSampleType != d3d9::MultiSampleType::None) {
    device->CreateRenderTarget(width, height, format, m_Present.multiSampleType, 0, false, &m_pMultisampledScene);
    if (m_pMultisampledScene) device->ColorFill(m_pMultisampledScene, nullptr, 0xFF000000u);
  }
  if (d3d9::Succeeded(device->CreateTexture(width, height, 1, d3d9::usage::kRenderTarget, format, d3d9::Pool::Default,
                                            &m_pSceneTexture)) &&
      m_pSceneTexture) {
    m_pSceneTexture->GetSurfaceLevel(0, &m_pSceneSurface);
    if (m_pSceneSurface) device->ColorFill(m_pSceneSurface, nullptr, 0xFF000000u);
  }
  for (int i = 0; i < 2; ++i)
    if (d3d9::Succeeded(device->CreateTexture(width, height, 1, d3d9::usage::kRenderTarget, format, d3d9::Pool::Default,
                                              &m_pPostFilterTextures[i])) &&
        m_pPostFilterTextures[i])
      m_pPostFilterTextures[i]->GetSurfaceLevel(0, &m_pPostFilterSurfaces[i]);
  // A depth surface must have the sample type of the target it is used with. The post-filter
  // textures have one sample per pixel, so m_pDepth would not fit them when antialiasing is on.
  device->CreateDepthStencilSurface(width, height, m_DepthFormat, d3d9::MultiSampleType::None, 0, false,
                                    &m_pPostFilterDepth);
}

void ZRenderWintelD3D::ReleaseSwapChainSurfaces() {
  ReleaseD3DObject(m_pMultisampledScene);
  ReleaseD3DObject(m_pSceneSurface);
  ReleaseD3DObject(m_pSceneTexture);
  ReleaseD3DObject(m_pBackBuffer);
  ReleaseD3DObject(m_pDepth);
  // The chain is released only where a reference is held, but the pointer is cleared in both cases
  // so nothing can present through it afterwards.
  if (m_bOwnSwapChain) ReleaseD3DObject(m_pSwapChain);
  m_pSwapChain = nullptr;
  m_bOwnSwapChain = false;
  for (int i = 0; i < 2; ++i) {
    ReleaseD3DObject(m_pPostFilterTextures[i]);
    ReleaseD3DObject(m_pPostFilterSurfaces[i]);
  }
  ReleaseD3DObject(m_pPostFilterDepth);
}

void ZRenderWintelD3D::RecreateSharedResources() {
  if (ZDirect3DDevice* device = D3DState().device) ZD3DSharedResources::Get()->Create(*device);
}

void ZRenderWintelD3D::Stop() {
  ZRender::Stop();
  ReleaseVideoTexture();
  ReleaseSwapChainSurfaces();
}

// Fills both scene targets with opaque black, so that a newly opened scene does not begin on the
// picture of the one before.
void ZRenderWintelD3D::OnOpenScene() {
  ZDirect3DDevice* device = D3DState().device;
  if (!device) return;
  if (m_pMultisampledScene) device->ColorFill(m_pMultisampledScene, nullptr, 0xFF000000u);
  if (m_pSceneSurface) device->ColorFill(m_pSceneSurface, nullptr, 0xFF000000u);
}

// Called by BeginFrame and OnResize, which have both checked the device; it does not check again.
// A surface that could not be made leaves the earlier binding in place. Setting render target 0
// also resets the viewport to the whole target.
void ZRenderWintelD3D::BindTargets() {
  ZDirect3DDevice* device = D3DState().device;
  if (m_pBackBuffer) device->SetRenderTarget(0, m_pBackBuffer);
  if (m_pDepth) device->SetDepthStencilSurface(m_pDepth);
}

// True means a scene is open and EndFrame must follow. False comes from a lost or absent device, a
// scene already open, or a failed begin. The framework's BeginFrame runs before the last two
// checks, so its work is done even when they refuse.
bool ZRenderWintelD3D::BeginFrame() {
  ZD3DDeviceState& state = D3DState();
  if (state.deviceLost || !state.device) return false;
  ZRender::BeginFrame();
  if (state.inScene) return false;
  if (d3d9::Failed(state.device->BeginSceneAndReset())) return false;
  state.inScene = true;
  BindTargets();
  ZD3DSharedResources* shared = ZD3DSharedResources::Get();
  if (shared && shared->m_bFirstTouch) {
    // Once per raising of the flag, the static vertex buffer is locked and unlocked inside the
    // open scene.
    if (ZD3DStaticBuffer* buffer = shared->StaticVertices()) {
      buffer->Lock();
      buffer->Unlock();
    }
    shared->m_bFirstTouch = false;
  }
  return true;
}

// Closes only a scene that BeginFrame opened; a second call, or one after BeginOffThreadScene,
// returns false without touching the device.
bool ZRenderWintelD3D::EndFrame() {
  ZD3DDeviceState& state = D3DState();
  if (!state.inScene) return false;
  state.device->EndScene();
  state.inScene = false;
  return true;
}

// Shows the frame and, when the device is lost or a reset was requested, tries to bring it back. A
// normal frame ends after the swap chain's Present. Otherwise deviceLost keeps BeginFrame from
// drawing until one of these calls gets through the whole rebuild.
void ZRenderWintelD3D::Present() {
  ZD3DDeviceState& state = D3DState();
  if (!state.device) return;
  ZD3DSharedResources* shared = ZD3DSharedResources::Get();
  if (shared && shared->StaticVertices() && shared->StaticVertices()->IsLocked()) shared->StaticVertices()->Unlock();
  d3d9::Result result = d3d9::kOk;
  if (m_pSwapChain && !state.deviceLost) result = m_pSwapChain->Present(nullptr, nullptr, nullptr);
  // A device already lost tries its reset at every Present until the reset succeeds.
  if (result != d3d9::kErrDeviceLost && !state.resetRequested && !state.deviceLost) return;
  state.deviceLost = true;
  // A lost device can be reset only once it reports kErrDeviceNotReset; until then each call gives
  // up here. A requested reset skips the question, because that device may be perfectly healthy.
  if (!state.resetRequested && state.device->TestCooperativeLevel() != d3d9::kErrDeviceNotReset) return;

  // Every default-pool object goes before the reset, in this order: the views' post-filter
  // targets, the swap chain's surfaces, the video texture, the materials (render entries and
  // their render objects before the materials they use), the shared resources. After the reset
  // they come back the other way round: surfaces, shared resources, materials, video texture,
  // then the post filters, which draw with all of them.
  state.resetRequested = false;
  // Reset needs the scene closed. Clearing the request first means that a failed reset is retried
  // through the cooperative-level test above, since deviceLost is still set.
  if (state.inScene) EndFrame();
  IDraw* draw = GetRenderDraw();
  for (int i = 0; draw && i < draw->GetViewCount(); ++i)
    if (IView* view = draw->GetView(i)) view->ReleasePostFilterObjects();
  state.resetting = true;
  ReleaseSwapChainSurfaces();
  if (m_pVideoTexture) {
    ReleaseD3DObject(m_pVideoTexture);
    // The flag remembers the video texture across a failed Reset: the texture is gone by then, but
    // a later successful call still knows to make it again with the kept size.
    m_bVideoTexturePending = true;
  }
  if (state.materials) state.materials->Unload();
  if (shared) shared->Release();
  state.resetting = false;
  if (g_pSys) {
    // The size is read afresh from the system object, so a change of mode made before RequestReset
    // takes effect in this reset.
    m_Present.backBufferWidth = std::uint32_t(g_pSys->m_iWidth);
    m_Present.backBufferHeight = std::uint32_t(g_pSys->m_iHeight);
  }
  if (d3d9::Failed(state.device->Reset(&m_Present))) return;  // still lost: the next frame tries again
  CreateSwapChainSurfaces();
  RecreateSharedResources();
  if (state.materials) state.materials->Build();
  if (m_bVideoTexturePending) {
    m_bVideoTexturePending = false;
    CreateVideoTexture(m_iVideoWidth, m_iVideoHeight);
  }
  for (int i = 0; draw && i < draw->GetViewCount(); ++i)
    if (IView* view = draw->GetView(i)) view->RestorePostFilterObjects();
  // Cleared last, so no frame can begin while objects are still missing.
  state.deviceLost = false;
  if (g_pSysInput) g_pSysInput->ResetAll(false);
}

// Neither this nor its counterpart below touches inScene or binds the targets. The caller must
// pair the two itself and keep them apart from BeginFrame and EndFrame.
bool ZRenderWintelD3D::BeginOffThreadScene() {
  ZDirect3DDevice* device = D3DState().device;
  return device && d3d9::Succeeded(device->BeginSceneAndReset());
}

bool ZRenderWintelD3D::EndOffThreadSceneAndPresent() {
  ZDirect3DDevice* device = D3DState().device;
  if (!device) return false;
  device->EndScene();
  // Only a lost device counts as failure; having no swap chain does not. The loss is reported but
  // not recorded here, which is what NoteDeviceLost is for.
  return !m_pSwapChain || m_pSwapChain->Present(nullptr, nullptr, nullptr) != d3d9::kErrDeviceLost;
}

void ZRenderWintelD3D::NoteDeviceLost() {
  if (D3DState().device) D3DState().deviceLost = true;
}

// Carries the reset out at once, through Present. Both flags are needed: deviceLost stops Present
// from showing the old swap chain, and resetRequested takes it past the cooperative-level test.
void ZRenderWintelD3D::RequestReset() {
  ZD3DDeviceState& state = D3DState();
  if (!state.device) return;
  state.resetRequested = true;
  state.deviceLost = true;
  state.device->Clear(0, nullptr, d3d9::clear::kTarget, 0xFF000000u, 1.0f, 0);
  Present();
}

void ZRenderWintelD3D::ApplyWindowMode(const char* title) {
  ZRenderWintel::ApplyWindowMode(title);
  RequestReset();
}

// Full screen ignores the size passed in and keeps the system's. A zero size, as a minimised
// window reports, changes nothing. With no active or usable device only the size is recorded, and
// the next reset reads it from the system object.
void ZRenderWintelD3D::OnResize(int width, int height) {
  if (!g_pSys) return;
  const bool fullScreen = g_pSys->m_bFullScreen;
  if (fullScreen) {
    width = g_pSys->m_iWidth;
    height = g_pSys->m_iHeight;
  }
  if (width == 0 || height == 0) return;
  if (!fullScreen) {
    g_pSys->m_iWidth = width;
    g_pSys->m_iHeight = height;
  }
  ZD3DDeviceState& state = D3DState();
  if (!IsActive() || state.deviceLost || !state.device) {
    SetScreenSize(width, height);
    return;
  }
  // In a window the size belongs to the additional swap chain, so new surfaces are enough and the
  // device needs no reset. The old ones go first, the new size enters m_Present before they are
  // remade, and a frame is drawn at once to fill them.
  ReleaseSwapChainSurfaces();
  m_Present.backBufferWidth = std::uint32_t(width);
  m_Present.backBufferHeight = std::uint32_t(height);
  SetScreenSize(width, height);
  CreateSwapChainSurfaces();
  BindTargets();
  RenderFrame();
}

void ZRenderWintelD3D::SetViewport(int x, int y, int width, int height) {
  SetViewport(float(x), float(y), float(width), float(height));
}

void ZRenderWintelD3D::SetViewport(float fx, float fy, float fwidth, float fheight) {
  ZDirect3DDevice* device = D3DState().device;
  if (!device) return;
  // Whole pixels, truncated toward zero; what no pixel count can be (NaN, beyond the
  // integers) is refused with the rest of the rectangles off the screen.
  auto inRange = [](float v) { return v > -65536.0f && v < 65536.0f; };
  if (!inRange(fx) || !inRange(fy) || !inRange(fwidth) || !inRange(fheight)) return;
  const int x = int(fx), width = int(fwidth);
  int y = int(fy), height = int(fheight);
  // With this switch on, the height is halved and the top moves down by an eighth of it: y = 0 and
  // height 480 become y = 60 and height 240.
  if (GetRenderSwitchB()) {
    y = int(float(y) + float(int(float(height) - 0.75f * float(height))) * 0.5f);
    height = int(float(height) * 0.5f);
  }
  d3d9::Viewport viewport{};
  // A refused rectangle leaves the previous viewport in force. The test follows the truncation, so
  // x = -0.5 has become 0 and passes while -1 is refused. The range check above keeps the sums
  // here from overflowing.
  if (x < 0 || y < 0 || width <= 0 || height <= 0 || x + width > GetScreenWidth() || y + height > GetScreenHeight())
    return;
  viewport.x = std::uint32_t(x);
  viewport.y = std::uint32_t(y);
  viewport.width = std::uint32_t(width);
  viewport.height = std::uint32_t(height);
  device->SetViewport(&viewport);
}

void ZRenderWintelD3D::Clear(std::uint32_t flags, std::uint32_t colour) {
  ZDirect3DDevice* device = D3DState().device;
  if (!device) return;
  std::uint32_t clear = 0;
  if (flags & 1) clear |= d3d9::clear::kTarget;
  // Stencil is asked for only if the depth format has it, because Direct3D 9 fails the whole Clear
  // otherwise.
  if (flags & 2) clear |= d3d9::clear::kZBuffer | (m_bStencil ? d3d9::clear::kStencil : 0);
  device->Clear(0, nullptr, clear, colour, 1.0f, 0);
}

// Copies the front buffer into system memory and writes it by extension: TGA, BMP, or JPEG for any
// other name. False means no device, name or swap chain, a failed copy, or a writer that failed.
bool ZRenderWintelD3D::SaveScreenshot(const char* fileName) {
  ZDirect3DDevice* device = D3DState().device;
  if (!device || !fileName || !m_pSwapChain) return false;
  const std::uint32_t width = m_Present.backBufferWidth, height = m_Present.backBufferHeight;
  d3d9::Surface* copy = nullptr;
  if (d3d9::Failed(device->CreateOffscreenPlainSurface(width, height, Format::A8R8G8B8, d3d9::Pool::SystemMem, &copy)) ||
      !copy)
    return false;
  std::vector<std::uint32_t> pixels(std::size_t(width) * height);
  d3d9::LockedRect locked{};
  bool ok = d3d9::Succeeded(m_pSwapChain->GetFrontBufferData(copy)) &&
            d3d9::Succeeded(copy->LockRect(&locked, nullptr, d3d9::lock::kReadOnly));
  if (ok) {
    // Rows are copied singly because the surface's pitch may exceed width times 4, while `pixels`
    // is packed.
    for (std::uint32_t row = 0; row < height; ++row)
      std::memcpy(&pixels[std::size_t(row) * width], static_cast<const std::uint8_t*>(locked.bits) + std::ptrdiff_t(row) * locked.pitch,
                  std::size_t(width) * 4);
    copy->UnlockRect();
  }
  copy->Release();
  if (!ok) return false;
  // What the passes leave in the back buffer's alpha (clears with alpha 0, post-filter masks)
  // is no transparency: a screenshot is opaque.
  for (std::uint32_t& pixel : pixels) pixel |= 0xFF000000u;
  if (HasExtension(fileName, ".tga")) return WriteCroppedTGA(fileName, pixels.data(), int(width), int(height));
  if (HasExtension(fileName, ".bmp")) return WriteBMP(fileName, pixels.data(), int(width), int(height));
  return WriteJpegScreenshot(fileName, reinterpret_cast<const std::uint8_t*>(pixels.data()), int(width), int(height));
}

// caps[0] collects feature bits and caps[1] the sample counts the adapter accepts, n samples at
// bit n - 1: 4 samples set 0x8. The loop ends at 15, so 16 samples are not reported. Without a
// Direct3D object both are 0.
void ZRenderWintelD3D::GetCaps(std::uint32_t caps[2]) const {
  caps[0] = caps[1] = 0;
  ZD3DDeviceState& state = D3DState();
  if (!state.direct3d) return;
  for (std::uint32_t n = 2; n <= 15; ++n)
    if (d3d9::Succeeded(state.direct3d->CheckDeviceMultiSampleType(m_lAdapter, d3d9::DeviceType::Hal,
                                                                   m_Present.backBufferFormat, m_Present.windowed,
                                                                   d3d9::MultiSampleType(n), nullptr))) {
      caps[0] |= 0x2;
      caps[1] |= 1u << (n - 1);
    }
  if (m_Caps.rasterCaps & d3d9::rastercaps::kAnisotropy) caps[0] |= 0x1;
  if (state.dxt1Supported) caps[0] |= 0x8;
  if (state.bumpSupported) caps[0] |= 0x4;
  if (m_Caps.textureFilterCaps & d3d9::filtercaps::kMipLinear) caps[0] |= 0x10;
}

// Options 1 and 8 change the filter state directly. Options 2 and 5 only edit m_Present, so they
// show once the device is reset or the surfaces are made again. Unlisted options go to the base
// class.
void ZRenderWintelD3D::SetRenderOption(int option, int value) {
  ZD3DDeviceState& state = D3DState();
  ZRenderBaseDll* module = Module();
  switch (option) {
    case 1: {
      if (m_Caps.maxAnisotropy < 2) return;
      if (value == 0) {
        state.maxAnisotropy = 1;
        state.minFilter = 2;
      } else {
        // The filter uses at most what the device has, so 16 asked of a device with 8 gives 8,
        // while the module's option keeps the 16. A filter value of 3 is anisotropic, 2 linear.
        state.maxAnisotropy = std::uint32_t(value) < m_Caps.maxAnisotropy ? std::uint32_t(value) : m_Caps.maxAnisotropy;
        state.minFilter = 3;
      }
      state.magFilter = 2;
      if (state.device) {
        state.device->SetSamplerState(0, d3d9::samp::kMinFilter, state.minFilter);
        state.device->SetSamplerState(0, d3d9::samp::kMagFilter, state.magFilter);
        state.device->SetSamplerState(0, d3d9::samp::kMaxAnisotropy, state.maxAnisotropy);
      }
      if (module) module->m_Options.anisotropy = value;
      return;
    }
    case 2:
      if (!module) return;
      if (!(g_pSys && g_pSys->m_bFullScreen)) {
        module->m_Options.antiAlias = 0;
      } else if (value != module->m_Options.antiAlias && state.direct3d &&
                 d3d9::Succeeded(state.direct3d->CheckDeviceMultiSampleType(m_lAdapter, m_DeviceType,
                                                                            m_Present.backBufferFormat, false,
                                                                            d3d9::MultiSampleType(value), nullptr))) {
        module->m_Options.antiAlias = value;
        m_Present.multiSampleType = d3d9::MultiSampleType(value);
        m_Present.multiSampleQuality = 0;
      }
      return;
    case 3:
      // The caller passes "enabled" and the option stores "disabled", hence the inversion. Without
      // device support the call is ignored, so DXT stays off as CreateDevice left it.
      if (module && state.dxt1Supported) module->m_Options.disableDXT = value == 0;
      return;
    case 5:
      if (!module) return;
      module->m_Options.vsyncOff = value == 0;
      m_Present.presentationInterval = value == 0 ? d3d9::present::kIntervalImmediate : d3d9::present::kIntervalOne;
      return;
    case 7:
      if (module && state.bumpSupported) module->m_Options.disableEMBM = value == 0;
      return;
    case 8:
      if (!(m_Caps.textureFilterCaps & d3d9::filtercaps::kMipLinear)) return;
      // 2 blends between mip levels, 1 takes the nearest.
      state.mipFilter = value != 0 ? 2 : 1;
      if (module) module->m_Options.trilinear = value != 0;
      return;
    default:
      ZRenderWintel::SetRenderOption(option, value);
  }
}

void ZRenderWintelD3D::SetGamma(float gamma) {
  if (!std::isfinite(gamma)) {
    Log("Renderer: gamma %g refused (no finite number); the gamma stays %g", double(gamma), double(GetGamma()));
    return;
  }
  ZRenderWintel::SetGamma(gamma);
  if (ZRenderBaseDll* module = Module()) module->m_Options.gamma = gamma;
  d3d9::GammaRamp ramp{};
  for (int i = 1; i < 256; ++i) {
    // The exponent is 2 - gamma, so a higher gamma brightens: entry 128 is 32767 at gamma 1 and
    // 46340 at 1.5. Entry 0 is skipped and stays 0.
    double value = std::pow(double(i) / 256.0, 2.0 - double(gamma)) * 65535.0;
    // Above gamma 2 the exponent is negative and values pass the 16-bit limit: entry 128 at gamma
    // 3 would be 131070. A NaN would slip through both comparisons, which is why it is refused at
    // the top.
    value = value < 0.0 ? 0.0 : value > 65535.0 ? 65535.0 : value;
    ramp.red[i] = ramp.green[i] = ramp.blue[i] = std::uint16_t(value);
  }
  if (ZDirect3DDevice* device = D3DState().device) device->SetGammaRamp(0, 0, &ramp);
}

}  // namespace vq
