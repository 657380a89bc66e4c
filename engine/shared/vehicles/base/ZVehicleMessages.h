// The named messages of the vehicles, resolved when a scene loads (0 until then).
#pragma once

#include "engine/zstdlib/text/ZMessageId.h"

namespace vq::vehiclemsg {

extern ZMessageId PATHFINISHED;   // the mover reached the destination (no data)
extern ZMessageId ProjectileHit;  // data: the projectile's hit record
extern ZMessageId DamageInfo;     // registered; vehicles do not handle it

}  // namespace vq::vehiclemsg
