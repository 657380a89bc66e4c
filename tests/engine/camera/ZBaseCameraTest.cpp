/*
 * Runs a camera event on a camera geom in a small test scene and checks what reaches the geom, the
 * level and the event's own state. The fixture hands the scene a level value table and the
 * engine's message list a registry, then adds an unstarted camera geom under the root. A test
 * fills in level values first, since the event reads them when it starts, and then calls
 * StartCamera. After that it drives the event by messages sent to the geom or by direct calls, and
 * reads the outcome from the geom's fields, its world transform or a query payload.
 */
#include "engine/camera/ZBaseCamera.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "engine/eventsbase/services/ZCameraQueries.h"
#include "engine/geomsbase/buffers/ZMessagePayload.h"
#include "engine/geomsbase/classes/ZSceneGeomClasses.h"
#include "engine/geomsbase/kinds/ZCAMERA.h"
#include "engine/zstdlib/containers/CCom.h"
#include "engine/zstdlib/text/ZMessageId.h"
#include "tests/engine/eventsbase/EventTestSupport.h"

namespace vq {
namespace {

// The fixture is itself the message registry: ResolveAll asks it for each number and gets
// Id(name), the same number Send uses, so the event recognises the messages sent here.
class ZBaseCameraTest : public test::EventSceneTest, private IMessageRegistry {
 public:
  // A level value of a scene's "floats" or "ints" define.
  void SetFloat(const char* name, float value) { level.SetRaw(name, 0, ComTypeById(3), 4, &value); }
  void SetInt(const char* name, std::int32_t value) { level.SetRaw(name, 0, ComTypeById(2), 4, &value); }

 protected:
  void SetUp() override {
    LinkBaseCamera();
    scene->SetLevelValues(&level);
    ZMessageIdList::GetList().ResolveAll(this);
    camera = static_cast<ZCAMERA*>(MakeGeomOf(geomclass::ZCAMERA.classConstant, "camera"));
    ASSERT_TRUE(root->AddChild(camera->GetBaseGeom(), 0));
  }
  // Drops the numbers this fixture handed out, so that the next test resolves the list against its
  // own registry.
  void TearDown() override { ZMessageIdList::GetList().ResetAll(); }
  std::int32_t RegisterMessage(const char* name, std::int32_t, std::int32_t, std::int32_t) override {
    return Id(name);
  }
  // Each call creates and attaches another event, so a test that starts the camera repeatedly
  // deletes the previous one first. Callers check the result for null.
  ZBaseCamera* StartCamera() { return Start(camera, Create<ZBaseCamera>("ZCAMERA_BaseCamera")); }
  bool HiddenByCamera() const { return (camera->m_lCameraFlags & kCameraControllerFlag) != 0; }
  void Send(const char* message, std::uint32_t data = 0) { camera->HandleMessage(Id(message), data, nullptr); }
  // Row 0 of the world matrix is the viewing direction. Unturned it is (0, 0, 1), so after a pure
  // turn x is the sine of the angle, and y is the sine of the pitch.
  ZVec3 Forward() const {
    ZMat3 m;
    ZVec3 p;
    camera->GetBaseGeom()->GetWorldTransform(m, p);
    return m.row0;
  }

  CCom level;
  ZCAMERA* camera = nullptr;
};

// A level that leaves a value out gets the default the camera declares for it; the level's own
// values win, a fog value of 0 included as left out, and its colour is read as the rooms read it.
TEST_F(ZBaseCameraTest, LevelValuesAndTheirDefaultsReachTheCameraGeom) {
  struct Expect {
    float nearClip, farClip, viewDistance, fov, fogBegin, fogFull;
    std::uint32_t clear;
  };
  const struct {
    const char* name;
    // A plain function pointer: the lambdas capture nothing and get the fixture as an argument.
    // They reach it through the base type, which is why the setters must be public.
    void (*level)(ZBaseCameraTest&);
    Expect expect;
  } cases[] = {
      {"a level without camera values", [](ZBaseCameraTest&) {}, {1.0f, 8000.0f, 0.0f, 67.4f, 0.65f, 0.95f, 0}},
      {"a level with its own",
       [](ZBaseCameraTest& t) {
         t.SetFloat("CameraNear", 20.0f);
         // The far clip comes as an int here and as a float in the last case; the camera takes
         // both types.
         t.SetInt("CameraFar", 5000);
         t.SetFloat("CameraTargetLen", 300.0f);
         t.SetFloat("CameraFOV", 50.0f);
         t.SetFloat("CameraFogBegin", 0.0f);
         t.SetFloat("CameraFogFull", 0.8f);
         // The bytes are swapped end for end: the lowest, 0x11, becomes the highest of the three
         // in 0x112233.
         t.SetInt("CameraBackgroundColor", 0x00332211);
       },
       {20.0f, 5000.0f, 300.0f, 50.0f, 0.65f, 0.8f, 0x112233}},
      {"a far clip that is not a number",
       [](ZBaseCameraTest& t) { t.SetFloat("CameraFar", std::nanf("")); },
       {1.0f, 8000.0f, 0.0f, 67.4f, 0.65f, 0.95f, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // All cases share one fixture, so values of the previous case would otherwise hide the
    // defaults.
    level.Clear();
    c.level(*this);
    // Any value but 0 will do: the check for 0 below then shows that starting the event resets the
    // mode.
    camera->m_lViewMode = 4;
    ZBaseCamera* event = StartCamera();
    ASSERT_NE(event, nullptr);
    EXPECT_FLOAT_EQ(camera->m_fNearClip, c.expect.nearClip);
    EXPECT_FLOAT_EQ(camera->m_fFarClip, c.expect.farClip);
    EXPECT_FLOAT_EQ(camera->m_fViewDistance, c.expect.viewDistance);
    EXPECT_NEAR(camera->GetFov(), c.expect.fov, 1e-4f);
    EXPECT_FLOAT_EQ(camera->m_fFogBegin, c.expect.fogBegin);
    EXPECT_FLOAT_EQ(camera->m_fFogFull, c.expect.fogFull);
    EXPECT_EQ(camera->m_lClearColor, c.expect.clear);
    EXPECT_EQ(camera->m_lViewMode, 0);
    EXPECT_FALSE(event->IsCameraEnabled() || event->IsMessageEnabled() || event->IsFreeCam());
    DeleteEvent(event);
  }
}

TEST_F(ZBaseCameraTest, PublishesItselfAsTheLevelsCameraControl) {
  ZBaseCamera* event = StartCamera();
  ASSERT_NE(event, nullptr);
  std::int32_t published = 0;
  // The level holds the event's reference as a plain integer, so it is turned back into a
  // ZEVENTREF to compare.
  ASSERT_EQ(level.GetIntKind("CameraControl", &published), 4u);
  EXPECT_EQ(ZEVENTREF(published), event->GetRef());
}

TEST_F(ZBaseCameraTest, AnswersTheCameraControlMessages) {
  ZBaseCamera* event = StartCamera();
  ASSERT_NE(event, nullptr);
  const std::uint32_t recordFlags = camera->GetBaseGeom()->GetFlags();
  Send("MainCameraControl_ActivateCamera");
  EXPECT_TRUE(event->IsCameraEnabled());
  EXPECT_FALSE(HiddenByCamera());
  Send("MainCameraControl_DeactivateCamera");
  EXPECT_FALSE(event->IsCameraEnabled());
  EXPECT_TRUE(HiddenByCamera());
  EXPECT_EQ(camera->GetBaseGeom()->GetFlags(), recordFlags) << "the record's flags mean other things";
  Send("EnableCamera");
  EXPECT_TRUE(event->IsMessageEnabled());
  EXPECT_FALSE(event->IsCameraEnabled()) << "the message enable is not the camera's";
  Send("DisableCamera");
  EXPECT_FALSE(event->IsMessageEnabled());

  const ZGEOMREF followed = Ref(MakeChild("hero", root));
  Send("CamFollowGeom", followed);
  // A query message carries the handle of a payload as its data. The event writes its answer into
  // that record, and the test resolves the same handle to read it.
  ZMessagePayload<ZFollowGeomQuery> follow(ZFollowGeomQuery{});
  Send("MainCameraControl_GetFollowGeom", follow.Handle());
  EXPECT_EQ(ZMessagePayload<ZFollowGeomQuery>::Resolve(follow.Handle())->geom, followed);

  // Starts at -1, as the next query starts at 7, so that an answer of 0 differs from no answer.
  ZMessagePayload<ZCameraQualityQuery> quality(ZCameraQualityQuery{-1.0f});
  Send("Camera_RequestQuality", quality.Handle());
  EXPECT_EQ(ZMessagePayload<ZCameraQualityQuery>::Resolve(quality.Handle())->quality, 0.0f);

  ZMessagePayload<ZFreeCamQuery> freeCam(ZFreeCamQuery{7});
  Send("MainCameraControl_IsFreeCam", freeCam.Handle());
  EXPECT_EQ(ZMessagePayload<ZFreeCamQuery>::Resolve(freeCam.Handle())->freeCam, 0);
  EXPECT_TRUE(event->SetFreeCam(true));
  Send("MainCameraControl_IsFreeCam", freeCam.Handle());
  EXPECT_EQ(ZMessagePayload<ZFreeCamQuery>::Resolve(freeCam.Handle())->freeCam, 1);
  EXPECT_TRUE(HiddenByCamera()) << "the free camera takes the geom from the game";
  // SetFreeCam(true) also freezes the look, unlike taking off through StepFreeCamera, after which
  // the mouse turns the camera at once.
  EXPECT_TRUE(event->IsFreeCamLookFrozen());
  EXPECT_FALSE(event->SetFreeCam(false));
  // The flag is cleared although the last control message deactivated the camera and none has
  // activated it since.
  EXPECT_FALSE(HiddenByCamera());
  EXPECT_FALSE(event->IsFreeCamLookFrozen());

  // Queries with nothing to answer into, or with another record, are ignored.
  Send("MainCameraControl_GetFollowGeom", 0);
  Send("MainCameraControl_IsFreeCam", quality.Handle());
  EXPECT_EQ(ZMessagePayload<ZCameraQualityQuery>::Resolve(quality.Handle())->quality, 0.0f);
}

// The wheel changes the speed of a flying free camera by 1.4 within 1 and 2000 units a second;
// the free camera off, it changes nothing.
TEST_F(ZBaseCameraTest, TheFreeCameraSpeedStaysWithinItsLimits) {
  ZBaseCamera* event = StartCamera();
  ASSERT_NE(event, nullptr);
  const ZFreeCameraInput still;
  // The three flags are, in order, toggle the free camera, slower and faster.
  event->StepFreeCamera(false, false, true, still, 0.1f);
  EXPECT_FLOAT_EQ(event->GetFreeCamSpeed(), 100.0f) << "off";
  event->StepFreeCamera(true, false, false, still, 0.1f);
  ASSERT_TRUE(event->IsFreeCam());
  // 1500 x 1.4 = 2100 is held at 2000, and 1.2 / 1.4 = 0.857 is raised to 1; 100 / 1.4 = 71.43
  // lies within the limits.
  const struct {
    float from;
    bool faster;
    float to;
  } cases[] = {{100.0f, true, 140.0f}, {1500.0f, true, 2000.0f}, {100.0f, false, 71.428573f}, {1.2f, false, 1.0f}};
  for (const auto& c : cases) {
    // Set directly, so that no case depends on the speed the one before it left.
    event->m_fFreeCamSpeed = c.from;
    event->StepFreeCamera(false, !c.faster, c.faster, still, 0.1f);
    EXPECT_NEAR(event->GetFreeCamSpeed(), c.to, 1e-3f) << c.from << (c.faster ? " faster" : " slower");
  }
  event->StepFreeCamera(true, false, false, still, 0.1f);
  EXPECT_FALSE(event->IsFreeCam());
  EXPECT_FALSE(HiddenByCamera());
}

// The mouse turns the flying camera from where it was when the camera took off; a frozen look
// does not turn, and pitching up stops 89 degrees above the horizon.
TEST_F(ZBaseCameraTest, TheMouseLooksAroundUnlessFrozenAndStopsAtTheVertical) {
  ZBaseCamera* event = StartCamera();
  ASSERT_NE(event, nullptr);
  auto mouse = [](float x, float y, bool toggleAlignment = false) {
    ZFreeCameraInput in;
    in.mouseX = x;
    in.mouseY = y;
    in.toggleAlignment = toggleAlignment;
    return in;
  };
  // Takes off and lands again, which leaves an old mouse reading of (20, 20) behind. Were the next
  // flight to measure from it, taking off at (100, 50) would turn the camera.
  event->StepFreeCamera(true, false, false, mouse(20, 20), 0.1f);
  event->StepFreeCamera(true, false, false, mouse(20, 20), 0.1f);
  ASSERT_FALSE(event->IsFreeCam());
  event->StepFreeCamera(false, false, false, mouse(300, 300), 0.1f);
  EXPECT_NEAR(Forward().z, 1.0f, 1e-6f) << "the free camera is off";
  event->StepFreeCamera(true, false, false, mouse(100, 50), 0.1f);
  EXPECT_NEAR(Forward().z, 1.0f, 1e-6f) << "taking off only notes the mouse, wherever it went meanwhile";
  event->StepFreeCamera(false, false, false, mouse(110, 50), 0.1f);  // 10 x 0.006 rad
  EXPECT_NEAR(Forward().x, std::sin(0.06f), 1e-4f);

  event->StepFreeCamera(false, false, false, mouse(110, 50, true), 0.1f);
  ASSERT_TRUE(event->IsFreeCamLookFrozen());
  event->StepFreeCamera(false, false, false, mouse(400, -900), 0.1f);
  EXPECT_NEAR(Forward().x, std::sin(0.06f), 1e-4f) << "frozen";
  EXPECT_NEAR(Forward().y, 0.0f, 1e-4f) << "frozen";

  // The mouse stands where the last frozen step had it, so unfreezing brings no movement of its
  // own.
  event->StepFreeCamera(false, false, false, mouse(400, -900, true), 0.1f);
  ASSERT_FALSE(event->IsFreeCamLookFrozen());
  // A falling y pitches up: 1000 x 0.006 = 6 rad, held at 1.553343 rad, which is 89 degrees.
  // Without the limit the view would swing almost full circle and end below the horizon.
  event->StepFreeCamera(false, false, false, mouse(400, -1900), 0.1f);  // 6 rad up
  EXPECT_NEAR(std::asin(Forward().y), 1.553343f, 1e-3f);
}

TEST_F(ZBaseCameraTest, SavedMembersComeBackFromASavedGame) {
  ZBaseCamera* saved = StartCamera();
  ASSERT_NE(saved, nullptr);
  // The values differ from those of a freshly started event (flags off, speed 100), so a member
  // that is not loaded shows up.
  saved->m_bCameraEnabled = true;
  saved->m_bMessageEnable = true;
  saved->m_bFreeCamFrozenLook = true;
  saved->m_bFreeCam = true;
  saved->m_fFreeCamMouseSensitivity = 2.5f;
  saved->m_fFreeCamSpeed = 640.0f;
  saved->m_rFollowGeom = Ref(MakeChild("hero", root));
  const std::vector<std::uint8_t> bytes = test::SaveObjectState(*saved);

  ZCAMERA* other = static_cast<ZCAMERA*>(MakeGeomOf(geomclass::ZCAMERA.classConstant, "other"));
  ASSERT_TRUE(root->AddChild(other->GetBaseGeom(), 0));
  // Created under the other name, which yields the same class; the saved state loads all the same.
  ZBaseCamera* restored = Start(other, Create<ZBaseCamera>("BaseCamera"));
  ASSERT_NE(restored, nullptr);
  ASSERT_TRUE(test::LoadObjectState(*restored, bytes));
  EXPECT_TRUE(restored->m_bCameraEnabled);
  EXPECT_TRUE(restored->m_bMessageEnable);
  EXPECT_TRUE(restored->m_bFreeCamFrozenLook);
  EXPECT_TRUE(restored->m_bFreeCam);
  EXPECT_EQ(restored->m_fFreeCamMouseSensitivity, 2.5f);
  EXPECT_EQ(restored->m_fFreeCamSpeed, 640.0f);
  EXPECT_EQ(restored->m_rFollowGeom, saved->m_rFollowGeom);
  // Saving again must give the same bytes, which also covers saved members not compared above.
  EXPECT_EQ(test::SaveObjectState(*restored), bytes);
}

}  // namespace
}  // namespace vq
