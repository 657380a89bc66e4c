// Thread priorities on this host: the steps become nice values of the one thread asked for,
// a raise the process may not make leaves the thread as it was and says why, and a lowering
// is always allowed.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <atomic>
#include <cerrno>

#include "platform/os/OsThread.h"
#include "tests/support/VqTestSupport.h"

namespace vq::os {
namespace {

TEST(OsThreadPriority, StepsAreFiveNicePointsWithinTheHostsRange) {
  struct Case {
    int base, priority, nice;
  };
  const Case cases[] = {
      {0, kThreadPriorityHighest, -10}, {0, 1, -5}, {0, kThreadPriorityNormal, 0},
      {0, kThreadPriorityLowest, 10},   {5, 2, -5}, {-15, 2, -20},  // never below -20
      {15, -2, 19},                                                   // never above 19
      {0, 7, -10},  {0, -9, 10},                                      // steps beyond ±2 clamp
  };
  for (const Case& c : cases) EXPECT_EQ(c.nice, NiceForPriority(c.base, c.priority)) << c.base << " " << c.priority;

  EXPECT_EQ(20, LowestNiceUnderLimit(0));  // no lowering at all
  EXPECT_EQ(0, LowestNiceUnderLimit(20));
  EXPECT_EQ(-20, LowestNiceUnderLimit(40));
  EXPECT_EQ(-20, LowestNiceUnderLimit(~0ull));  // unlimited
}

// A thread that waits until released and then reads its own nice value.
struct Sleeper {
  OsEvent release{true, false};
  std::atomic<int> ownNice{1000};
  OsThread thread;
  static void Run(void* self) {
    auto* s = static_cast<Sleeper*>(self);
    s->release.Wait();
    s->ownNice = getpriority(PRIO_PROCESS, 0);
  }
  bool Start() { return thread.Start(&Sleeper::Run, this); }
  int Finish() {
    release.Set();
    thread.Join();
    return ownNice;
  }
};

TEST(OsThreadPriority, TheRequestActsOnThatThreadAlone) {
  const int callerNice = getpriority(PRIO_PROCESS, 0);
  Sleeper low;
  ASSERT_TRUE(low.Start());
  const int base = low.thread.GetNice();
  // Lowering is always permitted: the thread and nothing else moves down.
  const ThreadPriorityResult r = low.thread.SetPriority(kThreadPriorityLowest);
  EXPECT_EQ(ThreadPriorityOutcome::kApplied, r.outcome);
  EXPECT_EQ(NiceForPriority(base, kThreadPriorityLowest), r.niceGiven);
  EXPECT_EQ(r.niceGiven, low.thread.GetNice());
  EXPECT_EQ(callerNice, getpriority(PRIO_PROCESS, 0));
  EXPECT_EQ(r.niceGiven, low.Finish());

  // Raising: applied where the process may, else refused with the thread as it was.
  Sleeper high;
  ASSERT_TRUE(high.Start());
  const ThreadPriorityResult h = high.thread.SetPriority(kThreadPriorityHighest);
  EXPECT_EQ(NiceForPriority(base, kThreadPriorityHighest), h.niceAsked);
  if (h.outcome == ThreadPriorityOutcome::kApplied) {
    EXPECT_EQ(h.niceAsked, h.niceGiven);
  } else {
    EXPECT_NE(ThreadPriorityOutcome::kNoThread, h.outcome);
    EXPECT_NE(0, h.error);
  }
  EXPECT_EQ(h.niceGiven, high.thread.GetNice());
  EXPECT_EQ(callerNice, getpriority(PRIO_PROCESS, 0));
  EXPECT_EQ(h.niceGiven, high.Finish());

  OsThread none;
  EXPECT_EQ(ThreadPriorityOutcome::kNoThread, none.SetPriority(kThreadPriorityHighest).outcome);
}

TEST(OsThreadPriority, ARaiseThatIsNotPermittedLeavesTheThreadRunningAsItWas) {
  ThreadPriorityResult r;
  int base = 0, after = 0, own = 0;
  const bool ran = test::RunWithoutNicePrivilege([&] {
    Sleeper s;
    ASSERT_TRUE(s.Start());
    base = s.thread.GetNice();
    r = s.thread.SetPriority(kThreadPriorityHighest);
    after = s.thread.GetNice();
    own = s.Finish();
  });
  if (!ran) GTEST_SKIP() << "the privilege to raise priorities could not be dropped";
  EXPECT_EQ(ThreadPriorityOutcome::kRefused, r.outcome);
  EXPECT_TRUE(r.error == EACCES || r.error == EPERM) << r.error;
  EXPECT_EQ(base, r.niceGiven);
  EXPECT_EQ(base, after);
  EXPECT_EQ(base, own);
}

}  // namespace
}  // namespace vq::os
