// Matrix and vector helpers of the effect layer. Conventions: 4×4 matrices are row-major
// (m[row][column]) and transform row vectors, p' = p × M, so a product A × B applies A first.
// Left-handed spaces: x right, y up, z into the screen; a view looks down +z. Projections
// map view depth near..far to 0..1 and angles are in radians.
#pragma once

#include "platform/d3d9/D3d9Types.h"

namespace vq::d3dx9 {

using d3d9::Matrix;

struct Vec3 {
  float x = 0, y = 0, z = 0;
};
struct Vec4 {
  float x = 0, y = 0, z = 0, w = 0;
};

Matrix MatrixIdentity();
// a × b (a applied first). `out` may be a or b.
Matrix* MatrixMultiply(Matrix* out, const Matrix& a, const Matrix& b);
Matrix* MatrixTranspose(Matrix* out, const Matrix& m);
// The inverse, or null (out untouched) when m is singular; the determinant when asked.
Matrix* MatrixInverse(Matrix* out, float* determinant, const Matrix& m);
Matrix* MatrixScaling(Matrix* out, float sx, float sy, float sz);
Matrix* MatrixTranslation(Matrix* out, float x, float y, float z);
// World to view for an eye at `eye` looking at `at`, `up` giving the vertical; null when the
// eye sits on the target or up is parallel to the view direction.
Matrix* MatrixLookAtLH(Matrix* out, const Vec3& eye, const Vec3& at, const Vec3& up);
// Perspective from the vertical field of view and width / height; null for a degenerate
// frustum (fov not in (0, π), aspect or near not positive, far equal to near).
Matrix* MatrixPerspectiveFovLH(Matrix* out, float fovY, float aspect, float zNear, float zFar);

// (v, 1) × M, the full four components.
Vec4 Vec3Transform(const Vec3& v, const Matrix& m);
// (v, 1) × M divided by its w (w 0 leaves the components undivided).
Vec3 Vec3TransformCoord(const Vec3& v, const Matrix& m);
// (v, 0) × M: a direction, no translation.
Vec3 Vec3TransformNormal(const Vec3& v, const Matrix& m);
Vec4 Vec4Transform(const Vec4& v, const Matrix& m);

}  // namespace vq::d3dx9
