#include "engine/system/frame/ZFramePacer.h"

#include <gtest/gtest.h>

#include "platform/os/OsThread.h"
#include "platform/os/OsTime.h"

namespace vq {
namespace {

// Slack for the clock readings around the waits; a sleep never ends before its deadline.
constexpr double kSlack = 0.002;

// Frames that take no time run at the pacer's rate: n waits after the first take n periods.
TEST(ZFramePacer, ShortFramesRunAtThePacersRate) {
  ZFramePacer pacer;
  EXPECT_DOUBLE_EQ(pacer.Period(), 1.0 / 60.0);
  pacer.WaitForNextFrame();  // starts the schedule
  const double start = os::MonotonicSeconds();
  constexpr int kFrames = 15;
  for (int i = 0; i < kFrames; ++i) pacer.WaitForNextFrame();
  EXPECT_GE(os::MonotonicSeconds() - start, kFrames * pacer.Period() - kSlack);
}

// A frame that ends several periods late starts a fresh schedule: the frames after it are
// paced again instead of running back to back until the old schedule has caught up. After a
// restart, the first wait only starts the schedule.
TEST(ZFramePacer, ALateFrameOrARestartStartsAFreshSchedule) {
  ZFramePacer pacer;
  pacer.WaitForNextFrame();
  pacer.WaitForNextFrame();
  os::SleepMs(100);  // six periods late
  pacer.WaitForNextFrame();
  double start = os::MonotonicSeconds();
  for (int i = 0; i < 3; ++i) pacer.WaitForNextFrame();
  EXPECT_GE(os::MonotonicSeconds() - start, 3 * pacer.Period() - kSlack);

  // The schedule runs on: without the restart the next wait would sleep about a period.
  pacer.Restart();
  start = os::MonotonicSeconds();
  pacer.WaitForNextFrame();
  const double middle = os::MonotonicSeconds();
  pacer.WaitForNextFrame();
  const double first = middle - start, second = os::MonotonicSeconds() - middle;
  EXPECT_GE(second, pacer.Period() - kSlack);
  EXPECT_LT(first, second);
}

TEST(OsTime, SleepUntilMonotonicWaitsForItsDeadlineAndNotForAPassedOne) {
  const double deadline = os::MonotonicSeconds() + 0.03;
  os::SleepUntilMonotonic(deadline);
  EXPECT_GE(os::MonotonicSeconds(), deadline);
  const double before = os::MonotonicSeconds();
  for (double passed : {deadline, 0.0, -1.0}) os::SleepUntilMonotonic(passed);
  EXPECT_LT(os::MonotonicSeconds() - before, 0.02);
}

}  // namespace
}  // namespace vq
