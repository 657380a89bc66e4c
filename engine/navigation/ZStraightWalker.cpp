/*
 * Moves a position in straight lines towards up to two targets and reports direction, distance and
 * path state to whoever drives it. SetTarget fills slot 0 with the current target and slot 1 with
 * the next. Move consumes travel along them, shifts slot 1 into slot 0 at a corner and raises
 * m_bPassedTarget, which GetPathState reports as kPathAdvance until slot 0 is set again or the
 * targets are cleared. The state and the targets are saved by two separate functions, each with
 * its own fallback after a bad read.
 */
#include "engine/navigation/ZStraightWalker.h"

#include <algorithm>
#include <cmath>

#include "common/basic/ZAssert.h"
#include "engine/serializerlib/ISerializerStream.h"
#include "engine/serializerlib/ZSerializeHelpers.h"

namespace vq {

namespace {

// The result is a ground direction, so its y member holds the world z. Callers test the squared
// length for zero to detect points that lie directly above each other or coincide.
ZVec2 FlatDirection(const ZVec3& from, const ZVec3& to) {
  ZVec2 d{to.x - from.x, to.z - from.z};
  ZVec2::Normalize(d);
  return d;
}

bool BoidFinite(float v) { return std::isfinite(v); }

bool SerializeBoidVec3(ISerializerStream& stream, const char* name, ZVec3& v) {
  return SerializeKeyedFloats(stream, name, &v.x, 3) && ZVec3::IsFinite(v);
}

bool SerializeBoidVec2(ISerializerStream& stream, const char* name, ZVec2& v) {
  return SerializeKeyedFloats(stream, name, &v.x, 2) && BoidFinite(v.x) && BoidFinite(v.y);
}

bool SerializeBoidFloat(ISerializerStream& stream, const char* name, float& v) {
  return SerializeKeyedFloat(stream, name, v) && BoidFinite(v);
}

}  // namespace

// Links the record back to this walker, but an owner already entered in the record stays.
ZStraightWalker::ZStraightWalker(std::int32_t id, PF4::ZRecord* record, ZBaseGeom* owner)
    : m_nId(id), m_pRecord(record), m_pOwner(owner) {
  if (m_pRecord) {
    m_pRecord->walker = this;
    if (!m_pRecord->owner) m_pRecord->owner = owner;
  }
}

void ZStraightWalker::Place(const ZVec3& position, const ZVec3& facing) {
  m_vPosition = position;
  m_vLegStart = position;
  ZVec2 f{facing.x, facing.z};
  // A facing that is zero or points straight up or down has no ground direction, so the old one is
  // kept.
  if (ZVec2::Normalize(f) > 0.0f) m_vFacing = f;
  ClearTargets();
  Stop();
  m_fPauseMovementAtDistance = -1.0f;
}

void ZStraightWalker::Stop() {
  m_fSpeed = 0.0f;
  m_ActualSpeed = 0.0f;
}

void ZStraightWalker::SetTarget(int index, const ZVec3& position, const ZVec3& following, float remaining, bool isLast) {
  VQ_ASSERT(index == 0 || index == 1);
  Target& t = m_Targets[index];
  t.position = position;
  t.following = following;
  t.remaining = std::max(remaining, 0.0f);
  t.isLast = isLast;
  t.set = true;
  // Only slot 0 starts a new leg, at the present position, and answers a pending hand-over.
  // Filling slot 1 leaves the current leg alone.
  if (index == 0) {
    m_vLegStart = m_vPosition;
    m_bPassedTarget = false;
  }
}

void ZStraightWalker::ClearTargets() {
  m_Targets[0].set = false;
  m_Targets[1].set = false;
  m_fRemainingAfterSegment = 0.0f;
  m_bPassedTarget = false;
}

float ZStraightWalker::GetDistanceToTarget() const {
  return m_Targets[0].set ? ZVec3::Distance(m_vPosition, m_Targets[0].position) : 0.0f;
}

float ZStraightWalker::GetSegmentDistance() const {
  return m_Targets[0].set ? GetDistanceToTarget() + m_Targets[0].remaining : 0.0f;
}

// The three distances build on each other: with 3 to the target, 7 from there to the segment's end
// and 20 after it, they are 3, 10 and 30. Without a target each is 0.
float ZStraightWalker::GetRemainingDistance() const {
  return m_Targets[0].set ? GetSegmentDistance() + m_fRemainingAfterSegment : 0.0f;
}

int ZStraightWalker::GetPathState() const {
  if (!m_Targets[0].set) return kPathNeedsRoute;
  // A passed target is tested first, because by then slot 0 already holds the next one and the
  // distance below would describe that.
  if (m_bPassedTarget) return kPathAdvance;
  if (GetDistanceToTarget() < kArriveDistance) return m_Targets[0].isLast ? kPathSegmentEnd : kPathAdvance;
  return kPathFollowing;
}

void ZStraightWalker::Move(float travel, float frameTime) {
  const ZVec3 start = m_vPosition;
  float moved = 0.0f;
  const bool moving = (m_eState == kModeFollowing || m_eState == kModeMovedByBody) && m_Targets[0].set &&
                      BoidFinite(travel) && travel > 0.0f;
  if (moving) {
    float left = travel;
    // A stop point caps the travel, so at distance 0 the loop is skipped and the actual speed
    // becomes 0.
    if (HasStopPoint()) left = std::min(left, m_fPauseMovementAtDistance);
    // At most one hand-over: the walker knows two targets.
    for (int step = 0; step < 2 && left > 0.0f; ++step) {
      Target& t = m_Targets[0];
      ZVec3 delta;
      ZVec3::Sub(delta, t.position, m_vPosition);
      const float d = ZVec3::Length(delta);
      // With travel 4, a target 3 away and the next one 5 beyond it, the first round uses 3 and
      // the second goes 1/5 of the way. Equality counts as arrival, and since left is above 0, d
      // cannot be 0 in the division.
      if (d > left) {
        ZVec3::AddScaled(m_vPosition, m_vPosition, delta, left / d);
        moved += left;
        break;
      }
      m_vPosition = t.position;
      moved += d;
      left -= d;
      // With nowhere further to go the walker stays on the target, and the unused travel is
      // dropped.
      if (t.isLast || !m_Targets[1].set) break;
      m_vLegStart = t.position;
      m_Targets[0] = m_Targets[1];
      m_Targets[1].set = false;
      m_bPassedTarget = true;
    }
    // The stop distance shrinks by the way really covered, and the clamp keeps rounding from
    // making it negative.
    if (HasStopPoint()) m_fPauseMovementAtDistance = std::max(0.0f, m_fPauseMovementAtDistance - moved);
  }
  // Speed comes from the distance covered, not from the travel asked for, so a walker held up at
  // its last target reports less.
  m_ActualSpeed = frameTime > 0.0f ? moved / frameTime : 0.0f;
  if (moved > 0.0f) {
    const ZVec2 d = FlatDirection(start, m_vPosition);
    // A purely vertical move has no ground direction and leaves facing and last move unchanged.
    if (ZVec2::LengthSq(d) > 0.0f) {
      m_vLastMove = d;
      m_vFacing = d;
    }
  }
}

void ZStraightWalker::GetMovement(Movement& out) const {
  out.currentSpeed = m_ActualSpeed;
  out.endDirection = m_vEndDirection;
  if (!m_Targets[0].set) {
    out.wantedDirection = ZVec2{0.0f, 0.0f};
    out.pathDirection = ZVec2{0.0f, 0.0f};
    out.distanceToEnd = 0.0f;
    out.endSpeed = m_fEndSpeed;
    return;
  }
  out.wantedDirection = FlatDirection(m_vPosition, m_Targets[0].position);
  out.pathDirection = FlatDirection(m_vLegStart, m_Targets[0].position);
  // When the leg has no horizontal extent, the direction from the present position stands in for
  // it.
  if (ZVec2::LengthSq(out.pathDirection) == 0.0f) out.pathDirection = out.wantedDirection;
  const float segment = GetSegmentDistance();
  // A stop point inside the segment acts as its end: with 10 left and a stop at 4, the result is
  // distance 4 and end speed 0.
  if (HasStopPoint() && m_fPauseMovementAtDistance < segment) {
    out.distanceToEnd = m_fPauseMovementAtDistance;
    out.endSpeed = 0.0f;
  } else {
    out.distanceToEnd = segment;
    out.endSpeed = m_fEndSpeed;
  }
}

ZVec2 ZStraightWalker::GetHeading() const {
  if (!m_Targets[0].set) return m_vFacing;
  const Target& t = m_Targets[0];
  const float d = GetDistanceToTarget();
  ZVec3 ahead = t.position;
  // Close to a target that is not the last, the aim point slides past it by the missing part of
  // the look-ahead, so the heading turns before the corner. The part is limited to len, which
  // keeps the aim from going beyond the following point.
  if (d < kHeadingLookAhead && !t.isLast) {
    ZVec3 next;
    ZVec3::Sub(next, t.following, t.position);
    const float len = ZVec3::Length(next);
    if (len > 0.0f) ZVec3::AddScaled(ahead, t.position, next, std::min(len, kHeadingLookAhead - d) / len);
  }
  const ZVec2 h = FlatDirection(m_vPosition, ahead);
  return ZVec2::LengthSq(h) > 0.0f ? h : m_vFacing;
}

bool ZStraightWalker::SerializeState(ISerializerStream& stream) {
  bool ok = SerializeBoidFloat(stream, "m_Weight", m_Weight);
  ok = SerializeKeyedInt(stream, "m_eState", m_eState) && ok;
  ok = SerializeBoidFloat(stream, "m_fSpeed", m_fSpeed) && ok;
  ok = SerializeBoidFloat(stream, "m_ActualSpeed", m_ActualSpeed) && ok;
  ok = SerializeBoidFloat(stream, "m_fMaxSpeed", m_fMaxSpeed) && ok;
  ok = SerializeBoidFloat(stream, "m_fEndSpeed", m_fEndSpeed) && ok;
  ok = SerializeBoidVec2(stream, "m_EndDirection", m_vEndDirection) && ok;
  ok = SerializeBoidFloat(stream, "m_fPauseMovementAtDistance", m_fPauseMovementAtDistance) && ok;
  ok = SerializeKeyedUInt(stream, "m_Mask", m_Mask) && ok;
  ok = SerializeKeyedUInt(stream, "m_PathEndsInObstacle", m_PathEndsInObstacle) && ok;
  if (stream.IsWriting()) return ok;
  // Besides values outside the range, mode 3 within it is refused.
  const bool modeOk = m_eState >= kModeFollowing && m_eState <= kModePlayerSetup && m_eState != 3;
  if (ok && modeOk && !stream.HasError() && m_ActualSpeed >= 0.0f && m_fEndSpeed >= 0.0f) return true;
  // A failed read leaves the walker inactive, standing and without targets or stop point, so no
  // half-read state can move it.
  m_eState = kModeInactive;
  m_fEndSpeed = 0.0f;
  m_fPauseMovementAtDistance = -1.0f;
  Stop();
  ClearTargets();
  return false;
}

bool ZStraightWalker::SerializeTargets(ISerializerStream& stream) {
  bool ok = SerializeBoidVec3(stream, "m_vPosition", m_vPosition);
  ok = SerializeBoidVec3(stream, "m_vLegStart", m_vLegStart) && ok;
  ok = SerializeBoidVec2(stream, "m_vFacing", m_vFacing) && ok;
  ok = SerializeBoidVec2(stream, "m_vLastMove", m_vLastMove) && ok;
  for (Target& t : m_Targets) {
    ok = SerializeKeyedBool(stream, "m_bTarget", t.set) && ok;
    ok = SerializeBoidVec3(stream, "m_vTarget", t.position) && ok;
    ok = SerializeBoidVec3(stream, "m_vFollowing", t.following) && ok;
    ok = SerializeBoidFloat(stream, "m_fRemaining", t.remaining) && ok;
    ok = SerializeKeyedBool(stream, "m_bLast", t.isLast) && ok;
  }
  ok = SerializeBoidFloat(stream, "m_fRemainingAfterSegment", m_fRemainingAfterSegment) && ok;
  ok = SerializeKeyedBool(stream, "m_bPassedTarget", m_bPassedTarget) && ok;
  if (stream.IsWriting()) return ok;
  // Slot 1 may be filled only together with slot 0, because Move and the distance functions look
  // at slot 0 first.
  const bool valuesOk = m_Targets[0].remaining >= 0.0f && m_Targets[1].remaining >= 0.0f &&
                        m_fRemainingAfterSegment >= 0.0f && (m_Targets[0].set || !m_Targets[1].set);
  if (ok && valuesOk && !stream.HasError()) return true;
  // A finite position survives a failed read, and only an unusable one goes back to the origin.
  // The targets are dropped either way, so GetPathState then answers kPathNeedsRoute.
  if (!BoidFinite(m_vPosition.x) || !BoidFinite(m_vPosition.y) || !BoidFinite(m_vPosition.z)) {
    m_vPosition = ZVec3{0.0f, 0.0f, 0.0f};
  }
  ClearTargets();
  return false;
}

}  // namespace vq
