/*
 * Supplies the checked serialization helpers and the default behaviour of a walker's steering
 * object. By default updates do nothing, queries answer with zero vectors, and moving takes
 * position and tracker along together. Serialize handles saving and loading with one list of
 * fields; a load asks RestoreAgentLocation to accept the location before it writes to the boid.
 */
#include "engine/boids/ZBoid.h"

#include <cmath>

#include "common/basic/ZLog.h"
#include "engine/navigation/agents/ZNavAgent.h"
#include "engine/serializerlib/ISerializerStream.h"
#include "engine/serializerlib/ZSerializeHelpers.h"

namespace vq {

// The value is tested after the stream has handled it, so a failed load may already have
// overwritten it. Callers that must keep the old value read into a copy.
bool SerializeFiniteFloat(ISerializerStream& stream, const char* name, float& value) {
  return SerializeKeyedFloat(stream, name, value) && std::isfinite(value);
}

bool SerializeFiniteVec3(ISerializerStream& stream, const char* name, ZVec3& value) {
  return SerializeKeyedFloats(stream, name, &value.x, 3) && std::isfinite(value.x) && std::isfinite(value.y) &&
         std::isfinite(value.z);
}

bool SerializeNavLocation(ISerializerStream& stream, ZNavLocation& location) {
  // Each call stands to the left of "&& ok", so the remaining fields are still read after one has
  // failed.
  bool ok = SerializeKeyedShort(stream, "m_Component", location.m_Component);
  ok = SerializeKeyedShort(stream, "m_Graph", location.m_Graph) && ok;
  ok = SerializeKeyedUChar(stream, "m_Inside", location.m_Inside) && ok;
  ok = SerializeFiniteVec3(stream, "m_vPos", location.m_vPos) && ok;
  return ok;
}

ZBoid::ZBoid(std::int32_t id, float x, float y, float z, ZNavAgent* agent)
    : m_kPosition{x, y, z}, m_Tracker{x, y, z}, m_pAgent(agent), m_nId(id) {}

void ZBoid::Update(ZBoidList&, float) {}

void ZBoid::PostUpdate(ZBoidList&, float) {}

ZVec3 ZBoid::QueryVectorA(int, int) const { return {0.0f, 0.0f, 0.0f}; }

ZVec3 ZBoid::QueryVectorB(int, int) const { return {0.0f, 0.0f, 0.0f}; }

void ZBoid::MoveTo(const ZVec3& position) {
  m_kPosition = position;
  m_Tracker = position;
}

bool ZBoid::PlaceAt(const ZVec3& position) {
  MoveTo(position);
  return true;
}

// The base accepts every location and leaves the agent alone; ZHumanBoid overrides this with a
// real registration.
bool ZBoid::RestoreAgentLocation(const ZNavLocation&) { return true; }

bool ZBoid::Serialize(ISerializerStream& stream, bool saving) {
  // A load reads into copies and keeps the boid as it was unless every field fits.
  ZVec3 position = m_kPosition, tracker = m_Tracker;
  std::int8_t state = static_cast<std::int8_t>(m_eState);
  float speed = m_fSpeed, trackerDist = m_TrackerDist, weight = m_Weight, pushRadius = m_PushRadius;
  std::int32_t mask = m_Mask;
  ZNavLocation location;
  if (saving && m_pAgent) location = m_pAgent->location;

  bool ok = SerializeFiniteVec3(stream, "m_kPosition", position);
  ok = SerializeFiniteVec3(stream, "m_Tracker", tracker) && ok;
  ok = SerializeKeyedChar(stream, "m_eState", state) && ok;
  ok = SerializeFiniteFloat(stream, "m_fSpeed", speed) && ok;
  ok = SerializeFiniteFloat(stream, "m_TrackerDist", trackerDist) && ok;
  ok = SerializeKeyedInt(stream, "m_Mask", mask) && ok;
  ok = SerializeFiniteFloat(stream, "m_Weight", weight) && ok;
  ok = SerializeFiniteFloat(stream, "m_PushRadius", pushRadius) && ok;
  ok = SerializeNavLocation(stream, location) && ok;
  if (saving) return true;
  // ZHumanBoid squares the tracker distance when stepping, so a negative one would pass there as
  // its positive twin; it is refused here.
  if (!ok || trackerDist < 0.0f) {
    Log("Boid %d: saved walker fields missing or out of range; load refused\n", m_nId);
    return false;
  }
  // Comes after the field checks because an override may move the agent. The boid's own fields are
  // still untouched at this point.
  if (!RestoreAgentLocation(location)) {
    Log("Boid %d: saved location (component %d, graph %d) does not fit the navigation mesh; load refused\n",
        m_nId, location.m_Component, location.m_Graph);
    return false;
  }
  m_kPosition = position;
  m_Tracker = tracker;
  m_eState = state;
  m_fSpeed = speed;
  m_TrackerDist = trackerDist;
  m_Mask = mask;
  m_Weight = weight;
  m_PushRadius = pushRadius;
  return true;
}

}  // namespace vq
