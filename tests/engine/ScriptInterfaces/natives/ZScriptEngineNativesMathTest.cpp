/*
 * Checks the script natives for vector maths, random numbers, time and level values by calling
 * them directly and comparing results. Vector natives write through a pointer that the caller
 * owns, while scalar ones return their value. The random, time and level tests first build a local
 * system interface or scene, which the natives then use without being handed it.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "engine/ScriptInterfaces/natives/ZScriptEngineNatives.h"
#include "engine/enginedata/scene/ZSceneContext.h"
#include "engine/system/interface/ZSysInterface.h"
#include "engine/zstdlib/containers/CCom.h"

namespace vq {
namespace {

using namespace scriptnatives;

void ExpectMathVec(const ZVec3& v, float x, float y, float z) {
  EXPECT_NEAR(v.x, x, 1e-5f);
  EXPECT_NEAR(v.y, y, 1e-5f);
  EXPECT_NEAR(v.z, z, 1e-5f);
}

TEST(ZScriptEngineNativesMath, VectorResultsGoThroughTheResultPointer) {
  ZVec3 v{9, 9, 9};
  VecMake(&v, 1, 2, 3);
  ExpectMathVec(v, 1, 2, 3);
  VecScale(&v, 1, 2, 3, -2);
  ExpectMathVec(v, -2, -4, -6);
  // The last argument scales the second triple before it is added to the first: 1 + 1 * 0.5 = 1.5
  // for x.
  VecAddScaled(&v, 1, 1, 1, 1, 2, 3, 0.5f);
  ExpectMathVec(v, 1.5f, 2, 2.5f);
  VecSub(&v, 1, 2, 3, 3, 2, 1);
  ExpectMathVec(v, -2, 0, 2);
  VecAdd(&v, 1, 2, 3, 3, 2, 1);
  ExpectMathVec(v, 4, 4, 4);
  // Each component moves a quarter of the way from the first triple to the second: 10 + (20 - 10)
  // * 0.25 = 12.5 for y.
  VecLerp(&v, 0, 10, 20, 10, 20, 40, 0.25f);
  ExpectMathVec(v, 2.5f, 12.5f, 25);
  VecZero(&v);
  ExpectMathVec(v, 0, 0, 0);
}

TEST(ZScriptEngineNativesMath, NumbersAndInPlaceVectors) {
  EXPECT_FLOAT_EQ(VecDistance(1, 2, 3, 4, 6, 3), 5.0f);
  EXPECT_FLOAT_EQ(VecDot(1, 2, 3, 4, -5, 6), 12.0f);
  EXPECT_FLOAT_EQ(VecLength(3, 0, 4), 5.0f);
  EXPECT_FLOAT_EQ(Sqrt(2.25f), 1.5f);
  ZVec3 v{3, 0, -4};
  VecNegate(&v);
  ExpectMathVec(v, -3, 0, 4);
  EXPECT_FLOAT_EQ(VecNormalize(&v), 5.0f) << "the former length";
  ExpectMathVec(v, -0.6f, 0, 0.8f);
  ZVec3 zero{0, 0, 0};
  // A zero vector has no direction, so it must come back unchanged with length 0 instead of being
  // divided by zero.
  EXPECT_EQ(VecNormalize(&zero), 0.0f);
  ExpectMathVec(zero, 0, 0, 0);
  // Degrees: a quarter turn about z takes x to y.
  ZVec3 r{1, 0, 0};
  VecRotateEulerDegrees(&r, 0, 0, 90);
  ExpectMathVec(r, 0, 1, 0);

  const float inf = std::numeric_limits<float>::infinity();
  // 3e30 is finite although its square overflows a float, so a test based on squared length would
  // fail here.
  EXPECT_TRUE(IsFiniteVector(1, -2, 3e30f));
  EXPECT_FALSE(IsFiniteVector(inf, 0, 0));
  EXPECT_FALSE(IsFiniteVector(0, 0, std::nanf("")));
  EXPECT_TRUE(IsEmptyText(nullptr));
  EXPECT_TRUE(IsEmptyText(""));
  EXPECT_FALSE(IsEmptyText("a"));
}

TEST(ZScriptEngineNativesMath, RandomAndTimeComeFromTheSystem) {
  ZSysInterface sys(nullptr);
  for (int seed : {1, 7, 12345}) {
    sys.SetRandomSeed(seed, __FILE__, __LINE__);
    const float u = sys.RandomUnit(__FILE__, __LINE__);
    // The reference draw advanced the generator, so the seed is set again to make the native
    // repeat it.
    sys.SetRandomSeed(seed, __FILE__, __LINE__);
    EXPECT_EQ(RandomUnit(), u);
    sys.SetRandomSeed(seed, __FILE__, __LINE__);
    // The draw is scaled by 7 - 3 = 4 and truncated: u = 0.5 would give 5.
    EXPECT_EQ(RandomRange(3, 7), static_cast<int>(u * 4.0f + 3.0f)) << seed;
    EXPECT_EQ(RandomRange(3, 3), 3);
  }
  for (int i = 0; i < 200; ++i) {
    const int value = RandomRange(-5, 5);
    EXPECT_GE(value, -5);
    EXPECT_LE(value, 5);
  }
  // 1024 ticks make a second, so 3584 ticks read as 3.5.
  sys.Timer().m_lGameTicks = 3 * 1024 + 512;
  EXPECT_FLOAT_EQ(GetTimeSeconds(), 3.5f);
}

TEST(ZScriptEngineNativesMath, LevelValuesLiveInTheScenesNamedValueStore) {
  EXPECT_EQ(GetLevelValue("Alarm"), 0) << "no scene";
  EXPECT_FALSE(SetLevelValue("Alarm", 5));
  ZSceneContext scene;
  CCom values;
  EXPECT_FALSE(SetLevelValue("Alarm", 5)) << "a scene without named values";
  scene.SetLevelValues(&values);
  EXPECT_EQ(GetLevelValue("Alarm"), 0);
  EXPECT_TRUE(SetLevelValue("Alarm", 5));
  EXPECT_EQ(GetLevelValue("alarm"), 5) << "names compare without regard to case";
  EXPECT_TRUE(SetLevelValue("Alarm", -2));
  EXPECT_EQ(GetLevelValue("Alarm"), -2);
  EXPECT_EQ(GetLevelValue(nullptr), 0);
  EXPECT_FALSE(SetLevelValue(nullptr, 1));
}

}  // namespace
}  // namespace vq
