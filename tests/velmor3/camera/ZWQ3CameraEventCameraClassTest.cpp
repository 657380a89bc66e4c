// The picture-in-picture camera: its view stack (newest first), what refuses a request, the
// window sliding in as render view 2 beside the main view, the counted hiding, the explosion
// and falling-object views that end by themselves, the orbit pulled in by a wall, and a saved
// game's stack.
#include "velmor3/camera/ZWQ3CameraEventCameraClass.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <memory>
#include <vector>

#include "engine/drawing/_wintel/renderd3d/ZRenderWintelD3D.h"
#include "engine/drawing/draw/ZRenderDraw.h"
#include "engine/drawing/draw/ZRenderViewBase.h"
#include "engine/drawing/renderer/ZRender.h"
#include "engine/startup/ZGameEventLinks.h"
#include "engine/system/interface/ZSysInterface.h"
#include "engine/zstdlib/containers/CGlobalCom.h"
#include "tests/velmor3/camera/CameraModeTestScene.h"
#include "tests/velmor3/characters/SavedBytes.h"
#include "velmor3/camera/ZWQ3OverlayCameraClass.h"
#include "velmor3/levelcontrol/ZProfileData.h"

namespace vq {
namespace {

// A 640 x 480 screen whose draw object makes plain framework views.
class PipScreenRender final : public ZRender {
 public:
  PipScreenRender() { SetScreenSize(640, 480); }
  void Present() override {}
  using ZRender::SetDraw;
};

class PipViewDraw final : public ZRenderDraw {
 public:
  ~PipViewDraw() override { Shutdown(); }
  IView* CreateViewObject(ZRender* render, int index, int key) override {
    return ZNEW ZRenderViewBase(render, this, index, key);
  }
};

using Rect = std::array<std::uint32_t, 4>;
Rect RectOf(const IView* view) {
  const ZViewRect r = view->GetViewport();
  return Rect{r.x0, r.y0, r.x1, r.y1};
}

class EventCameraTest : public test::CameraModeScene {
 protected:
  // Where the subject of the views stands: off the floor, far ahead of the player.
  static constexpr ZVec3 kSubject{0.0f, 20.0f, 1000.0f};

  EventCameraTest() {
    CGlobalCom::Global().Clear();
    sys = std::make_unique<ZSysInterface>(nullptr);
    SetFrameSeconds(1.0f / 30.0f);
    render = std::make_unique<PipScreenRender>();
    render->SetDraw(&draw);
    draw.Init();
    Make();
    main = static_cast<ZWQ3CameraClass*>(MakeGeomOf(ZWQ3CameraClass::kClassConstant, "MainCamera"));
    root->AddChild(main->GetBaseGeom(), 0);
    EXPECT_TRUE(main->SetupViews());
    overlay = static_cast<ZWQ3OverlayCameraClass*>(MakeGeomOf(ZWQ3OverlayCameraClass::kClassConstant, "Overlay"));
    overlay->m_aOverlays[ZWQ3OverlayCameraClass::kPipFrame - 1] = Ref(MakeGroup("PipFrame", root));
    pip = static_cast<ZWQ3CameraEventCameraClass*>(
        MakeGeomOf(ZWQ3CameraEventCameraClass::kClassConstant, kEventCameraName));
    EXPECT_EQ(gameData.m_pPipCamera, pip);
    root->AddChild(pip->GetBaseGeom(), 0);
    pip->m_rOverlayCamera = Ref(overlay);
    pip->OnInitStage1();
    subject = MakeChild("Subject", root);
    subject->SetWorldTransform(Identity(), kSubject);
  }
  ~EventCameraTest() override {
    ZProfileData::SetCurrentMission(0);
    draw.Shutdown();
    render->SetDraw(nullptr);
    render.reset();
    sys.reset();
    CGlobalCom::Global().Clear();
  }

  static ZMat3 Identity() {
    ZMat3 m;
    ZMat3::SetIdentity(m);
    return m;
  }
  void SetFrameSeconds(float seconds) {
    sys->Timer().m_lPrevFrameTime = 0;
    sys->Timer().m_lFrameTime = std::int32_t(seconds * 1024.0f + 0.5f);
  }
  // The clock on by `seconds`, then the camera's frame.
  void Run(float seconds) {
    Advance(seconds);
    pip->Step(seconds);
  }
  ZVec3 CameraPosition() const {
    ZMat3 r;
    ZVec3 p;
    pip->GetWorldTransform(r, p);
    return p;
  }
  Rect MainView() const { return RectOf(main->GetRenderView()); }
  std::int32_t Add(std::int32_t type, std::int32_t position = 0, ZGEOM* geom = nullptr, const ZVec3* point = nullptr) {
    return pip->AddView(geom ? geom : subject, type, nullptr, nullptr, point, position);
  }

  PipViewDraw draw;
  std::unique_ptr<ZSysInterface> sys;
  std::unique_ptr<PipScreenRender> render;
  ZWQ3CameraClass* main = nullptr;
  ZWQ3OverlayCameraClass* overlay = nullptr;
  ZWQ3CameraEventCameraClass* pip = nullptr;
  ZGEOM* subject = nullptr;
};

// Views stack newest first, whatever their types; the newest is shown. Removing it shows the
// one before, sliding back a little; id 0 and unknown ids change nothing; with the last gone the
// camera is off and the main view has the whole screen again. An eleventh view is refused.
TEST_F(EventCameraTest, ViewsStackNewestFirstAndTheNewestIsShown) {
  const std::int32_t first = Add(ZWQ3CameraEventCameraClass::kOrbitOrigin);
  const std::int32_t second = Add(ZWQ3CameraEventCameraClass::kGeomTransform);
  const std::int32_t third = Add(ZWQ3CameraEventCameraClass::kOrbit);
  EXPECT_EQ((std::array<std::int32_t, 3>{first, second, third}), (std::array<std::int32_t, 3>{1, 2, 3}));
  ASSERT_EQ(pip->GetViewCount(), 3);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(pip->GetView(i)->m_iId, third - i);
  EXPECT_TRUE(pip->IsActive());
  Run(0.5f);
  EXPECT_EQ(pip->m_fSlide, 1.0f);

  pip->RemoveView(0);
  pip->RemoveView(77);
  EXPECT_EQ(pip->GetViewCount(), 3);
  pip->RemoveView(third);
  EXPECT_EQ(pip->GetView(0)->m_iId, second);
  EXPECT_NEAR(pip->m_fSlide, 0.9f, 1e-6f) << "the older view slides back in a little";
  Run(0.0125f);
  EXPECT_EQ(pip->m_fSlide, 1.0f);
  // The geom-transform view puts the camera on the subject.
  EXPECT_EQ(CameraPosition().z, 1000.0f);

  pip->RemoveAllViews();
  EXPECT_EQ(pip->GetViewCount(), 0);
  EXPECT_FALSE(pip->IsActive());
  EXPECT_EQ(MainView(), (Rect{0, 0, 640, 480}));

  for (int i = 0; i < ZWQ3CameraEventCameraClass::kMaxViews; ++i) EXPECT_NE(Add(ZWQ3CameraEventCameraClass::kOrbit), 0);
  EXPECT_EQ(Add(ZWQ3CameraEventCameraClass::kOrbit), 0);
  EXPECT_EQ(pip->GetView(0)->m_iId, 13) << "ids keep counting after views went";
}

// A request is refused with the option off, with a hostage held and, outside "M00", below 25
// frames a second; outside "M00" the HUD shows its event notice instead. A hidden camera takes
// the view and shows the notice as well. Views needing a geom are refused without one.
TEST_F(EventCameraTest, RequestsAreRefusedByTheOptionAHostageAndALowFrameRate) {
  const struct {
    const char* what;
    int mission;
    bool enabled;
    bool hostage;
    float frameSeconds;
    bool hidden;
    bool taken;
    bool notice;
  } kRows[] = {
      {"a plain request", 1, true, false, 1.0f / 30.0f, false, true, false},
      {"option off", 1, false, false, 1.0f / 30.0f, false, false, true},
      {"option off in M00", 0, false, false, 1.0f / 30.0f, false, false, false},
      {"hostage", 1, true, true, 1.0f / 30.0f, false, false, true},
      {"20 frames a second", 1, true, false, 1.0f / 20.0f, false, false, true},
      {"20 frames a second in M00", 0, true, false, 1.0f / 20.0f, false, true, false},
      {"hidden", 1, true, false, 1.0f / 30.0f, true, true, true},
  };
  for (const auto& row : kRows) {
    SCOPED_TRACE(row.what);
    ZProfileData::SetCurrentMission(row.mission);
    pip->m_bEnabled = row.enabled;
    player->m_pHostage = row.hostage ? subject : nullptr;
    SetFrameSeconds(row.frameSeconds);
    if (row.hidden) pip->Hide();
    const std::int32_t notices = hud.GetEventNoticeCount();
    const std::int32_t id = Add(ZWQ3CameraEventCameraClass::kOrbit);
    EXPECT_EQ(id != 0, row.taken);
    EXPECT_EQ(pip->GetViewCount(), row.taken ? 1 : 0);
    EXPECT_EQ(hud.GetEventNoticeCount() - notices, row.notice ? 1 : 0);
    pip->RemoveAllViews();
    if (row.hidden) pip->Unhide();
  }
  player->m_pHostage = nullptr;
  pip->m_bEnabled = true;
  for (std::int32_t type : {0, 12}) EXPECT_EQ(Add(type), 0) << type;
  EXPECT_EQ(pip->AddView(nullptr, ZWQ3CameraEventCameraClass::kExplosion, nullptr, nullptr, nullptr, 0), 0);
  EXPECT_EQ(pip->AddView(subject, ZWQ3CameraEventCameraClass::kGeomToGeom, nullptr, nullptr, nullptr, 0), 0);
}

// The window is render view 2, drawn through this camera and the overlay camera. It slides in
// over 0.125 s from the right edge (or the bottom) to cover a third of the screen; the main view
// keeps the rest, and gets the whole screen back when the last view goes.
TEST_F(EventCameraTest, TheWindowSlidesInAsViewTwoBesideTheMainView) {
  const struct {
    std::int32_t position;
    Rect start, half, done, mainDone;
  } kRows[] = {
      {ZWQ3CameraEventCameraClass::kPositionRight, {630, 0, 640, 480}, {533, 0, 640, 480}, {426, 0, 640, 480},
       {0, 0, 426, 480}},
      {ZWQ3CameraEventCameraClass::kPositionBottom, {0, 470, 640, 480}, {0, 400, 640, 480}, {0, 320, 640, 480},
       {0, 0, 640, 320}},
  };
  for (const auto& row : kRows) {
    SCOPED_TRACE(row.position);
    const std::int32_t id = Add(ZWQ3CameraEventCameraClass::kOrbit, row.position);
    IView* window = render->FindView(ZWQ3CameraEventCameraClass::kViewKey);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->GetKey(), ZWQ3CameraEventCameraClass::kViewKey);
    ASSERT_EQ(window->GetCameraCount(), 2);
    EXPECT_EQ(window->GetCamera(0), pip);
    EXPECT_EQ(window->GetCamera(1), overlay) << "the frame is drawn over the picture";
    EXPECT_EQ(overlay->m_nKind, ZWQ3OverlayCameraClass::kPipFrame);
    EXPECT_FALSE(render->FindView(0)->HasCamera(pip->GetBaseGeom())) << "the main view does not draw it";
    EXPECT_EQ(RectOf(window), row.start);
    Run(0.0625f);
    EXPECT_EQ(RectOf(window), row.half);
    Run(0.0625f);
    EXPECT_EQ(RectOf(window), row.done);
    EXPECT_EQ(MainView(), row.mainDone);
    EXPECT_EQ(overlay->m_aViewport[0], std::int32_t(row.done[0]));
    pip->RemoveView(id);
    EXPECT_EQ(MainView(), (Rect{0, 0, 640, 480}));
    EXPECT_EQ(overlay->m_nKind, ZWQ3OverlayCameraClass::kNone);
  }
}

// Hiding counts: hidden twice and shown once the window stays hidden (the main view has the
// whole screen, the frame overlay is gone); the second Unhide brings it back as it was.
TEST_F(EventCameraTest, HidingIsCounted) {
  Add(ZWQ3CameraEventCameraClass::kOrbit);
  Run(0.5f);
  ASSERT_EQ(MainView(), (Rect{0, 0, 426, 480}));
  const struct {
    bool hide;
    std::int32_t counter;
    bool hidden;
  } kSteps[] = {{true, -1, true}, {true, -2, true}, {false, -1, true}, {false, 0, false}};
  for (const auto& step : kSteps) {
    SCOPED_TRACE(step.counter);
    if (step.hide)
      pip->Hide();
    else
      pip->Unhide();
    EXPECT_EQ(pip->m_lHiddenCounter, step.counter);
    EXPECT_EQ(pip->IsHidden(), step.hidden);
    EXPECT_EQ(MainView(), step.hidden ? (Rect{0, 0, 640, 480}) : (Rect{0, 0, 426, 480}));
    EXPECT_EQ(overlay->m_nKind, step.hidden ? ZWQ3OverlayCameraClass::kNone : ZWQ3OverlayCameraClass::kPipFrame);
  }
}

// A cut sequence hides the window through the game's links: its render view draws nothing of
// the camera (a new view added meanwhile does not bring it back) and the main view has the
// whole screen; once the sequence shows it again the window is back beside the main view.
TEST_F(EventCameraTest, ACutSequenceHidesTheWindowUntilItShowsItAgain) {
  ZGameEventLinks links;
  Add(ZWQ3CameraEventCameraClass::kOrbit);
  Run(0.5f);
  IView* window = pip->GetWindowView();
  ASSERT_NE(window, nullptr);
  ASSERT_TRUE(window->HasCamera(pip->GetBaseGeom()));
  links.SetPictureInPictureHidden(true);
  EXPECT_TRUE(pip->IsHidden());
  EXPECT_FALSE(window->HasCamera(pip->GetBaseGeom()));
  EXPECT_EQ(MainView(), (Rect{0, 0, 640, 480}));
  Add(ZWQ3CameraEventCameraClass::kGeomTransform);
  Run(0.5f);
  EXPECT_FALSE(window->HasCamera(pip->GetBaseGeom()));
  EXPECT_EQ(MainView(), (Rect{0, 0, 640, 480}));
  links.SetPictureInPictureHidden(false);
  EXPECT_FALSE(pip->IsHidden());
  EXPECT_TRUE(window->HasCamera(pip->GetBaseGeom()));
  EXPECT_EQ(MainView(), (Rect{0, 0, 426, 480}));
}

// The explosion view circles the blast in three stages (72 degrees up, growing from 50 units;
// then 60 degrees up, from 75; then 45 degrees at 100) and goes 4 s after it was added.
TEST_F(EventCameraTest, AnExplosionViewCirclesInStagesAndEndsAfterFourSeconds) {
  Add(ZWQ3CameraEventCameraClass::kExplosion);
  const struct {
    float at;  // seconds since the view was added
    float distance, height;
  } kRows[] = {
      {0.5f, 51.0f, 51.0f * 0.95105652f},
      {1.5f, 76.0f, 76.0f * 0.8660254f},
      {3.0f, 100.0f, 100.0f * 0.70710678f},
  };
  float now = 0.0f;
  for (const auto& row : kRows) {
    SCOPED_TRACE(row.at);
    Run(row.at - now);
    now = row.at;
    ZVec3 offset;
    ZVec3::Sub(offset, CameraPosition(), kSubject);
    EXPECT_NEAR(ZVec3::Length(offset), row.distance, 0.01f);
    EXPECT_NEAR(std::fabs(offset.y), row.height, 0.01f);
  }
  Run(0.99f);
  EXPECT_EQ(pip->GetViewCount(), 1);
  Run(0.02f);
  EXPECT_EQ(pip->GetViewCount(), 0);
  EXPECT_FALSE(pip->IsActive());
}

// A falling object is watched from its camera point until it has come down to 75 above it.
TEST_F(EventCameraTest, AFallingObjectViewEndsWhenTheObjectHasComeDown) {
  const ZVec3 point{0.0f, 100.0f, 900.0f};  // the camera's
  subject->SetWorldTransform(Identity(), ZVec3{0.0f, 400.0f, 1000.0f});
  Add(ZWQ3CameraEventCameraClass::kFallingObject, 0, subject, &point);
  EXPECT_EQ(CameraPosition().y, 100.0f);
  EXPECT_EQ(pip->GetView(0)->m_eViewPosition, ZWQ3CameraEventCameraClass::kPositionRight);
  subject->SetWorldTransform(Identity(), ZVec3{0.0f, 176.0f, 1000.0f});
  Run(0.1f);
  EXPECT_EQ(pip->GetViewCount(), 1);
  subject->SetWorldTransform(Identity(), ZVec3{0.0f, 175.0f, 1000.0f});
  Run(0.1f);
  EXPECT_EQ(pip->GetViewCount(), 0);
}

// An orbit camera behind a wall is pulled in toward the centre to 0.9 of the free way.
TEST_F(EventCameraTest, AnOrbitBehindAWallIsPulledIn) {
  for (bool wall : {false, true}) {
    SCOPED_TRACE(wall);
    if (wall) AddBox(ZVec3{0.0f, 120.0f, 1000.0f}, ZVec3{300.0f, 5.0f, 300.0f});
    const std::int32_t id = Add(ZWQ3CameraEventCameraClass::kOrbit);
    // Straight up from the subject: 150 free, or 95 up to the ceiling's underside.
    EXPECT_NEAR(CameraPosition().y, kSubject.y + (wall ? 95.0f * 0.9f : 150.0f), 0.05f);
    pip->RemoveView(id);
  }
}

// The renderer's device reset switches the camera off; its views stay.
TEST_F(EventCameraTest, ADeviceResetSwitchesTheCameraOff) {
  Add(ZWQ3CameraEventCameraClass::kOrbit);
  D3DState().resetting = true;
  Run(0.1f);
  D3DState().resetting = false;
  EXPECT_FALSE(pip->IsActive());
  EXPECT_EQ(pip->GetViewCount(), 1);
  EXPECT_EQ(MainView(), (Rect{0, 0, 640, 480}));
}

// A saved game keeps the stack (every record as it was, newest first), the hiding and the
// window; a load puts the records back in id order.
TEST_F(EventCameraTest, ASavedGameKeepsTheStackAndTheHiding) {
  const ZVec3 point{5.0f, 6.0f, 7.0f};
  Add(ZWQ3CameraEventCameraClass::kOrbit, ZWQ3CameraEventCameraClass::kPositionBottom);
  Add(ZWQ3CameraEventCameraClass::kCloseUp, 0, subject, &point);
  Run(0.5f);
  pip->Hide();
  const std::vector<std::uint8_t> bytes = test::SaveOf(*pip);
  auto* loaded = static_cast<ZWQ3CameraEventCameraClass*>(MakeGeomOf(ZWQ3CameraEventCameraClass::kClassConstant, "Loaded"));
  ASSERT_TRUE(test::LoadInto(*loaded, bytes));
  ASSERT_EQ(loaded->GetViewCount(), 2);
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    const ZWQ3EventView& a = *pip->GetView(i);
    const ZWQ3EventView& b = *loaded->GetView(i);
    EXPECT_EQ(b.m_iId, a.m_iId);
    EXPECT_EQ(b.m_eType, a.m_eType);
    EXPECT_EQ(b.m_pGeom, a.m_pGeom);
    EXPECT_EQ(b.m_vPosition.z, a.m_vPosition.z);
    EXPECT_EQ(b.m_fFov, a.m_fFov);
    EXPECT_EQ(b.m_bSecOverlay, a.m_bSecOverlay);
    EXPECT_EQ(b.EventDeactivateTime, a.EventDeactivateTime);
    EXPECT_EQ(b.m_eViewPosition, a.m_eViewPosition);
  }
  EXPECT_EQ(loaded->GetView(0)->m_eType, ZWQ3CameraEventCameraClass::kCloseUp);
  EXPECT_EQ(loaded->m_lHiddenCounter, -1);
  EXPECT_TRUE(loaded->IsHidden());
  EXPECT_TRUE(loaded->m_bActive);
  EXPECT_EQ(loaded->m_iNextId, 3);
  EXPECT_EQ(loaded->m_aMainView[2], pip->m_aMainView[2]);
  EXPECT_EQ(loaded->m_fSlide, 1.0f);
}

// An on-bone view keeps its geom on the camera's always-draw list while any stacked on-bone
// view shows it; a saved game's views put their geoms back on the loaded camera's list.
TEST_F(EventCameraTest, OnBoneViewsKeepTheirGeomsAlwaysDrawn) {
  using Cam = ZWQ3CameraEventCameraClass;
  ZGEOM* other = MakeChild("Other", root);
  const std::int32_t first = Add(Cam::kOnBone);
  const std::int32_t again = Add(Cam::kOnBone);
  const std::int32_t third = Add(Cam::kOnBone, 0, other);
  ASSERT_EQ(pip->GetAlwaysDrawCount(), 2);
  EXPECT_EQ(pip->GetAlwaysDrawGeom(0), Ref(subject));
  EXPECT_EQ(pip->GetAlwaysDrawGeom(1), Ref(other));

  auto* loaded = static_cast<Cam*>(MakeGeomOf(Cam::kClassConstant, "Loaded"));
  ASSERT_TRUE(test::LoadInto(*loaded, test::SaveOf(*pip)));
  EXPECT_EQ(loaded->GetAlwaysDrawCount(), 2);

  const struct {
    std::int32_t removed;
    std::vector<ZGEOMREF> listed;
  } kSteps[] = {{third, {Ref(subject)}}, {first, {Ref(subject)}}, {again, {}}};
  for (const auto& step : kSteps) {
    SCOPED_TRACE(step.removed);
    pip->RemoveView(step.removed);
    std::vector<ZGEOMREF> listed;
    for (int i = 0; i < pip->GetAlwaysDrawCount(); ++i) listed.push_back(pip->GetAlwaysDrawGeom(i));
    EXPECT_EQ(listed, step.listed);
    EXPECT_EQ(pip->m_pCameraAddAlwaysDrawGeom, step.listed.empty() ? 0u : step.listed[0]);
  }
}

}  // namespace
}  // namespace vq
