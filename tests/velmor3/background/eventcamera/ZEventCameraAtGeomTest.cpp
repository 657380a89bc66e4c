// The level's event-camera object: "Activate" asks the picture-in-picture camera for a view
// from its camera geom (looking at its look-at geom when it has one), widens that camera to 90
// degrees and takes the view away when its seconds are over; a second "Activate" replaces its
// view, and a refused request starts no timing.
#include "velmor3/background/eventcamera/ZEventCameraAtGeom.h"

#include <gtest/gtest.h>

#include <memory>

#include "engine/system/interface/ZSysInterface.h"
#include "engine/zstdlib/containers/CGlobalCom.h"
#include "tests/velmor3/camera/CameraModeTestScene.h"
#include "velmor3/camera/ZGameCameraClasses.h"
#include "velmor3/camera/ZWQ3CameraEventCameraClass.h"

namespace vq {
namespace {

class EventCameraAtGeomTest : public test::CameraModeScene {
 protected:
  EventCameraAtGeomTest() {
    LinkGameCamera();
    CGlobalCom::Global().Clear();
    sys = std::make_unique<ZSysInterface>(nullptr);
    sys->Timer().m_lPrevFrameTime = 0;
    sys->Timer().m_lFrameTime = 34;  // 1/30 s
    Make();
    pip = static_cast<ZWQ3CameraEventCameraClass*>(
        MakeGeomOf(ZWQ3CameraEventCameraClass::kClassConstant, kEventCameraName));
    root->AddChild(pip->GetBaseGeom(), 0);
    pip->OnInitStage1();
    eye = MakeChild("Eye", root);
    target = MakeChild("Target", root);
    owner = MakeChild("Owner", root);
    object = dynamic_cast<ZEventCameraAtGeom*>(owner->AddEvent("ZGEOM_EventCameraAtGeom"));
  }
  ~EventCameraAtGeomTest() override {
    sys.reset();
    CGlobalCom::Global().Clear();
  }
  // The object's frames over `seconds`, with the clock.
  void Run(float seconds) {
    for (float t = 0.0f; t < seconds - 1e-4f; t += 0.25f) {
      Advance(0.25f);
      object->Step(0.25f);
    }
  }

  std::unique_ptr<ZSysInterface> sys;
  ZWQ3CameraEventCameraClass* pip = nullptr;
  ZGEOM* eye = nullptr;
  ZGEOM* target = nullptr;
  ZGEOM* owner = nullptr;
  ZEventCameraAtGeom* object = nullptr;
};

TEST_F(EventCameraAtGeomTest, AViewFromTheCameraGeomForItsSeconds) {
  ASSERT_NE(object, nullptr);
  // With and without a look-at geom: the view's type, its geoms, and how long it stays.
  const struct {
    bool lookAt;
    std::int32_t duration;
    std::int32_t type;
    float staysFor;  // seconds it is still shown; -1: it is gone by then
  } kRows[] = {
      {true, 2, ZWQ3CameraEventCameraClass::kGeomToGeom, 1.75f},
      {false, 3, ZWQ3CameraEventCameraClass::kGeomTransform, 2.75f},
      {true, 0, ZWQ3CameraEventCameraClass::kGeomToGeom, 60.0f},
  };
  for (const auto& row : kRows) {
    SCOPED_TRACE(testing::Message() << "look-at " << row.lookAt << ", " << row.duration << " s");
    pip->RemoveAllViews();
    object->m_iViewKey = 0;
    object->m_rCameraGeom = Ref(eye);
    object->m_rLookAtGeom = row.lookAt ? Ref(target) : 0;
    object->m_iDuration = row.duration;
    pip->SetFov(40.0f);
    object->Activate();
    ASSERT_EQ(pip->GetViewCount(), 1);
    const ZWQ3EventView* view = pip->GetView(0);
    EXPECT_EQ(object->m_iViewKey, view->m_iId);
    EXPECT_EQ(view->m_eType, row.type);
    EXPECT_EQ(view->m_pGeom, Ref(eye));
    EXPECT_EQ(view->m_pGeom2, row.lookAt ? Ref(target) : 0u);
    EXPECT_NEAR(pip->GetFov(), ZEventCameraAtGeom::kViewFov, 1e-3f);
    EXPECT_TRUE(pip->IsActive());

    Run(row.staysFor);
    EXPECT_EQ(pip->GetViewCount(), 1) << "gone too early";
    if (row.duration == 0) continue;
    Run(0.25f);
    EXPECT_EQ(pip->GetViewCount(), 0) << "still shown after its seconds";
    EXPECT_FALSE(pip->IsActive());
    EXPECT_EQ(object->m_iViewKey, 0);
  }
}

TEST_F(EventCameraAtGeomTest, ActivatingAgainReplacesItsViewAndARefusalStartsNoTiming) {
  ASSERT_NE(object, nullptr);
  object->m_rCameraGeom = Ref(eye);
  object->m_rLookAtGeom = Ref(target);
  object->m_iDuration = 2;
  object->Activate();
  const std::int32_t first = object->m_iViewKey;
  ASSERT_NE(first, 0);
  Run(1.5f);
  // Again: the old view goes, a new one comes and its two seconds start afresh.
  object->Activate();
  ASSERT_EQ(pip->GetViewCount(), 1);
  EXPECT_NE(object->m_iViewKey, first);
  EXPECT_EQ(pip->GetView(0)->m_iId, object->m_iViewKey);
  Run(1.5f);
  EXPECT_EQ(pip->GetViewCount(), 1);
  Run(0.5f);
  EXPECT_EQ(pip->GetViewCount(), 0);

  // The option off: the camera refuses, nothing is held, nothing is timed.
  pip->m_bEnabled = false;
  object->Activate();
  EXPECT_EQ(object->m_iViewKey, 0);
  EXPECT_EQ(pip->GetViewCount(), 0);
  // Without a camera geom nothing is asked for.
  pip->m_bEnabled = true;
  object->m_rCameraGeom = 0;
  object->Activate();
  EXPECT_EQ(pip->GetViewCount(), 0);
  EXPECT_EQ(object->m_iViewKey, 0);
}

}  // namespace
}  // namespace vq
