// The frame's render command list: one camera pass of the demo's size recorded and executed
// on the null device, against a std::vector<std::variant<...>> of the same commands whose
// visitor makes the same calls.
//
//   The pass: target, viewport, clear and view; the ambient list of 60 items; three lights,
//   each with its scissor, light, shadow matrix, a shadow-map list of 12 casters and a
//   lighting list of 20 receivers; the opaque and transparent remainder (six lists of 5 to 10
//   items); the foreground pass with its projection pushed and popped. 40 commands, 205 draw
//   items, of four materials of two sub-classes. A material applies its binders with one
//   shader-constant upload of the view and draws each object with one constant upload and one
//   DrawPrimitive, on the null device.
//   CommandList*  ZRenderCommandList (byte buffer, 40-byte headers, items read in place) and
//                 ZRenderCommandInterpreter (its view, light and projection checks included).
//   Variant*      a std::vector of std::variant commands (each draw list a std::vector of
//                 items), reserved once and cleared per frame, and a std::visit whose
//                 alternatives make the interpreter's calls for those commands, with the same
//                 finiteness checks.
//   *Record: recording only; *Execute: executing the recorded pass; *Frame: both.
// Both sides run on one thread against the same renderer, device and materials; the back
// buffer is 64 × 48 so that the two clears (memory work of the null device, the same on both
// sides) do not hide the rest.
// Run: build/bench/bench_command_list --benchmark_min_time=0.2
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "bench/support/BenchMaterialSubClass.h"
#include "common/basic/ZMemory.h"
#include "engine/drawing/_wintel/renderd3d/ZD3DSharedResources.h"
#include "engine/drawing/_wintel/renderd3d/ZDirect3DDevice.h"
#include "engine/drawing/_wintel/renderd3d/ZMaterialDrawContext.h"
#include "engine/drawing/_wintel/renderd3d/ZRenderCommandInterpreter.h"
#include "engine/drawing/_wintel/renderd3d/ZRenderCommandList.h"
#include "engine/drawing/_wintel/renderd3d/ZRenderWintelD3D.h"
#include "engine/drawing/_wintel/renderd3d/ZRenderWintelD3DDll.h"
#include "engine/drawing/draw/ZRenderDraw.h"
#include "engine/drawing/material/ZRenderMaterialInstance.h"
#include "engine/drawing/material/ZRenderObject.h"
#include "engine/system/interface/ZSysInterface.h"
#include "engine/zstdlib/containers/CGlobalCom.h"
#include "platform/d3d9/null/NullDevice.h"
#include "platform/window/PlatformWindow.h"

namespace {

using namespace vq;

// --- materials whose calls reach the null device

using bench::BenchSubClass;

// Replays one fixed pass in two encodings and times both, so that the difference left is the cost
// of storing and dispatching commands. A single shared Bench holds the renderer, the scene and the
// presorted item lists; the record functions read those lists, and both executors end in the
// material's DrawObjects below. Recording must come before executing, and a recorded pass can be
// executed repeatedly. The draw context and device state carry over from one execution to the
// next, while the variant side's projection stack and view check start afresh each time.
class BenchMaterial final : public ZRenderMaterialInstance {
 public:
  BenchMaterial(ZRenderMaterialSubClass* subClass, std::uint16_t rank)
      : ZRenderMaterialInstance("bench", subClass, 0, ZRenderMaterialParam(), rank) {
    SetRank(rank);
  }
  void ApplyMaterialBinders(ZMaterialDrawContext& context) override {
    // Three registers are twelve floats, read straight from the transform's memory into registers
    // 0 to 2. The per-object constant goes to register 4, so the view survives for the whole
    // batch.
    D3DState().device->SetVertexShaderConstantF(0, reinterpret_cast<const float*>(&context.m_ViewTransform), 3);
  }
  // Issues the calls for the whole run itself and does not go through each instance's Draw. The
  // upload differs per object because it carries the owner number: owner 7 gives {7, 0, 0, 1}.
  int DrawObjects(ZRenderObjectInstance* const* objects, int count, ZMaterialDrawContext&) override {
    ZDirect3DDevice* device = D3DState().device;
    for (int i = 0; i < count; ++i) {
      const float owner[4] = {float(objects[i]->GetOwner()), 0, 0, 1};
      device->SetVertexShaderConstantF(4, owner, 1);
      // Goes to the underlying device through GetDevice(), whereas the constants go through the
      // ZDirect3DDevice wrapper. Each call asks for 12 triangles starting at vertex 0.
      device->GetDevice()->DrawPrimitive(d3d9::PrimitiveType::TriangleList, 0, 12);
    }
    // Reports every object as drawn; nothing is skipped here.
    return count;
  }
  void InstanceHook() override {}
  // Scene builds its objects directly from the materials, so no primitive has to be turned into
  // one here.
  ZRenderObject* CreateRenderObject(PrimRef) override { return nullptr; }
  void DestroyObject(ZRenderObject* object) override { delete object; }
};

class BenchObject final : public ZRenderObject {
 public:
  explicit BenchObject(ZRenderMaterialInstance* material) : ZRenderObject(material, 0) {}
  // Defined below BenchInstance, whose complete type it needs. The caller owns the returned
  // instance; Scene puts it in a unique_ptr at once.
  ZRenderObjectInstance* CreateInstance(std::uint32_t owner) override;
};

class BenchInstance final : public ZRenderObjectInstance {
 public:
  BenchInstance(ZRenderObject& object, std::uint32_t owner) : ZRenderObjectInstance(object, owner) {}
  // Left empty because BenchMaterial::DrawObjects makes the device calls for its instances.
  void Draw(ZMaterialDrawContext&) override {}
};

ZRenderObjectInstance* BenchObject::CreateInstance(std::uint32_t owner) { return new BenchInstance(*this, owner); }

// --- the renderer on the null device

d3d9::Direct3D* NullFactory(std::string*) { return d3d9::CreateNullDirect3D(); }

struct Renderer {
  std::unique_ptr<ZSysInterface> sys;
  window::HeadlessWindow host;
  std::unique_ptr<ZRenderWintelD3DDll> module;
  ZRenderWintelD3D* render = nullptr;
  ZDirect3DFactory previous = nullptr;

  // The order matters: the null factory has to be in place before the renderer is created, or a
  // device could come from the previous factory. The system interface gets its window size and
  // mode, and g_pRenderModule is set, before the module's Init.
  Renderer() {
    previous = SetDirect3DFactory(&NullFactory);
    CGlobalCom::Global().Clear();
    sys = std::make_unique<ZSysInterface>(nullptr);
    sys->m_bFullScreen = false;
    sys->m_iColorDepth = 32;
    sys->m_iWidth = 64;
    sys->m_iHeight = 48;
    host.Create("bench", 64, 48);
    module = std::make_unique<ZRenderWintelD3DDll>();
    g_pRenderModule = module.get();
    module->Init();
    render = static_cast<ZRenderWintelD3D*>(module->CreateRenderer(&host));
  }
  // Undoes the constructor from the top down: the renderer goes while its module still exists, the
  // module is shut down before it is freed, and the saved factory comes back once nothing here
  // uses the null one. The system interface outlives them all.
  ~Renderer() {
    ZDelete(render);
    module->Shutdown();
    g_pRenderModule = nullptr;
    module.reset();
    SetDirect3DFactory(previous);
    sys.reset();
  }
};

// --- the pass

struct Scene {
  // Declaration order is also lifetime order. Materials point at the sub-classes, objects at the
  // materials and instances at the objects, so destruction in reverse frees each before what it
  // refers to.
  BenchSubClass subA{"a"}, subB{"b"};
  BenchMaterial materials[4] = {{&subA, 1}, {&subA, 2}, {&subB, 3}, {&subB, 4}};
  std::vector<std::unique_ptr<BenchObject>> objects;
  std::vector<std::unique_ptr<ZRenderObjectInstance>> instances;

  Scene() {
    for (BenchMaterial& m : materials) objects.push_back(std::make_unique<BenchObject>(&m));
    // Owners run from 1 to 60 and the materials take turns, 15 instances each. Neighbouring
    // instances therefore never share a material, and only the sort in Items brings equal ones
    // together.
    for (std::uint32_t i = 0; i < 60; ++i) instances.emplace_back(objects[i % 4]->CreateInstance(i + 1));
  }
  // `count` items from `first` on, sorted as the passes sort them (material, then address).
  std::vector<ZRenderObjectInstance*> Items(int first, int count) const {
    // The index wraps at 60, so a run may start anywhere. Items(5, 12) takes instances 5 to 16,
    // three of each material, which the sort turns into four groups of three. The pointers are
    // borrowed from the scene.
    std::vector<ZRenderObjectInstance*> items;
    for (int i = 0; i < count; ++i) items.push_back(instances[std::size_t((first + i) % 60)].get());
    std::sort(items.begin(), items.end(), [](auto* a, auto* b) {
      return a->GetRank() != b->GetRank() ? a->GetRank() < b->GetRank() : a < b;
    });
    return items;
  }
};

struct DrawListRun {
  int layer, first, count;
};
// Together the runs cover instances 0 to 44 once each, 45 items in all. Entry i supplies the layer
// for PassItems::remainder[i], so both must keep the same order.
constexpr DrawListRun kRemainder[] = {{6, 0, 10}, {7, 10, 10}, {8, 20, 10}, {1, 30, 5}, {7, 35, 5}, {8, 40, 5}};

ZSetViewPayload View() {
  ZSetViewPayload view{ZMaterialDrawContext::Identity(), ZMaterialDrawContext::IdentityMatrix(), 100.0f, 5000.0f,
                       0x404040, 0, {0, 0, -1, 10}};
  view.view.pos = ZVec3{10.0f, -20.0f, 300.0f};
  return view;
}
// The index goes into the first vector, so the three lights differ in their data. Fields not set
// here are zero, and all the floats are finite, so the light passes the finiteness checks.
ZSetLightPayload Light(int i) {
  ZSetLightPayload light{};
  light.enable = 1;
  light.first[0] = float(i);
  light.second[1] = 500.0f;
  light.light = ZMaterialDrawContext::Identity();
  light.projection = ZMaterialDrawContext::IdentityMatrix();
  return light;
}
ZSetShadowMatrixPayload Shadow() {
  return {ZMaterialDrawContext::Identity(), ZMaterialDrawContext::IdentityMatrix(), 0};
}

// --- the command-list side

void AppendList(ZRenderCommandList& list, int layer, const std::vector<ZRenderObjectInstance*>& items) {
  list.BeginDrawList(std::uint32_t(layer));
  std::uint32_t capacity = 0;
  ZRenderObjectInstance** out = list.ReserveDrawItems(capacity);
  std::memcpy(out, items.data(), items.size() * sizeof(void*));
  list.CommitDrawItems(std::uint32_t(items.size()));
}

// Built once per Bench, which keeps selecting and sorting the items out of all timings. Both
// record functions copy from these same vectors.
struct PassItems {
  std::vector<ZRenderObjectInstance*> ambient, casters, receivers, foreground;
  std::vector<std::vector<ZRenderObjectInstance*>> remainder;
  explicit PassItems(const Scene& scene) {
    ambient = scene.Items(0, 60);
    casters = scene.Items(5, 12);
    receivers = scene.Items(17, 20);
    foreground = scene.Items(50, 4);
    for (const DrawListRun& run : kRemainder) remainder.push_back(scene.Items(run.first, run.count));
  }
};

// Must stay in step with RecordVariants, command for command, or the two sides no longer do the
// same work. It comes to 6 commands up to the ambient list, 3 × 7 for the lights, 6 remainder
// lists and 7 for the foreground: 40.
void RecordPass(ZRenderCommandList& list, const PassItems& items, d3d9::Surface* back) {
  list.Reset();
  list.SetColorWriteEnable(7);
  list.SetRenderTarget(back, nullptr);
  list.SetViewport(0, 0, 64, 48);
  list.Clear(3, 0xFF000000u);
  list.SetView(nullptr, View());
  AppendList(list, 1, items.ambient);
  for (int l = 0; l < 3; ++l) {
    list.SetScissor(10, 30, 40, 2, true);
    list.SetLight(Light(l));
    list.SetShadowMatrix(Shadow());
    AppendList(list, 2, items.casters);
    AppendList(list, 5, items.receivers);
    list.Begin(ZRenderOp::EndLight);
    list.SetScissor(0, 0, 0, 0, false);
  }
  for (std::size_t i = 0; i < items.remainder.size(); ++i) AppendList(list, kRemainder[i].layer, items.remainder[i]);
  list.SetForegroundMode(true);
  list.Clear(2, 0);
  // The push keeps the main view's projection while the foreground list uses its own; the pop
  // after that list puts it back.
  list.Begin(ZRenderOp::PushProjection);
  list.SetProjection(ZMaterialDrawContext::IdentityMatrix());
  AppendList(list, 1, items.foreground);
  list.Begin(ZRenderOp::PopProjection);
  list.SetForegroundMode(false);
}

// --- the variant side: the same commands, the same calls

struct VSetColorWriteEnable { std::uint32_t mask; };
struct VSetRenderTarget { d3d9::Surface* colour; d3d9::Surface* depth; };
struct VSetViewport { std::uint32_t x, y, w, h; };
struct VClear { std::uint32_t flags, colour; };
struct VSetView { ZSetViewPayload view; };
struct VDrawList { int layer; std::vector<ZRenderObjectInstance*> items; };
struct VSetScissor { float l, r, b, t; bool enable; };
struct VSetLight { ZSetLightPayload light; };
struct VSetShadowMatrix { ZSetShadowMatrixPayload shadow; };
struct VEndLight {};
struct VSetForegroundMode { bool on; };
struct VPushProjection {};
struct VSetProjection { d3d9::Matrix projection; };
struct VPopProjection {};
using VCommand = std::variant<VSetColorWriteEnable, VSetRenderTarget, VSetViewport, VClear, VSetView, VDrawList,
                              VSetScissor, VSetLight, VSetShadowMatrix, VEndLight, VSetForegroundMode, VPushProjection,
                              VSetProjection, VPopProjection>;

// Reads the record's bytes as floats, so T must consist of floats alone and have a size divisible
// by four. Callers therefore pass single fields and not whole payloads, which also hold integers.
// Arrays bind by reference, so sizeof covers all their elements.
template <typename T>
bool Finite(const T& record) {
  float values[sizeof(T) / 4];
  std::memcpy(values, static_cast<const void*>(&record), sizeof(T));
  for (float v : values)
    if (!std::isfinite(v)) return false;
  return true;
}

void RecordVariants(std::vector<VCommand>& list, const PassItems& items, d3d9::Surface* back) {
  // Clearing keeps the vector's own storage but destroys each draw list's item vector. The 14 draw
  // lists of a pass thus allocate and copy their items anew on every recording, and that is part
  // of the measured cost.
  list.clear();
  list.push_back(VSetColorWriteEnable{7});
  list.push_back(VSetRenderTarget{back, nullptr});
  list.push_back(VSetViewport{0, 0, 64, 48});
  list.push_back(VClear{3, 0xFF000000u});
  list.push_back(VSetView{View()});
  list.push_back(VDrawList{1, items.ambient});
  for (int l = 0; l < 3; ++l) {
    list.push_back(VSetScissor{10, 30, 40, 2, true});
    list.push_back(VSetLight{Light(l)});
    list.push_back(VSetShadowMatrix{Shadow()});
    list.push_back(VDrawList{2, items.casters});
    list.push_back(VDrawList{5, items.receivers});
    list.push_back(VEndLight{});
    list.push_back(VSetScissor{0, 0, 0, 0, false});
  }
  for (std::size_t i = 0; i < items.remainder.size(); ++i)
    list.push_back(VDrawList{kRemainder[i].layer, items.remainder[i]});
  list.push_back(VSetForegroundMode{true});
  list.push_back(VClear{2, 0});
  list.push_back(VPushProjection{});
  list.push_back(VSetProjection{ZMaterialDrawContext::IdentityMatrix()});
  list.push_back(VDrawList{1, items.foreground});
  list.push_back(VPopProjection{});
  list.push_back(VSetForegroundMode{false});
}

// Holds the state that must last from one command to the next, so a single visitor has to serve
// the whole list.
struct VariantVisitor {
  ZRenderWintelD3D& renderer;
  ZMaterialDrawContext& state;
  ZDirect3DDevice& device;
  // Pushes and pops must balance and nest at most eight deep. This pass takes depth from 0 to 1
  // and back.
  d3d9::Matrix stack[8] = {};
  int depth = 0;
  bool invalid = false;

  void operator()(const VSetColorWriteEnable& c) { device.SetRenderState(d3d9::rs::kColorWriteEnable, c.mask); }
  void operator()(const VSetRenderTarget& c) {
    // A null surface leaves the current one bound. The pass gives no depth surface, so only the
    // colour target is set before the texture stages are emptied.
    if (c.colour) device.SetRenderTarget(0, c.colour);
    if (c.depth) device.SetDepthStencilSurface(c.depth);
    const std::uint32_t stages =
        std::min<std::uint32_t>(renderer.GetDeviceCaps().maxSimultaneousTextures, ZDirect3DDevice::kStages);
    for (std::uint32_t s = 0; s < stages; ++s) device.SetTexture(s, nullptr);
  }
  void operator()(const VSetViewport& c) {
    renderer.SetViewport(float(c.x), float(c.y), float(c.w), float(c.h));
  }
  void operator()(const VClear& c) { renderer.Clear(c.flags, c.colour); }
  void operator()(const VSetView& c) {
    // A view with a NaN or infinity leaves the previous matrices in place and suppresses the draw
    // lists until a valid view arrives. Fog and fill mode are still applied.
    invalid = !Finite(c.view.view) || !Finite(c.view.projection);
    if (!invalid) {
      state.m_Projection = c.view.projection;
      state.m_ViewTransform = c.view.view;
      std::memcpy(state.m_vCameraPlane, c.view.cameraPlane, sizeof(state.m_vCameraPlane));
    }
    renderer.SetFog(c.view.fogColour, c.view.fogStart, c.view.fogEnd);
    state.m_pView = nullptr;
    renderer.m_lFillFlags = c.view.renderFlags;
    // Flags 0, 1, 2 and 3 give modes 3, 2, 1 and 0, so wireframe is chosen only when both low bits
    // are set.
    std::uint32_t mode = 3;
    if (c.view.renderFlags & 1u) mode = 2;
    if (c.view.renderFlags & 2u) mode &= ~2u;
    renderer.m_lFillMode = mode;
    device.SetRenderState(d3d9::rs::kFillMode, mode != 0 ? d3d9::fill::kSolid : d3d9::fill::kWireframe);
  }
  void operator()(const VDrawList& c) {
    if (c.items.empty() || invalid) return;
    ZRenderDraw::DrawBatches(c.items.data(), int(c.items.size()), c.layer, 0, state);
  }
  void operator()(const VSetScissor& c) { renderer.SetScissor(c.l, c.r, c.b, c.t, c.enable); }
  void operator()(const VSetLight& c) {
    // Unlike a bad view, a bad light does not stop drawing: the whole command is dropped and the
    // previous light stays in force.
    if (!Finite(c.light.first) || !Finite(c.light.second) || !Finite(c.light.light) || !Finite(c.light.projection))
      return;
    state.m_bLightEnable = c.light.enable != 0;
    state.m_lLight = c.light.prim;
    std::memcpy(state.m_vLightFirst, c.light.first, sizeof(c.light.first));
    std::memcpy(state.m_vLightSecond, c.light.second, sizeof(c.light.second));
    state.m_LightA = c.light.light;
    state.m_LightAProjection = c.light.projection;
  }
  void operator()(const VSetShadowMatrix& c) {
    if (!Finite(c.shadow.view) || !Finite(c.shadow.projection)) return;
    state.m_Shadow = c.shadow.view;
    state.m_ShadowProjection = c.shadow.projection;
    state.m_lShadowChannel = c.shadow.channel;
  }
  void operator()(const VEndLight&) { renderer.EndShadowCasters(); }
  void operator()(const VSetForegroundMode& c) { renderer.m_bForegroundMode = c.on; }
  void operator()(const VPushProjection&) { stack[depth++] = state.m_Projection; }
  void operator()(const VSetProjection& c) {
    if (Finite(c.projection)) state.m_Projection = c.projection;
  }
  void operator()(const VPopProjection&) { state.m_Projection = stack[--depth]; }
};

void ExecuteVariants(const std::vector<VCommand>& list, ZRenderWintelD3D& renderer) {
  // Made anew for each execution, so a rejected view or a projection depth cannot leak into the
  // next one. It is passed to std::visit as an lvalue, which lets its members change between
  // commands.
  VariantVisitor visitor{renderer, renderer.GetDrawContext(), *D3DState().device};
  for (const VCommand& command : list) std::visit(visitor, command);
}

// --- fixtures

struct Bench {
  // Members initialise in this order: the items need the scene, and the back buffer pointer needs
  // the renderer.
  Renderer renderer;
  Scene scene;
  PassItems items{scene};
  d3d9::Surface* back = renderer.render->GetBackBufferSurface();
  ZRenderCommandList list;
  ZRenderCommandInterpreter interpreter;
  std::vector<VCommand> variants;
  Bench() {
    list.Reset();
    // Room for 64 commands holds the pass's 40, so push_back never moves the commands while
    // recording.
    variants.reserve(64);
    // The frame is opened once, and every benchmark iteration runs inside it; beginning and ending
    // a frame are not timed.
    renderer.render->BeginFrame();
  }
  ~Bench() { renderer.render->EndFrame(); }
  // 60 ambient, 3 × (12 + 20) for the lights, 45 remainder and 4 foreground items. A change to any
  // list's length has to be carried over here, or the items-per-second rates go wrong.
  std::uint32_t Draws() const { return 205; }
};

// The first benchmark to call this pays for the set-up, before its timing loop starts. The later
// ones reuse the same renderer, lists and draw context.
Bench& Shared() {
  static Bench* bench = new Bench();  // lives until exit: the renderer outlives every run
  return *bench;
}

void BM_CommandList_Record(benchmark::State& state) {
  Bench& b = Shared();
  for (auto _ : state) {
    RecordPass(b.list, b.items, b.back);
    benchmark::DoNotOptimize(b.list.GetUsedBytes());
  }
  state.counters["commands"] = double(b.list.GetCount());
  state.counters["bytes"] = double(b.list.GetUsedBytes());
}

void BM_Variant_Record(benchmark::State& state) {
  Bench& b = Shared();
  for (auto _ : state) {
    RecordVariants(b.variants, b.items, b.back);
    benchmark::DoNotOptimize(b.variants.data());
  }
  state.counters["commands"] = double(b.variants.size());
  // Counts only the variants themselves, each as large as the biggest alternative requires. The
  // draw lists' items live in separate heap blocks and are not included.
  state.counters["bytes"] = double(b.variants.size() * sizeof(VCommand));
}

void BM_CommandList_Execute(benchmark::State& state) {
  Bench& b = Shared();
  // Recorded once outside the loop, so the iterations time only the reading and execution of an
  // unchanged list.
  RecordPass(b.list, b.items, b.back);
  std::uint32_t drawn = 0;
  for (auto _ : state) drawn += b.interpreter.Execute(b.list, *b.renderer.render, b.renderer.render->GetDrawContext()).drawLists;
  benchmark::DoNotOptimize(drawn);
  state.SetItemsProcessed(std::int64_t(state.iterations()) * b.Draws());
}

void BM_Variant_Execute(benchmark::State& state) {
  Bench& b = Shared();
  RecordVariants(b.variants, b.items, b.back);
  // Takes the list by const reference, so one recording serves every iteration.
  for (auto _ : state) ExecuteVariants(b.variants, *b.renderer.render);
  state.SetItemsProcessed(std::int64_t(state.iterations()) * b.Draws());
}

void BM_CommandList_Frame(benchmark::State& state) {
  Bench& b = Shared();
  std::uint32_t drawn = 0;
  for (auto _ : state) {
    RecordPass(b.list, b.items, b.back);
    // Summing the interpreter's draw-list count gives its result a use; the total is not reported.
    drawn += b.interpreter.Execute(b.list, *b.renderer.render, b.renderer.render->GetDrawContext()).drawLists;
  }
  benchmark::DoNotOptimize(drawn);
  state.SetItemsProcessed(std::int64_t(state.iterations()) * b.Draws());
}

void BM_Variant_Frame(benchmark::State& state) {
  Bench& b = Shared();
  for (auto _ : state) {
    RecordVariants(b.variants, b.items, b.back);
    ExecuteVariants(b.variants, *b.renderer.render);
  }
  state.SetItemsProcessed(std::int64_t(state.iterations()) * b.Draws());
}

BENCHMARK(BM_CommandList_Record);
BENCHMARK(BM_Variant_Record);
BENCHMARK(BM_CommandList_Execute);
BENCHMARK(BM_Variant_Execute);
BENCHMARK(BM_CommandList_Frame);
BENCHMARK(BM_Variant_Frame);

}  // namespace

BENCHMARK_MAIN();
