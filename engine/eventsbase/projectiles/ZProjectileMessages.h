// The records projectiles exchange with what they hit, what fires them and what they pass.
// Records travel as message payload handles (ZMessagePayload), never as pointers in the data
// word; a field the receiver answers into is mutable. Geoms and events are named by their
// handles (ZGEOMREF, ZEVENTREF; 0 = none).
//
//   "Activate" to a projectile          ZProjectileLaunch      launch it
//   "CanPenetrate" to the geom hit      ZPenetrationQuery      answer 1 to let it through
//   "ProjectileHit" to the geom hit     ZProjectileHitInfo
//   2339 to a character near the line   ZBulletPassInfo
//   "EXPLODE_Explode_Impact" to itself  ZImpactInfo
//   "Explode_Warning" to itself         ZVec3 (the path position now)
//   2375 to the shooter                 the hit geom's reference in the data word
//   "ExplosionSplash" to a shot-activate  ZExplosionSplash
//   "GetRoomShotActivateList" to a room  ZRoomShotActivateQuery
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/geomsbase/buffers/ZSceneRefs.h"
#include "engine/zstdlib/containers/ZRefTab.h"
#include "engine/zstdlib/math/ZLineTest.h"
#include "engine/zstdlib/math/ZVec.h"

namespace vq {

// Launch parameters, in the field order weapons fill them.
struct ZProjectileLaunch {
  ZGEOMREF shooter = 0;
  ZGEOMREF weapon = 0;
  float speed = 0.0f;  // straight projectiles: units a second
  float range = 0.0f;  // straight projectiles: 0 or less = the default range
  std::uint8_t explodeOnImpact = 0;
  std::uint8_t mayPenetrate = 0;
  std::uint8_t pad[2] = {};
  ZVec3 target{0.0f, 0.0f, 0.0f};  // all zero = fly as aimed
  float spread = 0.0f;             // degrees
  std::int32_t hitDataA = 0;
  std::uint32_t hitDataB = 0;
};
static_assert(offsetof(ZProjectileLaunch, explodeOnImpact) == 16 && offsetof(ZProjectileLaunch, target) == 20 &&
              offsetof(ZProjectileLaunch, spread) == 32 && offsetof(ZProjectileLaunch, hitDataB) == 40 &&
              sizeof(ZProjectileLaunch) == 44);

struct ZPenetrationQuery {
  std::uint32_t hitDataB = 0;
  ZEVENTREF projectile = 0;
  mutable std::uint8_t answer = 0;     // 1 lets the projectile pass
  mutable std::int32_t hitCount = 0;   // hits so far; the receiver may change it (0 or more)
  ZGEOMREF weapon = 0;
};

struct ZProjectileHitInfo {
  ZLineTest test;
  ZGEOMREF projectile = 0;
  ZGEOMREF weapon = 0;          // 0 when the weapon no longer exists
  ZGEOMREF shooter = 0;
  ZGEOMREF weaponTemplate = 0;  // 0 without weapon
  float distance = 0.0f;        // flown so far
};

struct ZBulletPassInfo {
  std::int32_t side = 0;  // 1: the line passes on the character's positive x side
  ZGEOMREF shooter = 0;
  ZGEOMREF weapon = 0;
  ZVec3 start{};
  ZVec3 direction{};
};

struct ZImpactInfo {
  ZVec3 point{};
  ZVec3 velocity{};
  ZVec3 normal{};
  ZGEOMREF shooter = 0;
  ZGEOMREF hitGeom = 0;
};

// "ExplosionSplash" and "ExplosionSplashDelayed": four floats, the fourth the damage.
struct ZExplosionSplash {
  float values[4] = {};
};

// "GetRoomShotActivateList" to a room's ZRoomShotActivateList: the list of the owner geoms of
// the room's shot-activates (ZGEOMREFs), valid while the room's event lives.
struct ZRoomShotActivateQuery {
  mutable REFTAB* list = nullptr;
};

// Raw message numbers.
constexpr std::uint16_t kMsgBulletPass = 2339;
constexpr std::uint16_t kMsgProjectileHitShooter = 2375;

}  // namespace vq
