// The state calls every backend answers alike.
#include "platform/d3d9/D3d9StateDevice.h"

#include <algorithm>

#include "platform/d3d9/D3d9Formats.h"

namespace vq::d3d9 {

using Guard = std::lock_guard<std::recursive_mutex>;

// The device check is what makes the cast sound: a surface of another device may be of another
// class altogether. Null and foreign surfaces both come back as null, so a caller for whom null
// means unbind has to look at its own argument as well.
MemorySurface* StateDevice::Mine(Surface* surface) const {
  if (!surface || surface->GetDevice() != this) return nullptr;
  return static_cast<MemorySurface*>(surface);
}

// Each field is filled on its own, so a request for 320 × 0 on a 640 × 480 device becomes 320 ×
// 480. Fields other than size and format pass through as given, zeros included.
PresentParameters StateDevice::ChainParameters(const PresentParameters& given) const {
  PresentParameters pp = given;
  if (pp.backBufferWidth == 0) pp.backBufferWidth = m_pp.backBufferWidth;
  if (pp.backBufferHeight == 0) pp.backBufferHeight = m_pp.backBufferHeight;
  if (pp.backBufferFormat == Format::Unknown) pp.backBufferFormat = m_pp.backBufferFormat;
  return pp;
}

// Reads the counter under its own lock, not m_lock. A device with no counter attached reports 0
// and so never holds up a reset.
std::uint32_t StateDevice::LiveDefaultPoolObjects() const {
  std::lock_guard<std::mutex> counter(m_counterLock);
  return m_liveDefaultPool ? *m_liveDefaultPool : 0;
}

bool StateDevice::LetGoForReset() {
  // This has to come before the count below: a bound default-pool object is kept alive by the
  // reference in m_state, so counting first would include objects that only the device still
  // holds. The size used is the one from before the reset.
  m_state.SetDefaults(m_pp.backBufferWidth, m_pp.backBufferHeight, false);
  m_inScene = false;
  return LiveDefaultPoolObjects() == 0;
}

Result StateDevice::GetSwapChain(std::uint32_t index, SwapChain** chain) {
  if (!chain || index != 0) return kErrInvalidCall;
  Guard guard(m_lock);
  // The reference is added for the caller, who must release it; the device's own pointer is
  // unaffected.
  m_chain->AddRef();
  *chain = m_chain;
  return kOk;
}

Result StateDevice::GetBackBuffer(std::uint32_t swapChain, std::uint32_t index, Surface** surface) {
  if (swapChain != 0) return kErrInvalidCall;
  Guard guard(m_lock);
  return m_chain->GetBackBuffer(index, surface);
}

Result StateDevice::CreateVertexDeclaration(const VertexElement* elements, VertexDeclaration** declaration) {
  if (!declaration) return kErrInvalidCall;
  std::vector<VertexElement> list;
  // The elements come without a length, so the reader has to find the end of the list by itself.
  // When it fails, the call returns before anything is written to the caller's pointer.
  if (!ReadDeclaration(elements, &list)) return kErrInvalidCall;
  *declaration = new MemoryVertexDeclaration(this, std::move(list));
  return kOk;
}

// ---- targets -------------------------------------------------------------------------------
Result StateDevice::SetRenderTarget(std::uint32_t index, Surface* surface) {
  Guard guard(m_lock);
  // Slot 0 can be replaced but never emptied, which is why the code after the index test further
  // down can use s without a null check. Slots 1 to 3 accept null, which unbinds them.
  if (index >= kMaxRenderTargets || (index == 0 && !surface)) return kErrInvalidCall;
  MemorySurface* s = surface ? Mine(surface) : nullptr;
  // Mine gives null for a foreign surface as well as for a null one, so the argument is tested
  // again here to tell a refused surface from a request to unbind.
  if (surface && (!s || !(s->Desc().usage & usage::kRenderTarget))) return kErrInvalidCall;
  // Reset adds the new reference before dropping the old one, so binding the surface that is
  // already bound cannot destroy it on the way.
  m_state.renderTargets[index].Reset(s);
  if (index > 0) {
    // The hook fires only when a surface is bound to an extra slot; unbinding one is silent. Extra
    // targets leave the viewport and scissor as they were.
    if (s) OnExtraRenderTarget();
    return kOk;
  }
  // A new first target brings the viewport and scissor to its whole size.
  m_state.viewport = Viewport{0, 0, s->Desc().width, s->Desc().height, 0.0f, 1.0f};
  // The scissor holds edges, not sizes: a 640 × 480 target gives left 0, top 0, right 640, bottom
  // 480. Both records are stored before either hook runs, so a backend that reads one inside the
  // hook of the other sees the new target's values.
  m_state.scissor = Rect{0, 0, std::int32_t(s->Desc().width), std::int32_t(s->Desc().height)};
  OnViewportChanged();
  OnScissorChanged();
  return kOk;
}

Result StateDevice::GetRenderTarget(std::uint32_t index, Surface** surface) {
  if (!surface || index >= kMaxRenderTargets) return kErrInvalidCall;
  Guard guard(m_lock);
  Surface* s = m_state.renderTargets[index].Get();
  // An empty slot is an answer of its own, kErrNotFound, and the caller's pointer is left
  // untouched.
  if (!s) return kErrNotFound;
  s->AddRef();
  *surface = s;
  return kOk;
}

Result StateDevice::SetDepthStencilSurface(Surface* surface) {
  Guard guard(m_lock);
  MemorySurface* s = surface ? Mine(surface) : nullptr;
  // Null skips this test and takes the depth surface away. The format decides here, whereas a
  // render target is judged by its usage flag.
  if (surface && (!s || !IsDepthFormat(s->Desc().format))) return kErrInvalidCall;
  m_state.depthStencil.Reset(s);
  return kOk;
}

Result StateDevice::GetDepthStencilSurface(Surface** surface) {
  if (!surface) return kErrInvalidCall;
  Guard guard(m_lock);
  Surface* s = m_state.depthStencil.Get();
  if (!s) return kErrNotFound;
  s->AddRef();
  *surface = s;
  return kOk;
}

// ---- frame ---------------------------------------------------------------------------------
Result StateDevice::BeginScene() {
  Guard guard(m_lock);
  // Scenes do not nest: a second begin without an end fails and leaves the first scene open.
  if (m_inScene) return kErrInvalidCall;
  m_inScene = true;
  return kOk;
}

Result StateDevice::EndScene() {
  Guard guard(m_lock);
  if (!m_inScene) return kErrInvalidCall;
  m_inScene = false;
  return kOk;
}

Result StateDevice::SetViewport(const Viewport* viewport) {
  if (!viewport) return kErrInvalidCall;
  Guard guard(m_lock);
  if (const Surface* target = m_state.renderTargets[0].Get()) {
    SurfaceDesc d;
    target->GetDesc(&d);
    // The sums are made in 64 bits so that they cannot wrap. With x = 4294967295 and width = 2 a
    // 32-bit sum would be 1 and pass; here it is 4294967297 and is refused. Touching the edge is
    // allowed: x = 320 with width = 320 fits a target 640 wide.
    if (std::uint64_t(viewport->x) + viewport->width > d.width ||
        std::uint64_t(viewport->y) + viewport->height > d.height)
      return kErrInvalidCall;
  }
  m_state.viewport = *viewport;
  OnViewportChanged();
  return kOk;
}

Result StateDevice::GetViewport(Viewport* viewport) const {
  if (!viewport) return kErrInvalidCall;
  Guard guard(m_lock);
  *viewport = m_state.viewport;
  return kOk;
}

Result StateDevice::SetScissorRect(const Rect* rect) {
  if (!rect) return kErrInvalidCall;
  Guard guard(m_lock);
  m_state.scissor = *rect;
  OnScissorChanged();
  return kOk;
}

Result StateDevice::GetScissorRect(Rect* rect) const {
  if (!rect) return kErrInvalidCall;
  Guard guard(m_lock);
  *rect = m_state.scissor;
  return kOk;
}

// ---- states --------------------------------------------------------------------------------
Result StateDevice::SetTransform(std::uint32_t state, const Matrix* matrix) {
  // The sparse state value is turned into an array slot for storage, and -1 marks a state without
  // one. The hook is still given the state value, not the slot.
  const int slot = TransformSlot(state);
  if (slot < 0 || !matrix) return kErrInvalidCall;
  Guard guard(m_lock);
  m_state.transforms[slot] = *matrix;
  OnTransformSet(state);
  return kOk;
}

Result StateDevice::GetTransform(std::uint32_t state, Matrix* matrix) const {
  const int slot = TransformSlot(state);
  if (slot < 0 || !matrix) return kErrInvalidCall;
  Guard guard(m_lock);
  *matrix = m_state.transforms[slot];
  return kOk;
}

Result StateDevice::SetMaterial(const Material* material) {
  if (!material) return kErrInvalidCall;
  Guard guard(m_lock);
  m_state.material = *material;
  return kOk;
}

Result StateDevice::SetLight(std::uint32_t, const Light* light) {
  if (!light) return kErrInvalidCall;
  Guard guard(m_lock);
  OnLightSet();
  return kOk;
}

Result StateDevice::LightEnable(std::uint32_t, bool) { return kOk; }

Result StateDevice::SetRenderState(std::uint32_t state, std::uint32_t value) {
  if (!IsValidRenderState(state)) return kErrInvalidCall;
  Guard guard(m_lock);
  // Setting the value a state already has ends here without a hook, so a backend must not count on
  // being told of each call. The sampler and stage setters below have no such shortcut and notify
  // even when nothing changes.
  if (m_state.renderStates[state] == value) return kOk;
  m_state.renderStates[state] = value;
  OnRenderStateChanged(state);
  return kOk;
}

Result StateDevice::GetRenderState(std::uint32_t state, std::uint32_t* value) const {
  if (!IsValidRenderState(state) || !value) return kErrInvalidCall;
  Guard guard(m_lock);
  *value = m_state.renderStates[state];
  return kOk;
}

Result StateDevice::SetTexture(std::uint32_t stage, BaseTexture* texture) {
  // The stage is checked against the 16 samplers, not the 8 fixed-function stages, so programs can
  // use textures that the stage states do not reach. A null texture unbinds.
  if (stage >= kMaxSamplers || (texture && texture->GetDevice() != this)) return kErrInvalidCall;
  Guard guard(m_lock);
  m_state.textures[stage].Reset(texture);
  return kOk;
}

Result StateDevice::GetTexture(std::uint32_t stage, BaseTexture** texture) {
  if (stage >= kMaxSamplers || !texture) return kErrInvalidCall;
  Guard guard(m_lock);
  *texture = m_state.textures[stage].Get();
  // The reference is taken while the lock is still held, so another thread cannot unbind and free
  // the texture in between. An empty stage is a success with null, unlike an empty render target.
  if (*texture) (*texture)->AddRef();
  return kOk;
}

Result StateDevice::SetTextureStageState(std::uint32_t stage, std::uint32_t type, std::uint32_t value) {
  if (!IsValidStageState(stage, type)) return kErrInvalidCall;
  Guard guard(m_lock);
  m_state.stageStates[stage][type] = value;
  OnStageStateSet(type);
  return kOk;
}

Result StateDevice::GetTextureStageState(std::uint32_t stage, std::uint32_t type, std::uint32_t* value) const {
  if (!IsValidStageState(stage, type) || !value) return kErrInvalidCall;
  Guard guard(m_lock);
  *value = m_state.stageStates[stage][type];
  return kOk;
}

Result StateDevice::SetSamplerState(std::uint32_t sampler, std::uint32_t type, std::uint32_t value) {
  if (!IsValidSamplerState(sampler, type)) return kErrInvalidCall;
  Guard guard(m_lock);
  m_state.samplerStates[sampler][type] = value;
  OnSamplerStateSet(type);
  return kOk;
}

Result StateDevice::GetSamplerState(std::uint32_t sampler, std::uint32_t type, std::uint32_t* value) const {
  if (!IsValidSamplerState(sampler, type) || !value) return kErrInvalidCall;
  Guard guard(m_lock);
  *value = m_state.samplerStates[sampler][type];
  return kOk;
}

Result StateDevice::SetNPatchMode(float segments) {
  Guard guard(m_lock);
  m_state.nPatchSegments = segments;
  OnNPatchMode(segments);
  return kOk;
}

// ---- geometry ------------------------------------------------------------------------------
Result StateDevice::SetVertexDeclaration(VertexDeclaration* declaration) {
  if (declaration && declaration->GetDevice() != this) return kErrInvalidCall;
  Guard guard(m_lock);
  m_state.declaration.Reset(declaration);
  // Declaration and FVF are two ways to describe the same vertices, so setting one clears the
  // other. After this call GetFVF reports 0, even when the declaration given was null.
  m_state.fvf = 0;
  return kOk;
}

Result StateDevice::SetFVF(std::uint32_t fvf) {
  Guard guard(m_lock);
  m_state.fvf = fvf;
  // The counterpart of SetVertexDeclaration: the declaration's reference is dropped even when the
  // FVF given is 0.
  m_state.declaration.Reset();
  return kOk;
}

Result StateDevice::GetFVF(std::uint32_t* fvf) const {
  if (!fvf) return kErrInvalidCall;
  Guard guard(m_lock);
  *fvf = m_state.fvf;
  return kOk;
}

Result StateDevice::SetStreamSource(std::uint32_t stream, VertexBuffer* buffer, std::uint32_t offset,
                                    std::uint32_t stride) {
  if (stream >= kMaxStreams || (buffer && buffer->GetDevice() != this)) return kErrInvalidCall;
  Guard guard(m_lock);
  m_state.streams[stream].buffer.Reset(buffer);
  // Offset and stride are stored as given, also when the buffer is null, so unbinding a stream
  // does not bring them back to 0 by itself.
  m_state.streams[stream].offset = offset;
  m_state.streams[stream].stride = stride;
  return kOk;
}

Result StateDevice::SetIndices(IndexBuffer* buffer) {
  if (buffer && buffer->GetDevice() != this) return kErrInvalidCall;
  Guard guard(m_lock);
  m_state.indices.Reset(buffer);
  return kOk;
}

// ---- programs and constants ----------------------------------------------------------------
Result StateDevice::SetVertexShader(VertexShader* shader) {
  if (shader && shader->GetDevice() != this) return kErrInvalidCall;
  Guard guard(m_lock);
  m_state.vertexShader.Reset(shader);
  return kOk;
}

Result StateDevice::SetPixelShader(PixelShader* shader) {
  if (shader && shader->GetDevice() != this) return kErrInvalidCall;
  Guard guard(m_lock);
  m_state.pixelShader.Reset(shader);
  return kOk;
}

// Copies count registers of width elements each into a flat table. Nothing is written unless the
// whole range fits.
template <class T, std::size_t N>
static Result Store(std::array<T, N>& table, std::uint32_t start, const T* data, std::uint32_t count,
                    std::uint32_t width) {
  // The limit is checked in elements and in 64 bits, so a huge start cannot wrap past it. For the
  // 1024 floats of the vertex constants, start 254 with count 2 ends at 1024 and fits; count 3
  // ends at 1028 and is refused whole. A count of 0 succeeds without copying, but still needs a
  // non-null pointer.
  if (!data || (std::uint64_t(start) + count) * width > N) return kErrInvalidCall;
  std::copy(data, data + std::size_t(count) * width, table.begin() + std::size_t(start) * width);
  return kOk;
}

template <class T, std::size_t N>
static Result Load(const std::array<T, N>& table, std::uint32_t start, T* data, std::uint32_t count,
                   std::uint32_t width) {
  if (!data || (std::uint64_t(start) + count) * width > N) return kErrInvalidCall;
  // The 32-bit sum start + count is exact here because the check above has already bounded it by
  // the table's size.
  std::copy(table.begin() + std::size_t(start) * width, table.begin() + std::size_t(start + count) * width, data);
  return kOk;
}

// The count is in registers of four floats, so n = 2 reads eight floats from data.
Result StateDevice::SetVertexShaderConstantF(std::uint32_t start, const float* data, std::uint32_t n) {
  Guard guard(m_lock);
  return Store(m_state.vsConstF, start, data, n, 4);
}
Result StateDevice::SetVertexShaderConstantI(std::uint32_t start, const std::int32_t* data, std::uint32_t n) {
  Guard guard(m_lock);
  return Store(m_state.vsConstI, start, data, n, 4);
}
// Boolean constants take one integer per register, hence the width of 1 where the other constants
// use 4.
Result StateDevice::SetVertexShaderConstantB(std::uint32_t start, const std::int32_t* data, std::uint32_t n) {
  Guard guard(m_lock);
  return Store(m_state.vsConstB, start, data, n, 1);
}
// Pixel programs have the smaller table: 224 registers, so start 220 takes at most 4.
Result StateDevice::SetPixelShaderConstantF(std::uint32_t start, const float* data, std::uint32_t n) {
  Guard guard(m_lock);
  return Store(m_state.psConstF, start, data, n, 4);
}
Result StateDevice::SetPixelShaderConstantI(std::uint32_t start, const std::int32_t* data, std::uint32_t n) {
  Guard guard(m_lock);
  return Store(m_state.psConstI, start, data, n, 4);
}
Result StateDevice::SetPixelShaderConstantB(std::uint32_t start, const std::int32_t* data, std::uint32_t n) {
  Guard guard(m_lock);
  return Store(m_state.psConstB, start, data, n, 1);
}
Result StateDevice::GetVertexShaderConstantF(std::uint32_t start, float* data, std::uint32_t n) const {
  Guard guard(m_lock);
  return Load(m_state.vsConstF, start, data, n, 4);
}
Result StateDevice::GetPixelShaderConstantF(std::uint32_t start, float* data, std::uint32_t n) const {
  Guard guard(m_lock);
  return Load(m_state.psConstF, start, data, n, 4);
}

}  // namespace vq::d3d9
