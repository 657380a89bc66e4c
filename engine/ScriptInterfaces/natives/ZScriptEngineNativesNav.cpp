// Script natives over the scene's path service: whether a point stands on the walkable areas,
// points on a circle kept short of what blocks the way to them, and whether a straight walk
// is blocked. Without a path service nothing stands on the areas and nothing blocks a walk.
#include <cmath>

#include "engine/ScriptInterfaces/natives/ZScriptEngineNatives.h"
#include "engine/navigation/ZPathFinderAccess.h"

namespace vq::scriptnatives {

namespace nativesnav {

constexpr float kTwoPi = 6.2831853f;
constexpr float kPi = 3.14159265f;
// A blocked way to a circle point ends this share of the reachable distance from the centre.
constexpr float kShortOfBlock = 0.9f;

// The point at `angle` on the circle, pulled back towards the centre when the walk out to it
// is blocked.
ZVec3 PointOnCircle(const ZVec3& centre, float radius, float angle) {
  const ZVec3 direction{std::cos(angle), 0.0f, std::sin(angle)};
  const ZVec3 onCircle{centre.x + radius * direction.x, centre.y, centre.z + radius * direction.z};
  ZPathService* service = GetPathService();
  PF4::ZLocation start;
  if (!service || !service->LocateNearest(centre, start)) return onCircle;
  bool blocked = false;
  const float reached = service->TestWalk(start, direction, radius, nullptr, blocked);
  if (!blocked) return onCircle;
  const float distance = kShortOfBlock * reached;
  return ZVec3{centre.x + direction.x * distance, centre.y, centre.z + direction.z * distance};
}

}  // namespace nativesnav

using namespace nativesnav;

bool NavIsOnMesh(float x, float y, float z) {
  ZPathService* service = GetPathService();
  return service && service->IsOnMesh(ZVec3{x, y, z});
}

bool NavIsOnMesh2(float x, float y, float z) { return NavIsOnMesh(x, y, z); }

void NavPointOnCircle(ZVec3* out, float cx, float cy, float cz, float radius, std::int32_t count,
                      std::int32_t index) {
  if (!out) return;
  const ZVec3 centre{cx, cy, cz};
  // Without a count there is no angle: the centre stays where it is.
  if (count <= 0) {
    *out = centre;
    return;
  }
  // The angle as scripts have always had it, odd spacing for odd counts included.
  const float angle = (kTwoPi / static_cast<float>(count) + kPi) * static_cast<float>(index);
  *out = PointOnCircle(centre, radius, angle);
}

void NavRandomPointOnCircle(ZVec3* out, float cx, float cy, float cz, float radius) {
  if (!out) return;
  *out = PointOnCircle(ZVec3{cx, cy, cz}, radius, RandomUnit() * kTwoPi);
}

bool NavIsBlocked(float fromX, float fromY, float fromZ, float toX, float /*toY: the walk keeps to the floor*/,
                  float toZ) {
  ZPathService* service = GetPathService();
  PF4::ZLocation start;
  const ZVec3 from{fromX, fromY, fromZ};
  if (!service || !service->LocateNearest(from, start)) return false;
  const float dx = toX - fromX;
  const float dz = toZ - fromZ;
  const float length = std::sqrt(dx * dx + dz * dz);
  if (!(length > 0.0f)) return false;
  bool blocked = false;
  service->TestWalk(start, ZVec3{dx / length, 0.0f, dz / length}, length, nullptr, blocked);
  return blocked;
}

}  // namespace vq::scriptnatives
