/*
 * Moves the player up and down a vertical guide, a ladder or drain pipe, for derived movements
 * that supply the animations, distances and the mount from above. IsActive chooses the end to
 * mount at and makes the guide active; from then on an active guide of the right kind is what
 * keeps the movement wanted. Move works as a state machine on m_eStatus: it reads the input, hands
 * mounting, leaving and letting go to their update methods, and otherwise steps along the line and
 * aligns him. m_fPhase is shared by the leaving, leaning and falling animations, so each starts it
 * at 0. EndClimb finishes by dropping the guide, while Reset and Leave undo what Enter set.
 */
#include "velmor3/characters/zvelmor3movement/ZWQ3MovementClimbVerticalLine.h"

#include <algorithm>
#include <cmath>

#include "common/basic/ZLog.h"
#include "engine/geomsextend/player/ZMovementAnim.h"
#include "engine/serializerlib/ISerializerStream.h"
#include "engine/serializerlib/ZSerializeHelpers.h"
#include "velmor3/background/guides/MovementGuideCandidates.h"
#include "velmor3/background/guides/ZWQ3VelmorMovementGuide.h"
#include "velmor3/camera/ZWQ3Camera.h"
#include "velmor3/characters/zvelmor3/ZVelmor3.h"

namespace vq {

namespace verticalline {

constexpr float kFramesPerSecond = 25.0f;
// A flat direction no longer than this is ignored by Facing.
constexpr float kEpsilon = 1.0f / 8192.0f;
// The climb entry's speed (units per tick) times this is its step per animation frame.
constexpr float kTicksPerFrame = 2.4f;

}  // namespace verticalline

using namespace verticalline;

// The guide kind is fixed for the object's life: it picks the guides he may climb, and a saved
// climb of another kind is refused.
ZWQ3MovementClimbVerticalLine::ZWQ3MovementClimbVerticalLine(ZVelmor3* player, int movementId,
                                                             std::int32_t guideKind)
    : ZWQ3MovementBaseMove(player, movementId), ZWQ3MovementGuideTools(player), m_eType(guideKind) {}

// --- Small helpers

ZWQ3VelmorMovementGuide* ZWQ3MovementClimbVerticalLine::GetClimbGuide() const {
  ZWQ3VelmorMovementGuide* guide = GetActiveGuide();
  // Null also when another kind of guide is active, so a single call tells whether he still has
  // his line.
  return guide && guide->GetKind() == m_eType ? guide : nullptr;
}

// Guide coordinates are worked out for the feet, while Move gets and returns the view position.
// This and ViewOf convert between them and must be used in pairs.
ZVec3 ZWQ3MovementClimbVerticalLine::FeetOf(const ZVec3& position) const {
  ZVec3 feet = position;
  SubHeadHeight(feet);
  return feet;
}

ZVec3 ZWQ3MovementClimbVerticalLine::ViewOf(const ZVec3& feet) const {
  ZVec3 view = feet;
  AddHeadHeight(view);
  return view;
}

ZVec3 ZWQ3MovementClimbVerticalLine::Forward(const ZWQ3VelmorMovementGuide& guide) {
  // AlignToLine holds him at the stand-off distance along local z, so with a positive stand-off -z
  // points from him to the line.
  return guide.LocalDirToWorld(ZVec3{0.0f, 0.0f, -1.0f});
}

ZVec3 ZWQ3MovementClimbVerticalLine::ClimbDirection(const ZWQ3VelmorMovementGuide& guide) {
  return guide.LocalDirToWorld(ZVec3{0.0f, 1.0f, 0.0f});
}

void ZWQ3MovementClimbVerticalLine::Facing(ZMat3& rotation, const ZVec3& direction) {
  // Characters face along -row 0.
  ZVec3 row0{-direction.x, 0.0f, -direction.z};
  // A vertical direction has no flat part, so the rotation is left as it was.
  if (!(ZVec3::Length(row0) > kEpsilon)) return;
  ZVec3::Normalize(row0);
  ZMat3::SetFromDirection(rotation, &row0, nullptr);
}

bool ZWQ3MovementClimbVerticalLine::IsPushingUp() const {
  const std::uint32_t flags = GetVelmor().GetStateFlags();
  // Backward movement sets the move flag too, so both flags are needed to tell up from down.
  return (flags & kStateMove) != 0 && (flags & kStateBackward) == 0;
}

float ZWQ3MovementClimbVerticalLine::PhaseStep(const Animation::Header* animation) const {
  // An animation of 26 frames has 25 intervals, so a frame time of 0.04 gives 0.04. A missing or
  // single-frame animation gives 1, which completes the phase at once and avoids a division by
  // zero.
  const int last = animation ? int(animation->m_nFrames) - 1 : 0;
  return last > 0 ? GetFrameTime() * kFramesPerSecond / float(last) : 1.0f;
}

void ZWQ3MovementClimbVerticalLine::LogOnce(const char* what) {
  // A failing dismount is tried again in each frame he pushes up at the top; the flag, cleared at
  // the next mount, keeps that from filling the log.
  if (m_bLogged) return;
  m_bLogged = true;
  Log("Player: %s (movement %d)\n", what, GetMovementId());
}

// Without the guide GetClimbGuide returns null, so IsActive no longer keeps the movement wanted.
void ZWQ3MovementClimbVerticalLine::EndClimb() {
  m_eStatus = kNotClimbing;
  ReleaseActiveGuide();
}

void ZWQ3MovementClimbVerticalLine::AlignToLine(const ZWQ3VelmorMovementGuide& guide, ZMat3& rotation,
                                                ZVec3& position) const {
  const float dt = GetFrameTime();
  // The turn toward the guide's forward direction, limited per frame of 1/25 s.
  const ZVec3 forward = Forward(guide);
  ZVec3 facing{-rotation.row0.x, 0.0f, -rotation.row0.z};
  ZVec3 want{forward.x, 0.0f, forward.z};
  if (ZVec3::Normalize(facing) > 0.0f && ZVec3::Normalize(want) > 0.0f) {
    // Rounding can take the product just past 1, where acos gives NaN.
    const float c = std::clamp(ZVec3::Dot(facing, want), -1.0f, 1.0f);
    const float side = facing.z * want.x - facing.x * want.z;
    // A frame time of 0.04 allows exactly one kTurnPerFrame. A smaller remaining angle is taken
    // whole, so he does not swing past the direction.
    float angle = std::min(std::acos(c), dt * kFramesPerSecond * kTurnPerFrame);
    if (side < 0.0f) angle = -angle;
    const float ca = std::cos(angle), sa = std::sin(angle);
    Facing(rotation, ZVec3{facing.x * ca + facing.z * sa, 0.0f, -facing.x * sa + facing.z * ca});
  } else if (ZVec3::Length(want) > 0.0f) {
    // His own facing has no flat part to turn from, so he takes the wanted one at once.
    Facing(rotation, want);
  }
  // The pull onto the line: across to its middle and out to the stand-off distance.
  const float share = std::min(1.0f, dt * kPullRate);
  ZVec3 local = guide.WorldToLocal(FeetOf(position));
  // The two values are distances to either side of the origin: 20 and 30 put the middle at local x
  // 5. Local y is not touched, so aligning does not change his height on the line.
  const float middle = (guide.m_fExtents[2] - guide.m_fExtents[0]) * 0.5f;
  local.x += (middle - local.x) * share;
  local.z += (guide.GetStandOffDistance() - local.z) * share;
  position = ViewOf(guide.LocalToWorld(local));
}

// --- Activation

bool ZWQ3MovementClimbVerticalLine::IsGuideUsable(const ZWQ3VelmorMovementGuide& guide, const ZVec3& feet) const {
  // With this flag he may come from any height; without it feet too far above the top end rule the
  // guide out.
  if (guide.m_nClearance & kFlagMountFromAbove) return true;
  return feet.y < guide.m_vEndB.y + kUsableAboveTop;
}

bool ZWQ3MovementClimbVerticalLine::IsGuideGone() {
  // Nothing is lost if he was not climbing or still has his guide. True is returned only when a
  // running climb has no active guide left.
  if (m_eStatus == kNotClimbing || GetClimbGuide()) return false;
  if (GetActiveGuide()) {
    // Another climb has made its guide active: this one is over, that guide stays.
    m_eStatus = kNotClimbing;
    return false;
  }
  Log("Player: the guide he climbs has gone; the climb ends\n");
  EndClimb();
  return true;
}

bool ZWQ3MovementClimbVerticalLine::IsActive(const ZMat3& rotation, const ZVec3& position, const ZVec3&) {
  // No input or distance is tested while he has his guide; the climb ends when Move or another
  // climb takes it away.
  if (GetClimbGuide()) return true;
  IsGuideGone();
  ZVelmor3& player = GetVelmor();
  // 1.
  if (!(player.CanStartGuideMovement() || player.IsInScopeView()) || player.IsReloading()) return false;
  // 2.
  const MovementGuideCandidates* candidates = player.GetGuideFinder();
  if (!candidates) return false;
  // All kinds are searched and another kind is refused afterwards, so a nearer guide of a
  // different kind keeps him off this one.
  ZWQ3VelmorMovementGuide* guide = FindNearestMovementGuide(*candidates, position, eAnyGuide, GetGuideReach(),
                                                            GetGuideSecondLimit(), nullptr, nullptr);
  const ZVec3 feet = FeetOf(position);
  if (!guide || guide->GetKind() != m_eType || !IsGuideUsable(*guide, feet)) return false;
  // 3.
  const float height = guide->WorldToLocal(feet).y;
  // The nearer end decides: with ends at 0 and 300, feet at 100 mount from below and feet at 200
  // from above. Exactly 150 counts as above.
  const bool fromBelow = std::fabs(height - guide->m_fExtents[1]) < std::fabs(height - guide->m_fExtents[3]);
  float cosLimit = kApproachCos;
  if (fromBelow) {
    // The scope view let through in the first test is good only for a mount from above.
    if (player.IsInScopeView() || player.IsBusyWithAction()) return false;
  } else if (m_eType == eDrainPipe) {
    if (!(guide->m_nClearance & kFlagMountFromAbove)) return false;
    // A cosine of 0 is 90 degrees, wider than the usual approach limit.
    cosLimit = 0.0f;
  }
  // 4.
  const ZVec3& end = fromBelow ? guide->m_vEndA : guide->m_vEndB;
  if (!ApproachTest(end, cosLimit, !fromBelow)) return false;
  // 5.
  m_bLogged = false;
  m_fMountPhase = 0.0f;
  // Set before the mount begins, because BeginBottomMount raises this point by the mount's height
  // offset. A refused mount may leave it raised, but the next attempt sets it anew.
  m_vLinePoint = end;
  m_eStatus = fromBelow ? kMountFromBelow : kMountFromAbove;
  const bool begun = fromBelow ? BeginBottomMount(*guide, rotation, position) : BeginTopMount(*guide, rotation, position);
  if (!begun) {
    m_eStatus = kNotClimbing;
    return false;
  }
  // Taken after the mount has begun, so it runs from the raised line point to where his feet were.
  ZVec3::Sub(m_vExitVector, feet, m_vLinePoint);
  return true;
}

// Only makes the guide active; the way onto the line is left to UpdateTopMount, and the transform
// returned here is not used.
bool ZWQ3MovementClimbVerticalLine::BeginTopMount(ZWQ3VelmorMovementGuide& guide, const ZMat3& rotation,
                                                  const ZVec3& position) {
  ZMat3 newRotation;
  ZVec3 newPosition;
  SetActiveGuide(&guide, rotation, position, newRotation, newPosition);
  return true;
}

bool ZWQ3MovementClimbVerticalLine::BeginBottomMount(ZWQ3VelmorMovementGuide& guide, const ZMat3& rotation,
                                                     const ZVec3& position) {
  const Animation::Header* mount = GetMountAnimation();
  if (!mount) {
    Log("Player: the climb's mount animation is missing; he does not mount \"%s\"\n",
        guide.m_pBaseGeom->GetDisplayName());
    return false;
  }
  ZMat3 facing = rotation;
  Facing(facing, Forward(guide));
  m_vLinePoint.y += GetMountHeightOffset();
  // A span of 0 stands for no marked range, and then the whole animation is used up to its last
  // frame.
  const int span = EventSpan15(mount);
  const float end = span == 0 ? float(mount->m_nFrames - 1) : float(span);
  ZMat3 newRotation;
  ZVec3 newPosition;
  // The range is checked against the animation's frames (a span beyond it is refused).
  if (!BeginGuideAnimationRange(&guide, mount, facing, newRotation, position, newPosition, 0.0f, end)) return false;
  // Puts him on the raised line point, facing the line, which is why Move has nothing left to do
  // for this mount but change the status.
  GetVelmor().SetForcedTransform(facing, ViewOf(m_vLinePoint));
  return true;
}

// --- Entering and leaving

void ZWQ3MovementClimbVerticalLine::Enter() {
  ZVelmor3& player = GetVelmor();
  // This bit is also what tells Reset that a loaded climb, for which Enter has not run, has
  // something to undo.
  player.ChangeStateFlags(kStateClimbing, 0);
  player.PushMovementBlock();
  player.m_bGuided = true;
  m_bHeld = true;
  if (player.m_pCamera) {
    // Both results are remembered, so that only what was really pushed is popped later.
    m_bCameraPushed = player.m_pCamera->PushCameraMode(kClimbCameraMode) != 0;
    m_bOffsetScalePushed = player.m_pCamera->PushConsoleOffsetScale(0.0f);
  }
  if (player.GetDraggedBody() != 0) player.StopDragging();
  m_fClimbPhase = 0.0f;
  m_fPhase = 0.0f;
  player.SetBoidWeight(kClimbBoidWeight);
  // A mount chosen by IsActive keeps its status; only an entry without one starts out hanging.
  if (m_eStatus == kNotClimbing) m_eStatus = kHanging;
}

bool ZWQ3MovementClimbVerticalLine::Reset(bool) {
  // Left in the middle of a climb (a higher state took over, or the player was reset): the
  // guide goes too, or the state would take him back onto it from anywhere.
  if (m_eStatus != kNotClimbing && GetClimbGuide()) ReleaseActiveGuide();
  m_eStatus = kNotClimbing;
  ZVelmor3& player = GetVelmor();
  // What entering set is undone once (a loaded climb, never entered here, has the bit).
  if (!m_bHeld && !(player.GetStateFlags() & kStateClimbing)) return true;
  m_bHeld = false;
  player.ChangeStateFlags(0, kStateClimbing);
  player.PopMovementBlock();
  player.m_bGuided = false;
  // The offset scale goes back here, whereas the camera mode and the boid weight wait for Leave.
  if (m_bOffsetScalePushed && player.m_pCamera) player.m_pCamera->PopConsoleOffsetScale();
  m_bOffsetScalePushed = false;
  player.m_bDualWieldPaused = 0;
  return true;
}

void ZWQ3MovementClimbVerticalLine::Leave() {
  ZVelmor3& player = GetVelmor();
  if (m_bCameraPushed && player.m_pCamera) player.m_pCamera->PopCameraMode(kClimbCameraMode);
  m_bCameraPushed = false;
  player.SetBoidWeight(1.0f);
}

// --- The step

void ZWQ3MovementClimbVerticalLine::GetMovementInput(const ZMat3&, const ZVec3&, ZVec3& step, ZVec3& turn) {
  // The step is a distance per animation frame, which Move scales by the frame time. It stays zero
  // unless he is climbing up or down.
  step = ZVec3{0.0f, 0.0f, 0.0f};
  turn = ZVec3{0.0f, 0.0f, 0.0f};
  const ZWQ3VelmorMovementGuide* guide = GetClimbGuide();
  if (!guide || (m_eStatus != kClimbingUp && m_eStatus != kClimbingDown)) return;
  // A speed of 1 gives 2.4 units per animation frame; without a climb entry it is 1 unit.
  const float length = m_pClimbEntry ? m_pClimbEntry->m_fSpeed * kTicksPerFrame : 1.0f;
  ZVec3::ScaleTo(step, ClimbDirection(*guide), m_eStatus == kClimbingUp ? length : -length);
}

std::uint32_t ZWQ3MovementClimbVerticalLine::Move(const ZMat3& rotation, const ZVec3& position, ZMat3& newRotation,
                                                  ZVec3& newPosition, ZVec3& velocity) {
  velocity = ZVec3{0.0f, 0.0f, 0.0f};
  // Copies: the new transform may be the old one's own storage.
  const ZMat3 rotationIn = rotation;
  const ZVec3 positionIn = position;
  newRotation = rotationIn;
  newPosition = positionIn;
  // 1.
  ZWQ3VelmorMovementGuide* guide = GetClimbGuide();
  if (!guide) {
    IsGuideGone();
    return 0;
  }
  // 2.
  ZVelmor3& player = GetVelmor();
  const std::uint32_t flags = player.GetStateFlags();
  // Leaning out starts only from hanging, and pushing up takes precedence over crouching.
  if ((player.m_nStanceFlags & kStanceCrouch) && !IsPushingUp() && m_eStatus == kHanging) {
    m_eStatus = kLeaningOut;
    SetReferenceAnimation(GetLeanAnimation(), 0.0f);
    m_fPhase = 0.0f;
  } else if (m_eStatus >= kHanging && m_eStatus <= kClimbingDown && (flags & kStateMove)) {
    m_eStatus = (flags & kStateBackward) ? kClimbingDown : kClimbingUp;
  }
  // 3.
  switch (m_eStatus) {
    // This status lasts a single step: the forced transform has already placed him.
    case kMountFromBelow:
      m_eStatus = kHanging;
      return 0;
    case kMountFromAbove:
      UpdateTopMount(rotationIn, positionIn, newRotation, newPosition, velocity);
      return 0;
    case kLeaveAtTop:
      UpdateDismount(rotationIn, positionIn, newRotation, newPosition, velocity);
      return 0;
    case kLeaningOut:
    case kLettingGo:
      UpdateLetGo(rotationIn, positionIn, newRotation, newPosition, velocity);
      return 0;
    case kLeaveAtBottom:
      return 0;
    default:
      break;
  }
  // 4.
  ZVec3 step, turn;
  GetMovementInput(rotationIn, positionIn, step, turn);
  ZVec3 moved;
  ZVec3::AddScaled(moved, positionIn, step, GetFrameTime() * kFramesPerSecond);
  // The ends are tested with the place he would reach, not the one he is at.
  ZVec3 local = guide->WorldToLocal(FeetOf(moved));
  // With the bottom at 0, feet that would come to 0.8 already count as arrived, and the height is
  // set to the end itself.
  if (m_eStatus == kClimbingDown && local.y < guide->m_fExtents[1] + 1.0f) {
    local.y = guide->m_fExtents[1];
    local.z = kBottomExitOut;
    newPosition = ViewOf(guide->LocalToWorld(local));
    // If he cannot leave, he stays at the bottom end and the alignment below draws him back from
    // the exit distance.
    if (CanLeaveAtBottom(*guide)) {
      m_fDismountThreshold = 1.0f;
      EndClimb();
      return 0;
    }
  } else if (m_eStatus == kClimbingUp && local.y > guide->m_fExtents[3] - GetTopExitDistance()) {
    // He is held where he was, so a refused leave does not let him climb past the top.
    newPosition = positionIn;
    if (CanLeaveAtTop(*guide, positionIn) && BeginDismount(*guide)) {
      // The first step of the leave is made in this same frame, not the next.
      UpdateDismount(rotationIn, positionIn, newRotation, newPosition, velocity);
      return 0;
    }
  } else {
    newPosition = moved;
  }
  // 5.
  if (m_eStatus >= kHanging && m_eStatus <= kClimbingDown) AlignToLine(*guide, newRotation, newPosition);
  return 0;
}

bool ZWQ3MovementClimbVerticalLine::BeginDismount(const ZWQ3VelmorMovementGuide& guide) {
  const Animation::Header* dismount = GetDismountAnimation();
  if (!dismount) {
    LogOnce("the climb's dismount animation is missing; he stays on the line");
    return false;
  }
  const int last = int(dismount->m_nFrames) - 1;
  const int span = EventSpan15(dismount);
  // Checked before the status changes, so a refusal leaves him on the line. It also keeps the
  // division below from having a zero divisor.
  if (last <= 0 || span < 0 || span > last) {
    LogOnce("the dismount animation's reversible frames do not fit the animation; he stays on the line");
    return false;
  }
  m_eStatus = kLeaveAtTop;
  ComputeExitPoints(guide, true);
  m_fPhase = 0.0f;
  // The share of the leave that can still be taken back: a span of 12 in 31 frames gives 12 / 30 =
  // 0.4.
  m_fDismountThreshold = float(span) / float(last);
  SetReferenceAnimation(dismount, 0.0f);
  return true;
}

void ZWQ3MovementClimbVerticalLine::ComputeExitPoints(const ZWQ3VelmorMovementGuide& guide, bool top) {
  const float standOff = guide.GetStandOffDistance();
  const ZVec3 forward = Forward(guide);
  if (top) {
    // With a stand-off of 20 the top point lies 20 beyond the end along the forward direction, and
    // the exit vector points 50 back from there.
    ZVec3::AddScaled(m_vLinePoint, guide.m_vEndB, forward, standOff);
    ZVec3::ScaleTo(m_vExitVector, forward, -2.5f * standOff);
  } else {
    ZVec3::AddScaled(m_vLinePoint, guide.m_vEndA, forward, -standOff);
    ZVec3::ScaleTo(m_vExitVector, forward, 1.5f * standOff);
  }
}

void ZWQ3MovementClimbVerticalLine::FollowAnimationAtPhase(const Animation::Header* animation, const ZMat3& rotation,
                                                           const ZVec3& position, ZMat3& newRotation,
                                                           ZVec3& newPosition) {
  // Without an animation he keeps his transform, so callers need no test of their own.
  if (!animation) {
    newRotation = rotation;
    newPosition = position;
    return;
  }
  ZVec3 displacement;
  // The phase is turned into a frame: 0.5 of a 31-frame animation is frame 15.
  FollowReferenceAnimation(animation, float(animation->m_nFrames - 1) * m_fPhase, rotation, position, newRotation,
                           newPosition, displacement, 0);
}

void ZWQ3MovementClimbVerticalLine::UpdateDismount(const ZMat3& rotation, const ZVec3& position, ZMat3& newRotation,
                                                   ZVec3& newPosition, ZVec3&) {
  newRotation = rotation;
  newPosition = position;
  const Animation::Header* dismount = GetDismountAnimation();
  const float c = PhaseStep(dismount);
  // With a threshold of 0.4, letting go of up at 0.3 runs the leave backward, while from 0.4 on it
  // finishes by itself. Running back at phase 0 returns him to hanging at once.
  if (m_fPhase >= m_fDismountThreshold || IsPushingUp())
    m_fPhase += c;
  else
    m_fPhase -= c;
  if (m_fPhase >= 1.0f) {
    m_fPhase = 0.0f;
    // Ends the climb without following the animation any further, so the transform of the step
    // before stands.
    EndClimb();
    return;
  }
  if (m_fPhase <= 0.0f) {
    m_fPhase = 0.0f;
    m_eStatus = kHanging;
    return;
  }
  FollowAnimationAtPhase(dismount, rotation, position, newRotation, newPosition);
}

void ZWQ3MovementClimbVerticalLine::UpdateLetGo(const ZMat3& rotation, const ZVec3& position, ZMat3& newRotation,
                                                ZVec3& newPosition, ZVec3&) {
  newRotation = rotation;
  newPosition = position;
  if (m_eStatus == kLeaningOut) {
    const Animation::Header* lean = GetLeanAnimation();
    if (!lean) {
      LogOnce("the climb's lean animation is missing; he stays on the line");
      m_eStatus = kHanging;
      return;
    }
    const float c = PhaseStep(lean);
    const bool held = (GetVelmor().m_nStanceFlags & kStanceCrouch) != 0;
    // Before the commit phase he can still change his mind by releasing crouch, and the lean runs
    // back; after it the lean goes on without input.
    m_fPhase += (held || m_fPhase >= kLeanCommitPhase) ? c : -c;
    if (m_fPhase >= kLetGoPhase) {
      m_eStatus = kLettingGo;
      // The fall uses the same phase, so it has to start again from 0.
      m_fPhase = 0.0f;
      SetReferenceAnimation(GetFallAnimation(), 0.0f);
      return;
    }
    if (m_fPhase <= 0.0f) {
      m_fPhase = 0.0f;
      m_eStatus = kHanging;
      return;
    }
    FollowAnimationAtPhase(lean, rotation, position, newRotation, newPosition);
    return;
  }
  const Animation::Header* fall = GetFallAnimation();
  m_fPhase += PhaseStep(fall);
  // A missing fall animation does not hold him: the climb ends at once.
  if (!fall || m_fPhase >= 1.0f) {
    m_fPhase = 0.0f;
    EndClimb();
    return;
  }
  FollowAnimationAtPhase(fall, rotation, position, newRotation, newPosition);
}

// Holds him in place and leaves the status alone. A derived climb that can be mounted from above
// has to override this and move the status on, or he would stay in the mount.
void ZWQ3MovementClimbVerticalLine::UpdateTopMount(const ZMat3& rotation, const ZVec3& position, ZMat3& newRotation,
                                                   ZVec3& newPosition, ZVec3&) {
  newRotation = rotation;
  newPosition = position;
}

// --- Saved state

void ZWQ3MovementClimbVerticalLine::Serialize(ISerializerStream* stream) {
  if (!stream) return;
  ISerializerStream& s = *stream;
  // Only channel 1 carries the climb's own values; on others just the base movement and the guide
  // data are handled.
  const bool full = s.Channel() == 1;
  std::int32_t type = m_eType, status = m_eStatus;
  bool ok = true;
  if (full) {
    // Kind and status come ahead of the base movement's data and the rest after it; saving and
    // loading share this code, so the order stays the same for both.
    ok = SerializeKeyedInt(s, "m_eType", type) && ok;
    ok = SerializeKeyedInt(s, "m_eStatus", status) && ok;
  }
  ZMovementBaseMove::Serialize(stream);
  // Loaded into copies, so a refused load leaves the members as they were.
  ZVec3 line = m_vLinePoint, exit = m_vExitVector;
  float mount = m_fMountPhase, climb = m_fClimbPhase, threshold = m_fDismountThreshold;
  if (full) {
    ok = SerializeKeyedFloats(s, "m_vLinePoint", &line.x, 3) && ok;
    ok = SerializeKeyedFloats(s, "m_vExitVector", &exit.x, 3) && ok;
    ok = SerializeKeyedFloat(s, "m_fMountPhase", mount) && ok;
    ok = SerializeKeyedFloat(s, "m_fClimbPhase", climb) && ok;
    ok = SerializeKeyedFloat(s, "m_fDismountThreshold", threshold) && ok;
  }
  if (s.IsWriting()) {
    ZWQ3MovementGuideTools::Save(stream);
    return;
  }
  ZWQ3MovementGuideTools::Load(stream);
  if (!full || m_bLoadRefused) return;
  // The climb phase must stay below 1 because it belongs to a repeating cycle, while the mount
  // phase and the threshold may reach 1.
  const bool valid = ok && !s.HasError() && type == m_eType && status >= kNotClimbing && status <= kLettingGo &&
                     ZVec3::IsFinite(line) && ZVec3::IsFinite(exit) && std::isfinite(mount) && mount >= 0.0f &&
                     mount <= 1.0f && std::isfinite(climb) && climb >= 0.0f && climb < 1.0f &&
                     std::isfinite(threshold) && threshold >= 0.0f && threshold <= 1.0f;
  if (!valid) {
    Log("Save game: the player's climb on a %s is damaged; the load fails",
        m_eType == eLadder ? "ladder" : "drain pipe");
    m_pPlayer->RefuseMovementLoad();
    m_bLoadRefused = true;
    return;
  }
  m_eStatus = status;
  m_vLinePoint = line;
  m_vExitVector = exit;
  m_fMountPhase = mount;
  m_fClimbPhase = climb;
  m_fDismountThreshold = threshold;
}

}  // namespace vq
