/*
 * Runs a climb over a movement guide from the first test to the release of the guide. IsActive
 * does more than answer: it makes the guide active and has Choose fill in the animation, target
 * and frame count, which Enter then uses without choosing again. Move follows the root motion, and
 * the play id ties the state to its animation: once that ends, reported by OnAnimationEnded or
 * found by IsActive, the status is idle. Leave restores the boid weight and gives up the guide,
 * while Reset resumes dual wielding.
 */
#include "velmor3/characters/zvelmor3movement/ZWQ3MovementGuideClimb.h"

#include <cmath>

#include "common/basic/ZLog.h"
#include "engine/geomsextend/animation/controller/ActiveAnimation.h"
#include "engine/geomsextend/animation/controller/ZLnkAnimController.h"
#include "velmor3/background/guides/MovementGuideCandidates.h"
#include "velmor3/characters/zvelmor3/ZVelmor3.h"

namespace vq {

namespace guideclimb {

// About 0.00012: a horizontal speed or direction no longer than this counts as none.
constexpr float kEpsilon = 1.0f / 8192.0f;

}  // namespace guideclimb

ZWQ3MovementGuideClimb::ZWQ3MovementGuideClimb(ZVelmor3* player, int movementId)
    : ZWQ3MovementBaseMove(player, movementId), ZWQ3MovementGuideTools(player) {
  ZMat3::SetIdentity(m_mTarget);
}

void ZWQ3MovementGuideClimb::ResolveAnimationIds() {
  const int count = GetAnimationCount();
  // Runs over all five slots, so that those past the climb's own count are set to null.
  for (int i = 0; i < kMaxAnimations; ++i)
    m_apAnimations[i] = i < count ? GetVelmor().GetAnimationByName(GetAnimationName(i)) : nullptr;
}

const Animation::Header* ZWQ3MovementGuideClimb::GetResolvedAnimation(int index) const {
  return index >= 0 && index < kMaxAnimations ? m_apAnimations[index] : nullptr;
}

const char* ZWQ3MovementGuideClimb::GetChosenAnimationName() const {
  if (!m_pChosen) return "";
  for (int i = 0; i < GetAnimationCount(); ++i)
    if (m_apAnimations[i] == m_pChosen) return GetAnimationName(i);
  return "";
}

ZVec3 ZWQ3MovementGuideClimb::GetFeet() const {
  ZMat3 rotation;
  ZVec3 feet;
  GetVelmor().m_pBaseGeom->GetWorldTransform(rotation, feet);
  return feet;
}

bool ZWQ3MovementGuideClimb::FacingRotation(ZMat3& out, const ZVec3& facing) {
  ZVec3 flat{facing.x, 0.0f, facing.z};
  // Written as a negated comparison so that a NaN length is refused too.
  if (!(ZVec3::Normalize(flat) > guideclimb::kEpsilon)) return false;
  ZVec3 back;
  ZVec3::NegateTo(back, flat);  // his forward is his local -z
  ZMat3::SetFromDirection(out, &back, nullptr);
  ZMat3::Orthonormalize(out);
  return true;
}

bool ZWQ3MovementGuideClimb::CheckResolved(const Animation::Header* animation, const char* name) {
  if (animation) return true;
  Log("Player: the climb's animation \"%s\" is not in his animation set; the climb does not start\n", name);
  return false;
}

bool ZWQ3MovementGuideClimb::CheckFrameSpan(float frames) const {
  const float last = m_pChosen ? float(m_pChosen->m_nFrames - 1) : 0.0f;
  // For 30 frames the last is 29, so 1 to 29 pass; with no animation chosen the last is 0 and no
  // value can pass.
  if (frames >= 1.0f && frames <= last) return true;
  Log("Player: a climb bent over %g frames of \"%s\", an animation of %d frames, does not start\n",
      double(frames), GetChosenAnimationName(), m_pChosen ? int(m_pChosen->m_nFrames) : 0);
  return false;
}

// --- Activation

bool ZWQ3MovementGuideClimb::IsActive(const ZMat3&, const ZVec3& position, const ZVec3&) {
  ZVelmor3& player = GetVelmor();
  // While the climb runs, none of the start conditions below is asked again.
  if (m_eStatus != kIdle) {
    // The end of the animation may not have been reported (a stop, a load): the channel decides.
    if (!player.IsActiveAnimationId(m_iPlayId)) m_eStatus = kIdle;
    return m_eStatus != kIdle;
  }
  if (!player.CanStartGuideMovement()) return false;
  // A look at his speed, not a record of it: the states of the movement table are asked in
  // turns that a loaded game need not repeat, and a saved record would differ with them.
  const ZVec3 speed = player.GetVelocity();
  if (!(std::hypot(speed.x, speed.z) > guideclimb::kEpsilon)) return false;
  if (player.IsReloading() || player.IsBusyWithAction()) return false;
  const MovementGuideCandidates* candidates = player.GetGuideFinder();
  if (!candidates) return false;
  ZVec3 point;
  ZWQ3VelmorMovementGuide* guide = FindNearestMovementGuide(*candidates, position, GetGuideKind(), GetReach(),
                                                            kSearchAngle, &point, nullptr);
  if (!guide || !ApproachTest(point, kApproachCos, false)) return false;
  // Only the activation of the guide matters here; the transform handed back is not used.
  ZMat3 rotation, unusedRotation;
  ZMat3::SetIdentity(rotation);
  ZVec3 unusedPosition;
  SetActiveGuide(guide, rotation, position, unusedRotation, unusedPosition);
  m_rGuide = GetRefFromGeom(guide);
  ZVec3 desired;
  player.GetDesiredDirection(desired);
  // The guide is already active at this point, so a refusal has to release it, or it would stay
  // active without a climb.
  if (!Choose(*guide, point, GetFeet(), desired)) {
    ReleaseActiveGuide();
    return false;
  }
  return true;
}

// --- Entering and leaving

void ZWQ3MovementGuideClimb::Enter() {
  ZVelmor3& player = GetVelmor();
  // Cleared first, so that each early return below leaves the state idle and without a play id.
  m_eStatus = kIdle;
  m_iPlayId = 0;
  if (!GetActiveGuide()) {
    Log("Player: a climb without its movement guide does not start\n");
    return;
  }
  if (!m_pChosen) {
    Log("Player: a climb without its animation does not start\n");
    ReleaseActiveGuide();
    return;
  }
  player.EndDrag(nullptr);
  Animation::ActiveAnimation* channel = player.PlayAnimationDefault(m_pChosen, kClimbPlayFlags);
  if (!channel) {
    Log("Player: the climb's animation \"%s\" cannot be played; the climb does not start\n",
        GetChosenAnimationName());
    ReleaseActiveGuide();
    return;
  }
  m_iPlayId = channel->m_iPlayId;
  player.AdvanceRootMotion(m_mTarget, m_vTarget, m_fFrameCount);
  m_eStatus = kRunning;
  player.SetBoidWeight(kBoidWeight);
  player.PauseDualWield();
  OnEnterClimb();
}

bool ZWQ3MovementGuideClimb::Reset(bool) {
  // Ignores the force argument and never refuses; the status stays as it is until Leave.
  GetVelmor().UnpauseDualWield();
  return true;
}

void ZWQ3MovementGuideClimb::Leave() {
  m_eStatus = kIdle;
  GetVelmor().SetBoidWeight(1.0f);
  // The climb lets its own guide go; another climb may have made its own active meanwhile.
  ZWQ3VelmorMovementGuide* active = GetActiveGuide();
  if (active && GetRefFromGeom(active) == m_rGuide) ReleaseActiveGuide();
  m_rGuide = 0;
  OnLeaveClimb();
}

std::uint32_t ZWQ3MovementGuideClimb::Move(const ZMat3& rotation, const ZVec3& position, ZMat3& newRotation,
                                           ZVec3& newPosition, ZVec3& velocity) {
  ApplyRootMotion(rotation, position, newRotation, newPosition);
  // The displacement of this step, not divided by its duration.
  ZVec3::Sub(velocity, newPosition, position);
  return 0;
}

void ZWQ3MovementGuideClimb::OnAnimationEnded(int channel) {
  ZVelmor3& player = GetVelmor();
  if (channel < 0 || channel >= ZLnkAnimController::kChannels || !player.GetController()) return;
  // Compared by play id, so that another playing of the same animation does not end the climb; 0
  // means that no climb animation was started and must not match a channel.
  if (m_iPlayId != 0 && player.GetChannel(channel)->m_iPlayId == m_iPlayId) m_eStatus = kIdle;
}

}  // namespace vq
