/*
 * Checks the vector types, the angle helpers and the random draws against hand-worked numbers,
 * with Eigen as an independent reference for Euler rotation. Several tests pin down degenerate
 * input: zero vectors, opposite directions, collapsed triangles and cosines beyond 1. Others write
 * a result over one of its own operands. Random draws become repeatable through a scripted source
 * that is installed for one scope and removed with it, since the source is a global setting.
 */
#include "engine/zstdlib/math/ZVec.h"

#include <gtest/gtest.h>

#include <cstring>

#include "engine/zstdlib/math/ZMat.h"
#include "tests/engine/zstdlib/math/ZMathTestUtil.h"
#include "tests/support/VqTestSupport.h"

namespace vq {
namespace {

using test::MathRandom;
using test::ToEigen;

// A scripted random source: returns the queued values in order, then repeats the last.
struct ScriptedRandom {
  std::vector<float> values;
  size_t next = 0;
  float Take() {
    // The index stops at the last element, so a short script can serve any number of draws. The
    // script needs at least one value, because size() - 1 would wrap on an empty vector.
    const float v = values[next < values.size() ? next : values.size() - 1];
    ++next;
    return v;
  }
  static float Draw(void* self) { return static_cast<ScriptedRandom*>(self)->Take(); }
};

class ScopedRandom {
 public:
  explicit ScopedRandom(std::vector<float> values) {
    m_random.values = std::move(values);
    // Both functions share one queue, so values are used up in call order, whichever function the
    // tested code calls. The source points into this object, which therefore has to stay in place
    // while installed.
    m_source = {&ScriptedRandom::Draw, &ScriptedRandom::Draw, &m_random};
    m_previous = SetMathRandomSource(&m_source);
  }
  // Putting back the earlier source lets scopes nest, provided they end in reverse order.
  ~ScopedRandom() { SetMathRandomSource(m_previous); }

 private:
  ScriptedRandom m_random;
  ZMathRandomSource m_source{};
  const ZMathRandomSource* m_previous;
};

TEST(ZVec3Test, NormalizeHasOnlyTheExactZeroTest) {
  ZVec3 zero = {0.0f, 0.0f, 0.0f};
  EXPECT_EQ(ZVec3::Normalize(zero), 0.0f);
  EXPECT_TRUE(ZVec3::IsZero(zero));

  // A length of 0.001 is still scaled up to 1, so no tolerance may treat short vectors as zero.
  ZVec3 tiny = {0.001f, 0.0f, 0.0f};
  EXPECT_FLOAT_EQ(ZVec3::Normalize(tiny), 0.001f);
  EXPECT_TRUE(ZVec3::Equals(tiny, ZVec3{1.0f, 0.0f, 0.0f}));

  // Starting from sevens shows that NormalizeTo writes zeros for a zero input instead of leaving
  // the output as it was.
  ZVec3 out = {7.0f, 7.0f, 7.0f};
  EXPECT_EQ(ZVec3::NormalizeTo(out, zero), 0.0f);
  EXPECT_TRUE(ZVec3::IsZero(out));

  ZVec3 v = {3.0f, 0.0f, 4.0f};
  // The length is 5, so reaching 10 doubles each component: (3, 0, 4) becomes (6, 0, 8). A zero
  // vector has no direction to scale and stays zero.
  ZVec3::SetLength(v, 10.0f);
  EXPECT_FLOAT_EQ(v.x, 6.0f);
  EXPECT_FLOAT_EQ(v.z, 8.0f);
  ZVec3::SetLength(zero, 5.0f);
  EXPECT_TRUE(ZVec3::IsZero(zero));
}

TEST(ZVec3Test, CrossAndInPlaceFormsAllowAliasing) {
  ZVec3 a = {1.0f, 2.0f, 3.0f};
  const ZVec3 b = {-2.0f, 0.5f, 4.0f};
  ZVec3 expected;
  ZVec3::Cross(expected, a, b);
  EXPECT_FLOAT_EQ(expected.x, 2.0f * 4.0f - 3.0f * 0.5f);
  EXPECT_FLOAT_EQ(expected.y, 3.0f * -2.0f - 1.0f * 4.0f);
  EXPECT_FLOAT_EQ(expected.z, 1.0f * 0.5f - 2.0f * -2.0f);
  // The output is also the first operand. Each component needs two old components of a, so storing
  // x early would spoil y and z. The result has to stay (6.5, -10, 4.5).
  ZVec3::Cross(a, a, b);
  EXPECT_TRUE(ZVec3::Equals(a, expected));

  ZVec3 p = {1.0f, 1.0f, 1.0f};
  ZVec3::AddScaled(p, p, b, 2.0f);
  EXPECT_TRUE(ZVec3::Equals(p, ZVec3{-3.0f, 2.0f, 9.0f}));
  ZVec3 m = {5.0f, -1.0f, 2.0f};
  ZVec3::Min(m, ZVec3{1.0f, 0.0f, 3.0f});
  EXPECT_TRUE(ZVec3::Equals(m, ZVec3{1.0f, -1.0f, 2.0f}));
  ZVec3::Max(m, ZVec3{0.0f, 0.0f, 0.0f});
  EXPECT_TRUE(ZVec3::Equals(m, ZVec3{1.0f, 0.0f, 2.0f}));
  // The heights 100 and -50 play no part; only the 3 and 4 along x and z count, which gives 5.
  EXPECT_FLOAT_EQ(ZVec3::DistanceXZ(ZVec3{0, 100, 0}, ZVec3{3, -50, 4}), 5.0f);
}

TEST(ZVec3Test, AngleBetweenClampsTheCosine) {
  const ZVec3 a = {1.0f, 1e-4f, 0.0f};
  // Rounding can push the cosine of a vector with itself slightly above 1, where a plain acos
  // returns NaN. Clamping gives exactly 0 here and pi for the opposite vector.
  EXPECT_EQ(ZVec3::AngleBetween(a, a), 0.0f);
  const ZVec3 b = {-1.0f, -1e-4f, 0.0f};
  EXPECT_FLOAT_EQ(ZVec3::AngleBetween(a, b), kPi);
  EXPECT_NEAR(ZVec3::AngleBetween(ZVec3{2, 0, 0}, ZVec3{0, 0, 5}), kHalfPi, 1e-6f);
  EXPECT_EQ(SafeAcos(1.5f), 0.0f);
  EXPECT_EQ(SafeAcos(-1.5f), kPi);
}

TEST(ZVec3Test, RotateEulerTurnsAboutZThenXThenY) {
  MathRandom rnd(11);
  for (int i = 0; i < 200; ++i) {
    const ZVec3 v = rnd.Vec(10.0f);
    const ZVec3 angles = rnd.Vec(3.0f);
    ZVec3 out;
    ZVec3::RotateEulerTo(out, v, angles);
    // In a matrix product the rightmost factor acts on the vector first, so this order means z,
    // then x, then y.
    const Eigen::Matrix3d r = (Eigen::AngleAxisd(angles.y, Eigen::Vector3d::UnitY()) *
                               Eigen::AngleAxisd(angles.x, Eigen::Vector3d::UnitX()) *
                               Eigen::AngleAxisd(angles.z, Eigen::Vector3d::UnitZ()))
                                  .toRotationMatrix();
    EXPECT_LT((ToEigen(out) - r * ToEigen(v)).norm(), 1e-4);
    ZVec3 inPlace = v;
    ZVec3::RotateEuler(inPlace, angles);
    EXPECT_TRUE(ZVec3::Equals(inPlace, out));
  }
}

TEST(ZVec3Test, RotateTowardsStopsAtTheMaximumAngle) {
  const ZVec3 from = {2.0f, 0.0f, 0.0f};
  const ZVec3 to = {0.0f, 0.0f, 4.0f};
  ZVec3 out;
  // The vectors are about 1.571 apart, less than the limit of 2, so the turn completes: the result
  // is true and out takes the target's length of 4 as well.
  EXPECT_TRUE(ZVec3::RotateTowards(out, from, to, 2.0f));
  EXPECT_TRUE(ZVec3::Equals(out, to));

  EXPECT_FALSE(ZVec3::RotateTowards(out, from, to, kHalfPi / 3.0f));
  EXPECT_NEAR(ZVec3::AngleBetween(out, from), kHalfPi / 3.0f, 1e-5f);
  EXPECT_NEAR(out.y, 0.0f, 1e-6f);
  EXPECT_GT(out.z, 0.0f);  // turned toward the target, not away from it
  // The length moves by the same share as the angle: a third of the way from 2 to 4 is about
  // 2.667.
  EXPECT_NEAR(ZVec3::Length(out), 2.0f + (1.0f / 3.0f) * 2.0f, 1e-5f);

  // Opposite vectors turn in the plane fixed by the vertical.
  EXPECT_FALSE(ZVec3::RotateTowards(out, ZVec3{0, 0, 1}, ZVec3{0, 0, -1}, 0.5f));
  EXPECT_NEAR(ZVec3::Length(out), 1.0f, 1e-5f);
  EXPECT_NEAR(ZVec3::AngleBetween(out, ZVec3{0, 0, 1}), 0.5f, 1e-4f);
}

TEST(ZVec3Test, RandomDirectionsAndIntegersUseTheInstalledSource) {
  {
    ScopedRandom random({0.0f, 0.0f, 0.0f});
    ZVec3 v;
    ZVec3::SetRandomUnit(v);
    EXPECT_TRUE(ZVec3::Equals(v, ZVec3{1.0f, 0.0f, 0.0f}));
  }
  {
    ScopedRandom random({0.0f, -0.5f, 0.0f});
    ZVec3 v;
    ZVec3::SetRandomUnit(v);
    EXPECT_TRUE(ZVec3::Equals(v, ZVec3{0.0f, -1.0f, 0.0f}));
  }
  struct Case {
    int a, b;
    float unit;
    int expected;
  };
  // A draw of exactly 1.0 has to give the upper bound and not one more, and equal bounds give that
  // value for either extreme draw.
  const Case cases[] = {{3, 3, 1.0f, 3}, {3, 3, 0.0f, 3}, {0, 9, 1.0f, 9}, {0, 9, 0.55f, 5},
                        {0, 9, 0.0f, 0}, {-4, 4, 0.5f, 0}, {-4, -2, 1.0f, -2}};
  for (const Case& c : cases) {
    ScopedRandom random({c.unit});
    EXPECT_EQ(RandomInt(c.a, c.b), c.expected) << c.a << ".." << c.b << " at " << c.unit;
  }
  test::ScopedAssertThrow asserts;
  ZVec3 v;
  // The scripted sources are gone by now, and drawing must raise an assertion, which surfaces here
  // as an exception.
  EXPECT_THROW(ZVec3::SetRandomUnit(v), test::AssertionFailure);
}

TEST(ZVec3Test, TriangleNormalKeepsSmallTriangles) {
  // Doubled area 0.5: small, but a real triangle facing +z.
  ZVec3 n;
  ZVec3::TriangleNormal(n, ZVec3{0, 0, 0}, ZVec3{0, 1, 0}, ZVec3{0.5f, 0, 0});
  EXPECT_NEAR(n.z, 1.0f, 1e-6f);
  // Facing follows (p2 - p0) x (p1 - p0).
  ZVec3::TriangleNormal(n, ZVec3{0, 0, 0}, ZVec3{0.5f, 0, 0}, ZVec3{0, 1, 0});
  EXPECT_NEAR(n.z, -1.0f, 1e-6f);
  // Collinear and collapsed triangles fall back to up.
  ZVec3::TriangleNormal(n, ZVec3{0, 0, 0}, ZVec3{1, 1, 1}, ZVec3{2, 2, 2});
  EXPECT_TRUE(ZVec3::Equals(n, ZVec3{0, 1, 0}));
  // Legs of 0.001 give a cross product of length 1e-6, which counts as collapsed, while the 0.5
  // above is kept.
  ZVec3::TriangleNormal(n, ZVec3{0, 0, 0}, ZVec3{1e-3f, 0, 0}, ZVec3{0, 1e-3f, 0});
  EXPECT_TRUE(ZVec3::Equals(n, ZVec3{0, 1, 0}));
}

TEST(Angle2DTest, QuadrantsAndTheAxisCases) {
  struct Case {
    float x, y, expected;
  };
  // Angles run counterclockwise from +x and stay within 0 to 2 pi, so (1, -1) gives 7 pi / 4 and
  // not a negative angle. The zero vector shares the result of straight down, 3 pi / 2.
  const Case cases[] = {
      {0.0f, 0.0f, 3.0f * kHalfPi}, {-1.0f, 0.0f, kPi},           {1.0f, -1.0f, 7.0f * kPi / 4.0f},
      {0.0f, 2.0f, kHalfPi},        {0.0f, -2.0f, 3.0f * kHalfPi}, {1.0f, 0.0f, 0.0f},
      {1.0f, 1.0f, kPi / 4.0f},     {-1.0f, 1.0f, 3.0f * kPi / 4.0f}, {-1.0f, -1.0f, 5.0f * kPi / 4.0f},
  };
  for (const Case& c : cases) EXPECT_NEAR(Angle2D(c.x, c.y), c.expected, 1e-6f) << c.x << "," << c.y;
}

TEST(ZVec2Test, NormalizeAndMat2) {
  ZVec2 v = {3.0f, 4.0f};
  ZVec2 n;
  EXPECT_FLOAT_EQ(ZVec2::NormalizeFrom(n, v), 5.0f);
  EXPECT_FLOAT_EQ(n.x, 0.6f);
  ZVec2 zero = {0.0f, 0.0f};
  EXPECT_EQ(ZVec2::Normalize(zero), 0.0f);
  EXPECT_EQ(zero.x, 0.0f);
  const float m[4] = {1.0f, 2.0f, 3.0f, 4.0f};  // row-major
  // Both results need the old x: (3, 4) becomes (15, 22). If the new x of 15 were used for y, the
  // result would be 46.
  ZVec2::MulMat2InPlace(v, m);                  // v * M
  EXPECT_FLOAT_EQ(v.x, 3.0f * 1.0f + 4.0f * 3.0f);
  EXPECT_FLOAT_EQ(v.y, 3.0f * 2.0f + 4.0f * 4.0f);
}

TEST(ZVec2Test, SetLengthAndNormalized) {
  ZVec2 v = {3.0f, 4.0f};
  const ZVec2 n = ZVec2::Normalized(v);
  EXPECT_FLOAT_EQ(n.x, 0.6f);
  EXPECT_FLOAT_EQ(n.y, 0.8f);
  EXPECT_FLOAT_EQ(v.x, 3.0f);  // Normalized leaves its argument alone
  const ZVec2 r = ZVec2::SetLength(v, 10.0f);
  EXPECT_FLOAT_EQ(v.x, 6.0f);
  EXPECT_FLOAT_EQ(v.y, 8.0f);
  EXPECT_FLOAT_EQ(r.y, 8.0f);
  test::ScopedAssertThrow asserts;
  ZVec2 zero = {0.0f, 0.0f};
  // The 2D form asserts on a zero vector, unlike ZVec3::SetLength, which leaves it at zero.
  EXPECT_THROW(ZVec2::SetLength(zero, 1.0f), test::AssertionFailure);
  EXPECT_THROW(ZVec2::Normalized(zero), test::AssertionFailure);
}

TEST(ZVec4Test, WidenDotAndDivide) {
  ZVec4 w;
  ZVec3::ToVec4(w, ZVec3{2.0f, 4.0f, 6.0f});
  EXPECT_EQ(w.w, 1.0f);
  ZVec4 s;
  ZVec4::ScaleTo(s, w, 0.5f);
  ZVec3 back;
  // Scaling also halves w, giving (1, 2, 3, 0.5), so dividing by w brings back the original point.
  ZVec4::DivideByW(back, s);
  EXPECT_TRUE(ZVec3::Equals(back, ZVec3{2.0f, 4.0f, 6.0f}));
  EXPECT_FLOAT_EQ(ZVec4::Dot(w, w), 4.0f + 16.0f + 36.0f + 1.0f);
}

}  // namespace
}  // namespace vq
