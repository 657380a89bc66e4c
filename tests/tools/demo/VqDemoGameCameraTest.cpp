// The demo seen through its game camera: the recorded run played headless from its keys
// (demo/player.keys), frame by frame, with the follow camera behind the player at no more than
// its follow distance and never behind a wall of the demo's collision; and the opening cut
// sequence, which switches the game camera off while it shows (its camera mode pushed through
// the game's links) and hands the view back to it when it ends. The scene is loaded with the null render device, whose views list the cameras
// as the game's do.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <memory>
#include <string>

#include "engine/enginedata/package/ZScenePackage.h"
#include "engine/eventsbase/cutsequence/ZCutSequenceCamera.h"
#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/geomsbase/geoms/ZGEOM.h"
#include "engine/geomsbase/kinds/ZCAMERA.h"
#include "engine/geomsbase/services/ZCollisionBase.h"
#include "engine/startup/ZGameEventLinks.h"
#include "engine/system/modules/ZRenderCameras.h"
#include "engine/zstdlib/containers/CGlobalCom.h"
#include "tests/tools/DemoScenePackage.h"
#include "tools/vqtool/render/VqHeadlessRender.h"
#include "tools/vqtool/scene/VqSceneKeys.h"
#include "tools/vqtool/scene/VqSceneSession.h"
#include "velmor3/camera/ZWQ3Camera.h"
#include "velmor3/camera/ZWQ3CameraClass.h"
#include "velmor3/camera/ZWQ3CameraConsole.h"
#include "velmor3/characters/zvelmor3/ZVelmor3.h"

namespace vq {
namespace {

ZVec3 Position(ZGEOM* geom) {
  ZMat3 rotation;
  ZVec3 at;
  geom->GetWorldTransform(rotation, at);
  return at;
}

class DemoGameCameraTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(FinaliseSceneClassRegistries()); }
  void TearDown() override {
    Close();
    links.reset();
  }
  void Close() {
    session.reset();
    renderer.reset();
    GetRenderCameras().Clear();
    CGlobalCom::Global().Clear();
  }
  // Loads the demo (its description changed by `edit` when given), with the recorded run's
  // keys played into its frames when asked; the keys come first, as `vqtool scene render`
  // gives them.
  void Load(bool playTheRun, const std::function<void(std::string&)>& edit = {}) {
    Close();
    std::string error;
    renderer = std::make_unique<tool::VqHeadlessRender>();
    ASSERT_TRUE(renderer->Open("null", 320, 240, error)) << error;
    session = std::make_unique<tool::VqSceneSession>();
    if (playTheRun) {
      std::unique_ptr<tool::VqSceneKeys> keys =
          tool::VqSceneKeys::Load(test::SourceDir() + "/demo/player.keys", error);
      ASSERT_NE(keys, nullptr) << error;
      session->PlayKeys(std::move(keys));
    }
    ASSERT_TRUE(session->Load("SCENES/Demo.zip", test::DemoScenePackageFiles(edit), error)) << error;
    renderer->StartViews();
    camera = dynamic_cast<ZWQ3CameraClass*>(session->FindGeom("GameCamera"));
    ASSERT_NE(camera, nullptr);
    game = dynamic_cast<ZWQ3Camera*>(camera->GetEventByName("WQ3Camera"));
    ASSERT_NE(game, nullptr);
    player = dynamic_cast<ZVelmor3*>(session->FindGeom("Player/Body"));
    ASSERT_NE(player, nullptr);
  }
  void Tick() { session->Tick(renderer->Sys(), 1); }

  // The game's links, as the game installs them for its run.
  std::unique_ptr<ZGameEventLinks> links = std::make_unique<ZGameEventLinks>();
  std::unique_ptr<tool::VqHeadlessRender> renderer;  // made before the session, gone after it
  std::unique_ptr<tool::VqSceneSession> session;
  ZWQ3CameraClass* camera = nullptr;
  ZWQ3Camera* game = nullptr;
  ZVelmor3* player = nullptr;
};

// The segment from `from` to `to` against the demo's collision, the player's own box left out
// (as the camera's own tests leave him out); true on a hit, with its point.
bool SegmentHits(ZVelmor3& player, const ZVec3& from, const ZVec3& to, ZVec3& at) {
  ZVec3 delta;
  ZVec3::Sub(delta, to, from);
  ZBaseGeom* record = player.GetBaseGeom();
  const std::uint32_t flags = record->m_Flags & 0xFFu;
  record->m_Flags &= ~0xFFu;
  ZCollisionHit hit;
  const bool struck = GetCollisionWorld().LineTest(0, from, delta, 1, 255, 1, 1, hit);
  record->m_Flags |= flags;
  at = hit.point;
  return struck;
}

// Plays the recorded run (about 12 s, 390 frames of 1/30 s, to the top of the course's wall)
// and checks the game camera on every frame; the count of frames on which a wall pulled it
// in.
int FollowTheRun(tool::VqSceneSession& session, tool::VqHeadlessRender& renderer, ZWQ3CameraClass& camera,
                 ZWQ3Camera& game, ZVelmor3& player) {
  const ZVec3 start = Position(&player);
  auto* follow = dynamic_cast<ZWQ3CameraConsole*>(game.GetModeObject(WQ3CAM_FOLLOW));
  EXPECT_NE(follow, nullptr);
  if (!follow) return 0;
  int pulledIn = 0;
  for (int frame = 1; frame <= 390; ++frame) {
    session.Tick(renderer.Sys(), 1);
    EXPECT_EQ(game.GetCurrentMode(), WQ3CAM_FOLLOW) << "frame " << frame;
    EXPECT_EQ(game.GetCurrentModeObject(), follow) << "frame " << frame;
    const ZVec3 eye = Position(&camera);
    ZVec3 pivot;
    follow->GetPivot(pivot);
    ZVec3 away;
    ZVec3::Sub(away, eye, pivot);
    const float distance = ZVec3::Length(away);
    // Within the follow distance of the point it looks at.
    EXPECT_LE(distance, ZWQ3CameraConsole::kDefaultDistance + 1.0f) << "frame " << frame;
    EXPECT_GT(distance, 20.0f) << "frame " << frame;
    // Behind him: on the side his back turns to (a character faces his local -z), and looking
    // the way he faces.
    ZMat3 turn;
    ZVec3 feet;
    static_cast<ZGEOM&>(player).GetWorldTransform(turn, feet);
    ZVec3 back{turn.row0.x, 0.0f, turn.row0.z};
    ZVec3::Normalize(back);
    ZVec3 flat{away.x, 0.0f, away.z};
    ZVec3::Normalize(flat);
    EXPECT_GT(ZVec3::Dot(flat, back), 0.5f) << "frame " << frame;
    ZMat3 rotation;
    ZVec3 at;
    camera.GetWorldTransform(rotation, at);
    EXPECT_LT(ZVec3::Dot(rotation.row0, back), 0.0f) << "frame " << frame;
    // Nothing solid between the point it looks at and the camera itself.
    ZVec3 hit;
    const bool walled = SegmentHits(player, pivot, eye, hit);
    EXPECT_FALSE(walled) << "frame " << frame << ": the camera at (" << eye.x << ", " << eye.y << ", " << eye.z
                         << ") is behind a wall hit at (" << hit.x << ", " << hit.y << ", " << hit.z << ")";
    if (distance < ZWQ3CameraConsole::kDefaultDistance - 20.0f) ++pulledIn;
    if (::testing::Test::HasFailure()) return pulledIn;
  }
  // He went up the course, away from the camera.
  EXPECT_LT(Position(&player).z, start.z - 400.0f);
  return pulledIn;
}

TEST_F(DemoGameCameraTest, FollowsThePlayerThroughTheRecordedRunWithoutEnteringAWall) {
  // The demo as it is, and with a second wall across the course just behind the player's
  // start: between him and the camera until he has walked on past the follow distance.
  const struct {
    const char* what;
    std::function<void(std::string&)> edit;
    bool pulledIn;  // a wall must bring the camera in on the way
  } cases[] = {
      {"the demo", {}, false},
      {"a wall behind his start",
       [](std::string& text) {
         const std::string course = "geom ZROOM Course position=0,0,0 {\n";
         const std::size_t at = text.find(course);
         ASSERT_NE(at, std::string::npos);
         text.insert(at + course.size(),
                     "  geom ZBoxPrimitive BackWall position=400,108,-315 flags=0xFF prim=Wall {\n"
                     "    vec3 m_vHalfSize 100,108,30\n  }\n");
       },
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_NO_FATAL_FAILURE(Load(true, c.edit));
    const int pulledIn = FollowTheRun(*session, *renderer, *camera, *game, *player);
    if (c.pulledIn) {
      EXPECT_GT(pulledIn, 30) << "the wall did not bring the camera in";
    } else {
      EXPECT_EQ(pulledIn, 0) << "nothing stands behind him on the demo's course";
      EXPECT_GT(Position(player).y, 200.0f) << "the run ends on top of the course's wall";
    }
  }
}

using Stack = std::array<std::int32_t, ZWQ3Camera::kStackDepth>;

Stack StackOf(const ZWQ3Camera& camera) {
  Stack s{};
  for (int i = 0; i < ZWQ3Camera::kStackDepth; ++i) s[std::size_t(i)] = camera.GetStackMode(i);
  return s;
}

// The opening switches the game camera off while it shows and pushes the follow mode onto the
// player's camera through the game's links, unless he watches from a hiding place; at its end
// the view and the stack come back.
TEST_F(DemoGameCameraTest, TheOpeningHandsTheViewBackToTheGameCameraWhenItEnds) {
  const struct {
    const char* what;
    std::int32_t before;  // pushed before the first frame; 0 for none
    Stack during, after;
  } cases[] = {
      {"following", WQ3CAM_NONE, {1, 1, 0, 0, 0}, {1, 0, 0, 0, 0}},
      {"in a hiding place", WQ3CAM_HIDINGPLACE, {5, 1, 0, 0, 0}, {5, 1, 0, 0, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_NO_FATAL_FAILURE(Load(false));
    if (c.before != WQ3CAM_NONE) game->PushCameraMode(c.before);
    ZGEOM* opening = session->FindGeom("OpeningCamera");
    ASSERT_NE(opening, nullptr);
    auto* cut = dynamic_cast<ZCutSequenceCamera*>(opening->GetEventByName("CutSequenceCamera"));
    ASSERT_NE(cut, nullptr);
    bool ran = false;
    int ended = 0;
    for (int frame = 1; frame <= 150 && !ended; ++frame) {
      Tick();
      if (cut->IsRunning()) {
        ran = true;
        // While the opening shows, its camera is the view's and the game camera is switched off.
        ASSERT_FALSE(camera->IsActive()) << "frame " << frame;
        ASSERT_TRUE(static_cast<ZCAMERA*>(opening)->IsActive()) << "frame " << frame;
        ASSERT_EQ(StackOf(*game), c.during) << "frame " << frame;
      } else if (ran) {
        ended = frame;
      }
    }
    ASSERT_TRUE(ran);
    ASSERT_GT(ended, 0) << "the opening did not end";
    EXPECT_EQ(GetRenderCameras().GetCutSceneCameraCount(), 0);
    EXPECT_FALSE(static_cast<ZCAMERA*>(opening)->IsActive());
    EXPECT_TRUE(camera->IsActive());
    EXPECT_NE(camera->GetRenderView(), nullptr) << "the main view draws through the game camera";
    EXPECT_EQ(StackOf(*game), c.after);
    if (c.before != WQ3CAM_NONE) continue;
    // Following again: the next frame puts it behind the player.
    Tick();
    auto* follow = dynamic_cast<ZWQ3CameraConsole*>(game->GetCurrentModeObject());
    ASSERT_NE(follow, nullptr);
    ZVec3 pivot, away;
    follow->GetPivot(pivot);
    ZVec3::Sub(away, Position(camera), pivot);
    EXPECT_LE(ZVec3::Length(away), ZWQ3CameraConsole::kDefaultDistance + 1.0f);
    EXPECT_GT(away.z, 0.0f);
  }
}

}  // namespace
}  // namespace vq
