/*
 * Checks the engine's 3x3, rigid and 4x4 transforms against Eigen or against properties such as
 * orthonormality. ToEigen turns a ZMat3 into a column-vector rotation whose columns are rows 2, 1
 * and 0, so most expected values are ordinary matrix formulas written in that convention. Inputs
 * come from a MathRandom with a fixed seed per test, so a failing iteration can be repeated.
 * Tolerances absorb float rounding, whereas memcmp is used where two paths must agree to the bit,
 * as with aliased outputs and interpolation ends.
 */
#include "engine/zstdlib/math/ZMat.h"

#include <gtest/gtest.h>

#include <cstring>

#include "tests/engine/zstdlib/math/ZMathTestUtil.h"
#include "tests/support/VqTestSupport.h"

namespace vq {
namespace {

using test::FrameError;
using test::FromEigen;
using test::MathRandom;
using test::ToEigen;

// Gives the largest absolute difference of a single element, so a tolerance on it bounds all nine
// elements separately.
double MatDistance(const ZMat3& m, const Eigen::Matrix3d& r) { return (ToEigen(m) - r).cwiseAbs().maxCoeff(); }

// ZMat4 keeps its elements row by row, so element (1, 2) is m[6]. Unlike ZMat3 it needs no
// reordering to act on column vectors.
Eigen::Matrix4d ToEigen4(const ZMat4& a) {
  Eigen::Matrix4d r;
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) r(i, j) = a.m[4 * i + j];
  return r;
}

TEST(ZMat3Test, IdentityLayout) {
  ZMat3 m;
  ZMat3::SetIdentity(m);
  const float* f = m.Floats();
  // Row 0 is forward (0, 0, 1), row 1 up (0, 1, 0) and row 2 right (1, 0, 0), which puts the ones
  // at floats 2, 4 and 6 rather than on the usual diagonal.
  for (int i = 0; i < 9; ++i) EXPECT_EQ(f[i], (i == 2 || i == 4 || i == 6) ? 1.0f : 0.0f) << i;
  ZVec3 v;
  ZMat3::RotateVec(v, ZVec3{1, 2, 3}, m);
  EXPECT_TRUE(ZVec3::Equals(v, ZVec3{1, 2, 3}));
  ZMat3::InvRotateVec(v, ZVec3{1, 2, 3}, m);
  EXPECT_TRUE(ZVec3::Equals(v, ZVec3{1, 2, 3}));
}

TEST(ZMat3Test, QuaternionRoundTripsAgainstEigen) {
  MathRandom rnd(21);
  std::vector<ZQuat> quats;
  for (int i = 0; i < 400; ++i) quats.push_back(rnd.Quat());
  // Half turns exercise every non-trace branch.
  for (const ZVec3& axis : {ZVec3{1, 0, 0}, ZVec3{0, 1, 0}, ZVec3{0, 0, 1}, ZVec3{0.6f, 0, 0.8f}}) {
    ZQuat q;
    // The trace of a rotation is 1 + 2 cos(angle), here about -1, and w is only about 0.005, so
    // the conversion back cannot divide by w without losing precision.
    ZQuat::FromAxisAngle(q, axis, kPi - 0.01f);
    quats.push_back(q);
  }
  for (const ZQuat& q : quats) {
    ZMat3 m;
    ZMat3::FromQuat(m, q);
    EXPECT_LT(MatDistance(m, ToEigen(q).toRotationMatrix()), 1e-5);
    ZQuat back;
    ZMat3::ToQuat(back, m);
    const Eigen::Vector4d a(q.x, q.y, q.z, q.w), b(back.x, back.y, back.z, back.w);
    // q and -q describe the same rotation and ToQuat may return either, so the nearer of the two
    // signs is compared.
    EXPECT_LT(std::min((a - b).norm(), (a + b).norm()), 1e-4);
    // A vector turned by the matrix equals the quaternion rotation.
    const ZVec3 v = rnd.Vec(3.0f);
    ZVec3 byMat, byQuat;
    ZMat3::RotateVec(byMat, v, m);
    ZQuat::RotateVec(byQuat, q, v);
    EXPECT_LT((ToEigen(byMat) - ToEigen(byQuat)).norm(), 1e-5);
  }
}

// Both union members start at the same address, so FromQuat has to read all of q before its first
// write. A reference result built in separate storage shows whether an early write spoiled a later
// read.
TEST(ZMat3Test, FromQuatMayOverwriteItsInput) {
  MathRandom rnd(22);
  const ZQuat q = rnd.Quat();
  ZMat3 expected;
  ZMat3::FromQuat(expected, q);
  union BoneRecord {  // the quaternion sits in the first four floats of the output
    ZQuat q;
    ZMat3 m;
  } bone;
  bone.q = q;
  ZMat3::FromQuat(bone.m, bone.q);
  EXPECT_EQ(0, std::memcmp(&bone.m, &expected, sizeof expected));
}

TEST(ZMat3Test, AxisAngleAndTheDegreeEntry) {
  MathRandom rnd(23);
  for (int i = 0; i < 200; ++i) {
    const ZVec3 axis = rnd.Unit();
    const float angle = rnd.Uniform(-4.0f, 4.0f);
    ZMat3 m;
    ZMat3::SetAxisAngle(m, angle, axis);
    EXPECT_LT(MatDistance(m, Eigen::AngleAxisd(angle, ToEigen(axis)).toRotationMatrix()), 1e-5);

    // Degrees, and the opposite sense: the transpose of the radian form.
    const float degrees = angle * 57.29578f;
    ZMat3 deg, radians, transposed;
    ZMat3::SetAxisAngleDeg(deg, degrees, axis);
    // The angle is converted back from degrees instead of reusing the original, so both matrices
    // start from nearly the same radians and the tighter 1e-6 tolerance can hold.
    ZMat3::SetAxisAngle(radians, degrees * 0.017453292f, axis);
    ZMat3::Transpose(transposed, radians);
    EXPECT_LT(MatDistance(deg, ToEigen(transposed)), 1e-6);
  }
}

TEST(ZMat3Test, TransposeIsTheInverseAndNeedsDistinctObjects) {
  MathRandom rnd(24);
  const ZMat3 m = rnd.Rotation();
  ZMat3 t;
  ZMat3::Transpose(t, m);
  const float* in = m.Floats();
  const float* out = t.Floats();
  // With rows stored as forward, up, right, transposing the rotation mirrors the nine floats
  // across the other diagonal: float 3 * r + c comes from 3 * (2 - c) + (2 - r). For k = 1 that is
  // r = 0, c = 1, giving 3 + 2 = 5. A plain row and column swap would give a different rotation.
  const int map[9] = {8, 5, 2, 7, 4, 1, 6, 3, 0};
  for (int k = 0; k < 9; ++k) EXPECT_EQ(out[k], in[map[k]]);
  EXPECT_LT((ToEigen(t) * ToEigen(m) - Eigen::Matrix3d::Identity()).cwiseAbs().maxCoeff(), 1e-5);

  test::ScopedAssertThrow asserts;
  ZMat3 same = m;
  EXPECT_THROW(ZMat3::Transpose(same, same), test::AssertionFailure);
  ZMat3 other;
  EXPECT_THROW(ZMat3::MulRotateVec(same, same, other), test::AssertionFailure);
}

// Covers the inputs for which direction and hint do not define a frame by themselves: no
// direction, one too short to use, no hint, a zero hint, and a hint parallel to the direction. The
// result must be a right-handed orthonormal frame in each case, with the forward row listed in the
// table.
TEST(ZMat3Test, SetFromDirectionAlwaysGivesAnOrthonormalFrame) {
  const ZVec3 up = {0, 1, 0}, down = {0, -1, 0}, x = {1, 0, 0}, zero = {0, 0, 0};
  const ZVec3 diag = {1, 1, 1}, tinyDir = {1e-5f, 0, 0}, slightlyOffUp = {1e-3f, 1, 0};
  struct Case {
    const char* name;
    const ZVec3* dir;
    const ZVec3* hint;
    ZVec3 expectedForward;
  };
  const Case cases[] = {
      {"forward, no hint", nullptr, nullptr, {0, 0, 1}},
      {"tiny direction", &tinyDir, nullptr, {0, 0, 1}},
      {"vertical, no hint", &up, nullptr, {0, 1, 0}},
      {"down, no hint", &down, nullptr, {0, -1, 0}},
      {"diagonal, up hint", &diag, &up, {0.57735f, 0.57735f, 0.57735f}},
      {"x along an x hint becomes vertical", &x, &x, {0, 1, 0}},
      {"vertical along the vertical hint", &up, &up, {0, 1, 0}},
      {"down along the vertical hint", &down, &up, {0, -1, 0}},
      {"vertical along a down hint", &up, &down, {0, 1, 0}},
      {"near vertical hint", &slightlyOffUp, &up, {0.001f, 1, 0}},
      {"zero hint", &x, &zero, {1, 0, 0}},
  };
  for (const Case& c : cases) {
    ZMat3 m;
    ZMat3::SetFromDirection(m, c.dir, c.hint);
    EXPECT_LT(FrameError(m), 1e-5) << c.name;
    // The table may list directions that are not unit length, such as (0.001, 1, 0). Snapping that
    // one to exact vertical would miss by about 1e-3, far above the 1e-5 allowed.
    ZVec3 f = c.expectedForward;
    ZVec3::Normalize(f);
    EXPECT_LT(ZVec3::Distance(m.row0, f), 1e-5f) << c.name;
  }
  ZMat3 m, id;
  const ZVec3 forward = {0, 0, 1};
  ZMat3::SetFromDirection(m, &forward, nullptr);
  ZMat3::SetIdentity(id);
  EXPECT_EQ(0, std::memcmp(&m, &id, sizeof m));
  ZMat3::SetFromDirection(m, &up, nullptr);  // hint (1,0,0): right = x cross up
  EXPECT_LT(ZVec3::Distance(m.row2, ZVec3{0, 0, 1}), 1e-6f);
  ZMat3::SetFromDirection(m, &diag, &up);  // the hint keeps the right axis level
  EXPECT_NEAR(m.row2.y, 0.0f, 1e-6f);
}

TEST(ZMat3Test, SetFromDirectionRandomHints) {
  MathRandom rnd(34);
  for (int i = 0; i < 2000; ++i) {
    const ZVec3 dir = rnd.Vec(3.0f);
    ZVec3 hint = rnd.Unit();
    // A quarter of the cases get a hint along or against the direction, sometimes scaled close to
    // zero, which leaves the roll about the direction undefined.
    if (i % 4 == 0) ZVec3::ScaleTo(hint, dir, rnd.Uniform(-2.0f, 2.0f));  // parallel hints
    if (i % 4 == 1) hint = {rnd.Uniform(-1e-4f, 1e-4f), 1.0f, 0.0f};      // near vertical
    ZMat3 m;
    ZMat3::SetFromDirection(m, &dir, &hint);
    ASSERT_LT(FrameError(m), 1e-4) << i;
    ZVec3 unit;
    ZVec3::NormalizeTo(unit, dir);
    const float hintLength = ZVec3::Length(hint);
    // 0.999 is the cosine of about 2.6 degrees. Closer to parallel than that, the function may
    // replace the direction, as the x along x case above does, so only the frame itself is checked
    // there.
    if (std::abs(ZVec3::Dot(unit, hint)) < 0.999f * hintLength) {
      // A usable hint keeps the direction and puts the hint in the forward-up plane.
      EXPECT_LT(ZVec3::Distance(m.row0, unit), 1e-5f) << i;
      // The right axis is perpendicular to the forward-up plane, so a zero dot product means the
      // hint lies in that plane. The tolerance grows with the hint's length because the hint is
      // not normalised.
      EXPECT_NEAR(ZVec3::Dot(m.row2, hint), 0.0f, 1e-4f * hintLength) << i;
    }
  }
}

TEST(ZMat3Test, OrthonormalizeRepairsDrift) {
  MathRandom rnd(25);
  for (int i = 0; i < 50; ++i) {
    ZMat3 m = rnd.Rotation();
    float* f = m.Floats();
    for (int k = 0; k < 9; ++k) f[k] += rnd.Uniform(-0.05f, 0.05f);
    // Only orthonormality is required afterwards; how near the result stays to the rotation before
    // the noise is not checked.
    ZMat3::Orthonormalize(m);
    EXPECT_LT(FrameError(m), 1e-5);
  }
}

TEST(ZMat3Test, RowRotationsComposeLikeProducts) {
  MathRandom rnd(26);
  for (int i = 0; i < 100; ++i) {
    const ZMat3 a = rnd.Rotation(), b = rnd.Rotation();
    ZMat3 m = a;
    ZMat3::RotateRowsByMat3(m, b);
    // The rows of a are the columns of its Eigen matrix, so turning each row by b multiplies by b
    // on the left.
    EXPECT_LT(MatDistance(m, ToEigen(b) * ToEigen(a)), 1e-5);
    ZMat3 out;
    ZMat3::MulRotateVec(out, a, b);
    EXPECT_EQ(0, std::memcmp(&out, &m, sizeof m));
    // m still holds the product b * a here, so the inverse rotation by b must bring back a.
    ZMat3::InvRotateRowsByMat3(m, b);
    EXPECT_LT(MatDistance(m, ToEigen(a)), 1e-5);
    ZMat3::MulInvRotateVec(out, a, b);
    EXPECT_LT(MatDistance(out, ToEigen(b).transpose() * ToEigen(a)), 1e-5);

    const ZVec3 angles = rnd.Vec(3.0f);
    ZMat3 e = a;
    ZMat3::RotateEuler(e, angles);
    // Roll about z applies first, then pitch about x, then yaw about y. The product stands to the
    // left of a, so the turns are about the fixed axes and not a's own.
    const Eigen::Matrix3d r = (Eigen::AngleAxisd(angles.y, Eigen::Vector3d::UnitY()) *
                               Eigen::AngleAxisd(angles.x, Eigen::Vector3d::UnitX()) *
                               Eigen::AngleAxisd(angles.z, Eigen::Vector3d::UnitZ()))
                                  .toRotationMatrix();
    EXPECT_LT(MatDistance(e, r * ToEigen(a)), 1e-5);
  }
}

// The box is centred on the origin, so the largest coordinates over its eight corners are the new
// half sizes and the minimum needs no tracking. Comparing for near equality also rejects a bound
// that is merely large enough.
TEST(ZMat3Test, RotateExtentsBoundsTheRotatedBox) {
  MathRandom rnd(27);
  for (int i = 0; i < 100; ++i) {
    const ZMat3 m = rnd.Rotation();
    const ZVec3 h = {rnd.Uniform(0, 5), rnd.Uniform(0, 5), rnd.Uniform(0, 5)};
    ZVec3 ext;
    ZMat3::RotateExtents(ext, m, h);
    ZVec3 hi = {-1e9f, -1e9f, -1e9f};
    for (int c = 0; c < 8; ++c) {
      // The bits of c choose the signs; c = 5 gives (+x, -y, +z).
      const ZVec3 corner = {c & 1 ? h.x : -h.x, c & 2 ? h.y : -h.y, c & 4 ? h.z : -h.z};
      ZVec3 r;
      ZMat3::RotateVec(r, corner, m);
      ZVec3::Max(hi, r);
    }
    EXPECT_LT(ZVec3::Distance(hi, ext), 1e-4f);
  }
}

TEST(ZMat3Test, InvertGeneral) {
  MathRandom rnd(28);
  for (int i = 0; i < 100; ++i) {
    ZMat3 m;
    float* f = m.Floats();
    for (int k = 0; k < 9; ++k) f[k] = rnd.Uniform(-3, 3);
    Eigen::Matrix3d e;
    // The floats are copied in storage order and not through ToEigen, because the inverse here is
    // that of the stored 3x3 array. For a rotation this differs in general from ZMat3::Transpose,
    // which inverts the rotation the rows stand for.
    for (int k = 0; k < 9; ++k) e(k / 3, k % 3) = f[k];
    // Nearly singular matrices magnify rounding beyond the 1e-4 allowed below.
    if (std::abs(e.determinant()) < 0.1) continue;
    ZMat3 inv;
    ASSERT_TRUE(ZMat3::InvertGeneral(inv, m));
    Eigen::Matrix3d r;
    for (int k = 0; k < 9; ++k) r(k / 3, k % 3) = inv.Floats()[k];
    EXPECT_LT((r * e - Eigen::Matrix3d::Identity()).cwiseAbs().maxCoeff(), 1e-4);
  }
  ZMat3 singular = {{1e-3f, 0, 0}, {0, 1e-2f, 0}, {0, 0, 1e-2f}};  // determinant 1e-7
  // Filled with a recognisable value to show that a refused inversion leaves the output untouched.
  ZMat3 out = {{9, 9, 9}, {9, 9, 9}, {9, 9, 9}};
  const ZMat3 before = out;
  EXPECT_FALSE(ZMat3::InvertGeneral(out, singular));
  EXPECT_EQ(0, std::memcmp(&out, &before, sizeof out));
}

TEST(ZMat3Test, InterpolateEndsAreExact) {
  MathRandom rnd(29);
  const ZMat3 a = rnd.Rotation(), b = rnd.Rotation();
  ZMat3 out;
  // 1/8193 is about 0.000122, and 0.99988 below is 0.00012 short of one. Weights this close to an
  // end must return that input bit for bit, not a renormalised near copy.
  for (float t : {0.0f, 1e-4f, 1.0f / 8193.0f}) {
    ZMat3::Interpolate(out, a, b, t);
    EXPECT_EQ(0, std::memcmp(&out, &a, sizeof out)) << t;
  }
  for (float t : {0.99988f, 0.9999f, 1.0f}) {
    ZMat3::Interpolate(out, a, b, t);
    EXPECT_EQ(0, std::memcmp(&out, &b, sizeof out)) << t;
  }
}

TEST(ZMat3Test, InterpolateBlendsBothWays) {
  MathRandom rnd(30);
  for (int i = 0; i < 300; ++i) {
    const ZMat3 a = rnd.Rotation(), b = rnd.Rotation();
    const float t = rnd.Uniform(0.01f, 0.99f);
    ZMat3 out;
    ZMat3::Interpolate(out, a, b, t);
    EXPECT_LT(FrameError(out), 1e-4);
  }
  // Forward rows more than 90 degrees apart: the forward row turns by the fraction of the
  // angle about the common normal.
  ZMat3 a, b, out;
  ZMat3::SetIdentity(a);
  // 2.6 radians is about 149 degrees. A quarter of it is 0.65, which leaves 1.95 to b, and the up
  // row stays put because the turn is about y.
  ZMat3::SetAxisAngle(b, 2.6f, ZVec3{0, 1, 0});
  ZMat3::Interpolate(out, a, b, 0.25f);
  EXPECT_LT(FrameError(out), 1e-5);
  EXPECT_NEAR(ZVec3::AngleBetween(out.row0, a.row0), 0.65f, 1e-4f);
  EXPECT_NEAR(ZVec3::AngleBetween(out.row0, b.row0), 1.95f, 1e-4f);
  EXPECT_LT(ZVec3::Distance(out.row1, ZVec3{0, 1, 0}), 1e-5f);
  // Opposite forward rows still give a frame.
  ZMat3::SetAxisAngle(b, kPi, ZVec3{0, 1, 0});
  // At half a turn the cross product of the forward rows nearly vanishes and gives no dependable
  // axis, so only the frame is checked and not the path taken.
  ZMat3::Interpolate(out, a, b, 0.5f);
  EXPECT_LT(FrameError(out), 1e-4);
}

TEST(ZMatPosTest, ToLocalMatchesTheInverseTransform) {
  MathRandom rnd(31);
  for (int i = 0; i < 50; ++i) {
    ZMatPos t = {rnd.Rotation(), rnd.Vec(100.0f)};
    ZMat3 r = rnd.Rotation();
    ZVec3 p = rnd.Vec(100.0f);
    // The expected values are worked out first because ToLocal overwrites r and p with their local
    // forms.
    const Eigen::Matrix3d rt = ToEigen(t.rot).transpose();
    const Eigen::Vector3d expectedP = rt * (ToEigen(p) - ToEigen(t.pos));
    const Eigen::Matrix3d expectedR = rt * ToEigen(r);
    ZMatPos::ToLocal(t, r, p);
    EXPECT_LT((ToEigen(p) - expectedP).norm(), 1e-3);
    EXPECT_LT(MatDistance(r, expectedR), 1e-5);

    // Through temporaries the transform's own members may be passed.
    ZMatPos self = t;
    // A transform expressed in its own space is the identity, so the position goes to zero and
    // forward to z. The arguments alias the transform being read, which is why this goes through
    // ToLocalSafe.
    ZMatPos::ToLocalSafe(self, self.rot, self.pos);
    EXPECT_LT(ZVec3::Length(self.pos), 1e-3f);
    EXPECT_LT(FrameError(self.rot), 1e-5);
    EXPECT_NEAR(self.rot.row0.z, 1.0f, 1e-5f);
  }
}

// Composing carries a point through b, then a; either input may be the output.
TEST(ZMatPosTest, ComposeAppliesTheRightTransformFirst) {
  MathRandom rnd(34);
  auto apply = [](const ZMatPos& t, const ZVec3& p) {
    ZVec3 out;
    ZMat3::RotateVec(out, p, t.rot);
    ZVec3::AddTo(out, t.pos);
    return out;
  };
  for (int i = 0; i < 50; ++i) {
    const ZMatPos a = {rnd.Rotation(), rnd.Vec(100.0f)};
    const ZMatPos b = {rnd.Rotation(), rnd.Vec(100.0f)};
    const ZVec3 p = rnd.Vec(50.0f);
    ZMatPos ab;
    ZMatPos::Compose(ab, a, b);
    EXPECT_LT(ZVec3::Distance(apply(ab, p), apply(a, apply(b, p))), 1e-3f);
    EXPECT_LT(FrameError(ab.rot), 1e-5);
    // left and right start as copies, so each call overwrites one of its own inputs. Matching ab
    // to the bit shows that no element was read after being replaced.
    ZMatPos left = a, right = b;
    ZMatPos::Compose(left, left, b);
    ZMatPos::Compose(right, a, right);
    EXPECT_EQ(0, std::memcmp(&left, &ab, sizeof ab));
    EXPECT_EQ(0, std::memcmp(&right, &ab, sizeof ab));
  }
}

TEST(ZMat4Test, ProductsInverseAndTransposeAgainstEigen) {
  MathRandom rnd(32);
  for (int i = 0; i < 100; ++i) {
    ZMat4 a, b;
    for (int k = 0; k < 16; ++k) {
      a.m[k] = rnd.Uniform(-2, 2);
      b.m[k] = rnd.Uniform(-2, 2);
    }
    ZMat4 ab;
    ZMat4::Mul(ab, a, b);
    EXPECT_LT((ToEigen4(ab) - ToEigen4(a) * ToEigen4(b)).cwiseAbs().maxCoeff(), 1e-4);
    ZMat4 aliased = a;
    ZMat4::Mul(aliased, aliased, b);
    EXPECT_EQ(0, std::memcmp(&aliased, &ab, sizeof ab));
    ZMat4 t;
    ZMat4::Transpose(t, a);
    // Exact equality is fair here, as a transpose only moves elements and float converts to double
    // without loss.
    EXPECT_EQ(ToEigen4(t), ToEigen4(a).transpose());
    // Only the inverse needs a well-conditioned matrix, so this skip has to stay below the product
    // and transpose checks.
    if (std::abs(ToEigen4(a).determinant()) < 0.5) continue;
    ZMat4 inv;
    ZMat4::Inverse(inv, a);
    EXPECT_LT((ToEigen4(inv) - ToEigen4(a).inverse()).cwiseAbs().maxCoeff(), 1e-3);
  }
}

TEST(ZMat4Test, FromMatPosTransformsLikeTheRigidTransform) {
  MathRandom rnd(33);
  for (int i = 0; i < 50; ++i) {
    const ZMatPos t = {rnd.Rotation(), rnd.Vec(50.0f)};
    ZMat4 m;
    ZMat4::FromMatPos(m, t);
    const ZVec3 p = rnd.Vec(20.0f);
    ZVec4 h, out;
    ZVec3::ToVec4(h, p);
    ZMat4::TransformVec4(out, m, h);
    ZVec3 expected;
    ZMat3::RotateVec(expected, p, t.rot);
    ZVec3::AddTo(expected, t.pos);
    EXPECT_LT(ZVec3::Distance(ZVec3{out.x, out.y, out.z}, expected), 1e-4f);
    // w must come through as exactly one, which the last row (0, 0, 0, 1) ensures; the position
    // would otherwise be scaled.
    EXPECT_EQ(out.w, 1.0f);
    ZVec4 row, col;
    ZMat4::GetRow(row, m, 3);
    EXPECT_EQ(row.x, 0.0f);
    EXPECT_EQ(row.w, 1.0f);
    ZMat4::GetColumn(col, m, 0);
    // Column 0 is the right axis, which ZMat3 keeps in row2, so the conversion has to reverse the
    // row order as it turns rows into columns.
    EXPECT_EQ(col.x, t.rot.row2.x);
  }
}

}  // namespace
}  // namespace vq
