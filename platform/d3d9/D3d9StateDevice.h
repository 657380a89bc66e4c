// What every backend's device does alike: it keeps the state of D3d9State.h behind one
// recursive lock and answers the calls that set and read it (states, transforms, bound
// objects, targets, viewport, scissor, program constants, scenes). A backend makes and draws;
// it hears of state changes that matter to it through the On… hooks, called with the lock
// held after the new value is stored.
#pragma once

#include <mutex>

#include "platform/d3d9/D3d9Memory.h"
#include "platform/d3d9/D3d9State.h"

namespace vq::d3d9 {

class StateDevice : public Device {
 public:
  Result GetSwapChain(std::uint32_t index, SwapChain** chain) override;
  Result GetBackBuffer(std::uint32_t swapChain, std::uint32_t index, Surface** surface) override;
  Result CreateVertexDeclaration(const VertexElement* elements, VertexDeclaration** declaration) override;

  Result SetRenderTarget(std::uint32_t index, Surface* surface) override;
  Result GetRenderTarget(std::uint32_t index, Surface** surface) override;
  Result SetDepthStencilSurface(Surface* surface) override;
  Result GetDepthStencilSurface(Surface** surface) override;

  Result BeginScene() override;
  Result EndScene() override;
  Result SetViewport(const Viewport* viewport) override;
  Result GetViewport(Viewport* viewport) const override;
  Result SetScissorRect(const Rect* rect) override;
  Result GetScissorRect(Rect* rect) const override;

  Result SetTransform(std::uint32_t state, const Matrix* matrix) override;
  Result GetTransform(std::uint32_t state, Matrix* matrix) const override;
  Result SetMaterial(const Material* material) override;
  Result SetLight(std::uint32_t index, const Light* light) override;
  Result LightEnable(std::uint32_t index, bool enable) override;
  Result SetRenderState(std::uint32_t state, std::uint32_t value) override;
  Result GetRenderState(std::uint32_t state, std::uint32_t* value) const override;
  Result SetTexture(std::uint32_t stage, BaseTexture* texture) override;
  Result GetTexture(std::uint32_t stage, BaseTexture** texture) override;
  Result SetTextureStageState(std::uint32_t stage, std::uint32_t type, std::uint32_t value) override;
  Result GetTextureStageState(std::uint32_t stage, std::uint32_t type, std::uint32_t* value) const override;
  Result SetSamplerState(std::uint32_t sampler, std::uint32_t type, std::uint32_t value) override;
  Result GetSamplerState(std::uint32_t sampler, std::uint32_t type, std::uint32_t* value) const override;
  Result SetNPatchMode(float segments) override;

  Result SetVertexDeclaration(VertexDeclaration* declaration) override;
  Result SetFVF(std::uint32_t fvf) override;
  Result GetFVF(std::uint32_t* fvf) const override;
  Result SetStreamSource(std::uint32_t stream, VertexBuffer* buffer, std::uint32_t offset,
                         std::uint32_t stride) override;
  Result SetIndices(IndexBuffer* buffer) override;

  Result SetVertexShader(VertexShader* shader) override;
  Result SetPixelShader(PixelShader* shader) override;
  Result SetVertexShaderConstantF(std::uint32_t start, const float* data, std::uint32_t count4) override;
  Result SetVertexShaderConstantI(std::uint32_t start, const std::int32_t* data, std::uint32_t count4) override;
  Result SetVertexShaderConstantB(std::uint32_t start, const std::int32_t* data, std::uint32_t count) override;
  Result SetPixelShaderConstantF(std::uint32_t start, const float* data, std::uint32_t count4) override;
  Result SetPixelShaderConstantI(std::uint32_t start, const std::int32_t* data, std::uint32_t count4) override;
  Result SetPixelShaderConstantB(std::uint32_t start, const std::int32_t* data, std::uint32_t count) override;
  Result GetVertexShaderConstantF(std::uint32_t start, float* data, std::uint32_t count4) const override;
  Result GetPixelShaderConstantF(std::uint32_t start, float* data, std::uint32_t count4) const override;

 protected:
  // A surface of this device (its objects are memory objects), or null.
  MemorySurface* Mine(Surface* surface) const;
  // The parameters of an additional swap chain: what the caller left 0 comes from the device's.
  PresentParameters ChainParameters(const PresentParameters& given) const;
  // The first step of a reset: the device lets go of what it holds (states to defaults, nothing
  // bound, no scene); true when no object of the default pool is left alive, which a reset
  // needs.
  bool LetGoForReset();
  std::uint32_t LiveDefaultPoolObjects() const;

  virtual void OnRenderStateChanged(std::uint32_t /*state*/) {}
  virtual void OnSamplerStateSet(std::uint32_t /*type*/) {}
  virtual void OnStageStateSet(std::uint32_t /*type*/) {}
  virtual void OnTransformSet(std::uint32_t /*state*/) {}
  virtual void OnViewportChanged() {}
  virtual void OnScissorChanged() {}
  virtual void OnExtraRenderTarget() {}
  virtual void OnLightSet() {}
  virtual void OnNPatchMode(float /*segments*/) {}

  mutable std::recursive_mutex m_lock;  // every call; devices are made for several threads
  DeviceState m_state;
  bool m_inScene = false;
  PresentParameters m_pp;        // as the device was made or last reset, zeros filled in
  SwapChain* m_chain = nullptr;  // the implicit swap chain, owned by the backend
  // The count of live default-pool objects (the backend's or its script's) and its lock.
  mutable std::mutex m_counterLock;
  std::uint32_t* m_liveDefaultPool = nullptr;
};

}  // namespace vq::d3d9
