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
    // floor rounds toward minus infinity, so negative angles wrap too: -pi/2 is -0.25 turns, its
    // fraction is 0.75 and h becomes 0.75 pi.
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
  // 0.9025 is 0.95 squared, which compares lengths without taking a root.
  VQ_ASSERT(Dot(a, a) > 0.9025f && Dot(b, b) > 0.9025f);
  SlerpUnit(out, a, b, t);
}

}  // namespace vq
