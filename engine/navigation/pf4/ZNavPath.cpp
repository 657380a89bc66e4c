/*
 * Builds, measures, cuts, saves and stores a route held as an array of waypoints plus four points
 * of its own. Distances are taken between results of PositionOf, which needs the path finder for
 * node heights, so the interface has to be set after SetStorage and before waypoints are appended.
 * Appending and cutting keep m_Cost in step with the waypoints. Loading checks the waypoints in a
 * local buffer before it asks for pooled storage.
 */
#include "engine/navigation/pf4/ZNavPath.h"

#include <cmath>

#include "common/basic/ZAssert.h"
#include "common/basic/ZLog.h"
#include "engine/navigation/pf4/ZInterface.h"
#include "engine/navigation/search/ZNavPathPool.h"
#include "engine/serializerlib/ISerializerStream.h"
#include "engine/serializerlib/ZSerializeHelpers.h"

namespace vq {

namespace {

const char* const kCustomKeys[ZNavPath::kCustomPoints] = {"m_Vertices0", "m_Vertices1", "m_Vertices2",
                                                          "m_Vertices3"};

bool IsFinite(float v) { return std::isfinite(v); }

std::uint32_t KindOf(std::uint32_t word) { return word & kNavWordKindMask; }
std::uint32_t IndexOf(std::uint32_t word) { return word & std::uint32_t(kNavMaxWordIndex); }

}  // namespace

// An array held before is not given back here, so a pooled one must be freed first.
void ZNavPath::SetStorage(ZNavWaypoint* array, int capacity) {
  VQ_ASSERT(capacity >= 0 && (array || capacity == 0));
  m_pWaypoints = array;
  m_Capacity = capacity;
  m_CustomVertices = 0;
  m_pInterface = nullptr;
  m_Size = 0;
  m_Cost = 0.0f;
}

void ZNavPath::Clear() {
  m_Size = 0;
  m_Cost = 0.0f;
  m_CustomVertices = 0;
}

ZVec3 ZNavPath::PositionOf(const ZNavWaypoint& w) const {
  ZVec3 p{w.m_X, 0.0f, w.m_Z};
  if (KindOf(w.m_Node) == kNavWordCustom) {
    p.y = m_Vertices[IndexOf(w.m_Node) & 3u].y;
  } else if (m_pInterface) {
    ZVec3 at{0.0f, 0.0f, 0.0f}, direction{0.0f, 0.0f, 0.0f};
    std::uint8_t flags = 0;
    std::int32_t value = 0;
    // Only the height is taken from the node; x and z stay the waypoint's own.
    m_pInterface->GetNodeInfo(w, at, direction, flags, value);
    p.y = at.y;
  }
  return p;
}

bool ZNavPath::AppendWaypoint(const ZNavWaypoint& waypoint) {
  if (m_Size >= kMaxWaypoints || m_Size >= m_Capacity) return false;
  m_pWaypoints[m_Size] = waypoint;
  // The segment is added before m_Size grows, while m_Size - 1 is still the previous waypoint. A
  // first waypoint adds no length.
  if (m_Size > 0) m_Cost += ZVec3::Distance(PositionOf(m_pWaypoints[m_Size - 1]), PositionOf(waypoint));
  ++m_Size;
  return true;
}

const ZNavWaypoint* ZNavPath::AddCustomPoint(const ZVec3& position) {
  // The route must have room for the waypoint too: a custom point never takes a route past its
  // array.
  if (m_CustomVertices >= kCustomPoints || m_Size >= kMaxWaypoints || m_Size >= m_Capacity) return nullptr;
  const int index = m_CustomVertices++;
  // The point has to be stored before AppendWaypoint runs, which reads its height back through
  // PositionOf to measure the segment. Room was checked above, so the append cannot fail.
  m_Vertices[index] = position;
  ZNavWaypoint w;
  w.m_Node = kNavWordCustom | std::uint32_t(index);
  w.m_X = position.x;
  w.m_Z = position.z;
  AppendWaypoint(w);
  return &m_pWaypoints[m_Size - 1];
}

ZNavWaypoint ZNavPath::GetWaypoint(int n) const {
  VQ_ASSERT(n >= 0 && n < m_Size);
  return m_pWaypoints[n];
}

void ZNavPath::GetWaypointPosition(int n, ZVec3& out) const {
  VQ_ASSERT(n >= 0 && n < m_Size);
  out = PositionOf(m_pWaypoints[n]);
}

void ZNavPath::GetLastPosition(ZVec3& out) const {
  if (m_Size == 0) {
    out = ZVec3{0.0f, 0.0f, 0.0f};
    return;
  }
  GetWaypointPosition(m_Size - 1, out);
}

std::uint8_t ZNavPath::GetWaypointFlags(int n) const {
  VQ_ASSERT(n >= 0 && n < m_Size);
  const ZNavWaypoint& w = m_pWaypoints[n];
  // Custom points have no node to ask, so Truncate does not take them for links.
  if (KindOf(w.m_Node) == kNavWordCustom || !m_pInterface) return 0;
  ZVec3 at{0.0f, 0.0f, 0.0f}, direction{0.0f, 0.0f, 0.0f};
  std::uint8_t flags = 0;
  std::int32_t value = 0;
  m_pInterface->GetNodeInfo(w, at, direction, flags, value);
  return flags;
}

bool ZNavPath::GetWaypointDirection(int n, ZVec3& out) const {
  VQ_ASSERT(n >= 0 && n < m_Size);
  const ZNavWaypoint& w = m_pWaypoints[n];
  if (KindOf(w.m_Node) != kNavWordVertex || !m_pInterface) return false;
  ZVec3 at{0.0f, 0.0f, 0.0f};
  std::uint8_t flags = 0;
  std::int32_t value = 0;
  m_pInterface->GetNodeInfo(w, at, out, flags, value);
  return true;
}

// Measured afresh from the waypoints, so the result does not depend on m_Cost; for n = 0 it is 0.
float ZNavPath::GetLengthTo(int n) const {
  VQ_ASSERT(n >= 0 && n < m_Size);
  float length = 0.0f;
  ZVec3 previous = PositionOf(m_pWaypoints[0]);
  for (int i = 1; i <= n; ++i) {
    const ZVec3 p = PositionOf(m_pWaypoints[i]);
    length += ZVec3::Distance(previous, p);
    previous = p;
  }
  return length;
}

bool ZNavPath::GetPositionAt(float distance, ZVec3& out) const {
  if (m_Size < 2) return false;
  if (distance <= 0.0f) {
    GetWaypointPosition(0, out);
    return true;
  }
  if (distance >= m_Cost) {
    GetLastPosition(out);
    return true;
  }
  float walked = 0.0f;
  ZVec3 previous = PositionOf(m_pWaypoints[0]);
  for (int i = 1; i < m_Size; ++i) {
    const ZVec3 p = PositionOf(m_pWaypoints[i]);
    const float segment = ZVec3::Distance(previous, p);
    // With segments of 30 and 40 and a distance of 50, the second segment is chosen and t = (50 -
    // 30) / 40 = 0.5. Zero-length segments, left by duplicate waypoints, are passed over to avoid
    // dividing by zero.
    if (walked + segment >= distance && segment > 0.0f) {
      const float t = (distance - walked) / segment;
      out = ZVec3{previous.x + (p.x - previous.x) * t, previous.y + (p.y - previous.y) * t,
                  previous.z + (p.z - previous.z) * t};
      return true;
    }
    walked += segment;
    previous = p;
  }
  // Reached when the segments add up to less than m_Cost, through rounding or a length taken from
  // a saved route.
  GetLastPosition(out);
  return true;
}

bool ZNavPath::Truncate(float length) {
  if (length < 1.0f) {
    if (m_Size > 1) m_Size = 1;
    m_Cost = 0.0f;
    return false;
  }
  if (m_Size < 2 || length > m_Cost) return false;
  float walked = 0.0f;
  ZVec3 previous = PositionOf(m_pWaypoints[0]);
  for (int n = 1; n < m_Size; ++n) {
    const ZVec3 p = PositionOf(m_pWaypoints[n]);
    const float segment = ZVec3::Distance(previous, p);
    if (walked + segment >= length) {
      if (GetWaypointFlags(n) != 0) {
        // A link is crossed whole or not at all: stop at the waypoint before it.
        m_Size = n;
        // The cost becomes what was walked so far: with segments of 30 and 40 and a length of 50,
        // a link at waypoint 2 leaves two waypoints and a cost of 30.
        m_Cost = walked;
        return true;
      }
      // On the same route without a link, t is 0.5 and waypoint 2 becomes the cut point, leaving
      // three waypoints and a cost of 50.
      const float t = segment > 0.0f ? (length - walked) / segment : 0.0f;
      const ZVec3 cut{previous.x + (p.x - previous.x) * t, previous.y + (p.y - previous.y) * t,
                      previous.z + (p.z - previous.z) * t};
      // The cut has no node to give its height, so the height is kept in a custom point. The
      // waypoint is overwritten in place, and later ones fall outside m_Size.
      m_Vertices[kTruncatedEnd] = cut;
      ZNavWaypoint& w = m_pWaypoints[n];
      w.m_Node = kNavWordCustom | std::uint32_t(kTruncatedEnd);
      w.m_X = cut.x;
      w.m_Z = cut.z;
      m_Size = n + 1;
      m_Cost = length;
      return true;
    }
    walked += segment;
    previous = p;
  }
  return false;
}

const ZVec3& ZNavPath::GetCustomPoint(int i) const {
  VQ_ASSERT(i >= 0 && i < kCustomPoints);
  return m_Vertices[i];
}

bool ZNavPath::Serialize(ISerializerStream& stream) {
  if (stream.IsWriting()) {
    for (int i = 0; i < kCustomPoints; ++i) SerializeKeyedFloats(stream, kCustomKeys[i], &m_Vertices[i].x, 3);
    std::int32_t custom = m_CustomVertices, size = m_Size;
    SerializeKeyedInt(stream, "m_CustomVertices", custom);
    SerializeKeyedInt(stream, "m_Size", size);
    SerializeKeyedFloat(stream, "m_Cost", m_Cost);
    for (int i = 0; i < m_Size; ++i) {
      // The node word is split for saving and joined again on loading: 49154 becomes type 3 and id
      // 2.
      std::int32_t id = std::int32_t(IndexOf(m_pWaypoints[i].m_Node));
      std::int32_t type = std::int32_t(KindOf(m_pWaypoints[i].m_Node) >> 14);
      float pos[2] = {m_pWaypoints[i].m_X, m_pWaypoints[i].m_Z};
      SerializeKeyedInt(stream, "m_Id", id);
      SerializeKeyedInt(stream, "m_Type", type);
      SerializeKeyedFloats(stream, "m_Pos", pos, 2);
    }
    return !stream.HasError();
  }

  // Loading: the saved route is read into a local one and stored in the pool only when every
  // value fits; a route that held pooled storage gives it back first.
  PF4::ZInterface* nav = m_pInterface;
  // Freeing first means the array held so far can serve the loaded route. The Clear after it also
  // covers a route without a path finder.
  if (nav) nav->FreePath(*this);
  Clear();
  auto refuse = [this](const char* why) {
    Log("navigation: a saved route does not load: %s", why);
    Clear();
    return false;
  };
  ZNavWaypoint buffer[kBufferWaypoints];
  ZNavPath local;
  local.SetStorage(buffer, kBufferWaypoints);
  local.m_pInterface = nav;
  bool ok = true;
  for (int i = 0; i < kCustomPoints; ++i) {
    // The read stands before "&& ok" so that each key is still read after an earlier failure.
    ok = SerializeKeyedFloats(stream, kCustomKeys[i], &local.m_Vertices[i].x, 3) && ok;
    ok = ok && IsFinite(local.m_Vertices[i].x) && IsFinite(local.m_Vertices[i].y) && IsFinite(local.m_Vertices[i].z);
  }
  std::int32_t custom = 0, size = 0;
  float cost = 0.0f;
  ok = SerializeKeyedInt(stream, "m_CustomVertices", custom) && ok;
  ok = SerializeKeyedInt(stream, "m_Size", size) && ok;
  ok = SerializeKeyedFloat(stream, "m_Cost", cost) && ok;
  if (!ok || stream.HasError()) return refuse("its head is damaged or missing");
  if (custom < 0 || custom > kCustomPoints) return refuse("its custom point count is out of range");
  // The limit also keeps the loop below inside the local buffer, which has one slot more.
  if (size < 0 || size > kMaxWaypoints) return refuse("its waypoint count is out of range");
  if (!IsFinite(cost) || cost < 0.0f) return refuse("its length is not a distance");
  // An empty route needs neither mesh checks nor storage, so it loads without a path finder.
  if (size > 0 && !nav) return refuse("the route has no path finder");
  for (std::int32_t i = 0; i < size; ++i) {
    std::int32_t id = 0, type = 0;
    float pos[2] = {0.0f, 0.0f};
    ok = SerializeKeyedInt(stream, "m_Id", id);
    ok = SerializeKeyedInt(stream, "m_Type", type) && ok;
    ok = SerializeKeyedFloats(stream, "m_Pos", pos, 2) && ok;
    if (!ok || stream.HasError()) return refuse("a waypoint is damaged or missing");
    // Checked before the word is joined, as an id wider than 14 bits would spill into the type.
    if (type < 0 || type > 3 || id < 0 || id > kNavMaxWordIndex)
      return refuse("a waypoint's node word is out of range");
    if (!IsFinite(pos[0]) || !IsFinite(pos[1])) return refuse("a waypoint's position is not finite");
    ZNavWaypoint w;
    w.m_Node = (std::uint32_t(type) << 14) | std::uint32_t(id);
    w.m_X = pos[0];
    w.m_Z = pos[1];
    if (type == 3) {
      // The id is held against the four slots and not the saved count, because Truncate uses slot
      // 3 without raising m_CustomVertices.
      if (id >= kCustomPoints) return refuse("a waypoint names a custom point the route does not have");
    } else if (!nav->HasNode(w)) {
      return refuse("a waypoint names a node, vertex or link the mesh does not have");
    }
    // Written directly and not through AppendWaypoint, because the length comes from the saved
    // m_Cost.
    local.m_pWaypoints[local.m_Size++] = w;
  }
  local.m_CustomVertices = custom;
  local.m_Cost = cost;
  if (size == 0) {
    for (int i = 0; i < kCustomPoints; ++i) m_Vertices[i] = local.m_Vertices[i];
    m_CustomVertices = custom;
    return true;
  }
  if (!nav->StorePath(local, *this)) return refuse("the route storage is full");
  return true;
}

bool ZNavPath::StoreIn(ZNavPathPool& pool, const ZNavPath& source) {
  int capacity = 0;
  // The new array is taken before the old one is released, so a failure changes nothing. Storing a
  // pooled route into itself therefore needs a second free array for a moment.
  ZNavWaypoint* storage = pool.Take(source.m_Size, &capacity);
  if (!storage) return false;
  for (int i = 0; i < source.m_Size; ++i) storage[i] = source.m_pWaypoints[i];
  // Copied to locals because the source may be this route, whose counts ReleaseTo clears.
  ZVec3 custom[kCustomPoints];
  for (int i = 0; i < kCustomPoints; ++i) custom[i] = source.m_Vertices[i];
  const int customCount = source.m_CustomVertices;
  const int size = source.m_Size;
  const float cost = source.m_Cost;
  PF4::ZInterface* nav = source.m_pInterface;
  ReleaseTo(pool);
  m_pWaypoints = storage;
  m_Capacity = capacity;
  for (int i = 0; i < kCustomPoints; ++i) m_Vertices[i] = custom[i];
  m_CustomVertices = customCount;
  m_pInterface = nav;
  m_Size = size;
  m_Cost = cost;
  return true;
}

bool ZNavPath::ReleaseTo(ZNavPathPool& pool) {
  if (!m_pWaypoints || !pool.Release(m_pWaypoints)) return false;
  // With the pointer dropped, a second release answers false instead of returning the array twice.
  m_pWaypoints = nullptr;
  m_Capacity = 0;
  Clear();
  return true;
}

}  // namespace vq
