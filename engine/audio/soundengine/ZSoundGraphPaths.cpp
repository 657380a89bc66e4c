// ZSoundGraph: the frame's path set, the portal a sound takes to the listener, hearing through
// portals and room connectivity. Every index used here was checked when the blob was set;
// room indexes that come from rooms (m_lSoundGraphNode) are checked against the room count.
#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/audio/soundengine/ZSoundGraph.h"
#include "engine/geomsbase/buffers/ZGeomBuffer.h"
#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/geomsbase/geoms/ZGEOM.h"
#include "engine/geomsbase/groups/ZROOM.h"

namespace vq {

namespace {

// Rebuilds the sound paths whenever ComputePaths runs: the last set moves to m_Previous, the
// listener's own path takes index 0, and sources that need a way through a portal get one from
// BestPortal, shared between equal paths by AddPath. CanHear and IsConnected read the same
// connection words but leave the paths alone. A connection is stored under the lower of its two
// room indexes. Its low 16 bits are an index, the next 14 the higher room and the top 2 the kind:
// 0 a portal, 1 a link of two portals, 2 an intermediate room.
ZVec3 Sub(const ZVec3& a, const ZVec3& b) { return ZVec3{a.x - b.x, a.y - b.y, a.z - b.z}; }
ZVec3 Add(const ZVec3& a, const ZVec3& b) { return ZVec3{a.x + b.x, a.y + b.y, a.z + b.z}; }
ZVec3 Scale(const ZVec3& a, float s) { return ZVec3{a.x * s, a.y * s, a.z * s}; }
float Dot(const ZVec3& a, const ZVec3& b) { return ZVec3::Dot(a, b); }
ZVec3 Cross(const ZVec3& a, const ZVec3& b) {
  ZVec3 out;
  ZVec3::Cross(out, a, b);
  return out;
}

// Closest point of triangle abc to p (regions of the triangle's Voronoi diagram).
ZVec3 ClosestOnTriangle(const ZVec3& p, const ZVec3& a, const ZVec3& b, const ZVec3& c) {
  const ZVec3 ab = Sub(b, a), ac = Sub(c, a), ap = Sub(p, a);
  const float d1 = Dot(ab, ap), d2 = Dot(ac, ap);
  if (d1 <= 0 && d2 <= 0) return a;
  const ZVec3 bp = Sub(p, b);
  const float d3 = Dot(ab, bp), d4 = Dot(ac, bp);
  if (d3 >= 0 && d4 <= d3) return b;
  const float vc = d1 * d4 - d3 * d2;
  // d1 - d3 is the squared length of ab, so the quotient is how far along the edge p projects.
  // With a (0,0,0), b (4,0,0), c (0,4,0) and p (1,-2,0), d1 is 4 and d3 is -12, so 4 / 16 gives
  // the point (1,0,0).
  if (vc <= 0 && d1 >= 0 && d3 <= 0) return Add(a, Scale(ab, d1 / (d1 - d3)));
  const ZVec3 cp = Sub(p, c);
  const float d5 = Dot(ab, cp), d6 = Dot(ac, cp);
  if (d6 >= 0 && d5 <= d6) return c;
  const float vb = d5 * d2 - d1 * d6;
  if (vb <= 0 && d2 >= 0 && d6 <= 0) return Add(a, Scale(ac, d2 / (d2 - d6)));
  const float va = d3 * d6 - d5 * d4;
  if (va <= 0 && (d4 - d3) >= 0 && (d5 - d6) >= 0) {
    return Add(b, Scale(Sub(c, b), (d4 - d3) / ((d4 - d3) + (d5 - d6))));
  }
  const float denom = va + vb + vc;
  if (denom == 0.0f) return a;  // a degenerate triangle: its corner stands for it
  return Add(a, Add(Scale(ab, vb / denom), Scale(ac, vc / denom)));
}

// Splits the quad along the diagonal q[0]-q[2], so the corners must run in order around the edge.
// The result stays squared, which is enough for comparing portals.
float DistanceSqToQuad(const ZVec3& p, const ZVec3 (&q)[4]) {
  const float d0 = ZVec3::LengthSq(Sub(p, ClosestOnTriangle(p, q[0], q[1], q[2])));
  const float d1 = ZVec3::LengthSq(Sub(p, ClosestOnTriangle(p, q[0], q[2], q[3])));
  return std::min(d0, d1);
}

// |cos| of the angle between the portal normal and the direction from the listener to the
// portal centre; 1 when either has no length (the listener at the centre faces it fully).
float FacingFactor(const ZSoundGraphNode& node, const ZVec3& listener) {
  const ZVec3 dir = Sub(node.centre, listener);
  const float lengths = ZVec3::Length(dir) * ZVec3::Length(node.normal);
  // Written as a negated test so that a NaN length also ends here instead of reaching the
  // division.
  if (!(lengths > 0.0f)) return 1.0f;
  return std::min(1.0f, std::fabs(Dot(dir, node.normal)) / lengths);
}

// A full path drops further entries silently. The signature goes in a parallel array at the same
// position as its entry, so both must be written before count moves on.
void Append(ZSoundPath& path, std::uint32_t id, ESoundGraphEntry kind, float value, std::uint32_t signature) {
  if (path.count >= std::uint32_t(ZSoundPath::kMaxEntries)) return;
  path.signature[path.count] = signature;
  path.entries[path.count] = {id, std::uint32_t(kind), value};
  ++path.count;
}

// Folds a null room, a negative index and one past the room count into -1, so callers need only
// test the sign before indexing m_Rooms.
std::int32_t GraphIndexOf(const ZROOM* room, std::size_t roomCount) {
  if (!room) return -1;
  const std::int32_t i = room->m_lSoundGraphNode;
  return i >= 0 && std::size_t(i) < roomCount ? i : -1;
}

}  // namespace

// Expects lo to be the smaller room index, because a pair is listed only under that room. The
// first match wins. The 64-bit result can hold every 32-bit connection index as well as -1.
std::int64_t ZSoundGraph::FindConnection(std::uint32_t lo, std::uint32_t hi) const {
  if (lo >= m_Rooms.size()) return -1;
  const ZSoundGraphRoom& room = m_Rooms[lo];
  for (std::uint32_t i = 0; i < room.connectionCount; ++i) {
    const std::uint32_t at = room.firstConnection + i;
    // For the word 0x40050003 the shift and mask give room 5; the top bits give kind 1 and the low
    // bits index 3.
    if (((m_Connections[at] >> 16) & 0x3FFF) == hi) return at;
  }
  return -1;
}

// A link is open only when both of its portals are. Kind 2 counts as closed here, since its state
// depends on other connections; IsConnected follows those itself.
bool ZSoundGraph::ConnectionOpen(std::uint32_t connection) const {
  const std::uint32_t w = m_Connections[connection], index = w & 0xFFFF;
  switch (w >> 30) {
    case 0:
      return m_Nodes[index].opening != 0.0f;
    case 1:
      return m_Nodes[m_Links[index].node[0]].opening != 0.0f && m_Nodes[m_Links[index].node[1]].opening != 0.0f;
    default:
      return false;
  }
}

void ZSoundGraph::NearestPortalBlend(const ZROOM* listenerRoom, const ZVec3& listener) {
  m_bBlending = false;
  m_lNeighbourRoom = -1;
  m_fBlendWeight = 0.0f;
  if (!listenerRoom) return;
  const ZBaseGeom* record = listenerRoom->GetBaseGeom();
  float best = std::numeric_limits<float>::infinity();
  const ZRoomPortal* nearest = nullptr;
  for (std::uint32_t i = 0; i < listenerRoom->GetPortalCount(); ++i) {
    const ZRoomPortal* portal = listenerRoom->GetPortal(i);
    if (!portal || (portal->flags & 0x1)) continue;  // the skip bit
    ZVec3 quad[4];
    for (int k = 0; k < 4; ++k) {
      // Corners are kept in the room's local space and must be moved to world space before they
      // are measured against the listener.
      quad[k] = portal->corners[k];
      record->LocalToWorldPoint(quad[k]);
    }
    const float d2 = DistanceSqToQuad(listener, quad);
    if (d2 < best) {
      best = d2;
      nearest = portal;
    }
  }
  if (!nearest) return;
  const float c = std::sqrt(best) / kBlendRange;
  if (!(c <= 1.0f)) return;
  m_bBlending = true;
  // The weight falls from 0.5 at the portal to 0 at kBlendRange and never exceeds one half. At
  // half the range c is 0.5, giving (1 - 0.25) / 2 = 0.375.
  m_fBlendWeight = (1.0f - c * c) / 2.0f;
  // Blending stays on even when the portal has no target or the target is not a room of the graph;
  // m_lNeighbourRoom then remains -1, so readers must check it.
  if (nearest->flags & ZRoomPortal::kHasTarget) {
    const ZBaseGeom* target = GetBaseGeomFromRef(nearest->target);
    const ZGEOM* geom = target ? target->GetGeom() : nullptr;
    if (geom && geom->IsKindOf<ZROOM>()) m_lNeighbourRoom = GraphIndexOf(static_cast<const ZROOM*>(geom), m_Rooms.size());
  }
}

// Among open connections the largest opening wins, whatever the distance; the nearest one is used
// only when all are closed. In that case the path is still filled in but the result is false, so
// the caller must look at the result before using the path.
bool ZSoundGraph::BestPortal(std::uint32_t a, std::uint32_t b, const ZVec3& listener, ZSoundPath& path) const {
  const std::uint32_t lo = std::min(a, b), hi = std::max(a, b);
  if (lo >= m_Rooms.size()) return false;
  const ZSoundGraphRoom& room = m_Rooms[lo];
  std::int64_t mostOpen = -1, nearest = -1;
  float mostOpening = 0.0f, nearestDistance = std::numeric_limits<float>::infinity();
  for (std::uint32_t i = 0; i < room.connectionCount; ++i) {
    const std::uint32_t at = room.firstConnection + i, w = m_Connections[at], index = w & 0xFFFF;
    if (((w >> 16) & 0x3FFF) != hi) continue;
    float distance, opening;
    if ((w >> 30) == 0) {
      distance = ZVec3::Length(Sub(listener, m_Nodes[index].centre));
      opening = m_Nodes[index].opening;
    } else if ((w >> 30) == 1) {
      const ZSoundGraphNode& n0 = m_Nodes[m_Links[index].node[0]];
      const ZSoundGraphNode& n1 = m_Nodes[m_Links[index].node[1]];
      distance = std::min(ZVec3::Length(Sub(listener, n0.centre)), ZVec3::Length(Sub(listener, n1.centre)));
      // Two portals in a row pass the product of their openings: 0.5 and 0.8 rank as 0.4, behind a
      // single portal open by 0.5.
      opening = n0.opening * n1.opening;
    } else {
      continue;  // through an intermediate room: no path of its own
    }
    // On equal openings the later connection wins, whereas on equal distances below the earlier
    // one is kept.
    if (opening != 0.0f && (mostOpen < 0 || opening >= mostOpening)) {
      mostOpen = at;
      mostOpening = opening;
    }
    if (distance < nearestDistance || nearest < 0) {
      nearest = at;
      nearestDistance = distance;
    }
  }
  const std::int64_t winner = mostOpen >= 0 ? mostOpen : nearest;
  if (winner < 0) return false;
  const std::uint32_t w = m_Connections[winner], index = w & 0xFFFF;
  // Only kinds 0 and 1 can have become the winner, so the other branch is always a link.
  if ((w >> 30) == 0) {
    const ZSoundGraphNode& node = m_Nodes[index];
    // The signature is the node index, not the opening or facing value, so it stays the same while
    // a portal moves or the listener turns around it.
    Append(path, index, ESoundGraphEntry::kPortal, node.opening, index);
    if (node.opening != 0.0f) Append(path, index, ESoundGraphEntry::kFacing, FacingFactor(node, listener), index);
  } else {
    for (std::uint32_t k : m_Links[index].node) Append(path, k, ESoundGraphEntry::kPortal, m_Nodes[k].opening, k);
  }
  return mostOpen >= 0;
}

// Equal paths share one entry, and the record stored first is kept. For a new entry, previous is
// its index in last frame's set, or -1 if it was not there, which also sets isNew.
bool ZSoundGraph::AddPath(ZSoundPath& record, std::int32_t& index) {
  const int found = FindPath(m_Paths, m_nPaths, record);
  if (found >= 0) {
    index = found;
    return true;
  }
  // A full set takes no new path: the sound then plays without one this frame.
  if (m_nPaths >= kMaxPaths) {
    index = -1;
    return false;
  }
  const int previous = FindPath(m_Previous, m_nPrevious, record);
  record.isNew = previous < 0 ? 1 : 0;
  record.previous = previous;
  m_Paths[m_nPaths] = record;
  index = m_nPaths++;
  return true;
}

void ZSoundGraph::ComputePaths(const ZROOM* listenerRoom, const ZVec3& listener, std::span<ZSoundGraphSource> sources) {
  m_RemovedPaths.clear();
  // The old set must be saved before the count is reset: AddPath looks in it to tell new paths
  // from continuing ones, and the last loop to find those that ended.
  std::copy(m_Paths, m_Paths + m_nPaths, m_Previous);
  m_nPrevious = m_nPaths;
  m_nPaths = 0;

  m_lListenerRoom = GraphIndexOf(listenerRoom, m_Rooms.size());
  m_bBlending = false;
  m_lNeighbourRoom = -1;
  m_fBlendWeight = 0.0f;
  if (m_bEnvMorph) NearestPortalBlend(listenerRoom, listener);

  ZSoundPath own;
  // This path must be added before any source's. The set is empty at this point, so it lands at
  // index 0, the value the branches below assign directly.
  if (m_lListenerRoom >= 0 && GetEnvironmentBlock(std::uint32_t(m_lListenerRoom))) {
    Append(own, std::uint32_t(m_lListenerRoom), m_bBlending ? ESoundGraphEntry::kBlended : ESoundGraphEntry::kEnvironment,
           0.0f, std::uint32_t(m_lListenerRoom));
  } else {
    Append(own, kNoEnvironmentId, ESoundGraphEntry::kNoEnvironment, 0.0f, kNoEnvironmentId);
  }
  std::int32_t ownIndex;
  AddPath(own, ownIndex);

  const bool listenerInRoom = listenerRoom != nullptr;
  for (ZSoundGraphSource& s : sources) {
    // These values are also the final answer for a source outside the graph or with no open portal
    // to the listener.
    s.path = -1;
    s.direct = false;
    s.eventsOn = false;
    if (!s.hasTarget || m_Connections.empty() || m_bPathsDisabled ||
        (!(s.flags & ZSoundGraphSource::kAutoCull) && listenerInRoom)) {
      s.direct = true;
      continue;
    }
    if ((s.flags & ZSoundGraphSource::kDirectWithoutRoom) && !listenerInRoom) {
      s.direct = true;
      continue;
    }
    // Compares pointers, so a source without a room matches a listener without one, and both use
    // path 0.
    if (s.room == listenerRoom) {
      s.path = 0;
      s.direct = true;
      continue;
    }
    if ((s.flags & ZSoundGraphSource::kRoomBound) && s.includesListenerRoom) {
      s.path = 0;
      s.direct = true;
      s.eventsOn = true;
      continue;
    }
    const std::int32_t source = GraphIndexOf(s.room, m_Rooms.size());
    if (source < 0 || m_lListenerRoom < 0) continue;  // a room outside the graph has no path
    ZSoundPath record;
    if (!BestPortal(std::uint32_t(source), std::uint32_t(m_lListenerRoom), listener, record)) continue;
    if (GetEnvironmentBlock(std::uint32_t(source))) {
      Append(record, std::uint32_t(source), ESoundGraphEntry::kEnvironment, 0.0f, 0);
    }
    // The result can be ignored because a full set leaves s.path at -1. The source still becomes
    // direct, unlike one behind closed portals, which skips this step.
    AddPath(record, s.path);
    s.direct = true;
  }

  // The stored numbers index m_Previous, not m_Paths, so they mean nothing once the next call
  // overwrites that array.
  for (int i = 0; i < m_nPrevious; ++i) {
    if (FindPath(m_Paths, m_nPaths, m_Previous[i]) < 0) m_RemovedPaths.push_back(std::uint32_t(i));
  }
}

// Turns the portal so that its normal points into farRoom, which lets CanHear use one sign test
// for both directions. Any room other than node.front is taken to be the back one.
ZSoundGraph::Oriented ZSoundGraph::OrientPortal(const ZSoundGraphNode& node, std::uint32_t farRoom) const {
  Oriented o;
  if (farRoom == node.front) {
    for (int k = 0; k < 4; ++k) o.corners[k] = node.corners[3 - k];
    o.normal = node.normal;
  } else {
    for (int k = 0; k < 4; ++k) o.corners[k] = node.corners[k];
    o.normal = Scale(node.normal, -1.0f);
  }
  return o;
}

// Tests whether the ray from `from` towards `to` passes inside the quad, using the four planes
// through `from` and each edge. From the origin, a square with corners (±1, ±1, 5) has the plane
// (-10, 0, 2) at its x = 1 edge: (1, 0, 10) gives 10 and passes, (3, 0, 10) gives -10 and fails. A
// ray touching an edge passes. It does not check that `to` lies beyond the quad; CanHear does
// that.
bool ZSoundGraph::PortalPlanes(const Oriented& portal, const ZVec3& centre, const ZVec3& from, const ZVec3& to) {
  const ZVec3 dir = Sub(to, from), inward = Sub(centre, from);
  for (int k = 0; k < 4; ++k) {
    ZVec3 plane = Cross(Sub(portal.corners[k], from), Sub(portal.corners[(k + 1) & 3], from));
    // Each plane faces the quad's centre, whichever way the corners wind.
    if (Dot(plane, inward) < 0.0f) plane = Scale(plane, -1.0f);
    if (Dot(plane, dir) < 0.0f) return false;
  }
  return true;
}

bool ZSoundGraph::CanHear(const ZVec3& from, const ZVec3& to, std::int32_t fromRoom, std::int32_t toRoom,
                          std::uint32_t flags, float /*distance*/) const {
  // Comes before the range checks, so two positions that are both outside any room, with equal
  // negative indexes, hear each other.
  if (fromRoom == toRoom) return true;
  if (fromRoom < 0 || toRoom < 0 || std::size_t(fromRoom) >= m_Rooms.size() || std::size_t(toRoom) >= m_Rooms.size()) {
    return false;
  }
  const std::uint32_t f = std::uint32_t(fromRoom), t = std::uint32_t(toRoom);
  const std::uint32_t lo = std::min(f, t), hi = std::max(f, t);
  const bool closedToo = (flags & kHearClosed) != 0;

  struct Candidate {
    int count;
    std::uint32_t node[2];
    std::uint32_t farRoom[2];
  };
  Candidate candidates[kMaxCandidates];
  int n = 0;
  const ZSoundGraphRoom& room = m_Rooms[lo];
  // The scan stops once the candidate array is full; later connections are then not considered.
  for (std::uint32_t i = 0; i < room.connectionCount && n < kMaxCandidates; ++i) {
    const std::uint32_t w = m_Connections[room.firstConnection + i], index = w & 0xFFFF;
    if (((w >> 16) & 0x3FFF) != hi) continue;
    if ((w >> 30) == 0) {
      if (m_Nodes[index].opening == 0.0f && !closedToo) continue;
      candidates[n++] = {1, {index, 0}, {t, 0}};
    } else if ((w >> 30) == 1) {
      // A link's nodes are stored in no particular travel order, so they are sorted here to start
      // on the listening side. That makes the room between them the far side of the first portal,
      // and toRoom that of the second.
      const std::uint32_t first = GetLinkNodeOnSide(index, f);
      const std::uint32_t second = first == m_Links[index].node[0] ? m_Links[index].node[1] : m_Links[index].node[0];
      if (!closedToo && (m_Nodes[first].opening == 0.0f || m_Nodes[second].opening == 0.0f)) continue;
      const ZSoundGraphNode& a = m_Nodes[first];
      const std::uint32_t between = a.front == f ? a.back : a.front;
      candidates[n++] = {2, {first, second}, {between, t}};
    }
  }
  for (int c = 0; c < n; ++c) {
    int failures = 0;
    for (int k = 0; k < candidates[c].count; ++k) {
      const ZSoundGraphNode& node = m_Nodes[candidates[c].node[k]];
      const Oriented o = OrientPortal(node, candidates[c].farRoom[k]);
      const bool front = Dot(Sub(to, node.centre), o.normal) > 0.0f;
      // A portal counts as one failure even if both tests fail, so a candidate has at most two.
      // With a tolerance of 1, a link with one missed portal is still heard.
      if (!front || !PortalPlanes(o, node.centre, from, to)) ++failures;
    }
    if ((flags & kHearTolerant) ? failures <= m_nTolerance : failures == 0) return true;
  }
  return false;
}

namespace {
constexpr int kMaxLegDepth = 8;  // kind-2 legs nested deeper than this count as closed
}

bool ZSoundGraph::IsConnected(std::int32_t a, std::int32_t b, bool quick) const {
  if (a == b) return true;
  if (a < 0 || b < 0 || std::size_t(a) >= m_Rooms.size() || std::size_t(b) >= m_Rooms.size()) return false;
  const std::uint32_t lo = std::uint32_t(std::min(a, b)), hi = std::uint32_t(std::max(a, b));
  const std::int64_t first = FindConnection(lo, hi);
  if (first < 0) return false;
  // The quick answer says only that the rooms are joined in the table, whether or not anything
  // between them is open.
  if (quick) return true;

  // A connection is open as a portal or link is; through an intermediate room its two legs
  // are examined in turn, and the one that decides either leg being open answers.
  struct Walk {
    const ZSoundGraph& g;
    bool Open(std::uint32_t connection, std::uint32_t x, std::uint32_t y, int depth) const {
      const std::uint32_t w = g.m_Connections[connection];
      if ((w >> 30) != 2) return g.ConnectionOpen(connection);
      // Legs can refer back to each other, so the depth limit is what guarantees that the
      // recursion ends.
      if (depth >= kMaxLegDepth) return false;
      const std::uint32_t mid = w & 0xFFFF;
      for (std::uint32_t end : {x, y}) {
        const std::uint32_t lo = std::min(mid, end), hi = std::max(mid, end);
        const std::int64_t leg = g.FindConnection(lo, hi);
        if (leg < 0) return false;
        // The leg's own two rooms become the ends for the nested call, because a kind-2 leg has to
        // be split between them and not between the original pair.
        if (Open(std::uint32_t(leg), lo, hi, depth + 1)) return true;
      }
      return false;
    }
  };
  return Walk{*this}.Open(std::uint32_t(first), lo, hi, 0);
}

}  // namespace vq
