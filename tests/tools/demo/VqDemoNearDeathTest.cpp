// The demo's near death from recorded input (reference/neardeath.keys): the player walks up to
// the sentry beside the ramp, whose third shot brings him near death; the game clock slows to a
// fifth, and half a second of game time later his post filter starts on the game camera.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "tests/support/VqTestSupport.h"
#include "tests/tools/demo/DemoRunTest.h"
#include "tools/vqtool/render/VqHeadlessRender.h"
#include "tools/vqtool/scene/VqSceneKeys.h"
#include "tools/vqtool/scene/VqSceneSession.h"

namespace vq {
namespace {

constexpr int kNearDeathFrames = 540;  // of 1/30 s, as the reference frame neardeath-540

class DemoNearDeathTest : public test::DemoRunTest {};

TEST_F(DemoNearDeathTest, TheSentrysShotBringsHimNearDeathAndThePostFilterStartsHalfASecondLater) {
  test::ScopedLogCapture log;
  std::string error;
  ASSERT_NO_FATAL_FAILURE(OpenPlaying("tests/tools/reference/neardeath.keys"));
  ASSERT_TRUE(session->Load("SCENES/Demo.zip", error)) << error;
  renderer->StartViews();
  int nearDeathAt = 0, filterAt = 0;
  for (int frame = 1; frame <= kNearDeathFrames; ++frame) {
    session->Tick(renderer->Sys(), 1);
    if (!nearDeathAt && log.Contains("Player: near death, the clock at 0.2")) nearDeathAt = frame;
    if (!filterAt && log.Contains("Player: the near-death post filter starts")) filterAt = frame;
  }
  ASSERT_NE(nearDeathAt, 0) << "the sentry's shots did not bring him near death";
  ASSERT_NE(filterAt, 0) << "the near-death post filter did not start";
  // Half a second of game time at a fifth of the speed: 2.5 s, 75 frames of 1/30 s.
  EXPECT_NEAR(filterAt - nearDeathAt, 75, 2);
  EXPECT_FALSE(log.Contains("no post filter to start"));
}

}  // namespace
}  // namespace vq
