#include <gtest/gtest.h>

#include "engine/geomsextend/actor/ApproachFloat.h"

namespace vq {
namespace {

TEST(ApproachFloat, StepsWithoutOvershootAndAnswersOnlyOncePassedOrThere) {
  struct Case {
    float value, target, step;
    float after;
    bool reached;
  };
  const Case cases[] = {
      {5.0f, 5.0f, 1.0f, 5.0f, true},     // already there
      {0.0f, 10.0f, 3.0f, 3.0f, false},   // short of it
      {9.0f, 10.0f, 3.0f, 10.0f, true},   // passes: clamped
      {8.0f, 10.0f, 2.0f, 10.0f, false},  // lands exactly: true only on the next call
      {10.0f, 0.0f, 4.0f, 6.0f, false},   // downwards
      {2.0f, 0.0f, 4.0f, 0.0f, true},
      {2.0f, 0.0f, -1.0f, 1.0f, false},  // a negative step counts by its size
  };
  for (const Case& c : cases) {
    float v = c.value;
    EXPECT_EQ(ApproachFloat(v, c.target, c.step), c.reached) << c.value << " -> " << c.target;
    EXPECT_FLOAT_EQ(v, c.after) << c.value << " -> " << c.target;
    float out = -99.0f;
    EXPECT_EQ(ApproachFloatOut(out, c.value, c.target, c.step), c.reached);
    EXPECT_FLOAT_EQ(out, c.after);
  }
  float v = 8.0f;
  EXPECT_FALSE(ApproachFloat(v, 10.0f, 2.0f));
  EXPECT_TRUE(ApproachFloat(v, 10.0f, 2.0f));
  float i = 0.5f;
  EXPECT_TRUE(ApproachFloatInt(i, 1, 0.75f));
  EXPECT_FLOAT_EQ(i, 1.0f);
}

}  // namespace
}  // namespace vq
