#include "engine/drawing/_wintel/renderd3d/ZRenderDrawD3D.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "common/basic/ZMemory.h"
#include "engine/drawing/_wintel/renderd3d/ZD3DSharedResources.h"
#include "engine/drawing/_wintel/renderd3d/ZDirect3DDevice.h"
#include "engine/drawing/_wintel/renderd3d/ZDrawSurfaceD3D.h"
#include "engine/drawing/_wintel/renderd3d/ZMaterialDrawContext.h"
#include "engine/drawing/_wintel/renderd3d/ZRenderEntryD3D.h"
#include "engine/drawing/_wintel/renderd3d/ZRenderViewD3D.h"
#include "engine/drawing/_wintel/renderd3d/material/ZRenderMaterialBufferD3D.h"
#include "engine/drawing/material/ZMaterialDataWriter.h"
#include "engine/drawing/material/ZRenderObject.h"
#include "engine/drawing/entry/ZRenderEntryFactory.h"
#include "engine/drawing/entry/ZRenderPassContext.h"
#include "engine/drawing/prim/ZPrimData.h"
#include "engine/drawing/prim/ZPrimRefs.h"
#include "engine/geomsbase/lights/ZLIGHTKinds.h"
#include "engine/geomsbase/lights/ZLightListLink.h"
#include "engine/geomsbase/classes/ZSceneGeomClasses.h"
#include "engine/geomsbase/kinds/ZCAMERA.h"
#include "tests/engine/drawing/_wintel/renderd3d/ScriptedRenderD3D.h"
#include "tests/engine/drawing/_wintel/renderd3d/material/MaterialClassFixtures.h"
#include "tests/engine/drawing/draw/DrawTestSupport.h"
#include "tests/engine/geomsbase/SceneTestFixtures.h"
#include "tests/support/VqTestSupport.h"

namespace vq {
namespace {

using test::g_log;
using test::g_script;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// A material whose draws show in the device's call log: DrawObjects draws one point per
// object, starting at the object's owner number, so the log says which item drew when.
class LoggedMaterial final : public ZRenderMaterialInstance {
 public:
  LoggedMaterial(ZRenderMaterialSubClass* subClass, std::uint16_t rank)
      : ZRenderMaterialInstance("logged", subClass, 0, ZRenderMaterialParam(), rank) {
    SetRank(rank);
  }
  void ApplyMaterialBinders(ZMaterialDrawContext& context) override { contexts.push_back(context.m_ViewTransform); }
  int DrawObjects(ZRenderObjectInstance* const* objects, int count, ZMaterialDrawContext&) override {
    for (int i = 0; i < count; ++i)
      D3DState().device->GetDevice()->DrawPrimitive(d3d9::PrimitiveType::PointList, objects[i]->GetOwner(), 1);
    return count;
  }
  void InstanceHook() override {}
  ZRenderObject* CreateRenderObject(PrimRef) override { return nullptr; }
  void DestroyObject(ZRenderObject* object) override { delete object; }
  std::vector<ZMatPos> contexts;  // the view transform each run drew with
};

class LoggedObject final : public ZRenderObject {
 public:
  explicit LoggedObject(ZRenderMaterialInstance* material) : ZRenderObject(material, 0) {}
  ZRenderObjectInstance* CreateInstance(std::uint32_t owner) override {
    return new test::RecordingInstance(*this, owner);
  }
};

// Draw items of one logged material, owners 1..n.
struct LoggedItems {
  explicit LoggedItems(int n) {
    for (int i = 0; i < n; ++i) instances.emplace_back(object.CreateInstance(std::uint32_t(i + 1)));
  }
  test::CallLog subLog;
  test::RecordingSubClass sub{"sub", 1, subLog};
  LoggedMaterial material{&sub, 1};
  LoggedObject object{&material};
  std::vector<std::unique_ptr<ZRenderObjectInstance>> instances;
};

// The scripted renderer with the scene the frame tests put cameras in.
class FrameTest : public test::SceneTest {
 protected:
  FrameTest() : test::SceneTest(Sizes()) {
    m_pPrevious = test::BeginScriptedDevice(sys, host, 320, 240);
    render.reset(test::StartScriptedRenderer(module, host));
    RegisterRenderEntriesD3D();
    RegisterRenderEntryFactory(s_CameraFactory);
    root = MakeRoot();
  }
  ~FrameTest() override {
    UnregisterRenderEntryFactory(s_CameraFactory);
    draw().ReleaseAllEntries();
    render.reset();
    module->Shutdown();
    g_pRenderModule = nullptr;
    module.reset();
    SetDirect3DFactory(m_pPrevious);
    scene->SetRootGeom(nullptr);
    sys.reset();
    CGlobalCom::Global().Clear();
  }
  static test::SceneSizes Sizes() {
    test::SceneSizes s;
    s.recordBytes = 64 * kBaseGeomStride;
    s.geomBytes = 1u << 18;
    return s;
  }

  ZRenderDrawD3D& draw() { return ZD3DSharedResources::Get()->Draw(); }
  ZCAMERA* MakeCamera(const char* name) {
    return static_cast<ZCAMERA*>(root->CreateChildGeom(name, geomclass::ZCAMERA.classConstant, 0));
  }
  // A frame as the renderer runs one: begin, the draw object's views, end, present.
  bool Frame() {
    const bool drawn = render->BeginFrame();
    if (drawn) {
      render->RenderViews();
      render->EndFrame();
    }
    render->Present();
    return drawn;
  }
  ZRenderExecution Execute(const ZRenderCommandList& list) {
    ZRenderCommandInterpreter interpreter;
    return interpreter.Execute(list, *render, render->GetDrawContext());
  }
  // The log's label of a device object: the argument the device was last given it under.
  static std::string Label(d3d9::Surface* surface) {
    g_log->Clear();
    D3DState().device->ColorFill(surface, nullptr, 0);
    const std::vector<d3d9::RecordedCall> calls = g_log->Calls();
    g_log->Clear();
    return calls.empty() ? std::string() : calls.back().args[0];
  }
  // The sizes of the device's render target 0 and depth surface ("WxH WxH", "-" for none).
  static std::string Targets() {
    auto size = [](d3d9::Surface* surface) {
      if (!surface) return std::string("-");
      d3d9::SurfaceDesc desc{};
      surface->GetDesc(&desc);
      surface->Release();
      return std::to_string(desc.width) + "x" + std::to_string(desc.height);
    };
    d3d9::Surface* colour = nullptr;
    d3d9::Surface* depth = nullptr;
    D3DState().device->GetRenderTarget(0, &colour);
    D3DState().device->GetDepthStencilSurface(&depth);
    return size(colour) + " " + size(depth);
  }
  // The device calls of the log whose names are listed, in order.
  static std::vector<std::string> Calls(const std::vector<std::string>& names) {
    std::vector<std::string> out;
    for (const d3d9::RecordedCall& call : g_log->Calls())
      if (call.object.empty() && std::find(names.begin(), names.end(), call.name) != names.end())
        out.push_back(call.Text());
    return out;
  }

  // A camera entry whose pass clears to its camera's clear colour and draws the camera's
  // items, so the log shows which camera recorded when.
  class CameraEntry final : public ZRenderEntryCamera {
   public:
    explicit CameraEntry(const ZRenderEntryRequest& request) : ZRenderEntryCamera(request) {}
    void Render(ZRenderCommandList* commands, ZRenderEntry* requesting, ZViewSpace*, IView* view,
                ZRenderPassContext* context) override {
      EXPECT_EQ(requesting, nullptr);
      EXPECT_NE(context, nullptr);
      // Nothing of the frame has run when a camera records.
      if (g_log) devicePassCalls += g_log->Count("Clear") + g_log->Count("DrawPrimitive");
      auto* camera = static_cast<ZCAMERA*>(GetBaseGeom()->GetGeom());
      commands->SetView(view, ZSetViewPayload{ZMaterialDrawContext::Identity(), ZMaterialDrawContext::IdentityMatrix(),
                                              0.0f, 1.0f, 0, 0, {}});
      commands->Clear(1, camera->m_lClearColor);
      if (items) ZRenderDrawD3D::WriteLayerDrawList(*commands, items->data(), int(items->size()), 1, 1, 7);
    }
    static std::vector<ZRenderItem*>* items;
    static inline std::size_t devicePassCalls = 0;
  };
  static ZRenderEntry* MakeCameraEntry(const ZRenderEntryRequest& request) {
    ZBaseGeom* record = request.m_pRecord;
    if (!record || !record->GetGeom() || !dynamic_cast<ZCAMERA*>(record->GetGeom())) return nullptr;
    return new CameraEntry(request);
  }
  static inline ZRenderEntryFactory s_CameraFactory{"test camera", &MakeCameraEntry};

  std::unique_ptr<ZSysInterface> sys;
  window::HeadlessWindow host;
  std::unique_ptr<ZRenderWintelD3DDll> module;
  struct RenderDelete {
    void operator()(ZRenderWintelD3D* r) const { ZDelete(r); }
  };
  std::unique_ptr<ZRenderWintelD3D, RenderDelete> render;
  ZDirect3DFactory m_pPrevious = nullptr;
  ZGROUP* root = nullptr;
};
std::vector<ZRenderItem*>* FrameTest::CameraEntry::items = nullptr;

ZSetViewPayload ViewAt(float x, std::uint32_t flags = 0) {
  ZSetViewPayload view{ZMaterialDrawContext::Identity(), ZMaterialDrawContext::IdentityMatrix(), 0.0f, 1.0f, 0, flags,
                       {}};
  view.view.pos = ZVec3{x, 0.0f, 0.0f};
  return view;
}

TEST_F(FrameTest, CommandsRunOnTheDeviceInRecordingOrder) {
  LoggedItems items(3);
  ZRenderCommandList list;
  ASSERT_TRUE(list.Reset());
  d3d9::Surface* back = render->GetBackBufferSurface();
  list.SetColorWriteEnable(7);
  list.SetView(nullptr, ViewAt(4.0f));
  list.Clear(1, 0xFF203040u);
  list.BeginDrawList(1);
  list.AppendDrawItem(items.instances[1].get());
  list.AppendDrawItem(items.instances[0].get());
  list.BeginDrawList(1);  // no items: skipped
  list.SetColorWriteEnable(15);
  list.ColorFill(back, 0xFF00FF00u);
  list.BeginDrawList(2);
  list.AppendDrawItem(items.instances[2].get());
  list.Begin(ZRenderOp(5));  // not a command: skipped
  list.Begin(ZRenderOp::EndStencil);

  const std::string backLabel = Label(back);
  // The state filter's tables outlive a test: states the list sets start from other values.
  D3DState().device->SetRenderState(d3d9::rs::kFillMode, d3d9::fill::kWireframe);
  D3DState().device->SetRenderState(d3d9::rs::kStencilEnable, 1);
  D3DState().device->SetRenderState(d3d9::rs::kColorWriteEnable, 0);
  render->SetFog(0, 0.0f, 5.0f);
  g_log->Clear();
  const ZRenderExecution run = Execute(list);
  EXPECT_EQ(run.executed, 10u);
  EXPECT_EQ(run.drawLists, 2u);
  EXPECT_TRUE(run.Complete());
  EXPECT_EQ(Calls({"SetRenderState", "Clear", "DrawPrimitive", "ColorFill"}),
            (std::vector<std::string>{"SetRenderState(168, 7)", "SetRenderState(37, 1065353216)",
                                      "SetRenderState(8, 3)", "Clear(0, null, 0x1, 0xFF203040, 1, 0)",
                                      "DrawPrimitive(1, 2, 1)", "DrawPrimitive(1, 1, 1)", "SetRenderState(168, 15)",
                                      "ColorFill(" + backLabel + ", null, 0xFF00FF00)", "DrawPrimitive(1, 3, 1)",
                                      "SetRenderState(52, 0)"}));
  // The draws saw the view the list set before them.
  ASSERT_EQ(items.material.contexts.size(), 2u);
  EXPECT_EQ(items.material.contexts[0].pos.x, 4.0f);
}

// A camera's passes begin with the default states: the blending and depth bias the light
// passes of the camera before it left do not reach its opaque ambient pass.
TEST_F(FrameTest, DefaultStatesUndoWhatTheLastPassesLeft) {
  ZRenderCommandList list;
  ASSERT_TRUE(list.Reset());
  list.Begin(ZRenderOp::DefaultStates);
  ZDirect3DDevice* device = D3DState().device;
  const struct {
    std::uint32_t state, left, byDefault;
  } states[] = {{d3d9::rs::kAlphaBlendEnable, 1, 0},
                {d3d9::rs::kSrcBlend, d3d9::blend::kDestColor, d3d9::blend::kOne},
                {d3d9::rs::kDepthBias, 0xB727C5ACu, 0},  // -0.00001
                {d3d9::rs::kDestBlend, d3d9::blend::kOne, d3d9::blend::kZero},
                {d3d9::rs::kBlendOp, d3d9::blendop::kMax, d3d9::blendop::kAdd},
                {d3d9::rs::kZWriteEnable, 0, 1}};
  for (const auto& s : states) device->SetRenderState(s.state, s.left);
  Execute(list);
  for (const auto& s : states) EXPECT_EQ(ZDirect3DDevice::RenderState(s.state).current, s.byDefault) << s.state;
}

TEST_F(FrameTest, ViewFlagsChooseTheFillModeAndWireframeSkipsTheShadowBuffer) {
  struct Case {
    std::uint32_t flags;
    std::uint32_t fillMode;
    const char* deviceFill;
  } cases[] = {{0, 3, "SetRenderState(8, 3)"}, {1, 2, "SetRenderState(8, 3)"}, {2, 1, "SetRenderState(8, 3)"},
               {3, 0, "SetRenderState(8, 2)"}};
  for (const Case& c : cases) {
    ZRenderCommandList list;
    ASSERT_TRUE(list.Reset());
    list.SetView(nullptr, ViewAt(0.0f, c.flags));
    list.Begin(ZRenderOp::BeginShadowReceivers);
    list.Begin(ZRenderOp::EndShadowReceivers);
    list.ApplyShadowBuffer(0, 0, 16, 16);
    // The device starts each case from the other fill mode, so the filter lets the call through.
    D3DState().device->SetRenderState(d3d9::rs::kFillMode, c.fillMode == 0 ? 3 : 2);
    g_log->Clear();
    Execute(list);
    EXPECT_EQ(render->m_lFillMode, c.fillMode) << c.flags;
    EXPECT_EQ(render->m_lFillFlags, c.flags);
    const std::vector<std::string> states = Calls({"SetRenderState"});
    EXPECT_NE(std::find(states.begin(), states.end(), c.deviceFill), states.end()) << c.flags;
    EXPECT_EQ(g_log->Count("SetRenderTarget") > 0, c.fillMode != 0) << c.flags;
    EXPECT_EQ(g_log->Count("DrawPrimitive") > 0, c.fillMode != 0) << c.flags;
  }
}

// BlurShadowChannel blurs the shadow map through the shared blur texture: two levels down and
// back into the map, or one level that keeps its border; the map is the blur's source and the
// blurred texture its result, which the drop-shadow sampler reads in the map's place.
TEST_F(FrameTest, BlurringAShadowChannelLeavesTheBlurredMapAsTheResult) {
  ZD3DSharedResources* shared = ZD3DSharedResources::Get();
  ZBlurTextureWintelD3D& blur = shared->BlurTexture();
  ASSERT_TRUE(shared->m_bDropShadowBlur);
  ASSERT_GE(blur.GetLevelCount(), 2);
  d3d9::Texture* map = shared->Textures().shadowMaps[0];
  ASSERT_NE(map, nullptr);
  for (bool keepBorder : {false, true}) {
    SCOPED_TRACE(keepBorder);
    ZRenderCommandList list;
    ASSERT_TRUE(list.Reset());
    list.BlurShadowChannel(map, keepBorder);
    g_log->Clear();
    Execute(list);
    EXPECT_EQ(shared->m_pBlurSource, map);
    EXPECT_EQ(shared->m_pBlurResult, keepBorder ? blur.GetLevel(1) : map);
    EXPECT_EQ(g_log->Count("DrawPrimitive"), keepBorder ? 1u : 4u);
  }
  shared->m_pBlurSource = nullptr;
  shared->m_pBlurResult = nullptr;
}

TEST_F(FrameTest, RenderTargetsArePushedPoppedAndClosedWhenTheListEndsOpen) {
  auto* view = static_cast<ZRenderViewD3D*>(draw().CreateView(render.get(), 3, false));
  auto* surface = dynamic_cast<ZDrawSurfaceD3D*>(view->GetDrawSurface());
  ASSERT_NE(surface, nullptr) << "an off-screen view draws into a device surface";
  surface->SetRect(0, 0, 64, 32);
  ASSERT_TRUE(surface->IsReady());
  d3d9::Surface* otherDepth = nullptr;
  ASSERT_EQ(D3DState().device->CreateDepthStencilSurface(16, 8, render->GetDepthFormat(), d3d9::MultiSampleType::None,
                                                         0, true, &otherDepth),
            d3d9::kOk);
  const std::string screen = "320x240 320x240";
  ASSERT_EQ(Targets(), screen);
  d3d9::Surface* mainDepth = nullptr;
  D3DState().device->GetDepthStencilSurface(&mainDepth);
  struct Case {
    const char* what;
    std::vector<ZRenderOp> before;
    bool withDepth;
    std::vector<ZRenderOp> after;
    std::string targets;
    std::uint32_t closed;
  } cases[] = {
      {"a target without depth keeps the depth surface", {}, false, {}, "64x32 320x240", 0},
      {"a pop gives the pushed targets back", {ZRenderOp::PushRenderTarget}, true, {ZRenderOp::PopRenderTarget},
       screen, 0},
      {"a push left open is closed at the end", {ZRenderOp::PushRenderTarget}, true, {}, screen, 1},
  };
  for (const Case& c : cases) {
    D3DState().device->SetRenderTarget(0, render->GetBackBufferSurface());
    D3DState().device->SetDepthStencilSurface(mainDepth);
    D3DState().device->SetTexture(0, render->GetSceneTexture(false));
    ZRenderCommandList list;
    ASSERT_TRUE(list.Reset());
    for (ZRenderOp op : c.before) list.Begin(op);
    list.SetRenderTarget(surface->GetColourSurface(), c.withDepth ? otherDepth : nullptr);
    for (ZRenderOp op : c.after) list.Begin(op);
    const ZRenderExecution run = Execute(list);
    EXPECT_EQ(Targets(), c.targets) << c.what;
    EXPECT_EQ(run.closedTargets, c.closed) << c.what;
    EXPECT_EQ(ZDirect3DDevice::StageTexture(0), nullptr) << c.what << ": texture stages are unbound";
  }
  otherDepth->Release();
  mainDepth->Release();
  draw().DestroyView(view);
}

TEST_F(FrameTest, NonFiniteViewsLightsAndScissorsNeverReachTheDevice) {
  LoggedItems items(1);
  ZRenderCommandList list;
  ASSERT_TRUE(list.Reset());
  auto draw1 = [&] {
    list.BeginDrawList(1);
    list.AppendDrawItem(items.instances[0].get());
  };
  list.SetView(nullptr, ViewAt(2.0f));
  draw1();                              // drawn at x 2
  list.SetView(nullptr, ViewAt(kNaN));  // refused: the view stays at x 2, nothing draws
  draw1();
  list.SetView(nullptr, ViewAt(3.0f));
  d3d9::Matrix infinite = ZMaterialDrawContext::IdentityMatrix();
  infinite.m[0][0] = std::numeric_limits<float>::infinity();
  list.SetProjection(infinite);
  draw1();
  list.Begin(ZRenderOp::PushProjection);
  list.SetProjection(ZMaterialDrawContext::IdentityMatrix());
  draw1();                              // drawn at x 3
  list.Begin(ZRenderOp::PopProjection);  // the infinite one again: nothing draws
  draw1();
  ZSetLightPayload light{};
  light.first[1] = kNaN;
  list.SetProjection(ZMaterialDrawContext::IdentityMatrix());
  list.SetLight(light);
  draw1();
  light.first[1] = 1.0f;
  list.SetLight(light);
  draw1();                              // drawn at x 3
  list.SetScissor(kNaN, 10.0f, 10.0f, 0.0f, true);
  list.SetScissor(1e30f, 10.0f, 10.0f, 0.0f, true);

  g_log->Clear();
  const ZRenderExecution run = Execute(list);
  EXPECT_EQ(run.drawLists, 3u);
  EXPECT_EQ(run.skippedDrawLists, 4u);
  EXPECT_FALSE(run.Complete()) << "a frame that left draws out does not say it drew everything";
  ASSERT_EQ(items.material.contexts.size(), 3u);
  EXPECT_EQ(items.material.contexts[0].pos.x, 2.0f);
  EXPECT_EQ(items.material.contexts[1].pos.x, 3.0f);
  EXPECT_EQ(render->GetDrawContext().m_vLightFirst[1], 1.0f);
  EXPECT_EQ(g_log->Count("SetScissorRect"), 0u);
  for (const d3d9::RecordedCall& call : g_log->Calls())
    for (const std::string& arg : call.args) EXPECT_EQ(arg.find("nan"), std::string::npos) << call.Text();
}

TEST_F(FrameTest, EveryActiveCameraOfEveryViewRecordsInOrderAndTheListRunsOnce) {
  // Views draw off-screen first, then in creation order; cameras by order value.
  CameraEntry::devicePassCalls = 0;
  ZCAMERA* a = MakeCamera("a");
  ZCAMERA* b = MakeCamera("b");
  ZCAMERA* c = MakeCamera("c");
  ZCAMERA* d = MakeCamera("d");
  ZCAMERA* off = MakeCamera("off");
  a->m_lClearColor = 0xA;
  b->m_lClearColor = 0xB;
  c->m_lClearColor = 0xC;
  d->m_lClearColor = 0xD;
  off->m_lClearColor = 0xF;
  IView* onScreen = draw().CreateView(render.get(), 1, true);
  IView* offScreen = draw().CreateView(render.get(), 2, false);
  IView* later = draw().CreateView(render.get(), 3, true);
  a->SetLodValue(5.0f);
  b->SetLodValue(1.0f);
  onScreen->AddCamera(a);
  onScreen->AddCamera(b);
  offScreen->AddCamera(off);
  later->AddCamera(c);
  later->AddCamera(d);
  d->Deactivate();
  LoggedItems items(2);
  std::vector<ZRenderItem> records(2);
  std::vector<ZRenderItem*> pointers;
  for (int i = 0; i < 2; ++i) {
    records[i].m_pInstance = items.instances[i].get();
    records[i].m_lFlags = 1u << 1;
    records[i].m_nLayerMask = 1;
    records[i].m_nDetail = 1;
    pointers.push_back(&records[i]);
  }
  CameraEntry::items = &pointers;

  g_log->Clear();
  ASSERT_TRUE(Frame());
  CameraEntry::items = nullptr;
  // The list runs in recording order, camera after camera.
  std::vector<std::string> expected;
  for (const char* colour : {"0xF", "0xB", "0xA", "0xC"}) {
    expected.push_back(std::string("Clear(0, null, 0x1, ") + colour + ", 1, 0)");
    expected.push_back("DrawPrimitive(1, 1, 1)");
    expected.push_back("DrawPrimitive(1, 2, 1)");
  }
  EXPECT_EQ(Calls({"Clear", "DrawPrimitive"}), expected);
  EXPECT_EQ(CameraEntry::devicePassCalls, 0u) << "every camera recorded before the list ran";
  EXPECT_EQ(draw().GetLastExecution().executed, 4u * 3u);
  EXPECT_EQ(draw().GetCommandList().GetCount(), 12u);
  EXPECT_NE(draw().GetEntryOf(d->GetBaseGeom()), nullptr) << "an inactive camera keeps its entry";
  EXPECT_NE(render->GetDrawContext().m_pObjects, nullptr) << "the engine constants can read the entries";

  // A camera removed from its view loses its entry with the next frame.
  later->RemoveCamera(c);
  ASSERT_TRUE(Frame());
  EXPECT_EQ(draw().GetEntryOf(c->GetBaseGeom()), nullptr);
  draw().DestroyViewsOfRenderer(render.get());
}

TEST_F(FrameTest, ALostDeviceSkipsFramesUntilTheResetAndThenDrawsAgain) {
  ZCAMERA* a = MakeCamera("a");
  a->m_lClearColor = 0x123456;
  IView* view = draw().CreateView(render.get(), 1, true);
  view->AddCamera(a);
  auto clears = [] { return g_log->Count("Clear"); };

  g_log->Clear();
  ASSERT_TRUE(Frame());
  EXPECT_EQ(clears(), 1u);
  // The loss shows at Present; the frames after it draw nothing and record nothing.
  g_script->cooperativeLevel = d3d9::kErrDeviceLost;
  ASSERT_TRUE(Frame());
  const std::uint32_t recorded = draw().GetCommandList().GetCount();
  g_log->Clear();
  EXPECT_FALSE(Frame());
  EXPECT_FALSE(Frame());
  EXPECT_EQ(clears(), 0u);
  EXPECT_EQ(g_log->Count("DrawPrimitive"), 0u);
  EXPECT_EQ(draw().GetCommandList().GetCount(), recorded);
  // The first frame that may reset does, and the next one draws into the new targets.
  g_script->cooperativeLevel = d3d9::kErrDeviceNotReset;
  EXPECT_FALSE(Frame());
  EXPECT_EQ(g_script->resets, 1u);
  g_log->Clear();
  ASSERT_TRUE(Frame());
  EXPECT_EQ(Calls({"Clear"}), std::vector<std::string>{"Clear(0, null, 0x1, 0x123456, 1, 0)"});
  EXPECT_TRUE(draw().GetLastExecution().Complete());
  draw().DestroyView(view);
}

TEST_F(FrameTest, AnOverflowingFrameShowsWhatFitsAndSaysSo) {
  ZCAMERA* a = MakeCamera("a");
  a->m_lClearColor = 0x77;
  IView* view = draw().CreateView(render.get(), 1, true);
  view->AddCamera(a);
  // Many items per camera: each draw list takes 40 + 8 per item bytes.
  LoggedItems items(1);
  std::vector<ZRenderItem> record(1);
  record[0].m_pInstance = items.instances[0].get();
  record[0].m_lFlags = 2;
  record[0].m_nLayerMask = 1;
  record[0].m_nDetail = 1;
  std::vector<ZRenderItem*> pointers(ZRenderCommandList::kBytes / 8, &record[0]);
  CameraEntry::items = &pointers;
  test::ScopedLogCapture log;
  g_log->Clear();
  const std::uint32_t presents = g_script->presents;
  ASSERT_TRUE(Frame());
  CameraEntry::items = nullptr;
  EXPECT_TRUE(log.Contains("render commands:"));
  EXPECT_TRUE(draw().GetLastExecution().truncated);
  EXPECT_FALSE(draw().GetLastExecution().Complete());
  EXPECT_EQ(Calls({"Clear"}), std::vector<std::string>{"Clear(0, null, 0x1, 0x77, 1, 0)"})
      << "what was recorded before the overflow is drawn";
  EXPECT_EQ(g_log->Count("DrawPrimitive"), 0u) << "the draw list that did not fit is not drawn";
  EXPECT_EQ(g_script->presents, presents + 1) << "the frame is still presented";
  draw().DestroyView(view);
}

}  // namespace
}  // namespace vq

namespace vq {
namespace {

ZEntryLightRecord Written(const ZEntryLightSet& set, std::uint32_t quality, ZVec3 ambient = {0, 0, 0},
                          ZVec3 accumulated = {0, 0, 0}) {
  ZEntryLightRecord out;
  for (auto& slot : out.lights)
    for (float& v : slot) v = -7.0f;
  set.Write(out, ambient, accumulated, quality);
  return out;
}

TEST(EntryLightSet, AnEntryWithoutLightsGetsThreeEmptySlots) {
  const ZEntryLightRecord out = Written(ZEntryLightSet{}, 3);
  for (const auto& slot : out.lights)
    EXPECT_EQ(std::vector<float>(slot, slot + 8), (std::vector<float>{0, 1, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(std::vector<float>(out.ambient, out.ambient + 3), (std::vector<float>{0, 0, 0}));
  EXPECT_EQ(out.ambientIntensity, 0.0f);
}

TEST(EntryLightSet, AFourthLightMergesTheWeakestIntoItsBestAlignedPartner) {
  struct Case {
    const char* what;
    std::vector<std::pair<ZVec3, float>> lights;  // direction, grey level
    std::vector<float> intensities;               // of the three kept, in slot order
    float mergedY;                                // y of slot `merged`'s direction
    int merged;
  } cases[] = {
      {"the weakest joins the light it leans towards",
       {{{0, 1, 0}, 3}, {{1, 0, 0}, 2}, {{0, 0, 1}, 4}, {{0.6f, 0.8f, 0}, 1}}, {12, 6, 12}, 0.98776f, 0},
      {"equally weak: the first of them merges, and the last light takes its slot",
       {{{1, 0, 0}, 1}, {{0, 1, 0}, 5}, {{0, 0, 1}, 5}, {{0.8f, 0.6f, 0}, 1}}, {6, 15, 15}, 0.31623f, 0},
      {"nothing points its way: light 0 takes it",
       {{{0, 1, 0}, 3}, {{0, 0, 1}, 3}, {{0, 0, -1}, 3}, {{0, -1, 0}, 1}}, {12, 9, 9}, 1.0f, 0},
      {"light 0 the weakest and alone: it is dropped",
       {{{0, -1, 0}, 1}, {{0, 1, 0}, 3}, {{0, 0, 1}, 3}, {{0, 0, -1}, 3}}, {9, 9, 9}, 0.0f, 0},
  };
  for (const Case& c : cases) {
    ZEntryLightSet set;
    for (const auto& [direction, grey] : c.lights) set.Add(direction, ZVec3{grey, grey, grey});
    ASSERT_EQ(set.GetCount(), 3) << c.what;
    for (int i = 0; i < 3; ++i) EXPECT_FLOAT_EQ(set.GetLight(i).intensity, c.intensities[i]) << c.what << " " << i;
    const ZVec3 d = set.GetLight(c.merged).direction;
    EXPECT_NEAR(d.y, c.mergedY, 1e-3f) << c.what;
    EXPECT_NEAR(d.x * d.x + d.y * d.y + d.z * d.z, 1.0f, 1e-5f) << c.what;
  }
  // Five lights never make more than three slots.
  ZEntryLightSet set;
  for (int i = 0; i < 5; ++i) set.Add(ZVec3{0, 1, 0}, ZVec3{1, 1, 1});
  EXPECT_EQ(set.GetCount(), 3);
}

TEST(EntryLightSet, LowShaderQualityWritesOneBlendedLight) {
  ZEntryLightSet set;
  set.Add(ZVec3{0, 1, 0}, ZVec3{1, 1, 1});  // s0 = 3
  set.Add(ZVec3{1, 0, 0}, ZVec3{1, 1, 1});  // s1 = 3: halfway
  const ZVec3 accumulated{2, 2, 2};
  const ZEntryLightRecord high = Written(set, 2, {0.5f, 0.5f, 0.5f}, accumulated);
  EXPECT_EQ(high.lights[1][4], 1.0f);
  EXPECT_EQ(high.lights[1][3], -7.0f) << "the spare word of a used slot is left alone";
  EXPECT_EQ(high.ambientIntensity, 1.0f) << "min(1, 6 x 2/3)";

  const ZEntryLightRecord low = Written(set, 1, {0.5f, 0.5f, 0.5f}, accumulated);
  // d = (0.5, 0.5, 0): each light gives f = min(0.5, 0.1) of itself to the ambient term.
  EXPECT_FLOAT_EQ(low.lights[0][0], 0.5f);
  EXPECT_FLOAT_EQ(low.lights[0][1], 0.5f);
  EXPECT_FLOAT_EQ(low.lights[0][4], 1.8f);
  EXPECT_FLOAT_EQ(low.lights[0][7], 1.8f * 3 * 0.3333f);
  EXPECT_EQ(low.lights[1][4], 0.0f);
  EXPECT_EQ(low.lights[2][5], 0.0f);
  EXPECT_EQ(low.lights[1][0], 1.0f) << "the merged slots keep their directions";
  EXPECT_FLOAT_EQ(low.ambient[0], 0.7f);
}

}  // namespace
}  // namespace vq

namespace vq {
namespace {

// The scene's lights of an entry: the lights its light list names, each weighed by its kind's
// reach (a point light by distance, a cone light by distance and angle), left out when
// switched off or out of range, and kept out of the directional set (but not of the ambient
// intensity) when it lights the entry through a shadow map this frame.
TEST_F(FrameTest, GatherEntryLightsWeighsTheListedSceneLights) {
  namespace pl = primdata::light;
  struct Listed final : ZLightListLink {
    bool AreLinked(ZBaseGeom*, ZBaseGeom*) override { return true; }
    void OnLightChanged(ZBaseGeom*) override {}
    void ClearPotentialChange(ZBaseGeom*) override {}
    ZBaseGeom** GetMembers(int& count, std::uint32_t id) override {
      count = id == 5 ? int(members.size()) : 0;
      return members.data();
    }
    std::vector<ZBaseGeom*> members;
  } list;
  ZLightListLink* previousLink = SetLightListLink(&list);
  std::vector<std::vector<std::uint8_t>> blocks;
  std::vector<PrimRef> refs;
  // A light prim of `kind`: full strength (not scaled by the entry's ambient), near 5, range 20.
  auto lightPrim = [&](std::uint8_t kind, std::uint32_t colour) {
    std::vector<std::uint8_t>& b = blocks.emplace_back(pl::SizeOfKind(kind), 0);
    auto f32 = [&](std::uint32_t at, float v) { std::memcpy(&b[at], &v, 4); };
    b[primdata::kType] = std::uint8_t(primdata::kTypeLight);
    b[pl::kKind] = kind;
    b[pl::kLightFlags] = 1u << 3;
    std::memcpy(&b[pl::kColour], &colour, 4);
    f32(pl::kIntensity, 1.0f);
    f32(pl::kNear, 5.0f);
    f32(pl::kRange, 20.0f);
    f32(pl::kRecip, 1.0f / 15.0f);
    if (kind == pl::kKindCone) {
      f32(pl::kCosOuter, 0.5f);
      f32(pl::kCosInner, 0.866f);
    }
    refs.push_back(AddDirectPrimRef(b.data(), std::uint32_t(b.size())));
    return refs.back();
  };
  ZRenderEntryTable& table = draw().GetEntryTable();
  // A light at `pos` facing along `forward`, with its entry placed there; or, without an
  // entry (a light no camera collected), its geom placed there.
  auto light = [&](ZVec3 pos, ZVec3 forward, PrimRef prim, std::uint32_t flags = 0, bool withEntry = true) {
    ZGEOM* geom = root->CreateChildGeom("light", ZOMNILIGHT::StaticClassEntry().classConstant, 0);
    ZBaseGeom* record = geom->GetBaseGeom();
    record->m_RenderPrim = prim;
    record->m_Flags |= flags;
    ZMat3 rot;
    ZMat3::SetIdentity(rot);
    rot.row0 = forward;
    if (withEntry) {
      ZRenderEntry* entry = table.GetOrCreateEntry(record, nullptr);
      EXPECT_NE(entry, nullptr);
      if (entry) entry->SetTransform(rot, pos);
    } else {
      geom->SetMatrixAndPosition(rot, pos);
    }
    list.members.push_back(record);
    return record;
  };
  ZBaseGeom* object = root->CreateChildGeom("lit", geomclass::ZSTDOBJ.classConstant, 0)->GetBaseGeom();
  object->m_LightWord = 5;
  ZRenderEntry* entry = table.GetOrCreateEntry(object, nullptr);
  ASSERT_NE(entry, nullptr);
  ZMat3 identity;
  ZMat3::SetIdentity(identity);
  entry->SetTransform(identity, ZVec3{0, 0, 0});
  // Above at 10 (attenuation (20 - 10) / 15); a cone at 10 to the side facing the object
  // (cone factor 1), placed by its geom alone; beyond the range; switched off; a cone facing
  // away.
  ZBaseGeom* above = light({0, 10, 0}, {1, 0, 0}, lightPrim(pl::kKindPoint, 0x00FFFFFFu), 0x10000);
  light({-10, 0, 0}, {1, 0, 0}, lightPrim(pl::kKindCone, 0x00FF0000u), 0, false);
  light({0, 25, 0}, {1, 0, 0}, lightPrim(pl::kKindPoint, 0x00FFFFFFu));
  light({0, -10, 0}, {1, 0, 0}, lightPrim(pl::kKindPoint, 0x00FFFFFFu), 0x400);
  light({0, 0, 10}, {0, 0, 1}, lightPrim(pl::kKindCone, 0x00FFFFFFu));

  ZD3DSharedResources* shared = ZD3DSharedResources::Get();
  const std::uint32_t quality = shared->m_lShaderQuality;
  shared->m_lShaderQuality = 3;
  const float c = 255.0f / 510.0f * (10.0f / 15.0f);
  for (bool shadowMapped : {false, true}) {
    SCOPED_TRACE(shadowMapped ? "the light above lights it through a shadow map" : "no shadow maps");
    if (shadowMapped) draw().AddLightReceiverPair(above->GetRef(), object->GetRef());
    ZEntryLightRecord out{};
    draw().GatherEntryLights(entry, &out);
    const float* cone = out.lights[shadowMapped ? 0 : 1];
    EXPECT_NEAR(cone[0], -1.0f, 1e-5f);
    EXPECT_NEAR(cone[4], c, 1e-4f);
    EXPECT_NEAR(cone[5], 0.0f, 1e-6f);
    if (!shadowMapped) {
      EXPECT_NEAR(out.lights[0][1], 1.0f, 1e-5f);
      for (int k = 4; k < 7; ++k) EXPECT_NEAR(out.lights[0][k], c, 1e-4f);
    }
    const float* unused = out.lights[shadowMapped ? 1 : 2];
    EXPECT_EQ(unused[1], 1.0f);
    EXPECT_EQ(unused[4] + unused[5] + unused[6], 0.0f);
    // Both lights count in the ambient intensity, the shadow-mapped one too.
    EXPECT_NEAR(out.ambientIntensity, (4.0f * c) * 0.6666667f, 1e-4f);
  }
  shared->m_lShaderQuality = quality;
  SetLightListLink(previousLink);
  for (PrimRef ref : refs) ReleaseDirectPrimRef(ref);
}

TEST(DrawD3DLists, ALayerDrawListTakesTheItemsOfItsLayerViewLayersAndBlendClass) {
  ZRenderObjectInstance* const instances[4] = {reinterpret_cast<ZRenderObjectInstance*>(0x1000),
                                               reinterpret_cast<ZRenderObjectInstance*>(0x2000),
                                               reinterpret_cast<ZRenderObjectInstance*>(0x3000),
                                               reinterpret_cast<ZRenderObjectInstance*>(0x4000)};
  // material layers, view layers, blend class
  ZRenderItem items[4];
  const std::uint32_t layers[4] = {1u << 1, 1u << 1 | 1u << 7, 1u << 7, 1u << 1};
  const std::uint8_t views[4] = {1, 16, 1, 1};
  const std::uint8_t blends[4] = {1, 2, 4, 4};
  ZRenderItem* pointers[4];
  for (int i = 0; i < 4; ++i) {
    items[i].m_pInstance = instances[i];
    items[i].m_lFlags = layers[i];
    items[i].m_nLayerMask = views[i];
    items[i].m_nDetail = blends[i];
    pointers[i] = &items[i];
  }
  struct Case {
    int layer;
    std::uint8_t viewLayers, blend;
    std::vector<int> drawn;
  } cases[] = {{1, 1, 3, {0}}, {1, 17, 3, {0, 1}}, {1, 17, 7, {0, 1, 3}}, {7, 17, 4, {2}}, {5, 31, 7, {}}};
  for (const Case& c : cases) {
    ZRenderCommandList list;
    ASSERT_TRUE(list.Reset());
    EXPECT_EQ(ZRenderDrawD3D::WriteLayerDrawList(list, pointers, 4, c.layer, c.viewLayers, c.blend),
              int(c.drawn.size()));
    const ZRenderCommandHeader* command = list.First();
    ASSERT_NE(command, nullptr) << "a list that matches nothing is still written";
    EXPECT_EQ(command->layer, std::uint32_t(c.layer));
    std::vector<int> drawn;
    for (std::uint32_t w = 0; w < command->length; w += 2)
      drawn.push_back(int(reinterpret_cast<std::uintptr_t>(ZRenderCommandList::PayloadPointer(command, w)) / 0x1000) -
                      1);
    EXPECT_EQ(drawn, c.drawn) << c.layer << " " << int(c.viewLayers) << " " << int(c.blend);
  }
}

// A render object and its instances for the draw-order test: nothing is drawn.
class OrderObject final : public ZRenderObject {
 public:
  using ZRenderObject::ZRenderObject;
  ZRenderObjectInstance* CreateInstance(std::uint32_t) override { return nullptr; }
};

class OrderInstance final : public ZRenderObjectInstance {
 public:
  using ZRenderObjectInstance::ZRenderObjectInstance;
  void Draw(ZMaterialDrawContext&) override {}
};

class PlacedEntry final : public ZRenderEntry {
 public:
  explicit PlacedEntry(float z) : ZRenderEntry(ZRenderEntryRequest{}) {
    ZMat3 identity;
    ZMat3::SetIdentity(identity);
    SetTransform(identity, ZVec3{0.0f, 0.0f, z});
  }
  int GetKind() const override { return kRenderEntryGeom; }
  // Hands out `item`, when set, as the entry's one draw item.
  int CollectItems(ZRenderItem** out, int capacity, ZLodRequest& request) override {
    if (!item) return ZRenderEntry::CollectItems(out, capacity, request);
    if (capacity < 1) return 0;
    out[0] = item;
    return 1;
  }
  ZRenderItem* item = nullptr;
};

TEST(DrawD3DLists, OpaqueItemsGoNearestFirstWhereTheirOrderCannotShowAndTheRestKeepTheirPlaces) {
  // Materials 1 and 2 share the sort key, class and sub-class; 3 has a sub-class of its own by
  // a switch; 4 blends (a sub-class of its own too); 5 is of draw class 2 by its sort key.
  using namespace test;
  ZMaterialDataWriter w;
  w.AddClass({"TestMaterial", MatClassRoot("Test", {MatSubClass("Plain", "Mesh", "Standard")})});
  const MatP blend = MatDef("RSTA", {MatUInt("BENA", {1}), MatText("BMOD", "TRANS"), MatFloat("OPAC", {1}),
                                     MatUInt("ATST", {0}), MatUInt("AREF", {0}), MatUInt("FENA", {0}),
                                     MatText("CULL", "OneSided"), MatUInt("ZBIA", {0}), MatFloat("ZOFF", {0})});
  const std::pair<std::uint32_t, std::vector<MatP>> materials[] = {
      {10, {}}, {10, {}}, {10, {MatBool("X", true)}}, {10, {blend}}, {20, {}}};
  for (const auto& [key, definitions] : materials) {
    ZMaterialDataWriter::MaterialDesc m;
    m.sortKey = key;
    m.root = MatMaterialRoot("M", definitions);
    w.AddMaterial(m);
  }
  const std::vector<std::uint8_t> bytes = w.Write();
  ZRenderMaterialBufferD3D buffer;
  buffer.SetData(bytes.data(), std::uint32_t(bytes.size()), std::uint32_t(bytes.size()));
  ASSERT_TRUE(buffer.Build()) << buffer.DescribeIssues();
  std::vector<std::unique_ptr<OrderObject>> objects;
  for (std::uint32_t id = 1; id <= 5; ++id) objects.push_back(std::make_unique<OrderObject>(buffer.GetMaterial(id), 0));

  struct Item {
    char name;
    int material;
    float distance;        // of its entry from the eye at the origin
    bool decal = false;
    std::uint16_t group = 0;
  };
  struct Case {
    std::vector<Item> items;  // in draw-item order
    std::string expected;
    bool madeLastFirst = false;  // the instances made from the last item to the first
  };
  const Case cases[] = {
      // A decal pins its place; l and m share an entry (at equal distances the instance made
      // first goes first); n and o reorder only between themselves; the blending f, g and the
      // class-2 h, i stay.
      {{{'a', 1, 50}, {'c', 1, 1, true}, {'d', 1, 30}, {'l', 1, 7}, {'b', 2, 10}, {'e', 2, 5}, {'m', 2, 7},
        {'n', 3, 4}, {'o', 3, 3}, {'f', 4, 1}, {'g', 4, 0.5f}, {'h', 5, 40}, {'i', 5, 2}},
       "acelmbdonfghi"},
      // A sort group of its own is a run of its own.
      {{{'x', 1, 30}, {'y', 1, 20}, {'z', 1, 2, false, 1}, {'w', 1, 1, false, 1}}, "yxwz"},
      // Equal distances go in the order the instances were made, not the order they came in.
      {{{'p', 1, 7}, {'q', 2, 7}, {'r', 1, 3}, {'s', 2, 7}}, "rsqp", true},
      // A run longer than any before it on the same draw object is ordered whole.
      {{{'t', 1, 9}, {'u', 2, 8}, {'v', 1, 7}, {'w', 2, 6}, {'x', 1, 5}, {'y', 2, 4}, {'z', 1, 3}}, "zyxwvut"},
  };
  // One draw object orders every case, as one orders every pass of every frame.
  ZRenderDrawD3D draw;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    std::vector<std::unique_ptr<PlacedEntry>> entries;
    const std::size_t n = c.items.size();
    std::vector<std::unique_ptr<OrderInstance>> instances(n);
    for (std::size_t k = 0; k < n; ++k) {
      const std::size_t i = c.madeLastFirst ? n - 1 - k : k;
      instances[i] = std::make_unique<OrderInstance>(*objects[std::size_t(c.items[i].material - 1)], 0);
    }
    std::vector<ZRenderItem> records(n);
    std::vector<ZRenderItem*> items;
    PlacedEntry* entryOfL = nullptr;
    for (std::size_t i = 0; i < n; ++i) {
      const Item& it = c.items[i];
      entries.push_back(std::make_unique<PlacedEntry>(it.distance));
      if (it.name == 'l') entryOfL = entries.back().get();
      // m is drawn by l's entry.
      instances[i]->SetEntry(it.name == 'm' ? entryOfL : entries.back().get());
      if (it.group) instances[i]->SetSortGroup(it.group);
      records[i].m_pInstance = instances[i].get();
      records[i].m_nDetail = it.material == 5 ? 2 : 1;
      records[i].m_nDynamic = it.decal ? 1 : 0;
      items.push_back(&records[i]);
    }
    draw.OrderNearestFirst(items.data(), int(items.size()), ZVec3{0, 0, 0});
    std::string order;
    for (const ZRenderItem* item : items) order += c.items[std::size_t(item - records.data())].name;
    EXPECT_EQ(order, c.expected);
  }

  // A pass's sorted items come in that order, nearest the pass's view position first: three
  // items of one material made nearest the origin first, seen from beyond the farthest.
  std::vector<std::unique_ptr<PlacedEntry>> entries;
  std::vector<std::unique_ptr<OrderInstance>> instances;
  ZRenderItem records[3];
  ZRenderEntry* listed[3];
  for (int i = 0; i < 3; ++i) {
    entries.push_back(std::make_unique<PlacedEntry>(10.0f * float(i + 1)));
    instances.push_back(std::make_unique<OrderInstance>(*objects[0], 0));
    instances.back()->SetEntry(entries.back().get());
    records[i].m_pInstance = instances.back().get();
    records[i].m_nDetail = 1;
    entries.back()->item = &records[i];
    listed[i] = entries.back().get();
  }
  std::vector<ZRenderItem*> sorted(ZRenderDrawD3D::kMaxSortedItems);
  ZLodRequest sortData;
  sortData.m_vViewPosition = ZVec3{0.0f, 0.0f, 40.0f};
  ASSERT_EQ(draw.BuildSortedDrawItems(sorted.data(), 0, listed, 3, sortData), 3);
  EXPECT_EQ(sorted[0], &records[2]);
  EXPECT_EQ(sorted[1], &records[1]);
  EXPECT_EQ(sorted[2], &records[0]);
}

TEST_F(FrameTest, TheScreenRectangleOfPointsInTheView) {
  ZCAMERA* camera = MakeCamera("eye");
  IView* view = draw().CreateView(render.get(), 1, true);
  view->AddCamera(camera);
  camera->SetupProjection(1.5707964f, 5.0f, 1000.0f, 320.0f, 240.0f, 1.0f);
  struct Case {
    const char* what;
    std::vector<ZVec3> points;
    bool result;
    std::vector<float> rect;  // left, right, bottom, top (rows from the top), when known
  } cases[] = {
      {"all behind: the viewport's corners by sign", {{-1, -1, -5}, {1, 1, -5}}, true, {0, 320, 240, 0}},
      {"behind with zero coordinates counts as positive", {{-1, -1, 0}, {0, 0, -5}}, true, {0, 320, 240, 0}},
      {"one column is empty", {{0, -10, 100}, {0, 10, 100}}, false, {}},
      {"nothing that counts", {{kNaN, 0, 10}}, false, {}},
  };
  for (const Case& c : cases) {
    float rect[4] = {};
    EXPECT_EQ(ZRenderDrawD3D::ComputeScreenRect(rect, c.points.data(), int(c.points.size()), *camera, *view, *render),
              c.result)
        << c.what;
    if (!c.rect.empty()) { EXPECT_EQ(std::vector<float>(rect, rect + 4), c.rect) << c.what; }
  }
  // Points in front land inside the viewport, symmetric about its centre; a point that is not
  // finite changes nothing.
  std::vector<ZVec3> points = {{-10, -10, 100}, {10, 10, 100}};
  float rect[4] = {}, withNaN[4] = {};
  ASSERT_TRUE(ZRenderDrawD3D::ComputeScreenRect(rect, points.data(), 2, *camera, *view, *render));
  EXPECT_NEAR(rect[0] + rect[1], 320.0f, 1e-3f);
  EXPECT_GT(rect[0], 0.0f);
  EXPECT_LT(rect[1], 320.0f);
  EXPECT_NEAR(rect[2] + rect[3], 240.0f, 1e-3f);
  points.push_back({kNaN, 1, 1});
  ASSERT_TRUE(ZRenderDrawD3D::ComputeScreenRect(withNaN, points.data(), 3, *camera, *view, *render));
  EXPECT_EQ(std::vector<float>(rect, rect + 4), std::vector<float>(withNaN, withNaN + 4));
  draw().DestroyView(view);
}

}  // namespace
}  // namespace vq

namespace vq {
namespace {

// An instance palette's matrix in the skinning layout moves a vertex as the matrix does, and
// batches are found by the entry that draws them: one per entry, none of no records, at most
// kMaxInstanceBatches a frame.
TEST(RenderDrawD3DInstances, PalettesBecomeSkinningMatricesAndBatchesTheirEntries) {
  ZMatPos m;
  ZMat3::SetAxisAngle(m.rot, 0.7f, ZVec3{0.0f, 1.0f, 0.0f});
  m.pos = ZVec3{5.0f, -2.0f, 9.0f};
  float s[12];
  ZRenderDrawD3D::ToSkinningMatrix(s, m);
  const ZVec3 v{1.5f, 2.0f, -3.0f};
  ZVec3 expected;
  ZMat3::RotateVec(expected, v, m.rot);
  ZVec3::AddTo(expected, m.pos);
  EXPECT_NEAR(s[0] * v.x + s[1] * v.y + s[2] * v.z + s[3], expected.x, 1e-5f);
  EXPECT_NEAR(s[4] * v.x + s[5] * v.y + s[6] * v.z + s[7], expected.y, 1e-5f);
  EXPECT_NEAR(s[8] * v.x + s[9] * v.y + s[10] * v.z + s[11], expected.z, 1e-5f);

  ZRenderDrawD3D draw;
  ZMatPos palette[kInstancePaletteMatrices];
  for (ZMatPos& p : palette) p = m;
  const float* skinned = draw.SkinningPalette(palette);
  ASSERT_NE(skinned, nullptr);
  EXPECT_EQ(draw.SkinningPalette(palette), skinned);  // converted once
  EXPECT_FLOAT_EQ(skinned[12 * 9 + 3], 5.0f);
  EXPECT_EQ(draw.SkinningPalette(nullptr), nullptr);

  ZInstanceRecord records[2] = {};
  const ZInstanceBatch batch{2, records}, empty{0, records};
  const auto* a = reinterpret_cast<const ZRenderEntry*>(std::uintptr_t(16));
  const auto* b = reinterpret_cast<const ZRenderEntry*>(std::uintptr_t(32));
  EXPECT_TRUE(draw.AddInstanceBatch(a, &batch));
  EXPECT_FALSE(draw.AddInstanceBatch(b, &empty));
  EXPECT_EQ(draw.FindInstanceBatch(a), &batch);
  EXPECT_EQ(draw.FindInstanceBatch(b), nullptr);
  for (int i = 1; i < ZRenderDrawD3D::kMaxInstanceBatches; ++i) EXPECT_TRUE(draw.AddInstanceBatch(b, &batch));
  EXPECT_FALSE(draw.AddInstanceBatch(b, &batch));
}

}  // namespace
}  // namespace vq
