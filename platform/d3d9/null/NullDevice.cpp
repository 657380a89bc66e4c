// The null device: state kept and read back, resources in memory, clears and copies done on
// surface memory, draws counted; the lost state and resets follow the script.
#include "platform/d3d9/null/NullDevice.h"

#include <algorithm>
#include <cstring>
#include <mutex>

#include "platform/d3d9/D3d9Formats.h"
#include "platform/d3d9/D3d9Memory.h"
#include "platform/d3d9/D3d9State.h"
#include "platform/d3d9/null/NullDeviceImpl.h"

namespace vq::d3d9 {

namespace {

// Behaves like a graphics device without rasterising anything: surfaces live in memory, while a
// NullScript supplies the caps, the cooperative level and the outcome of a reset, and receives the
// counts of draws, presents and resets. ApplyPresentParameters builds the implicit swap chain and
// depth surface for both construction and Reset and binds them in m_state, which Clear and the
// draw checks read. Presenting on the device or on a chain ends in PresentChain, which copies the
// back buffer to the chain's front memory, where GetFrontBufferData finds it. The device lock is
// recursive because one locked call may go through another.
class NullSwapChain final : public SwapChain {
 public:
  NullSwapChain(NullDevice* device, const MemoryOwner& owner, const PresentParameters& pp,
                bool counted)
      : m_device(device), m_pp(pp), m_counted(counted), m_owner(owner) {
    SurfaceDesc d;
    d.format = pp.backBufferFormat == Format::Unknown ? Format::X8R8G8B8 : pp.backBufferFormat;
    d.usage = usage::kRenderTarget;
    d.width = pp.backBufferWidth;
    d.height = pp.backBufferHeight;
    d.multiSampleType = pp.multiSampleType;
    // The back buffer gets an owner without a counter, so a counted chain adds one live object,
    // not two.
    MemoryOwner uncounted = owner;
    uncounted.liveDefaultPool = nullptr;
    m_back = new MemorySurface(uncounted, d, nullptr, 0, 0);
    // Sized from the back buffer's own pitch because Flip copies the whole block in one go. It is
    // zeroed, so reading the front before the first present gives zero colour.
    m_front.assign(std::size_t(m_back->Pitch()) * d.height, 0);
    if (m_counted) Count(+1);
  }
  ~NullSwapChain() override {
    if (m_counted) Count(-1);
    m_back->Release();
  }
  Device* GetDevice() const override { return m_device; }
  Result Present(const Rect*, const Rect*, void*) override { return m_device->PresentChain(*this); }
  // A chain has one back buffer, at index 0. The caller receives its own reference and must
  // release it.
  Result GetBackBuffer(std::uint32_t index, Surface** surface) override {
    if (!surface || index != 0) return kErrInvalidCall;
    m_back->AddRef();
    *surface = m_back;
    return kOk;
  }
  Result GetFrontBufferData(Surface* destination) override;
  Result GetPresentParameters(PresentParameters* parameters) const override {
    if (!parameters) return kErrInvalidCall;
    *parameters = m_pp;
    return kOk;
  }
  // Present: what the back buffer holds becomes what is on screen.
  void Flip() { std::memcpy(m_front.data(), m_back->Bits(), m_front.size()); }
  MemorySurface* Back() const { return m_back; }

 private:
  // The counter has its own lock, apart from the device lock, because a chain's last release can
  // come outside any device call.
  void Count(int delta) {
    std::lock_guard<std::mutex> guard(*m_owner.counterLock);
    *m_owner.liveDefaultPool += delta;
  }
  NullDevice* m_device;
  PresentParameters m_pp;
  bool m_counted;
  MemoryOwner m_owner;
  MemorySurface* m_back;
  std::vector<std::uint8_t> m_front;
  friend class vq::d3d9::NullDevice;
};

// Copies the last presented image, not the current back buffer. The destination must be A8R8G8B8
// and may be larger than the back buffer; the part beyond the image is left as it was.
Result NullSwapChain::GetFrontBufferData(Surface* destination) {
  auto* dst = static_cast<MemorySurface*>(destination);
  if (!dst || dst->GetDevice() != m_device) return kErrInvalidCall;
  const SurfaceDesc& d = dst->Desc();
  const SurfaceDesc& b = m_back->Desc();
  if (d.format != Format::A8R8G8B8 || d.width < b.width || d.height < b.height) return kErrInvalidCall;
  for (std::uint32_t y = 0; y < b.height; ++y) {
    // Source and destination rows are stepped by their own pitches, which differ when the
    // destination is wider.
    const std::uint8_t* src = m_front.data() + std::size_t(y) * m_back->Pitch();
    std::uint8_t* out = dst->Bits() + std::size_t(y) * dst->Pitch();
    for (std::uint32_t x = 0; x < b.width; ++x) {
      std::uint32_t px;
      std::memcpy(&px, src + 4 * x, 4);
      // The top byte of X8R8G8B8 carries no meaning, so it is made opaque: 0x00112233 is stored as
      // 0xFF112233.
      if (b.format == Format::X8R8G8B8) px |= 0xFF000000u;
      std::memcpy(out + 4 * x, &px, 4);
    }
  }
  return kOk;
}

}  // namespace

// ---- construction --------------------------------------------------------------------------
NullDevice::NullDevice(std::shared_ptr<NullScript> script, const PresentParameters& pp,
                       void* window)
    : m_script(std::move(script)), m_window(window) {
  // The owner must be complete before ApplyPresentParameters runs, since the surfaces made there
  // are given copies of it. The counter lives in the script, which m_script keeps alive as long as
  // the device.
  m_owner.device = this;
  m_liveDefaultPool = &m_script->liveDefaultPoolObjects;
  m_owner.liveDefaultPool = m_liveDefaultPool;
  m_owner.counterLock = &m_counterLock;
  ApplyPresentParameters(pp);
}

// The state is reset first, then the device's own depth surface and chain are let go. This happens
// in the body, while the script and the counter lock that m_owner points to still exist.
NullDevice::~NullDevice() {
  m_state.SetDefaults(0, 0, false);
  m_autoDepth.Reset();
  if (m_chain) m_chain->Release();
}

// Rebuilds everything that depends on the back buffer. Zero sizes and an unknown format are filled
// in on m_pp, so an all-zero request becomes 640 x 480 in X8R8G8B8, and Reset can report the
// values really used.
void NullDevice::ApplyPresentParameters(const PresentParameters& given) {
  m_pp = given;
  if (m_pp.backBufferWidth == 0) m_pp.backBufferWidth = 640;
  if (m_pp.backBufferHeight == 0) m_pp.backBufferHeight = 480;
  if (m_pp.backBufferFormat == Format::Unknown) m_pp.backBufferFormat = Format::X8R8G8B8;
  // The implicit swap chain and depth surface are the device's own, not counted as objects
  // the caller must release before a reset.
  MemoryOwner implicit = m_owner;
  implicit.liveDefaultPool = nullptr;
  // Runs before the old chain and depth surface are let go and before the new ones are bound; done
  // after the binding, it would act on the new targets.
  m_state.SetDefaults(m_pp.backBufferWidth, m_pp.backBufferHeight, m_pp.enableAutoDepthStencil);
  if (m_chain) m_chain->Release();
  m_chain = nullptr;
  m_autoDepth.Reset();
  m_chain = MakeChain(m_pp, false);
  m_state.renderTargets[0].Reset(static_cast<NullSwapChain*>(m_chain)->Back());
  if (m_pp.enableAutoDepthStencil) {
    SurfaceDesc d;
    d.format = m_pp.autoDepthStencilFormat;
    d.usage = usage::kDepthStencil;
    d.width = m_pp.backBufferWidth;
    d.height = m_pp.backBufferHeight;
    auto* depth = new MemorySurface(implicit, d, nullptr, 0, 0);
    // The surface is held twice: m_autoDepth is the device's own hold, m_state.depthStencil the
    // current binding, which may change without the device losing the surface.
    m_autoDepth.Adopt(depth);
    m_state.depthStencil.Reset(depth);
  }
}

// The one place chains are made. The implicit chain passes false and is left out of the live
// count; additional chains pass true and must be released before a reset.
SwapChain* NullDevice::MakeChain(const PresentParameters& pp, bool counted) {
  return new NullSwapChain(this, m_owner, pp, counted);
}

// ---- device and presentation ---------------------------------------------------------------
Result NullDevice::TestCooperativeLevel() {
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  return m_script->cooperativeLevel;
}

Result NullDevice::GetDeviceCaps(Caps* caps) const {
  if (!caps) return kErrInvalidCall;
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  *caps = m_script->caps;
  return kOk;
}

Result NullDevice::GetDisplayMode(std::uint32_t swapChain, DisplayMode* mode) const {
  if (!mode || swapChain != 0) return kErrInvalidCall;
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  *mode = m_script->displayMode;
  return kOk;
}

Result NullDevice::CreateAdditionalSwapChain(PresentParameters* parameters, SwapChain** chain) {
  if (!parameters || !chain) return kErrInvalidCall;
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  *chain = MakeChain(ChainParameters(*parameters), true);
  return kOk;
}

// A lost device is refused with nothing changed. Otherwise the device lets go of its own objects,
// the scripted result is consulted, and only then are new buffers made. Both later failures leave
// the level at kErrDeviceNotReset, so presents fail until a Reset succeeds.
Result NullDevice::Reset(PresentParameters* parameters) {
  if (!parameters) return kErrInvalidCall;
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  if (m_script->cooperativeLevel == kErrDeviceLost) return kErrDeviceLost;
  // What the device itself holds is let go first; anything still alive is the caller's.
  if (!LetGoForReset()) {
    m_script->cooperativeLevel = kErrDeviceNotReset;
    return kErrInvalidCall;
  }
  if (Failed(m_script->resetResult)) {
    m_script->cooperativeLevel = kErrDeviceNotReset;
    return m_script->resetResult;
  }
  ApplyPresentParameters(*parameters);
  *parameters = m_pp;
  m_script->cooperativeLevel = kOk;
  ++m_script->resets;
  return kOk;
}

// Shared by the device's Present and a chain's own. The image moves and the count rises only at
// level kOk, so `presents` counts successful presents. The cast relies on chains coming from
// MakeChain.
Result NullDevice::PresentChain(SwapChain& chain) {
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  if (m_script->cooperativeLevel != kOk) return kErrDeviceLost;
  static_cast<NullSwapChain&>(chain).Flip();
  ++m_script->presents;
  return kOk;
}

// Refused while a scene is open. The lock is held across the check and the nested PresentChain,
// which takes it again.
Result NullDevice::Present(const Rect*, const Rect*, void*) {
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  if (m_inScene) return kErrInvalidCall;
  return PresentChain(*m_chain);
}

// The ramp is kept in the script rather than in the device state, so a Reset does not disturb it.
// The chain index and flags are ignored, and a null ramp changes nothing.
void NullDevice::SetGammaRamp(std::uint32_t, std::uint32_t, const GammaRamp* ramp) {
  if (!ramp) return;
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  m_script->gammaRamp = *ramp;
}

void NullDevice::GetGammaRamp(std::uint32_t, GammaRamp* ramp) const {
  if (!ramp) return;
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  *ramp = m_script->gammaRamp;
}

// ---- resources -----------------------------------------------------------------------------
bool NullDevice::CanMake(std::uint32_t use, ResourceType type, Format format, Pool pool) const {
  if (!m_script->Supports(use, type, format)) return false;
  // Render targets and depth surfaces live in the default pool only.
  if ((use & (usage::kRenderTarget | usage::kDepthStencil)) && pool != Pool::Default) return false;
  return true;
}

Result NullDevice::CreateTexture(std::uint32_t width, std::uint32_t height, std::uint32_t levels,
                                 std::uint32_t use, Format format, Pool pool, Texture** texture) {
  if (!texture || width == 0 || height == 0) return kErrInvalidCall;
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  if (!CanMake(use, ResourceType::Texture, format, pool)) return kErrInvalidCall;
  if (width > m_script->caps.maxTextureWidth || height > m_script->caps.maxTextureHeight)
    return kErrInvalidCall;
  // Checks the upper bound only; a count of 0 passes and is handed on to MemoryTexture as given.
  if (levels > FullChainLevels(width, height)) return kErrInvalidCall;
  *texture = new MemoryTexture(m_owner, width, height, levels, use, format, pool);
  return kOk;
}

Result NullDevice::CreateCubeTexture(std::uint32_t edge, std::uint32_t levels, std::uint32_t use,
                                     Format format, Pool pool, CubeTexture** texture) {
  if (!texture || edge == 0) return kErrInvalidCall;
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  if (!CanMake(use, ResourceType::CubeTexture, format, pool)) return kErrInvalidCall;
  if (levels > FullChainLevels(edge, edge)) return kErrInvalidCall;
  *texture = new MemoryCubeTexture(m_owner, edge, levels, use, format, pool);
  return kOk;
}

// The usage, pool and fvf are recorded without a check against the script. The size matters later,
// when DrawPrimitive tests its vertex range against it.
Result NullDevice::CreateVertexBuffer(std::uint32_t size, std::uint32_t use, std::uint32_t fvf,
                                      Pool pool, VertexBuffer** buffer) {
  if (!buffer || size == 0) return kErrInvalidCall;
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  BufferDesc d;
  d.type = ResourceType::VertexBuffer;
  d.usage = use;
  d.pool = pool;
  d.size = size;
  d.fvf = fvf;
  *buffer = new MemoryVertexBuffer(m_owner, d);
  return kOk;
}

Result NullDevice::CreateIndexBuffer(std::uint32_t size, std::uint32_t use, Format format,
                                     Pool pool, IndexBuffer** buffer) {
  // DrawIndexedPrimitive relies on these being the two possible formats: whatever is not Index32
  // is taken as two bytes per index.
  if (!buffer || size == 0 || (format != Format::Index16 && format != Format::Index32))
    return kErrInvalidCall;
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  BufferDesc d;
  d.type = ResourceType::IndexBuffer;
  d.format = format;
  d.usage = use;
  d.pool = pool;
  d.size = size;
  *buffer = new MemoryIndexBuffer(m_owner, d);
  return kOk;
}

// Common path of the three surface creators, which settle usage and pool first. On a refusal
// `surface` is not written.
Result NullDevice::MakeSurface(std::uint32_t width, std::uint32_t height, Format format,
                               std::uint32_t use, Pool pool, MultiSampleType ms,
                               std::uint32_t quality, Surface** surface) {
  if (!surface || width == 0 || height == 0) return kErrInvalidCall;
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  if (!m_script->Supports(use, ResourceType::Surface, format)) return kErrInvalidCall;
  // Each sample type is a bit of the mask: a type of value 4 needs bit 4, which is 0x10. None
  // needs no bit.
  if (ms != MultiSampleType::None && !(m_script->multiSampleMask & (1u << std::uint32_t(ms))))
    return kErrInvalidCall;
  SurfaceDesc d;
  d.format = format;
  d.usage = use;
  d.pool = pool;
  d.width = width;
  d.height = height;
  d.multiSampleType = ms;
  d.multiSampleQuality = quality;
  *surface = new MemorySurface(m_owner, d, nullptr, 0, 0);
  return kOk;
}

Result NullDevice::CreateRenderTarget(std::uint32_t width, std::uint32_t height, Format format,
                                      MultiSampleType ms, std::uint32_t quality, bool,
                                      Surface** surface) {
  return MakeSurface(width, height, format, usage::kRenderTarget, Pool::Default, ms, quality, surface);
}

Result NullDevice::CreateDepthStencilSurface(std::uint32_t width, std::uint32_t height,
                                             Format format, MultiSampleType ms,
                                             std::uint32_t quality, bool, Surface** surface) {
  if (!IsDepthFormat(format)) return kErrInvalidCall;
  return MakeSurface(width, height, format, usage::kDepthStencil, Pool::Default, ms, quality, surface);
}

Result NullDevice::CreateOffscreenPlainSurface(std::uint32_t width, std::uint32_t height,
                                               Format format, Pool pool, Surface** surface) {
  // The pool is tested here because MakeSurface takes it as given. The usage of 0 marks a surface
  // that is neither a target nor a depth buffer.
  if (pool == Pool::Managed) return kErrInvalidCall;
  return MakeSurface(width, height, format, 0, pool, MultiSampleType::None, 0, surface);
}

// Both surfaces must belong to the default pool and be different ones. The filter argument has no
// effect on the result.
Result NullDevice::StretchRect(Surface* source, const Rect* sourceRect, Surface* dest,
                               const Rect* destRect, TextureFilter) {
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  MemorySurface* s = Mine(source);
  MemorySurface* d = Mine(dest);
  if (!s || !d || s == d) return kErrInvalidCall;
  if (s->Desc().pool != Pool::Default || d->Desc().pool != Pool::Default) return kErrInvalidCall;
  return CopySurface(*s, sourceRect, *d, destRect);
}

Result NullDevice::ColorFill(Surface* surface, const Rect* rect, std::uint32_t argb) {
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  MemorySurface* s = Mine(surface);
  // Depth formats are refused because the fill value is a colour; the zeros passed on for depth,
  // stencil and flags play no part in a colour fill.
  if (!s || s->Desc().pool != Pool::Default || IsDepthFormat(s->Desc().format)) return kErrInvalidCall;
  return FillSurface(*s, rect, argb, 0.0f, 0, 0);
}

// Moves a target's pixels to system memory. The sizes must be equal, so both rectangles are null
// and the whole surface is copied.
Result NullDevice::GetRenderTargetData(Surface* renderTarget, Surface* destination) {
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  MemorySurface* s = Mine(renderTarget);
  MemorySurface* d = Mine(destination);
  if (!s || !d || d->Desc().pool != Pool::SystemMem || s->Desc().width != d->Desc().width ||
      s->Desc().height != d->Desc().height)
    return kErrInvalidCall;
  return CopySurface(*s, nullptr, *d, nullptr);
}

Result NullDevice::GetFrontBufferData(std::uint32_t swapChain, Surface* destination) {
  if (swapChain != 0) return kErrInvalidCall;
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  return m_chain->GetFrontBufferData(destination);
}

// Stores the token stream without compiling it; a stream from which no tokens are read is refused.
// The device lock is not taken, as neither m_state nor the script is touched.
Result NullDevice::CreateVertexShader(const std::uint32_t* function, VertexShader** shader) {
  if (!shader) return kErrInvalidCall;
  auto tokens = ReadShaderTokens(function);
  if (tokens.empty()) return kErrInvalidCall;
  *shader = new MemoryVertexShader(this, std::move(tokens));
  return kOk;
}

Result NullDevice::CreatePixelShader(const std::uint32_t* function, PixelShader** shader) {
  if (!shader) return kErrInvalidCall;
  auto tokens = ReadShaderTokens(function);
  if (tokens.empty()) return kErrInvalidCall;
  *shader = new MemoryPixelShader(this, std::move(tokens));
  return kOk;
}

// ---- targets -------------------------------------------------------------------------------
// ---- frame ---------------------------------------------------------------------------------
Result NullDevice::Clear(std::uint32_t count, const Rect* rects, std::uint32_t flags,
                         std::uint32_t argb, float z, std::uint32_t stencil) {
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  if (count && !rects) return kErrInvalidCall;
  auto* target = static_cast<MemorySurface*>(m_state.renderTargets[0].Get());
  auto* depth = static_cast<MemorySurface*>(m_state.depthStencil.Get());
  if ((flags & (clear::kZBuffer | clear::kStencil)) && !depth) return kErrInvalidCall;
  if ((flags & clear::kStencil) && GetFormatInfo(depth->Desc().format).stencilBits == 0)
    return kErrInvalidCall;
  // The cleared area is the viewport, cut by each rectangle when there are any.
  const Viewport& v = m_state.viewport;
  const Rect view{std::int32_t(v.x), std::int32_t(v.y), std::int32_t(v.x + v.width),
                  std::int32_t(v.y + v.height)};
  std::vector<Rect> areas;
  if (count == 0) areas.push_back(view);
  // In a 640 x 480 viewport at the origin, a rectangle from (600, -10) to (700, 50) is cut to
  // (600, 0) to (640, 50). One wholly outside ends up with left >= right or top >= bottom, and the
  // loop below skips it.
  for (std::uint32_t i = 0; i < count; ++i)
    areas.push_back(Rect{std::max(rects[i].left, view.left), std::max(rects[i].top, view.top),
                         std::min(rects[i].right, view.right), std::min(rects[i].bottom, view.bottom)});
  for (const Rect& r : areas) {
    if (r.left >= r.right || r.top >= r.bottom) continue;
    if ((flags & clear::kTarget) && target) FillSurface(*target, &r, argb, 0.0f, 0, 0);
    // The flags are passed on so that the fill can tell depth from stencil when just one of them
    // is asked for.
    if ((flags & (clear::kZBuffer | clear::kStencil)) && depth)
      FillSurface(*depth, &r, 0, z, stencil, flags);
  }
  return kOk;
}

// ---- states --------------------------------------------------------------------------------
// ---- geometry ------------------------------------------------------------------------------
Result NullDevice::CheckDraw(std::uint32_t primitiveCount) const {
  if (primitiveCount == 0) return kErrInvalidCall;
  if (!m_state.fvf && !m_state.declaration && !m_state.vertexShader) return kErrInvalidCall;
  return kOk;
}

Result NullDevice::DrawPrimitive(PrimitiveType type, std::uint32_t startVertex,
                                 std::uint32_t primitiveCount) {
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  if (Failed(CheckDraw(primitiveCount))) return kErrInvalidCall;
  const StreamBinding& s = m_state.streams[0];
  if (!s.buffer) return kErrInvalidCall;
  BufferDesc d;
  s.buffer->GetDesc(&d);
  // The first byte past the vertices read, with the product taken in 64 bits. With offset 0,
  // stride 20 and start 4, two triangles of a list need 20 * (4 + 6) = 200 bytes; a 200-byte
  // buffer passes, a 199-byte one does not.
  const std::uint64_t end = s.offset + std::uint64_t(s.stride) * (startVertex + VertexCountOf(type, primitiveCount));
  if (end > d.size) return kErrInvalidCall;
  ++m_script->draws;
  return kOk;
}

// Checks that the index range fits the buffer but does not look at the index values. Starting at
// index 6, two listed triangles end at index 12, which is 24 bytes with 16-bit indices.
Result NullDevice::DrawIndexedPrimitive(PrimitiveType type, std::int32_t, std::uint32_t,
                                        std::uint32_t, std::uint32_t startIndex,
                                        std::uint32_t primitiveCount) {
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  if (Failed(CheckDraw(primitiveCount)) || !m_state.streams[0].buffer || !m_state.indices)
    return kErrInvalidCall;
  BufferDesc d;
  m_state.indices->GetDesc(&d);
  const std::uint32_t bytes = d.format == Format::Index32 ? 4 : 2;
  if ((std::uint64_t(startIndex) + VertexCountOf(type, primitiveCount)) * bytes > d.size)
    return kErrInvalidCall;
  ++m_script->draws;
  return kOk;
}

Result NullDevice::DrawPrimitiveUP(PrimitiveType, std::uint32_t primitiveCount,
                                   const void* vertices, std::uint32_t stride) {
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  if (Failed(CheckDraw(primitiveCount)) || !vertices || stride == 0) return kErrInvalidCall;
  // As in Direct3D 9, a draw from user memory leaves stream 0 unbound, so a following
  // DrawPrimitive fails until a buffer is set again. The caller's vertices are not read.
  m_state.streams[0].buffer.Reset();
  m_state.streams[0].offset = m_state.streams[0].stride = 0;
  ++m_script->draws;
  return kOk;
}

Result NullDevice::DrawIndexedPrimitiveUP(PrimitiveType, std::uint32_t, std::uint32_t,
                                          std::uint32_t primitiveCount, const void* indices,
                                          Format indexFormat, const void* vertices,
                                          std::uint32_t stride) {
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  if (Failed(CheckDraw(primitiveCount)) || !vertices || !indices || stride == 0 ||
      (indexFormat != Format::Index16 && indexFormat != Format::Index32))
    return kErrInvalidCall;
  m_state.streams[0].buffer.Reset();
  m_state.streams[0].offset = m_state.streams[0].stride = 0;
  // The indexed form also unbinds the index buffer, after the checks, so a refused call leaves the
  // bindings as they were.
  m_state.indices.Reset();
  ++m_script->draws;
  return kOk;
}

// ---- programs and constants ----------------------------------------------------------------
}  // namespace vq::d3d9
