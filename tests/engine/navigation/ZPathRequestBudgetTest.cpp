#include "engine/navigation/ZPathRequestBudget.h"

#include <gtest/gtest.h>

namespace vq {
namespace {

std::uint64_t g_BudgetTestClock = 0;
std::uint64_t ReadBudgetTestClock() { return g_BudgetTestClock; }

TEST(ZPathRequestBudgetTest, RequestsOfAFrameStopOnceTheyHaveSpentMoreThanTheBudget) {
  ZPathRequestBudget budget(&ReadBudgetTestClock);
  g_BudgetTestClock = 1000;
  // Each step: the frame, whether a request may run, and the time it then takes.
  struct Step {
    std::uint32_t frame;
    bool allowed;
    std::uint64_t takes;
  };
  const Step steps[] = {
      {7, true, 150000},  {7, true, 50000},   // exactly the budget spent: still allowed
      {7, true, 1},       {7, false, 0},      // over it: refused for the rest of the frame
      {7, false, 0},      {8, true, 500000},  // a new frame starts afresh; one request may overrun
      {8, false, 0},      {7, true, 0},       // any other frame number starts afresh
  };
  int index = 0;
  for (const Step& s : steps) {
    SCOPED_TRACE(index++);
    ASSERT_EQ(budget.CanRequest(s.frame), s.allowed);
    if (!s.allowed) continue;
    const std::uint64_t start = budget.Start();
    g_BudgetTestClock += s.takes;
    budget.AddSpent(start);
  }
  EXPECT_EQ(budget.GetFrame(), 7u);
  EXPECT_EQ(budget.GetSpent(), 0u);

  // Spent out in frame 9, then reset (a run starting again): frame 9 is allowed again.
  ASSERT_TRUE(budget.CanRequest(9));
  std::uint64_t begun = budget.Start();
  g_BudgetTestClock += 300000;
  budget.AddSpent(begun);
  EXPECT_FALSE(budget.CanRequest(9));
  budget.Reset();
  EXPECT_EQ(budget.GetSpent(), 0u);
  EXPECT_TRUE(budget.CanRequest(9));

  // A counter that runs backwards adds nothing.
  const std::uint64_t start = budget.Start();
  g_BudgetTestClock -= 10;
  budget.AddSpent(start);
  EXPECT_EQ(budget.GetSpent(), 0u);
}

TEST(ZPathRequestBudgetTest, TheSharedBudgetTakesAPinnedCounter) {
  ZPathRequestBudget& shared = ZPathRequestBudget::Shared();
  shared.SetCounter(&ReadBudgetTestClock);
  g_BudgetTestClock = 5;
  EXPECT_EQ(shared.Start(), 5u);
  shared.SetCounter(nullptr);
  EXPECT_NE(shared.Start(), 5u) << "back on the processor's counter";
}

}  // namespace
}  // namespace vq
