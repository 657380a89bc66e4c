// One particle of a constrained particle system: committed, working and previous positions,
// a velocity (or impulse accumulator, as its user decides) and a mass. Collision sweeps run from
// `x` to `ok_x`; `ok_x` − `oldx` is the Verlet velocity. A mass of kPinnedMass or more is not
// moved by integration.
#pragma once

#include "engine/zstdlib/math/ZVec.h"

namespace vq {

constexpr float kPinnedMass = 10000.0f;

struct ZParticle {
  ZVec3 x;
  ZVec3 ok_x;
  ZVec3 oldx;
  ZVec3 v;
  float mass;
};
static_assert(sizeof(ZParticle) == 13 * 4);

}  // namespace vq
