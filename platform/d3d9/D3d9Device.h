// The graphics device interface: the adapter enumerator (`Direct3D`), the device, and the
// objects a device makes (surfaces, textures, cube textures, buffers, vertex declarations,
// shaders, swap chains). Every object is reference counted: it is made with one reference,
// AddRef adds one, Release drops one and destroys the object at zero, returning the new count.
// A Get… call that hands out an object adds a reference the caller releases. The device
// keeps what is bound to it (textures, buffers, targets) alive while bound. Objects do not
// keep their device alive: every object is released before the device (the device lets go
// of what is bound to it when it goes).
//
// Calls return a Result; a backend that cannot serve a call returns an error and says why in
// the log once, never a pretended success. Render, sampler and texture-stage states are set by
// their numeric values (D3d9Types.h); values a backend does not act on are kept and read back.
//
// Threads: a device made with create::kMultithreaded may be called from several threads; the
// backend serialises the calls. Objects are not shared between devices.
#pragma once

#include <cstdint>

#include "platform/d3d9/D3d9Types.h"
#include "platform/os/OsRefCounted.h"

namespace vq::d3d9 {

class Device;

// The reference count every object of this layer has.
class Unknown : public os::RefCounted {
 protected:
  Unknown() = default;
};

// Anything a device made.
class Resource : public Unknown {
 public:
  // The device that made the object (no reference added).
  virtual Device* GetDevice() const = 0;
  virtual ResourceType GetType() const = 0;
};

// A two-dimensional image: a texture level, a cube face, a render target, a depth surface, a
// back buffer or a plain offscreen surface.
class Surface : public Resource {
 public:
  ResourceType GetType() const override { return ResourceType::Surface; }
  virtual Result GetDesc(SurfaceDesc* desc) const = 0;
  // Locks the whole surface (rect null) or a rectangle; block formats lock whole 4×4 blocks.
  // A surface is locked at most once at a time.
  virtual Result LockRect(LockedRect* locked, const Rect* rect, std::uint32_t flags) = 0;
  virtual Result UnlockRect() = 0;
};

class BaseTexture : public Resource {
 public:
  virtual std::uint32_t GetLevelCount() const = 0;
};

class Texture : public BaseTexture {
 public:
  ResourceType GetType() const override { return ResourceType::Texture; }
  virtual Result GetLevelDesc(std::uint32_t level, SurfaceDesc* desc) const = 0;
  // The surface of a level, with a reference added.
  virtual Result GetSurfaceLevel(std::uint32_t level, Surface** surface) = 0;
  virtual Result LockRect(std::uint32_t level, LockedRect* locked, const Rect* rect,
                          std::uint32_t flags) = 0;
  virtual Result UnlockRect(std::uint32_t level) = 0;
};

class CubeTexture : public BaseTexture {
 public:
  ResourceType GetType() const override { return ResourceType::CubeTexture; }
  virtual Result GetLevelDesc(std::uint32_t level, SurfaceDesc* desc) const = 0;
  virtual Result GetCubeMapSurface(CubeFace face, std::uint32_t level, Surface** surface) = 0;
  virtual Result LockRect(CubeFace face, std::uint32_t level, LockedRect* locked,
                          const Rect* rect, std::uint32_t flags) = 0;
  virtual Result UnlockRect(CubeFace face, std::uint32_t level) = 0;
};

// Vertex and index buffers. Lock(offset, size, flags): size 0 locks from offset to the end;
// lock::kDiscard gives the buffer's memory afresh (contents undefined), lock::kNoOverwrite
// promises not to touch data a draw already uses, lock::kReadOnly promises no writes.
class VertexBuffer : public Resource {
 public:
  ResourceType GetType() const override { return ResourceType::VertexBuffer; }
  virtual Result GetDesc(BufferDesc* desc) const = 0;
  virtual Result Lock(std::uint32_t offset, std::uint32_t size, void** data,
                      std::uint32_t flags) = 0;
  virtual Result Unlock() = 0;
};

class IndexBuffer : public Resource {
 public:
  ResourceType GetType() const override { return ResourceType::IndexBuffer; }
  virtual Result GetDesc(BufferDesc* desc) const = 0;
  virtual Result Lock(std::uint32_t offset, std::uint32_t size, void** data,
                      std::uint32_t flags) = 0;
  virtual Result Unlock() = 0;
};

class VertexDeclaration : public Unknown {
 public:
  virtual Device* GetDevice() const = 0;
  // Copies the elements including the end marker; count is in/out (elements).
  virtual Result GetDeclaration(VertexElement* elements, std::uint32_t* count) const = 0;
};

// Compiled shader programs: the bytes the effect layer hands over, kept as given.
class VertexShader : public Unknown {
 public:
  virtual Device* GetDevice() const = 0;
};
class PixelShader : public Unknown {
 public:
  virtual Device* GetDevice() const = 0;
};

class SwapChain : public Unknown {
 public:
  virtual Device* GetDevice() const = 0;
  virtual Result Present(const Rect* source, const Rect* dest, void* window) = 0;
  virtual Result GetBackBuffer(std::uint32_t index, Surface** surface) = 0;
  // Copies what is on screen (the last presented frame) into an A8R8G8B8 surface of the
  // same size.
  virtual Result GetFrontBufferData(Surface* destination) = 0;
  virtual Result GetPresentParameters(PresentParameters* parameters) const = 0;
};

class Device : public Unknown {
 public:
  // ---- device and presentation ----
  // kOk, kErrDeviceLost (cannot be reset yet) or kErrDeviceNotReset (Reset now).
  virtual Result TestCooperativeLevel() = 0;
  virtual Result GetDeviceCaps(Caps* caps) const = 0;
  virtual Result GetDisplayMode(std::uint32_t swapChain, DisplayMode* mode) const = 0;
  virtual Result CreateAdditionalSwapChain(PresentParameters* parameters, SwapChain** chain) = 0;
  virtual Result GetSwapChain(std::uint32_t index, SwapChain** chain) = 0;
  // Every default-pool object must be released first; a device that is still lost refuses.
  virtual Result Reset(PresentParameters* parameters) = 0;
  virtual Result Present(const Rect* source, const Rect* dest, void* window) = 0;
  virtual Result GetBackBuffer(std::uint32_t swapChain, std::uint32_t index, Surface** surface) = 0;
  virtual void SetGammaRamp(std::uint32_t swapChain, std::uint32_t flags, const GammaRamp* ramp) = 0;
  virtual void GetGammaRamp(std::uint32_t swapChain, GammaRamp* ramp) const = 0;

  // ---- resources ----
  // levels 0 makes the whole chain down to 1×1.
  virtual Result CreateTexture(std::uint32_t width, std::uint32_t height, std::uint32_t levels,
                               std::uint32_t usage, Format format, Pool pool, Texture** texture) = 0;
  virtual Result CreateCubeTexture(std::uint32_t edge, std::uint32_t levels, std::uint32_t usage,
                                   Format format, Pool pool, CubeTexture** texture) = 0;
  virtual Result CreateVertexBuffer(std::uint32_t size, std::uint32_t usage, std::uint32_t fvf,
                                    Pool pool, VertexBuffer** buffer) = 0;
  virtual Result CreateIndexBuffer(std::uint32_t size, std::uint32_t usage, Format format,
                                   Pool pool, IndexBuffer** buffer) = 0;
  virtual Result CreateRenderTarget(std::uint32_t width, std::uint32_t height, Format format,
                                    MultiSampleType multiSample, std::uint32_t quality,
                                    bool lockable, Surface** surface) = 0;
  virtual Result CreateDepthStencilSurface(std::uint32_t width, std::uint32_t height,
                                           Format format, MultiSampleType multiSample,
                                           std::uint32_t quality, bool discard,
                                           Surface** surface) = 0;
  virtual Result CreateOffscreenPlainSurface(std::uint32_t width, std::uint32_t height,
                                             Format format, Pool pool, Surface** surface) = 0;
  // Copies (and scales) between default-pool surfaces of compatible formats; null rects
  // mean whole surfaces. filter is TextureFilter::None/Point/Linear.
  virtual Result StretchRect(Surface* source, const Rect* sourceRect, Surface* dest,
                             const Rect* destRect, TextureFilter filter) = 0;
  virtual Result ColorFill(Surface* surface, const Rect* rect, std::uint32_t argb) = 0;
  // Copies a render target into a system-memory surface of the same size and format.
  virtual Result GetRenderTargetData(Surface* renderTarget, Surface* destination) = 0;
  virtual Result GetFrontBufferData(std::uint32_t swapChain, Surface* destination) = 0;
  virtual Result CreateVertexDeclaration(const VertexElement* elements,
                                         VertexDeclaration** declaration) = 0;
  virtual Result CreateVertexShader(const std::uint32_t* function, VertexShader** shader) = 0;
  virtual Result CreatePixelShader(const std::uint32_t* function, PixelShader** shader) = 0;

  // ---- targets ----
  virtual Result SetRenderTarget(std::uint32_t index, Surface* surface) = 0;
  virtual Result GetRenderTarget(std::uint32_t index, Surface** surface) = 0;
  virtual Result SetDepthStencilSurface(Surface* surface) = 0;
  virtual Result GetDepthStencilSurface(Surface** surface) = 0;

  // ---- frame ----
  virtual Result BeginScene() = 0;
  virtual Result EndScene() = 0;
  // rects null (count 0) clears the whole viewport; flags are clear::k… bits.
  virtual Result Clear(std::uint32_t count, const Rect* rects, std::uint32_t flags,
                       std::uint32_t argb, float z, std::uint32_t stencil) = 0;
  virtual Result SetViewport(const Viewport* viewport) = 0;
  virtual Result GetViewport(Viewport* viewport) const = 0;
  virtual Result SetScissorRect(const Rect* rect) = 0;
  virtual Result GetScissorRect(Rect* rect) const = 0;

  // ---- states ----
  virtual Result SetTransform(std::uint32_t state, const Matrix* matrix) = 0;
  virtual Result GetTransform(std::uint32_t state, Matrix* matrix) const = 0;
  virtual Result SetMaterial(const Material* material) = 0;
  virtual Result SetLight(std::uint32_t index, const Light* light) = 0;
  virtual Result LightEnable(std::uint32_t index, bool enable) = 0;
  virtual Result SetRenderState(std::uint32_t state, std::uint32_t value) = 0;
  virtual Result GetRenderState(std::uint32_t state, std::uint32_t* value) const = 0;
  virtual Result SetTexture(std::uint32_t stage, BaseTexture* texture) = 0;
  virtual Result GetTexture(std::uint32_t stage, BaseTexture** texture) = 0;
  virtual Result SetTextureStageState(std::uint32_t stage, std::uint32_t type,
                                      std::uint32_t value) = 0;
  virtual Result GetTextureStageState(std::uint32_t stage, std::uint32_t type,
                                      std::uint32_t* value) const = 0;
  virtual Result SetSamplerState(std::uint32_t sampler, std::uint32_t type,
                                 std::uint32_t value) = 0;
  virtual Result GetSamplerState(std::uint32_t sampler, std::uint32_t type,
                                 std::uint32_t* value) const = 0;
  virtual Result SetNPatchMode(float segments) = 0;

  // ---- geometry ----
  virtual Result SetVertexDeclaration(VertexDeclaration* declaration) = 0;
  virtual Result SetFVF(std::uint32_t fvf) = 0;
  virtual Result GetFVF(std::uint32_t* fvf) const = 0;
  virtual Result SetStreamSource(std::uint32_t stream, VertexBuffer* buffer,
                                 std::uint32_t offset, std::uint32_t stride) = 0;
  virtual Result SetIndices(IndexBuffer* buffer) = 0;
  virtual Result DrawPrimitive(PrimitiveType type, std::uint32_t startVertex,
                               std::uint32_t primitiveCount) = 0;
  virtual Result DrawIndexedPrimitive(PrimitiveType type, std::int32_t baseVertex,
                                      std::uint32_t minIndex, std::uint32_t numVertices,
                                      std::uint32_t startIndex, std::uint32_t primitiveCount) = 0;
  // Draws from caller memory; stream 0 and the index buffer are unset afterwards.
  virtual Result DrawPrimitiveUP(PrimitiveType type, std::uint32_t primitiveCount,
                                 const void* vertices, std::uint32_t stride) = 0;
  virtual Result DrawIndexedPrimitiveUP(PrimitiveType type, std::uint32_t minIndex,
                                        std::uint32_t numVertices, std::uint32_t primitiveCount,
                                        const void* indices, Format indexFormat,
                                        const void* vertices, std::uint32_t stride) = 0;

  // ---- programs and their constants ----
  virtual Result SetVertexShader(VertexShader* shader) = 0;
  virtual Result SetPixelShader(PixelShader* shader) = 0;
  virtual Result SetVertexShaderConstantF(std::uint32_t start, const float* data,
                                          std::uint32_t count4) = 0;
  virtual Result SetVertexShaderConstantI(std::uint32_t start, const std::int32_t* data,
                                          std::uint32_t count4) = 0;
  virtual Result SetVertexShaderConstantB(std::uint32_t start, const std::int32_t* data,
                                          std::uint32_t count) = 0;
  virtual Result SetPixelShaderConstantF(std::uint32_t start, const float* data,
                                         std::uint32_t count4) = 0;
  virtual Result SetPixelShaderConstantI(std::uint32_t start, const std::int32_t* data,
                                         std::uint32_t count4) = 0;
  virtual Result SetPixelShaderConstantB(std::uint32_t start, const std::int32_t* data,
                                         std::uint32_t count) = 0;
  virtual Result GetVertexShaderConstantF(std::uint32_t start, float* data,
                                          std::uint32_t count4) const = 0;
  virtual Result GetPixelShaderConstantF(std::uint32_t start, float* data,
                                         std::uint32_t count4) const = 0;
};

// The adapter enumerator: adapters, their modes, format and multisample support, caps, and
// the device factory of one backend.
class Direct3D : public Unknown {
 public:
  virtual std::uint32_t GetAdapterCount() const = 0;
  virtual Result GetAdapterIdentifier(std::uint32_t adapter, std::uint32_t flags,
                                      AdapterIdentifier* identifier) const = 0;
  virtual std::uint32_t GetAdapterModeCount(std::uint32_t adapter, Format format) const = 0;
  virtual Result EnumAdapterModes(std::uint32_t adapter, Format format, std::uint32_t index,
                                  DisplayMode* mode) const = 0;
  virtual Result GetAdapterDisplayMode(std::uint32_t adapter, DisplayMode* mode) const = 0;
  virtual MonitorHandle GetAdapterMonitor(std::uint32_t adapter) const = 0;
  // kOk when a resource of `type` and `usage` can be made in `checkFormat` on a display of
  // `adapterFormat`; kErrNotAvailable otherwise.
  virtual Result CheckDeviceFormat(std::uint32_t adapter, DeviceType deviceType,
                                   Format adapterFormat, std::uint32_t usage, ResourceType type,
                                   Format checkFormat) const = 0;
  virtual Result CheckDeviceMultiSampleType(std::uint32_t adapter, DeviceType deviceType,
                                            Format surfaceFormat, bool windowed,
                                            MultiSampleType type,
                                            std::uint32_t* qualityLevels) const = 0;
  virtual Result CheckDepthStencilMatch(std::uint32_t adapter, DeviceType deviceType,
                                        Format adapterFormat, Format renderTargetFormat,
                                        Format depthStencilFormat) const = 0;
  virtual Result GetDeviceCaps(std::uint32_t adapter, DeviceType deviceType, Caps* caps) const = 0;
  // window: the vq::window::Window* the device presents to, or null for an offscreen device.
  virtual Result CreateDevice(std::uint32_t adapter, DeviceType deviceType, void* window,
                              std::uint32_t behaviour, PresentParameters* parameters,
                              Device** device) = 0;
};

}  // namespace vq::d3d9
