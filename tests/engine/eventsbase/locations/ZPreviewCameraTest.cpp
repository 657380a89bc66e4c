/*
 * Checks that a ZPreviewCamera event moves its camera through the free-camera controls on each
 * walk of the event lists while the scene's preview flag is set, whether or not the walk is
 * paused. The fixture's links record each move as a geom and a speed, and can also report that no
 * such controls exist.
 */
#include "engine/eventsbase/locations/ZPreviewCamera.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "engine/geomsbase/classes/ZSceneGeomClasses.h"
#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/geomsbase/kinds/ZCAMERA.h"
#include "tests/engine/eventsbase/EventTestSupport.h"

namespace vq {
namespace {

class ZPreviewCameraTest : public test::EventSceneTest {
 protected:
  void SetUp() override {
    LinkPreviewCamera();
    camera = static_cast<ZCAMERA*>(MakeGeomOf(geomclass::ZCAMERA.classConstant, "preview"));
    ASSERT_TRUE(root->AddChild(camera->GetBaseGeom(), 0));
    ASSERT_NE(Start(camera, Create<ZPreviewCamera>("ZCAMERA_PreviewCamera")), nullptr);
    links.freeCamera = true;
  }
  // One walk of the event lists, paused or not.
  void Walk(bool paused) {
    scene->now += 17;
    // The lists are walked directly so that a test can choose the paused argument for itself.
    scene->EventLists().Walk(scene->now, paused, nullptr);
  }
  using Moves = std::vector<std::pair<ZBaseGeom*, float>>;
  ZCAMERA* camera = nullptr;
};

TEST_F(ZPreviewCameraTest, FliesTheCameraOnlyWhileTheSceneIsPreviewedPausedOrNot) {
  Walk(false);
  EXPECT_EQ(links.freeCameraMoves, Moves{}) << "the preview byte is clear";
  scene->SetPreview(true);
  Walk(false);
  Walk(true);
  // One entry for the running walk and one for the paused walk.
  const Moves two = {{camera->GetBaseGeom(), 100.0f}, {camera->GetBaseGeom(), 100.0f}};
  EXPECT_EQ(links.freeCameraMoves, two) << "every frame, paused too, at speed 100";
  scene->SetPreview(false);
  Walk(false);
  // The log is never cleared, so an unchanged list shows that the last walk added nothing.
  EXPECT_EQ(links.freeCameraMoves, two);
}

TEST_F(ZPreviewCameraTest, WithoutFreeCameraControlsTheCameraStays) {
  links.freeCamera = false;
  scene->SetPreview(true);
  ZMat3 m;
  ZVec3 before, after;
  // The transform is read before and after, so a move made by some route other than the recorded
  // controls would show too.
  camera->GetBaseGeom()->GetTransform(m, before);
  Walk(false);
  Walk(false);
  camera->GetBaseGeom()->GetTransform(m, after);
  EXPECT_TRUE(ZVec3::Equals(before, after));
  EXPECT_EQ(links.freeCameraMoves, Moves{});
}

}  // namespace
}  // namespace vq
