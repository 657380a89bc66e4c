// ZQuatPos: a rigid transform kept as a rotation quaternion (x, y, z, w) and a position. Root
// motion and the default bone poses use it. Compose(a, b) is "a then b": the rotation
// a.q x b.q, the position a.q applied to b.pos plus a.pos; RelativeTo(a, b) is a in the frame
// of b, so Compose(b, RelativeTo(a, b)) gives a back.
#pragma once

#include "engine/zstdlib/math/ZMat.h"
#include "engine/zstdlib/math/ZQuat.h"
#include "engine/zstdlib/math/ZVec.h"

namespace vq {

struct ZQuatPos {
  ZQuat q{0.0f, 0.0f, 0.0f, 1.0f};
  ZVec3 pos{0.0f, 0.0f, 0.0f};

  static ZQuatPos Identity() { return ZQuatPos(); }
  static void SetIdentity(ZQuatPos& t) { t = ZQuatPos(); }

  // out = a then b. out may alias a or b.
  static void Compose(ZQuatPos& out, const ZQuatPos& a, const ZQuatPos& b) {
    ZVec3 p;
    ZQuat::RotateVec(p, a.q, b.pos);
    ZVec3::AddTo(p, a.pos);
    ZQuat q;
    ZQuat::Mul(q, a.q, b.q);
    out.q = q;
    out.pos = p;
  }
  // out = a in the frame of b. out may alias a or b.
  static void RelativeTo(ZQuatPos& out, const ZQuatPos& a, const ZQuatPos& b) {
    ZQuat inv;
    ZQuat::Conjugate(inv, b.q);
    ZVec3 d;
    ZVec3::Sub(d, a.pos, b.pos);
    ZVec3 p;
    ZQuat::RotateVec(p, inv, d);
    ZQuat q;
    ZQuat::Mul(q, inv, a.q);
    out.q = q;
    out.pos = p;
  }
  // The rotation as a matrix (engine row order).
  void ToMat3(ZMat3& out) const { ZMat3::FromQuat(out, q); }
};

}  // namespace vq
