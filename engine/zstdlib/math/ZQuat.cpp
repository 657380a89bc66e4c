// Quaternion construction and interpolation.
#include "engine/zstdlib/math/ZQuat.h"

#include "common/basic/ZAssert.h"

namespace vq {

void ZQuat::FromAxisAngle(ZQuat& out, const ZVec3& axis, float angle) {
  float h;
  if (angle >= 0.0f && angle < kTwoPi) {
    h = angle * 0.5f;
  } else {
    const float turns = angle * 0.15915494f;
    h = (turns - std::floor(turns)) * kPi;
  }
  float s, c;
  SinCos(h, &s, &c);
  out.x = axis.x * s;
  out.y = axis.y * s;
  out.z = axis.z * s;
  out.w = c;
}

void ZQuat::Slerp(ZQuat& out, const ZQuat& a, const ZQuat& b, float t) {
  VQ_ASSERT(Dot(a, a) > 0.9025f && Dot(b, b) > 0.9025f);
  ZQuat qa = a;
  ZQuat qb = b;
  float d = Dot(qa, qb);
  if (d < 0.0f) {
    qb.x = -qb.x; qb.y = -qb.y; qb.z = -qb.z; qb.w = -qb.w;
    d = -d;
  }
  // Halve the arc while it is wide, so the final linear blend stays close to the great arc.
  for (int i = 0; i < 3 && d < 0.9f; ++i) {
    const float root = std::sqrt(d + 1.0f);
    const float k = kSqrtHalf / root;
    const ZQuat m = {(qa.x + qb.x) * k, (qa.y + qb.y) * k, (qa.z + qb.z) * k, (qa.w + qb.w) * k};
    if (t < 0.5f) {
      qb = m;
      t = 2.0f * t;
    } else {
      qa = m;
      t = 2.0f * (t - 0.5f);
    }
    d = (d + 1.0f) * kSqrtHalf / root;
  }
  const float u = 1.0f - t;
  out.x = u * qa.x + t * qb.x;
  out.y = u * qa.y + t * qb.y;
  out.z = u * qa.z + t * qb.z;
  out.w = u * qa.w + t * qb.w;
  Normalize(out);
}

}  // namespace vq
