/*
 * Ticks a menu timer with fixed frame lengths and looks at the actions it sends to itself.
 * SetFrameSeconds sets how much time each Tick adds, CreateViews starts the count again from 0,
 * and once the time is exceeded every further Tick sends action 127 with sub index 0.
 */
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "engine/system/interface/ZSysInterface.h"
#include "engine/zwindows/xmlinterface/elements/ZOpenWindowTimer.h"
#include "tests/engine/zwindows/xmlinterface/elements/ElementTestScene.h"

namespace vq {
namespace {

// A timer that records the actions it hands itself instead of opening a window.
class RecordingTimer final : public ZOpenWindowTimer {
 public:
  void HandleAction(std::int32_t action, std::int32_t subIndex, ZXMLGUISystem* system) override {
    (void)system;
    actions.emplace_back(action, subIndex);
  }
  std::vector<std::pair<std::int32_t, std::int32_t>> actions;
};

class OpenWindowTimerTest : public test::TimedElementScene {};

TEST_F(OpenWindowTimerTest, ATimerActsAsSelectedOnceItsTimeHasPassedAndEveryFrameAfter) {
  RecordingTimer timer;
  Read(&timer, {"Window", "Next"}, &registry);
  ZGUILayout layout;
  layout.width = -1.0f;
  timer.CreateViews(&layout, 0, 0, &builder, MakeWindowGroup());
  EXPECT_EQ(layout.width, 0.0f) << "no view: an empty layout";
  EXPECT_FALSE(layout.linkable);

  SetFrameSeconds(1.0f);
  // Five frames of 1 s reach the default time of 5 s exactly. The comparison is strict, so the
  // sixth frame is the first to act.
  for (int frame = 0; frame < 5; ++frame) timer.Tick(false);
  EXPECT_TRUE(timer.actions.empty()) << "5 s have passed, not more";
  timer.Tick(false);
  ASSERT_EQ(timer.actions.size(), 1u);
  EXPECT_EQ(timer.actions[0], std::make_pair(127, 0));
  timer.Tick(false);
  EXPECT_EQ(timer.actions.size(), 2u) << "until its window replaces it";

  // Shown again, it counts from 0.
  timer.CreateViews(&layout, 0, 0, &builder, nullptr);
  timer.actions.clear();
  for (int frame = 0; frame < 5; ++frame) timer.Tick(false);
  EXPECT_TRUE(timer.actions.empty());

  // Its own Time.
  RecordingTimer quick;
  Read(&quick, {"Time", "0.5"}, &registry);
  // The frame length is still 1 s, so a single frame already exceeds 0.5 s.
  quick.Tick(false);
  EXPECT_EQ(quick.actions.size(), 1u);
}

TEST_F(OpenWindowTimerTest, DisabledMenuTimersActOnTheFirstFrame) {
  RecordingTimer timer;
  Read(&timer, {"Time", "1000"}, &registry);
  // Frames of no length keep the elapsed time at 0, so only the variable can make the timer act.
  SetFrameSeconds(0.0f);
  timer.Tick(false);
  EXPECT_TRUE(timer.actions.empty());
  sys.SetVariable("DisableMenuTimers", "");
  timer.Tick(false);
  ASSERT_EQ(timer.actions.size(), 1u);
  EXPECT_EQ(timer.actions[0], std::make_pair(127, 0));
}

}  // namespace
}  // namespace vq
