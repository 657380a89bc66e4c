/*
 * Stores a route as a list of waypoints with running lengths, and writes it to or reads it from a
 * keyed stream. AddWaypoint is the single way in, for callers and for Load alike, so its limits
 * and its length sums also hold for loaded routes. Fields are read in the order in which Save
 * writes them, and Load either fills the route completely or leaves it empty.
 */
#include "engine/navigation/ZRoute.h"

#include <cmath>

#include "common/basic/ZAssert.h"
#include "engine/serializerlib/ISerializerStream.h"
#include "engine/serializerlib/ZSerializeHelpers.h"

namespace vq {

namespace {

// The result tells whether the field was present, and an absent one leaves the value as it was.
// EndField is called in both cases.
bool SerializeNavShort(ISerializerStream& stream, const char* name, std::int16_t& value) {
  const bool present = stream.BeginField(stream.GetKeyId(name), kFieldShort);
  if (present) stream.SerializeShort(value);
  stream.EndField(kFieldShort);
  return present;
}

// Hands over the address of x as an array of three floats, so x, y and z must lie next to each
// other in ZVec3.
bool SerializeNavVec3(ISerializerStream& stream, const char* name, ZVec3& v) {
  return SerializeKeyedFloats(stream, name, &v.x, 3) && ZVec3::IsFinite(v);
}

}  // namespace

bool SerializeNavLocation(ISerializerStream& stream, PF4::ZLocation& location) {
  bool ok = SerializeNavShort(stream, "m_Node0", location.node[0]);
  // The call stands before "&& ok" so that it still runs after an earlier failure and the later
  // fields are visited in order.
  ok = SerializeNavShort(stream, "m_Node1", location.node[1]) && ok;
  ok = SerializeKeyedUChar(stream, "m_Valid", location.valid) && ok;
  ok = SerializeNavVec3(stream, "m_vPoint", location.point) && ok;
  return ok && location.valid <= 1 && location.node[0] >= -1 && location.node[1] >= -1;
}

bool ZRoute::AddWaypoint(const ZVec3& position, std::uint8_t flags, const PF4::ZLocation& location) {
  if (m_Waypoints.size() >= std::size_t(kMaxWaypoints) || flags > kMaxFlag) return false;
  Waypoint w;
  w.position = position;
  w.flags = flags;
  w.location = location;
  // Waypoints at (0,0,0), (3,4,0) and (3,4,10) get the lengths 0, 5 and 15.
  w.lengthTo = m_Waypoints.empty() ? 0.0f
                                   : m_Waypoints.back().lengthTo + ZVec3::Distance(m_Waypoints.back().position, position);
  m_Waypoints.push_back(w);
  return true;
}

std::uint8_t ZRoute::GetWaypointFlags(int index) const {
  VQ_ASSERT(index >= 0 && index < GetWaypointCount());
  return m_Waypoints[std::size_t(index)].flags;
}

const ZVec3& ZRoute::GetWaypointPosition(int index) const {
  VQ_ASSERT(index >= 0 && index < GetWaypointCount());
  return m_Waypoints[std::size_t(index)].position;
}

const PF4::ZLocation& ZRoute::GetWaypointLocation(int index) const {
  VQ_ASSERT(index >= 0 && index < GetWaypointCount());
  return m_Waypoints[std::size_t(index)].location;
}

bool ZRoute::GetPositionAfter(int index, ZVec3& out) const {
  if (index < 0 || index + 1 >= GetWaypointCount()) return false;
  out = m_Waypoints[std::size_t(index) + 1].position;
  return true;
}

float ZRoute::GetLengthTo(int index) const {
  VQ_ASSERT(index >= 0 && index < GetWaypointCount());
  return m_Waypoints[std::size_t(index)].lengthTo;
}

void ZRoute::Save(ISerializerStream& stream) const {
  std::int32_t count = GetWaypointCount();
  SerializeKeyedInt(stream, "m_nWaypoints", count);
  for (const Waypoint& w : m_Waypoints) {
    // Copies are needed because the helpers serve reading too and take references they may write
    // to.
    ZVec3 position = w.position;
    std::uint8_t flags = w.flags;
    PF4::ZLocation location = w.location;
    SerializeNavVec3(stream, "m_vPosition", position);
    SerializeKeyedUChar(stream, "m_Flags", flags);
    SerializeNavLocation(stream, location);
  }
}

bool ZRoute::Load(ISerializerStream& stream) {
  Clear();
  std::int32_t count = 0;
  // The count is checked before the loop, so a damaged one cannot drive it.
  if (!SerializeKeyedInt(stream, "m_nWaypoints", count) || count < 0 || count > kMaxWaypoints) return false;
  for (std::int32_t i = 0; i < count; ++i) {
    ZVec3 position{0.0f, 0.0f, 0.0f};
    std::uint8_t flags = 0;
    PF4::ZLocation location;
    bool ok = SerializeNavVec3(stream, "m_vPosition", position);
    ok = SerializeKeyedUChar(stream, "m_Flags", flags) && ok;
    ok = SerializeNavLocation(stream, location) && ok;
    // The running length is not in the stream; AddWaypoint works it out again here and also
    // refuses flags that are too high.
    if (!ok || stream.HasError() || !AddWaypoint(position, flags, location)) {
      Clear();
      return false;
    }
  }
  // With a count of 0 the loop never runs, so this check catches an error met while reading the
  // count.
  if (stream.HasError()) {
    Clear();
    return false;
  }
  return true;
}

}  // namespace vq
