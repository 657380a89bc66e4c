// The renderer's device front: the state filter and the dynamic vertex buffer, on the null device.
//
//   StateFilter*  a frame of 1,000 draws' state calls (10 per draw: six render states, two
//                 sampler states, a texture-stage state and a texture), about half of them
//                 repeating the value already set. Filter: the calls through ZDirect3DDevice
//                 over a device whose state calls only count (the filter's own cost), and over
//                 the null device (which keeps the changes under its lock). Array: the same
//                 call sequence stored into plain arrays indexed like the filter's tables (no
//                 comparison, no device) — the floor. Unfiltered:
//                 the same calls straight to the null device, for its own share. Every side
//                 adds up the results of its calls, and the stored values are read at the end.
//   Sprites*      a frame of 2,000 quads of 4 × 28-byte vertices appended one quad per lock.
//                 Buffer: ZD3DDynamicBuffer::LockVertices / fill / Unlock on a 64 KiB dynamic
//                 vertex buffer of the null device. Memcpy: the same bytes copied into a plain
//                 64 KiB buffer at the same offsets (the stride-aligned step and the wrap to 0
//                 computed the same way). Both read one byte of the last quad written.
// Run: build/bench/bench_render_device --benchmark_min_time=0.2
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

#include "engine/drawing/_wintel/renderd3d/ZD3DBuffers.h"
#include "engine/drawing/_wintel/renderd3d/ZDirect3DDevice.h"
#include "platform/d3d9/null/NullDevice.h"

namespace {

using namespace vq;
using namespace vq::d3d9;

// One frame is 1,000 passes of the ten pushes in FrameCalls, so a benchmark iteration issues
// 10,000 state calls.
constexpr int kDraws = 1000;

enum class Call : std::uint8_t { Render, Sampler, Stage, Texture };
// One recorded call, replayed by Issue. Render and Texture calls leave `b` at 0 and Issue does not
// read it for them; Sampler and Stage calls use all three numbers. A texture is kept as an index
// rather than a pointer, so the same list works with whatever texture table the caller passes.
struct StateCall {
  Call call;
  std::uint32_t a, b, value;  // state (or stage, sampler), type, value (or texture index)
};

// Two materials alternate every other draw; within a material pair the blend and texture factor
// change every draw and the rest repeat, so about half of the calls set the value already held.
std::vector<StateCall> FrameCalls() {
  // The list is built in full before the caller's timed loop and only read there, so neither the
  // vector's growth nor the arithmetic below is measured.
  std::vector<StateCall> calls;
  for (int i = 0; i < kDraws; ++i) {
    // The material index holds for two draws and then flips: draws 0 and 1 give 0, draws 2 and 3
    // give 1, draws 4 and 5 give 0 again. It drives depth write, the U address mode and the
    // texture, so these three change together on every second draw.
    const std::uint32_t m = std::uint32_t(i / 2 % 2);
    // This value and the texture factor differ from the previous draw on each draw. With the three
    // material calls changing every second draw, a repeated frame has 2 × 1,000 + 3 × 500 = 3,500
    // calls that change a value and 6,500 that repeat one. The last draw also differs from the
    // first in all five, so replaying the list keeps these counts.
    calls.push_back({Call::Render, rs::kAlphaBlendEnable, 0, std::uint32_t(i % 2)});
    calls.push_back({Call::Render, rs::kSrcBlend, 0, blend::kSrcAlpha});
    calls.push_back({Call::Render, rs::kDestBlend, 0, blend::kInvSrcAlpha});
    calls.push_back({Call::Render, rs::kZWriteEnable, 0, m});
    calls.push_back({Call::Render, rs::kCullMode, 0, cull::kCcw});
    // The low 24 bits step through seven greys under a fixed top byte: draw 0 gives 0xFF000000,
    // draw 6 gives 0xFF666666, draw 7 is back at 0xFF000000. Neighbouring draws never share a
    // value, so a filter cannot drop this call within the frame.
    calls.push_back({Call::Render, rs::kTextureFactor, 0, 0xFF000000u | std::uint32_t(i % 7) * 0x111111u});
    calls.push_back({Call::Sampler, 0, samp::kAddressU, m ? address::kClamp : address::kWrap});
    calls.push_back({Call::Sampler, 0, samp::kMinFilter, 2});
    calls.push_back({Call::Stage, 0, tss::kColorOp, top::kModulate});
    // The value is a position in the two-entry texture array passed to Issue, which turns it into
    // a pointer.
    calls.push_back({Call::Texture, 0, 0, m});
  }
  return calls;
}

// Owns a null Direct3D object and one device for the length of a benchmark. Declare it before
// anything made from the device: locals are destroyed in reverse order, so the device then goes
// last. Do not copy it, since both copies would release the same two pointers.
struct NullDevice {
  // The member initializer runs before the constructor body, which needs the object to create the
  // device.
  Direct3D* d3d = CreateNullDirect3D();
  Device* device = nullptr;
  NullDevice() {
    PresentParameters pp;
    pp.backBufferWidth = 32;
    pp.backBufferHeight = 32;
    d3d->CreateDevice(0, DeviceType::Hal, nullptr, create::kMultithreaded, &pp, &device);
  }
  ~NullDevice() {
    // The device goes first because it was created from the Direct3D object; both references are
    // dropped here, once each.
    device->Release();
    d3d->Release();
  }
};

// A device whose state calls only count the changes that reach it; every other call fails.
// Its calls cost next to nothing, so the filter's own share shows.
class CountingDevice final : public Device {
 public:
  // The slots follow the order of the Call enumerators: Render 0, Sampler 1, Stage 2, Texture 3.
  // They start at zero and are never reset, so state calls forwarded before the timed loop are
  // counted as well.
  std::uint64_t changes[4] = {};  // render, sampler, stage states, textures

  Result TestCooperativeLevel() override { return kErrInvalidCall; }
  Result GetDeviceCaps(Caps*) const override { return kErrInvalidCall; }
  Result GetDisplayMode(std::uint32_t, DisplayMode*) const override { return kErrInvalidCall; }
  Result CreateAdditionalSwapChain(PresentParameters*, SwapChain**) override { return kErrInvalidCall; }
  Result GetSwapChain(std::uint32_t, SwapChain**) override { return kErrInvalidCall; }
  Result Reset(PresentParameters*) override { return kErrInvalidCall; }
  Result Present(const Rect*, const Rect*, void*) override { return kErrInvalidCall; }
  Result GetBackBuffer(std::uint32_t, std::uint32_t, Surface**) override { return kErrInvalidCall; }
  // The gamma calls return nothing, so they cannot report failure as their neighbours do; the
  // getter leaves the caller's ramp untouched.
  void SetGammaRamp(std::uint32_t, std::uint32_t, const GammaRamp*) override {}
  void GetGammaRamp(std::uint32_t, GammaRamp*) const override {}
  Result CreateTexture(std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t, Format, Pool, Texture**) override { return kErrInvalidCall; }
  Result CreateCubeTexture(std::uint32_t, std::uint32_t, std::uint32_t, Format, Pool, CubeTexture**) override { return kErrInvalidCall; }
  Result CreateVertexBuffer(std::uint32_t, std::uint32_t, std::uint32_t, Pool, VertexBuffer**) override { return kErrInvalidCall; }
  Result CreateIndexBuffer(std::uint32_t, std::uint32_t, Format, Pool, IndexBuffer**) override { return kErrInvalidCall; }
  Result CreateRenderTarget(std::uint32_t, std::uint32_t, Format, MultiSampleType, std::uint32_t, bool, Surface**) override { return kErrInvalidCall; }
  Result CreateDepthStencilSurface(std::uint32_t, std::uint32_t, Format, MultiSampleType, std::uint32_t, bool, Surface**) override { return kErrInvalidCall; }
  Result CreateOffscreenPlainSurface(std::uint32_t, std::uint32_t, Format, Pool, Surface**) override { return kErrInvalidCall; }
  Result StretchRect(Surface*, const Rect*, Surface*, const Rect*, TextureFilter) override { return kErrInvalidCall; }
  Result ColorFill(Surface*, const Rect*, std::uint32_t) override { return kErrInvalidCall; }
  Result GetRenderTargetData(Surface*, Surface*) override { return kErrInvalidCall; }
  Result GetFrontBufferData(std::uint32_t, Surface*) override { return kErrInvalidCall; }
  Result CreateVertexDeclaration(const VertexElement*, VertexDeclaration**) override { return kErrInvalidCall; }
  Result CreateVertexShader(const std::uint32_t*, VertexShader**) override { return kErrInvalidCall; }
  Result CreatePixelShader(const std::uint32_t*, PixelShader**) override { return kErrInvalidCall; }
  Result SetRenderTarget(std::uint32_t, Surface*) override { return kErrInvalidCall; }
  Result GetRenderTarget(std::uint32_t, Surface**) override { return kErrInvalidCall; }
  Result SetDepthStencilSurface(Surface*) override { return kErrInvalidCall; }
  Result GetDepthStencilSurface(Surface**) override { return kErrInvalidCall; }
  Result BeginScene() override { return kErrInvalidCall; }
  Result EndScene() override { return kErrInvalidCall; }
  Result Clear(std::uint32_t, const Rect*, std::uint32_t, std::uint32_t, float, std::uint32_t) override { return kErrInvalidCall; }
  Result SetViewport(const Viewport*) override { return kErrInvalidCall; }
  Result GetViewport(Viewport*) const override { return kErrInvalidCall; }
  Result SetScissorRect(const Rect*) override { return kErrInvalidCall; }
  Result GetScissorRect(Rect*) const override { return kErrInvalidCall; }
  Result SetTransform(std::uint32_t, const Matrix*) override { return kErrInvalidCall; }
  Result GetTransform(std::uint32_t, Matrix*) const override { return kErrInvalidCall; }
  Result SetMaterial(const Material*) override { return kErrInvalidCall; }
  Result SetLight(std::uint32_t, const Light*) override { return kErrInvalidCall; }
  Result LightEnable(std::uint32_t, bool) override { return kErrInvalidCall; }
  // The four state setters ignore their arguments and report success, so the caller sees an
  // accepted change at the price of one increment. No value is kept, which is why the matching
  // getters fail.
  Result SetRenderState(std::uint32_t, std::uint32_t) override {
    ++changes[0];
    return kOk;
  }
  Result GetRenderState(std::uint32_t, std::uint32_t*) const override { return kErrInvalidCall; }
  Result SetTexture(std::uint32_t, BaseTexture*) override {
    ++changes[3];
    return kOk;
  }
  Result GetTexture(std::uint32_t, BaseTexture**) override { return kErrInvalidCall; }
  Result SetTextureStageState(std::uint32_t, std::uint32_t, std::uint32_t) override {
    ++changes[2];
    return kOk;
  }
  Result GetTextureStageState(std::uint32_t, std::uint32_t, std::uint32_t*) const override { return kErrInvalidCall; }
  Result SetSamplerState(std::uint32_t, std::uint32_t, std::uint32_t) override {
    ++changes[1];
    return kOk;
  }
  Result GetSamplerState(std::uint32_t, std::uint32_t, std::uint32_t*) const override { return kErrInvalidCall; }
  Result SetNPatchMode(float) override { return kErrInvalidCall; }
  Result SetVertexDeclaration(VertexDeclaration*) override { return kErrInvalidCall; }
  Result SetFVF(std::uint32_t) override { return kErrInvalidCall; }
  Result GetFVF(std::uint32_t*) const override { return kErrInvalidCall; }
  Result SetStreamSource(std::uint32_t, VertexBuffer*, std::uint32_t, std::uint32_t) override { return kErrInvalidCall; }
  Result SetIndices(IndexBuffer*) override { return kErrInvalidCall; }
  Result DrawPrimitive(PrimitiveType, std::uint32_t, std::uint32_t) override { return kErrInvalidCall; }
  Result DrawIndexedPrimitive(PrimitiveType, std::int32_t, std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t) override { return kErrInvalidCall; }
  Result DrawPrimitiveUP(PrimitiveType, std::uint32_t, const void*, std::uint32_t) override { return kErrInvalidCall; }
  Result DrawIndexedPrimitiveUP(PrimitiveType, std::uint32_t, std::uint32_t, std::uint32_t, const void*, Format, const void*, std::uint32_t) override { return kErrInvalidCall; }
  Result SetVertexShader(VertexShader*) override { return kErrInvalidCall; }
  Result SetPixelShader(PixelShader*) override { return kErrInvalidCall; }
  Result SetVertexShaderConstantF(std::uint32_t, const float*, std::uint32_t) override { return kErrInvalidCall; }
  Result SetVertexShaderConstantI(std::uint32_t, const std::int32_t*, std::uint32_t) override { return kErrInvalidCall; }
  Result SetVertexShaderConstantB(std::uint32_t, const std::int32_t*, std::uint32_t) override { return kErrInvalidCall; }
  Result SetPixelShaderConstantF(std::uint32_t, const float*, std::uint32_t) override { return kErrInvalidCall; }
  Result SetPixelShaderConstantI(std::uint32_t, const std::int32_t*, std::uint32_t) override { return kErrInvalidCall; }
  Result SetPixelShaderConstantB(std::uint32_t, const std::int32_t*, std::uint32_t) override { return kErrInvalidCall; }
  Result GetVertexShaderConstantF(std::uint32_t, float*, std::uint32_t) const override { return kErrInvalidCall; }
  Result GetPixelShaderConstantF(std::uint32_t, float*, std::uint32_t) const override { return kErrInvalidCall; }
};

// Replays the list on anything that has the four setters: the filter, the plain arrays or a bare
// device. Sharing this loop gives each side the same switch and the same order of calls.
// `textures` needs an entry for each index in the list, here 0 and 1.
template <typename Front>
std::uint32_t Issue(Front& front, const std::vector<StateCall>& calls, BaseTexture* const* textures) {
  // Summing the return codes gives the caller one number that depends on every call. The sum is
  // unsigned, so it wraps without undefined behaviour should error codes add up.
  std::uint32_t results = 0;
  for (const StateCall& c : calls) {
    switch (c.call) {
      case Call::Render: results += std::uint32_t(front.SetRenderState(c.a, c.value)); break;
      case Call::Sampler: results += std::uint32_t(front.SetSamplerState(c.a, c.b, c.value)); break;
      case Call::Stage: results += std::uint32_t(front.SetTextureStageState(c.a, c.b, c.value)); break;
      case Call::Texture: results += std::uint32_t(front.SetTexture(c.a, textures[c.value])); break;
    }
  }
  return results;
}

// The frame through the filter over `device`; `textures` are the null device's.
void FilterFrames(benchmark::State& state, Device* device, BaseTexture* const* textures) {
  // The manager lives on the heap under a reference count: the AddRef here is paired with the
  // Release at the end, after the last read of its tables.
  auto* manager = new ZDirect3DDevice(device);
  manager->AddRef();
  // Setting the defaults before the loop gives the filter known starting values and keeps that
  // work out of the timing.
  manager->ApplyDefaultStates();
  const auto calls = FrameCalls();
  for (auto _ : state) {
    benchmark::DoNotOptimize(Issue(*manager, calls, textures));
    // These two reads go through the class, not through `manager`. They use the stored texture
    // factor and stage 0 texture, so the tables have to hold the frame's result when the iteration
    // ends.
    benchmark::DoNotOptimize(ZDirect3DDevice::RenderState(rs::kTextureFactor).current);
    benchmark::DoNotOptimize(ZDirect3DDevice::StageTexture(0));
  }
  // Items are single state calls, 10,000 an iteration, so the reported rate compares directly with
  // the array and unfiltered runs.
  state.SetItemsProcessed(state.iterations() * std::int64_t(calls.size()));
  manager->Release();
}

void BM_StateFilterThroughManager(benchmark::State& state) {
  NullDevice null;
  Texture* textures[2] = {};
  // The textures come from the null device because CountingDevice::CreateTexture only fails. The
  // loop variable is a reference to the array slot, so each new pointer lands in `textures`.
  for (Texture*& t : textures) null.device->CreateTexture(4, 4, 1, 0, Format::A8R8G8B8, Pool::Managed, &t);
  // An array of Texture* cannot be passed as an array of BaseTexture*, so each pointer is
  // converted into a second array. It adds no references; `textures` remains the one to release.
  BaseTexture* const bases[2] = {textures[0], textures[1]};
  auto* counting = new CountingDevice;
  FilterFrames(state, counting, bases);
  // The counts are read after FilterFrames has released the manager, so this function holds its
  // own reference to the counting device until the next line.
  benchmark::DoNotOptimize(counting->changes);
  counting->Release();
  for (Texture* t : textures) t->Release();
}

// Differs from the run above only in the device behind the filter. The gap between the two is what
// the null device costs for the calls the filter lets through.
void BM_StateFilterThroughManagerNullDevice(benchmark::State& state) {
  NullDevice null;
  Texture* textures[2] = {};
  for (Texture*& t : textures) null.device->CreateTexture(4, 4, 1, 0, Format::A8R8G8B8, Pool::Managed, &t);
  BaseTexture* const bases[2] = {textures[0], textures[1]};
  FilterFrames(state, null.device, bases);
  for (Texture* t : textures) t->Release();
}

// The same tables as the filter's, stored without comparing and without a device.
struct ArrayStore {
  // The tables start at zero rather than at the device defaults, which makes no difference here
  // because no store looks at the old value.
  std::uint32_t render[ZDirect3DDevice::kRenderStates] = {};
  std::uint32_t samplers[ZDirect3DDevice::kSamplers * ZDirect3DDevice::kSamplerStates] = {};
  std::uint32_t stages[ZDirect3DDevice::kStages][ZDirect3DDevice::kStageStates] = {};
  BaseTexture* textures[ZDirect3DDevice::kStages] = {};
  Result SetRenderState(std::uint32_t s, std::uint32_t v) {
    render[s] = v;
    return kOk;
  }
  Result SetSamplerState(std::uint32_t s, std::uint32_t t, std::uint32_t v) {
    // Samplers sit in one flat table, a row of kSamplerStates per sampler: state t of sampler 0 is
    // at t, of sampler 1 at kSamplerStates + t. Nothing checks the range, so indices must stay
    // below the table sizes; FrameCalls uses sampler and stage 0 only.
    samplers[s * ZDirect3DDevice::kSamplerStates + t] = v;
    return kOk;
  }
  Result SetTextureStageState(std::uint32_t s, std::uint32_t t, std::uint32_t v) {
    stages[s][t] = v;
    return kOk;
  }
  Result SetTexture(std::uint32_t s, BaseTexture* t) {
    // Only the pointer is stored and no reference is taken, so the benchmark must keep the
    // textures alive while it uses the store.
    textures[s] = t;
    return kOk;
  }
};

void BM_StateFilterArrayStore(benchmark::State& state) {
  // The null device is needed only to create the textures; the timed loop never calls it.
  NullDevice null;
  Texture* textures[2] = {};
  for (Texture*& t : textures) null.device->CreateTexture(4, 4, 1, 0, Format::A8R8G8B8, Pool::Managed, &t);
  ArrayStore store;
  const auto calls = FrameCalls();
  BaseTexture* const bases[2] = {textures[0], textures[1]};
  for (auto _ : state) {
    benchmark::DoNotOptimize(Issue(store, calls, bases));
    benchmark::DoNotOptimize(store.render[rs::kTextureFactor]);
    benchmark::DoNotOptimize(store.textures[0]);
    // A compiler barrier between frames, there to keep one frame's stores from being folded into
    // the next frame's identical ones.
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * std::int64_t(calls.size()));
  for (Texture* t : textures) t->Release();
}

void BM_StateFilterUnfilteredNullDevice(benchmark::State& state) {
  NullDevice null;
  Texture* textures[2] = {};
  for (Texture*& t : textures) null.device->CreateTexture(4, 4, 1, 0, Format::A8R8G8B8, Pool::Managed, &t);
  const auto calls = FrameCalls();
  BaseTexture* const bases[2] = {textures[0], textures[1]};
  for (auto _ : state) {
    benchmark::DoNotOptimize(Issue(*null.device, calls, bases));
    // The device has no table to look at directly, so the final factor is fetched with a call.
    // That adds one device call to the frame's 10,000.
    std::uint32_t factor = 0;
    null.device->GetRenderState(rs::kTextureFactor, &factor);
    benchmark::DoNotOptimize(factor);
  }
  state.SetItemsProcessed(state.iterations() * std::int64_t(calls.size()));
  for (Texture* t : textures) t->Release();
}

constexpr int kQuads = 2000;
// A quad is 4 × 28 = 112 bytes, so a frame writes 2,000 × 112 = 224,000 bytes, more than three
// times the 65,536-byte buffer. Wrapping is therefore part of each measured frame.
constexpr std::uint32_t kStride = 28, kQuadBytes = 4 * kStride, kBufferBytes = 64 * 1024;

// Four vertices of a quad: position, colour, one texture coordinate (28 bytes each).
void FillQuad(std::uint8_t* out, int i) {
  // Seven 4-byte members make the 28 bytes; `pad` supplies the last four and the assertion below
  // catches any change in size.
  struct V {
    float x, y, z;
    std::uint32_t color;
    float u, v, pad;
  };
  static_assert(sizeof(V) == kStride);
  // Quads fill a grid 64 wide, row by row: quad 65 has its corner at (1, 1), and quad 1999, the
  // last, at (15, 31).
  const float x = float(i % 64), y = float(i / 64);
  const V q[4] = {{x, y, 0, 0xFFFFFFFF, 0, 0, 0},
                  {x + 1, y, 0, 0xFFFFFFFF, 1, 0, 0},
                  {x, y + 1, 0, 0xFFFFFFFF, 0, 1, 0},
                  {x + 1, y + 1, 0, 0xFFFFFFFF, 1, 1, 0}};
  // Copies all 112 bytes, so `out` needs room for a whole quad but no particular alignment.
  std::memcpy(out, q, sizeof q);
}

void BM_SpritesDynamicBuffer(benchmark::State& state) {
  NullDevice null;
  auto* manager = new ZDirect3DDevice(null.device);
  manager->AddRef();
  {
    // The inner block ends the buffer's life before the manager is released, since the buffer was
    // built on a reference to that manager. The default pool goes with the dynamic usage: Direct3D
    // 9 does not allow dynamic resources in the managed pool.
    ZD3DDynamicBuffer buffer(*manager, ZD3DDynamicBuffer::Kind::Vertex, kBufferBytes,
                             usage::kDynamic | usage::kWriteOnly, Pool::Default);
    std::uint8_t last = 0;
    for (auto _ : state) {
      std::uint32_t first = 0;
      for (int i = 0; i < kQuads; ++i) {
        // Each quad takes its own lock, so the cost of a lock and unlock pair is measured 2,000
        // times a frame. The pointer is used only until Unlock, which is why the last byte is read
        // before that call.
        auto* p = static_cast<std::uint8_t*>(buffer.LockVertices(4, kStride, first));
        FillQuad(p, i);
        last = p[kQuadBytes - 1];
        buffer.Unlock();
      }
      benchmark::DoNotOptimize(first);
      benchmark::DoNotOptimize(last);
    }
    state.SetBytesProcessed(state.iterations() * std::int64_t(kQuads) * kQuadBytes);
  }
  manager->Release();
}

void BM_SpritesMemcpy(benchmark::State& state) {
  std::vector<std::uint8_t> buffer(kBufferBytes);
  // The offset lives outside the timed loop, so a frame goes on where the previous one stopped
  // instead of starting at 0.
  std::uint32_t offset = 0;
  std::uint8_t last = 0;
  for (auto _ : state) {
    std::uint32_t first = 0;
    for (int i = 0; i < kQuads; ++i) {
      // Moves to the next multiple of 28, and by a whole stride when already on one. From 0 the
      // first quad goes to 28 and ends at 140; the second starts at 168, so quads lie 140 bytes
      // apart.
      offset = offset + kStride - offset % kStride;
      // Tested after the step, so a quad never straddles the end. In the first lap the quad at
      // 65,408 ends at 65,520; the next would start at 65,548, so it goes to 0. A lap holds 468
      // quads, and a frame wraps about four times.
      if (offset + kQuadBytes > kBufferBytes) offset = 0;
      std::uint8_t* p = buffer.data() + offset;
      // The division is exact, as the offset is a multiple of the stride: 168 / 28 gives vertex 6.
      // It must come before the offset moves past the quad.
      first = offset / kStride;
      offset += kQuadBytes;
      FillQuad(p, i);
      last = p[kQuadBytes - 1];
    }
    benchmark::DoNotOptimize(first);
    benchmark::DoNotOptimize(last);
    benchmark::ClobberMemory();
  }
  // Counts only the quad bytes, not the vertex skipped between quads, the same as the dynamic
  // buffer run.
  state.SetBytesProcessed(state.iterations() * std::int64_t(kQuads) * kQuadBytes);
}

// The first run against the array run shows the filter's own cost; the second against the
// unfiltered one shows what dropping repeated calls saves on the null device.
BENCHMARK(BM_StateFilterThroughManager);
BENCHMARK(BM_StateFilterThroughManagerNullDevice);
BENCHMARK(BM_StateFilterArrayStore);
BENCHMARK(BM_StateFilterUnfilteredNullDevice);
BENCHMARK(BM_SpritesDynamicBuffer);
BENCHMARK(BM_SpritesMemcpy);

}  // namespace

// Expands to main, so it has to stand outside the unnamed namespace to be the program's entry
// point.
BENCHMARK_MAIN();
