/*
 * Picks the animation for a vault and works out where the vault takes the player. Choose turns the
 * guide's height above the feet into an animation, then fills in the facing, target point and
 * frame count for the climb; a false return means no vault. The enter and leave hooks switch the
 * camera's soft follow on and off as a pair.
 */
#include "velmor3/characters/zvelmor3movement/ZWQ3MovementPassObstacle.h"

#include <cmath>

#include "velmor3/camera/ZWQ3Camera.h"
#include "velmor3/characters/zvelmor3/ZVelmor3.h"

namespace vq {

namespace passobstacle {

constexpr float kEpsilon = 1.0f / 8192.0f;

float FlatDistance(const ZVec3& a, const ZVec3& b) { return std::hypot(b.x - a.x, b.z - a.z); }

// The flat unit direction of `v`; false without a horizontal part.
bool FlatUnit(ZVec3& out, const ZVec3& v) {
  out = ZVec3{v.x, 0.0f, v.z};
  return ZVec3::Normalize(out) > kEpsilon;
}

}  // namespace passobstacle

// The order must match enum Anim, since Choose indexes this list and the resolved animations with
// the same value.
const char* const ZWQ3MovementPassObstacle::kAnimations[kAnimCount] = {
    "/Climb/PassObstacle_100_Left_Run", "/Climb/PassObstacle_100_Left_Walk",
    "/Climb/PassObstacle_100_Right_Run", "/Climb/PassObstacle_100_Right_Walk",
    "/Climb/PassObstacle_50_Left_Run"};

bool ZWQ3MovementPassObstacle::Choose(ZWQ3VelmorMovementGuide& guide, const ZVec3& point, const ZVec3& feet,
                                      const ZVec3& desired) {
  const float height = guide.GetFrameOrigin().y - feet.y;
  if (height < kMinHeight || height > kMaxHeight) return false;
  int chosen = -1;
  if (height < kHighHeight) {
    chosen = k50LeftRun;
  } else if (height < kMaxHeight) {
    const ZVec3 local = guide.WorldToLocal(feet);
    // Local x -30 with z 40 gives left; -30 with -40 gives right.
    const bool left = (local.x < 0.0f) != (local.z < 0.0f);
    const bool run = GetVelmor().IsRunning();
    chosen = left ? (run ? k100LeftRun : k100LeftWalk) : (run ? k100RightRun : k100RightWalk);
  }
  if (chosen >= 0) {
    m_pChosen = m_apAnimations[chosen];
    if (!CheckResolved(m_pChosen, kAnimations[chosen])) return false;
  } else if (!m_pChosen) {
    return false;
  }
  ZVec3 toPoint, way;
  ZVec3::Sub(toPoint, point, feet);
  if (!FacingRotation(m_mTarget, toPoint) || !passobstacle::FlatUnit(way, desired)) return false;
  ZVec3 target = feet;
  // The distance is measured to the point but laid along the desired direction, so the target can
  // land beside the point.
  ZVec3::AddScaledTo(target, way, passobstacle::FlatDistance(feet, point));
  target = guide.ClampToBox(target);
  // Clamping may alter the height, so the feet's own height is put back.
  target.y = feet.y;
  m_vTarget = target;
  float frames = float(EventSpan15(m_pChosen));
  if (frames < 1.0f) {
    const bool run = m_pChosen == m_apAnimations[k100LeftRun] || m_pChosen == m_apAnimations[k100RightRun] ||
                     m_pChosen == m_apAnimations[k50LeftRun];
    frames = run ? kRunFrames : kWalkFrames;
  }
  m_fFrameCount = frames;
  return CheckFrameSpan(m_fFrameCount);
}

void ZWQ3MovementPassObstacle::OnEnterClimb() {
  if (ZWQ3Camera* camera = GetVelmor().m_pCamera) camera->SetConsoleSoftFollow(true);
}

void ZWQ3MovementPassObstacle::OnLeaveClimb() {
  if (ZWQ3Camera* camera = GetVelmor().m_pCamera) camera->SetConsoleSoftFollow(false);
}

}  // namespace vq
