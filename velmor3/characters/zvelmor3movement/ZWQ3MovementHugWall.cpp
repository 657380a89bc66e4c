/*
 * Moves the player along a ledge guide as a state machine held in m_eStatus. Move does the work of
 * a frame: it reads the input through GetMovementInput, then either advances a one-shot phase
 * (lean, drop, step-off, corner) or shuffles him in the guide's local space, calling PastEnd when
 * he pushes beyond an end. SelectAnimation picks the animation from the status and relies on the
 * entry and distance Move stored. Shuffle and one-shot phases share m_fPhase, so it returns to 0
 * when one gives way to the other. The active guide can change in the middle of a step.
 */
#include "velmor3/characters/zvelmor3movement/ZWQ3MovementHugWall.h"

#include <algorithm>
#include <cmath>

#include "common/basic/ZLog.h"
#include "engine/geomsbase/services/ZCollisionBase.h"
#include "engine/geomsbase/services/ZCollisionHit.h"
#include "engine/geomsextend/player/ZMovementFlags.h"
#include "engine/serializerlib/ISerializerStream.h"
#include "engine/serializerlib/ZSerializeHelpers.h"
#include "velmor3/background/guides/MovementGuideCandidates.h"
#include "velmor3/background/guides/ZWQ3VelmorMovementGuide.h"
#include "velmor3/camera/ZWQ3Camera.h"
#include "velmor3/characters/zvelmor3/ZVelmor3.h"
#include "velmor3/characters/zvelmor3movement/ZWQ3MovementClimbWall.h"

namespace vq {

namespace hugwall {

// Speeds and turns here are per frame at this rate, so frame time * 25 is the number of frames
// passed: 0.04 gives 1 and 0.02 gives 0.5.
constexpr float kFramesPerSecond = 25.0f;
constexpr float kTicksPerFrame = 2.4f;
constexpr float kEpsilon = 1.0f / 8192.0f;
constexpr std::uint32_t kUp = 0x1;
constexpr std::uint32_t kBackward = 0x4;
constexpr std::uint32_t kLeftInput = 0x8;
constexpr std::uint32_t kRightInput = 0x10;
constexpr std::uint32_t kGroundClasses = 0x3F;  // the categories of the ground one stands on
constexpr std::uint32_t kSegmentFlags = 0x200002;

// The Status enum has no value 2, so a save that holds it is refused.
bool IsStatus(std::int32_t s) { return s == 0 || s == 1 || (s >= 3 && s <= 9); }

}  // namespace hugwall

ZWQ3MovementHugWall::ZWQ3MovementHugWall(ZVelmor3* player)
    : ZWQ3MovementBaseMove(player, kMovementId), ZWQ3MovementGuideTools(player) {}

void ZWQ3MovementHugWall::ResolveAnimationIds() {
  ZVelmor3& player = GetVelmor();
  for (int i = 0; i < kEntryCount; ++i) {
    GetEntry(i).Set(player, LookupAnimationId(kEntryNames[i]));
    m_apEntries[i] = GetEntry(i).m_pAnimation;
    // The null entry stays in place after the log line. FrameStep answers 1 for it and
    // FollowAtPhase leaves the transform unchanged.
    if (!m_apEntries[i]) Log("Player: the ledge walk has no animation \"%s\"\n", kEntryNames[i]);
  }
  m_pToPipeRight = player.GetAnimationByName(kToPipeRightAnimation);
  m_pToPipeLeft = player.GetAnimationByName(kToPipeLeftAnimation);
  m_pLedgeUp = player.GetAnimationByName(kLedgeUpAnimation);
  for (const char* name : {kToPipeRightAnimation, kToPipeLeftAnimation, kLedgeUpAnimation})
    if (!player.GetAnimationByName(name)) Log("Player: the ledge walk has no animation \"%s\"\n", name);
}

float ZWQ3MovementHugWall::FrameStep(const Animation::Header* animation) const {
  if (!animation || animation->m_nFrames < 2) return 1.0f;
  return GetFrameTime() * hugwall::kFramesPerSecond / float(animation->m_nFrames - 1);
}

// --- Starting

bool ZWQ3MovementHugWall::IsActive(const ZMat3&, const ZVec3& position, const ZVec3&) {
  // An active ledge answers before any other test, which also keeps a climb begun by
  // StartFromFence going. Status and guide stay as they are.
  if (ZWQ3VelmorMovementGuide* active = GetActiveGuide(); active && active->GetKind() == eLedge) return true;
  ZVelmor3& player = GetVelmor();
  if ((player.GetStateFlags() & movement::kOnGuide) || !player.CanStartGuideMovement()) return false;
  const MovementGuideCandidates* candidates = player.GetGuideFinder();
  if (!candidates) return false;
  ZVec3 feet = position;
  SubHeadHeight(feet);
  ZVec3 point;
  ZWQ3VelmorMovementGuide* guide =
      FindNearestMovementGuide(*candidates, feet, eAnyGuide, kStartReach, kSearchAngle, &point, nullptr);
  // The search takes guides of any kind, so a nearer fence or pipe prevents the start even when a
  // ledge is within reach.
  if (!guide || guide->GetKind() != eLedge) return false;
  if (!ApproachTest(point, kApproachCos, false)) return false;
  m_eStatus = kOnLedge;
  ZMat3 rotation;
  ZVec3 at;
  // The resulting transform goes into locals that are dropped. He is not snapped to the ledge
  // here; Move eases him to the stand-off distance over the following frames.
  SetActiveGuide(guide, guide->GetFrameRotation(), point, rotation, at);
  m_iCurrentEntry = kEntryStand;
  return true;
}

bool ZWQ3MovementHugWall::StartFromFence(ZWQ3VelmorMovementGuide* ledge, const ZMat3&, const ZVec3& position) {
  if (!ledge || ledge->GetKind() != eLedge) {
    Log("Player: a climb up from a fence without a ledge above does not start\n");
    return false;
  }
  if (!m_pLedgeUp) {
    Log("Player: a climb up onto the ledge \"%s\" without its animation \"%s\" does not start\n",
        ledge->m_pBaseGeom->GetDisplayName(), kLedgeUpAnimation);
    return false;
  }
  // The alignment runs over the animation's hanging part, between its events of keys 1 and 5.
  const int span = EventSpan15(m_pLedgeUp);
  // The span becomes the number of frames AdvanceRootMotion gets for reaching the target, so it
  // must be positive and fit the animation: 30 frames allow 1 to 29.
  if (span <= 0 || span > m_pLedgeUp->m_nFrames - 1) {
    Log("Player: a climb up onto the ledge \"%s\" aligned over %d frames of \"%s\" (%d frames) does not start\n",
        ledge->m_pBaseGeom->GetDisplayName(), span, kLedgeUpAnimation, int(m_pLedgeUp->m_nFrames));
    return false;
  }
  ZVelmor3& player = GetVelmor();
  ZVec3 feet = position;
  SubHeadHeight(feet);
  // The offsets are applied in the ledge's own space, so they hold whichever way it faces. A
  // clamped point at local (40, 0, 0) gives the target (40, -185, 50).
  ZVec3 local = ledge->WorldToLocal(ledge->ClampToGuide(feet, false));
  local.z += kFromFenceOut;
  local.y -= kFromFenceBelow;
  const ZVec3 target = ledge->LocalToWorld(local);
  ZMat3 rotation;
  ZVec3 at;
  // All refusals lie above this line, so a false return leaves the player and the shared guides
  // untouched. The animation is played directly because BeginGuideAnimation would use
  // kGuidePlayFlags instead of kPlayFlags.
  player.PlayAnimationDefault(m_pLedgeUp, kPlayFlags);
  SetActiveGuide(ledge, ledge->GetFrameRotation(), target, rotation, at);
  player.AdvanceRootMotion(ledge->GetFrameRotation(), target, float(span));
  m_eStatus = kOnLedge;
  m_iCurrentEntry = kEntryStand;
  return true;
}

// --- Entering and leaving

void ZWQ3MovementHugWall::Enter() {
  // What is taken here is given back in two places. Reset undoes the guide flag, the movement
  // block and the dual-wield pause; Leave undoes the camera mode, the offset scale and the boid
  // weight. Both have to run for each Enter, or a push stays behind.
  ZVelmor3& player = GetVelmor();
  player.ChangeStateFlags(movement::kOnGuide, 0);
  player.m_bOnLedge = 1;
  player.PushMovementBlock();
  if (player.m_pCamera) {
    player.m_pCamera->PushCameraMode(kConsoleCameraMode);
    player.m_pCamera->PushConsoleOffsetScale(0.0f);
  }
  player.m_bMovementDone = 0;
  if (!player.IsNotDragging()) player.EndDrag(nullptr);
  player.PauseDualWield();
  m_fPhase = 0.0f;
  m_fIdlePhase = 0.0f;
  player.SetBoidWeight(2.0f);
}

bool ZWQ3MovementHugWall::Reset(bool) {
  ZVelmor3& player = GetVelmor();
  player.ChangeStateFlags(0, movement::kOnGuide);
  player.m_bOnLedge = 0;
  player.PopMovementBlock();
  // The active guide is not touched here. Move releases it at the end of a drop or step-off, and
  // PastEnd replaces it when another guide takes over.
  m_eStatus = kOff;
  player.UnpauseDualWield();
  return true;
}

void ZWQ3MovementHugWall::Leave() {
  ZVelmor3& player = GetVelmor();
  if (player.m_pCamera) {
    player.m_pCamera->PopCameraMode(0);
    player.m_pCamera->PopConsoleOffsetScale();
  }
  player.m_bMovementDone = 1;
  player.SetBoidWeight(1.0f);
}

// --- Input

void ZWQ3MovementHugWall::GetMovementInput(const ZMat3&, const ZVec3&, ZVec3& step, ZVec3& turn) {
  step = ZVec3{0.0f, 0.0f, 0.0f};
  turn = ZVec3{0.0f, 0.0f, 0.0f};
  const ZWQ3VelmorMovementGuide* guide = GetActiveGuide();
  const std::uint32_t flags = GetVelmor().GetStateFlags();
  ZVec3 side = guide ? guide->LocalDirToWorld(ZVec3{1.0f, 0.0f, 0.0f}) : ZVec3{0.0f, 0.0f, 0.0f};
  // Left is tested first and wins when both inputs are held. Move uses the same order, so the
  // chosen entry and the tested end agree.
  if (flags & hugwall::kLeftInput) {
    m_iCurrentEntry = kEntryLeft;
    ZVec3::Negate(side);
  } else if (flags & hugwall::kRightInput) {
    m_iCurrentEntry = kEntryRight;
  } else {
    m_iCurrentEntry = kEntryStand;
    return;
  }
  const ZMovementAnim& entry = GetEntry(m_iCurrentEntry);
  // This is a distance per frame, not per second; Move multiplies it by frame time * 25 before
  // adding it.
  ZVec3::ScaleTo(step, side, entry.m_fSpeed * hugwall::kTicksPerFrame);
}

// --- The step

void ZWQ3MovementHugWall::FollowAtPhase(const Animation::Header* animation, const ZMat3& rotation,
                                        const ZVec3& position, ZMat3& newRotation, ZVec3& newPosition) {
  // Set first, so that a missing animation leaves him where he is.
  newRotation = rotation;
  newPosition = position;
  if (!animation) return;
  ZVec3 displacement;
  // The phase is turned into a frame number: 0.5 of a 21-frame animation is frame 10.
  FollowReferenceAnimation(animation, float(animation->m_nFrames - 1) * m_fPhase, rotation, position, newRotation,
                           newPosition, displacement, 0);
}

void ZWQ3MovementHugWall::TurnFromWall(const ZWQ3VelmorMovementGuide& guide, ZMat3& rotation) const {
  // Facing away from the wall: row 0 (he faces along -row 0) toward the wall.
  ZVec3 wanted;
  ZVec3::NegateTo(wanted, guide.GetFrameRotation().row0);
  wanted.y = 0.0f;
  ZVec3 current = rotation.row0;
  current.y = 0.0f;
  // Only headings in the horizontal plane are compared. If either vector is vertical it has no
  // heading, and the rotation is kept.
  if (!(ZVec3::Normalize(wanted) > 0.0f) || !(ZVec3::Normalize(current) > 0.0f)) return;
  // Rounding can push the dot product of two unit vectors just past 1, where acos gives NaN.
  const float c = std::clamp(ZVec3::Dot(current, wanted), -1.0f, 1.0f);
  float angle = std::acos(c);
  const float limit = GetFrameTime() * hugwall::kFramesPerSecond * kTurnPerFrame;
  if (angle < hugwall::kEpsilon) return;
  // The sign tells which way is shorter. With current (0, 0, 1) and wanted (1, 0, 0) it is +1, and
  // the positive turn below gives (sin, 0, cos), which moves toward wanted. At a frame time of
  // 0.04 the limit is 20 degrees, so a half turn takes nine steps.
  const float side = current.z * wanted.x - current.x * wanted.z;
  angle = std::min(angle, limit);
  if (side < 0.0f) angle = -angle;
  const float ca = std::cos(angle), sa = std::sin(angle);
  ZVec3 turned{current.x * ca + current.z * sa, 0.0f, -current.x * sa + current.z * ca};
  ZMat3::SetFromDirection(rotation, &turned, nullptr);
  ZMat3::Orthonormalize(rotation);
}

bool ZWQ3MovementHugWall::PastEnd(ZWQ3VelmorMovementGuide* guide, bool left, ZVec3& local, const ZMat3& rotation,
                                  const ZVec3& position, const ZVec3& moved, ZMat3& newRotation,
                                  ZVec3& newPosition) {
  ZVelmor3& player = GetVelmor();
  const float endX = left ? guide->m_fExtents[0] : guide->m_fExtents[2];
  const float way = left ? -1.0f : 1.0f;
  // The search is centred 60 beyond the end with a reach of 60. For an end at x = 100 it looks
  // from 160 and so covers 100 to 220 along the ledge's axis.
  ZWQ3VelmorMovementGuide* next =
      FindGuide(guide->LocalToWorld(ZVec3{endX + way * kEndLook, local.y, local.z}), kEndLook);
  if (next && next->GetKind() == eDrainPipe) {
    // Onto the pipe beside the end, facing it.
    ZVec3 feet = guide->LocalToWorld(ZVec3{endX, local.y, left ? local.z : local.z + kPipeOut});
    const ZVec3 onPipe = next->ClampToGuide(feet, true);
    const Animation::Header* animation = left ? m_pToPipeLeft : m_pToPipeRight;
    if (!animation) {
      Log("Player: a hand-over from a ledge to the pipe \"%s\" without its animation does not start\n",
          next->m_pBaseGeom->GetDisplayName());
      return false;
    }
    player.PlayAnimationDefault(animation, kPlayFlags);
    SetActiveGuide(next, next->GetFrameRotation(), onPipe, newRotation, newPosition);
    // SetActiveGuide has just written the place on the pipe into the output. The current transform
    // is put back, because the root motion started below is given that place as its target and
    // must carry him there over the animation's length.
    newRotation = rotation;
    newPosition = position;
    player.AdvanceRootMotion(next->GetFrameRotation(), onPipe, float(animation->m_nFrames - 1));
    m_eStatus = kToPipe;
    return true;
  }
  // A guide of any other kind becomes active with the transform unchanged. A ledge found here is
  // not used directly but falls through to the search below.
  if (next && next->GetKind() != eLedge) {
    SetActiveGuide(next, rotation, position, newRotation, newPosition);
    return true;
  }
  const MovementGuideCandidates* candidates = player.GetGuideFinder();
  const ZVec3 endPoint = guide->LocalToWorld(ZVec3{endX, 0.0f, 0.0f});
  // This search starts at the end itself and allows any facing, since a ledge round a corner faces
  // another way. Passing the current guide keeps it from being found again.
  ZWQ3VelmorMovementGuide* ledge =
      candidates ? FindNearestMovementGuide(*candidates, endPoint, eLedge, kNextLedgeReach, kNextLedgeAngle, nullptr,
                                            guide)
                 : nullptr;
  if (ledge) {
    const ZVec3 a = guide->LocalDirToWorld(ZVec3{1.0f, 0.0f, 0.0f});
    const ZVec3 b = ledge->LocalDirToWorld(ZVec3{1.0f, 0.0f, 0.0f});
    // Turning round an outside corner turns him toward the wall: left at the left end, right
    // at the right end, so the axes' cross product points down taken in the order he walks.
    ZVec3 cross;
    // Walking left with a = (1, 0, 0) and b = (0, 0, 1), a x b is (0, -1, 0); its negative y marks
    // an outside corner. Walking right swaps the operands, so the same sign test serves both ends.
    if (left)
      ZVec3::Cross(cross, a, b);
    else
      ZVec3::Cross(cross, b, a);
    m_fPhase = 0.0f;
    m_fStepOffThreshold = kStepOffThreshold;
    SetActiveGuide(ledge, rotation, position, newRotation, newPosition);
    if (cross.y < 0.0f) {
      Log("Player: turns the corner from the ledge \"%s\" onto \"%s\"\n", guide->m_pBaseGeom->GetDisplayName(),
          ledge->m_pBaseGeom->GetDisplayName());
      m_eStatus = left ? kCornerLeft : kCornerRight;
      SetReferenceAnimation(m_apEntries[left ? kEntryCornerLeft : kEntryCornerRight], 0.0f);
      return true;
    }
    // Its near end: the one closer to where his ledge ends.
    const ZVec3 near = ledge->WorldToLocal(endPoint);
    // With extents of -100 and 80 and a near.x of -95, the distances are 5 and 175, so -100 is
    // chosen. A tie takes the minimum end.
    const float nearX = std::fabs(near.x - ledge->m_fExtents[0]) <= std::fabs(near.x - ledge->m_fExtents[2])
                            ? ledge->m_fExtents[0]
                            : ledge->m_fExtents[2];
    ZVec3 feet = ledge->LocalToWorld(ZVec3{nearX, 0.0f, kStandOff});
    // From here `local` is in the new ledge's space, so the caller must fetch the active guide
    // again before using it. Its z already equals the stand-off, which leaves nothing to ease.
    local = ledge->WorldToLocal(feet);
    return false;  // the step goes on on the new ledge
  }
  const std::uint32_t stepOff = left ? ZWQ3VelmorMovementGuide::kLeftStepOff : ZWQ3VelmorMovementGuide::kRightStepOff;
  if (guide->m_nClearance & stepOff) {
    m_eStatus = left ? kStepOffLeft : kStepOffRight;
    SetReferenceAnimation(m_apEntries[left ? kEntryOffRight : kEntryOffLeft], 0.0f);
    m_fPhase = 0.0f;
    m_fStepOffThreshold = kStepOffThreshold;
    m_bEndsEarly = (guide->m_nClearance & (left ? ZWQ3VelmorMovementGuide::kLeftEndsEarly
                                                 : ZWQ3VelmorMovementGuide::kRightEndsEarly)) != 0;
    newPosition = moved;  // the step goes on: his way toward the end carries the step-off
    return true;
  }
  // Nothing leads on from this end: he is held on it, and m_bFrozen stops the shuffle's phase in
  // SelectAnimation. Move clears the flag once he stops pushing or is back between the ends.
  local.x = endX;
  m_bFrozen = true;
  return false;
}

std::uint32_t ZWQ3MovementHugWall::Move(const ZMat3& rotation, const ZVec3& position, ZMat3& newRotation,
                                        ZVec3& newPosition, ZVec3& velocity) {
  // The defaults for each early return below: he stays in place, and a zero m_fShuffled keeps an
  // old distance from advancing the shuffle.
  newRotation = rotation;
  newPosition = position;
  velocity = ZVec3{0.0f, 0.0f, 0.0f};
  m_fShuffled = 0.0f;
  ZWQ3VelmorMovementGuide* guide = GetActiveGuide();
  if (!guide) return 0;
  ZVelmor3& player = GetVelmor();
  const float dt = GetFrameTime();
  ZVec3 step, turn;
  GetMovementInput(rotation, position, step, turn);
  velocity = step;
  ZVec3 moved = position;
  ZVec3::AddScaledTo(moved, step, dt * hugwall::kFramesPerSecond);

  switch (m_eStatus) {
    case kLean: {
      const float c = FrameStep(m_apEntries[kEntryLean]);
      // Crouching drives the lean forward and letting go drives it back, but beyond 0.8 it goes on
      // by itself. Let go at 0.5 and he returns to the ledge; let go at 0.85 and he drops.
      m_fPhase += player.IsCrouched(false) || m_fPhase > kLeanHold ? c : -c;
      if (m_fPhase >= kDropAt) {
        m_eStatus = kDrop;
        m_fPhase = 0.0f;
        SetReferenceAnimation(m_apEntries[kEntryToFall], 0.0f);
      } else if (m_fPhase <= 0.0f) {
        m_fPhase = 0.0f;
        m_eStatus = kOnLedge;
      } else {
        FollowAtPhase(m_apEntries[kEntryLean], rotation, position, newRotation, newPosition);
      }
      return 0;
    }
    case kDrop:
      m_fPhase += FrameStep(m_apEntries[kEntryToFall]);
      if (m_fPhase >= 1.0f) {
        m_eStatus = kOff;
        // Without this the ledge would stay active and IsActive would go on answering true.
        ReleaseActiveGuide();
      } else {
        FollowAtPhase(m_apEntries[kEntryToFall], rotation, position, newRotation, newPosition);
      }
      return 0;
    case kStepOffLeft:
    case kStepOffRight: {
      const bool left = m_eStatus == kStepOffLeft;
      const Animation::Header* animation = m_apEntries[left ? kEntryOffLeft : kEntryOffRight];
      const float c = FrameStep(animation);
      ZVec3 side = guide->LocalDirToWorld(ZVec3{1.0f, 0.0f, 0.0f});
      if (left) ZVec3::Negate(side);
      // The step-off advances while his velocity lies within 35 degrees of the way out, and by
      // itself once past the threshold. Stopping earlier plays it backward until he is on the
      // ledge again. With m_bEndsEarly it is over at the threshold, 0.45 when set by PastEnd,
      // instead of at 1.
      m_fPhase += IsMovingToward(side, kStepOffCos) || m_fPhase > m_fStepOffThreshold ? c : -c;
      if (m_fPhase >= 1.0f || (m_bEndsEarly && m_fPhase >= m_fStepOffThreshold)) {
        m_eStatus = kOff;
        ReleaseActiveGuide();
        newPosition = moved;
      } else if (m_fPhase <= 0.0f) {
        m_fPhase = 0.0f;
        m_eStatus = kOnLedge;
      } else {
        FollowAtPhase(animation, rotation, moved, newRotation, newPosition);
      }
      return 0;
    }
    case kCornerRight:
    case kCornerLeft: {
      const Animation::Header* animation = m_apEntries[m_eStatus == kCornerLeft ? kEntryCornerLeft : kEntryCornerRight];
      // No input is asked for, so a corner once begun runs to its end. PastEnd has already made
      // the new ledge active.
      m_fPhase += FrameStep(animation);
      if (m_fPhase >= 1.0f) {
        m_eStatus = kOnLedge;
        m_fPhase = 0.0f;
      } else {
        FollowAtPhase(animation, rotation, position, newRotation, newPosition);
      }
      return 0;
    }
    case kToPipe:
      // The output stays at the current transform; the root motion begun in PastEnd has the pipe
      // as its target.
      return 0;
    default:
      break;
  }

  ZVec3 feet = moved;
  SubHeadHeight(feet);
  ZVec3 local = guide->WorldToLocal(feet);
  const std::uint32_t flags = player.GetStateFlags();
  const bool left = (flags & hugwall::kLeftInput) != 0;
  const bool right = !left && (flags & hugwall::kRightInput) != 0;
  if (!left && !right) {
    if ((flags & hugwall::kUp) && !(flags & hugwall::kBackward)) {
      // Down onto a fence below him.
      ZVec3 below = position;
      SubHeadHeight(below);
      below.y -= kFenceBelow;
      const MovementGuideCandidates* candidates = player.GetGuideFinder();
      ZWQ3VelmorMovementGuide* fence =
          candidates ? FindNearestMovementGuide(*candidates, below, eClimbWall, kFenceReach, kSearchAngle, nullptr,
                                                nullptr)
                     : nullptr;
      auto* climb = static_cast<ZWQ3MovementClimbWall*>(player.GetClimbWallMovement());
      if (fence && climb) {
        const float x = fence->WorldToLocal(below).x;
        // StartFromLedge comes last in the condition because it begins the climb. If he is outside
        // the fence's inner width, or the start is refused, he simply goes on standing on the
        // ledge.
        if (x >= fence->m_fInnerExtents[0] && x <= fence->m_fInnerExtents[2] &&
            climb->StartFromLedge(fence, rotation, position, newRotation, newPosition)) {
          m_eStatus = kOff;
          return 0;
        }
      }
    }
    m_bFrozen = false;
  } else {
    if ((left && local.x < guide->m_fExtents[0]) || (right && local.x > guide->m_fExtents[2])) {
      if (PastEnd(guide, left, local, rotation, position, moved, newRotation, newPosition)) return 0;
      // PastEnd may have put him on the next ledge and rewritten `local` in that ledge's space.
      // The old guide would turn those coordinates into a wrong place.
      guide = GetActiveGuide();
    } else {
      m_bFrozen = false;
    }
  }

  // Closes part of the gap to the stand-off each frame. At a frame time of 0.04 the share is 0.4,
  // so a z of 25 becomes 25 - 10 * 0.4 = 21; from 0.1 upward the whole gap closes at once.
  local.z += m_eStatus == kOnLedge ? (kStandOff - local.z) * std::min(dt * 10.0f, 1.0f) : 0.0f;
  feet = guide->LocalToWorld(local);
  // The ledge's surface under him.
  ZCollisionHit hit{};
  const ZVec3 from{feet.x, feet.y + kGroundAbove, feet.z};
  const ZVec3 down{0.0f, -(kGroundAbove + kGroundBelow), 0.0f};
  // The probe starts 50 above the feet and runs 150 down, so a hit at fraction 1/3 keeps the
  // height and one at 1/2 lowers him by 25. Without a hit the height from the guide stands.
  if (GetCollisionWorld().LineTest(0, from, down, 1, int(hugwall::kGroundClasses), hugwall::kSegmentFlags, 1, hit))
    feet.y = from.y + down.y * std::clamp(hit.fraction, 0.0f, 1.0f);
  newPosition = feet;
  AddHeadHeight(newPosition);
  newRotation = rotation;
  TurnFromWall(*guide, newRotation);
  ZVec3 shuffled;
  ZVec3::Sub(shuffled, newPosition, position);
  // Measured from the final position, after the end clamp, the easing and the ground probe, so the
  // shuffle animation follows the distance he really covered.
  m_fShuffled = ZVec3::Length(shuffled);
  return 0;
}

// --- The animation

float ZWQ3MovementHugWall::SelectAnimation(const Animation::Header*& animation, const ZMat3&, const ZVec3&,
                                           const ZMat3&, const ZVec3&, std::uint32_t&) {
  animation = nullptr;
  // A status without a case of its own, such as kOff or kToPipe, returns no animation and phase 1.
  float phase = 1.0f;
  switch (m_eStatus) {
    case kLean:
      animation = m_apEntries[kEntryLean];
      phase = m_fPhase;
      break;
    case kDrop:
      animation = m_apEntries[kEntryToFall];
      phase = m_fPhase;
      break;
    case kStepOffLeft:
    case kStepOffRight:
      animation = m_apEntries[m_eStatus == kStepOffLeft ? kEntryOffLeft : kEntryOffRight];
      phase = m_fPhase;
      break;
    case kCornerRight:
    case kCornerLeft:
      animation = m_apEntries[m_eStatus == kCornerLeft ? kEntryCornerLeft : kEntryCornerRight];
      phase = m_fPhase;
      break;
    case kOnLedge:
      animation = m_apEntries[m_iCurrentEntry];
      if (m_iCurrentEntry == kEntryStand) {
        m_fIdlePhase += FrameStep(animation);
        // Dropping the whole part makes the idle loop: 1.02 becomes 0.02. A missing animation
        // steps by 1 and so leaves the phase where it was.
        m_fIdlePhase -= std::floor(m_fIdlePhase);
        phase = m_fIdlePhase;
      } else {
        // The shuffle holds its frame while he pushes against an end.
        const float stride = ZVec3::Length(GetEntry(m_iCurrentEntry).m_vDisplacement);
        if (!m_bFrozen && stride > hugwall::kEpsilon) {
          // The shuffle is driven by distance, not time, so the feet keep pace with the movement.
          // With a stride of 30, a move of 3 adds 0.1, and a phase of 0.95 wraps to 0.05.
          m_fPhase += m_fShuffled / stride;
          m_fPhase -= std::floor(m_fPhase);
        }
        phase = m_fPhase;
      }
      break;
    default:
      break;
  }
  m_pShown = animation;
  return phase;
}

// --- Saved state

void ZWQ3MovementHugWall::Load(ISerializerStream* stream) {
  // Both bases declare Load and Save, so each override has to call the two in turn; leaving one
  // out would lose that base's fields.
  ZWQ3MovementBaseMove::Load(stream);
  ZWQ3MovementGuideTools::Load(stream);
}

void ZWQ3MovementHugWall::Save(ISerializerStream* stream) {
  ZWQ3MovementBaseMove::Save(stream);
  ZWQ3MovementGuideTools::Save(stream);
}

void ZWQ3MovementHugWall::Serialize(ISerializerStream* stream) {
  ZMovementBaseMove::Serialize(stream);
  ISerializerStream& s = *stream;
  std::int32_t status = m_eStatus;
  float threshold = m_fStepOffThreshold, idle = m_fIdlePhase;
  bool early = m_bEndsEarly, frozen = m_bFrozen;
  bool ok = SerializeKeyedInt(s, "m_eStatus", status);
  // The call stands before `&& ok`, so each key is still processed after an earlier one has
  // failed.
  ok = SerializeKeyedFloat(s, "m_fStepOffThreshold", threshold) && ok;
  ok = SerializeKeyedBool(s, "m_bEndsEarly", early) && ok;
  ok = SerializeKeyedFloat(s, "m_fIdlePhase", idle) && ok;
  ok = SerializeKeyedBool(s, "m_bFrozen", frozen) && ok;
  if (s.IsWriting() || m_bLoadRefused) return;
  // The values were read into locals, so a refused load leaves this class's own fields as they
  // were. The idle phase needs only to be finite, because SelectAnimation wraps it into 0 to 1.
  if (!ok || s.HasError() || !hugwall::IsStatus(status) || !std::isfinite(threshold) || threshold < 0.0f ||
      threshold > 1.0f || !std::isfinite(idle)) {
    Log("Save game: the player's ledge walk is damaged; the load fails");
    m_pPlayer->RefuseMovementLoad();
    m_bLoadRefused = true;
    return;
  }
  m_eStatus = status;
  m_fStepOffThreshold = threshold;
  m_bEndsEarly = early;
  m_fIdlePhase = idle;
  m_bFrozen = frozen;
}

}  // namespace vq
