// The vector operations that are too large to inline.
#include "engine/zstdlib/math/ZVec.h"

#include "engine/zstdlib/math/ZMat.h"

namespace vq {

void ZVec3::RotateEulerTo(ZVec3& out, const ZVec3& v, const ZVec3& angles) {
  float s, c;
  float x = v.x, y = v.y, z = v.z;
  SinCos(angles.z, &s, &c);  // about z, in the x,y plane
  float nx = c * x - s * y;
  float ny = s * x + c * y;
  x = nx;
  y = ny;
  SinCos(angles.x, &s, &c);  // about x, in the y,z plane
  ny = c * y - s * z;
  float nz = s * y + c * z;
  y = ny;
  z = nz;
  SinCos(angles.y, &s, &c);  // about y, in the z,x plane
  nz = c * z - s * x;
  nx = s * z + c * x;
  out.x = nx;
  out.y = y;
  out.z = nz;
}

bool ZVec3::RotateTowards(ZVec3& out, const ZVec3& from, const ZVec3& to, float maxAngle) {
  ZVec3 f, t;
  const float lf = NormalizeTo(f, from);
  const float lt = NormalizeTo(t, to);
  const float cosTheta = Dot(f, t);
  const float theta = SafeAcos(cosTheta);
  if (theta <= maxAngle) {
    out = to;
    return true;
  }
  ZVec3 n;
  ScaleTo(n, f, cosTheta);
  SubFrom(n, t);
  if (Length(n) < kSmallLength) {
    const ZVec3 up = {0.0f, 1.0f, 0.0f};
    Cross(n, up, to);
  }
  Normalize(n);
  float s, c;
  SinCos(maxAngle, &s, &c);
  ZVec3 r;
  ScaleTo(r, f, c);
  AddScaledTo(r, n, -s);
  const float fraction = theta <= kSmallLength ? 0.0f : maxAngle / theta;
  Scale(r, lf + fraction * (lt - lf));
  out = r;
  return false;
}

void ZVec3::RotateByMat3(ZVec3& v, const ZMat3& m) { ZMat3::RotateVec(v, v, m); }

void ZVec3::InvRotateByMat3(ZVec3& v, const ZMat3& m) { ZMat3::InvRotateVec(v, v, m); }

void ZVec3::SetRandomUnit(ZVec3& v) {
  v.x = MathRandomSigned();
  v.y = MathRandomSigned();
  v.z = MathRandomSigned();
  if (Normalize(v) < kSmallLength) v = {1.0f, 0.0f, 0.0f};
}

void ZVec3::TriangleNormal(ZVec3& out, const ZVec3& p0, const ZVec3& p1, const ZVec3& p2) {
  ZVec3 e1, e2, n;
  Sub(e1, p1, p0);
  Sub(e2, p2, p0);
  Cross(n, e2, e1);
  // Degenerate only when the doubled area is below the small-length tolerance: small but
  // well-formed triangles keep their true normal.
  const float len = Length(n);
  if (len < kSmallLength) {
    out = {0.0f, 1.0f, 0.0f};
    return;
  }
  ScaleTo(out, n, 1.0f / len);
}

}  // namespace vq
