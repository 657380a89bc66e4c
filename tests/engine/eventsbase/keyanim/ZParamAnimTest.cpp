/*
 * Drives a ZParamAnim event attached to a camera in a small scene and checks what its channels do
 * to that camera over time. Camera() builds the camera and, unless told otherwise, hands it the
 * track from FovTrack() before the init stages run. Play() attaches the event, configures it and
 * sends the owner message 2054, after which the tests step the scene clock and read the camera's
 * fields, flags or existence.
 */
#include "engine/eventsbase/keyanim/ZParamAnim.h"

#include <gtest/gtest.h>

#include <functional>

#include "engine/geomsbase/classes/ZSceneGeomClasses.h"
#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/geomsbase/kinds/ZCAMERA.h"
#include "tests/engine/eventsbase/AnimEventFixture.h"

namespace vq {
namespace {

// Ten frames: the field of view goes from 1 to 2 radians, the clear colour is 0x0000FF.
ZParamTrackDesc FovTrack() {
  ZParamTrackDesc t;
  t.startFrame = 0;
  t.endFrame = 10;
  t.channels = {{kParamChannelTagA, {{0, 1.0f}, {10, 2.0f}}}, {kParamChannelTagB, {{0, 255.0f}}}};
  return t;
}

class ZParamAnimTest : public test::AnimEventTest {
 protected:
  void SetUp() override {
    AnimEventTest::SetUp();
    LinkParamAnim();
  }
  ZCAMERA* Camera(bool withChannels = true) {
    auto* camera = static_cast<ZCAMERA*>(MakeGeomOf(geomclass::ZCAMERA.classConstant, "cam"));
    EXPECT_TRUE(root->AddChild(camera->GetBaseGeom(), 0));
    if (withChannels) {
      const ZParamTrackDesc track = FovTrack();
      GiveExtraInitData(camera, Build(nullptr, &track));
    }
    EXPECT_TRUE(root->RunInitStages());
    return camera;
  }
  ZParamAnim* Play(ZGEOM* owner, const std::function<void(ZParamAnim*)>& setup = {}) {
    ZParamAnim* anim = Attach<ZParamAnim>(owner, "ParamAnim", [&](ZParamAnim* a) {
      // Ten frames a second makes each track frame 0.1 s, so the ten-frame track lasts one second.
      // The test's own setup runs afterwards and may override this.
      a->m_fFps = 10.0f;
      if (setup) setup(a);
    });
    owner->HandleMessage(2054, 0, nullptr);
    return anim;
  }
};

TEST_F(ZParamAnimTest, ChannelsSetTheCameraFieldOfViewAndClearColour) {
  ZCAMERA* camera = Camera();
  const EngineTicks start = scene->now;
  Play(camera, [](ZParamAnim* a) { a->m_bLoop = true; });
  RunUntil(start, (512.0f + 64.0f) / 1024.0f);  // the run starts at the first update
  // Half a second after the first update is frame 5, midway between the keys 1 and 2, so 1.5
  // radians; the camera holds degrees, about 85.9.
  EXPECT_NEAR(camera->GetFov(), 1.5f * 57.295776f, 0.1f);
  EXPECT_EQ(camera->m_lClearColor, 0x0000FFu);
}

TEST_F(ZParamAnimTest, TheRunEndsAtItsEndPositionOrAtTheEndOfTheData) {
  struct Case {
    const char* name;
    bool loop;
    float endPositionFrames;  // as the scene gives it
    bool deleteAtEnd;
    // Times just either side of the expected end: 20 frames at 10 fps end at 2.0 s, the ten frames
    // of data at 1.0 s.
    float runningAt, endedAt;  // seconds
  };
  const Case cases[] = {
      {"a looping run ends at its end position", true, 20.0f, false, 1.9f, 2.1f},
      {"a one-shot run ends with its data", false, 0.0f, false, 0.9f, 1.1f},
      {"and deletes its owner when told to", false, 0.0f, true, 0.9f, 1.1f},
  };
  for (const Case& c : cases) {
    ZCAMERA* camera = Camera();
    // Taken while the camera exists, because after a deleting run the raw pointer may no longer be
    // used and only the reference can be looked up.
    const ZGEOMREF ref = Ref(camera);
    const EngineTicks start = scene->now;
    Play(camera, [&](ZParamAnim* a) {
      a->m_bLoop = c.loop;
      a->m_fEndPosition = c.endPositionFrames;
      a->m_bDeleteAtEnd = c.deleteAtEnd;
    });
    RunUntil(start, c.runningAt);
    ASSERT_EQ(GetGeomFromRef(ref), camera) << c.name;
    EXPECT_FALSE(camera->GetBaseGeom()->GetFlags() & kGeomDisabled) << c.name;
    RunUntil(start, c.endedAt);
    if (c.deleteAtEnd) {
      EXPECT_EQ(GetGeomFromRef(ref), nullptr) << c.name;
    } else {
      EXPECT_TRUE(camera->GetBaseGeom()->GetFlags() & kGeomDisabled) << c.name;
      ZGEOM::DeleteGeom(camera);
    }
  }
}

TEST_F(ZParamAnimTest, PauseAndUnPauseMoveTheStart) {
  ZCAMERA* camera = Camera();
  const EngineTicks start = scene->now;
  ZParamAnim* anim = Play(camera, [](ZParamAnim* a) { a->m_bLoop = true; });
  Frame(64);
  const EngineTicks startedAt = anim->m_StartTime;
  ASSERT_NE(startedAt, 0);
  camera->HandleMessage(messages.Id("Pause"), 0, nullptr);
  RunUntil(start, 5.0f + 64.0f / 1024.0f);
  camera->HandleMessage(messages.Id("UnPause"), 0, nullptr);
  // The start moves by the length of the pause, 5 s at 1024 ticks each, so the animation resumes
  // at the frame where it stopped.
  EXPECT_EQ(anim->m_StartTime, startedAt + 5 * 1024);
}

TEST_F(ZParamAnimTest, WithoutChannelsTheEventEndsAtInit) {
  ZCAMERA* camera = Camera(false);
  // Play() still messages the owner but never touches the event, so a null result passes through
  // it.
  EXPECT_EQ(Play(camera), nullptr);
}

}  // namespace
}  // namespace vq
