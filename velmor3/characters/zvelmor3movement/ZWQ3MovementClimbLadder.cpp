/*
 * Moves the player on a ladder rung by rung on top of the vertical line climb. The base class's
 * step does the climbing; SelectAnimation turns the height gained into a phase of the climb cycle,
 * and StopAtRung sets him back to hanging when that phase passes a rest. Mounting has its own
 * course: from below the start is fitted to a rung counted from the top, and from above
 * m_fMountPhase drives both position and animation. Enter must clear the latches before a new
 * climb, as they carry over from frame to frame.
 */
#include "velmor3/characters/zvelmor3movement/ZWQ3MovementClimbLadder.h"

#include <cmath>

#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/geomsbase/services/ZCollisionBase.h"
#include "engine/geomsbase/services/ZCollisionHit.h"
#include "velmor3/background/guides/ZWQ3VelmorMovementGuide.h"
#include "velmor3/characters/zvelmor3/ZVelmor3.h"
#include "velmor3/gui/ZGui.h"
#include "velmor3/velmor3/ZWQ3GameData.h"

namespace vq {

namespace ladder {

constexpr float kFramesPerSecond = 25.0f;
// One rung for every 25 units.
constexpr float kRungsPerUnit = 0.04f;
// The level's collision, as the climbing states probe it.
constexpr std::uint32_t kProbeClasses = 255;
constexpr std::uint32_t kProbeFlags = 0x200002;

float Wrap(float phase) {
  phase -= std::floor(phase);
  return phase >= 1.0f ? 0.0f : phase;
}

}  // namespace ladder

ZWQ3MovementClimbLadder::ZWQ3MovementClimbLadder(ZVelmor3* player)
    : ZWQ3MovementClimbVerticalLine(player, kMovementId, eLadder) {}

// Gives an even number of rungs, less than the distance holds, and never below 0. A distance of
// 260 holds 10 whole rungs and gives 8; 280 holds 11 and gives 10; under two rungs the result is
// 0.
int ZWQ3MovementClimbLadder::MountRungs(float below) {
  int d = int(below * ladder::kRungsPerUnit);
  d -= (d % 2 == 0) ? 2 : 1;
  return d < 0 ? 0 : d;
}

void ZWQ3MovementClimbLadder::OnInit() { m_eType = eLadder; }

void ZWQ3MovementClimbLadder::ResolveAnimationIds() {
  ZVelmor3& player = GetVelmor();
  m_ClimbEntry.Set(player, LookupAnimationId(kClimbAnimation));
  m_pLeave = player.GetAnimationByName(kLeaveAnimation);
  m_pMount = player.GetAnimationByName(kMountAnimation);
  m_pIdle = player.GetAnimationByName(kIdleAnimation);
  m_pLean = player.GetAnimationByName(kLeanAnimation);
  m_pToFall = player.GetAnimationByName(kFallAnimation);
}

void ZWQ3MovementClimbLadder::Enter() {
  GetVelmor().PutAwayBoth();
  m_nRungLatch = 0;
  m_bHudLatch = false;
  m_bFirstFrame = true;
  ZWQ3MovementClimbVerticalLine::Enter();
}

bool ZWQ3MovementClimbLadder::BeginBottomMount(ZWQ3VelmorMovementGuide& guide, const ZMat3& rotation,
                                               const ZVec3& position) {
  const float top = guide.m_fExtents[3];
  const float height = guide.WorldToLocal(FeetOf(position)).y;
  // Expects m_vLinePoint to be set already. Its local height alone is replaced, counted down from
  // the ladder's top so that he starts level with a rung, and this has to happen before the base
  // class begins the mount.
  ZVec3 local = guide.WorldToLocal(m_vLinePoint);
  local.y = top - kRungSpacing * float(MountRungs(top - height));
  m_vLinePoint = guide.LocalToWorld(local);
  return ZWQ3MovementClimbVerticalLine::BeginBottomMount(guide, rotation, position);
}

void ZWQ3MovementClimbLadder::FindFloor(const ZWQ3VelmorMovementGuide& guide) {
  ZVec3 start;
  ZVec3::AddScaled(start, guide.m_vEndA, Forward(guide), -kFloorProbeOut);
  const ZVec3 down{0.0f, -kFloorProbeDepth, 0.0f};
  ZCollisionHit hit{};
  ZCollisionBase& world = GetCollisionWorld();
  bool found = world.LineTest(0, start, down, 1, ladder::kProbeClasses, ladder::kProbeFlags, 1, hit) && hit.record;
  if (!found) {
    // The second probe keeps the first one's offset from the ladder and adds a shift along the
    // guide's local x axis, for a floor the first probe missed.
    ZVec3::AddScaledTo(start, guide.LocalDirToWorld(ZVec3{1.0f, 0.0f, 0.0f}), kFloorProbeAside);
    // Cleared so that nothing from the first probe is taken for a result of the second.
    hit = ZCollisionHit{};
    found = world.LineTest(0, start, down, 1, ladder::kProbeClasses, ladder::kProbeFlags, 1, hit) && hit.record;
  }
  if (found && hit.record->GetGeom()) GetVelmor().SetContactGeom(GetRefFromGeom(hit.record->GetGeom()));
}

std::uint32_t ZWQ3MovementClimbLadder::Move(const ZMat3& rotation, const ZVec3& position, ZMat3& newRotation,
                                            ZVec3& newPosition, ZVec3& velocity) {
  m_pClimbEntry = &m_ClimbEntry;
  // Waits until a mount is over, then looks for the floor once per Enter; the flag is cleared even
  // when there is no guide.
  if (m_bFirstFrame && m_eStatus != kMountFromBelow && m_eStatus != kMountFromAbove) {
    m_bFirstFrame = false;
    if (const ZWQ3VelmorMovementGuide* guide = GetClimbGuide()) FindFloor(*guide);
  }
  return ZWQ3MovementClimbVerticalLine::Move(rotation, position, newRotation, newPosition, velocity);
}

// Ends a climb at the next rest of the cycle, so that he hangs at a rung and not between two. The
// latch tells which rest comes next: going up, passing kFirstRest sets it and stops him, and the
// following stop waits for kSecondRest. Without it he would be stopped again on each frame spent
// in the same part of the cycle.
void ZWQ3MovementClimbLadder::StopAtRung() {
  const float p = m_fClimbPhase;
  bool stop = false;
  if (m_eStatus == kClimbingUp) {
    if (!m_nRungLatch && p > kFirstRest && p < kSecondRest) {
      m_nRungLatch = 1;
      stop = true;
    } else if (m_nRungLatch && (p >= kSecondRest || p <= kFirstRest)) {
      m_nRungLatch = 0;
      stop = true;
    }
  } else if (m_eStatus == kClimbingDown) {
    if (!m_nRungLatch && p < kFirstRest) {
      m_nRungLatch = 1;
      stop = true;
    } else if (m_nRungLatch && p >= kSecondRest) {
      // Going down, the phase drops below 0 and wraps to near 1, which is how it comes to lie
      // above kSecondRest here.
      m_nRungLatch = 0;
      stop = true;
    }
  }
  if (stop) m_eStatus = kHanging;
}

void ZWQ3MovementClimbLadder::UpdateTopMount(const ZMat3& rotation, const ZVec3& position, ZMat3& newRotation,
                                             ZVec3& newPosition, ZVec3&) {
  newRotation = rotation;
  newPosition = position;
  const ZWQ3VelmorMovementGuide* guide = GetClimbGuide();
  if (!guide) return;
  ZVec3 feet;
  // The mount has two parts. First the feet move in from m_vExitVector away to the line point;
  // halfway through this share half of the vector is left. Then they sink by kTopMountDrop over
  // the rest of the phase. The two parts meet at the line point, so there is no jump between them.
  if (m_fMountPhase < kTopWalkShare) {
    ZVec3::AddScaled(feet, m_vLinePoint, m_vExitVector, 1.0f - m_fMountPhase / kTopWalkShare);
  } else {
    feet = m_vLinePoint;
    feet.y -= kTopMountDrop * (m_fMountPhase - kTopWalkShare) / (1.0f - kTopWalkShare);
  }
  newPosition = ViewOf(feet);
  m_fMountPhase += GetFrameTime() * kTopMountRate;
  if (m_fMountPhase >= 1.0f) {
    m_fMountPhase = 1.0f;
    m_eStatus = kHanging;
    // He begins at the end of the climb cycle, so climbing down plays it backwards from there.
    m_fClimbPhase = 0.99f;
  }
  // Only the turn: the position is the mount's.
  ZVec3 kept = newPosition;
  AlignToLine(*guide, newRotation, kept);
}

void ZWQ3MovementClimbLadder::UpdateDismount(const ZMat3& rotation, const ZVec3& position, ZMat3& newRotation,
                                             ZVec3& newPosition, ZVec3& velocity) {
  ZWQ3MovementClimbVerticalLine::UpdateDismount(rotation, position, newRotation, newPosition, velocity);
  // Once the base class has finished the dismount, his feet are put exactly on the line point, in
  // place of the position it worked out.
  if (m_eStatus == kNotClimbing) newPosition = ViewOf(m_vLinePoint);
}

float ZWQ3MovementClimbLadder::SelectAnimation(const Animation::Header*& animation, const ZMat3&,
                                               const ZVec3& position, const ZMat3&, const ZVec3& newPosition,
                                               std::uint32_t&) {
  switch (m_eStatus) {
    case kMountFromBelow:
    case kLeaveAtBottom:
      animation = m_pMount;
      return m_fMountPhase;
    case kMountFromAbove:
      animation = m_pLeave;
      // Mounting from above is the leave animation played backwards: a mount phase of 0.25 shows
      // it at 0.75.
      return 1.0f - m_fMountPhase;
    case kLeaveAtTop:
      animation = m_pLeave;
      return m_fPhase;
    case kHanging: {
      // The frame the GUI's menu lets go of the game shows the climb cycle once.
      const ZWQ3GameData* game = ZWQ3GameData::Get();
      const bool menu = game && game->m_pGui && game->m_pGui->IsInMenuMode();
      // True for a single frame, the first one hanging without the menu after one with it, because
      // the latch is updated right after.
      const bool dropped = m_bHudLatch && !menu;
      m_bHudLatch = menu;
      if (dropped) {
        animation = m_ClimbEntry.m_pAnimation;
        return m_fClimbPhase;
      }
      animation = m_pIdle;
      m_fIdlePhase += PhaseStep(m_pIdle);
      // A negative phase restarts at 0 here; Wrap alone would carry it to the end of the cycle.
      if (m_fIdlePhase < 0.0f) m_fIdlePhase = 0.0f;
      m_fIdlePhase = ladder::Wrap(m_fIdlePhase);
      return m_fIdlePhase;
    }
    case kLeaningOut:
      animation = m_pLean;
      return m_fPhase;
    case kLettingGo:
      animation = m_pToFall;
      return m_fPhase;
    default:
      break;
  }
  animation = m_ClimbEntry.m_pAnimation;
  const float stride = ZVec3::Length(m_ClimbEntry.m_vDisplacement);
  // Works on height gained, not time: a quarter of the stride climbed adds 0.25, and going down
  // runs the cycle backwards. Hanging returns earlier, so the phase rests where StopAtRung left
  // it.
  if (stride > 0.0f) m_fClimbPhase = ladder::Wrap(m_fClimbPhase + (newPosition.y - position.y) / stride);
  // Has to follow the phase update, since it compares the new phase with the rests.
  StopAtRung();
  return m_fClimbPhase;
}

}  // namespace vq
