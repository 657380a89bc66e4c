// Value forms of the vector operations the physics code chains in expressions (ZVec3's own
// operations write through output arguments).
#pragma once

#include "engine/zstdlib/math/ZVec.h"

namespace vq::physvec {

inline ZVec3 Sub(const ZVec3& a, const ZVec3& b) { return ZVec3{a.x - b.x, a.y - b.y, a.z - b.z}; }
inline ZVec3 Add(const ZVec3& a, const ZVec3& b) { return ZVec3{a.x + b.x, a.y + b.y, a.z + b.z}; }
inline ZVec3 Mul(const ZVec3& a, float s) { return ZVec3{a.x * s, a.y * s, a.z * s}; }
inline ZVec3 CrossOf(const ZVec3& a, const ZVec3& b) {
  ZVec3 out;
  ZVec3::Cross(out, a, b);
  return out;
}

}  // namespace vq::physvec
