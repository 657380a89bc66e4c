// Matrix and vector helpers (see D3dx9Math.h for the conventions).
#include "platform/d3dx9/D3dx9Math.h"

#include <algorithm>
#include <cmath>

namespace vq::d3dx9 {

// Builds and applies 4×4 float matrices: products, transposes, inverses, scaling, translation,
// view and projection. The functions that take `out` return it, and those that can fail return
// null before writing to it. Products, transposes and inverses are finished in local storage
// first, so their `out` may be an input as well. The vector transforms all end in Vec4Transform
// and differ in the w they feed it and in what they do with the w that comes back.
static float Dot(const Vec3& a, const Vec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
static Vec3 Cross(const Vec3& a, const Vec3& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
static bool Normalise(Vec3* v) {
  const float length = std::sqrt(Dot(*v, *v));
  // Written as a negated comparison so that a NaN length fails as well as a zero one; v is left as
  // it was.
  if (!(length > 0.0f)) return false;
  v->x /= length, v->y /= length, v->z /= length;
  return true;
}

Matrix MatrixIdentity() {
  Matrix m;
  // Only the diagonal is written, so this relies on a default-constructed Matrix being all zeros.
  for (int i = 0; i < 4; ++i) m.m[i][i] = 1.0f;
  return m;
}

Matrix* MatrixMultiply(Matrix* out, const Matrix& a, const Matrix& b) {
  Matrix r;
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j)
      r.m[i][j] = a.m[i][0] * b.m[0][j] + a.m[i][1] * b.m[1][j] + a.m[i][2] * b.m[2][j] + a.m[i][3] * b.m[3][j];
  *out = r;
  return out;
}

Matrix* MatrixTranspose(Matrix* out, const Matrix& m) {
  Matrix r;
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) r.m[i][j] = m.m[j][i];
  *out = r;
  return out;
}

// Gauss-Jordan elimination with partial pivoting, in double precision so that ill-scaled
// transforms (large translations, small scales) keep their digits.
Matrix* MatrixInverse(Matrix* out, float* determinant, const Matrix& m) {
  // The left half starts as m and the right half as the identity; the row operations that reduce
  // the left half to the identity turn the right half into the inverse.
  double a[4][8];
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) {
      a[i][j] = m.m[i][j];
      a[i][j + 4] = i == j ? 1.0 : 0.0;
    }
  // A pivot this small against the largest element counts as zero: float input carries
  // no more digits than that, so anything smaller is rounding left of a singular matrix.
  double largest = 0.0;
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) largest = std::max(largest, std::fabs(a[i][j]));
  const double tiny = largest * 1e-10;
  double det = 1.0;
  for (int c = 0; c < 4; ++c) {
    int pivot = c;
    for (int r = c + 1; r < 4; ++r)
      if (std::fabs(a[r][c]) > std::fabs(a[pivot][c])) pivot = r;
    // The zero matrix ends here too: tiny is then 0, and 0 > 0 is false. The negation also rejects
    // a NaN pivot.
    if (!(std::fabs(a[pivot][c]) > tiny) || !std::isfinite(a[pivot][c])) {
      if (determinant) *determinant = 0.0f;
      return nullptr;
    }
    if (pivot != c) {
      for (int j = 0; j < 8; ++j) std::swap(a[c][j], a[pivot][j]);
      det = -det;
    }
    // The determinant is the product of the pivots, taken before the row is scaled to 1, with its
    // sign flipped for each swap. Scales of 2, 4, 1 and 1 give 8.
    det *= a[c][c];
    const double inv = 1.0 / a[c][c];
    for (int j = 0; j < 8; ++j) a[c][j] *= inv;
    for (int r = 0; r < 4; ++r) {
      if (r == c || a[r][c] == 0.0) continue;
      const double f = a[r][c];
      for (int j = 0; j < 8; ++j) a[r][j] -= f * a[c][j];
    }
  }
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) out->m[i][j] = float(a[i][j + 4]);
  if (determinant) *determinant = float(det);
  return out;
}

Matrix* MatrixScaling(Matrix* out, float sx, float sy, float sz) {
  *out = MatrixIdentity();
  out->m[0][0] = sx, out->m[1][1] = sy, out->m[2][2] = sz;
  return out;
}

Matrix* MatrixTranslation(Matrix* out, float x, float y, float z) {
  *out = MatrixIdentity();
  out->m[3][0] = x, out->m[3][1] = y, out->m[3][2] = z;
  return out;
}

Matrix* MatrixLookAtLH(Matrix* out, const Vec3& eye, const Vec3& at, const Vec3& up) {
  Vec3 z{at.x - eye.x, at.y - eye.y, at.z - eye.z};
  if (!Normalise(&z)) return nullptr;
  // The order of the cross products fixes the handedness. For an eye at (0, 0, -5) looking at the
  // origin with up (0, 1, 0), z is (0, 0, 1), x is (1, 0, 0), and m[3][2] becomes 5, the origin's
  // view depth.
  Vec3 x = Cross(up, z);
  if (!Normalise(&x)) return nullptr;
  const Vec3 y = Cross(z, x);
  Matrix r;
  r.m[0][0] = x.x, r.m[0][1] = y.x, r.m[0][2] = z.x;
  r.m[1][0] = x.y, r.m[1][1] = y.y, r.m[1][2] = z.y;
  r.m[2][0] = x.z, r.m[2][1] = y.z, r.m[2][2] = z.z;
  r.m[3][0] = -Dot(x, eye), r.m[3][1] = -Dot(y, eye), r.m[3][2] = -Dot(z, eye), r.m[3][3] = 1.0f;
  *out = r;
  return out;
}

Matrix* MatrixPerspectiveFovLH(Matrix* out, float fovY, float aspect, float zNear, float zFar) {
  if (!(fovY > 0.0f && fovY < 3.14159265f) || !(aspect > 0.0f) || !(zNear > 0.0f) || zFar == zNear) return nullptr;
  const float yScale = 1.0f / std::tan(fovY * 0.5f);
  Matrix r;
  r.m[0][0] = yScale / aspect;
  r.m[1][1] = yScale;
  // With near 1 and far 2 this is 2 and m[3][2] is -2: depth 1 gives (2 - 2) / 1 = 0, and depth 2
  // gives (4 - 2) / 2 = 1. The divisor is the view depth, which m[2][3] copies into w.
  r.m[2][2] = zFar / (zFar - zNear);
  r.m[2][3] = 1.0f;
  r.m[3][2] = -zNear * zFar / (zFar - zNear);
  *out = r;
  return out;
}

Vec4 Vec4Transform(const Vec4& v, const Matrix& m) {
  float r[4];
  for (int j = 0; j < 4; ++j) r[j] = v.x * m.m[0][j] + v.y * m.m[1][j] + v.z * m.m[2][j] + v.w * m.m[3][j];
  return {r[0], r[1], r[2], r[3]};
}

Vec4 Vec3Transform(const Vec3& v, const Matrix& m) { return Vec4Transform({v.x, v.y, v.z, 1.0f}, m); }

Vec3 Vec3TransformCoord(const Vec3& v, const Matrix& m) {
  const Vec4 r = Vec3Transform(v, m);
  if (r.w == 0.0f) return {r.x, r.y, r.z};
  return {r.x / r.w, r.y / r.w, r.z / r.w};
}

Vec3 Vec3TransformNormal(const Vec3& v, const Matrix& m) {
  const Vec4 r = Vec4Transform({v.x, v.y, v.z, 0.0f}, m);
  return {r.x, r.y, r.z};
}

}  // namespace vq::d3dx9
