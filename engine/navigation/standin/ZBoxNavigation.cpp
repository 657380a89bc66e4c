/*
 * Walks straight lines over the flat tops of boxes and turns them into routes; no way round an
 * obstacle is looked for. AddArea reduces a box to a rectangle with an upward normal, and its
 * index in m_Areas is the node that locations carry. HeightAt and Contains answer where a
 * rectangle lies under a point, and FindArea, WalkLine and the location calls rest on them.
 * FindPath and TestWalk both have WalkLine split the line into stretches by area, then test it
 * against the collision world's boxes, if there is a world. Areas have to be added before records
 * or requests are located on them; RelocateRecords places the registered records afresh after a
 * change.
 */
#include "engine/navigation/standin/ZBoxNavigation.h"

#include <algorithm>
#include <cmath>

#include "engine/collision/ZBoxCollisionWorld.h"
#include "engine/navigation/ZRoute.h"
#include "engine/zstdlib/math/ZMat.h"

namespace vq {

namespace {

// Lets a point that rounding puts just past an edge still count as inside, so the seam between two
// touching areas has no gap.
constexpr float kNavContainSlack = 0.01f;
// Boundary waypoints this close to the previous waypoint or the end are left out.
constexpr float kNavMinLeg = 0.01f;

// The fraction interval [t0, t1] of the segment a..b (two coordinates per point, in a face's
// axes) inside |x| <= hx, |y| <= hy; false when it misses.
bool ClipNavSegment(float ax, float ay, float bx, float by, float hx, float hy, float& t0, float& t1) {
  // Each axis narrows the interval in turn. With hx = 1, a segment from x = -2 to x = 2 gives e0 =
  // 1/4 and e1 = 3/4, so the part inside is [0.25, 0.75].
  t0 = 0.0f;
  t1 = 1.0f;
  const float start[2] = {ax, ay}, delta[2] = {bx - ax, by - ay}, half[2] = {hx, hy};
  for (int k = 0; k < 2; ++k) {
    // A segment parallel to this pair of sides never crosses them: it is inside for its whole
    // length or misses, and dividing by its zero delta has to be avoided.
    if (delta[k] == 0.0f) {
      if (std::fabs(start[k]) > half[k]) return false;
      continue;
    }
    float e0 = (-half[k] - start[k]) / delta[k];
    float e1 = (half[k] - start[k]) / delta[k];
    // A segment running towards smaller coordinates meets the far side first, so its two fractions
    // come out in reverse.
    if (e0 > e1) std::swap(e0, e1);
    t0 = std::max(t0, e0);
    t1 = std::min(t1, e1);
    if (t0 > t1) return false;
  }
  return true;
}

}  // namespace

// Makes an area of each box's top and returns how many were taken; boxes that AddArea turns away,
// such as those tilted too far, are left out of the count.
int ZBoxNavigation::AddWalkableBoxes(const ZBoxCollisionWorld& world) {
  int added = 0;
  for (int i = 0; i < world.GetBoxCount(); ++i) {
    const ZBoxCollisionWorld::Box& box = world.GetBox(i);
    if (AddArea(box.rotation, box.centre, box.half) >= 0) ++added;
  }
  return added;
}

// Adds the top face of a box as an area and returns its index, or -1 when the link flag is above
// 19, the list is full or no axis points near enough to vertical. The index is later stored in a
// 16-bit node number, so kMaxAreas has to stay within that range.
int ZBoxNavigation::AddArea(const ZMat3& rotation, const ZVec3& centre, const ZVec3& half, std::uint8_t linkFlag,
                            std::uint32_t keyMask) {
  if (linkFlag > 19 || m_Areas.size() >= std::size_t(kMaxAreas)) return -1;
  // The box's own axes x, y, z and their half extents.
  const ZVec3 axes[3] = {rotation.row2, rotation.row1, rotation.row0};
  const float halves[3] = {std::fabs(half.x), std::fabs(half.y), std::fabs(half.z)};
  // The axis nearest to vertical decides which face is the top, so a box lying on its side works
  // too: if row0 points up, up is 2 and the face is spanned by axes 0 and 1.
  int up = 0;
  for (int k = 1; k < 3; ++k) {
    if (std::fabs(axes[k].y) > std::fabs(axes[up].y)) up = k;
  }
  const float length = ZVec3::Length(axes[up]);
  if (length <= 0.0f || std::fabs(axes[up].y) / length < kMinUp) return -1;
  Area area;
  // An axis that points down is flipped, so the normal's y is positive whichever way the box was
  // turned: (0, -2, 0) is scaled by -1/2 to (0, 1, 0). The top is then found by going out from the
  // centre along it.
  ZVec3::ScaleTo(area.normal, axes[up], (axes[up].y > 0.0f ? 1.0f : -1.0f) / length);
  ZVec3::AddScaled(area.top, centre, area.normal, halves[up]);
  const int iu = (up + 1) % 3, iv = (up + 2) % 3;
  ZVec3::NormalizeTo(area.u, axes[iu]);
  ZVec3::NormalizeTo(area.v, axes[iv]);
  area.halfU = halves[iu];
  area.halfV = halves[iv];
  area.linkFlag = linkFlag;
  area.keyMask = keyMask;
  m_Areas.push_back(area);
  return int(m_Areas.size()) - 1;
}

// Solves the area's plane for y. The plane goes on past the rectangle, so callers that care about
// the edges ask Contains as well. With top at the origin and normal (0.6, 0.8, 0), x = 4 gives
// -(0.6 * 4) / 0.8 = -3.
float ZBoxNavigation::HeightAt(const Area& area, float x, float z) const {
  return area.top.y - (area.normal.x * (x - area.top.x) + area.normal.z * (z - area.top.z)) / area.normal.y;
}

// Puts the point on the plane straight above or below it before measuring along u and v, so the
// half extents are compared with lengths along the slope, not with their shorter ground-plane
// shadows. The height of the caller's point plays no part.
bool ZBoxNavigation::Contains(const Area& area, float x, float z, float slack) const {
  const ZVec3 d{x - area.top.x, HeightAt(area, x, z) - area.top.y, z - area.top.z};
  return std::fabs(ZVec3::Dot(d, area.u)) <= area.halfU + slack && std::fabs(ZVec3::Dot(d, area.v)) <= area.halfV + slack;
}

// Picks the highest area under the position that is no more than kMaxStep above it and no more
// than kLocateAbove below it, so that of two stacked floors the one stood on is found. Equal
// heights keep the area added first; -1 means none fits.
int ZBoxNavigation::FindArea(const ZVec3& position) const {
  int best = -1;
  float bestHeight = 0.0f;
  for (std::size_t i = 0; i < m_Areas.size(); ++i) {
    const Area& area = m_Areas[i];
    if (!Contains(area, position.x, position.z, kNavContainSlack)) continue;
    const float h = HeightAt(area, position.x, position.z);
    if (h > position.y + kMaxStep || position.y - h > kLocateAbove) continue;
    if (best < 0 || h > bestHeight) {
      best = int(i);
      bestHeight = h;
    }
  }
  return best;
}

// The point's height comes from the area's plane and not from the caller. The index has to be a
// valid one, and x and z are not checked against the rectangle.
PF4::ZLocation ZBoxNavigation::MakeLocation(int area, float x, float z) const {
  PF4::ZLocation location;
  location.node[0] = std::int16_t(area);
  location.node[1] = 0;
  location.valid = 1;
  location.point = ZVec3{x, HeightAt(m_Areas[std::size_t(area)], x, z), z};
  return location;
}

// Follows the line from `from` to `to` and returns the fraction of it that areas carry, 1 for the
// whole. `out` receives the areas in order, each with the fraction at which it is entered, and
// stays empty when even the first piece has no area. Heights are taken from fromArea onwards, so
// the y of the two points is not used.
float ZBoxNavigation::WalkLine(const ZVec3& from, int fromArea, const ZVec3& to, std::vector<Stretch>& out) const {
  out.clear();
  m_Cuts.clear();
  m_Cuts.push_back(0.0f);
  m_Cuts.push_back(1.0f);
  for (const Area& area : m_Areas) {
    const ZVec3 a{from.x - area.top.x, HeightAt(area, from.x, from.z) - area.top.y, from.z - area.top.z};
    const ZVec3 b{to.x - area.top.x, HeightAt(area, to.x, to.z) - area.top.y, to.z - area.top.z};
    float t0 = 0.0f, t1 = 0.0f;
    if (!ClipNavSegment(ZVec3::Dot(a, area.u), ZVec3::Dot(a, area.v), ZVec3::Dot(b, area.u), ZVec3::Dot(b, area.v),
                        area.halfU, area.halfV, t0, t1)) {
      continue;
    }
    // Only the fractions where the line enters or leaves an area are cuts. Between two
    // neighbouring cuts the set of areas underneath stays the same, so one test at the middle
    // speaks for the whole piece.
    if (t0 > 0.0f && t0 < 1.0f) m_Cuts.push_back(t0);
    if (t1 > 0.0f && t1 < 1.0f) m_Cuts.push_back(t1);
  }
  std::sort(m_Cuts.begin(), m_Cuts.end());
  m_Cuts.erase(std::unique(m_Cuts.begin(), m_Cuts.end(), [](float p, float q) { return q - p < 1e-6f; }),
               m_Cuts.end());
  // Merging keeps the first of a close group, so a cut at 0.9999995 swallows the 1 after it; the
  // last cut is put back to 1 so that a full walk reaches the end.
  if (m_Cuts.back() < 1.0f) m_Cuts.back() = 1.0f;
  int previous = fromArea;
  for (std::size_t j = 0; j + 1 < m_Cuts.size(); ++j) {
    const float s = m_Cuts[j];
    const float m = 0.5f * (s + m_Cuts[j + 1]);
    const float sx = from.x + (to.x - from.x) * s, sz = from.z + (to.z - from.z) * s;
    const float mx = from.x + (to.x - from.x) * m, mz = from.z + (to.z - from.z) * m;
    // The step is measured at the start of the piece, where one area is left for the next, while
    // containment and the choice of the highest are judged at its middle, clear of the edges. A
    // change of more than kMaxStep, up or down, rules an area out.
    const float comeFrom = HeightAt(m_Areas[std::size_t(previous)], sx, sz);
    int best = -1;
    float bestHeight = 0.0f;
    for (std::size_t i = 0; i < m_Areas.size(); ++i) {
      const Area& area = m_Areas[i];
      if (!Contains(area, mx, mz, kNavContainSlack)) continue;
      if (std::fabs(HeightAt(area, sx, sz) - comeFrom) > kMaxStep) continue;
      const float h = HeightAt(area, mx, mz);
      if (best < 0 || h > bestHeight) {
        best = int(i);
        bestHeight = h;
      }
    }
    if (best < 0) return s;
    // Pieces cut by some other area's edge but walked on the same one are joined into a single
    // stretch.
    if (out.empty() || out.back().area != best) out.push_back(Stretch{best, s});
    previous = best;
  }
  return 1.0f;
}

// Tests the segment raised by kClearance at both ends, since at floor height it would lie in the
// top faces of the boxes walked on. Without a world nothing blocks.
bool ZBoxNavigation::WallBetween(const ZVec3& a, const ZVec3& b) const {
  if (!m_pWorld) return false;
  const ZVec3 start{a.x, a.y + kClearance, a.z};
  ZVec3 delta;
  ZVec3::Sub(delta, b, a);
  // Level geometry only: the boxes of scene records (characters, crates) move and do not
  // close a route.
  for (int i = 0; i < m_pWorld->GetBoxCount(); ++i) {
    const ZBoxCollisionWorld::Box& box = m_pWorld->GetBox(i);
    if (box.record) continue;
    float fraction = 1.0f;
    int axis = 0, sign = 0;
    if (ZBoxCollisionWorld::SegmentHitsBox(box, start, delta, 1.0f, fraction, axis, sign)) return true;
  }
  return false;
}

// The list holds plain pointers that it does not own, so a record has to be removed before it is
// destroyed. The registered flag keeps a record from being listed twice. A location with a node
// also moves the record to its point; otherwise the record is located from its own position.
void ZBoxNavigation::AddRecord(PF4::ZRecord& record, const PF4::ZLocation& location) {
  if (!record.registered) {
    m_Records.push_back(&record);
    record.registered = true;
  }
  if (location.HasNode()) {
    record.location = location;
    record.position = location.point;
  } else {
    MoveRecord(record, record.position);
  }
}

void ZBoxNavigation::RemoveRecord(PF4::ZRecord& record) {
  m_Records.erase(std::remove(m_Records.begin(), m_Records.end(), &record), m_Records.end());
  record.registered = false;
}

void ZBoxNavigation::MoveRecord(PF4::ZRecord& record, const ZVec3& position) {
  record.position = position;
  const int area = FindArea(position);
  // Off the areas the record keeps its last location while its position moves on; RelocateRecords
  // clears the location instead.
  if (area >= 0) record.location = MakeLocation(area, position.x, position.z);
}

void ZBoxNavigation::RelocateRecords() {
  for (PF4::ZRecord* record : m_Records) {
    const int area = FindArea(record->position);
    record->location = area >= 0 ? MakeLocation(area, record->position.x, record->position.z) : PF4::ZLocation{};
  }
}

// Succeeds only when the straight line from start to target is carried by areas all the way, with
// its doors open to the request and no wall across it. The route is cleared first, so a failure
// leaves it empty.
bool ZBoxNavigation::FindPath(const PF4::ZPathRequest& request) {
  ZRoute* route = request.route;
  if (!route) return false;
  route->Clear();
  route->SetInterface(this);
  const PF4::ZLocation& start = request.start;
  const PF4::ZLocation& target = request.target;
  const int count = GetAreaCount();
  if (!start.HasNode() || !target.HasNode() || start.node[0] >= count || target.node[0] >= count) return false;

  std::vector<Stretch> stretches;
  if (WalkLine(start.point, start.node[0], target.point, stretches) < 1.0f || stretches.empty()) return false;
  const int lastArea = stretches.back().area;
  // Where areas overlap, the walk may end on another one than the target names; that is accepted
  // if its surface there is within kMaxStep of the target's height.
  if (lastArea != target.node[0] &&
      std::fabs(HeightAt(m_Areas[std::size_t(lastArea)], target.point.x, target.point.z) - target.point.y) > kMaxStep) {
    return false;
  }
  for (const Stretch& s : stretches) {
    const Area& area = m_Areas[std::size_t(s.area)];
    // One shared bit is enough, and a mask of 0 needs no key: an area with mask 6 lets a request
    // with 2 through but not one with 1.
    if (area.keyMask != 0 && (area.keyMask & request.doorKeyMask) == 0) return false;
  }

  struct Point {
    ZVec3 position;
    std::uint8_t flags;
    PF4::ZLocation location;
  };
  std::vector<Point> points;
  points.push_back(Point{start.point, m_Areas[std::size_t(stretches.front().area)].linkFlag, start});
  const float lineLength = ZVec3::DistanceXZ(start.point, target.point);
  for (std::size_t i = 1; i < stretches.size(); ++i) {
    const float t = stretches[i].from;
    const float x = start.point.x + (target.point.x - start.point.x) * t;
    const float z = start.point.z + (target.point.z - start.point.z) * t;
    // Measured along the ground to the end: on a line of 200 units a boundary at t = 0.99999 is
    // 0.002 away and is dropped.
    if ((1.0f - t) * lineLength < kNavMinLeg) continue;
    const std::uint8_t entered = m_Areas[std::size_t(stretches[i].area)].linkFlag;
    const std::uint8_t left = m_Areas[std::size_t(stretches[i - 1].area)].linkFlag;
    // The flag of the area entered wins, else that of the area left, so a link area marks both its
    // ends: going 0, 5, 0 gives 5 at both boundaries.
    Point p{ZVec3{}, entered != 0 ? entered : left, MakeLocation(stretches[i].area, x, z)};
    p.position = p.location.point;
    // A point close to the previous one is still kept when its flag differs, or the change of flag
    // would be lost.
    if (ZVec3::Distance(p.position, points.back().position) < kNavMinLeg && p.flags == points.back().flags) continue;
    points.push_back(p);
  }
  points.push_back(Point{target.point, m_Areas[std::size_t(lastArea)].linkFlag, MakeLocation(lastArea, target.point.x,
                                                                                              target.point.z)});
  // Walls are tested leg by leg, since the waypoints follow the surfaces up and down where the
  // direct line from start to target would not.
  for (std::size_t i = 0; i + 1 < points.size(); ++i) {
    if (WallBetween(points[i].position, points[i + 1].position)) return false;
  }

  if (request.endDistance > 0.0f) {
    float total = 0.0f;
    for (std::size_t i = 0; i + 1 < points.size(); ++i) total += ZVec3::Distance(points[i].position, points[i + 1].position);
    if (total <= request.endDistance) return true;  // found, and all of it within the end distance
    // The route ends this far along. With legs of 100 and 50 and an end distance of 30, keep is
    // 120: the first leg is walked whole and the second is cut at (120 - 100) / 50 = 0.4.
    const float keep = total - request.endDistance;
    float walked = 0.0f;
    std::size_t i = 0;
    for (; i + 1 < points.size(); ++i) {
      const float leg = ZVec3::Distance(points[i].position, points[i + 1].position);
      if (walked + leg >= keep) {
        Point cut = points[i + 1];
        ZVec3::Lerp(cut.position, points[i].position, points[i + 1].position, leg > 0.0f ? (keep - walked) / leg : 0.0f);
        const int area = cut.location.node[0];
        cut.location = MakeLocation(area, cut.position.x, cut.position.z);
        points.resize(i + 1);
        points.push_back(cut);
        break;
      }
      walked += leg;
    }
  }
  for (const Point& p : points) {
    if (!route->AddWaypoint(p.position, p.flags, p.location)) {
      // A route that cannot take all the points is emptied rather than left ending partway.
      route->Clear();
      return false;
    }
  }
  return true;
}

void ZBoxNavigation::ReleasePath(ZRoute& route) { route.Clear(); }

bool ZBoxNavigation::Locate(const ZVec3& position, PF4::ZLocation& out) {
  const int area = FindArea(position);
  if (area < 0) {
    out = PF4::ZLocation();
    return false;
  }
  out = MakeLocation(area, position.x, position.z);
  return true;
}

// Compares the closest point of each rectangle by straight distance, with no limit on step or
// reach, so it fails only when there are no areas. The first candidate is taken whatever its
// distance, and a tie keeps the earlier area.
bool ZBoxNavigation::LocateNearest(const ZVec3& position, PF4::ZLocation& out) {
  out = PF4::ZLocation();
  float best = 0.0f;
  for (std::size_t i = 0; i < m_Areas.size(); ++i) {
    const Area& area = m_Areas[i];
    ZVec3 d;
    ZVec3::Sub(d, position, area.top);
    const float cu = std::clamp(ZVec3::Dot(d, area.u), -area.halfU, area.halfU);
    const float cv = std::clamp(ZVec3::Dot(d, area.v), -area.halfV, area.halfV);
    ZVec3 q = area.top;
    ZVec3::AddScaledTo(q, area.u, cu);
    ZVec3::AddScaledTo(q, area.v, cv);
    const PF4::ZLocation candidate = MakeLocation(int(i), q.x, q.z);
    const float distance = ZVec3::Distance(candidate.point, position);
    if (!out.HasNode() || distance < best) {
      out = candidate;
      best = distance;
    }
  }
  return out.HasNode();
}

// Moves the point to at least `margin` inside the edges of its own area; neighbouring areas are
// not considered. A negative margin counts as 0, and one larger than a half extent leaves only the
// middle: 50 with a margin of 60 gives a limit of 0.
bool ZBoxNavigation::SnapLocation(const PF4::ZLocation& in, PF4::ZLocation& out, int margin) {
  if (!in.HasNode() || in.node[0] >= GetAreaCount()) {
    out = PF4::ZLocation();
    return false;
  }
  const Area& area = m_Areas[std::size_t(in.node[0])];
  const float m = float(std::max(margin, 0));
  const float limitU = std::max(area.halfU - m, 0.0f), limitV = std::max(area.halfV - m, 0.0f);
  ZVec3 d;
  ZVec3::Sub(d, in.point, area.top);
  ZVec3 q = area.top;
  ZVec3::AddScaledTo(q, area.u, std::clamp(ZVec3::Dot(d, area.u), -limitU, limitU));
  ZVec3::AddScaledTo(q, area.v, std::clamp(ZVec3::Dot(d, area.v), -limitV, limitV));
  out = MakeLocation(in.node[0], q.x, q.z);
  return true;
}

bool ZBoxNavigation::IsOnMesh(const ZVec3& position) { return FindArea(position) >= 0; }

// Returns the ground-plane distance that can be walked from the start; the direction's y is
// ignored. A missing or out-of-range start node counts as blocked, but a zero direction or length
// does not: nothing was asked for, so nothing stopped it.
float ZBoxNavigation::TestWalk(const PF4::ZLocation& start, const ZVec3& direction, float length,
                               PF4::ZLocation* reached, bool& blocked) {
  blocked = false;
  if (!start.HasNode() || start.node[0] >= GetAreaCount()) {
    blocked = true;
    if (reached) *reached = start;
    return 0.0f;
  }
  ZVec2 dir{direction.x, direction.z};
  if (ZVec2::Normalize(dir) == 0.0f || !(length > 0.0f)) {
    if (reached) *reached = start;
    return 0.0f;
  }
  // The second component of dir holds z.
  const ZVec3 to{start.point.x + dir.x * length, start.point.y, start.point.z + dir.y * length};
  std::vector<Stretch> stretches;
  float fraction = WalkLine(start.point, start.node[0], to, stretches);
  if (stretches.empty()) {
    blocked = true;
    if (reached) *reached = start;
    return 0.0f;
  }
  // The wall test runs level with the start, from the start to where the areas end.
  if (m_pWorld) {
    const ZVec3 from{start.point.x, start.point.y + kClearance, start.point.z};
    const ZVec3 delta{(to.x - start.point.x) * fraction, 0.0f, (to.z - start.point.z) * fraction};
    for (int i = 0; i < m_pWorld->GetBoxCount(); ++i) {
      const ZBoxCollisionWorld::Box& box = m_pWorld->GetBox(i);
      if (box.record) continue;
      float f = 1.0f;
      int axis = 0, sign = 0;
      if (ZBoxCollisionWorld::SegmentHitsBox(box, from, delta, 1.0f, f, axis, sign)) fraction = std::min(fraction, f * fraction);
    }
  }
  const float distance = fraction * length;
  blocked = fraction < 1.0f;
  if (reached) {
    // Stretches are in order of their start, so the last one begun by the final fraction is the
    // one stood on: with starts 0, 0.4 and 0.7, a fraction of 0.5 gives the second.
    int area = stretches.front().area;
    for (const Stretch& s : stretches) {
      if (s.from <= fraction) area = s.area;
    }
    *reached = MakeLocation(area, start.point.x + dir.x * distance, start.point.z + dir.y * distance);
  }
  return distance;
}

// Fills `results` in the order the records were registered, not nearest first, and stops at
// `maximum`, which the array must have room for. Height is ignored, so records on other floors
// count too.
int ZBoxNavigation::CollectRecordsNear(const PF4::ZRecord& own, PF4::ZRecord** results, int maximum, float radius) {
  int found = 0;
  for (PF4::ZRecord* record : m_Records) {
    if (found >= maximum) break;
    if (record == &own) continue;
    if (ZVec3::DistanceXZ(record->position, own.position) <= radius) results[found++] = record;
  }
  return found;
}

}  // namespace vq
