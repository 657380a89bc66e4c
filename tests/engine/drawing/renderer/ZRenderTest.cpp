#include "engine/drawing/renderer/ZRender.h"
#include "engine/drawing/renderer/ZRenderX86.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "engine/drawing/draw/IDraw.h"
#include "engine/drawing/module/ZRenderBaseDll.h"
#include "engine/drawing/_wintel/renderd3d/ZRenderDrawD3D.h"
#include "engine/geomsbase/classes/ZSceneGeomClasses.h"
#include "engine/geomsbase/kinds/ZCAMERA.h"
#include "engine/system/interface/ZSysInterface.h"
#include "engine/zstdlib/containers/CGlobalCom.h"
#include "tests/engine/geomsbase/SceneTestFixtures.h"

namespace vq {
namespace {

// A renderer whose device part only counts what RenderFrame asks of it.
class CountingRender final : public ZRender {
 public:
  void Present() override { ++presents; }
  bool BeginFrame() override {
    ++begins;
    ZRender::BeginFrame();
    return beginResult;
  }
  bool EndFrame() override {
    ++ends;
    return true;
  }
  using ZRender::SetActive;
  using ZRender::SetDraw;
  void SetExternal(bool on) { m_bExternalPresentation = on; }

  int presents = 0, begins = 0, ends = 0;
  bool beginResult = true;
};

// A module whose prim data is there or not as the test says.
class PrimModule final : public ZRenderBaseDll {
 public:
  bool HasPrimData() const override { return prims; }
  bool prims = true;
};

class RenderTest : public test::SceneTest {
 protected:
  RenderTest() : sys((CGlobalCom::Global().Clear(), std::make_unique<ZSysInterface>(nullptr))) {
    root = MakeRoot();
    g_pRenderModule = &module;
  }
  ~RenderTest() override {
    g_pRenderModule = nullptr;
    scene->SetRootGeom(nullptr);
    CGlobalCom::Global().Clear();
  }
  ZCAMERA* MakeCamera(const char* name) {
    return static_cast<ZCAMERA*>(root->CreateChildGeom(name, geomclass::ZCAMERA.classConstant, 0));
  }

  std::unique_ptr<ZSysInterface> sys;
  PrimModule module;
  ZGROUP* root = nullptr;
};

TEST_F(RenderTest, RenderersStackUpAndLeaveItJoined) {
  auto bottom = std::make_unique<CountingRender>();
  auto middle = std::make_unique<CountingRender>();
  auto top = std::make_unique<CountingRender>();
  EXPECT_EQ(sys->m_pRenderTop, top.get());
  EXPECT_EQ(top->m_pBelow, middle.get());
  EXPECT_EQ(middle->m_pAbove, top.get());
  EXPECT_EQ(GetCurrentRender(), top.get());

  // Leaving from the middle joins the neighbours; the top stays.
  middle.reset();
  EXPECT_EQ(top->m_pBelow, bottom.get());
  EXPECT_EQ(bottom->m_pAbove, top.get());
  EXPECT_EQ(sys->m_pRenderTop, top.get());

  // Leaving from the top hands the top down.
  top.reset();
  EXPECT_EQ(sys->m_pRenderTop, bottom.get());
  EXPECT_EQ(bottom->m_pAbove, nullptr);
  bottom.reset();
  EXPECT_EQ(sys->m_pRenderTop, nullptr);
}

TEST_F(RenderTest, LodTablesFollowTheirRows) {
  std::uint8_t table[256];
  ZRender::BuildLodTable(table, 1, 7);
  for (int k : {0, 1, 2}) EXPECT_EQ(table[k], 0) << k;
  for (int k : {3, 4, 5}) EXPECT_EQ(table[k], 1) << k;
  EXPECT_EQ(table[255], 7);
  ZRender::BuildLodTable(table, 3, 7);
  for (int k = 0; k < 256; ++k) ASSERT_EQ(table[k], 0) << k;
  // Row 0 ends at 128: beyond it the maximum, also when it is below the row's last index.
  ZRender::BuildLodTable(table, 0, 5);
  EXPECT_EQ(table[0], 1);   // 1 is above 0.5, not above 1
  EXPECT_EQ(table[1], 2);   // 2
  EXPECT_EQ(table[127], 5);  // 128 is index 7, limited to 5
  EXPECT_EQ(table[200], 5);

  // "LevelOfDetail" picks the object row: 2 gives row 2, anything else row 1.
  struct Case {
    const char* value;
    int row;
  } cases[] = {{"2", 2}, {"1", 1}, {"0", 1}, {"3", 1}, {"-2", 1}, {"near", 1}, {nullptr, 1}};
  for (const Case& c : cases) {
    if (c.value) sys->SetVariable("LevelOfDetail", c.value);
    CountingRender render;
    std::uint8_t expected[256];
    ZRender::BuildLodTable(expected, c.row, 7);
    EXPECT_EQ(0, std::memcmp(render.GetObjectLodTable(), expected, 256)) << (c.value ? c.value : "(none)");
    ZRender::BuildLodTable(expected, 2, 6);
    EXPECT_EQ(0, std::memcmp(render.GetCharacterLodTable(), expected, 256));
  }
}

class X86Render final : public ZRenderX86 {
 public:
  X86Render() : ZRenderX86(nullptr, nullptr) {}
  void Present() override {}
};

// Options read back from the render module; option 9 is 100 even without one, and an option
// the renderer does not know leaves the value alone.
TEST_F(RenderTest, RenderOptionsComeFromTheModule) {
  X86Render render;
  module.m_Options.anisotropy = 8;
  module.m_Options.antiAlias = 4;
  module.m_Options.disableDXT = true;
  module.m_Options.disableEMBM = false;
  module.m_Options.trilinear = false;
  const int expected[][2] = {{1, 8}, {2, 4}, {3, 0}, {7, 1}, {8, 0}, {9, 100}, {4, -7}, {6, -7}};
  for (const auto& e : expected) {
    int value = -7;
    render.GetRenderOption(e[0], value);
    EXPECT_EQ(value, e[1]) << "option " << e[0];
  }
  g_pRenderModule = nullptr;
  for (int option : {1, 3, 9}) {
    int value = -7;
    render.GetRenderOption(option, value);
    EXPECT_EQ(value, option == 9 ? 100 : -7) << "option " << option << " without module";
  }
  std::uint8_t row4[256];
  ZRender::BuildLodTable(row4, 4, 6);
  render.SetRenderOption(9, 4);
  EXPECT_EQ(std::memcmp(render.GetCharacterLodTable(), row4, sizeof row4), 0);
}

TEST_F(RenderTest, CamerasAreListedByPriorityAndAttachedToViews) {
  auto owned = std::make_unique<ZRenderDrawD3D>();
  ZRenderDrawD3D& draw = *owned;
  CountingRender render;
  render.SetDraw(&draw);
  render.SetScreenSize(320, 240);
  ZCAMERA* a = MakeCamera("a");
  ZCAMERA* b = MakeCamera("b");
  ZCAMERA* c = MakeCamera("c");
  render.AddCamera(a, 0, 5.7f);
  render.AddCamera(b, 0, -1.0f);
  render.AddCamera(c, 0, 2.0f);
  EXPECT_EQ(a->m_lRenderPriority, 5);
  EXPECT_EQ(render.GetCamera(0), Ref(b));
  EXPECT_EQ(render.GetCamera(1), Ref(c));
  EXPECT_EQ(render.GetCamera(2), Ref(a));
  EXPECT_EQ(render.GetCamera(3), 0u);
  EXPECT_EQ(a->m_fViewportWidth, 320.0f);
  EXPECT_EQ(a->m_fViewportHeight, 240.0f);

  // A second AddCamera only overwrites the stored priority; SetCameraPriority moves it.
  render.AddCamera(a, 0, -9.0f);
  EXPECT_EQ(a->m_lRenderPriority, -9);
  EXPECT_EQ(render.GetCamera(2), Ref(a));
  render.SetCameraPriority(a, -9.0f);
  EXPECT_EQ(render.GetCamera(0), Ref(a));

  // Before the draw object is initialised no view exists; StartViews puts every listed camera
  // into one on-screen view of key 0 over the screen.
  EXPECT_EQ(draw.GetViewCount(), 0);
  render.StartViews();
  ASSERT_EQ(draw.GetViewCount(), 1);
  IView* view = render.FindView(0);
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->GetCameraCount(), 3);
  const ZViewRect rect = view->GetViewport();
  EXPECT_EQ(rect.x1, 320u);
  EXPECT_EQ(rect.y1, 240u);

  // A key no view has makes a new view of key 0 each time.
  ZCAMERA* d = MakeCamera("d");
  ZCAMERA* e = MakeCamera("e");
  render.AddCamera(d, 7, 1.0f);
  render.AddCamera(e, 7, 1.0f);
  EXPECT_EQ(draw.GetViewCount(), 3);
  EXPECT_EQ(draw.GetView(1)->GetKey(), 0);

  render.RemoveCamera(b, 0);
  EXPECT_FALSE(render.HasCamera(b));
  EXPECT_EQ(view->GetCameraCount(), 2);

  // A deleted camera stays listed until the next GetCamera drops it.
  ZGEOM::DeleteGeom(c);
  render.GetCamera(0);
  EXPECT_EQ(render.GetCameraList()->GetCount(), 3);  // a, d, e
  render.SetDraw(nullptr);
}

TEST_F(RenderTest, RenderFrameDrawsOnlyWhenRunningActiveAndLoaded) {
  CountingRender render;
  auto frame = [&] {
    render.PassCounters()[3] = 7;
    render.FrameCounters()[2] = 9;
    render.RenderFrame();
  };
  // Not started, not active, no prims: nothing happens and the counters stay.
  frame();
  sys->m_bEngineStarted = true;
  frame();
  render.SetActive(true);
  module.prims = false;
  frame();
  EXPECT_EQ(render.begins, 0);
  EXPECT_EQ(render.PassCounters()[3], 7u);
  EXPECT_EQ(render.FrameCounters()[2], 9u);

  module.prims = true;
  frame();
  EXPECT_EQ(render.begins, 1);
  EXPECT_EQ(render.ends, 1);
  EXPECT_EQ(render.presents, 1);
  EXPECT_EQ(render.PassCounters()[3], 0u);
  EXPECT_EQ(render.FrameCounters()[2], 0u);
  EXPECT_EQ(sys->m_lRenderFrameCount, 1u);

  // A video presenting its own frames: the drawn frame is not presented...
  render.SetExternal(true);
  frame();
  EXPECT_EQ(render.presents, 1);
  // ... but a frame that cannot begin is, whatever the flag says.
  render.beginResult = false;
  frame();
  EXPECT_EQ(render.presents, 2);
  EXPECT_EQ(render.ends, 2);
}

}  // namespace
}  // namespace vq
