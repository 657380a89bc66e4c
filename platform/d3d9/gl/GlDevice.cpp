// The GL device: contexts per thread, objects and their GL storage, uploads and read-backs,
// clears, copies and presentation. Drawing and state translation are in GlDraw.cpp.
#include "platform/d3d9/gl/GlDeviceImpl.h"

#include <cstdio>
#include <cstring>

#include "platform/d3d9/D3d9Formats.h"

namespace vq::d3d9::gl {

namespace {

// A back and a front surface with the parameters they were made from; presenting is handed to the
// device. With `counted` set the chain owns one reference to each surface and counts as one live
// default-pool object. Without it, as for the device's own chain, the device keeps and releases
// the surfaces itself.
class GlSwapChain final : public SwapChain {
 public:
  GlSwapChain(GlDevice* device, const PresentParameters& pp, MemorySurface* back, MemorySurface* front,
              bool counted, std::mutex* counterLock, std::uint32_t* live)
      : m_device(device), m_pp(pp), m_back(back), m_front(front), m_counted(counted),
        m_counterLock(counterLock), m_live(live) {
    if (m_counted) Count(+1);
  }
  ~GlSwapChain() override {
    if (m_counted) {
      m_back->Release();
      m_front->Release();
      Count(-1);
    }
  }
  Device* GetDevice() const override { return m_device; }
  // The rectangles and the window override are ignored. The back buffer is copied to the front
  // surface in every case, but reaches the window only when this chain's window is the device's.
  Result Present(const Rect*, const Rect*, void*) override {
    return m_device->PresentSurface(m_back, m_front, m_device->IsDeviceWindow(m_pp.deviceWindow),
                                    m_pp.presentationInterval);
  }
  Result GetBackBuffer(std::uint32_t index, Surface** surface) override {
    if (!surface || index != 0) return kErrInvalidCall;
    // The caller gets a reference of its own and must release it.
    m_back->AddRef();
    *surface = m_back;
    return kOk;
  }
  // Goes straight to GetRenderTargetData, so the destination must be in system memory with the
  // same size and format; the device's GetFrontBufferData differs in accepting A8R8G8B8 for an
  // X8R8G8B8 front.
  Result GetFrontBufferData(Surface* destination) override {
    return m_device->GetRenderTargetData(m_front, destination);
  }
  Result GetPresentParameters(PresentParameters* parameters) const override {
    if (!parameters) return kErrInvalidCall;
    *parameters = m_pp;
    return kOk;
  }

 private:
  // The counter is the one the device hands to its resources through m_owner, so it is changed
  // under the same lock as theirs.
  void Count(int delta) {
    std::lock_guard<std::mutex> guard(*m_counterLock);
    *m_live += delta;
  }
  GlDevice* m_device;
  PresentParameters m_pp;
  MemorySurface* m_back;
  MemorySurface* m_front;
  bool m_counted;
  std::mutex* m_counterLock;
  std::uint32_t* m_live;
};

// Threads that made a context for a device hear of the device here, so that a thread
// ending takes its context with it. The registry lock is taken before any device lock.
std::mutex g_threadRegistryLock;

// One per thread, listing the devices the thread has made a context for. Each entry is a weak
// pointer to a cell that holds the device's address. The device sets its cell to null under the
// registry lock as it is destroyed, so holding that lock here keeps a device found in its cell
// alive until ThreadEnding returns.
struct ThreadContexts {
  std::vector<std::weak_ptr<GlDevice*>> devices;
  ~ThreadContexts() {
    std::lock_guard<std::mutex> guard(g_threadRegistryLock);
    for (auto& weak : devices)
      if (auto cell = weak.lock())
        if (*cell) (*cell)->ThreadEnding();
  }
};
thread_local ThreadContexts t_threadContexts;

}  // namespace

// Runs on the ending thread with the registry lock held, then takes the device lock. GL objects
// can be deleted only with the context current; if it cannot be made current, that step is left
// out and the context is still destroyed.
void GlDevice::ThreadEnding() {
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  auto it = m_contexts.find(std::this_thread::get_id());
  if (it == m_contexts.end()) return;
  ContextRecord& record = *it->second;
  if (m_platform->MakeCurrent(record.context)) {
    glFinish();
    ReleaseContextObjects(record);
  }
  m_platform->DestroyContext(record.context);
  // LeaveContext looks at m_current, so it must not keep pointing at a record that is about to be
  // erased.
  if (m_current == &record) m_current = nullptr;
  // The system may give a later thread the same id; with the record gone, that thread makes a
  // fresh context instead of finding a destroyed one.
  m_contexts.erase(it);
}

// ---- contexts ------------------------------------------------------------------------------
GlDevice::Scope::Scope(const GlDevice* device) : m_device(const_cast<GlDevice*>(device)) {
  m_device->m_lock.lock();
  m_record = m_device->EnterContext();
}

// The context is left while the lock is still held, so a glFinish there ends before another thread
// can enter. This also runs after a failed entry, which is why EnterContext raises the depth
// before anything can go wrong.
GlDevice::Scope::~Scope() {
  m_device->LeaveContext();
  m_device->m_lock.unlock();
}

// Finds or makes the calling thread's context, makes it current and returns its record, or null on
// failure. The caller must hold m_lock, which guards the map, the depth and m_current.
ContextRecord* GlDevice::EnterContext() {
  ++m_depth;
  auto it = m_contexts.find(std::this_thread::get_id());
  ContextRecord* record = nullptr;
  if (it == m_contexts.end()) {
    std::string error;
    void* context = m_platform->CreateContext(&error);
    if (!context) {
      WarnOnce("no GL context for a new thread: " + error);
      return nullptr;
    }
    auto made = std::make_unique<ContextRecord>();
    made->context = context;
    record = made.get();
    m_contexts[std::this_thread::get_id()] = std::move(made);
    if (!m_platform->MakeCurrent(context)) return nullptr;
    InitContext(*record);
    t_threadContexts.devices.push_back(m_self);  // this thread's own list: no lock needed
  } else {
    record = it->second.get();
    if (!m_platform->MakeCurrent(record->context)) return nullptr;
  }
  m_current = record;
  return record;
}

void GlDevice::LeaveContext() {
  // Objects are shared between contexts, but commands queued in one are not ordered against those
  // of another, so the outermost leave waits for them to finish. Nested scopes do not wait: Reset
  // enters at depth 1, MakeSurface inside it at depth 2, and only the drop from 1 to 0 counts.
  // With a single context there is no one to wait for.
  if (--m_depth == 0 && m_contexts.size() > 1 && m_current) glFinish();
}

// Sets up a new context, which must already be current. The state set here is what other methods
// rely on without setting it again, and `applied` is filled in to match, since later binds are
// skipped when it says they are already in place.
void GlDevice::InitContext(ContextRecord& c) {
  glGenVertexArrays(1, &c.vao);
  glBindVertexArray(c.vao);
  glGenFramebuffers(1, &c.framebuffer);
  glGenFramebuffers(1, &c.readFramebuffer);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, c.framebuffer);  // draws always go to this one
  glGenBuffers(1, &c.streamBuffer);
  // 1 << 20 is 1,048,576 bytes; the null data pointer only reserves the store.
  c.streamSize = 1u << 20;
  glBindBuffer(GL_ARRAY_BUFFER, c.streamBuffer);
  glBufferData(GL_ARRAY_BUFFER, c.streamSize, nullptr, GL_STREAM_DRAW);
  c.applied.arrayBuffer = c.streamBuffer;
  glGenSamplers(16, c.samplers);
  // A sampler object overrides the texture's own filter and wrap settings on its unit, so textures
  // need none of their own for drawing.
  for (GLuint unit = 0; unit < 16; ++unit) glBindSampler(unit, c.samplers[unit]);
  // Rows may start at any byte. With GL's default of 4, a tightly packed row of 3 two-byte pixels
  // (6 bytes) would be read as 8.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glEnable(GL_SCISSOR_TEST);  // scissoring is always on; the rectangle follows the device
  if (epoxy_has_gl_extension("GL_ARB_seamless_cube_map") || epoxy_gl_version() >= 32)
    glEnable(GL_TEXTURE_CUBE_MAP_SEAMLESS);
  c.applied.textures.fill(0);
  c.applied.textureTargets.fill(GL_TEXTURE_2D);
}

// The context of `c` must be current: vertex arrays and framebuffers belong to one context, and
// their names mean nothing in another. The buffer and the samplers are shared objects, which would
// outlive the context if they were not deleted here.
void GlDevice::ReleaseContextObjects(ContextRecord& c) {
  glDeleteVertexArrays(1, &c.vao);
  glDeleteFramebuffers(1, &c.framebuffer);
  glDeleteFramebuffers(1, &c.readFramebuffer);
  glDeleteBuffers(1, &c.streamBuffer);
  glDeleteSamplers(16, c.samplers);
}

// The set of past messages decides, so the same text is printed once per device while a different
// text gets its own line. Callers hold m_lock, which guards the set.
void GlDevice::WarnOnce(const std::string& what) const {
  if (m_warned.insert(what).second) std::fprintf(stderr, "GL device: %s\n", what.c_str());
}

// Each thread's context has its own GL state, so a change to the device state has to be marked in
// all of them, not just the current one.
void GlDevice::MarkDirty(std::uint32_t groups) {
  for (auto& [thread, record] : m_contexts) record->applied.dirty |= groups;
}

// ---- construction --------------------------------------------------------------------------
GlDevice::GlDevice(std::unique_ptr<GlPlatform> platform, const Caps& caps, bool s3tc)
    : m_platform(std::move(platform)), m_caps(caps), m_s3tc(s3tc) {
  // The cell that ThreadContexts entries watch. It holds a plain address and owns nothing, so it
  // does not keep the device alive.
  m_self = std::make_shared<GlDevice*>(this);
  m_owner.device = this;
  m_owner.observer = this;
  m_liveDefaultPool = &m_liveDefaultPoolCount;
  m_owner.liveDefaultPool = m_liveDefaultPool;
  m_owner.counterLock = &m_counterLock;
  // Identity ramp over the full 16-bit range: 257 is 65535 / 255, so 0 stays 0, 128 becomes 32896
  // and 255 becomes 65535.
  for (int i = 0; i < 256; ++i) m_gamma.red[i] = m_gamma.green[i] = m_gamma.blue[i] = std::uint16_t(i * 257);
}

bool GlDevice::Open(const PresentParameters& pp, std::string* error) {
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  Scope scope(this);
  if (!scope.Ok()) {
    *error = "no GL context";
    return false;
  }
  // Whether presenting can wait for the refresh at all: the caps say so.
  m_canWait = m_platform->HasWindow() && m_platform->SetSwapInterval(1);
  // The probe has already set the interval to 1, so this is recorded and ApplySwapInterval does
  // not ask the driver for it again.
  if (m_canWait) m_swap = {1, true};
  ApplyPresentParameters(pp);
  return true;
}

// The order matters. The cell is cleared first, so an ending thread no longer calls in; GL objects
// are released next, while a context is current; the contexts go last. The registry lock is
// dropped before the device lock is taken, and neither is held while waiting for the other.
GlDevice::~GlDevice() {
  {
    std::lock_guard<std::mutex> registry(g_threadRegistryLock);
    *m_self = nullptr;
  }
  Scope scope(this);
  m_state.SetDefaults(0, 0, false);
  m_autoDepth.Reset();
  ReleaseBackBuffer();
  m_programs.Clear();
  for (auto& [id, program] : m_effectPrograms) glDeleteProgram(program.name);
  m_effectPrograms.clear();
  // Records of other threads are left to their contexts' destruction.
  for (auto& [thread, record] : m_contexts) {
    if (record.get() == m_current) ReleaseContextObjects(*record);
  }
  for (auto& [thread, record] : m_contexts) m_platform->DestroyContext(record->context);
  // The Scope above still runs LeaveContext when this body ends; a null m_current keeps it from
  // calling glFinish with no context.
  m_current = nullptr;
  m_contexts.clear();
}

// The device's own chain is uncounted and does not release its surfaces, so they are released
// here, after the chain that points at them. Null members are skipped, which makes a second call
// harmless.
void GlDevice::ReleaseBackBuffer() {
  if (m_chain) m_chain->Release();
  m_chain = nullptr;
  if (m_back) m_back->Release();
  if (m_front) m_front->Release();
  m_back = m_front = nullptr;
}

// Fills in what the caller left open, drops the old buffers and makes new ones. It runs inside a
// Scope, from Open and from Reset, and m_pp ends up holding the resolved values.
void GlDevice::ApplyPresentParameters(const PresentParameters& given) {
  m_pp = given;
  if (m_pp.backBufferWidth == 0 || m_pp.backBufferHeight == 0) {
    int w = 0, h = 0;
    m_platform->WindowSize(&w, &h);
    // Each side is resolved by itself. Without a window WindowSize gives 0, so a request of 800 x
    // 0 becomes 800 x 480 and 0 x 0 becomes 640 x 480.
    if (m_pp.backBufferWidth == 0) m_pp.backBufferWidth = w > 0 ? std::uint32_t(w) : 640;
    if (m_pp.backBufferHeight == 0) m_pp.backBufferHeight = h > 0 ? std::uint32_t(h) : 480;
  }
  if (m_pp.backBufferFormat == Format::Unknown) m_pp.backBufferFormat = Format::X8R8G8B8;
  m_state.SetDefaults(m_pp.backBufferWidth, m_pp.backBufferHeight, m_pp.enableAutoDepthStencil);
  m_autoDepth.Reset();
  ReleaseBackBuffer();
  Surface* back = nullptr;
  Surface* front = nullptr;
  // The device's own surfaces are made uncounted, here and below, so they do not show up as live
  // default-pool objects that belong to the application.
  MakeSurface(m_pp.backBufferWidth, m_pp.backBufferHeight, m_pp.backBufferFormat, usage::kRenderTarget,
              Pool::Default, MultiSampleType::None, &back, false);
  MakeSurface(m_pp.backBufferWidth, m_pp.backBufferHeight, m_pp.backBufferFormat, usage::kRenderTarget,
              Pool::Default, MultiSampleType::None, &front, false);
  m_back = static_cast<MemorySurface*>(back);
  m_front = static_cast<MemorySurface*>(front);
  m_chain = new GlSwapChain(this, m_pp, m_back, m_front, false, &m_counterLock, m_liveDefaultPool);
  m_state.renderTargets[0].Reset(m_back);
  if (m_pp.enableAutoDepthStencil) {
    Surface* depth = nullptr;
    if (Succeeded(MakeSurface(m_pp.backBufferWidth, m_pp.backBufferHeight, m_pp.autoDepthStencilFormat,
                              usage::kDepthStencil, Pool::Default, MultiSampleType::None, &depth, false))) {
      m_autoDepth.Adopt(depth);
      m_state.depthStencil.Reset(depth);
    }
  }
  ApplySwapInterval(m_pp.presentationInterval);
  // The render target, depth surface and default states are all new, so each context must apply
  // everything again before its next draw.
  MarkDirty(kGroupAll);
}

// Every interval but the immediate one is treated as 1. The request is stored even when the driver
// refuses it, so the same value is not tried again at each present.
void GlDevice::ApplySwapInterval(std::uint32_t interval) {
  const int asked = interval == present::kIntervalImmediate ? 0 : 1;
  if (asked == m_swap.asked) return;
  m_swap = {asked, m_platform->SetSwapInterval(asked)};
  if (!m_swap.taken && m_platform->HasWindow())
    WarnOnce("the window's driver refuses swap interval " + std::to_string(asked) +
             (asked ? ": presenting does not wait for the refresh" : ": presenting may wait for the refresh"));
}

GlSwapInterval GlDevice::SwapInterval() const {
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  return m_swap;
}

// ---- objects -------------------------------------------------------------------------------
void GlDevice::BindScratch(ContextRecord& ctx, GLenum target, GLuint name) {
  if (ctx.applied.activeUnit != kScratchUnit) {
    glActiveTexture(GL_TEXTURE0 + kScratchUnit);
    ctx.applied.activeUnit = kScratchUnit;
  }
  glBindTexture(target, name);
  ctx.applied.textures[kScratchUnit] = name;
  ctx.applied.textureTargets[kScratchUnit] = target;
}

// Skips the GL call when the cache says the buffer is bound. That is why every GL_ARRAY_BUFFER
// bind has to go through here and why ForgetName must clear deleted names.
void GlDevice::BindArrayBuffer(ContextRecord& ctx, GLuint name) {
  if (ctx.applied.arrayBuffer == name) return;
  glBindBuffer(GL_ARRAY_BUFFER, name);
  ctx.applied.arrayBuffer = name;
}

// Allocates every level of every face up front and returns the new name, left bound on the scratch
// unit. A cube map has 6 faces with consecutive GL targets, starting at positive X.
GLuint GlDevice::MakeTextureObject(GLenum target, std::uint32_t width, std::uint32_t height,
                                   std::uint32_t levels, const GlFormat& f, ContextRecord& ctx) {
  GLuint name = 0;
  glGenTextures(1, &name);
  BindScratch(ctx, target, name);
  const int faces = target == GL_TEXTURE_CUBE_MAP ? 6 : 1;
  for (int face = 0; face < faces; ++face) {
    const GLenum image = target == GL_TEXTURE_CUBE_MAP ? GLenum(GL_TEXTURE_CUBE_MAP_POSITIVE_X + face) : target;
    for (std::uint32_t l = 0; l < levels; ++l) {
      const std::uint32_t w = LevelSize(width, l), h = LevelSize(height, l);
      if (f.compressed) {
        // Compressed levels are created from a block of zeros sized by block rows; uncompressed
        // ones pass no data, so their contents are undefined until the first upload or draw.
        std::vector<std::uint8_t> zeros(std::size_t(RowPitch(f.format, w)) * RowCount(f.format, h), 0);
        glCompressedTexImage2D(image, GLint(l), f.internalFormat, GLsizei(w), GLsizei(h), 0, GLsizei(zeros.size()),
                               zeros.data());
      } else {
        glTexImage2D(image, GLint(l), GLint(f.internalFormat), GLsizei(w), GLsizei(h), 0, f.dataFormat, f.dataType,
                     nullptr);
      }
    }
  }
  glTexParameteri(target, GL_TEXTURE_BASE_LEVEL, 0);
  // GL expects a full mip chain unless told otherwise. With 3 levels the last one is 2; without
  // this limit a texture with a shorter chain would be incomplete and could not be sampled with
  // mipmaps.
  glTexParameteri(target, GL_TEXTURE_MAX_LEVEL, GLint(levels - 1));
  if (f.swizzle[0] || f.swizzle[1] || f.swizzle[2] || f.swizzle[3])  // all zero: as stored
    glTexParameteriv(target, GL_TEXTURE_SWIZZLE_RGBA, f.swizzle);
  return name;
}

// Tells whether a format can serve the given usage: it must be in the table, have S3TC support if
// it needs it, and be renderable or a depth format when used as such a target.
static bool UsableFormat(const GlFormat* f, bool s3tc, std::uint32_t use) {
  if (!f) return false;
  if (f->needsS3tc && !s3tc) return false;
  if ((use & usage::kRenderTarget) && !f->renderable) return false;
  if ((use & usage::kDepthStencil) && !f->depth) return false;
  return true;
}

// The common path for render targets, depth surfaces, plain surfaces and the swap chains' buffers.
// Arguments are checked before the Scope is entered, so a bad call does not touch GL. On success
// the caller owns the new surface's reference.
Result GlDevice::MakeSurface(std::uint32_t width, std::uint32_t height, Format format, std::uint32_t use,
                             Pool pool, MultiSampleType ms, Surface** surface, bool counted) {
  if (!surface || width == 0 || height == 0) return kErrInvalidCall;
  if (ms != MultiSampleType::None) return kErrInvalidCall;
  const GlFormat* f = FindGlFormat(format);
  if (!UsableFormat(f, m_s3tc, use) || (pool == Pool::SystemMem && f->compressed && use)) return kErrInvalidCall;
  if (width > m_caps.maxTextureWidth || height > m_caps.maxTextureHeight) return kErrInvalidCall;
  Scope scope(this);
  if (!scope.Ok()) return kErrInvalidDevice;
  SurfaceDesc d;
  d.format = format;
  d.usage = use;
  d.pool = pool;
  d.width = width;
  d.height = height;
  MemoryOwner owner = m_owner;
  // Without a counter the surface is not counted as a live default-pool object; only this copy of
  // the owner is changed, not m_owner.
  if (!counted) owner.liveDefaultPool = nullptr;
  auto* s = new MemorySurface(owner, d, nullptr, 0, 0);
  // Plain system-memory surfaces have no GL side; everything else is a texture.
  if (pool != Pool::SystemMem && pool != Pool::Scratch)
    s->handle = MakeTextureObject(GL_TEXTURE_2D, width, height, 1, *f, scope.Context());
  *surface = s;
  return kOk;
}

Result GlDevice::CreateTexture(std::uint32_t width, std::uint32_t height, std::uint32_t levels, std::uint32_t use,
                               Format format, Pool pool, Texture** texture) {
  // Zero levels passes this check. The GL texture is therefore allocated with the count the new
  // object reports, not with the argument.
  if (!texture || width == 0 || height == 0 || levels > FullChainLevels(width, height)) return kErrInvalidCall;
  const GlFormat* f = FindGlFormat(format);
  if (!UsableFormat(f, m_s3tc, use)) return kErrInvalidCall;
  // Targets are written by the GPU, so they are accepted in the default pool only.
  if ((use & (usage::kRenderTarget | usage::kDepthStencil)) && pool != Pool::Default) return kErrInvalidCall;
  if (width > m_caps.maxTextureWidth || height > m_caps.maxTextureHeight) return kErrInvalidCall;
  Scope scope(this);
  if (!scope.Ok()) return kErrInvalidDevice;
  auto* t = new MemoryTexture(m_owner, width, height, levels, use, format, pool);
  t->handle = MakeTextureObject(GL_TEXTURE_2D, width, height, t->GetLevelCount(), *f, scope.Context());
  *texture = t;
  return kOk;
}

Result GlDevice::CreateCubeTexture(std::uint32_t edge, std::uint32_t levels, std::uint32_t use, Format format,
                                   Pool pool, CubeTexture** texture) {
  if (!texture || edge == 0 || levels > FullChainLevels(edge, edge)) return kErrInvalidCall;
  const GlFormat* f = FindGlFormat(format);
  if (!UsableFormat(f, m_s3tc, use)) return kErrInvalidCall;
  if ((use & (usage::kRenderTarget | usage::kDepthStencil)) && pool != Pool::Default) return kErrInvalidCall;
  if (edge > m_caps.maxTextureWidth) return kErrInvalidCall;
  Scope scope(this);
  if (!scope.Ok()) return kErrInvalidDevice;
  auto* t = new MemoryCubeTexture(m_owner, edge, levels, use, format, pool);
  t->handle = MakeTextureObject(GL_TEXTURE_CUBE_MAP, edge, edge, t->GetLevelCount(), *f, scope.Context());
  *texture = t;
  return kOk;
}

Result GlDevice::CreateVertexBuffer(std::uint32_t size, std::uint32_t use, std::uint32_t fvf, Pool pool,
                                    VertexBuffer** buffer) {
  if (!buffer || size == 0) return kErrInvalidCall;
  Scope scope(this);
  if (!scope.Ok()) return kErrInvalidDevice;
  BufferDesc d;
  d.type = ResourceType::VertexBuffer;
  d.usage = use;
  d.pool = pool;
  d.size = size;
  d.fvf = fvf;
  auto* b = new MemoryVertexBuffer(m_owner, d);
  glGenBuffers(1, &b->Buffer().handle);
  BindArrayBuffer(scope.Context(), b->Buffer().handle);
  // The GL buffer starts as a copy of the object's memory, so both sides agree before the first
  // lock.
  glBufferData(GL_ARRAY_BUFFER, size, b->Buffer().Bytes(), (use & usage::kDynamic) ? GL_DYNAMIC_DRAW : GL_STATIC_DRAW);
  *buffer = b;
  return kOk;
}

Result GlDevice::CreateIndexBuffer(std::uint32_t size, std::uint32_t use, Format format, Pool pool,
                                   IndexBuffer** buffer) {
  if (!buffer || size == 0 || (format != Format::Index16 && format != Format::Index32)) return kErrInvalidCall;
  Scope scope(this);
  if (!scope.Ok()) return kErrInvalidDevice;
  BufferDesc d;
  d.type = ResourceType::IndexBuffer;
  d.format = format;
  d.usage = use;
  d.pool = pool;
  d.size = size;
  auto* b = new MemoryIndexBuffer(m_owner, d);
  glGenBuffers(1, &b->Buffer().handle);
  // Index data goes through GL_ARRAY_BUFFER as well. The element array binding is part of the
  // bound vertex array, so using it here would change what the next indexed draw reads; a GL
  // buffer can be filled through either target.
  BindArrayBuffer(scope.Context(), b->Buffer().handle);
  glBufferData(GL_ARRAY_BUFFER, size, b->Buffer().Bytes(), (use & usage::kDynamic) ? GL_DYNAMIC_DRAW : GL_STATIC_DRAW);
  *buffer = b;
  return kOk;
}

Result GlDevice::CreateRenderTarget(std::uint32_t width, std::uint32_t height, Format format, MultiSampleType ms,
                                    std::uint32_t, bool, Surface** surface) {
  return MakeSurface(width, height, format, usage::kRenderTarget, Pool::Default, ms, surface, true);
}

Result GlDevice::CreateDepthStencilSurface(std::uint32_t width, std::uint32_t height, Format format,
                                           MultiSampleType ms, std::uint32_t, bool, Surface** surface) {
  return MakeSurface(width, height, format, usage::kDepthStencil, Pool::Default, ms, surface, true);
}

Result GlDevice::CreateOffscreenPlainSurface(std::uint32_t width, std::uint32_t height, Format format, Pool pool,
                                             Surface** surface) {
  // Managed plain surfaces are refused; the other pools go on to MakeSurface, which gives
  // system-memory and scratch ones no GL texture.
  if (pool == Pool::Managed) return kErrInvalidCall;
  return MakeSurface(width, height, format, 0, pool, MultiSampleType::None, surface, true);
}

Result GlDevice::CreateVertexShader(const std::uint32_t*, VertexShader** shader) {
  if (shader) *shader = nullptr;
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  WarnOnce("shader programs are not supported yet; CreateVertexShader fails");
  return kErrNotAvailable;
}

Result GlDevice::CreatePixelShader(const std::uint32_t*, PixelShader** shader) {
  if (shader) *shader = nullptr;
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  WarnOnce("shader programs are not supported yet; CreatePixelShader fails");
  return kErrNotAvailable;
}

// Finds the GL image behind a surface. A surface inside a texture has no name of its own and uses
// its container's, with its level and, for a cube, the target of its face; a standalone surface
// uses its own handle. Texture 0 means there is no GL side.
GlDevice::SurfaceTarget GlDevice::TargetOf(const MemorySurface& s) const {
  SurfaceTarget t;
  if (const Resource* c = s.Container()) {
    if (c->GetType() == ResourceType::CubeTexture) {
      t.texture = static_cast<const MemoryCubeTexture*>(c)->handle;
      t.target = GL_TEXTURE_CUBE_MAP_POSITIVE_X + s.Face();
    } else {
      t.texture = static_cast<const MemoryTexture*>(c)->handle;
    }
    t.level = GLint(s.Level());
  } else {
    t.texture = s.handle;
  }
  return t;
}

// ---- uploads and read-backs ----------------------------------------------------------------
void GlDevice::UploadSurface(ContextRecord& ctx, MemorySurface& s, const Rect& rect) {
  const SurfaceTarget t = TargetOf(s);
  if (!t.texture) return;
  const GlFormat* f = FindGlFormat(s.Desc().format);
  if (!f) return;
  // Texture data calls take a single cube face, but binding takes the whole cube map.
  const GLenum bindTarget = t.target == GL_TEXTURE_2D ? GL_TEXTURE_2D : GL_TEXTURE_CUBE_MAP;
  BindScratch(ctx, bindTarget, t.texture);
  const FormatInfo& info = GetFormatInfo(s.Desc().format);
  if (f->compressed) {
    // Blocks go up a whole level at a time.
    glCompressedTexSubImage2D(t.target, t.level, 0, 0, GLsizei(s.Desc().width), GLsizei(s.Desc().height),
                              f->internalFormat, GLsizei(std::size_t(s.Pitch()) * RowCount(s.Desc().format, s.Desc().height)),
                              s.Bits());
    return;
  }
  const std::uint32_t w = std::uint32_t(rect.right - rect.left), h = std::uint32_t(rect.bottom - rect.top);
  // Address of the rectangle's first pixel. With a pitch of 256, 4 bytes per pixel, top 2 and left
  // 4, that is 2 * 256 + 4 * 4 = 528 bytes in.
  const std::uint8_t* first = s.Bits() + std::size_t(rect.top) * s.Pitch() + std::size_t(rect.left) * info.bytes;
  if (f->convert) {
    // Formats GL cannot take as they are get converted row by row into a tightly packed buffer,
    // which is why no row length is set for this upload.
    std::vector<std::uint8_t> converted(std::size_t(w) * h * f->convertedBytes);
    for (std::uint32_t y = 0; y < h; ++y)
      f->convert(first + std::size_t(y) * s.Pitch(), converted.data() + std::size_t(y) * w * f->convertedBytes, w);
    glTexSubImage2D(t.target, t.level, rect.left, rect.top, GLsizei(w), GLsizei(h), f->dataFormat, f->dataType,
                    converted.data());
    return;
  }
  // The row length is given in pixels, so GL steps over the part of each row outside the
  // rectangle: a pitch of 256 at 4 bytes is 64. It goes back to 0 because the converting path
  // counts on tight rows.
  glPixelStorei(GL_UNPACK_ROW_LENGTH, GLint(s.Pitch() / info.bytes));
  glTexSubImage2D(t.target, t.level, rect.left, rect.top, GLsizei(w), GLsizei(h), f->dataFormat, f->dataType, first);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
}

// Makes the surface the only image on the read framebuffer and leaves that framebuffer bound;
// callers bind 0 when they are done. What an earlier call attached is removed first, as the object
// is reused and could otherwise mix images of different kinds.
void GlDevice::AttachForReading(ContextRecord& ctx, const MemorySurface& s) {
  const SurfaceTarget t = TargetOf(s);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, ctx.readFramebuffer);
  const bool depth = IsDepthFormat(s.Desc().format);
  const bool stencil = GetFormatInfo(s.Desc().format).stencilBits != 0;
  glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
  glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_TEXTURE_2D, 0, 0);
  // A depth format with stencil bits goes on the combined attachment point, one without on the
  // depth point alone.
  const GLenum attachment = depth ? (stencil ? GL_DEPTH_STENCIL_ATTACHMENT : GL_DEPTH_ATTACHMENT) : GL_COLOR_ATTACHMENT0;
  glFramebufferTexture2D(GL_READ_FRAMEBUFFER, attachment, t.target, t.texture, t.level);
}

// Reads the whole surface into `into`, whose rows are `pitch` bytes apart. Compressed and
// converted formats, and surfaces without a texture, are left out and the memory stays as it was.
void GlDevice::ReadBackSurface(ContextRecord& ctx, MemorySurface& s, std::uint8_t* into, std::uint32_t pitch) {
  const GlFormat* f = FindGlFormat(s.Desc().format);
  if (!f || f->compressed || f->convert || !TargetOf(s).texture) return;
  AttachForReading(ctx, s);
  const FormatInfo& info = GetFormatInfo(s.Desc().format);
  // Counted in pixels, like the row length for uploads, and set back to 0 so that later reads
  // start from the default.
  glPixelStorei(GL_PACK_ROW_LENGTH, GLint(pitch / info.bytes));
  glReadPixels(0, 0, GLsizei(s.Desc().width), GLsizei(s.Desc().height), f->dataFormat, f->dataType, into);
  glPixelStorei(GL_PACK_ROW_LENGTH, 0);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
}

void GlDevice::MarkDrawnInto(MemorySurface* s) {
  if (s) s->handle2 = 1;  // the GL copy is newer than the memory copy
}

// Called when a surface is locked. If GL has drawn into it since the last read-back, the whole
// surface is fetched, not just the rectangle, because clearing the flag declares all of the memory
// current. If no context can be had, the flag stays set for the next lock.
void GlDevice::OnSurfaceLock(MemorySurface& s, const Rect&, std::uint32_t) {
  if (!s.handle2) return;
  Scope scope(this);
  if (!scope.Ok()) return;
  ReadBackSurface(scope.Context(), s, s.Bits(), s.Pitch());
  s.handle2 = 0;
}

// Only the locked rectangle is sent for uncompressed formats; the lock has already brought the
// rest of the memory up to date.
void GlDevice::OnSurfaceUnlock(MemorySurface& s, const Rect& rect) {
  Scope scope(this);
  if (!scope.Ok()) return;
  UploadSurface(scope.Context(), s, rect);
}

void GlDevice::OnBufferUnlock(MemoryBuffer& b, std::uint32_t offset, std::uint32_t size, std::uint32_t flags) {
  Scope scope(this);
  if (!scope.Ok()) return;
  BindArrayBuffer(scope.Context(), b.handle);
  if (flags & lock::kDiscard) {
    // A fresh store: draws already queued keep the old one.
    glBufferData(GL_ARRAY_BUFFER, b.Desc().size, nullptr,
                 (b.Desc().usage & usage::kDynamic) ? GL_DYNAMIC_DRAW : GL_STATIC_DRAW);
  }
  // Only the locked range is sent. After a discard the rest of the new store is undefined.
  glBufferSubData(GL_ARRAY_BUFFER, offset, size, b.Bytes() + offset);
}

// GL may give a deleted name to the next object. If a cache still said texture 7 was bound,
// binding a new texture 7 would be skipped and the wrong object used. Texture and buffer names are
// separate in GL but are compared alike here; a chance match costs just one extra bind.
void GlDevice::ForgetName(GLuint name) {
  for (auto& [thread, record] : m_contexts) {
    AppliedState& a = record->applied;
    for (auto& t : a.textures)
      if (t == name) t = kUnknownName;
    if (a.arrayBuffer == name) a.arrayBuffer = kUnknownName;
    if (a.drawFramebufferColor == name) a.drawFramebufferColor = kUnknownName;
    if (a.drawFramebufferDepth == name) a.drawFramebufferDepth = kUnknownName;
    a.layoutKnown = false;
  }
}

// Deletes the GL object of a resource that is going away and clears its name from every context's
// cache. A surface inside a texture owns no GL name, so it gives 0 and the container's texture is
// left alone.
void GlDevice::OnDestroy(Resource& r) {
  Scope scope(this);
  if (!scope.Ok()) return;
  GLuint texture = 0, buffer = 0;
  switch (r.GetType()) {
    case ResourceType::Surface: texture = static_cast<MemorySurface&>(r).Container() ? 0 : static_cast<MemorySurface&>(r).handle; break;
    case ResourceType::Texture: texture = static_cast<MemoryTexture&>(r).handle; break;
    case ResourceType::CubeTexture: texture = static_cast<MemoryCubeTexture&>(r).handle; break;
    case ResourceType::VertexBuffer: buffer = static_cast<MemoryVertexBuffer&>(r).Buffer().handle; break;
    case ResourceType::IndexBuffer: buffer = static_cast<MemoryIndexBuffer&>(r).Buffer().handle; break;
    default: break;
  }
  if (texture) {
    glDeleteTextures(1, &texture);
    ForgetName(texture);
  }
  if (buffer) {
    glDeleteBuffers(1, &buffer);
    ForgetName(buffer);
  }
}

// ---- device and presentation ---------------------------------------------------------------
Result GlDevice::GetDeviceCaps(Caps* caps) const {
  if (!caps) return kErrInvalidCall;
  *caps = m_caps;
  // Waiting for the refresh is offered only if the probe in Open succeeded, so a headless device
  // reports just the immediate interval.
  caps->presentationIntervals = present::kIntervalImmediate | (m_canWait ? present::kIntervalOne : 0);
  return kOk;
}

Result GlDevice::GetDisplayMode(std::uint32_t swapChain, DisplayMode* mode) const {
  if (!mode || swapChain != 0) return kErrInvalidCall;
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  *mode = DisplayMode{m_pp.backBufferWidth, m_pp.backBufferHeight, 60, Format::X8R8G8B8};
  return kOk;
}

// Both surfaces are made uncounted and the chain is counted instead, so an extra chain adds one
// live object rather than three. If the front surface cannot be made, the back one is released
// before the error is returned.
Result GlDevice::CreateAdditionalSwapChain(PresentParameters* parameters, SwapChain** chain) {
  if (!parameters || !chain) return kErrInvalidCall;
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  const PresentParameters pp = ChainParameters(*parameters);
  Surface* back = nullptr;
  Surface* front = nullptr;
  Result r = MakeSurface(pp.backBufferWidth, pp.backBufferHeight, pp.backBufferFormat, usage::kRenderTarget,
                         Pool::Default, MultiSampleType::None, &back, false);
  if (Succeeded(r))
    r = MakeSurface(pp.backBufferWidth, pp.backBufferHeight, pp.backBufferFormat, usage::kRenderTarget,
                    Pool::Default, MultiSampleType::None, &front, false);
  if (Failed(r)) {
    if (back) back->Release();
    return r;
  }
  *chain = new GlSwapChain(this, pp, static_cast<MemorySurface*>(back), static_cast<MemorySurface*>(front), true,
                           &m_counterLock, m_liveDefaultPool);
  return kOk;
}

Result GlDevice::Reset(PresentParameters* parameters) {
  if (!parameters) return kErrInvalidCall;
  Scope scope(this);
  if (!scope.Ok()) return kErrInvalidDevice;
  // Nothing has been rebuilt at this point, so a refused Reset keeps the current back buffer and
  // parameters.
  if (!LetGoForReset()) {
    WarnOnce("Reset refused: objects of the default pool are still alive");
    return kErrInvalidCall;
  }
  ApplyPresentParameters(*parameters);
  *parameters = m_pp;
  return kOk;
}

// Copies back to front at the same size, then stretches the back buffer to the window when asked,
// and swaps. It is refused between the start and end of a scene. The back buffer stays attached
// for reading through both blits.
Result GlDevice::PresentSurface(MemorySurface* back, MemorySurface* front, bool toWindow, std::uint32_t interval) {
  Scope scope(this);
  if (!scope.Ok()) return kErrInvalidDevice;
  if (m_inScene) return kErrInvalidCall;
  ContextRecord& ctx = scope.Context();
  const GLint w = GLint(back->Desc().width), h = GLint(back->Desc().height);
  // What is on screen: the back buffer copied into the front surface (and the window).
  AttachForReading(ctx, *back);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, ctx.framebuffer);
  glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, front->handle, 0);
  glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_TEXTURE_2D, 0, 0);
  glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, 0, 0);
  // The draw framebuffer now holds the front surface. Marking the cached attachments unknown makes
  // the next draw attach the real targets again instead of drawing into the front.
  ctx.applied.drawFramebufferColor = ctx.applied.drawFramebufferDepth = kUnknownName;
  // The scissor also clips blits, and the device keeps it on with the last rectangle set.
  glDisable(GL_SCISSOR_TEST);
  glBlitFramebuffer(0, 0, w, h, 0, 0, w, h, GL_COLOR_BUFFER_BIT, GL_NEAREST);
  // The front surface's memory is now out of date; the flag makes a later lock read it back.
  MarkDrawnInto(front);
  if (m_platform->HasWindow() && toWindow) {
    int ww = 0, wh = 0;
    m_platform->WindowSize(&ww, &wh);
    // The read side is still the back buffer. Swapping the destination's top and bottom turns the
    // picture over: with a window 960 high, row 0 of the back buffer lands at the top edge, y =
    // 960 in GL.
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    // Rows of the back buffer run top down; the window's run bottom up.
    glBlitFramebuffer(0, 0, w, h, 0, wh, ww, 0, GL_COLOR_BUFFER_BIT, GL_LINEAR);
    // Chains can ask for different intervals on the same window, so the interval is set before
    // each swap; an unchanged one costs nothing.
    ApplySwapInterval(interval);
    m_platform->SwapWindow();
  }
  glEnable(GL_SCISSOR_TEST);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
  // Back to the framebuffer that InitContext bound, which the draw path expects to find.
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, ctx.framebuffer);
  ctx.applied.dirty |= kGroupRaster | kGroupViewport;
  glFlush();  // the frame goes to the rasteriser now, not when the next one fills up
  return kOk;
}

Result GlDevice::Present(const Rect*, const Rect*, void*) {
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  return PresentSurface(m_back, m_front, true, m_pp.presentationInterval);
}

void GlDevice::SetGammaRamp(std::uint32_t, std::uint32_t, const GammaRamp* ramp) {
  if (!ramp) return;
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  m_gamma = *ramp;
  WarnOnce("the gamma ramp is kept but not applied to what is shown");
}

void GlDevice::GetGammaRamp(std::uint32_t, GammaRamp* ramp) const {
  if (!ramp) return;
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  *ramp = m_gamma;
}

// ---- copies and fills ----------------------------------------------------------------------
Result GlDevice::StretchRect(Surface* source, const Rect* sr, Surface* dest, const Rect* dr, TextureFilter filter) {
  Scope scope(this);
  if (!scope.Ok()) return kErrInvalidDevice;
  MemorySurface* s = Mine(source);
  MemorySurface* d = Mine(dest);
  if (!s || !d || s == d || s->Desc().pool != Pool::Default || d->Desc().pool != Pool::Default) return kErrInvalidCall;
  if (IsDepthFormat(s->Desc().format) != IsDepthFormat(d->Desc().format)) return kErrInvalidCall;
  if (!TargetOf(*s).texture || !TargetOf(*d).texture) return kErrInvalidCall;
  const Rect sa = sr ? *sr : Rect{0, 0, std::int32_t(s->Desc().width), std::int32_t(s->Desc().height)};
  const Rect da = dr ? *dr : Rect{0, 0, std::int32_t(d->Desc().width), std::int32_t(d->Desc().height)};
  ContextRecord& ctx = scope.Context();
  AttachForReading(ctx, *s);
  const SurfaceTarget t = TargetOf(*d);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, ctx.framebuffer);
  const bool depth = IsDepthFormat(d->Desc().format);
  glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
  glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_TEXTURE_2D, 0, 0);
  glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, depth ? GL_DEPTH_ATTACHMENT : GL_COLOR_ATTACHMENT0, t.target, t.texture,
                         t.level);
  // The blit changed the attachments of the framebuffer that draws use, so the next draw has to
  // attach its own again.
  ctx.applied.drawFramebufferColor = ctx.applied.drawFramebufferDepth = kUnknownName;
  glDisable(GL_SCISSOR_TEST);
  glBlitFramebuffer(sa.left, sa.top, sa.right, sa.bottom, da.left, da.top, da.right, da.bottom,
                    depth ? GL_DEPTH_BUFFER_BIT : GL_COLOR_BUFFER_BIT,
                    (filter == TextureFilter::Linear && !depth) ? GL_LINEAR : GL_NEAREST);
  glEnable(GL_SCISSOR_TEST);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
  ctx.applied.dirty |= kGroupRaster;
  MarkDrawnInto(d);
  return kOk;
}

// Fills through the shared draw framebuffer, with the scissor limiting the clear to the rectangle.
// Depth formats and surfaces outside the default pool are refused.
Result GlDevice::ColorFill(Surface* surface, const Rect* rect, std::uint32_t argb) {
  Scope scope(this);
  if (!scope.Ok()) return kErrInvalidDevice;
  MemorySurface* s = Mine(surface);
  if (!s || s->Desc().pool != Pool::Default || IsDepthFormat(s->Desc().format) || !TargetOf(*s).texture)
    return kErrInvalidCall;
  ContextRecord& ctx = scope.Context();
  const SurfaceTarget t = TargetOf(*s);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, ctx.framebuffer);
  glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_TEXTURE_2D, 0, 0);
  glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, t.target, t.texture, t.level);
  ctx.applied.drawFramebufferColor = ctx.applied.drawFramebufferDepth = kUnknownName;
  const Rect r = rect ? *rect : Rect{0, 0, std::int32_t(s->Desc().width), std::int32_t(s->Desc().height)};
  glScissor(r.left, r.top, r.right - r.left, r.bottom - r.top);
  // A clear obeys the colour mask, so a mask left by earlier drawing would keep channels from
  // being filled.
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  // The colour is packed as alpha, red, green, blue from the top byte down: 0x80FF4000 gives red
  // 1.0, green 64 / 255, blue 0 and alpha 128 / 255.
  glClearColor(float((argb >> 16) & 0xFF) / 255.0f, float((argb >> 8) & 0xFF) / 255.0f, float(argb & 0xFF) / 255.0f,
               float(argb >> 24) / 255.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  // The scissor rectangle and colour mask no longer match the device state, so they are marked to
  // be set again before the next draw.
  ctx.applied.dirty |= kGroupRaster | kGroupColorMask;
  MarkDrawnInto(s);
  return kOk;
}

// Reads straight into the destination's memory. Nothing is scaled or converted, so size and format
// must match and the destination must be in system memory.
Result GlDevice::GetRenderTargetData(Surface* renderTarget, Surface* destination) {
  Scope scope(this);
  if (!scope.Ok()) return kErrInvalidDevice;
  MemorySurface* s = Mine(renderTarget);
  MemorySurface* d = Mine(destination);
  if (!s || !d || d->Desc().pool != Pool::SystemMem || s->Desc().format != d->Desc().format ||
      s->Desc().width != d->Desc().width || s->Desc().height != d->Desc().height)
    return kErrInvalidCall;
  ReadBackSurface(scope.Context(), *s, d->Bits(), d->Pitch());
  return kOk;
}

Result GlDevice::GetFrontBufferData(std::uint32_t swapChain, Surface* destination) {
  if (swapChain != 0) return kErrInvalidCall;
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  MemorySurface* d = Mine(destination);
  if (!d || d->Desc().format != Format::A8R8G8B8) return kErrInvalidCall;
  if (m_front->Desc().format == Format::A8R8G8B8) return GetRenderTargetData(m_front, destination);
  // An X8R8G8B8 front buffer reads back through a same-format copy with alpha forced on.
  Surface* copy = nullptr;
  // An uncounted system-memory surface serves as the go-between, since GetRenderTargetData needs
  // equal formats; it is released below whether or not the read works.
  Result r = MakeSurface(m_front->Desc().width, m_front->Desc().height, m_front->Desc().format, 0, Pool::SystemMem,
                         MultiSampleType::None, &copy, false);
  if (Failed(r)) return r;
  r = GetRenderTargetData(m_front, copy);
  auto* c = static_cast<MemorySurface*>(copy);
  // Copies the area both surfaces have in common, and nothing at all if the read failed.
  for (std::uint32_t y = 0; Succeeded(r) && y < c->Desc().height && y < d->Desc().height; ++y)
    for (std::uint32_t x = 0; x < c->Desc().width && x < d->Desc().width; ++x) {
      std::uint32_t px;
      std::memcpy(&px, c->Bits() + std::size_t(y) * c->Pitch() + 4 * x, 4);
      // The top byte is alpha, so 0x00123456 becomes 0xFF123456.
      px |= 0xFF000000u;
      std::memcpy(d->Bits() + std::size_t(y) * d->Pitch() + 4 * x, &px, 4);
    }
  copy->Release();
  return r;
}

// ---- targets -------------------------------------------------------------------------------
// ---- frame ---------------------------------------------------------------------------------
Result GlDevice::Clear(std::uint32_t count, const Rect* rects, std::uint32_t flags, std::uint32_t argb, float z,
                       std::uint32_t stencil) {
  Scope scope(this);
  if (!scope.Ok()) return kErrInvalidDevice;
  if (count && !rects) return kErrInvalidCall;
  auto* depth = static_cast<MemorySurface*>(m_state.depthStencil.Get());
  // This must come before the stencil test below, which reads the depth surface's format.
  if ((flags & (clear::kZBuffer | clear::kStencil)) && !depth) return kErrInvalidCall;
  if ((flags & clear::kStencil) && GetFormatInfo(depth->Desc().format).stencilBits == 0) return kErrInvalidCall;
  ContextRecord& ctx = scope.Context();
  if (!BindDrawFramebuffer(ctx)) return kErrInvalidCall;
  GLbitfield mask = 0;
  if (flags & clear::kTarget) {
    mask |= GL_COLOR_BUFFER_BIT;
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glClearColor(float((argb >> 16) & 0xFF) / 255.0f, float((argb >> 8) & 0xFF) / 255.0f, float(argb & 0xFF) / 255.0f,
                 float(argb >> 24) / 255.0f);
  }
  if (flags & clear::kZBuffer) {
    mask |= GL_DEPTH_BUFFER_BIT;
    // GL clears obey the write masks, so depth and stencil writes are switched on here even if the
    // device state has them off.
    glDepthMask(GL_TRUE);
    glClearDepth(z);
  }
  if (flags & clear::kStencil) {
    mask |= GL_STENCIL_BUFFER_BIT;
    glStencilMask(0xFF);
    glClearStencil(GLint(stencil));
  }
  const Viewport& v = m_state.viewport;
  const Rect view{std::int32_t(v.x), std::int32_t(v.y), std::int32_t(v.x + v.width), std::int32_t(v.y + v.height)};
  auto clearRect = [&](const Rect& r) {
    // Clipping can leave nothing: a rectangle from x 200 to 300 against a viewport ending at 150
    // gives left 200 and right 150. glScissor rejects a negative size and keeps the old rectangle,
    // so the clear would hit the wrong area.
    if (r.left >= r.right || r.top >= r.bottom) return;
    glScissor(r.left, r.top, r.right - r.left, r.bottom - r.top);
    glClear(mask);
  };
  if (count == 0) clearRect(view);
  for (std::uint32_t i = 0; i < count; ++i)
    clearRect(Rect{std::max(rects[i].left, view.left), std::max(rects[i].top, view.top),
                   std::min(rects[i].right, view.right), std::min(rects[i].bottom, view.bottom)});
  // The scissor and the masks were changed behind the device state, so each group is marked to be
  // applied again before the next draw.
  ctx.applied.dirty |= kGroupRaster | kGroupColorMask | kGroupDepth | kGroupStencil;
  if (flags & clear::kTarget) MarkDrawnInto(static_cast<MemorySurface*>(m_state.renderTargets[0].Get()));
  if (flags & (clear::kZBuffer | clear::kStencil)) MarkDrawnInto(depth);
  return kOk;
}

std::size_t GlDevice::ProgramCount() const {
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  return m_programs.Size();
}

}  // namespace vq::d3d9::gl

namespace vq::d3d9 {

// A null device or one of another kind fails the cast and gives a default value.
GlSwapInterval GetGlSwapInterval(Device* device) {
  auto* gl = dynamic_cast<gl::GlDevice*>(device);
  return gl ? gl->SwapInterval() : GlSwapInterval{};
}

}  // namespace vq::d3d9
