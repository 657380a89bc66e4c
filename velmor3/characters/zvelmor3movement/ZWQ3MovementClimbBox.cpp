/*
 * Decides whether a box can be climbed from where he stands and, if so, fills in the animation,
 * end rotation, end position and frame count that the guide climb base holds. Members are written
 * along the way, so a false result can leave some of them changed.
 */
#include "velmor3/characters/zvelmor3movement/ZWQ3MovementClimbBox.h"

#include <cmath>

#include "common/basic/ZLog.h"
#include "velmor3/characters/zvelmor3/ZVelmor3.h"

namespace vq {

namespace climbboxstate {

constexpr float kEpsilon = 1.0f / 8192.0f;

float FlatDistance(const ZVec3& a, const ZVec3& b) { return std::hypot(b.x - a.x, b.z - a.z); }

// The flat unit direction of `v`; false without a horizontal part.
bool FlatUnit(ZVec3& out, const ZVec3& v) {
  out = ZVec3{v.x, 0.0f, v.z};
  return ZVec3::Normalize(out) > kEpsilon;
}

}  // namespace climbboxstate

bool ZWQ3MovementClimbBox::Choose(ZWQ3VelmorMovementGuide& guide, const ZVec3& point, const ZVec3& feet,
                                  const ZVec3& desired) {
  const float top = guide.GetFrameOrigin().y;
  const float height = top - feet.y;
  if (height < kMinHeight || height > kMaxHeight) return false;
  if (height < kMaxHeight) m_pChosen = m_apAnimations[0];
  if (!CheckResolved(m_pChosen, kTableOn)) return false;
  ZVec3 way;
  if (!climbboxstate::FlatUnit(way, desired) || !FacingRotation(m_mTarget, way)) return false;
  ZVec3 target = feet;
  // With the nearest point 40 away this aims 65 ahead along the desired direction.
  ZVec3::AddScaledTo(target, way, climbboxstate::FlatDistance(feet, point) + kBeyond);
  target = guide.ClampToBox(target);
  // Set after the clamp, so the box's top decides the height whatever the clamp returned.
  target.y = top;
  m_vTarget = target;
  m_fFrameCount = float(EventSpan15(m_pChosen));
  return CheckFrameSpan(m_fFrameCount);
}

}  // namespace vq
