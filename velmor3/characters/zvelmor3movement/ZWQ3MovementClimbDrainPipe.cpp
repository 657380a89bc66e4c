/*
 * Fills in the drain pipe's part of the vertical line climb: its animations, its exit tests, the
 * mount from a roof and the sideways change to a ledge. Move tries the lean aside first and
 * otherwise runs the base class's step; SelectAnimation then turns the height gained between the
 * old and new position into a phase of the climb cycle. Both steer by m_eStatus, and m_bLedgeExit
 * carries the result of the top exit test over to the choice of dismount animation.
 */
#include "velmor3/characters/zvelmor3movement/ZWQ3MovementClimbDrainPipe.h"

#include <cmath>

#include "common/basic/ZLog.h"
#include "velmor3/background/guides/MovementGuideCandidates.h"
#include "velmor3/background/guides/ZWQ3VelmorMovementGuide.h"
#include "velmor3/characters/zvelmor3/ZVelmor3.h"

namespace vq {

namespace drainpipe {

constexpr float kSecondLimit = 45.0f;

// Brings a phase into the range from 0 up to but not including 1, also from below: -0.25 becomes
// 0.75. A tiny negative phase can round to exactly 1 after the subtraction, and the last line
// turns that into 0.
float Wrap(float phase) {
  phase -= std::floor(phase);
  return phase >= 1.0f ? 0.0f : phase;
}

}  // namespace drainpipe

ZWQ3MovementClimbDrainPipe::ZWQ3MovementClimbDrainPipe(ZVelmor3* player)
    : ZWQ3MovementClimbVerticalLine(player, kMovementId, eDrainPipe) {}

void ZWQ3MovementClimbDrainPipe::OnInit() { m_eType = eDrainPipe; }

void ZWQ3MovementClimbDrainPipe::ResolveAnimationIds() {
  ZVelmor3& player = GetVelmor();
  // The climb is kept as a ZMovementAnim rather than a bare header because SelectAnimation also
  // needs its displacement.
  m_ClimbEntry.Set(player, LookupAnimationId(kClimbAnimation));
  m_pToLedgeRight = player.GetAnimationByName(kToLedgeRightAnimation);
  m_pToLedgeLeft = player.GetAnimationByName(kToLedgeLeftAnimation);
  m_pToRoof = player.GetAnimationByName(kToRoofAnimation);
  m_pToLedge = player.GetAnimationByName(kToLedgeAnimation);
  m_pLean = player.GetAnimationByName(kLeanAnimation);
  m_pToFall = player.GetAnimationByName(kFallAnimation);
  m_pMount = player.GetAnimationByName(kMountAnimation);
  m_pRoofMount = player.GetAnimationByName(kRoofMountAnimation);
}

void ZWQ3MovementClimbDrainPipe::Enter() {
  GetVelmor().PutAwayBoth();
  m_bLedgeExit = false;
  if (m_eStatus == kMountFromAbove) {
    // SelectAnimation advances this phase through the roof mount, so it has to start from 0.
    m_fPhase = 0.0f;
    SetReferenceAnimation(m_pRoofMount, 0.0f);
  }
  ZWQ3MovementClimbVerticalLine::Enter();
}

void ZWQ3MovementClimbDrainPipe::Leave() {
  ZWQ3MovementClimbVerticalLine::Leave();
  m_bLedgeExit = false;
}

bool ZWQ3MovementClimbDrainPipe::IsGuideUsable(const ZWQ3VelmorMovementGuide& guide, const ZVec3& feet) const {
  return ZWQ3MovementClimbVerticalLine::IsGuideUsable(guide, feet) && guide.WorldToLocal(feet).z >= kBehindLimit;
}

bool ZWQ3MovementClimbDrainPipe::CanLeaveAtBottom(const ZWQ3VelmorMovementGuide& guide) {
  return (guide.m_nClearance & kFlagLeaveAtBottom) != 0;
}

// More than a query: it also sets m_bLedgeExit, which GetDismountAnimation reads. The flag is
// cleared first, so an exit onto the roof, which is tried before a ledge, plays the roof
// animation.
bool ZWQ3MovementClimbDrainPipe::CanLeaveAtTop(const ZWQ3VelmorMovementGuide& guide, const ZVec3& position) {
  m_bLedgeExit = false;
  if (guide.m_nClearance & kFlagRoofExit) return true;
  const MovementGuideCandidates* candidates = GetVelmor().GetGuideFinder();
  if (!candidates) return false;
  ZVec3 above = position;
  above.y += kTopLedgeRise;
  const ZWQ3VelmorMovementGuide* ledge =
      FindNearestMovementGuide(*candidates, above, eLedge, kTopLedgeReach, drainpipe::kSecondLimit, nullptr, nullptr);
  // A ledge can be near enough and still end before it reaches him, so the point above him must
  // also lie within its extents, with no margin.
  if (!ledge || !ledge->IsWithinExtents(ledge->WorldToLocal(above), 0.0f)) return false;
  m_bLedgeExit = true;
  return true;
}

bool ZWQ3MovementClimbDrainPipe::BeginTopMount(ZWQ3VelmorMovementGuide& guide, const ZMat3& rotation,
                                               const ZVec3& position) {
  if (!m_pRoofMount) {
    Log("Player: the roof mount animation is missing; he does not mount \"%s\" from above\n",
        guide.m_pBaseGeom->GetDisplayName());
    return false;
  }
  const ZVec3 forward = Forward(guide);
  m_vLinePoint = guide.m_vEndB;
  // The feet start above and in front of the line's upper end: with m_vEndB at height 400 the
  // point lies at 425, moved 15 against the guide's forward direction.
  m_vLinePoint.y += kRoofMountRise;
  ZVec3::AddScaledTo(m_vLinePoint, forward, -kRoofMountOut);
  ZMat3 facing = rotation;
  Facing(facing, ZVec3{-forward.x, -forward.y, -forward.z});
  ZMat3 newRotation;
  ZVec3 newPosition;
  // The transform returned here is dropped; SetForcedTransform below places him.
  SetActiveGuide(&guide, rotation, position, newRotation, newPosition);
  GetVelmor().PlayAnimationDefault(m_pRoofMount, kRoofMountPlayFlags);
  GetVelmor().SetForcedTransform(facing, ViewOf(m_vLinePoint));
  return true;
}

void ZWQ3MovementClimbDrainPipe::UpdateTopMount(const ZMat3& rotation, const ZVec3& position, ZMat3& newRotation,
                                                ZVec3& newPosition, ZVec3&) {
  // The roof mount is animated; the position is only pulled onto the line.
  newRotation = rotation;
  newPosition = position;
  const ZWQ3VelmorMovementGuide* guide = GetClimbGuide();
  if (!guide) return;
  // AlignToLine works on a copy of the rotation, so its turn is thrown away and newRotation stays
  // the incoming one.
  ZMat3 turned = rotation;
  AlignToLine(*guide, turned, newPosition);
}

bool ZWQ3MovementClimbDrainPipe::LeanAside(const ZMat3& rotation, const ZVec3& position, ZMat3& newRotation,
                                           ZVec3& newPosition) {
  const std::uint32_t flags = GetVelmor().GetStateFlags();
  const bool right = (flags & kStateLeanRight) != 0;
  // With both lean flags set, right wins.
  if (!right && !(flags & kStateLeanLeft)) return false;
  const MovementGuideCandidates* candidates = GetVelmor().GetGuideFinder();
  if (!candidates) return false;
  // Row 2 is his left.
  ZVec3 aside;
  ZVec3::AddScaled(aside, position, rotation.row2, right ? -kSideLedgeOffset : kSideLedgeOffset);
  ZWQ3VelmorMovementGuide* found = FindNearestMovementGuide(*candidates, aside, eAnyGuide, kSideLedgeReach,
                                                            drainpipe::kSecondLimit, nullptr, GetClimbGuide());
  if (!found) return false;
  // Another kind of guide beside him also ends the step. Move has already set the new transform to
  // the old one, so he stays where he is.
  if (found->GetKind() != eLedge) return true;
  const ZVec3 onLedge = found->ClampToGuide(FeetOf(aside), true);
  const Animation::Header* animation = right ? m_pToLedgeRight : m_pToLedgeLeft;
  // The pipe gives him up only when the ledge's animation has started; otherwise the status stays,
  // though the step still ends here.
  if (BeginGuideAnimation(found, animation, rotation, newRotation, ViewOf(onLedge), newPosition)) m_eStatus = kNotClimbing;
  return true;
}

std::uint32_t ZWQ3MovementClimbDrainPipe::Move(const ZMat3& rotation, const ZVec3& position, ZMat3& newRotation,
                                               ZVec3& newPosition, ZVec3& velocity) {
  // Copies, so that the results can be written first even if the caller passes the same objects
  // for input and output.
  const ZMat3 rotationIn = rotation;
  const ZVec3 positionIn = position;
  newRotation = rotationIn;
  newPosition = positionIn;
  velocity = ZVec3{0.0f, 0.0f, 0.0f};
  // The range test relies on the order of the status values: those from kHanging to kClimbingDown
  // may lean aside.
  if (GetClimbGuide() && m_eStatus >= kHanging && m_eStatus <= kClimbingDown &&
      LeanAside(rotationIn, positionIn, newRotation, newPosition))
    return 0;
  // Must be chosen before the base step, which runs without the climb entry while he leaves at the
  // top.
  m_pClimbEntry = m_eStatus == kLeaveAtTop ? nullptr : &m_ClimbEntry;
  const std::uint32_t hits = ZWQ3MovementClimbVerticalLine::Move(rotationIn, positionIn, newRotation, newPosition, velocity);
  // Climbing lasts for one step and falls back to hanging, so he stops at whatever height he has
  // reached unless the next step climbs again.
  if (m_eStatus == kClimbingUp || m_eStatus == kClimbingDown) m_eStatus = kHanging;
  return hits;
}

float ZWQ3MovementClimbDrainPipe::SelectAnimation(const Animation::Header*& animation, const ZMat3&,
                                                  const ZVec3& position, const ZMat3&, const ZVec3& newPosition,
                                                  std::uint32_t&) {
  animation = m_ClimbEntry.m_pAnimation;
  switch (m_eStatus) {
    case kMountFromBelow:
    case kLeaveAtBottom:
      return 0.0f;
    case kMountFromAbove:
      animation = m_pRoofMount;
      m_fPhase += PhaseStep(m_pRoofMount);
      if (m_fPhase >= 1.0f) {
        // The last frame is still shown through the returned 1, while the reset phase and the new
        // status take effect from the next call.
        m_fPhase = 0.0f;
        m_eStatus = kHanging;
        return 1.0f;
      }
      return m_fPhase;
    case kLeaveAtTop:
      animation = GetDismountAnimation();
      return m_fPhase;
    case kLeaningOut:
      animation = m_pLean;
      return m_fPhase;
    case kLettingGo:
      animation = m_pToFall;
      return m_fPhase;
    default:
      break;
  }
  const float stride = ZVec3::Length(m_ClimbEntry.m_vDisplacement);
  // The phase follows the height actually gained, so the hands keep pace with the pipe. With a
  // stride of 80, rising 20 adds 0.25; sinking 20 from phase 0.1 gives -0.15, wrapped to 0.85, and
  // the cycle runs backwards. Hanging still adds nothing, and a stride of 0 leaves the phase
  // alone.
  if (stride > 0.0f) m_fClimbPhase = drainpipe::Wrap(m_fClimbPhase + (newPosition.y - position.y) / stride);
  return m_fClimbPhase;
}

}  // namespace vq
