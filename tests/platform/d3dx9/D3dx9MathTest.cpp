// The matrix helpers against values worked by hand: row vectors, left-handed spaces.
#include <gtest/gtest.h>

#include <array>
#include <cmath>

#include "platform/d3dx9/D3dx9Math.h"

namespace vq::d3dx9 {
namespace {

Matrix Rows(std::initializer_list<float> values) {
  Matrix m;
  int i = 0;
  for (float v : values) m.m[i / 4][i % 4] = v, ++i;
  return m;
}

void ExpectNear(const Matrix& a, const Matrix& b, float tolerance = 1e-5f) {
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) EXPECT_NEAR(a.m[i][j], b.m[i][j], tolerance) << i << "," << j;
}

TEST(D3dx9Math, MultiplyAppliesTheLeftMatrixFirst) {
  const Matrix a = Rows({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16});
  const Matrix b = Rows({2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 4, 0, 1, 1, 1, 1});
  Matrix r;
  MatrixMultiply(&r, a, b);
  // Row 0: (1, 2, 3, 4) × b = (2 + 4, 6 + 4, 12 + 4, 4).
  ExpectNear(r, Rows({6, 10, 16, 4, 18, 26, 36, 8, 30, 42, 56, 12, 42, 58, 76, 16}));
  // A translation then a scaling moves the point before it scales it.
  Matrix t, s, ts;
  MatrixTranslation(&t, 1, 0, 0);
  MatrixScaling(&s, 2, 2, 2);
  MatrixMultiply(&ts, t, s);
  const Vec3 p = Vec3TransformCoord({1, 1, 1}, ts);
  EXPECT_FLOAT_EQ(p.x, 4);
  EXPECT_FLOAT_EQ(p.y, 2);
  // out may alias an input.
  MatrixMultiply(&t, t, s);
  ExpectNear(t, ts);
}

TEST(D3dx9Math, TransposeAndInverse) {
  const Matrix a = Rows({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16});
  Matrix t;
  MatrixTranspose(&t, a);
  EXPECT_EQ(t.m[0][3], 13);
  EXPECT_EQ(t.m[3][0], 4);
  EXPECT_EQ(t.m[2][1], 7);

  const Matrix m = Rows({2, 0, 0, 0, 0, 0, 1, 0, 0, -4, 0, 0, 3, 5, 7, 1});
  Matrix inv, product;
  float det = 0;
  ASSERT_NE(MatrixInverse(&inv, &det, m), nullptr);
  EXPECT_FLOAT_EQ(det, 8.0f);
  MatrixMultiply(&product, m, inv);
  ExpectNear(product, MatrixIdentity());
  ExpectNear(*MatrixMultiply(&product, inv, m), MatrixIdentity());

  Matrix untouched = MatrixIdentity();
  EXPECT_EQ(MatrixInverse(&untouched, &det, a), nullptr);  // rows in arithmetic progression: singular
  EXPECT_EQ(det, 0.0f);
  ExpectNear(untouched, MatrixIdentity(), 0);
}

TEST(D3dx9Math, LookAtLeftHandedPutsTheTargetOnPositiveZ) {
  Matrix view;
  ASSERT_NE(MatrixLookAtLH(&view, {0, 0, -5}, {0, 0, 0}, {0, 1, 0}), nullptr);
  const Vec3 target = Vec3TransformCoord({0, 0, 0}, view);
  EXPECT_NEAR(target.x, 0, 1e-6);
  EXPECT_NEAR(target.z, 5, 1e-6);
  // Looking down +x from the origin: world +z lies to the left (negative view x), +y stays up.
  ASSERT_NE(MatrixLookAtLH(&view, {0, 0, 0}, {1, 0, 0}, {0, 1, 0}), nullptr);
  const Vec3 p = Vec3TransformCoord({2, 3, 4}, view);
  EXPECT_NEAR(p.x, -4, 1e-6);
  EXPECT_NEAR(p.y, 3, 1e-6);
  EXPECT_NEAR(p.z, 2, 1e-6);
  EXPECT_EQ(MatrixLookAtLH(&view, {1, 1, 1}, {1, 1, 1}, {0, 1, 0}), nullptr);
  EXPECT_EQ(MatrixLookAtLH(&view, {0, 0, 0}, {0, 5, 0}, {0, 1, 0}), nullptr);
}

TEST(D3dx9Math, PerspectiveMapsNearAndFarToZeroAndOne) {
  Matrix p;
  const float fov = 3.14159265f / 2;  // 90°: the edge of the view at x = z
  ASSERT_NE(MatrixPerspectiveFovLH(&p, fov, 2.0f, 1.0f, 100.0f), nullptr);
  EXPECT_NEAR(Vec3TransformCoord({0, 0, 1}, p).z, 0, 1e-6);
  EXPECT_NEAR(Vec3TransformCoord({0, 0, 100}, p).z, 1, 1e-6);
  const Vec3 corner = Vec3TransformCoord({20, 10, 10}, p);  // aspect 2: x reaches the edge at 2z
  EXPECT_NEAR(corner.x, 1, 1e-6);
  EXPECT_NEAR(corner.y, 1, 1e-6);
  EXPECT_NEAR(Vec3Transform({0, 0, 7}, p).w, 7, 1e-6);
  for (auto bad : {std::array<float, 4>{0, 1, 1, 10}, {fov, 0, 1, 10}, {fov, 1, 0, 10}, {fov, 1, 5, 5}, {4, 1, 1, 10}})
    EXPECT_EQ(MatrixPerspectiveFovLH(&p, bad[0], bad[1], bad[2], bad[3]), nullptr);
}

TEST(D3dx9Math, NormalsIgnoreTranslation) {
  Matrix m;
  MatrixTranslation(&m, 10, 20, 30);
  const Vec3 n = Vec3TransformNormal({0, 1, 0}, m);
  EXPECT_EQ(n.x, 0);
  EXPECT_EQ(n.y, 1);
  EXPECT_EQ(n.z, 0);
  const Vec4 v = Vec4Transform({1, 1, 1, 0}, m);
  EXPECT_EQ(v.x, 1);
  EXPECT_EQ(v.w, 0);
}

}  // namespace
}  // namespace vq::d3dx9
