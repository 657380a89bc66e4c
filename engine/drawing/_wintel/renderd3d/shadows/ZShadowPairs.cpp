/*
 * Rates how strongly a light should cast a caster's shadow and keeps the best caster and light
 * pairs in a bounded list sorted by falling priority. Offer multiplies a term for the
 * level-of-detail distance by the light's strength at the caster, weighs the result by the light's
 * colour word, and passes the record to Insert. An environment light is first swapped for the one
 * found through the caster's room. The light's values are read straight from its prim record,
 * little-endian.
 */
#include "engine/drawing/_wintel/renderd3d/shadows/ZShadowPairs.h"

#include <algorithm>
#include <cmath>

#include "common/basic/ZByteOrder.h"
#include "engine/drawing/lighting/ZShadowGatherer.h"
#include "engine/drawing/prim/ZPrimData.h"
#include "engine/drawing/prim/ZPrimRefs.h"
#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/geomsbase/geoms/ZGEOM.h"
#include "engine/geomsbase/groups/ZROOM.h"
#include "engine/geomsbase/lights/ZENVIRONMENT.h"
#include "engine/zstdlib/math/ZMat.h"

namespace vq {

namespace shadow_pairs {

// Null when the light has no prim, the reference does not resolve or the record is of another
// type; callers treat that as no light.
const std::uint8_t* LightPrim(const ZBaseGeom& light) {
  const std::uint8_t* prim = light.m_RenderPrim ? ResolvePrimRef(light.m_RenderPrim) : nullptr;
  return prim && LoadLE16(prim + primdata::kType) == primdata::kTypeLight ? prim : nullptr;
}

float Clamp01(float v) { return v > 1.0f ? 1.0f : (v > 0.0f ? v : 0.0f); }

// The cone's edge term of a spot light: 0 at the outer edge, 1 inside the inner cone; a cone
// whose two edges coincide is a hard edge.
float SpotEdge(const std::uint8_t* prim, float cosine) {
  const float cosOuter = LoadLEFloat(prim + primdata::light::kCosOuter);
  const float cosInner = LoadLEFloat(prim + primdata::light::kCosInner);
  const float span = cosInner - cosOuter;
  // Written as a negated comparison so that a NaN span also takes the hard edge instead of being
  // divided by.
  if (!(std::fabs(span) > 0.0f)) return cosine >= cosOuter ? 1.0f : 0.0f;
  return Clamp01((cosine - cosOuter) / span);
}

// The rectangle edge term of a projector: 1 inside the inner rectangle, falling to 0 at the
// outer one, on each axis; a projector whose edges coincide is a hard edge.
float ProjectorEdge(const std::uint8_t* prim, const ZVec3& c) {
  // The aspect is width over height: the half-width is tanOuter times its root, the half-height
  // tanOuter divided by it. Values that are not positive and finite count as square.
  float aspect = LoadLEFloat(prim + primdata::light::kProjector);
  if (!(aspect > 0.0f) || !std::isfinite(aspect)) aspect = 1.0f;
  const float tanOuter = std::tan(LoadLEFloat(prim + primdata::light::kOuter));
  const float tanInner = std::tan(LoadLEFloat(prim + primdata::light::kInner));
  const float root = std::sqrt(aspect);
  const float t = tanOuter * root;
  const float x = std::fabs(c.x / c.z), y = std::fabs(c.y / c.z) * root;
  const float k = tanOuter != 0.0f ? 1.0f - tanInner / tanOuter : 0.0f;
  if (!(std::fabs(k) > 1.0e-6f)) return x <= t && y <= tanOuter ? 1.0f : 0.0f;
  // Each axis runs from -1 at the inner edge to 0 at the outer, so the product of the two is
  // positive. With tanOuter 1, tanInner 0.5 and aspect 1, k is 0.5 and x = 0.75 gives 1.5 - 2 =
  // -0.5.
  const float u = std::min(std::max(x / (k * t) - 1.0f / k, -1.0f), 0.0f);
  const float v = std::min(std::max(y / (k * tanOuter) - 1.0f / k, -1.0f), 0.0f);
  return u * v;
}

}  // namespace shadow_pairs

// Unbounded kinds give 1 wherever the caster stands. The others fade with the gap from the light
// to the caster's bounding sphere: near 2, range 10, distance 7 and radius 1 give (10 - 6) / 8 =
// 0.5.
float ShadowLightStrength(const ZBaseGeom& light, const ZBaseGeom& caster, bool dotFade) {
  namespace pl = primdata::light;
  using namespace shadow_pairs;
  const std::uint8_t* prim = LightPrim(light);
  if (!prim) return 0.0f;
  const std::uint8_t kind = prim[pl::kKind];
  if (kind == pl::kKindUnbounded || kind == pl::kKindUnboundedRanged) return 1.0f;
  if (kind > pl::kKindUnboundedRanged) return 0.0f;

  ZMat3 rotation, casterRotation;
  ZVec3 position, casterOrigin, centre, relative, c, up;
  light.GetWorldTransform(rotation, position);
  caster.GetWorldTransform(casterRotation, casterOrigin);
  ZMat3::RotateVec(centre, caster.m_vCenter, casterRotation);
  ZVec3::AddTo(centre, casterOrigin);
  ZVec3::Sub(relative, centre, position);
  // The caster's centre and the world's Y axis are both taken into the light's space, where the
  // light shines along +z.
  ZMat3::InvRotateVec(c, relative, rotation);
  ZMat3::InvRotateVec(up, ZVec3{0.0f, 1.0f, 0.0f}, rotation);
  const float distance = ZVec3::Length(c);

  const float nearRange = LoadLEFloat(prim + pl::kNear), range = LoadLEFloat(prim + pl::kRange);
  const float gap = std::max(distance - caster.m_fRadius, 0.0f);
  // A light whose near range is its range reaches fully up to the range.
  const float a = range - nearRange > 0.0f ? Clamp01((range - gap) / (range - nearRange)) : (gap <= range ? 1.0f : 0.0f);
  float s = a;
  // The factor is the cosine between the way to the caster and straight down: 1 right below the
  // light, 0 level with it or above.
  if (dotFade && distance > 0.0f) s = a * std::max(0.0f, -ZVec3::Dot(c, up) / distance);
  if (kind == pl::kKindPoint) return s;
  // Nothing behind the light is lit. Past this test c.z is positive, so the divisions by c.z and
  // distance cannot be by zero.
  if (c.z <= 0.0f) return 0.0f;
  const float g = kind == pl::kKindCone ? SpotEdge(prim, c.z / distance) : ProjectorEdge(prim, c);
  // Smoothstep of the edge term, flat at both ends: 0.5 stays 0.5, 0.25 becomes about 0.16.
  return s * g * g * (3.0f - 2.0f * g);
}

float ShadowDistanceBase(float d) {
  using namespace shadowpairs;
  const float o = std::min((kDistanceLimit - d) * kDistanceScale, kPriorityCeiling);
  // Also catches a NaN distance, which passes through the min.
  if (!(o > 0.0f)) return 0.0f;
  return o * (1.0f - d * kDistanceDamping);
}

ZBaseGeom* EnvironmentLightOf(ZBaseGeom* caster) {
  ZBaseGeom* owner = caster ? ShadowRoomOwner(caster) : nullptr;
  ZROOM* rooms[ZBaseGeomRoomList::kMaxRooms];
  // Only the first room of the owner is asked; a caster without an owner or a room has no
  // environment light.
  if (!owner || ZROOM::GetRoomsOf(owner, rooms, ZBaseGeomRoomList::kMaxRooms) == 0) return nullptr;
  ZBaseGeom* light = nullptr;
  ZBaseGeom* enabler = nullptr;
  return FindEnvironmentShadowLights(rooms[0], light, enabler) ? light : nullptr;
}

bool ZShadowPairs::Offer(ZBaseGeom* caster, ZBaseGeom* light, const ZShadowSlot* receivers, int receiverCount,
                         float lodDistance, bool isPlayer, bool dotFade) {
  const float base = ShadowDistanceBase(lodDistance);
  if (!(base > 0.0f) || !caster || !light) return false;
  const ZGEOM* geom = light->GetGeom();
  if (geom && geom->IsKindOf<ZENVIRONMENT>()) {
    light = EnvironmentLightOf(caster);
    if (!light) return false;
  }
  const float strength = ShadowLightStrength(*light, *caster, dotFade) * base;
  const std::uint8_t* prim = shadow_pairs::LightPrim(*light);
  const std::uint32_t keep = prim ? LoadLE32(prim + primdata::light::kTexture) : 0u;
  // The kTexture word lets a pair of no strength go on, but only a player's caster then passes the
  // priority test below.
  if (keep == 0 && !(strength > 0.0f)) return false;
  const std::uint32_t colour = prim ? LoadLE32(prim + primdata::light::kParameter) : 0u;
  const float darkness =
      float((255u - ((colour >> 16) & 0xFFu)) + (255u - ((colour >> 8) & 0xFFu)) + (255u - (colour & 0xFFu)));
  // The mean of the inverted channels, 0 to 1: black gives 1, white 0, and 0xFF8000 gives 382 /
  // 765, about 0.5. A white light is thus refused for all but the player, whose priority is set to
  // the ceiling.
  float priority = strength * darkness / 255.0f / 3.0f;
  if (isPlayer)
    priority = shadowpairs::kPriorityCeiling;
  else if (!(priority > 0.0f))
    return false;
  return Insert(ZShadowRecord{caster, light, receivers, receiverCount, priority, strength, lodDistance});
}

// Equal priorities keep their order of arrival, so a newcomer that only ties with the last record
// of a full list is refused. Otherwise a full list drops its last record.
bool ZShadowPairs::Insert(const ZShadowRecord& record) {
  int at = 0;
  while (at < m_nCount && m_Records[at].priority >= record.priority) ++at;
  if (at >= shadowpairs::kMaxRecords) return false;
  // Stops the shift at the last slot when the list is full, so it never writes past the array.
  const int last = std::min(m_nCount, shadowpairs::kMaxRecords - 1);
  for (int i = last; i > at; --i) m_Records[i] = m_Records[i - 1];
  m_Records[at] = record;
  if (m_nCount < shadowpairs::kMaxRecords) ++m_nCount;
  return true;
}

// Compares pointers; one caster may stand in several records, one for each light.
bool ZShadowPairs::HoldsCaster(const ZBaseGeom* caster) const {
  for (int i = 0; i < m_nCount; ++i)
    if (m_Records[i].caster == caster) return true;
  return false;
}

}  // namespace vq
