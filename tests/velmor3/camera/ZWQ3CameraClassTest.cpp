#include "velmor3/camera/ZWQ3CameraClass.h"

#include <gtest/gtest.h>

#include <memory>

#include "engine/camera/ZBaseCamera.h"
#include "engine/drawing/draw/ZRenderDraw.h"
#include "engine/drawing/draw/ZRenderViewBase.h"
#include "engine/drawing/renderer/ZRender.h"
#include "engine/enginedata/gamedata/ZGameDataLinks.h"
#include "engine/geomsbase/classes/ZGeomClassRegistry.h"
#include "engine/geomsbase/classes/ZSceneGeomClasses.h"
#include "engine/system/interface/ZSysInterface.h"
#include "engine/zstdlib/containers/CGlobalCom.h"
#include "tests/engine/eventsbase/EventTestSupport.h"
#include "engine/system/modules/ZGameDataFactoryBase.h"
#include "velmor3/camera/ZGameCameraClasses.h"
#include "velmor3/camera/ZWQ3Camera.h"
#include "velmor3/velmor3/ZWQ3GameData.h"

namespace vq {

// A player as the game data holds one.
class CameraTestPlayer : public test::TestGeom, public IGamePlayer {
  VQ_GEOM_CLASS(CameraTestPlayer)

 public:
  std::uint32_t GetStateFlags() const override { return 0; }
};

constexpr std::int32_t kCameraTestPlayerConstant = 0x7E200031;
ZGeomClassEntry s_CameraTestPlayer(kCameraTestPlayerConstant,
                                   ZGeomClassInfo("CameraTestPlayer", sizeof(CameraTestPlayer), "ZGEOM",
                                                  kCameraTestPlayerConstant),
                                   &CreateGeomOfClass<CameraTestPlayer>);
ZGeomClassEntry& CameraTestPlayer::StaticClassEntry() { return s_CameraTestPlayer; }

namespace {

// The game's data object installed as g_pGameData while the test lives.
struct ScopedWQ3GameData {
  ScopedWQ3GameData() : previous(g_pGameData) { g_pGameData = &data; }
  ~ScopedWQ3GameData() { g_pGameData = previous; }
  ZWQ3GameData data;
  ZGameData* previous;
};

// A renderer with a screen and a draw object of plain framework views.
class ScreenRender final : public ZRender {
 public:
  ScreenRender(int width, int height) { SetScreenSize(width, height); }
  void Present() override {}
  using ZRender::SetDraw;
};

class ViewDraw final : public ZRenderDraw {
 public:
  ~ViewDraw() override { Shutdown(); }
  IView* CreateViewObject(ZRender* render, int index, int key) override {
    return ZNEW ZRenderViewBase(render, this, index, key);
  }
};

class ZWQ3CameraClassTest : public test::EventSceneTest {
 protected:
  ZWQ3CameraClassTest() { LinkGameCamera(); }
  ZWQ3CameraClass* MakeCamera(const char* name) {
    ZGEOM* geom = MakeGeomOf(ZWQ3CameraClass::kClassConstant, name);
    EXPECT_TRUE(geom && geom->IsKindOf<ZCAMERA>());
    root->AddChild(geom->GetBaseGeom(), 0);
    return static_cast<ZWQ3CameraClass*>(geom);
  }
  // A system interface with a renderer of a 320 x 240 screen whose draw object has started.
  void MakeRenderDevice() {
    CGlobalCom::Global().Clear();
    sys = std::make_unique<ZSysInterface>(nullptr);
    render = std::make_unique<ScreenRender>(320, 240);
    render->SetDraw(&draw);
    draw.Init();
  }
  void TearDown() override {
    if (render) {
      draw.Shutdown();
      render->SetDraw(nullptr);
      render.reset();
      sys.reset();
      CGlobalCom::Global().Clear();
    }
  }

  ScopedWQ3GameData gameData;
  ViewDraw draw;
  std::unique_ptr<ZSysInterface> sys;
  std::unique_ptr<ScreenRender> render;
};

// Every game camera is flagged as one; of two, the one named "WQ3EventCamera" (the whole name,
// terminator included) is not the main camera, and only the other becomes the game data's.
TEST_F(ZWQ3CameraClassTest, TheEventCameraIsNeverTheMainCamera) {
  ZWQ3CameraClass* main = MakeCamera("Camera");
  ZWQ3CameraClass* event = MakeCamera(kEventCameraName);
  ZWQ3CameraClass* longer = nullptr;
  EXPECT_EQ(gameData.data.GetMainCamera(), main);
  for (ZWQ3CameraClass* camera : {main, event})
    EXPECT_TRUE(camera->m_lCameraFlags & kCameraGameCamera) << camera->GetName();
  EXPECT_TRUE(main->IsMainCamera());
  EXPECT_FALSE(event->IsMainCamera());

  longer = MakeCamera("WQ3EventCamera2");
  EXPECT_TRUE(longer->IsMainCamera()) << "a longer name is another camera";
  EXPECT_EQ(gameData.data.GetMainCamera(), longer) << "the last main camera made";
  ZGEOM::DeleteGeom(longer);
  EXPECT_EQ(gameData.data.GetMainCamera(), nullptr) << "a deleted main camera is none";
}

// At its first init stage a camera takes the player to follow and its field of view as its
// default; without a render device no view is made and the viewport stays 0.
TEST_F(ZWQ3CameraClassTest, FirstStageFollowsThePlayerAndMakesNoViewWithoutADevice) {
  auto* player = static_cast<CameraTestPlayer*>(MakeGeomOf(kCameraTestPlayerConstant, "Hero"));
  root->AddChild(player->GetBaseGeom(), 0);
  gameData.data.SetPlayer(player, 0);
  ZWQ3CameraClass* camera = MakeCamera("Camera");
  camera->SetFov(50.0f);
  ASSERT_TRUE(root->RunInitStages());
  EXPECT_EQ(camera->GetFollowGeom(), player);
  EXPECT_NEAR(camera->GetDefaultFov(), 50.0f * 3.14159265f / 180.0f, 1e-6f);
  EXPECT_FALSE(camera->SetupViews());
  EXPECT_EQ(camera->GetRenderView(), nullptr);
  ZWQ3CameraClass* copy = MakeCamera("Copy");
  copy->CopyFrom(camera);
  EXPECT_EQ(copy->GetFollowGeom(), player) << "a copy follows what its source follows";
  EXPECT_EQ(camera->m_lViewportWidth, 0);
  EXPECT_EQ(camera->m_lViewportHeight, 0);
}

// With a render device the main camera draws through the main view over the whole screen, and
// the full-screen view is sized to the screen; the event camera makes no view.
TEST_F(ZWQ3CameraClassTest, TheMainCameraSetsUpTheMainView) {
  MakeRenderDevice();
  ZWQ3CameraClass* event = MakeCamera(kEventCameraName);
  ZWQ3CameraClass* camera = MakeCamera("Camera");
  ASSERT_TRUE(root->RunInitStages());

  IView* view = camera->GetRenderView();
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->GetKey(), ZWQ3CameraClass::kMainViewKey);
  EXPECT_EQ(view->GetCameraCount(), 1) << "the event camera draws elsewhere";
  EXPECT_EQ(event->GetRenderView(), nullptr);
  const ZViewRect whole = view->GetViewport();
  EXPECT_EQ(whole.x1 - whole.x0, 320u);
  EXPECT_EQ(whole.y1 - whole.y0, 240u);
  EXPECT_EQ(camera->m_lViewportWidth, 320);
  EXPECT_EQ(camera->m_lViewportHeight, 240);
  EXPECT_TRUE(render->HasCamera(camera)) << "listed, so restarted views draw through it again";

  // The viewport goes to the view when it lies on the screen; else the view keeps its own.
  camera->SetViewport(10.0f, 20.0f, 100.5f, 50.0f);
  EXPECT_EQ(camera->m_lViewportWidth, 100);
  EXPECT_EQ(view->GetViewport().x0, 10u);
  EXPECT_EQ(view->GetViewport().y1, 70u);
  camera->SetViewport(300.0f, 0.0f, 100.0f, 50.0f);
  EXPECT_EQ(camera->m_lViewportX, 300);
  EXPECT_EQ(view->GetViewport().x0, 10u) << "off the screen";

  // Set up again with a full-screen view: it takes the screen, the camera is not listed twice.
  IView* fullScreen = render->CreateView(ZWQ3CameraClass::kFullScreenViewKey, true);
  ASSERT_NE(fullScreen, nullptr);
  fullScreen->SetViewport(ZViewRect{0, 0, 16, 16});
  EXPECT_TRUE(camera->SetupViews());
  EXPECT_EQ(fullScreen->GetViewport().x1, 320u);
  EXPECT_EQ(fullScreen->GetViewport().y1, 240u);
  EXPECT_EQ(view->GetCameraCount(), 1);
  EXPECT_EQ(view->GetViewport().x0, 0u) << "the main view over the whole screen again";
  render->RemoveCamera(camera, ZWQ3CameraClass::kMainViewKey);
}

// A game camera with a scope camera has it drawn in the main view beside the main camera.
TEST_F(ZWQ3CameraClassTest, TheGameCamerasScopeCameraDrawsInTheMainView) {
  MakeRenderDevice();
  ZWQ3CameraClass* camera = MakeCamera("Camera");
  auto* scope = static_cast<ZCAMERA*>(root->CreateChildGeom("Scope", geomclass::ZCAMERA.classConstant, 0));
  ASSERT_NE(scope, nullptr);
  ZWQ3Camera* game = Start(camera, Create<ZWQ3Camera>("ZCAMERA_WQ3Camera"));
  ASSERT_NE(game, nullptr);
  ASSERT_EQ(camera->GetGameCamera(), game);
  IView* view = camera->GetRenderView();
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->GetCameraCount(), 1) << "no scope camera yet";

  game->m_pScopeCamera = scope;
  EXPECT_TRUE(camera->SetupViews());
  EXPECT_EQ(view->GetCameraCount(), 2);
  EXPECT_TRUE(render->HasCamera(scope));
  EXPECT_TRUE(render->HasCamera(camera));
  render->RemoveCamera(scope, ZWQ3CameraClass::kMainViewKey);
  render->RemoveCamera(camera, ZWQ3CameraClass::kMainViewKey);
}

TEST_F(ZWQ3CameraClassTest, TheGameCameraLinkAndSavedMembers) {
  ZWQ3CameraClass* camera = MakeCamera("Camera");
  ASSERT_TRUE(root->RunInitStages());
  EXPECT_EQ(camera->GetGameCamera(), nullptr);
  ZBaseCamera* control = Start(camera, Create<ZBaseCamera>("BaseCamera"));
  ASSERT_NE(control, nullptr);
  camera->SetGameCamera(control);
  EXPECT_EQ(camera->GetGameCamera(), control);
  DeleteEvent(control);
  EXPECT_EQ(camera->GetGameCamera(), nullptr) << "a game camera that went is none";

  camera->m_lViewportX = 4;
  camera->m_lViewportY = 8;
  camera->m_lViewportWidth = 640;
  camera->m_lViewportHeight = 360;
  camera->m_fDefaultFov = 1.25f;
  const std::vector<std::uint8_t> bytes = test::SaveObjectState(*camera);
  ZWQ3CameraClass* restored = MakeCamera("Other");
  ASSERT_TRUE(test::LoadObjectState(*restored, bytes));
  EXPECT_EQ(restored->m_lViewportX, 4);
  EXPECT_EQ(restored->m_lViewportY, 8);
  EXPECT_EQ(restored->m_lViewportWidth, 640);
  EXPECT_EQ(restored->m_lViewportHeight, 360);
  EXPECT_EQ(restored->m_fDefaultFov, 1.25f);
}

}  // namespace
}  // namespace vq
