/*
 * Carries the player across a balcony gap along a guide, with one animation phase as the shared
 * clock. IsActive looks for a guide, checks the approach and stores the target rotation and the
 * near and far points. Each frame Move notes whether he pushes across, takes his transform from
 * the animation and switches the camera; SelectAnimation then runs the phase forward, or back if
 * he stops pushing before the take-off. Reaching either end releases the guide, and with it the
 * hold that keeps IsActive true. Leave takes back the cameras and settings.
 */
#include "velmor3/characters/zvelmor3movement/ZWQ3MovementJumpBalcony.h"

#include <algorithm>
#include <cmath>

#include "common/basic/ZLog.h"
#include "engine/geomsbase/services/ZCollisionBase.h"
#include "engine/geomsbase/services/ZCollisionHit.h"
#include "velmor3/background/guides/MovementGuideCandidates.h"
#include "velmor3/background/guides/ZWQ3VelmorMovementGuide.h"
#include "velmor3/camera/ZWQ3Camera.h"
#include "velmor3/characters/zvelmor3/ZVelmor3.h"
#include "velmor3/gui/ZOSD.h"
#include "velmor3/velmor3/ZWQ3GameData.h"

namespace vq {

namespace jumpbalcony {

constexpr float kEpsilon = 1.0f / 8192.0f;
constexpr float kFramesPerSecond = 25.0f;
constexpr float kTurnRate = 10.0f;

// Drops the height and normalizes the rest. False when hardly any horizontal length remains, as
// for (0, 5, 0), and out is then no usable direction.
bool FlatUnit(ZVec3& out, const ZVec3& v) {
  out = ZVec3{v.x, 0.0f, v.z};
  return ZVec3::Normalize(out) > kEpsilon;
}

}  // namespace jumpbalcony

ZWQ3MovementJumpBalcony::ZWQ3MovementJumpBalcony(ZVelmor3* player)
    : ZWQ3MovementBaseMove(player, kMovementId), ZWQ3MovementGuideTools(player) {
  ZMat3::SetIdentity(m_mTarget);
}

void ZWQ3MovementJumpBalcony::ResolveAnimationIds() {
  m_pJump = GetVelmor().GetAnimationByName(kJumpAnimation);
  m_fTakeOff = m_fCameraPoint = 0.0f;
  // The event's span in frames becomes a phase: 10 frames of a 41-frame animation give 0.25.
  // Without a usable animation both points stay at 0.
  if (m_pJump && m_pJump->m_nFrames > 1)
    m_fTakeOff = m_fCameraPoint = float(EventSpan15(m_pJump)) / float(m_pJump->m_nFrames - 1);
}

void ZWQ3MovementJumpBalcony::SetTraversal(bool on) {
  if (ZOSD* hud = CurrentHud()) hud->SetTraversalFlag(on);
}

// --- Activation

bool ZWQ3MovementJumpBalcony::IsActive(const ZMat3&, const ZVec3& position, const ZVec3&) {
  // An active guide of this kind skips all the tests below, so a jump under way is not broken off
  // by conditions meant for its start.
  ZWQ3VelmorMovementGuide* active = GetActiveGuide();
  if (active && active->GetKind() == eJumpBalcony) {
    // A jump loaded from a save goes on with its guide.
    if (m_rGuide == 0) m_rGuide = GetRefFromGeom(active);
    return true;
  }
  ZVelmor3& player = GetVelmor();
  if (!player.CanStartGuideMovement()) return false;
  const ZVec3& velocity = player.GetVelocity();
  const bool moving = ZVec3::Length(velocity) > jumpbalcony::kEpsilon;
  // While running he must really be moving. Standing still otherwise is accepted and keeps the
  // last speed noted.
  if (player.IsRunning()) {
    m_vVelmorLastSpeed = velocity;
    if (!moving) return false;
  } else if (moving) {
    m_vVelmorLastSpeed = velocity;
  }
  if (player.IsReloading() || player.IsBusyWithAction()) return false;
  const MovementGuideCandidates* candidates = player.GetGuideFinder();
  if (!candidates) return false;
  ZVec3 point;
  ZWQ3VelmorMovementGuide* guide =
      FindNearestMovementGuide(*candidates, position, eJumpBalcony, kReach, kSearchAngle, &point, nullptr);
  if (!guide || !ApproachTest(point, kApproachCos, false)) return false;
  if (!m_pJump) {
    Log("Player: the balcony jump's animation \"%s\" is not in his animation set; the jump does not start\n",
        kJumpAnimation);
    return false;
  }
  const float span = float(EventSpan15(m_pJump));
  // For 41 frames the span must be 1 to 40, which puts the take-off phase above 0 and at most at
  // 1. The negated form also refuses NaN.
  if (!(span >= 1.0f && span <= float(m_pJump->m_nFrames - 1))) {
    Log("Player: a balcony jump taking off after %g frames of an animation of %d frames does not start\n",
        double(span), int(m_pJump->m_nFrames));
    return false;
  }
  ZMat3 identity, unusedRotation;
  ZMat3::SetIdentity(identity);
  ZVec3 unusedPosition;
  // From here on the guide is active and the next call answers true at once, so every refusal has
  // to come before this line.
  SetActiveGuide(guide, identity, position, unusedRotation, unusedPosition);
  m_rGuide = GetRefFromGeom(guide);

  // The end points lie on the guide's axis: the one on his side is the near one.
  const bool plusSide = guide->WorldToLocal(position).z > 0.0f;
  // Points from his side to the other: standing at positive local z, he crosses toward negative z.
  const ZVec3 across = guide->LocalDirToWorld(ZVec3{0.0f, 0.0f, plusSide ? -1.0f : 1.0f});
  ZVec3 back;
  ZVec3::NegateTo(back, across);  // his forward is his local -z
  ZMat3::SetFromDirection(m_mTarget, &back, nullptr);
  ZMat3::Orthonormalize(m_mTarget);
  const ZVec3 rise = guide->LocalDirToWorld(ZVec3{0.0f, kPointRise, 0.0f});
  ZVec3::Add(m_vNear, plusSide ? guide->m_vEndA : guide->m_vEndB, rise);
  ZVec3::Add(m_vFar, plusSide ? guide->m_vEndB : guide->m_vEndA, rise);
  return true;
}

// --- Entering and leaving

void ZWQ3MovementJumpBalcony::Enter() {
  ZVelmor3& player = GetVelmor();
  SetReferenceAnimation(m_pJump, 0.0f);
  SetPhase(0.0f);
  m_nCameraStep = 0;
  m_bMovingForward = false;
  m_bFirstPersonAtStart = false;
  // The flag is set only if the push succeeded, so that Leave does not pop a mode that was not
  // pushed.
  if (player.m_pCamera && player.m_pCamera->GetCurrentMode() == WQ3CAM_FIRSTPERSON)
    m_bFirstPersonAtStart = player.m_pCamera->PushCameraMode(WQ3CAM_FOLLOW) != WQ3CAM_NONE;
  player.SetBoidWeight(kBoidWeight);
  player.PauseDualWield();
  SetTraversal(true);
}

bool ZWQ3MovementJumpBalcony::Reset(bool) {
  GetVelmor().UnpauseDualWield();
  return true;
}

void ZWQ3MovementJumpBalcony::Leave() {
  ZVelmor3& player = GetVelmor();
  if (ZWQ3Camera* camera = player.m_pCamera) {
    // Popped in reverse order: the positional camera lies on top of the follow mode pushed in
    // Enter. Step 2 merely moves that camera, so one pop covers both steps.
    if (m_nCameraStep > 0) camera->PopCameraMode(0);
    if (m_bFirstPersonAtStart) camera->PopCameraMode(0);
  }
  m_nCameraStep = 0;
  m_bFirstPersonAtStart = false;
  SetTraversal(false);
  player.SetBoidWeight(1.0f);
  // The jump lets its own guide go; another climb may have made its own active meanwhile.
  ZWQ3VelmorMovementGuide* active = GetActiveGuide();
  if (active && GetRefFromGeom(active) == m_rGuide) ReleaseActiveGuide();
  m_rGuide = 0;
}

// --- Step

bool ZWQ3MovementJumpBalcony::PushesAcross() const {
  ZVelmor3& player = GetVelmor();
  if (!player.IsMovementFree()) return false;
  ZVec3 wanted, desired, across, way;
  player.GetDesiredDirection(wanted);
  ZVec3::Sub(way, m_vFar, m_vNear);
  // No input gives no direction and counts as not pushing.
  if (!jumpbalcony::FlatUnit(desired, wanted) || !jumpbalcony::FlatUnit(across, way)) return false;
  // Both vectors are flat and of unit length, so the dot product is the cosine of the angle
  // between them.
  return ZVec3::Dot(desired, across) >= kAcrossCos;
}

ZVec3 ZWQ3MovementJumpBalcony::ClearCameraPoint(const ZVec3& point) const {
  ZMat3 rotation;
  ZVec3 from;
  GetVelmor().GetViewTransform(rotation, from);
  ZVec3 delta;
  ZVec3::Sub(delta, point, from);
  ZCollisionHit hit{};
  if (!GetCollisionWorld().LineTest(0, from, delta, 1, -1, 1, kLastCameraClass, hit)) return point;
  const float length = ZVec3::Length(delta);
  if (!(length > jumpbalcony::kEpsilon)) return point;
  // A hit halfway along a 200-unit line leaves 100 less the pull-back; the clamp keeps the point
  // from falling behind the view position.
  const float reach = std::max(hit.fraction * length - kCameraPullBack, 0.0f);
  ZVec3 out = from;
  ZVec3::AddScaledTo(out, delta, reach / length);
  return out;
}

std::uint32_t ZWQ3MovementJumpBalcony::Move(const ZMat3& rotation, const ZVec3& position, ZMat3& newRotation,
                                            ZVec3& newPosition, ZVec3& velocity) {
  SetTraversal(true);
  if (!GetActiveGuide() || !m_pJump) {
    newRotation = rotation;
    newPosition = position;
    velocity = ZVec3{0.0f, 0.0f, 0.0f};
    return 0;
  }
  // Also read by SelectAnimation, which decides from it whether the phase runs forward or back.
  m_bMovingForward = PushesAcross();
  const float phase = GetPhase();
  ZVec3 displacement;
  FollowReferenceAnimation(m_pJump, float(m_pJump->m_nFrames - 1) * phase, rotation, position, newRotation,
                           newPosition, displacement, 0);
  // Up to the take-off he is turned to face across while he pushes; after it the rotation comes
  // from the animation alone.
  if (phase <= m_fTakeOff && m_bMovingForward) {
    const ZMat3 from = newRotation;
    // Closes a share of the remaining turn: 0.04 seconds gives 0.4, and from 0.1 seconds on he
    // faces the target at once.
    ZMat3::Interpolate(newRotation, from, m_mTarget, std::min(GetFrameTime() * jumpbalcony::kTurnRate, 1.0f));
    ZMat3::Orthonormalize(newRotation);
  }
  ZWQ3Camera* camera = GetVelmor().m_pCamera;
  // The step does not go back when the phase does, so the camera is pushed once a jump. A frame
  // long enough to pass both points runs both blocks in order.
  if (m_nCameraStep == 0 && phase >= m_fCameraPoint) {
    m_nCameraStep = 1;
    if (camera) {
      camera->PushPositionalCamera(ClearCameraPoint(m_vFar),
                                   ZVec3{0.0f, GetVelmor().GetHeightOffset(), 0.0f});
      camera->SetPositionalLookAtGeom(&GetVelmor());
    }
  }
  if (m_nCameraStep == 1 && phase >= kHalfWay) {
    m_nCameraStep = 2;
    if (camera) camera->SetPositionalPos(ClearCameraPoint(m_vNear));
  }
  velocity = displacement;
  return 0;
}

float ZWQ3MovementJumpBalcony::SelectAnimation(const Animation::Header*& animation, const ZMat3&,
                                               const ZVec3&, const ZMat3&, const ZVec3&,
                                               std::uint32_t& flags) {
  flags = 0;
  animation = m_pJump;
  if (!m_pJump || m_pJump->m_nFrames < 2) return 0.0f;
  float phase = GetPhase();
  const float step = GetFrameTime() * jumpbalcony::kFramesPerSecond / float(m_pJump->m_nFrames - 1);
  // Past the take-off the jump completes whatever the input.
  if (m_bMovingForward || phase > m_fTakeOff)
    phase += step;
  else
    phase -= step;
  // At phase 0 without a push the first step back already goes below 0 and ends the jump.
  if (phase < 0.0f || phase >= 1.0f) {
    phase = std::clamp(phase, 0.0f, 1.0f);
    if (GetActiveGuide()) ReleaseActiveGuide();
  }
  SetPhase(phase);
  return phase;
}

}  // namespace vq
