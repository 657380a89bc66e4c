#include "velmor3/camera/ZWQ3CameraSpring.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "tests/engine/geomsbase/SceneTestFixtures.h"
#include "tests/velmor3/characters/SavedBytes.h"

namespace vq::test {
namespace {

class CameraSpringTest : public SceneTest {
 protected:
  // The scene clock on by one frame of `fps` (whole ticks, as the game's clock runs).
  void Tick(int fps) {
    m_fClock += 1024.0 / fps;
    scene->now = m_nStart + EngineTicks(std::lround(m_fClock));
  }

 private:
  EngineTicks m_nStart = scene->now;
  double m_fClock = 0.0;
};

// A step of 100 units followed at 30 and at 60 frames a second: the spring covers its
// stiffness's share of the remaining way each update, so the response per update is the same
// at both rates. Up to a stiffness of 1 it never overshoots; above 1 it crosses the target
// and swings back.
TEST_F(CameraSpringTest, StepResponseAtBothFrameRates) {
  const struct {
    float stiffness;
    float overshoot;  // the farthest beyond the target, units
    int settled;      // updates until it stays within 1 unit of the target
  } kCases[] = {
      {0.01f, 0.0f, 459},  // the default
      {0.1f, 0.0f, 44},
      {0.5f, 0.0f, 7},
      {1.0f, 0.0f, 1},
      {1.5f, 50.0f, 7},
  };
  for (int fps : {30, 60}) {
    for (const auto& c : kCases) {
      ZWQ3CameraSpring spring;
      spring.m_fStiffness = c.stiffness;
      spring.ResetTime();
      const ZVec3 target{0.0f, 0.0f, 100.0f};
      float overshoot = 0.0f;
      int settled = -1;
      for (int n = 1; n <= 600; ++n) {
        Tick(fps);
        ZVec3 out = target;
        spring.Update(out);
        EXPECT_EQ(out.z, spring.m_vPosition.z);
        const float expected = 100.0f * (1.0f - std::pow(1.0f - c.stiffness, float(n)));
        if (n <= 10) {
          EXPECT_NEAR(out.z, expected, 1e-3f) << fps << " " << c.stiffness << " " << n;
        }
        EXPECT_EQ(out.x, 0.0f);
        overshoot = std::max(overshoot, out.z - 100.0f);
        const bool within = std::fabs(out.z - 100.0f) <= 1.0f;
        if (within && settled < 0) settled = n;
        if (!within) settled = -1;
      }
      EXPECT_NEAR(overshoot, c.overshoot, 1e-3f) << fps << " " << c.stiffness;
      EXPECT_EQ(settled, c.settled) << fps << " " << c.stiffness;
    }
  }
}

// The rest length keeps the point that far short of the target; damping pulls by the
// distance's rate of change in units per second, taken from the update before.
TEST_F(CameraSpringTest, RestLengthAndDamping) {
  {
    ZWQ3CameraSpring spring;
    spring.m_fStiffness = 0.5f;
    spring.m_fRestLength = 10.0f;
    spring.ResetTime();
    ZVec3 out;
    for (int n = 0; n < 40; ++n) {
      Tick(30);
      out = ZVec3{0.0f, 0.0f, 100.0f};
      spring.Update(out);
    }
    EXPECT_NEAR(out.z, 90.0f, 1e-3f);
  }
  {
    ZWQ3CameraSpring spring;
    spring.m_fStiffness = 0.0f;
    spring.m_fDamping = 0.01f;
    spring.ResetTime();
    ZVec3 out{0.0f, 0.0f, 100.0f};
    // A quarter second: no rate yet, so no pull; the rate becomes 100 / 0.25 = 400 units/s.
    for (int i = 0; i < 256; ++i) ++scene->now;
    spring.Update(out);
    EXPECT_EQ(out.z, 0.0f);
    EXPECT_NEAR(spring.m_fDistanceRate, 400.0f, 1e-3f);
    // Then 0.01 × 400 / 100 of the way: 4 units.
    scene->now += 256;
    out = ZVec3{0.0f, 0.0f, 100.0f};
    spring.Update(out);
    EXPECT_NEAR(out.z, 4.0f, 1e-4f);
  }
}

// Two updates within one tick: the second hands its target back unchanged and leaves the
// spring where it was.
TEST_F(CameraSpringTest, SecondUpdateInTheSameTickChangesNothing) {
  ZWQ3CameraSpring spring;
  spring.m_fStiffness = 0.5f;
  spring.ResetTime();
  scene->now += 34;
  ZVec3 first{0.0f, 0.0f, 100.0f};
  spring.Update(first);
  EXPECT_NEAR(first.z, 50.0f, 1e-4f);
  ZVec3 second{10.0f, 20.0f, 300.0f};
  spring.Update(second);
  EXPECT_EQ(second.x, 10.0f);
  EXPECT_EQ(second.y, 20.0f);
  EXPECT_EQ(second.z, 300.0f);
  EXPECT_NEAR(spring.m_vPosition.z, 50.0f, 1e-4f);
  EXPECT_NEAR(spring.m_fDistance, 100.0f, 1e-4f);
  // After ResetTime the same: the console mode writes the position and resets the clock.
  spring.m_vPosition = ZVec3{0.0f, 0.0f, 0.0f};
  spring.ResetTime();
  ZVec3 third{0.0f, 0.0f, 100.0f};
  spring.Update(third);
  EXPECT_EQ(third.z, 100.0f);
  EXPECT_EQ(spring.m_vPosition.z, 0.0f);
}

// Every member travels in a saved game.
TEST_F(CameraSpringTest, SaveAndLoad) {
  ZWQ3CameraSpring saved;
  saved.m_fDistance = 1.0f;
  saved.m_fRestLength = 2.0f;
  saved.m_fPrevDistance = 3.0f;
  saved.m_fDistanceRate = -4.0f;
  saved.m_fStiffness = 0.25f;
  saved.m_fDamping = 0.5f;
  saved.m_tLastUpdate = 123456;
  saved.m_vPosition = ZVec3{7.0f, 8.0f, 9.0f};
  ZWQ3CameraSpring loaded;
  ASSERT_TRUE(LoadInto(loaded, SaveOf(saved, 1)));
  EXPECT_EQ(loaded.m_fDistance, 1.0f);
  EXPECT_EQ(loaded.m_fRestLength, 2.0f);
  EXPECT_EQ(loaded.m_fPrevDistance, 3.0f);
  EXPECT_EQ(loaded.m_fDistanceRate, -4.0f);
  EXPECT_EQ(loaded.m_fStiffness, 0.25f);
  EXPECT_EQ(loaded.m_fDamping, 0.5f);
  EXPECT_EQ(loaded.m_tLastUpdate, 123456);
  EXPECT_EQ(loaded.m_vPosition.x, 7.0f);
  EXPECT_EQ(loaded.m_vPosition.y, 8.0f);
  EXPECT_EQ(loaded.m_vPosition.z, 9.0f);
}

}  // namespace
}  // namespace vq::test
