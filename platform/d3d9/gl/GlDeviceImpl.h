// The GL device class (see GlDevice.h); internal to the backend.
//
// Threads: every call takes the device's recursive lock and then makes the calling thread's
// own context current (made on the thread's first call, sharing objects with the device's
// other contexts). Contexts never move between threads, so no thread waits for another to
// release one. While more than one thread has a context, each call ends with glFinish, so
// what one thread's context did is complete before another thread's context goes on; a
// thread's context is dropped when the thread ends, and a lone thread runs without waits.
// Work a thread queued while it was the only one is complete at its next Present (which
// always flushes) or its next call once another thread has a context. Per-context GL
// objects (framebuffer, vertex array, stream buffer, samplers) and the cache of applied GL
// state live in the context's record.
#pragma once

#include <epoxy/gl.h>

#include <array>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/d3d9/D3d9Memory.h"
#include "platform/d3d9/D3d9Programs.h"
#include "platform/d3d9/D3d9State.h"
#include "platform/d3d9/D3d9StateDevice.h"
#include "platform/d3d9/gl/GlContext.h"
#include "platform/d3d9/gl/GlDevice.h"
#include "platform/d3d9/gl/GlFormats.h"
#include "platform/d3d9/gl/GlPrograms.h"

namespace vq::d3d9::gl {

constexpr std::uint32_t kUnknownName = 0xFFFFFFFFu;  // cache value that matches no GL object
constexpr GLuint kScratchUnit = 15;                  // texture unit for uploads and set-up

// Groups of render states that are applied together.
enum StateGroup : std::uint32_t {
  kGroupNone = 0,  // accepted; nothing to do in GL
  kGroupBlend = 1u << 0,
  kGroupDepth = 1u << 1,
  kGroupRaster = 1u << 2,
  kGroupStencil = 1u << 3,
  kGroupColorMask = 1u << 4,
  kGroupProgram = 1u << 5,  // changes the generated program or its uniforms
  kGroupViewport = 1u << 6,
  kGroupAll = 0x7F,
};

// The GL values applied in one context, compared before every GL call.
struct AppliedState {
  GLuint program = kUnknownName;
  GLuint drawFramebufferColor = kUnknownName, drawFramebufferDepth = kUnknownName;
  GLenum colorTarget = 0, depthTarget = 0;
  GLint colorLevel = -1, depthLevel = -1;
  std::array<GLuint, 16> textures{};
  std::array<GLenum, 16> textureTargets{};
  GLuint activeUnit = kUnknownName;
  GLuint arrayBuffer = kUnknownName;
  std::array<std::array<GLint, 8>, 16> samplerParams{};  // wrap s, t, r, min, mag, max aniso, min lod, bias bits
  std::array<bool, 16> samplerKnown{};
  std::uint64_t layoutKey[8] = {};
  bool layoutKnown = false;
  std::uint32_t dirty = kGroupAll;
  GLint viewport[4] = {-1, -1, -1, -1};
  float depthRange[2] = {-1, -1};
};

struct ContextRecord {
  void* context = nullptr;
  GLuint vao = 0, framebuffer = 0, readFramebuffer = 0, streamBuffer = 0;
  GLuint samplers[16] = {};
  std::uint32_t streamSize = 0, streamOffset = 0;
  AppliedState applied;
};

// A vertex attribute of the current layout.
struct AttributeBinding {
  GLuint location = 0;
  GLint size = 0;
  GLenum type = GL_FLOAT;
  GLboolean normalized = GL_FALSE;
  std::uint32_t stream = 0;
  std::uint32_t offset = 0;
};

class GlDevice;

class GlDirect3DImpl;

class GlDevice final : public StateDevice, public MemoryObserver, public ProgramHost {
 public:
  GlDevice(std::unique_ptr<GlPlatform> platform, const Caps& caps, bool s3tc);
  ~GlDevice() override;
  // Makes the first context, the back buffer and the swap chain; false with the reason.
  bool Open(const PresentParameters& pp, std::string* error);

  // ---- Device ----
  Result TestCooperativeLevel() override { return kOk; }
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
  Result DrawPrimitive(PrimitiveType type, std::uint32_t startVertex,
                       std::uint32_t primitiveCount) override;
  Result DrawIndexedPrimitive(PrimitiveType type, std::int32_t baseVertex, std::uint32_t minIndex,
                              std::uint32_t numVertices, std::uint32_t startIndex,
                              std::uint32_t primitiveCount) override;
  Result DrawPrimitiveUP(PrimitiveType type, std::uint32_t primitiveCount, const void* vertices,
                         std::uint32_t stride) override;
  Result DrawIndexedPrimitiveUP(PrimitiveType type, std::uint32_t minIndex,
                                std::uint32_t numVertices, std::uint32_t primitiveCount,
                                const void* indices, Format indexFormat, const void* vertices,
                                std::uint32_t stride) override;

  // ---- state hooks ----
  void OnRenderStateChanged(std::uint32_t state) override;
  void OnSamplerStateSet(std::uint32_t type) override;
  void OnStageStateSet(std::uint32_t type) override;
  void OnTransformSet(std::uint32_t state) override;
  void OnViewportChanged() override;
  void OnScissorChanged() override;
  void OnExtraRenderTarget() override;
  void OnLightSet() override;
  void OnNPatchMode(float segments) override;

  // ---- ProgramHost (GlEffectPrograms.cpp) ----
  std::uint32_t CreateProgram(const std::string& vertexSource, const std::string& pixelSource,
                              std::string* log) override;
  void DestroyProgram(std::uint32_t program) override;
  std::int32_t GetUniformLocation(std::uint32_t program, const char* name) override;
  Result UseProgram(std::uint32_t program) override;
  Result SetUniforms(std::uint32_t program, const UniformWrite* writes, std::uint32_t count) override;

  // ---- MemoryObserver ----
  void OnSurfaceLock(MemorySurface& surface, const Rect& rect, std::uint32_t flags) override;
  void OnSurfaceUnlock(MemorySurface& surface, const Rect& rect) override;
  void OnBufferUnlock(MemoryBuffer& buffer, std::uint32_t offset, std::uint32_t size,
                      std::uint32_t flags) override;
  void OnDestroy(Resource& resource) override;

  // The number of generated programs made so far (for tests).
  std::size_t ProgramCount() const;
  // The calling thread ends: its context, if it has one, goes.
  void ThreadEnding();
  // Presents a swap chain's back buffer (the implicit chain's or an additional one's).
  // Copies a back buffer into its front surface and, for the device's own chain or a chain made
  // for the device's window, into the window.
  // A chain that reaches the window presents with its own swap interval (present::kInterval…).
  Result PresentSurface(MemorySurface* back, MemorySurface* front, bool toWindow, std::uint32_t interval);
  GlSwapInterval SwapInterval() const;
  // True when an additional swap chain made with this window presents into the device's window
  // (its window, or none, is the device's: the device has one window to draw into).
  bool IsDeviceWindow(void* window) const { return window == nullptr || window == m_pp.deviceWindow; }

  // The scope of one call: the device lock and the calling thread's current context.
  class Scope {
   public:
    explicit Scope(const GlDevice* device);
    ~Scope();
    ContextRecord& Context() { return *m_record; }
    bool Ok() const { return m_record != nullptr; }

   private:
    GlDevice* m_device;
    ContextRecord* m_record = nullptr;
  };

 private:
  friend class Scope;
  ContextRecord* EnterContext();
  void LeaveContext();
  void InitContext(ContextRecord& record);
  void ReleaseContextObjects(ContextRecord& record);

  // Objects.
  GLuint MakeTextureObject(GLenum target, std::uint32_t width, std::uint32_t height,
                           std::uint32_t levels, const GlFormat& format, ContextRecord& ctx);
  void BindScratch(ContextRecord& ctx, GLenum target, GLuint name);
  void BindArrayBuffer(ContextRecord& ctx, GLuint name);
  Result MakeSurface(std::uint32_t width, std::uint32_t height, Format format, std::uint32_t usage,
                     Pool pool, MultiSampleType ms, Surface** surface, bool counted);
  // The GL texture, target and level behind a surface.
  struct SurfaceTarget {
    GLuint texture = 0;
    GLenum target = GL_TEXTURE_2D;
    GLint level = 0;
  };
  SurfaceTarget TargetOf(const MemorySurface& surface) const;
  void UploadSurface(ContextRecord& ctx, MemorySurface& surface, const Rect& rect);
  void ReadBackSurface(ContextRecord& ctx, MemorySurface& surface, std::uint8_t* into,
                       std::uint32_t pitch);
  void AttachForReading(ContextRecord& ctx, const MemorySurface& surface);
  void MarkDrawnInto(MemorySurface* surface);
  void ForgetName(GLuint name);
  void ApplyPresentParameters(const PresentParameters& pp);
  // Asks the window's driver for the swap interval of `interval` when it differs from what
  // was asked last; a refusal is said once in the log.
  void ApplySwapInterval(std::uint32_t interval);
  void ReleaseBackBuffer();

  // Drawing (GlDraw.cpp).
  bool BindDrawFramebuffer(ContextRecord& ctx);
  Result PrepareDraw(ContextRecord& ctx, const std::uint8_t* upVertices, std::uint32_t upStride,
                     std::uint32_t upBytes, std::uint32_t* upBase);
  void ApplyRenderStates(ContextRecord& ctx);
  void ApplyTextures(ContextRecord& ctx, const ProgramKey& key);
  bool ApplyProgram(ContextRecord& ctx, const ProgramKey& key);
  // Binds the bound effect program and the textures of samplers 0 to 7 (GlEffectPrograms.cpp).
  bool ApplyEffectProgram(ContextRecord& ctx);
  bool ApplyLayout(ContextRecord& ctx, std::uint32_t upBuffer, std::uint32_t upBase,
                   std::uint32_t upStride);
  ProgramKey MakeProgramKey() const;
  void BuildLayout(std::vector<AttributeBinding>* layout) const;
  std::uint32_t StreamWrite(ContextRecord& ctx, const void* data, std::uint32_t bytes);
  void StreamReserve(ContextRecord& ctx, std::uint32_t bytes);
  void WarnOnce(const std::string& what) const;
  void MarkDirty(std::uint32_t groups);

  std::shared_ptr<GlDevice*> m_self;  // read by ending threads; null once the device goes
  mutable int m_depth = 0;
  mutable ContextRecord* m_current = nullptr;
  std::map<std::thread::id, std::unique_ptr<ContextRecord>> m_contexts;
  std::unique_ptr<GlPlatform> m_platform;
  Caps m_caps;
  bool m_s3tc;
  std::uint32_t m_liveDefaultPoolCount = 0;
  MemoryOwner m_owner;
  MemorySurface* m_back = nullptr;   // the implicit chain's back buffer (one reference)
  MemorySurface* m_front = nullptr;  // what was presented last
  GlSwapInterval m_swap;             // what was asked of the window's driver last
  bool m_canWait = false;            // the window's driver takes swap interval 1
  Ref<Surface> m_autoDepth;
  ProgramCache m_programs;
  GammaRamp m_gamma{};
  std::uint64_t m_uniformGeneration = 1;
  std::map<GLuint, std::uint64_t> m_programGeneration;
  mutable std::set<std::string> m_warned;
  // Programs made through the ProgramHost: id → GL program and its pixel-offset uniform.
  struct EffectProgram {
    GLuint name = 0;
    GLint pixelOffset = -1;
  };
  std::map<std::uint32_t, EffectProgram> m_effectPrograms;
  std::uint32_t m_nextEffectProgram = 1;
  std::uint32_t m_effectProgram = 0;  // bound for draws; 0 = fixed function
};

}  // namespace vq::d3d9::gl
