#include <gtest/gtest.h>

#include "engine/system/interface/ZSysInterface.h"
#include "engine/zwindows/tween/ZMapping.h"

namespace vq {
namespace {

// Both clocks are driven by hand: the tween reads whatever the system interface holds.
class ZMappingTest : public ::testing::Test {
 protected:
  void SetGame(std::int32_t ticks) { m_sys.Timer().m_lGameTicks = ticks; }
  void SetReal(std::int32_t ticks) { m_sys.Timer().m_lRealTicks = ticks; }

  ZSysInterface m_sys{nullptr};
};

TEST_F(ZMappingTest, ZeroDurationFinishesAtTheFirstUpdateAtOrAfterTheStart) {
  SetGame(5000);
  ZMapping m;
  m.m_fTarget = 7.0f;
  m.Start(3.0f);
  EXPECT_EQ(m.m_nStartTime, 5000);
  EXPECT_EQ(m.m_fValue, 3.0f);
  EXPECT_TRUE(m.Update());
  EXPECT_EQ(m.m_fValue, 7.0f);

  // A start time set ahead of the clock: nothing happens until the clock reaches it.
  m.m_fValue = 3.0f;
  m.m_nStartTime = 6000;
  EXPECT_FALSE(m.Update());
  EXPECT_EQ(m.m_fValue, 3.0f);
  SetGame(6000);
  EXPECT_TRUE(m.Update());
  EXPECT_EQ(m.m_fValue, 7.0f);
}

TEST_F(ZMappingTest, CurvesAlongTheDuration) {
  // {power, reverse, symmetric, elapsed ticks of 1024, expected value from 0 to 1}
  struct Case {
    std::int32_t power;
    std::uint8_t reverse, symmetric;
    std::int32_t elapsed;
    float expected;
  };
  const Case cases[] = {
      {0, 0, 0, 256, 0.25f},     // linear
      {2, 0, 0, 512, 0.25f},     // t^2 at half the time
      {2, 0, 0, 256, 0.0625f},
      {3, 0, 0, 512, 0.125f},
      {1, 0, 0, 512, 0.5f},      // power 1 is linear
      {2, 1, 0, 512, 0.75f},     // reverse: 1 - (1 - g)^2
      {2, 1, 0, 256, 0.4375f},
      {2, 0, 1, 512, 0.5f},      // symmetric: halfway at half the time
      {2, 0, 1, 256, 0.125f},    // first half: (2g)^2 / 2
      {2, 0, 1, 768, 0.875f},    // second half: 1 - (2(1 - g))^2 / 2, from the far side
      {2, 1, 1, 256, 0.375f},    // both: (1 - (1 - 2g)^2) / 2
      {2, 1, 1, 768, 0.625f},
      {2, 0, 0, 1024, 1.0f},     // the end
  };
  for (const Case& c : cases) {
    SetGame(100);
    ZEaseIn e;
    e.m_nPower = c.power;
    e.m_bReverse = c.reverse;
    e.m_bSymmetric = c.symmetric;
    e.m_fTarget = 1.0f;
    e.m_nDuration = 1024;
    e.Start(0.0f);
    SetGame(100 + c.elapsed);
    EXPECT_EQ(e.Update(), c.elapsed >= 1024);
    EXPECT_FLOAT_EQ(e.m_fValue, c.expected)
        << "power " << c.power << " reverse " << int(c.reverse) << " symmetric " << int(c.symmetric)
        << " at " << c.elapsed;
  }
}

TEST_F(ZMappingTest, MovesDownwardAndSymmetricApproachesTheTargetFromTheFarSide) {
  SetGame(0);
  ZMapping m;
  m.m_bSymmetric = 1;
  m.m_fTarget = 2.0f;
  m.m_nDuration = 1024;
  m.Start(10.0f);
  SetGame(256);
  m.Update();
  EXPECT_FLOAT_EQ(m.m_fValue, 8.0f);
  SetGame(768);
  m.Update();
  EXPECT_FLOAT_EQ(m.m_fValue, 4.0f);
}

TEST_F(ZMappingTest, RunsOnTheChosenClock) {
  SetGame(0);
  SetReal(10000);
  ZMapping m;
  m.m_bRealTime = 1;
  m.m_fTarget = 1.0f;
  m.m_nDuration = 1024;
  m.Start(0.0f);
  EXPECT_EQ(m.m_nStartTime, 10000);
  SetGame(5000);  // game time runs on; the real clock has not moved
  EXPECT_FALSE(m.Update());
  EXPECT_EQ(m.m_fValue, 0.0f);
  SetReal(10512);
  EXPECT_FALSE(m.Update());
  EXPECT_FLOAT_EQ(m.m_fValue, 0.5f);
}

TEST_F(ZMappingTest, KeepsRunningWhenTheTickCounterWraps) {
  SetGame(0x7FFFFE00);
  ZMapping m;
  m.m_fTarget = 1.0f;
  m.m_nDuration = 1024;
  m.Start(0.0f);
  SetGame(std::int32_t(0x80000000u));  // 512 ticks later, past the wrap
  EXPECT_FALSE(m.Update());
  EXPECT_FLOAT_EQ(m.m_fValue, 0.5f);
  SetGame(std::int32_t(0x80000200u));
  EXPECT_TRUE(m.Update());
}

}  // namespace
}  // namespace vq
