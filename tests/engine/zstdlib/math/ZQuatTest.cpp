#include "engine/zstdlib/math/ZQuat.h"

#include <gtest/gtest.h>

#include "tests/engine/zstdlib/math/ZMathTestUtil.h"
#include "tests/support/VqTestSupport.h"

namespace vq {
namespace {

using test::MathRandom;
using test::ToEigen;

double QuatDistance(const ZQuat& a, const Eigen::Quaterniond& b) {
  // q and -q are the same rotation.
  const Eigen::Vector4d va(a.x, a.y, a.z, a.w), vb(b.x(), b.y(), b.z(), b.w());
  return std::min((va - vb).norm(), (va + vb).norm());
}

TEST(ZQuatTest, ProductsAndRotationsAgreeWithEigen) {
  MathRandom rnd(3);
  for (int i = 0; i < 500; ++i) {
    const ZQuat a = rnd.Quat(), b = rnd.Quat();
    ZQuat ab;
    ZQuat::Mul(ab, a, b);
    EXPECT_LT(QuatDistance(ab, ToEigen(a) * ToEigen(b)), 1e-5);
    ZQuat inPlace = a;
    ZQuat::MulTo(inPlace, b);
    EXPECT_EQ(0, std::memcmp(&inPlace, &ab, sizeof ab));

    const ZVec3 v = rnd.Vec(5.0f);
    ZVec3 r;
    ZQuat::RotateVec(r, a, v);
    EXPECT_LT((ToEigen(r) - ToEigen(a) * ToEigen(v)).norm(), 1e-4);

    ZQuat c;
    ZQuat::Conjugate(c, a);
    EXPECT_LT(QuatDistance(c, ToEigen(a).conjugate()), 1e-7);
  }
}

TEST(ZQuatTest, FromAxisAngleMatchesEigenAndReducesAngles) {
  MathRandom rnd(4);
  for (int i = 0; i < 300; ++i) {
    const ZVec3 axis = rnd.Unit();
    const float angle = rnd.Uniform(-20.0f, 20.0f);
    ZQuat q;
    ZQuat::FromAxisAngle(q, axis, angle);
    const Eigen::Quaterniond e(Eigen::AngleAxisd(angle, ToEigen(axis)));
    EXPECT_LT(QuatDistance(q, e), 2e-5) << angle;
  }
  const ZVec3 axis = {0.0f, 1.0f, 0.0f};
  ZQuat q0, q2pi, qneg, q3;
  ZQuat::FromAxisAngle(q0, axis, 0.0f);
  ZQuat::FromAxisAngle(q2pi, axis, kTwoPi);
  EXPECT_EQ(q2pi.w, 1.0f);  // reduced to 0, not the -1 of a full turn
  EXPECT_NEAR(q2pi.y, q0.y, 1e-6f);
  ZQuat::FromAxisAngle(qneg, axis, -kHalfPi);
  ZQuat::FromAxisAngle(q3, axis, 3.0f * kHalfPi);
  EXPECT_NEAR(qneg.y, q3.y, 1e-6f);
  EXPECT_NEAR(qneg.w, q3.w, 1e-6f);
  EXPECT_LT(qneg.w, 0.0f);
}

TEST(ZQuatTest, SlerpTakesTheShortArcWithHalvings) {
  MathRandom rnd(5);
  for (int i = 0; i < 500; ++i) {
    const ZQuat a = rnd.Quat(), b = rnd.Quat();
    const float t = rnd.Uniform(0.0f, 1.0f);
    ZQuat out;
    ZQuat::Slerp(out, a, b, t);
    EXPECT_NEAR(ZQuat::Length(out), 1.0f, 1e-5f);
    // The halvings keep the blend within a few thousandths of the true great arc.
    EXPECT_LT(QuatDistance(out, ToEigen(a).slerp(t, ToEigen(b))), 6e-3) << t;
  }
}

TEST(ZQuatTest, SlerpExactCases) {
  ZQuat q;
  ZQuat::FromAxisAngle(q, ZVec3{0.6f, 0.8f, 0.0f}, 1.0f);
  const ZQuat neg = {-q.x, -q.y, -q.z, -q.w};
  ZQuat out;
  ZQuat::Slerp(out, q, neg, 0.37f);
  EXPECT_LT(QuatDistance(out, Eigen::Quaterniond(q.w, q.x, q.y, q.z)), 1e-6);
  EXPECT_GT(out.w * q.w, 0.0f);  // q itself, not -q

  // Close inputs (d >= 0.9): a plain normalised blend, no halving.
  ZQuat b;
  ZQuat::FromAxisAngle(b, ZVec3{0.6f, 0.8f, 0.0f}, 1.5f);
  ZQuat::Slerp(out, q, b, 0.25f);
  ZQuat lerp = {0.75f * q.x + 0.25f * b.x, 0.75f * q.y + 0.25f * b.y, 0.75f * q.z + 0.25f * b.z,
                0.75f * q.w + 0.25f * b.w};
  ZQuat::Normalize(lerp);
  EXPECT_EQ(0, std::memcmp(&out, &lerp, sizeof out));

  // Wide arc: one halving first. Identity to a half turn about y at t = 0.25 lands on
  // the midpoint of [identity, quarter turn] blended at 0.5.
  const ZQuat id = {0, 0, 0, 1};
  const ZQuat half = {0, 1, 0, 0};
  ZQuat::Slerp(out, id, half, 0.25f);
  EXPECT_NEAR(out.y, std::sin(kPi / 8.0f), 1e-6f);
  EXPECT_NEAR(out.w, std::cos(kPi / 8.0f), 1e-6f);

  test::ScopedAssertThrow asserts;
  const ZQuat shortQ = {0, 0, 0, 0.5f};
  EXPECT_THROW(ZQuat::Slerp(out, shortQ, id, 0.5f), test::AssertionFailure);
}

TEST(ZQuatTest, NormalizeLeavesZeroAlone) {
  ZQuat z = {0, 0, 0, 0};
  ZQuat::Normalize(z);
  EXPECT_EQ(z.w, 0.0f);
  ZQuat q = {0, 3, 0, 4};
  ZQuat::Normalize(q);
  EXPECT_FLOAT_EQ(q.y, 0.6f);
  EXPECT_FLOAT_EQ(q.w, 0.8f);
}

}  // namespace
}  // namespace vq
