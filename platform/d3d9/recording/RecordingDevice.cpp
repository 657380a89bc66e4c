// Recording wrappers of the enumerator, the device and every object a device makes.
#include "platform/d3d9/recording/RecordingDevice.h"

#include <cstdio>
#include <map>
#include <type_traits>
#include <utility>

namespace vq::d3d9 {

// ---- the log -------------------------------------------------------------------------------
std::string RecordedCall::Text() const {
  // A call on a wrapper reads "tex1.LockRect(0, null, 0x0)"; a call on the device or the
  // enumerator has no object name and reads "BeginScene()". The result is not part of the text, so
  // a test that cares about failure has to look at the recorded call itself.
  std::string text = object.empty() ? name : object + "." + name;
  text += "(";
  for (std::size_t i = 0; i < args.size(); ++i) text += (i ? ", " : "") + args[i];
  return text + ")";
}

// The enumerator, the devices it makes and their objects share one log, so entries may come from
// several threads. Their order is the order in which the lock was taken.
void CallLog::Add(RecordedCall call) {
  std::lock_guard<std::mutex> guard(m_lock);
  m_calls.push_back(std::move(call));
}

// Returns a copy made under the lock, so a test can walk it while further calls are being
// recorded.
std::vector<RecordedCall> CallLog::Calls() const {
  std::lock_guard<std::mutex> guard(m_lock);
  return m_calls;
}

// An empty name selects all calls. The match is on the call's name without its object, so
// "LockRect" gathers the locks of surfaces, textures and cube textures alike.
std::vector<std::string> CallLog::Texts(const std::string& name) const {
  std::lock_guard<std::mutex> guard(m_lock);
  std::vector<std::string> texts;
  // Text takes no lock of its own, which matters because std::mutex can't be locked twice by one
  // thread.
  for (const RecordedCall& c : m_calls)
    if (name.empty() || c.name == name) texts.push_back(c.Text());
  return texts;
}

// Unlike in Texts, an empty name is not a wildcard here; it is compared like any other.
std::size_t CallLog::Count(const std::string& name) const {
  std::lock_guard<std::mutex> guard(m_lock);
  std::size_t n = 0;
  for (const RecordedCall& c : m_calls) n += c.name == name;
  return n;
}

// Drops the entries but not the label counters, which belong to the recording device. After tex1
// to tex4, the next texture is still tex5.
void CallLog::Clear() {
  std::lock_guard<std::mutex> guard(m_lock);
  m_calls.clear();
}

namespace {

// ---- argument text -------------------------------------------------------------------------
std::string D(std::int64_t v) { return std::to_string(v); }
// The longest text, "0xFFFFFFFF", takes 11 bytes with its terminator. Used for flags, colours and
// other bit fields; counts and sizes go through D.
std::string H(std::uint32_t v) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "0x%X", v);
  return buffer;
}
// %g keeps six significant digits and drops trailing zeros: 1.0f gives "1" and 0.1f gives "0.1".
// Two values that differ beyond the sixth digit look the same in the log.
std::string F(float v) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%g", double(v));
  return buffer;
}
// Enumerations are logged as their number, so an expected text in a test must use the numeric
// value. The cast is needed because a scoped enum does not convert by itself.
template <class E>
std::string E_(E v) { return D(std::int64_t(v)); }
// Spaces separate the edges because commas separate arguments: a full 640 by 480 rectangle reads
// "{0 0 640 480}". A null pointer reads "null", which keeps it apart from an empty rectangle.
std::string R(const Rect* r) {
  if (!r) return "null";
  return "{" + D(r->left) + " " + D(r->top) + " " + D(r->right) + " " + D(r->bottom) + "}";
}
std::string V(const Viewport* v) {
  if (!v) return "null";
  return "{" + D(v->x) + " " + D(v->y) + " " + D(v->width) + " " + D(v->height) + " " +
         F(v->minZ) + " " + F(v->maxZ) + "}";
}
// The depth format appears only if automatic depth is on. A windowed 1024 by 768 request with one
// back buffer, format value 22, no multisampling and interval 1 reads "{1024x768 fmt 22 count 1 ms
// 0 windowed interval 0x1}".
std::string P(const PresentParameters* p) {
  if (!p) return "null";
  return "{" + D(p->backBufferWidth) + "x" + D(p->backBufferHeight) + " fmt " +
         E_(p->backBufferFormat) + " count " + D(p->backBufferCount) + " ms " +
         E_(p->multiSampleType) + (p->windowed ? " windowed" : " fullscreen") +
         (p->enableAutoDepthStencil ? " depth " + E_(p->autoDepthStencilFormat) : "") +
         " interval " + H(p->presentationInterval) + "}";
}

// Wrapped needs no more than a pointer to the device at this point. Members that call into it are
// defined below, once the class is complete.
class RecordingDevice;

// What every wrapper has: the wrapped object (one reference), its label and the device.
template <class Base, class Inner>
class Wrapped : public Base {
 public:
  // Takes over the reference the caller holds on the inner object; adding another here would leave
  // the object alive for good, since the destructor releases one.
  Wrapped(RecordingDevice* device, Inner* inner, std::string label)
      : m_device(device), m_inner(inner), m_label(std::move(label)) {}
  ~Wrapped() override;
  Device* GetDevice() const override;
  // Borrowed: no reference is added. It is for handing the real object to the inner device.
  Inner* InnerObject() const { return m_inner; }
  const std::string& Label() const { return m_label; }

 protected:
  // Takes the inner call's result as an argument and returns it, so a method can forward, record
  // and return in one expression. The entry is therefore written after the inner call has
  // finished.
  Result Log(const char* name, std::vector<std::string> args, Result result) const;
  // A plain pointer with no reference behind it. The destructor logs through it, so the recording
  // device has to be alive when a wrapper dies.
  RecordingDevice* m_device;
  Inner* m_inner;
  std::string m_label;
};

// The lock and unlock calls are recorded; reading the description is passed on silently. The other
// wrappers follow the same split between actions and plain queries.
class RecSurface final : public Wrapped<Surface, Surface> {
 public:
  using Wrapped::Wrapped;
  Result GetDesc(SurfaceDesc* desc) const override { return m_inner->GetDesc(desc); }
  // The address and pitch that come back are not logged, so the text doesn't vary with where the
  // memory happens to be.
  Result LockRect(LockedRect* locked, const Rect* rect, std::uint32_t flags) override {
    return Log("LockRect", {R(rect), H(flags)}, m_inner->LockRect(locked, rect, flags));
  }
  Result UnlockRect() override { return Log("UnlockRect", {}, m_inner->UnlockRect()); }
};

class RecTexture final : public Wrapped<Texture, Texture> {
 public:
  using Wrapped::Wrapped;
  std::uint32_t GetLevelCount() const override { return m_inner->GetLevelCount(); }
  Result GetLevelDesc(std::uint32_t level, SurfaceDesc* desc) const override {
    return m_inner->GetLevelDesc(level, desc);
  }
  // Defined after the device class, because wrapping the level's surface needs WrapOwned.
  Result GetSurfaceLevel(std::uint32_t level, Surface** surface) override;
  // The level comes first in the text. The same level locked through its own surface is logged
  // under that surface's label instead, without a level.
  Result LockRect(std::uint32_t level, LockedRect* locked, const Rect* rect,
                  std::uint32_t flags) override {
    return Log("LockRect", {D(level), R(rect), H(flags)}, m_inner->LockRect(level, locked, rect, flags));
  }
  Result UnlockRect(std::uint32_t level) override {
    return Log("UnlockRect", {D(level)}, m_inner->UnlockRect(level));
  }
};

class RecCubeTexture final : public Wrapped<CubeTexture, CubeTexture> {
 public:
  using Wrapped::Wrapped;
  std::uint32_t GetLevelCount() const override { return m_inner->GetLevelCount(); }
  Result GetLevelDesc(std::uint32_t level, SurfaceDesc* desc) const override {
    return m_inner->GetLevelDesc(level, desc);
  }
  Result GetCubeMapSurface(CubeFace face, std::uint32_t level, Surface** surface) override;
  // Face and then level, both as numbers: face 2, level 0, whole area and no flags reads
  // "cube1.LockRect(2, 0, null, 0x0)".
  Result LockRect(CubeFace face, std::uint32_t level, LockedRect* locked, const Rect* rect,
                  std::uint32_t flags) override {
    return Log("LockRect", {E_(face), D(level), R(rect), H(flags)},
               m_inner->LockRect(face, level, locked, rect, flags));
  }
  Result UnlockRect(CubeFace face, std::uint32_t level) override {
    return Log("UnlockRect", {E_(face), D(level)}, m_inner->UnlockRect(face, level));
  }
};

class RecVertexBuffer final : public Wrapped<VertexBuffer, VertexBuffer> {
 public:
  using Wrapped::Wrapped;
  Result GetDesc(BufferDesc* desc) const override { return m_inner->GetDesc(desc); }
  // Offset and size are logged in decimal and flags in hex: locking 256 bytes from the start
  // without flags reads "vb1.Lock(0, 256, 0x0)".
  Result Lock(std::uint32_t offset, std::uint32_t size, void** data, std::uint32_t flags) override {
    return Log("Lock", {D(offset), D(size), H(flags)}, m_inner->Lock(offset, size, data, flags));
  }
  Result Unlock() override { return Log("Unlock", {}, m_inner->Unlock()); }
};

class RecIndexBuffer final : public Wrapped<IndexBuffer, IndexBuffer> {
 public:
  using Wrapped::Wrapped;
  Result GetDesc(BufferDesc* desc) const override { return m_inner->GetDesc(desc); }
  Result Lock(std::uint32_t offset, std::uint32_t size, void** data, std::uint32_t flags) override {
    return Log("Lock", {D(offset), D(size), H(flags)}, m_inner->Lock(offset, size, data, flags));
  }
  Result Unlock() override { return Log("Unlock", {}, m_inner->Unlock()); }
};

// Has no recorded methods of its own; what the log shows of a declaration is its creation, its use
// as an argument and its destruction.
class RecDeclaration final : public Wrapped<VertexDeclaration, VertexDeclaration> {
 public:
  using Wrapped::Wrapped;
  Result GetDeclaration(VertexElement* elements, std::uint32_t* count) const override {
    return m_inner->GetDeclaration(elements, count);
  }
};

// Adds nothing to Wrapped. The shader types exist so that a shader has a label and an inner object
// that the Set calls can unwrap.
class RecVertexShader final : public Wrapped<VertexShader, VertexShader> {
 public:
  using Wrapped::Wrapped;
};
class RecPixelShader final : public Wrapped<PixelShader, PixelShader> {
 public:
  using Wrapped::Wrapped;
};

class RecSwapChain final : public Wrapped<SwapChain, SwapChain> {
 public:
  using Wrapped::Wrapped;
  // The window is passed on but not logged. The entry carries the chain's label, which sets it
  // apart from a Present made on the device.
  Result Present(const Rect* source, const Rect* dest, void* window) override {
    return Log("Present", {R(source), R(dest)}, m_inner->Present(source, dest, window));
  }
  Result GetBackBuffer(std::uint32_t index, Surface** surface) override;
  Result GetFrontBufferData(Surface* destination) override;
  Result GetPresentParameters(PresentParameters* parameters) const override {
    return m_inner->GetPresentParameters(parameters);
  }
};

// ---- the device ----------------------------------------------------------------------------
class RecordingDevice final : public Device {
 public:
  // Adds a reference of its own, unlike Wrapped, which takes one over. Whoever passes the inner
  // device in keeps theirs and must still release it.
  RecordingDevice(Device* inner, std::shared_ptr<CallLog> log) : m_inner(inner), m_log(std::move(log)) {
    m_inner->AddRef();
  }
  ~RecordingDevice() override { m_inner->Release(); }

  // Does not take m_mapLock; the log has its own lock, and the two are not held together.
  Result Log(const std::string& object, const char* name, std::vector<std::string> args,
             Result result) {
    m_log->Add(RecordedCall{object, name, std::move(args), result});
    return result;
  }
  // For calls on the device itself: the empty object name makes Text print the call without a
  // prefix.
  Result Log(const char* name, std::vector<std::string> args, Result result) {
    return Log(std::string(), name, std::move(args), result);
  }

  // The wrapper of an inner object, made (with a new label) when there is none; a reference
  // is added for the caller either way. The inner reference the caller got is handed over.
  template <class W, class I>
  W* WrapOwned(I* inner, const char* kind) {
    // A call may succeed and still yield nothing, such as an empty slot; then there is nothing to
    // wrap and no label is used up.
    if (!inner) return nullptr;
    // Held over the search, the creation and the insertion, so two threads that fetch the same
    // inner object can't end up with two wrappers for it.
    std::lock_guard<std::mutex> guard(m_mapLock);
    auto it = m_wrappers.find(inner);
    // Finding the old wrapper keeps identity: fetching one back buffer twice gives the same
    // pointer and the same label both times, so a test may compare either.
    if (it != m_wrappers.end()) {
      inner->Release();  // the wrapper already holds one
      // The map stores void pointers, so the cast is right only if W is the type that was stored.
      // A given inner object must be wrapped as the same class at all its call sites.
      W* w = static_cast<W*>(it->second);
      w->AddRef();
      return w;
    }
    // A counter starts at zero and is raised before use, so the first texture is tex1. Numbers are
    // not reused, and all surfaces share the "surf" series, whether they are back buffers,
    // targets, depth surfaces or texture levels.
    W* w = new W(this, inner, kind + std::to_string(++m_serial[kind]));
    m_wrappers[inner] = w;
    return w;
  }
  // Called from a wrapper's destructor. If the entry stayed, a later inner object at the same
  // address would be matched to the dead wrapper.
  void Forget(const void* inner) {
    std::lock_guard<std::mutex> guard(m_mapLock);
    m_wrappers.erase(inner);
  }
  // ---- device and presentation ----
  Result TestCooperativeLevel() override {
    return Log("TestCooperativeLevel", {}, m_inner->TestCooperativeLevel());
  }
  Result GetDeviceCaps(Caps* caps) const override { return m_inner->GetDeviceCaps(caps); }
  Result GetDisplayMode(std::uint32_t chain, DisplayMode* mode) const override {
    return m_inner->GetDisplayMode(chain, mode);
  }
  // The inner device writes to a local pointer, so the caller gets either a wrapper or null and
  // not the bare inner object. The other Create and Get methods use the same steps: call, wrap,
  // then log with the new label.
  Result CreateAdditionalSwapChain(PresentParameters* pp, SwapChain** chain) override {
    SwapChain* made = nullptr;
    const Result r = m_inner->CreateAdditionalSwapChain(pp, &made);
    if (chain) *chain = Succeeded(r) ? WrapOwned<RecSwapChain>(made, "chain") : nullptr;
    // The parameters are turned into text after the inner call, so values the inner device filled
    // in are what the log shows here; Reset does it the other way round.
    return Log("CreateAdditionalSwapChain", {P(pp), Out(chain, r)}, r);
  }
  Result GetSwapChain(std::uint32_t index, SwapChain** chain) override {
    SwapChain* got = nullptr;
    const Result r = m_inner->GetSwapChain(index, &got);
    if (chain) *chain = Succeeded(r) ? WrapOwned<RecSwapChain>(got, "chain") : nullptr;
    return Log("GetSwapChain", {D(index), Out(chain, r)}, r);
  }
  Result Reset(PresentParameters* pp) override {
    // Taken before the call, because the inner Reset may write to the parameters and the order in
    // which function arguments are evaluated is not fixed. The log thus shows what was asked for.
    const std::string given = P(pp);
    return Log("Reset", {given}, m_inner->Reset(pp));
  }
  Result Present(const Rect* s, const Rect* d, void* w) override {
    return Log("Present", {R(s), R(d)}, m_inner->Present(s, d, w));
  }
  // The label comes last, behind an arrow: "GetBackBuffer(0, 0, -> surf1)".
  Result GetBackBuffer(std::uint32_t chain, std::uint32_t index, Surface** surface) override {
    Surface* got = nullptr;
    const Result r = m_inner->GetBackBuffer(chain, index, &got);
    if (surface) *surface = Succeeded(r) ? WrapOwned<RecSurface>(got, "surf") : nullptr;
    return Log("GetBackBuffer", {D(chain), D(index), Out(surface, r)}, r);
  }
  // There is no result to record, so the entry carries kOk whatever the inner device did.
  void SetGammaRamp(std::uint32_t chain, std::uint32_t flags, const GammaRamp* ramp) override {
    m_inner->SetGammaRamp(chain, flags, ramp);
    // Three red entries stand for the whole ramp: a linear one with steps of 257 reads "{0 257 ..
    // 65535}". Ramps that differ elsewhere, or only in green and blue, give the same text.
    std::string first = ramp ? "{" + D(ramp->red[0]) + " " + D(ramp->red[1]) + " .. " + D(ramp->red[255]) + "}" : "null";
    Log("SetGammaRamp", {D(chain), H(flags), first}, kOk);
  }
  void GetGammaRamp(std::uint32_t chain, GammaRamp* ramp) const override { m_inner->GetGammaRamp(chain, ramp); }

  // ---- resources ----
  Result CreateTexture(std::uint32_t w, std::uint32_t h, std::uint32_t levels, std::uint32_t use,
                       Format format, Pool pool, Texture** texture) override {
    Texture* made = nullptr;
    const Result r = m_inner->CreateTexture(w, h, levels, use, format, pool, &made);
    // WrapOwned runs only on success, so a failed creation takes no number and the labels of later
    // textures don't shift.
    if (texture) *texture = Succeeded(r) ? WrapOwned<RecTexture>(made, "tex") : nullptr;
    // With usage 0, format value 22 and pool value 1, a 256 by 256 texture of one level reads
    // "CreateTexture(256, 256, 1, 0x0, 22, 1, -> tex1)".
    return Log("CreateTexture", {D(w), D(h), D(levels), H(use), E_(format), E_(pool), Out(texture, r)}, r);
  }
  Result CreateCubeTexture(std::uint32_t edge, std::uint32_t levels, std::uint32_t use, Format format,
                           Pool pool, CubeTexture** texture) override {
    CubeTexture* made = nullptr;
    const Result r = m_inner->CreateCubeTexture(edge, levels, use, format, pool, &made);
    if (texture) *texture = Succeeded(r) ? WrapOwned<RecCubeTexture>(made, "cube") : nullptr;
    return Log("CreateCubeTexture", {D(edge), D(levels), H(use), E_(format), E_(pool), Out(texture, r)}, r);
  }
  Result CreateVertexBuffer(std::uint32_t size, std::uint32_t use, std::uint32_t fvf, Pool pool,
                            VertexBuffer** buffer) override {
    VertexBuffer* made = nullptr;
    const Result r = m_inner->CreateVertexBuffer(size, use, fvf, pool, &made);
    if (buffer) *buffer = Succeeded(r) ? WrapOwned<RecVertexBuffer>(made, "vb") : nullptr;
    // The vertex format is a set of bits, so it is logged in hex like the usage.
    return Log("CreateVertexBuffer", {D(size), H(use), H(fvf), E_(pool), Out(buffer, r)}, r);
  }
  Result CreateIndexBuffer(std::uint32_t size, std::uint32_t use, Format format, Pool pool,
                           IndexBuffer** buffer) override {
    IndexBuffer* made = nullptr;
    const Result r = m_inner->CreateIndexBuffer(size, use, format, pool, &made);
    if (buffer) *buffer = Succeeded(r) ? WrapOwned<RecIndexBuffer>(made, "ib") : nullptr;
    return Log("CreateIndexBuffer", {D(size), H(use), E_(format), E_(pool), Out(buffer, r)}, r);
  }
  Result CreateRenderTarget(std::uint32_t w, std::uint32_t h, Format format, MultiSampleType ms,
                            std::uint32_t quality, bool lockable, Surface** surface) override {
    Surface* made = nullptr;
    const Result r = m_inner->CreateRenderTarget(w, h, format, ms, quality, lockable, &made);
    if (surface) *surface = Succeeded(r) ? WrapOwned<RecSurface>(made, "surf") : nullptr;
    // The lockable flag is logged as 1 or 0.
    return Log("CreateRenderTarget", {D(w), D(h), E_(format), E_(ms), D(quality), D(lockable), Out(surface, r)}, r);
  }
  Result CreateDepthStencilSurface(std::uint32_t w, std::uint32_t h, Format format, MultiSampleType ms,
                                   std::uint32_t quality, bool discard, Surface** surface) override {
    Surface* made = nullptr;
    const Result r = m_inner->CreateDepthStencilSurface(w, h, format, ms, quality, discard, &made);
    if (surface) *surface = Succeeded(r) ? WrapOwned<RecSurface>(made, "surf") : nullptr;
    return Log("CreateDepthStencilSurface", {D(w), D(h), E_(format), E_(ms), D(quality), D(discard), Out(surface, r)}, r);
  }
  Result CreateOffscreenPlainSurface(std::uint32_t w, std::uint32_t h, Format format, Pool pool,
                                     Surface** surface) override {
    Surface* made = nullptr;
    const Result r = m_inner->CreateOffscreenPlainSurface(w, h, format, pool, &made);
    if (surface) *surface = Succeeded(r) ? WrapOwned<RecSurface>(made, "surf") : nullptr;
    return Log("CreateOffscreenPlainSurface", {D(w), D(h), E_(format), E_(pool), Out(surface, r)}, r);
  }
  // Surfaces passed in are wrappers. L turns them into labels for the log and In into the real
  // surfaces, which are what the inner device has to receive.
  Result StretchRect(Surface* s, const Rect* sr, Surface* d, const Rect* dr, TextureFilter filter) override {
    return Log("StretchRect", {L(s), R(sr), L(d), R(dr), E_(filter)},
               m_inner->StretchRect(In(s), sr, In(d), dr, filter));
  }
  Result ColorFill(Surface* s, const Rect* rect, std::uint32_t argb) override {
    return Log("ColorFill", {L(s), R(rect), H(argb)}, m_inner->ColorFill(In(s), rect, argb));
  }
  Result GetRenderTargetData(Surface* target, Surface* dest) override {
    return Log("GetRenderTargetData", {L(target), L(dest)}, m_inner->GetRenderTargetData(In(target), In(dest)));
  }
  Result GetFrontBufferData(std::uint32_t chain, Surface* dest) override {
    return Log("GetFrontBufferData", {D(chain), L(dest)}, m_inner->GetFrontBufferData(chain, In(dest)));
  }
  Result CreateVertexDeclaration(const VertexElement* elements, VertexDeclaration** decl) override {
    VertexDeclaration* made = nullptr;
    const Result r = m_inner->CreateVertexDeclaration(elements, &made);
    // Each element becomes stream:offset:type:usage:index, separated by spaces: stream 0, offset
    // 12, type 2, usage 3, index 0 reads "0:12:2:3:0". A null array gives "{}".
    std::string text = "{";
    // Stream 0xFF marks the end of a declaration. The limit of 64 is tested before the element is
    // read, so an array without the marker is not followed further than that.
    for (int i = 0; elements && i < 64 && elements[i].stream != 0xFF; ++i)
      text += (i ? " " : "") + D(elements[i].stream) + ":" + D(elements[i].offset) + ":" +
              E_(elements[i].type) + ":" + E_(elements[i].usage) + ":" + D(elements[i].usageIndex);
    text += "}";
    if (decl) *decl = Succeeded(r) ? WrapOwned<RecDeclaration>(made, "decl") : nullptr;
    return Log("CreateVertexDeclaration", {text, Out(decl, r)}, r);
  }
  // The shader code itself is not logged, so two shaders can be told apart by their labels alone.
  Result CreateVertexShader(const std::uint32_t* function, VertexShader** shader) override {
    VertexShader* made = nullptr;
    const Result r = m_inner->CreateVertexShader(function, &made);
    if (shader) *shader = Succeeded(r) ? WrapOwned<RecVertexShader>(made, "vs") : nullptr;
    return Log("CreateVertexShader", {Out(shader, r)}, r);
  }
  Result CreatePixelShader(const std::uint32_t* function, PixelShader** shader) override {
    PixelShader* made = nullptr;
    const Result r = m_inner->CreatePixelShader(function, &made);
    if (shader) *shader = Succeeded(r) ? WrapOwned<RecPixelShader>(made, "ps") : nullptr;
    return Log("CreatePixelShader", {Out(shader, r)}, r);
  }

  // ---- targets ----
  Result SetRenderTarget(std::uint32_t index, Surface* s) override {
    return Log("SetRenderTarget", {D(index), L(s)}, m_inner->SetRenderTarget(index, In(s)));
  }
  // Gives back the wrapper that was set as long as it is still alive. If the caller had released
  // it, the inner surface may live on in the device, and it then gets a new wrapper with a new
  // number.
  Result GetRenderTarget(std::uint32_t index, Surface** surface) override {
    Surface* got = nullptr;
    const Result r = m_inner->GetRenderTarget(index, &got);
    if (surface) *surface = Succeeded(r) ? WrapOwned<RecSurface>(got, "surf") : nullptr;
    return Log("GetRenderTarget", {D(index), Out(surface, r)}, r);
  }
  Result SetDepthStencilSurface(Surface* s) override {
    return Log("SetDepthStencilSurface", {L(s)}, m_inner->SetDepthStencilSurface(In(s)));
  }
  Result GetDepthStencilSurface(Surface** surface) override {
    Surface* got = nullptr;
    const Result r = m_inner->GetDepthStencilSurface(&got);
    if (surface) *surface = Succeeded(r) ? WrapOwned<RecSurface>(got, "surf") : nullptr;
    return Log("GetDepthStencilSurface", {Out(surface, r)}, r);
  }

  // ---- frame ----
  Result BeginScene() override { return Log("BeginScene", {}, m_inner->BeginScene()); }
  Result EndScene() override { return Log("EndScene", {}, m_inner->EndScene()); }
  Result Clear(std::uint32_t count, const Rect* rects, std::uint32_t flags, std::uint32_t argb, float z,
               std::uint32_t stencil) override {
    // Only the first rectangle is written out; the count says how many there were. With a count of
    // zero the text is "null" even if a pointer was passed.
    return Log("Clear", {D(count), count && rects ? R(rects) : "null", H(flags), H(argb), F(z), D(stencil)},
               m_inner->Clear(count, rects, flags, argb, z, stencil));
  }
  Result SetViewport(const Viewport* v) override { return Log("SetViewport", {V(v)}, m_inner->SetViewport(v)); }
  Result GetViewport(Viewport* v) const override { return m_inner->GetViewport(v); }
  Result SetScissorRect(const Rect* r) override { return Log("SetScissorRect", {R(r)}, m_inner->SetScissorRect(r)); }
  Result GetScissorRect(Rect* r) const override { return m_inner->GetScissorRect(r); }

  // ---- states ----
  Result SetTransform(std::uint32_t state, const Matrix* m) override {
    std::string text = "null";
    if (m) {
      text = "{";
      // Row by row: entry 6 is row 1, column 2.
      for (int i = 0; i < 16; ++i) text += (i ? " " : "") + F(m->m[i / 4][i % 4]);
      text += "}";
    }
    return Log("SetTransform", {D(state), text}, m_inner->SetTransform(state, m));
  }
  Result GetTransform(std::uint32_t state, Matrix* m) const override { return m_inner->GetTransform(state, m); }
  // The values of a material, and those of a light below, are not logged; the entry shows that the
  // call was made.
  Result SetMaterial(const Material* m) override { return Log("SetMaterial", {}, m_inner->SetMaterial(m)); }
  Result SetLight(std::uint32_t index, const Light* l) override {
    return Log("SetLight", {D(index)}, m_inner->SetLight(index, l));
  }
  Result LightEnable(std::uint32_t index, bool enable) override {
    return Log("LightEnable", {D(index), D(enable)}, m_inner->LightEnable(index, enable));
  }
  // Values are logged in decimal as passed. A state that carries a float in its bits shows the bit
  // pattern, so 1.0f reads 1065353216.
  Result SetRenderState(std::uint32_t state, std::uint32_t value) override {
    return Log("SetRenderState", {D(state), D(value)}, m_inner->SetRenderState(state, value));
  }
  Result GetRenderState(std::uint32_t state, std::uint32_t* value) const override {
    return m_inner->GetRenderState(state, value);
  }
  // The argument is the common base of both texture kinds, so L and InTexture ask the object for
  // its type before they cast.
  Result SetTexture(std::uint32_t stage, BaseTexture* texture) override {
    return Log("SetTexture", {D(stage), L(texture)}, m_inner->SetTexture(stage, InTexture(texture)));
  }
  Result GetTexture(std::uint32_t stage, BaseTexture** texture) override {
    BaseTexture* got = nullptr;
    const Result r = m_inner->GetTexture(stage, &got);
    if (texture) {
      *texture = nullptr;
      // A stage with no texture succeeds with null, so both have to be tested before the type is
      // read.
      if (Succeeded(r) && got) {
        // Cast to the concrete interface first, so that the map is searched with the same kind of
        // pointer CreateTexture or CreateCubeTexture stored, and the result is the wrapper the
        // caller already knows.
        if (got->GetType() == ResourceType::CubeTexture)
          *texture = WrapOwned<RecCubeTexture>(static_cast<CubeTexture*>(got), "cube");
        else
          *texture = WrapOwned<RecTexture>(static_cast<Texture*>(got), "tex");
      }
    }
    return Log("GetTexture", {D(stage), Out(texture, r)}, r);
  }
  Result SetTextureStageState(std::uint32_t stage, std::uint32_t type, std::uint32_t value) override {
    return Log("SetTextureStageState", {D(stage), D(type), D(value)}, m_inner->SetTextureStageState(stage, type, value));
  }
  Result GetTextureStageState(std::uint32_t stage, std::uint32_t type, std::uint32_t* value) const override {
    return m_inner->GetTextureStageState(stage, type, value);
  }
  Result SetSamplerState(std::uint32_t sampler, std::uint32_t type, std::uint32_t value) override {
    return Log("SetSamplerState", {D(sampler), D(type), D(value)}, m_inner->SetSamplerState(sampler, type, value));
  }
  Result GetSamplerState(std::uint32_t sampler, std::uint32_t type, std::uint32_t* value) const override {
    return m_inner->GetSamplerState(sampler, type, value);
  }
  Result SetNPatchMode(float segments) override {
    return Log("SetNPatchMode", {F(segments)}, m_inner->SetNPatchMode(segments));
  }

  // ---- geometry ----
  Result SetVertexDeclaration(VertexDeclaration* decl) override {
    // The downcast is unchecked: the declaration must have come from a recording device. The
    // buffers and shaders below are unwrapped in the same way, and null is passed on to unbind.
    return Log("SetVertexDeclaration", {L(decl)},
               m_inner->SetVertexDeclaration(decl ? static_cast<RecDeclaration*>(decl)->InnerObject() : nullptr));
  }
  Result SetFVF(std::uint32_t fvf) override { return Log("SetFVF", {H(fvf)}, m_inner->SetFVF(fvf)); }
  Result GetFVF(std::uint32_t* fvf) const override { return m_inner->GetFVF(fvf); }
  Result SetStreamSource(std::uint32_t stream, VertexBuffer* buffer, std::uint32_t offset,
                         std::uint32_t stride) override {
    return Log("SetStreamSource", {D(stream), L(buffer), D(offset), D(stride)},
               m_inner->SetStreamSource(stream, buffer ? static_cast<RecVertexBuffer*>(buffer)->InnerObject() : nullptr,
                                        offset, stride));
  }
  Result SetIndices(IndexBuffer* buffer) override {
    return Log("SetIndices", {L(buffer)},
               m_inner->SetIndices(buffer ? static_cast<RecIndexBuffer*>(buffer)->InnerObject() : nullptr));
  }
  Result DrawPrimitive(PrimitiveType type, std::uint32_t start, std::uint32_t count) override {
    return Log("DrawPrimitive", {E_(type), D(start), D(count)}, m_inner->DrawPrimitive(type, start, count));
  }
  Result DrawIndexedPrimitive(PrimitiveType type, std::int32_t base, std::uint32_t minIndex,
                              std::uint32_t vertices, std::uint32_t start, std::uint32_t count) override {
    return Log("DrawIndexedPrimitive", {E_(type), D(base), D(minIndex), D(vertices), D(start), D(count)},
               m_inner->DrawIndexedPrimitive(type, base, minIndex, vertices, start, count));
  }
  // The vertices are not logged, only how many primitives they make and their stride; a test that
  // needs the data has to get it elsewhere.
  Result DrawPrimitiveUP(PrimitiveType type, std::uint32_t count, const void* data, std::uint32_t stride) override {
    return Log("DrawPrimitiveUP", {E_(type), D(count), D(stride)}, m_inner->DrawPrimitiveUP(type, count, data, stride));
  }
  Result DrawIndexedPrimitiveUP(PrimitiveType type, std::uint32_t minIndex, std::uint32_t vertices,
                                std::uint32_t count, const void* indices, Format indexFormat,
                                const void* data, std::uint32_t stride) override {
    return Log("DrawIndexedPrimitiveUP", {E_(type), D(minIndex), D(vertices), D(count), E_(indexFormat), D(stride)},
               m_inner->DrawIndexedPrimitiveUP(type, minIndex, vertices, count, indices, indexFormat, data, stride));
  }

  // ---- programs and constants ----
  Result SetVertexShader(VertexShader* shader) override {
    return Log("SetVertexShader", {L(shader)},
               m_inner->SetVertexShader(shader ? static_cast<RecVertexShader*>(shader)->InnerObject() : nullptr));
  }
  Result SetPixelShader(PixelShader* shader) override {
    return Log("SetPixelShader", {L(shader)},
               m_inner->SetPixelShader(shader ? static_cast<RecPixelShader*>(shader)->InnerObject() : nullptr));
  }
  // Writes n single values, not registers, so the callers do the multiplication. The type picks
  // the format at compile time: floats through F, integers through D.
  template <class T>
  static std::string Values(const T* data, std::uint32_t n) {
    if (!data) return "null";
    std::string text = "{";
    for (std::uint32_t i = 0; i < n; ++i) {
      if constexpr (std::is_same_v<T, float>) text += (i ? " " : "") + F(data[i]);
      else text += (i ? " " : "") + D(data[i]);
    }
    return text + "}";
  }
  Result SetVertexShaderConstantF(std::uint32_t start, const float* data, std::uint32_t n) override {
    // A float register has four components, so n registers are 4 * n values: one register from 0
    // may read "SetVertexShaderConstantF(0, {1 0 0 0}, 1)". The array must hold that many, since
    // the log reads them all.
    return Log("SetVertexShaderConstantF", {D(start), Values(data, 4 * n), D(n)}, m_inner->SetVertexShaderConstantF(start, data, n));
  }
  Result SetVertexShaderConstantI(std::uint32_t start, const std::int32_t* data, std::uint32_t n) override {
    return Log("SetVertexShaderConstantI", {D(start), Values(data, 4 * n), D(n)}, m_inner->SetVertexShaderConstantI(start, data, n));
  }
  Result SetVertexShaderConstantB(std::uint32_t start, const std::int32_t* data, std::uint32_t n) override {
    // A boolean register is one value, hence n and not 4 * n.
    return Log("SetVertexShaderConstantB", {D(start), Values(data, n), D(n)}, m_inner->SetVertexShaderConstantB(start, data, n));
  }
  Result SetPixelShaderConstantF(std::uint32_t start, const float* data, std::uint32_t n) override {
    return Log("SetPixelShaderConstantF", {D(start), Values(data, 4 * n), D(n)}, m_inner->SetPixelShaderConstantF(start, data, n));
  }
  Result SetPixelShaderConstantI(std::uint32_t start, const std::int32_t* data, std::uint32_t n) override {
    return Log("SetPixelShaderConstantI", {D(start), Values(data, 4 * n), D(n)}, m_inner->SetPixelShaderConstantI(start, data, n));
  }
  Result SetPixelShaderConstantB(std::uint32_t start, const std::int32_t* data, std::uint32_t n) override {
    return Log("SetPixelShaderConstantB", {D(start), Values(data, n), D(n)}, m_inner->SetPixelShaderConstantB(start, data, n));
  }
  Result GetVertexShaderConstantF(std::uint32_t start, float* data, std::uint32_t n) const override {
    return m_inner->GetVertexShaderConstantF(start, data, n);
  }
  Result GetPixelShaderConstantF(std::uint32_t start, float* data, std::uint32_t n) const override {
    return m_inner->GetPixelShaderConstantF(start, data, n);
  }

 private:
  template <class T>
  std::string Out(T** out, Result r) const {
    // The pointer is tested before it is followed. A failure, a missing output pointer and an
    // empty answer all read "-> null"; the recorded result tells a failure from the others.
    return out && *out && Succeeded(r) ? "-> " + Name(*out) : "-> null";
  }
  template <class T>
  static std::string Name(T* object);
  // The form for arguments, where null is allowed; Name itself needs an object.
  template <class T>
  std::string L(T* object) const { return object ? Name(object) : "null"; }
  static Surface* In(Surface* s);
  static BaseTexture* InTexture(BaseTexture* t);

  // Holds one reference, added in the constructor and released in the destructor.
  Device* m_inner;
  std::shared_ptr<CallLog> m_log;
  // Guards both the wrapper map and the label counters, which change together when a wrapper is
  // made.
  mutable std::mutex m_mapLock;
  // The map adds no reference, so it doesn't keep a wrapper alive; the wrapper removes its own
  // entry when it dies.
  std::map<const void*, void*> m_wrappers;  // inner object → its wrapper
  // The last number given out for each kind of label.
  std::map<std::string, int> m_serial;
};

// Every wrapper type derives from Wrapped<…>, which knows its label; the interface pointer
// handed in is always one of ours.
template <class T>
std::string RecordingDevice::Name(T* object) {
  // The branch is chosen at compile time from the interface type, so a new kind of wrapper needs a
  // branch of its own here before Out or L can name it.
  if constexpr (std::is_same_v<T, Surface>) return static_cast<RecSurface*>(object)->Label();
  else if constexpr (std::is_same_v<T, Texture>) return static_cast<RecTexture*>(object)->Label();
  else if constexpr (std::is_same_v<T, CubeTexture>) return static_cast<RecCubeTexture*>(object)->Label();
  else if constexpr (std::is_same_v<T, VertexBuffer>) return static_cast<RecVertexBuffer*>(object)->Label();
  else if constexpr (std::is_same_v<T, IndexBuffer>) return static_cast<RecIndexBuffer*>(object)->Label();
  else if constexpr (std::is_same_v<T, VertexDeclaration>) return static_cast<RecDeclaration*>(object)->Label();
  else if constexpr (std::is_same_v<T, VertexShader>) return static_cast<RecVertexShader*>(object)->Label();
  else if constexpr (std::is_same_v<T, PixelShader>) return static_cast<RecPixelShader*>(object)->Label();
  else if constexpr (std::is_same_v<T, SwapChain>) return static_cast<RecSwapChain*>(object)->Label();
  else if constexpr (std::is_same_v<T, BaseTexture>) {
    // This is the one case decided at run time, since a BaseTexture pointer may be either kind.
    // Whatever is not a cube is treated as a 2D texture.
    if (object->GetType() == ResourceType::CubeTexture) return static_cast<RecCubeTexture*>(object)->Label();
    return static_cast<RecTexture*>(object)->Label();
  }
}

Surface* RecordingDevice::In(Surface* s) { return s ? static_cast<RecSurface*>(s)->InnerObject() : nullptr; }

BaseTexture* RecordingDevice::InTexture(BaseTexture* t) {
  if (!t) return nullptr;
  // The two wrappers are unrelated classes, so casting to the wrong one would be undefined; the
  // type has to be asked first.
  if (t->GetType() == ResourceType::CubeTexture) return static_cast<RecCubeTexture*>(t)->InnerObject();
  return static_cast<RecTexture*>(t)->InnerObject();
}

// ---- wrapper members that need the device --------------------------------------------------
template <class Base, class Inner>
Wrapped<Base, Inner>::~Wrapped() {
  // "Destroyed" is not a device call but an entry that marks the end of an object, as in
  // "tex1.Destroyed()". It means that the last reference to the wrapper went; the inner object may
  // still be held elsewhere.
  m_device->Log(m_label, "Destroyed", {}, kOk);
  // Must come before the release: once the inner object is freed, another thread could get a new
  // one at the same address, and this would then erase the new one's entry.
  m_device->Forget(m_inner);
  m_inner->Release();
}

template <class Base, class Inner>
Device* Wrapped<Base, Inner>::GetDevice() const {
  // The recording device and not the inner one, so calls made through an object's device are
  // logged too. No reference is added.
  return m_device;
}

template <class Base, class Inner>
Result Wrapped<Base, Inner>::Log(const char* name, std::vector<std::string> args, Result result) const {
  return m_device->Log(m_label, name, std::move(args), result);
}

// Wraps through the device's map, so asking twice for a level whose inner surface is the same
// object gives one wrapper and one label.
Result RecTexture::GetSurfaceLevel(std::uint32_t level, Surface** surface) {
  Surface* got = nullptr;
  const Result r = m_inner->GetSurfaceLevel(level, &got);
  if (surface) *surface = Succeeded(r) ? m_device->WrapOwned<RecSurface>(got, "surf") : nullptr;
  // The arrow text is put together here because the device's Out is private. The result need not
  // be tested again: on failure the pointer has just been set to null.
  return Log("GetSurfaceLevel", {D(level), surface && *surface ? "-> " + static_cast<RecSurface*>(*surface)->Label() : "-> null"}, r);
}

Result RecCubeTexture::GetCubeMapSurface(CubeFace face, std::uint32_t level, Surface** surface) {
  Surface* got = nullptr;
  const Result r = m_inner->GetCubeMapSurface(face, level, &got);
  if (surface) *surface = Succeeded(r) ? m_device->WrapOwned<RecSurface>(got, "surf") : nullptr;
  return Log("GetCubeMapSurface", {E_(face), D(level), surface && *surface ? "-> " + static_cast<RecSurface*>(*surface)->Label() : "-> null"}, r);
}

// Shares the map with the device's GetBackBuffer, so a buffer reached by either way has the same
// wrapper if the inner objects are the same.
Result RecSwapChain::GetBackBuffer(std::uint32_t index, Surface** surface) {
  Surface* got = nullptr;
  const Result r = m_inner->GetBackBuffer(index, &got);
  if (surface) *surface = Succeeded(r) ? m_device->WrapOwned<RecSurface>(got, "surf") : nullptr;
  return Log("GetBackBuffer", {D(index), surface && *surface ? "-> " + static_cast<RecSurface*>(*surface)->Label() : "-> null"}, r);
}

Result RecSwapChain::GetFrontBufferData(Surface* destination) {
  // The inner chain must get the real surface; null stays null, and the inner chain decides what
  // that means.
  Surface* inner = destination ? static_cast<RecSurface*>(destination)->InnerObject() : nullptr;
  return Log("GetFrontBufferData", {destination ? static_cast<RecSurface*>(destination)->Label() : "null"},
             m_inner->GetFrontBufferData(inner));
}

// ---- the enumerator ------------------------------------------------------------------------
class RecordingDirect3D final : public Direct3D {
 public:
  RecordingDirect3D(Direct3D* inner, std::shared_ptr<CallLog> log) : m_inner(inner), m_log(std::move(log)) {
    m_inner->AddRef();
  }
  ~RecordingDirect3D() override { m_inner->Release(); }

  // Const because the enumerator's queries are const. The log can still grow, since the shared
  // pointer leads to a log that is not const.
  Result Log(const char* name, std::vector<std::string> args, Result r) const {
    m_log->Add(RecordedCall{std::string(), name, std::move(args), r});
    return r;
  }
  std::uint32_t GetAdapterCount() const override { return m_inner->GetAdapterCount(); }
  Result GetAdapterIdentifier(std::uint32_t a, std::uint32_t flags, AdapterIdentifier* id) const override {
    return Log("GetAdapterIdentifier", {D(a), H(flags)}, m_inner->GetAdapterIdentifier(a, flags, id));
  }
  std::uint32_t GetAdapterModeCount(std::uint32_t a, Format f) const override {
    return m_inner->GetAdapterModeCount(a, f);
  }
  // Each probe is logged with its result, including the failing one with which a loop over the
  // modes ends. The mode found is not part of the text.
  Result EnumAdapterModes(std::uint32_t a, Format f, std::uint32_t i, DisplayMode* m) const override {
    return Log("EnumAdapterModes", {D(a), E_(f), D(i)}, m_inner->EnumAdapterModes(a, f, i, m));
  }
  Result GetAdapterDisplayMode(std::uint32_t a, DisplayMode* m) const override {
    return Log("GetAdapterDisplayMode", {D(a)}, m_inner->GetAdapterDisplayMode(a, m));
  }
  MonitorHandle GetAdapterMonitor(std::uint32_t a) const override { return m_inner->GetAdapterMonitor(a); }
  Result CheckDeviceFormat(std::uint32_t a, DeviceType t, Format af, std::uint32_t use, ResourceType rt,
                           Format cf) const override {
    return Log("CheckDeviceFormat", {D(a), E_(t), E_(af), H(use), E_(rt), E_(cf)},
               m_inner->CheckDeviceFormat(a, t, af, use, rt, cf));
  }
  // The number of quality levels that comes back is not logged, just the question and the result.
  Result CheckDeviceMultiSampleType(std::uint32_t a, DeviceType t, Format f, bool windowed,
                                    MultiSampleType ms, std::uint32_t* q) const override {
    return Log("CheckDeviceMultiSampleType", {D(a), E_(t), E_(f), D(windowed), E_(ms)},
               m_inner->CheckDeviceMultiSampleType(a, t, f, windowed, ms, q));
  }
  Result CheckDepthStencilMatch(std::uint32_t a, DeviceType t, Format af, Format rf, Format df) const override {
    return Log("CheckDepthStencilMatch", {D(a), E_(t), E_(af), E_(rf), E_(df)},
               m_inner->CheckDepthStencilMatch(a, t, af, rf, df));
  }
  Result GetDeviceCaps(std::uint32_t a, DeviceType t, Caps* caps) const override {
    return Log("GetDeviceCaps", {D(a), E_(t)}, m_inner->GetDeviceCaps(a, t, caps));
  }
  Result CreateDevice(std::uint32_t a, DeviceType t, void* window, std::uint32_t behaviour,
                      PresentParameters* pp, Device** device) override {
    // Taken before the call for the same reason as in Reset: the inner enumerator may change the
    // parameters.
    const std::string given = P(pp);
    Device* made = nullptr;
    const Result r = m_inner->CreateDevice(a, t, window, behaviour, pp, &made);
    // Set to null first, so that a failure leaves no stale pointer with the caller.
    if (device) *device = nullptr;
    if (Succeeded(r) && made) {
      if (device) *device = CreateRecordingDevice(made, m_log);
      // Drops the reference that came with the new device. The recording device added its own, so
      // the count goes 1, 2, 1 and the wrapper is the sole owner; if the caller gave no place for
      // the device, it goes from 1 to 0 and the device is freed.
      made->Release();
    }
    return Log("CreateDevice", {D(a), E_(t), H(behaviour), given}, r);
  }

 private:
  Direct3D* m_inner;
  std::shared_ptr<CallLog> m_log;
};

}  // namespace

// Null is returned if either argument is missing, so the classes can use both without testing
// them. The caller keeps its own reference to the inner device and gets a separate object to
// release.
Device* CreateRecordingDevice(Device* inner, std::shared_ptr<CallLog> log) {
  if (!inner || !log) return nullptr;
  return new RecordingDevice(inner, std::move(log));
}

// Devices made through the result are wrapped as well and write to the same log, so one log shows
// the enumerator's and the devices' calls in order.
Direct3D* CreateRecordingDirect3D(Direct3D* inner, std::shared_ptr<CallLog> log) {
  if (!inner || !log) return nullptr;
  return new RecordingDirect3D(inner, std::move(log));
}

}  // namespace vq::d3d9
