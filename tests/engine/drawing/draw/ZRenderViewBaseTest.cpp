/*
 * Checks a render view through a small subclass that makes its own post filter: the ordered camera
 * list, the viewport, when a post filter exists, and how counters are handed over. Every test
 * builds its view as a local on the fixture's screen and draw object, so the view ends before
 * either of them. Options reach the view through the global render module pointer, and the
 * front-end flag is static, so the fixture puts both back after each test.
 */
#include "engine/drawing/draw/ZRenderViewBase.h"

#include <gtest/gtest.h>

#include <memory>

#include "engine/drawing/module/ZRenderBaseDll.h"
#include "engine/geomsbase/classes/ZSceneGeomClasses.h"
#include "engine/geomsbase/kinds/ZCAMERA.h"
#include "engine/system/interface/ZSysInterface.h"
#include "engine/zstdlib/containers/CGlobalCom.h"
#include "tests/engine/drawing/draw/DrawTestSupport.h"
#include "tests/engine/geomsbase/SceneTestFixtures.h"
#include "tests/support/VqTestSupport.h"

namespace vq {
namespace {

// A post filter that counts what the view asks of it.
class CountingFilter final : public test::EmptyPostFilter {
 public:
  void SetRect(int x, int y, int w, int h) override { rect[0] = x, rect[1] = y, rect[2] = w, rect[3] = h; }
  void ReleaseDeviceObjects() override { ++releases; }
  void RestoreDeviceObjects() override { ++restores; }
  int rect[4] = {};
  int releases = 0, restores = 0;
};

// A view that makes a counting filter when asked, as a back-end's view does.
class FilterView final : public ZRenderViewBase {
 public:
  using ZRenderViewBase::ZRenderViewBase;
  // Keeps an existing filter, so a repeated request neither replaces it nor loses its counts.
  void CreatePostFilter() override {
    if (!GetPostFilter()) SetPostFilter(ZNEW CountingFilter);
  }
  CountingFilter* Filter() const { return static_cast<CountingFilter*>(GetPostFilter()); }
};

class ViewTest : public test::SceneTest {
 protected:
  // The comma expression empties the global registry before ZSysInterface is constructed, so
  // leftovers of an earlier test cannot meet the new interface.
  ViewTest() : sys((CGlobalCom::Global().Clear(), std::make_unique<ZSysInterface>(nullptr))) {
    root = MakeRoot();
    g_pRenderModule = &module;
  }
  // This body runs before the members are destroyed, so the global pointer is cleared while the
  // module still exists. The front-end flag would otherwise carry over into the next test.
  ~ViewTest() override {
    g_pRenderModule = nullptr;
    ZRenderViewBase::SetFrontEndSceneLoaded(false);
    scene->SetRootGeom(nullptr);
    CGlobalCom::Global().Clear();
  }
  // The order goes into m_lLodValue, the value by which the view sorts its cameras.
  ZCAMERA* Camera(const char* name, std::int32_t order) {
    auto* camera = static_cast<ZCAMERA*>(root->CreateChildGeom(name, geomclass::ZCAMERA.classConstant, 0));
    camera->m_lLodValue = order;
    return camera;
  }

  std::unique_ptr<ZSysInterface> sys;
  ZRenderBaseDll module;
  ZGROUP* root = nullptr;
  test::ScreenRender render{640, 480};
  std::unique_ptr<test::TestDraw> draw = std::make_unique<test::TestDraw>();
};

TEST_F(ViewTest, CamerasAreDrawnInOrderValueAndASeventeenthIsRefused) {
  FilterView view(&render, draw.get(), 0, 0);
  ZCAMERA* a = Camera("a", 5);
  ZCAMERA* b = Camera("b", 1);
  ZCAMERA* c = Camera("c", 5);
  ZCAMERA* d = Camera("d", 3);
  for (ZCAMERA* camera : {a, b, c, d}) EXPECT_TRUE(view.AddCamera(camera));
  const ZCAMERA* expected[] = {b, d, a, c};  // equal values keep the order they came in
  ASSERT_EQ(view.GetCameraCount(), 4);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(view.GetCamera(i), expected[i]) << i;
  EXPECT_EQ(view.GetCamera(-1), nullptr);
  EXPECT_EQ(view.GetCamera(4), nullptr);
  EXPECT_TRUE(view.HasCamera(a->GetBaseGeom()));
  EXPECT_TRUE(view.UsesCamera(GetRefFromGeom(d)));

  // Removal keeps the order of the rest and tells the former position.
  EXPECT_EQ(view.RemoveCamera(a), 2);
  // With b, d, a, c listed, taking out a at 2 moves c from 3 to 2.
  EXPECT_EQ(view.GetCamera(2), c);
  EXPECT_FALSE(view.HasCamera(a->GetBaseGeom()));
  {
    test::ScopedAssertThrow asserts;
    EXPECT_THROW(view.RemoveCamera(a), test::AssertionFailure);
  }

  // A scene with more cameras than a view draws loses the extra ones, not the program.
  for (int i = view.GetCameraCount(); i < IView::kMaxCameras; ++i) EXPECT_TRUE(view.AddCamera(Camera("more", 9)));
  // Order 0 would sort ahead of the others, but a full list refuses by count alone.
  ZCAMERA* extra = Camera("extra", 0);
  EXPECT_FALSE(view.AddCamera(extra));
  EXPECT_EQ(view.GetCameraCount(), IView::kMaxCameras);
  EXPECT_FALSE(view.HasCamera(extra->GetBaseGeom()));

  // Removing every camera releases every render entry.
  draw->ClearReleased();
  view.RemoveAllCameras();
  EXPECT_EQ(view.GetCameraCount(), 0);
  EXPECT_TRUE(draw->IsReleased());
}

TEST_F(ViewTest, ViewportMustLieOnTheScreenAndReachesFilterAndSurface) {
  // A level other than zero makes UpdatePostFilterState create the filter that the rectangle check
  // needs.
  module.m_Options.postFilterLevel = 1.0f;
  FilterView view(&render, draw.get(), 3, 7);
  const ZViewRect made = view.GetViewport();
  EXPECT_EQ(made.x1, 640u);
  EXPECT_EQ(made.y1, 480u);
  view.UpdatePostFilterState();
  ASSERT_NE(view.Filter(), nullptr);
  view.CreateDrawSurface(true);

  view.SetViewport({10, 20, 640, 480});  // the screen's edge is inside
  EXPECT_EQ(view.GetWidth(), 630.0f);
  EXPECT_EQ(view.GetHeight(), 460.0f);
  // The filter gets a corner and a size, not two corners: 640 - 10 = 630 and 480 - 20 = 460.
  const int expected[4] = {10, 20, 630, 460};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(view.Filter()->rect[i], expected[i]) << i;

  test::ScopedAssertThrow asserts;
  // Two rectangles reach one pixel past the screen; the other three are empty, with equal x or
  // equal y edges. The one at 640 shows that touching the edge does not excuse a zero width.
  const ZViewRect bad[] = {{0, 0, 641, 480}, {0, 0, 640, 481}, {640, 0, 640, 480}, {5, 0, 5, 480}, {0, 9, 640, 9}};
  for (const ZViewRect& rect : bad) {
    EXPECT_THROW(view.SetViewport(rect), test::AssertionFailure) << rect.x0 << " " << rect.y0 << " " << rect.x1 << " " << rect.y1;
  }
  // A refused rectangle leaves the last accepted one in force.
  EXPECT_EQ(view.GetViewport().x0, 10u);
  EXPECT_THROW(view.CreateDrawSurface(false), test::AssertionFailure) << "one surface per view";
  // The first number is 3 in the view above; 32 is already out of range.
  EXPECT_THROW(FilterView(&render, draw.get(), 32, 0), test::AssertionFailure);
}

TEST_F(ViewTest, PostFiltersRunInTheFrontEndOrWhileTheirLevelIsNotZero) {
  const struct {
    float level;
    bool frontEnd;
    bool filter;
  } cases[] = {{0.0f, false, false}, {0.0f, true, true}, {2.0f, false, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "level " << c.level << " front end " << c.frontEnd);
    module.m_Options.postFilterLevel = c.level;
    ZRenderViewBase::SetFrontEndSceneLoaded(c.frontEnd);
    FilterView view(&render, draw.get(), 0, 0);
    ZCAMERA* mine = Camera("mine", 0);
    ZCAMERA* other = Camera("other", 0);
    view.AddCamera(mine);
    view.UpdatePostFilterState();
    EXPECT_EQ(view.IsPostFilterEnabled(), c.filter);
    EXPECT_EQ(view.GetPostFilter() != nullptr, c.filter);
    view.ReleasePostFilterObjects();  // without a filter: nothing to do
    view.RestorePostFilterObjects();
    if (!c.filter) continue;
    EXPECT_EQ(view.Filter()->releases, 1);
    EXPECT_EQ(view.Filter()->restores, 1);
    EXPECT_EQ(view.GetPostFilterForCamera(mine->GetBaseGeom()), view.GetPostFilter());
    EXPECT_EQ(view.GetPostFilterForCamera(other->GetBaseGeom()), nullptr);
  }
}

TEST_F(ViewTest, AccumulatingStatisticsZeroesEveryCounter) {
  FilterView view(&render, draw.get(), 0, 0);
  // Distinct values let each total be traced to its source: counter 3 holds 13, counter 4 holds
  // 14, counter 8 holds 18.
  for (int i = 0; i < IView::kCounters; ++i) view.Counters()[i] = std::uint32_t(10 + i);
  ZRenderViewStats stats;
  stats.counters[4] = 1;
  view.AccumulateStats(stats);
  EXPECT_EQ(stats.counters[0], 10u);
  // The total adds to what the caller had, 1 plus 13. Slots are not matched one to one: view
  // counter 3 lands in slot 4, and slot 1 stays 0 although view counter 1 held 11.
  EXPECT_EQ(stats.counters[4], 1u + 13u);
  EXPECT_EQ(stats.counters[5], 14u);
  EXPECT_EQ(stats.counters[15], 18u);
  EXPECT_EQ(stats.counters[1], 0u);
  for (int i = 0; i < IView::kCounters; ++i) EXPECT_EQ(view.Counters()[i], 0u) << i;

  // The first camera's world position, unless it is the origin.
  ZCAMERA* camera = Camera("eye", 0);
  view.AddCamera(camera);
  // A marker value: it survives while the camera stands at the origin and is replaced once the
  // camera has moved.
  stats.cameraPosition[0] = 7.0f;
  view.AccumulateStats(stats);
  EXPECT_EQ(stats.cameraPosition[0], 7.0f);
  camera->SetWorldPosition({1.0f, 2.0f, 3.0f});
  view.AccumulateStats(stats);
  EXPECT_EQ(stats.cameraPosition[0], 1.0f);
  EXPECT_EQ(stats.cameraPosition[2], 3.0f);
}

}  // namespace
}  // namespace vq
