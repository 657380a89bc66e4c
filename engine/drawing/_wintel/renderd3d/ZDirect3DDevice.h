// ZDirect3DDevice: the one object through which the Direct3D back-end talks to the device.
// Render states, the texture of each stage, texture-stage states and sampler states are
// tracked in process-wide shadow tables; a request that would set a tracked state to the value
// it already has is dropped without reaching the device. Every scene starts by forcing the
// tracked render and sampler states back to the engine's defaults, so a frame begins from a
// known state whatever the previous one left. Only named (tracked) render and sampler states
// may be set through the filter; the rest of the device is passed through unchanged. It is
// the state manager of the effects (their pass states reach the device through the filter).
//
// The tables have no lock: the device itself serialises the loading screen's thread.
// The filter is inline: a request that repeats the held value costs a compare; an untracked
// state or an index out of range is refused out of line before anything is read or written.
#pragma once

#include <atomic>
#include <cstdint>

#include "platform/d3d9/D3d9Device.h"
#include "platform/d3dx9/EffectStateManager.h"

namespace vq {

// One tracked state.
struct ZD3DStateEntry {
  std::uint32_t current = 0;      // what the device holds, as far as the table knows
  std::uint32_t setRequests = 0;  // since the scene started (statistics)
  std::uint32_t changes = 0;      // requests that reached the device since then
  std::uint32_t defaultValue = 0;
  const char* name = nullptr;     // null: not tracked, may not be set
};

class ZDirect3DDevice final : public d3dx9::EffectStateManager {
 public:
  static constexpr int kRenderStates = 209;
  static constexpr int kStages = 16;
  static constexpr int kStageStates = 33;
  static constexpr int kSamplers = 8;
  static constexpr int kSamplerStates = 13;
  static constexpr std::uint32_t kUnsetStageState = 0xFFFFFFFFu;

  // The process-wide shadow tables, filled with the defaults before any code runs.
  struct StageRecord {
    d3d9::BaseTexture* texture = nullptr;
    std::uint32_t states[kStageStates] = {};  // kUnsetStageState: nothing set since the scene began
  };
  struct Tables {
    ZD3DStateEntry render[kRenderStates];
    std::uint32_t counters[4] = {};  // texture requests, texture changes, stage requests, stage changes
    StageRecord stages[kStages];
    ZD3DStateEntry samplers[kSamplers * kSamplerStates];
  };

  // Wraps `device` (no reference taken); the reference count starts at 0.
  explicit ZDirect3DDevice(d3d9::Device* device) : m_pDevice(device) {}

  std::uint32_t AddRef() { return m_Refs.fetch_add(1) + 1; }
  // At 0 the wrapper deletes itself; the device is left alone.
  std::uint32_t Release();

  d3d9::Device* GetDevice() const { return m_pDevice; }

  // --- filtered. A state that is not tracked, or an index out of range, is a programmer
  // error (an assertion); it never reaches the tables or the device.
  d3d9::Result SetRenderState(std::uint32_t state, std::uint32_t value) override {
    if (state >= kRenderStates || !s_Tables.render[state].name) return Refuse("render state that is not tracked");
    return Filter(s_Tables.render[state], value) ? m_pDevice->SetRenderState(state, value) : d3d9::kOk;
  }
  d3d9::Result SetSamplerState(std::uint32_t sampler, std::uint32_t type, std::uint32_t value) override {
    if (sampler >= kSamplers || type >= kSamplerStates || !s_Tables.samplers[sampler * kSamplerStates + type].name)
      return Refuse("sampler state that is not tracked");
    return Filter(s_Tables.samplers[sampler * kSamplerStates + type], value)
               ? m_pDevice->SetSamplerState(sampler, type, value)
               : d3d9::kOk;
  }
  d3d9::Result SetTexture(std::uint32_t stage, d3d9::BaseTexture* texture) override {
    if (stage >= kStages) return Refuse("texture stage out of range");
    ++s_Tables.counters[0];
    d3d9::BaseTexture*& held = s_Tables.stages[stage].texture;
    if (held == texture) return d3d9::kOk;
    held = texture;
    ++s_Tables.counters[1];
    return m_pDevice->SetTexture(stage, texture);
  }
  d3d9::Result SetTextureStageState(std::uint32_t stage, std::uint32_t type, std::uint32_t value) {
    if (stage >= kStages || type >= kStageStates) return Refuse("texture stage state out of range");
    ++s_Tables.counters[2];
    std::uint32_t& held = s_Tables.stages[stage].states[type];
    if (held == value) return d3d9::kOk;
    held = value;
    ++s_Tables.counters[3];
    return m_pDevice->SetTextureStageState(stage, type, value);
  }

  // BeginScene; on success the statistics are cleared and the defaults forced (render and
  // sampler states straight to the device, textures and stage states forgotten).
  d3d9::Result BeginSceneAndReset();
  // The defaults again within a frame: no BeginScene, the statistics kept.
  void ApplyDefaultStates();

  // The tables, for statistics and tests.
  static const ZD3DStateEntry& RenderState(std::uint32_t state);
  static const ZD3DStateEntry& SamplerState(std::uint32_t sampler, std::uint32_t type);
  static std::uint32_t StageState(std::uint32_t stage, std::uint32_t type);
  static d3d9::BaseTexture* StageTexture(std::uint32_t stage);
  // Texture set requests, texture changes, stage-state set requests, stage-state changes.
  static const std::uint32_t* StageCounters();

  // --- passed through unchanged
  d3d9::Result SetTransform(std::uint32_t state, const d3d9::Matrix* matrix) { return m_pDevice->SetTransform(state, matrix); }
  d3d9::Result SetMaterial(const d3d9::Material* material) { return m_pDevice->SetMaterial(material); }
  d3d9::Result SetLight(std::uint32_t index, const d3d9::Light* light) { return m_pDevice->SetLight(index, light); }
  d3d9::Result LightEnable(std::uint32_t index, bool enable) { return m_pDevice->LightEnable(index, enable); }
  d3d9::Result SetNPatchMode(float segments) { return m_pDevice->SetNPatchMode(segments); }
  d3d9::Result SetFVF(std::uint32_t fvf) { return m_pDevice->SetFVF(fvf); }
  d3d9::Result SetVertexShader(d3d9::VertexShader* shader) { return m_pDevice->SetVertexShader(shader); }
  d3d9::Result SetPixelShader(d3d9::PixelShader* shader) { return m_pDevice->SetPixelShader(shader); }
  d3d9::Result SetVertexShaderConstantF(std::uint32_t start, const float* data, std::uint32_t count) {
    return m_pDevice->SetVertexShaderConstantF(start, data, count);
  }
  d3d9::Result SetVertexShaderConstantI(std::uint32_t start, const std::int32_t* data, std::uint32_t count) {
    return m_pDevice->SetVertexShaderConstantI(start, data, count);
  }
  d3d9::Result SetVertexShaderConstantB(std::uint32_t start, const std::int32_t* data, std::uint32_t count) {
    return m_pDevice->SetVertexShaderConstantB(start, data, count);
  }
  d3d9::Result SetPixelShaderConstantF(std::uint32_t start, const float* data, std::uint32_t count) {
    return m_pDevice->SetPixelShaderConstantF(start, data, count);
  }
  d3d9::Result SetPixelShaderConstantI(std::uint32_t start, const std::int32_t* data, std::uint32_t count) {
    return m_pDevice->SetPixelShaderConstantI(start, data, count);
  }
  d3d9::Result SetPixelShaderConstantB(std::uint32_t start, const std::int32_t* data, std::uint32_t count) {
    return m_pDevice->SetPixelShaderConstantB(start, data, count);
  }
  d3d9::Result TestCooperativeLevel() { return m_pDevice->TestCooperativeLevel(); }
  d3d9::Result GetDeviceCaps(d3d9::Caps* caps) const { return m_pDevice->GetDeviceCaps(caps); }
  d3d9::Result CreateAdditionalSwapChain(d3d9::PresentParameters* parameters, d3d9::SwapChain** chain) {
    return m_pDevice->CreateAdditionalSwapChain(parameters, chain);
  }
  d3d9::Result GetSwapChain(std::uint32_t index, d3d9::SwapChain** chain) { return m_pDevice->GetSwapChain(index, chain); }
  d3d9::Result Reset(d3d9::PresentParameters* parameters) { return m_pDevice->Reset(parameters); }
  void SetGammaRamp(std::uint32_t chain, std::uint32_t flags, const d3d9::GammaRamp* ramp) {
    m_pDevice->SetGammaRamp(chain, flags, ramp);
  }
  d3d9::Result CreateTexture(std::uint32_t width, std::uint32_t height, std::uint32_t levels, std::uint32_t usage,
                             d3d9::Format format, d3d9::Pool pool, d3d9::Texture** texture) {
    return m_pDevice->CreateTexture(width, height, levels, usage, format, pool, texture);
  }
  d3d9::Result CreateCubeTexture(std::uint32_t edge, std::uint32_t levels, std::uint32_t usage, d3d9::Format format,
                                 d3d9::Pool pool, d3d9::CubeTexture** texture) {
    return m_pDevice->CreateCubeTexture(edge, levels, usage, format, pool, texture);
  }
  d3d9::Result CreateVertexBuffer(std::uint32_t size, std::uint32_t usage, std::uint32_t fvf, d3d9::Pool pool,
                                  d3d9::VertexBuffer** buffer) {
    return m_pDevice->CreateVertexBuffer(size, usage, fvf, pool, buffer);
  }
  d3d9::Result CreateIndexBuffer(std::uint32_t size, std::uint32_t usage, d3d9::Format format, d3d9::Pool pool,
                                 d3d9::IndexBuffer** buffer) {
    return m_pDevice->CreateIndexBuffer(size, usage, format, pool, buffer);
  }
  d3d9::Result CreateRenderTarget(std::uint32_t width, std::uint32_t height, d3d9::Format format,
                                  d3d9::MultiSampleType multiSample, std::uint32_t quality, bool lockable,
                                  d3d9::Surface** surface) {
    return m_pDevice->CreateRenderTarget(width, height, format, multiSample, quality, lockable, surface);
  }
  d3d9::Result CreateDepthStencilSurface(std::uint32_t width, std::uint32_t height, d3d9::Format format,
                                         d3d9::MultiSampleType multiSample, std::uint32_t quality, bool discard,
                                         d3d9::Surface** surface) {
    return m_pDevice->CreateDepthStencilSurface(width, height, format, multiSample, quality, discard, surface);
  }
  d3d9::Result StretchRect(d3d9::Surface* source, const d3d9::Rect* sourceRect, d3d9::Surface* dest,
                           const d3d9::Rect* destRect, d3d9::TextureFilter filter) {
    return m_pDevice->StretchRect(source, sourceRect, dest, destRect, filter);
  }
  d3d9::Result ColorFill(d3d9::Surface* surface, const d3d9::Rect* rect, std::uint32_t argb) {
    return m_pDevice->ColorFill(surface, rect, argb);
  }
  d3d9::Result CreateOffscreenPlainSurface(std::uint32_t width, std::uint32_t height, d3d9::Format format,
                                           d3d9::Pool pool, d3d9::Surface** surface) {
    return m_pDevice->CreateOffscreenPlainSurface(width, height, format, pool, surface);
  }
  d3d9::Result SetRenderTarget(std::uint32_t index, d3d9::Surface* surface) {
    return m_pDevice->SetRenderTarget(index, surface);
  }
  d3d9::Result GetRenderTarget(std::uint32_t index, d3d9::Surface** surface) {
    return m_pDevice->GetRenderTarget(index, surface);
  }
  d3d9::Result SetDepthStencilSurface(d3d9::Surface* surface) { return m_pDevice->SetDepthStencilSurface(surface); }
  d3d9::Result GetDepthStencilSurface(d3d9::Surface** surface) { return m_pDevice->GetDepthStencilSurface(surface); }
  d3d9::Result EndScene() { return m_pDevice->EndScene(); }
  d3d9::Result Clear(std::uint32_t count, const d3d9::Rect* rects, std::uint32_t flags, std::uint32_t argb, float z,
                     std::uint32_t stencil) {
    return m_pDevice->Clear(count, rects, flags, argb, z, stencil);
  }
  d3d9::Result SetViewport(const d3d9::Viewport* viewport) { return m_pDevice->SetViewport(viewport); }
  d3d9::Result GetViewport(d3d9::Viewport* viewport) const { return m_pDevice->GetViewport(viewport); }
  d3d9::Result GetRenderState(std::uint32_t state, std::uint32_t* value) const {
    return m_pDevice->GetRenderState(state, value);
  }
  d3d9::Result GetTextureStageState(std::uint32_t stage, std::uint32_t type, std::uint32_t* value) const {
    return m_pDevice->GetTextureStageState(stage, type, value);
  }
  d3d9::Result SetScissorRect(const d3d9::Rect* rect) { return m_pDevice->SetScissorRect(rect); }
  d3d9::Result DrawPrimitive(d3d9::PrimitiveType type, std::uint32_t start, std::uint32_t count) {
    return m_pDevice->DrawPrimitive(type, start, count);
  }
  d3d9::Result DrawIndexedPrimitive(d3d9::PrimitiveType type, std::int32_t baseVertex, std::uint32_t minIndex,
                                    std::uint32_t vertices, std::uint32_t startIndex, std::uint32_t count) {
    return m_pDevice->DrawIndexedPrimitive(type, baseVertex, minIndex, vertices, startIndex, count);
  }
  d3d9::Result DrawPrimitiveUP(d3d9::PrimitiveType type, std::uint32_t count, const void* vertices,
                               std::uint32_t stride) {
    return m_pDevice->DrawPrimitiveUP(type, count, vertices, stride);
  }
  d3d9::Result DrawIndexedPrimitiveUP(d3d9::PrimitiveType type, std::uint32_t minIndex, std::uint32_t vertexCount,
                                      std::uint32_t count, const void* indices, d3d9::Format indexFormat,
                                      const void* vertices, std::uint32_t stride) {
    return m_pDevice->DrawIndexedPrimitiveUP(type, minIndex, vertexCount, count, indices, indexFormat, vertices, stride);
  }
  d3d9::Result CreateVertexDeclaration(const d3d9::VertexElement* elements, d3d9::VertexDeclaration** declaration) {
    return m_pDevice->CreateVertexDeclaration(elements, declaration);
  }
  d3d9::Result SetVertexDeclaration(d3d9::VertexDeclaration* declaration) {
    return m_pDevice->SetVertexDeclaration(declaration);
  }
  d3d9::Result CreateVertexShader(const std::uint32_t* function, d3d9::VertexShader** shader) {
    return m_pDevice->CreateVertexShader(function, shader);
  }
  d3d9::Result SetStreamSource(std::uint32_t stream, d3d9::VertexBuffer* buffer, std::uint32_t offset,
                               std::uint32_t stride) {
    return m_pDevice->SetStreamSource(stream, buffer, offset, stride);
  }
  d3d9::Result SetIndices(d3d9::IndexBuffer* buffer) { return m_pDevice->SetIndices(buffer); }
  d3d9::Result CreatePixelShader(const std::uint32_t* function, d3d9::PixelShader** shader) {
    return m_pDevice->CreatePixelShader(function, shader);
  }

 private:
  ~ZDirect3DDevice() = default;
  void ForceDefaults();
  // Counts the request; true (the value recorded, the change counted) when it changes the state.
  static bool Filter(ZD3DStateEntry& entry, std::uint32_t value) {
    ++entry.setRequests;
    if (entry.current == value) return false;
    entry.current = value;
    ++entry.changes;
    return true;
  }
  // A request for a state the tables do not hold: the assertion's; the device never sees it.
  [[gnu::cold, gnu::noinline]] static d3d9::Result Refuse(const char* what);

  static Tables s_Tables;

  d3d9::Device* m_pDevice;
  std::atomic<std::uint32_t> m_Refs{0};
};

}  // namespace vq
