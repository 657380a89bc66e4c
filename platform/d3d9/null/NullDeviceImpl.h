// The null device class (see NullDevice.h); internal to the backend.
#pragma once

#include <memory>
#include <mutex>

#include "platform/d3d9/D3d9Memory.h"
#include "platform/d3d9/D3d9State.h"
#include "platform/d3d9/D3d9StateDevice.h"
#include "platform/d3d9/null/NullDevice.h"

namespace vq::d3d9 {

// Stands in for a Direct3D 9 device using memory and a script: StateDevice is the base, and this
// class overrides the calls that concern presentation, resources, copies and draws. The enumerator
// builds it with its own script, so both objects answer from one set of settings and a test that
// keeps the script can change an answer between two calls. Private helpers sit behind the public
// calls, for support checks, for surfaces and for draws. A frame is presented either through
// Present or by a swap chain that calls PresentChain.
class NullDevice final : public StateDevice {
 public:
  // A constructor has no result to return, so the enumerator tests the scripted creation result
  // and the automatic depth format before it comes here.
  NullDevice(std::shared_ptr<NullScript> script, const PresentParameters& pp, void* window);
  ~NullDevice() override;

  Result TestCooperativeLevel() override;
  Result GetDeviceCaps(Caps* caps) const override;
  Result GetDisplayMode(std::uint32_t swapChain, DisplayMode* mode) const override;
  Result CreateAdditionalSwapChain(PresentParameters* parameters, SwapChain** chain) override;
  Result Reset(PresentParameters* parameters) override;
  Result Present(const Rect* source, const Rect* dest, void* window) override;
  void SetGammaRamp(std::uint32_t swapChain, std::uint32_t flags, const GammaRamp* ramp) override;
  void GetGammaRamp(std::uint32_t swapChain, GammaRamp* ramp) const override;

  Result CreateTexture(std::uint32_t width, std::uint32_t height, std::uint32_t levels,
                       std::uint32_t usage, Format format, Pool pool, Texture** texture) override;
  Result CreateCubeTexture(std::uint32_t edge, std::uint32_t levels, std::uint32_t usage,
                           Format format, Pool pool, CubeTexture** texture) override;
  Result CreateVertexBuffer(std::uint32_t size, std::uint32_t usage, std::uint32_t fvf, Pool pool,
                            VertexBuffer** buffer) override;
  Result CreateIndexBuffer(std::uint32_t size, std::uint32_t usage, Format format, Pool pool,
                           IndexBuffer** buffer) override;
  Result CreateRenderTarget(std::uint32_t width, std::uint32_t height, Format format,
                            MultiSampleType multiSample, std::uint32_t quality, bool lockable,
                            Surface** surface) override;
  Result CreateDepthStencilSurface(std::uint32_t width, std::uint32_t height, Format format,
                                   MultiSampleType multiSample, std::uint32_t quality,
                                   bool discard, Surface** surface) override;
  Result CreateOffscreenPlainSurface(std::uint32_t width, std::uint32_t height, Format format,
                                     Pool pool, Surface** surface) override;
  Result StretchRect(Surface* source, const Rect* sourceRect, Surface* dest, const Rect* destRect,
                     TextureFilter filter) override;
  Result ColorFill(Surface* surface, const Rect* rect, std::uint32_t argb) override;
  Result GetRenderTargetData(Surface* renderTarget, Surface* destination) override;
  Result GetFrontBufferData(std::uint32_t swapChain, Surface* destination) override;
  Result CreateVertexShader(const std::uint32_t* function, VertexShader** shader) override;
  Result CreatePixelShader(const std::uint32_t* function, PixelShader** shader) override;


  Result Clear(std::uint32_t count, const Rect* rects, std::uint32_t flags, std::uint32_t argb,
               float z, std::uint32_t stencil) override;


  // Counts are in primitives, not vertices: two triangles of a list use six vertices, two of a
  // strip use four.
  Result DrawPrimitive(PrimitiveType type, std::uint32_t startVertex,
                       std::uint32_t primitiveCount) override;
  // baseVertex is signed because it is added to the indices read: index 5 with base -2 fetches
  // vertex 3.
  Result DrawIndexedPrimitive(PrimitiveType type, std::int32_t baseVertex, std::uint32_t minIndex,
                              std::uint32_t numVertices, std::uint32_t startIndex,
                              std::uint32_t primitiveCount) override;
  Result DrawPrimitiveUP(PrimitiveType type, std::uint32_t primitiveCount, const void* vertices,
                         std::uint32_t stride) override;
  // The indices arrive as an untyped pointer, so indexFormat has to say whether they are 16 or 32
  // bits wide.
  Result DrawIndexedPrimitiveUP(PrimitiveType type, std::uint32_t minIndex,
                                std::uint32_t numVertices, std::uint32_t primitiveCount,
                                const void* indices, Format indexFormat, const void* vertices,
                                std::uint32_t stride) override;


  // A swap chain of this device presents through here.
  Result PresentChain(SwapChain& chain);

 private:
  void ApplyPresentParameters(const PresentParameters& pp);
  SwapChain* MakeChain(const PresentParameters& pp, bool counted);
  bool CanMake(std::uint32_t usage, ResourceType type, Format format, Pool pool) const;
  Result MakeSurface(std::uint32_t width, std::uint32_t height, Format format, std::uint32_t usage,
                     Pool pool, MultiSampleType ms, std::uint32_t quality, Surface** surface);
  Result CheckDraw(std::uint32_t primitiveCount) const;

  // Shared ownership keeps the script alive when the enumerator is released before the device.
  std::shared_ptr<NullScript> m_script;
  // CreateDevice passes on whatever window it was given, null included.
  void* m_window;
  MemoryOwner m_owner;
  // Declared after m_owner, so it is destroyed before it: members go in reverse order, and the
  // owner and the script still exist while this reference is dropped.
  Ref<Surface> m_autoDepth;
};

}  // namespace vq::d3d9
