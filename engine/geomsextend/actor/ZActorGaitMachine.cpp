// The gait: while an actor follows its walker, the gait picks cycles and transitions of the
// actor's move set, keeps the cycle phase in step with the walker's speed, turns the body
// towards where the walker goes, brakes for the end of the segment, aligns stops with the feet
// and lets root-motion transitions (starts, stops, turns) carry the body while they play.
//
// Modes: 1 standing, 2 transition, 3 stop, 4 moving (0 = none: becomes 1). A mode switch runs
// the machine again at once, at most 10 times in one update.
#include <algorithm>
#include <cmath>

#include "common/basic/ZAssert.h"
#include "engine/geomsextend/actor/ApproachFloat.h"
#include "engine/geomsextend/actor/ZActor.h"
#include "engine/boids/ZHumanBoid.h"
#include "engine/navigation/ZPathFinderAccess.h"
#include "engine/system/interface/ZSysInterface.h"

namespace vq {

namespace {

constexpr std::int32_t kWalkerHurry = 0x4;  // bit 2 of the walker's mask, shared with its owner
constexpr float kGaitTurnMinimum = 2.5f;  // radians a second a turn may always take
constexpr int kGaitMaxSwitches = 10;

// A zero vector stays zero, so callers that need a direction test for it afterwards.
void GaitNormalise(float v[2]) {
  const float len = std::hypot(v[0], v[1]);
  if (len > 0.0f) {
    v[0] /= len;
    v[1] /= len;
  }
}

bool GaitIsZero(const float v[2]) { return v[0] == 0.0f && v[1] == 0.0f; }

float GaitDot(const float a[2], const float b[2]) { return a[0] * b[0] + a[1] * b[1]; }

// A world direction (x, z) in the frame of `forward`: x to its right, z along it.
void GaitToFrame(float out[2], const float world[2], const float forward[2]) {
  // With forward (1, 0), the world direction (1, 0) becomes (0, 1), straight ahead. Both results
  // are computed before `out` is written, so it may be the input array.
  const float x = world[0] * forward[1] - world[1] * forward[0];
  const float z = world[0] * forward[0] + world[1] * forward[1];
  out[0] = x;
  out[1] = z;
}

// The inverse of GaitToFrame for a forward of length 1: local (0, 1) with forward (1, 0) gives
// world (1, 0).
void GaitFromFrame(float out[2], const float local[2], const float forward[2]) {
  const float x = local[0] * forward[1] + local[1] * forward[0];
  const float z = -local[0] * forward[0] + local[1] * forward[1];
  out[0] = x;
  out[1] = z;
}

// The ratio test of a against b with tolerance x: neither is 0 and |1 - a / b| <= x.
bool GaitRatio(float a, float b, float x) { return a != 0.0f && b != 0.0f && std::fabs(1.0f - a / b) <= x; }

// The vertical part counts here. The standing gait uses this length to tell an animation that
// travels (more than 1) from one that stays on the spot.
float GaitRootLength(const Animation::Header& h) {
  return std::sqrt(h.m_vRootDisplacement[0] * h.m_vRootDisplacement[0] +
                   h.m_vRootDisplacement[1] * h.m_vRootDisplacement[1] +
                   h.m_vRootDisplacement[2] * h.m_vRootDisplacement[2]);
}

float GaitHorizontalRoot(const Animation::Header& h) {
  return std::hypot(h.m_vRootDisplacement[0], h.m_vRootDisplacement[2]);
}

// Exactly 1 is kept instead of becoming 0, so the standing gait can still see that the animation
// has run through: 1.25 gives 0.25, but 1.0 stays 1.0.
float GaitWrapPhase(float phase) {
  VQ_ASSERT_MSG(phase >= 0.0f, "a gait phase went negative");
  return phase == 1.0f ? 1.0f : std::fmod(phase, 1.0f);
}

int GaitTurnKey(int sign) { return sign == 0 ? 0 : (sign > 0 ? 1 : 2); }

}  // namespace

// The transition is remembered by its play id and looked up on each use. The channel found may
// already be free, so callers test its state too.
Animation::ActiveAnimation* ZActor::GetTransitionChannel() {
  if (m_TransitionPlayId == 0) return nullptr;
  return FindActiveAnimation(m_TransitionPlayId);
}

// Runs the machine again before it returns, so a caller inside the machine must return right after
// it. The counter lives in the context, which UpdatePathMovement makes anew for each update. When
// the limit is passed, mode and follow-up become 0, and the next update starts over through
// StartStandingGait.
void ZActor::SetGaitMode(GaitContext& c, int mode, int followUp) {
  if (++c.reentries > kGaitMaxSwitches) {
    ClearGaitAnimation();
    m_GaitWord &= ~0xFF;
    return;
  }
  c.previousMode = GetGaitMode();
  // The low four bits hold the mode, the next four the mode that follows it: a transition leading
  // into the moving gait is 0x42.
  m_GaitWord = (m_GaitWord & ~0xFF) | (mode & 0xF) | ((followUp & 0xF) << 4);
  RunGait(c);
}

void ZActor::TurnTowards(const GaitContext& c, float forward[2], const float wanted[2]) const {
  if (GaitIsZero(wanted)) return;
  float rate = c.gaitSpeed / 127.0f;
  if (c.hurry && m_pBoid) rate *= m_pBoid->m_ActualSpeed / 254.0f;
  rate *= c.set ? c.set->m_fTurnFactor : 12.0f;
  const float angle = ZActorGaitTable::SignedAngle(forward[0], forward[1], wanted[0], wanted[1]);
  const float limit = c.frameTime * std::max(std::fabs(angle) * rate * 0.6f, kGaitTurnMinimum);
  float step = 0.0f;
  ApproachFloatOut(step, 0.0f, angle, limit);
  const float s = std::sin(step), co = std::cos(step);
  const float x = forward[0] * co + forward[1] * s;
  const float z = -forward[0] * s + forward[1] * co;
  forward[0] = x;
  forward[1] = z;
  // Keeps rounding errors from changing the length over many frames; the frame conversions rely on
  // length 1.
  GaitNormalise(forward);
}

// ---- the machine ----

void ZActor::RunGait(GaitContext& c) {
  // The set must not be null; UpdatePathMovement enters the machine only when one is applied.
  const ZMoveSet& set = *c.set;
  const int key = GaitTurnKey(c.turnSign);
  // A set may have no cycle for the slope key at this speed; the level cycle is then better than
  // none.
  auto chooseWithFallback = [&](float speed) {
    std::uint8_t cycle = ChooseCycle(set, speed, key);
    if (cycle == ZActorGaitTable::kNone && key != 0) cycle = ChooseCycle(set, speed, 0);
    return cycle;
  };
  // Has to run before ClearGaitAnimation, which drops the animation whose flags pick the sound to
  // stop.
  auto stopGaitSound = [&] {
    if (m_pGaitAnimation) StopAnimationSound((m_pGaitAnimation->m_Flags & Animation::kFlagAim) != 0, 0, true);
  };
  auto transitionMatch = [&](int t, const float localPath[2]) {
    return GaitDot(m_Gait.m_TransitionDirection[t], localPath);
  };
  // Starts the piece of the running transition (index m_nSubAnimIndex) on the transition channel.
  auto playPiece = [&](bool stop) {
    // The index into the measured tables comes from the pointer's place in the array, so the
    // running transition must belong to this same set.
    const int index = int(m_pRunningTransition - set.m_Transitions);
    const ZMoveSetSubAnimation& sub = *m_pRunningTransition->m_pSubAnimation;
    const Animation::Header* h =
        GetAnimationVariant(sub.m_AnimId, std::uint32_t(m_VariationMask), m_VariationSeed);
    m_pGaitAnimation = h;
    // With no animation found, the transition mode sees the null pointer and goes on to its
    // follow-up mode.
    if (!h) return;
    const float last = float(std::max(h->m_nFrames - 1, 1));
    float phase = sub.m_fStartPhase;
    if (stop) {
      phase = m_Gait.m_TransitionPhases[index][2];
    } else if ((m_GaitFlags & kGaitStartAtMarker) && m_nSubAnimIndex == 0) {
      phase = m_Gait.m_TransitionPhases[index][2];
    }
    // Time left over from the animation before is skipped at the start of this one, but not beyond
    // the piece's end. It is zeroed here because UpdatePathMovement would otherwise add it a
    // second time.
    if (!stop && c.phaseCarry > 0.0f) {
      phase = std::min(phase + ZActorGaitTable::SecondsToPhase(c.phaseCarry, h->m_nFrames), sub.m_fEndPhase);
      c.phaseCarry = 0.0f;
    }
    const bool mirrored = sub.m_Mirrored != 0;
    m_GaitFlags =
        mirrored ? std::uint8_t(m_GaitFlags | kGaitMirrored) : std::uint8_t(m_GaitFlags & ~kGaitMirrored);
    const std::uint32_t flags = playflags::kKeepShortBlend | (mirrored ? playflags::kMirrored : 0u);
    // The channel counts in frames: phase 0.5 of a 31-frame animation starts at frame 15.
    Animation::ActiveAnimation* channel = PlayAnimation(h, flags, phase * last, -1.0f, 1.0f);
    m_TransitionPlayId = channel ? channel->m_iPlayId : 0;
    // A negative value in the piece means that the animation's own blend applies.
    m_fGaitBlend = sub.m_fValue >= 0.0f ? sub.m_fValue : h->m_fBlendIn;
    m_fEndPhase = m_Gait.m_TransitionEndPhase[index];
    m_fTargetCyclePhase = m_Gait.m_TransitionPhases[index][1];
    m_Gait.m_fCyclePhase = phase;
    // Fixed in world space at the start, because the body's forward changes while the root motion
    // turns it. The test for having turned away and the root turn's correction both use this
    // direction.
    GaitFromFrame(m_vTransitionWorldDir, m_Gait.m_TransitionDirection[index], c.forward);
    if (m_pBoid && m_pBoid->m_eState != ZBoid::kInactive) {
      // The walker takes the speed of the cycle the transition starts from; an index outside the
      // table counts as standing still.
      const int from = m_pRunningTransition->m_From;
      m_pBoid->SetSpeed(std::max(0.0f, from < ZMoveSet::kMaxCycles ? m_Gait.m_CycleSpeed[from] : 0.0f));
    }
  };
  // StartStandingGait leaves either the standing or the moving mode, depending on the walker, and
  // that mode runs within the same update.
  auto abandon = [&]() {
    StartStandingGait();
    c.moving = c.movingSaved;
    SetGaitMode(c, GetGaitMode(), 0);
  };

  switch (GetGaitMode()) {
    case kGaitStanding: {
      m_GaitFlags |= kGaitWalkLook;
      // An animation that travels can't serve as a standing pose, so it is dropped and a new one
      // picked below.
      if (m_pGaitAnimation && GaitRootLength(*m_pGaitAnimation) > 1.0f) m_pGaitAnimation = nullptr;
      // A start transition walks straight ahead: it is for a first leg longer than 25, or a
      // segment that is all within 25. A short first leg with more route after it starts
      // in the moving gait below, which follows the turn.
      const float first = m_pBoid ? m_pBoid->GetDistanceToTargetFromPosition() : 0.0f;
      const bool straightStart = first > 25.0f || c.distance <= 25.0f;
      if (c.distance > 0.5f && c.currentSpeed == 0.0f && straightStart) {
        // Also clears m_pGaitAnimation, which the transition mode must find null before it starts
        // a piece.
        ClearGaitAnimation();
        const std::uint8_t target = chooseWithFallback(c.gaitSpeed);
        float localPath[2];
        GaitToFrame(localPath, c.pathDirection, c.forward);
        std::uint8_t t = ChooseTransition(set, 0, target, true, true, 0.0f, localPath, c.distance);
        // There must be room for the start, the shortest stop and 20 more: a start of 60 and a
        // stop of 50 need a distance above 130.
        if (t != ZActorGaitTable::kNone &&
            m_Gait.m_TransitionLength[t] + m_fShortestTransition + 20.0f < c.distance) {
          // 0.71 is about the cosine of 45 degrees. A start that leads further away from the path
          // is replaced by one chosen without a direction, which begins at its marker phase.
          if (c.moving && transitionMatch(t, localPath) >= 0.71f) {
            m_GaitFlags &= std::uint8_t(~(kGaitAbandonable | kGaitStartAtMarker));
          } else {
            t = ChooseTransition(set, 0, target, false, false, 0.0f, nullptr, -1.0f);
            m_GaitFlags = std::uint8_t((m_GaitFlags | kGaitStartAtMarker) & ~kGaitAbandonable);
          }
          // The second choice may find nothing, so the index is tested before the flags are read.
          const bool rootTurn = t != ZActorGaitTable::kNone && (set.m_Transitions[t].m_Flags & 1);
          m_GaitFlags = rootTurn ? std::uint8_t(m_GaitFlags | kGaitRootTurn)
                                 : std::uint8_t(m_GaitFlags & ~kGaitRootTurn);
          m_ChosenTransition = t;
          SetGaitMode(c, kGaitTransition, kGaitMoving);
          return;
        }
      }
      // No start transition fits, so the cycle begins directly. This can't bounce between the
      // modes: the moving gait returns to standing only at speed 0 and distance 0, and neither
      // condition here holds then.
      if (c.currentSpeed > 0.0f || c.distance > 0.5f) {
        c.wanted[0] = c.pathDirection[0];
        c.wanted[1] = c.pathDirection[1];
        ClearGaitAnimation();
        m_ChosenTransition = 255;
        SetGaitMode(c, kGaitMoving, 0);
        return;
      }
      // The standing animation has run through. The reset also clears the chosen cycle, so the
      // code below picks afresh, and the time past the end is carried over in seconds.
      if (m_Gait.m_fCyclePhase >= 1.0f) {
        const float rest = m_Gait.m_fCyclePhase - m_fEndPhase;
        if (m_pGaitAnimation)
          c.phaseCarry = ZActorGaitTable::PhaseToSeconds(rest, m_pGaitAnimation->m_nFrames);
        ClearGaitAnimation();
      }
      if (c.distance <= 0.5f) {
        if (m_ChosenCycle == 255) m_ChosenCycle = ChooseCycle(set, 0.0f, 0);
        if (!m_pGaitAnimation && m_ChosenCycle != 255) {
          // A new random number for each pick, not the seed kept for the walking cycles, so one
          // standing animation can follow a different one.
          const float random = g_pSys ? g_pSys->RandomUnit(__FILE__, __LINE__) : 0.0f;
          const Animation::Header* h =
              GetAnimationVariant(set.m_Cycles[m_ChosenCycle].m_AnimId, m_iAnimVariationFlags, random);
          // Clearing the choice as well lets the next update draw again.
          if (h && GaitRootLength(*h) > 1.0f) {
            h = nullptr;
            m_ChosenCycle = 255;
          }
          m_pGaitAnimation = h;
          if (h) m_fGaitBlend = h->m_fBlendIn;
        }
      }
      return;
    }
    case kGaitTransition:
    case kGaitStop: {
      const bool stop = GetGaitMode() == kGaitStop;
      int followUp = GetGaitFollowUpMode();
      // A null animation is the signal that the chosen transition hasn't started yet; on later
      // updates this block is skipped.
      if (!m_pGaitAnimation && m_ChosenTransition != 255) {
        const ZMoveSetTransition* tr = &set.m_Transitions[m_ChosenTransition];
        if (m_pRunningTransition != tr) m_nSubAnimIndex = 0;
        m_pRunningTransition = tr;
        playPiece(stop);
        // A stop is used up once it has been started, so the block above can't start it again.
        if (stop) m_ChosenTransition = 255;
      }
      if (followUp == 0) {
        followUp = kGaitStanding;
        m_GaitWord = (m_GaitWord & ~0xF0) | (followUp << 4);
      }
      Animation::ActiveAnimation* channel = GetTransitionChannel();
      // If the piece couldn't start or its channel is gone, the machine moves on to the follow-up
      // mode instead of waiting for an end that can't come.
      if (!m_pGaitAnimation || !channel || !m_pRunningTransition) {
        ClearGaitAnimation();
        m_ChosenTransition = 255;
        SetGaitMode(c, followUp, 0);
        return;
      }
      const bool stopped = channel->GetState() == Animation::kStateFree;
      // A free channel counts as the end too, whatever phase was reached.
      if (m_Gait.m_fCyclePhase >= m_fEndPhase || stopped) {
        const int to = m_pRunningTransition->m_To;
        // The walker takes over the speed of the cycle the transition leads to, so the next gait
        // doesn't have to accelerate again.
        if (!stop && m_pBoid && to < ZMoveSet::kMaxCycles)
          m_pBoid->SetSpeed(std::max(0.0f, m_Gait.m_CycleSpeed[to]));
        // Carried as seconds, since the next animation may have a different number of frames.
        c.phaseCarry = ZActorGaitTable::PhaseToSeconds(std::max(0.0f, m_Gait.m_fCyclePhase - m_fEndPhase),
                                                       m_pGaitAnimation->m_nFrames);
        // Tells UpdatePathMovement not to advance the following cycle by this frame's time again.
        c.ended = true;
        // Has to survive the reset: the moving gait adds it to the new cycle's phase so that the
        // feet go on from where the transition left them.
        const float targetPhase = m_fTargetCyclePhase;
        ClearGaitAnimation();
        m_fTargetCyclePhase = targetPhase;
        m_pRunningTransition = nullptr;
        SetGaitMode(c, followUp, 0);
        return;
      }
      // 0.69 is a little looser than the 0.71 asked for at a start and the 0.7 at a turn, so a
      // transition that was just accepted isn't dropped over a tiny change.
      const bool turnedAway = (m_GaitFlags & kGaitRootTurn) && !stop &&
                              GaitDot(m_vTransitionWorldDir, c.pathDirection) < 0.69f &&
                              !GaitIsZero(c.pathDirection);
      // A stop chosen by AlignStop is given up when the end of the segment moves away, that is,
      // when it is further off than last frame.
      const bool movedAway = (m_GaitFlags & kGaitAbandonable) && c.distance > m_fLastEndDistance;
      if (turnedAway || movedAway) abandon();
      return;
    }
    case kGaitMoving: {
      m_GaitFlags |= kGaitWalkLook;
      m_ChosenTransition = 255;
      if (m_pGaitAnimation && m_ChosenCycle != 255 && m_Gait.m_CycleSpeed[m_ChosenCycle] <= 1.0f) {
        m_pGaitAnimation = nullptr;
      }
      if (m_ChosenCycle == 255) {
        std::uint8_t cycle = chooseWithFallback(c.gaitSpeed);
        // A cycle this slow is a standing one. Cycle 1 takes its place if the set has more than
        // two cycles; otherwise no cycle is played.
        if (cycle != 255 && m_Gait.m_CycleSpeed[cycle] <= 1.0f) cycle = set.m_nCycles > 2 ? 1 : 255;
        m_ChosenCycle = cycle;
      }
      if (c.currentSpeed <= 0.0f && c.distance == 0.0f) {
        stopGaitSound();
        ClearGaitAnimation();
        SetGaitMode(c, kGaitStanding, 0);
        return;
      }
      // The turn has already switched the mode and run the machine, so nothing more may happen
      // here.
      if (TryStartTurn(c)) return;
      // The cycle is chosen again when the slope key changed or the speeds differ by more than a
      // tenth: gait speed 127 against a cycle of 110 gives a ratio of 1.155, so it is.
      if (m_ChosenCycle != 255 && (set.m_Cycles[m_ChosenCycle].m_TurnKey != key ||
                                   !GaitRatio(c.gaitSpeed, m_Gait.m_CycleSpeed[m_ChosenCycle], 0.1f))) {
        const std::uint8_t cycle = chooseWithFallback(c.gaitSpeed);
        if (cycle != m_ChosenCycle) {
          // The phase is taken relative to the old cycle's foot phase, and the new one's is added
          // further down, so the step goes on unbroken. Phase 0.1 with foot phase 0.3 gives -0.2,
          // wrapped to 0.8; a new foot phase of 0.25 makes that 1.05, or 0.05.
          float phase = m_Gait.m_fCyclePhase - m_Gait.m_CycleFootPhase[m_ChosenCycle];
          if (phase < 0.0f) phase += 1.0f;
          phase = std::fmod(phase, 1.0f);
          ClearGaitAnimation();
          m_ChosenCycle = cycle;
          // After the reset, which sets the phase to 0.
          m_Gait.m_fCyclePhase = phase;
        }
      }
      if (!m_pGaitAnimation && m_ChosenCycle != 255) {
        m_pGaitAnimation = GetCycleAnimation(set, m_ChosenCycle);
        if (m_pGaitAnimation) m_fGaitBlend = m_pGaitAnimation->m_fBlendIn;
        m_Gait.m_fCyclePhase = std::fmod(
            m_Gait.m_fCyclePhase + m_fTargetCyclePhase + m_Gait.m_CycleFootPhase[m_ChosenCycle], 1.0f);
      }
      // The phase falls below the last one when the cycle wraps, so the sound starts once per
      // round, and at once after a reset.
      if (m_pGaitAnimation &&
          (m_fRecordedCyclePhase == -1.0f || m_Gait.m_fCyclePhase < m_fRecordedCyclePhase)) {
        PlayAnimationSound(std::int32_t(m_pGaitAnimation->m_CharacterWord12),
                           (m_pGaitAnimation->m_Flags & Animation::kFlagAim) != 0, nullptr, 0.0f, false, 0);
      }
      m_fRecordedCyclePhase = m_Gait.m_fCyclePhase;
      // Used up: it may shift the start of one cycle, not of the next one as well.
      m_fTargetCyclePhase = 0.0f;
      return;
    }
    default:
      m_GaitWord = (m_GaitWord & ~0xF) | kGaitStanding;
      return;
  }
}

// Starts a turning transition out of a walking cycle. False leaves the gait as it was; true means
// the mode has changed and the machine has run. It is tried in the moving gait and once more after
// the walker has moved.
bool ZActor::TryStartTurn(GaitContext& c) {
  if (!c.moving || m_ChosenCycle == 255 || m_ChosenCycle == 0) return false;
  if (m_ChosenCycle != m_PreferredState && m_ChosenCycle != m_LastPreferredState) return false;
  // Below 0.8, the way to go is more than about 37 degrees off the direction wanted for the body.
  if (GaitDot(c.wanted, c.pathDirection) >= 0.8f) return false;
  const float cycleSpeed = m_Gait.m_CycleSpeed[m_ChosenCycle];
  // The walker must really move at about the cycle's pace: for a cycle of 120, between 60 and 180.
  if (!(c.currentSpeed > 0.5f * cycleSpeed && c.currentSpeed < 1.5f * cycleSpeed)) return false;
  if (!m_pBoid || m_pBoid->GetArrivalState() != ZHumanBoid::kKeepGoing) return false;
  float localPath[2];
  GaitToFrame(localPath, c.pathDirection, c.forward);
  const std::uint8_t t = ChooseTransition(*c.set, m_ChosenCycle, m_PreferredState, true, true,
                                          m_Gait.m_fCyclePhase, localPath, -1.0f);
  if (t == ZActorGaitTable::kNone || GaitDot(m_Gait.m_TransitionDirection[t], localPath) < 0.7f) return false;
  if (m_pGaitAnimation) StopAnimationSound((m_pGaitAnimation->m_Flags & Animation::kFlagAim) != 0, 0, true);
  ClearGaitAnimation();
  m_ChosenTransition = t;
  // Set after the reset, which writes some of these flags itself. Without the walk-look flag the
  // head isn't steered while the turn plays.
  m_GaitFlags =
      std::uint8_t((m_GaitFlags | kGaitRootTurn) & ~(kGaitAbandonable | kGaitStartAtMarker | kGaitWalkLook));
  SetGaitMode(c, kGaitTransition, kGaitMoving);
  return true;
}

// Runs after the walker has moved and does something in the moving mode alone. It either switches
// to a stop transition or to standing, or it matches the cycle's pace to the walker and shifts its
// phase so that a later stop fits the feet.
void ZActor::AlignStop(GaitContext& c) {
  if (GetGaitMode() != kGaitMoving || m_ChosenCycle == 255) return;
  const ZMoveSet& set = *c.set;
  const float cycleSpeed = m_Gait.m_CycleSpeed[m_ChosenCycle];
  auto chooseStop = [&](const float endDirection[2], const float forward[2]) {
    const std::uint8_t stand = ChooseCycle(set, 0.0f, 0);
    float local[2];
    GaitToFrame(local, endDirection, forward);
    return std::pair<std::uint8_t, std::uint8_t>(
        stand,
        ChooseTransition(set, m_ChosenCycle, stand, true, true, m_Gait.m_fCyclePhase, local, c.distance));
  };
  // 1. A stop transition that ends on the spot.
  if (c.moving && c.endSpeed == 0.0f && c.distance <= m_Gait.m_fLongestStandingTransition &&
      GaitRatio(c.currentSpeed, cycleSpeed, 0.3f)) {
    const auto [stand, t] = chooseStop(c.endDirection, c.forward);
    // The transition must cover the rest of the way, and the rest must be at least half of it:
    // with a length of 80, a distance of 60 passes and 30 doesn't.
    if (t != ZActorGaitTable::kNone && m_Gait.m_TransitionLength[t] >= c.distance &&
        GaitRatio(c.distance, m_Gait.m_TransitionLength[t], 0.5f)) {
      if (m_pGaitAnimation)
        StopAnimationSound((m_pGaitAnimation->m_Flags & Animation::kFlagAim) != 0, 0, true);
      // The transition begins later by what it is too long. A surplus of 20 with a cycle root of
      // 160 is 0.125 of a cycle, turned into seconds, and the starting piece skips that time. This
      // needs the cycle's animation, so it comes before the reset.
      const float surplus = m_Gait.m_TransitionLength[t] - c.distance;
      VQ_ASSERT(surplus >= 0.0f);
      if (m_pGaitAnimation) {
        const float root = GaitHorizontalRoot(*m_pGaitAnimation);
        c.phaseCarry =
            root > 0.0f ? ZActorGaitTable::PhaseToSeconds(surplus / root, m_pGaitAnimation->m_nFrames) : 0.0f;
      }
      ClearGaitAnimation();
      m_ChosenCycle = stand;
      m_ChosenTransition = t;
      const bool rootTurn = set.m_Transitions[t].m_Flags & 1;
      m_GaitFlags = std::uint8_t(rootTurn ? (m_GaitFlags | kGaitRootTurn) : (m_GaitFlags & ~kGaitRootTurn));
      // Lets the machine give the stop up if the end moves away while it plays.
      m_GaitFlags = std::uint8_t((m_GaitFlags | kGaitAbandonable) & ~kGaitStartAtMarker);
      if (m_Gait.m_TransitionAngle[t] != 0.0f) m_GaitFlags |= kGaitTurning;
      SetGaitMode(c, kGaitTransition, kGaitStanding);
      return;
    }
  }
  // 2. Arrived.
  if (c.currentSpeed <= 0.0f && c.distance == 0.0f) {
    if (m_pGaitAnimation) StopAnimationSound((m_pGaitAnimation->m_Flags & Animation::kFlagAim) != 0, 0, true);
    ClearGaitAnimation();
    SetGaitMode(c, kGaitStanding, 0);
    return;
  }
  // 3. The cycle plays at the walker's speed.
  if (cycleSpeed > 0.0f) c.speedScale = c.currentSpeed / cycleSpeed;
  // 4. The stopping target.
  if (m_fStopTarget != -1.0f &&
      (c.distance > m_fLastEndDistance || !c.moving || c.endSpeed != 0.0f || !c.lastStretch)) {
    m_fStopTarget = -1.0f;
    m_fStopRate = 0.0f;
    m_GaitFlags2 |= kStopFoot0 | kStopFoot1;
  }
  const ZMoveSetCycle& cycle = set.m_Cycles[m_ChosenCycle];
  if (c.moving && c.endSpeed == 0.0f && c.lastStretch && m_fStopTarget == -1.0f) {
    const auto [stand, t] = chooseStop(c.endDirection, c.heading);
    (void)stand;
    if (t == ZActorGaitTable::kNone) {
      if (cycle.m_Flags & ZMoveSet::kCycleFlagStopAtPhase0) {
        // Practically 0, yet positive, so step 5 still runs and brings the cycle to phase 0 right
        // at the end of the way.
        m_fStopTarget = 0.0000001f;
        m_fStopRate = cycle.m_fStopRate;
        m_GaitFlags2 = std::uint8_t((m_GaitFlags2 | kStopFoot0) & ~kStopFoot1);
      } else {
        // 0 switches step 5 off. As it differs from -1, the choice isn't repeated each frame.
        m_fStopTarget = 0.0f;
        m_fStopRate = 0.0f;
        m_GaitFlags2 |= kStopFoot0 | kStopFoot1;
      }
    } else {
      // The stop will begin this far before the end, and either foot may lead.
      m_fStopTarget = m_Gait.m_TransitionLength[t];
      m_fStopRate = cycle.m_fStopRate;
      m_GaitFlags2 |= kStopFoot0 | kStopFoot1;
    }
  }
  // 5. Nudge the phase so the stop starts on the right foot.
  const float g = m_fStopTarget, w = m_fStopRate;
  if (g > 0.0f && w > 0.0f && !GetTransitionChannel() && g <= c.distance &&
      (m_GaitFlags2 & (kStopFoot0 | kStopFoot1)) && m_pGaitAnimation) {
    const float duration = float(m_pGaitAnimation->m_nFrames) * ZActorGaitTable::kSecondsPerFrame;
    const float root = GaitHorizontalRoot(*m_pGaitAnimation);
    if (duration > 0.0f && root > 0.0f) {
      // n is the number of cycles left before the stop begins and A the phase the cycle will have
      // there. With distance 300, target 60 and root 160, n is 1.5; a phase of 0.3 now gives A =
      // 0.8.
      const float n = (c.distance - g) / root;
      const float phase = m_Gait.m_fCyclePhase > 1.0f ? m_Gait.m_fCyclePhase - 1.0f : m_Gait.m_fCyclePhase;
      float A = n - std::floor(n) + phase;
      A -= std::floor(A);
      float correction = 1.0f;
      // The smallest shift wins. For A = 0.8, foot 0 offers -0.8 or 0.2 and foot 1 offers -0.3, so
      // the phase is to gain 0.2. The starting value 1 means that no shift was found.
      if (m_GaitFlags2 & kStopFoot0) {
        if (std::fabs(A) < 1.0f) correction = -A;
        if (std::fabs(1.0f - A) < std::fabs(correction)) correction = 1.0f - A;
      }
      if ((m_GaitFlags2 & kStopFoot1) && std::fabs(0.5f - A) < std::fabs(correction)) correction = 0.5f - A;
      if (correction < 1.0f) {
        // Out of view the phase may jump. In view the shift is spread over the time left, and the
        // cycle's stop rate caps it: 0.2 over 1.5 cycles of one second is about 0.133 a second.
        const float limit =
            (m_GaitFlags & kGaitNotInView)
                ? 1000.0f
                : std::min(w * c.speedScale / duration,
                           n > 0.0f ? std::fabs(correction / (n * duration)) * 1.00001f : 1000.0f) *
                      c.frameTime;
        VQ_ASSERT(limit >= 0.0f);
        float step = 0.0f;
        ApproachFloatOut(step, 0.0f, correction, limit);
        if (std::fabs(step) > 0.0001f) {
          // A backward shift can take the phase below 0, which GaitWrapPhase asserts against, so
          // whole rounds are added.
          m_Gait.m_fCyclePhase += step;
          while (m_Gait.m_fCyclePhase < 0.0f) m_Gait.m_fCyclePhase += 1.0f;
        }
      }
    }
  }
}

// ---- the walk look ----

namespace {

constexpr float kWalkLookFar = 300.0f;         // beyond this a glance at others may start
constexpr float kWalkLookNear = 200.0f;        // nearer, the head looks past the target
constexpr float kWalkLookSearch = 500.0f;      // radius of the characters looked at
constexpr float kWalkLookDrop = 1000.0f;       // a looked-at character this far is let go
constexpr float kWalkLookHeadHeight = 180.0f;  // the head above the actor's origin
constexpr int kWalkLookMaxObjects = 2;

// A random number 0 .. 1023, as the look-around's chances are counted.
int WalkLookRandom() { return g_pSys ? int(g_pSys->RandomUnit(__FILE__, __LINE__) * 1023.0f) : 0; }

}  // namespace

// Steers the head while the actor walks. In look mode 2 it follows another character, otherwise
// the route. If neither gives a direction, `look` stays zero and the head isn't touched.
void ZActor::UpdateWalkLook(const GaitContext& c, const ZVec3& position, const ZVec3& target,
                            float frameTime) {
  (void)frameTime;
  if (m_pBones && m_pBones->IsRagdollActive()) {
    m_LookMode = 0;
    m_rLookObject = 0;
    return;
  }
  const ZVec3 head{position.x, position.y + kWalkLookHeadHeight, position.z};
  ZVec3 look{0.0f, 0.0f, 0.0f};
  if (m_LookMode != 2 && HasRoute()) {
    const float d = ZVec3::Distance(head, target);
    // About 22 values in 1023 start a glance, tested anew at each update. Without g_pSys the
    // number is 0, so none starts.
    if (d > kWalkLookFar && WalkLookRandom() > 1000) m_LookMode = 2;
    const int after = std::max<int>(0, m_iNextPathTarget) + 1;
    if (d > kWalkLookNear || !m_pBoid || m_pBoid->GetCurrentWaypoint().final || after >= m_Path.GetSize()) {
      ZVec3::Sub(look, target, head);
    } else {
      // Near the target: where the route goes on from it.
      ZVec3 next;
      m_Path.GetWaypointPosition(after, next);
      ZVec3::Sub(look, next, target);
    }
    // Close to the end, the ordered end direction outweighs what is left of the way.
    if (m_pBoid && m_pBoid->GetRemainingDistance() < 100.0f && (m_Mask1 & kMask1EndDirection)) {
      look.x += 500.0f * m_vEndDir.x;
      look.z += 500.0f * m_vEndDir.z;
    }
    // Limits the pitch: with 100 horizontally, the look rises at most 20 and drops at most 40.
    const float horizontal = std::hypot(look.x, look.z);
    if (look.y > 0.2f * horizontal) look.y = 0.2f * horizontal;
    if (look.y < -0.4f * horizontal) look.y = -0.4f * horizontal;
  }
  // Not an else branch: a glance begun just above looks for its character at once. If it finds
  // none, the direction along the route still holds.
  if (m_LookMode == 2) {
    if (!m_rLookObject && m_PathObject.IsRegistered() && GetPathSystem()) {
      ZNavObjectNear found[kWalkLookMaxObjects];
      const ZPathFinderAccess* access = GetPathFinderAccess();
      // Two results are asked for because the actor itself may be one of them. The first other
      // character ends the search, seen or not.
      const int n = access->FindAgentsNear(m_PathObject, found, kWalkLookMaxObjects, kWalkLookSearch);
      for (int i = 0; i < n; ++i) {
        ZGEOM* owner = found[i].m_pAgent ? found[i].m_pAgent->owner : nullptr;
        if (!owner || owner == this) continue;
        if (CanSee(owner)) m_rLookObject = GetRefFromGeom(owner);
        break;
      }
    }
    ZGEOM* object = m_rLookObject ? GetGeomFromRef(m_rLookObject) : nullptr;
    if (object) {
      ZMat3 m;
      ZVec3 p;
      object->m_pBaseGeom->GetWorldTransform(m, p);
      ZVec3::Sub(look, p, head);
      const float distance = ZVec3::Length(look);
      const float cosine =
          distance > 0.0f ? (look.x * c.forward[0] + look.z * c.forward[1]) / distance : 1.0f;
      // The glance ends when the character is more than about 72 degrees off the way ahead, too
      // far away, or by chance. The direction found is still used this time.
      if (cosine < 0.3f || WalkLookRandom() > 1010 || distance >= kWalkLookDrop) {
        m_rLookObject = 0;
        m_LookMode = 1;
      }
    } else {
      m_LookMode = 1;
    }
  }
  // The direction becomes a point 1000 away from the head, then goes from world space into the
  // actor's own frame, as LookAtPoint is given a local point.
  if (ZVec3::LengthSq(look) > 50.0f) {
    ZVec3::Normalize(look);
    ZVec3::Scale(look, 1000.0f);
    ZVec3 world;
    ZVec3::Add(world, look, head);
    ZMat3 m;
    ZVec3 p;
    m_pBaseGeom->GetWorldTransform(m, p);
    ZVec3 local;
    ZVec3::Sub(local, world, p);
    ZMat3::InvRotateVec(local, local, m);
    // The factor is 1 up to gait speed 150 and grows from there: at 300 it is 2.5.
    LookAtPoint(local, 1.0f + std::max(c.gaitSpeed - 150.0f, 0.0f) / 150.0f * 1.5f);
  }
}

// ---- the per-frame steps ----

void ZActor::UpdatePathMovement(const ZVec3& actorPosition, const ZVec3& actorForward, ZVec3& walkerPosition,
                                ZVec3& facing, bool moving, float frameTime) {
  const float t = frameTime < 0.0f ? m_fFrameTime : frameTime;
  m_GaitFlags |= kGaitRan;
  if (GetGaitMode() == kGaitNone) StartStandingGait();

  // While a transition plays, its channel sets the phase: frame 20 of 41 frames is 0.5. A free
  // channel counts as 1, run through.
  if (Animation::ActiveAnimation* channel = GetTransitionChannel()) {
    if (channel->GetState() != Animation::kStateFree && channel->m_pHeader) {
      const float last = float(std::max(channel->m_pHeader->m_nFrames - 1, 1));
      m_Gait.m_fCyclePhase = channel->m_fFrame / last;
      VQ_ASSERT(m_Gait.m_fCyclePhase >= 0.0f);
    } else {
      m_Gait.m_fCyclePhase = 1.0f;
    }
  }

  GaitContext c;
  c.frameTime = t;
  c.forward[0] = actorForward.x;
  c.forward[1] = actorForward.z;
  GaitNormalise(c.forward);
  if (GaitIsZero(c.forward)) c.forward[1] = 1.0f;
  c.moving = moving;
  ZHumanBoid& walker = *m_pBoid;
  ZVec3 position = actorPosition;
  // The tracker decides where the actor stands; if the actor is elsewhere, its position is
  // corrected and the ground contact renewed.
  if (position.x != walker.GetTracker().x || position.z != walker.GetTracker().z) {
    position.x = walker.GetTracker().x;
    position.z = walker.GetTracker().z;
    UpdateGroundContact(position, false, false);
  }
  Animation::ActiveAnimation* transition = GetTransitionChannel();
  // The transition carries the body, so no new start or turn may be chosen from the walker's
  // movement.
  if (transition && transition->GetState() != Animation::kStateFree) c.moving = false;
  c.movingSaved = c.moving;
  c.hurry = (walker.m_Mask & kWalkerHurry) != 0;

  // The body heads for the walker's steering point; the route goes on along its aim.
  ZHumanBoid::MovementInfo mv;
  walker.GetMovementInfo(mv);
  VQ_ASSERT_MSG(mv.speed >= 0.0f && mv.endSpeed >= 0.0f, "a walker reported a negative speed");
  c.currentSpeed = mv.speed;
  c.wanted[0] = mv.bodyDirection.x;
  c.wanted[1] = mv.bodyDirection.y;
  c.pathDirection[0] = mv.moveDirection.x;
  c.pathDirection[1] = mv.moveDirection.y;
  c.distance = std::max(0.0f, mv.distance);
  c.endSpeed = mv.endSpeed;
  c.endDirection[0] = mv.endDirection.x;
  c.endDirection[1] = mv.endDirection.y;
  // On a path that ends in an obstacle no stopping target is chosen.
  c.lastStretch = walker.GetCurrentWaypoint().final && !(walker.GetFlags() & ZHumanBoid::kPathEndsInObstacle);
  c.heading[0] = mv.moveDirection.x;
  c.heading[1] = mv.moveDirection.y;
  // The order matters: a standing walker keeps its facing, then an empty path direction is filled
  // from the forward one, and last an empty wanted direction takes the path's, which is set by
  // then.
  if (c.currentSpeed == 0.0f) {
    c.wanted[0] = c.forward[0];
    c.wanted[1] = c.forward[1];
  }
  if (GaitIsZero(c.pathDirection)) {
    c.pathDirection[0] = c.forward[0];
    c.pathDirection[1] = c.forward[1];
  }
  if (GaitIsZero(c.wanted)) {
    c.wanted[0] = c.pathDirection[0];
    c.wanted[1] = c.pathDirection[1];
  }
  if (IsOnFlaggedContactGeom()) {
    // A ground normal leaning the way the actor faces means downhill, which gives key 2; leaning
    // against it means uphill and key 1.
    const float d = m_ContactNormal.x * c.forward[0] + m_ContactNormal.z * c.forward[1];
    c.turnSign = d > 0.0f ? -1 : (d < 0.0f ? 1 : 0);
  }
  c.set = GetAppliedMoveSet();
  c.gaitSpeed =
      (c.hurry ? m_fMaxCycleSpeed : GetGaitSpeed(c.set, GaitTurnKey(c.turnSign))) * m_fMoveSpeedMultiplier;
  if ((m_GaitFlags & kGaitWalkLook) && !(m_GaitFlags & kGaitNotInView) && HasRoute()) {
    UpdateWalkLook(c, position, walker.GetCurrentWaypoint().position, t);
  }

  float forward[2] = {c.forward[0], c.forward[1]};
  if (c.set) {
    RunGait(c);
    transition = GetTransitionChannel();
    const bool transitionPlays = transition && transition->GetState() != Animation::kStateFree;
    // With nothing to play, the body faces the wanted direction at once and stays with the
    // tracker, unless the full-body bit forbids it.
    if (!m_pGaitAnimation) {
      if (!(m_Mask1 & kMask1FullBody)) {
        forward[0] = c.wanted[0];
        forward[1] = c.wanted[1];
        position = walker.GetTracker();
        FollowGround(position, true, true, t);
      }
    } else {
      // Leftover time that no new piece has used: frames for a running transition, phase for a
      // cycle.
      if (c.phaseCarry != 0.0f) {
        if (transitionPlays) {
          transition->m_fFrame += c.phaseCarry * ZLNKOBJ::kFramesPerSecond;
        } else {
          m_Gait.m_fCyclePhase += ZActorGaitTable::SecondsToPhase(c.phaseCarry, m_pGaitAnimation->m_nFrames);
        }
        c.phaseCarry = 0.0f;
      }
      if (!transitionPlays) m_Gait.m_fCyclePhase = GaitWrapPhase(m_Gait.m_fCyclePhase);

      if (transitionPlays) {
        // The transition's root motion carries the body.
        transition->m_fBlend = m_fGaitBlend;
        ZVec3 delta;
        ZMat3 m;
        ZVec3 p;
        GetActorTransform(m, p);
        ZMat3::RotateVec(delta, m_RootDeltaPosition, m);
        if (m_GaitFlags & kGaitRootTurn) {
          // The body goes where the root takes it, and the walker's tracker with it.
          if (t > 0.0f) walker.MoveTracker(-1.0f, delta.x, delta.z, t);
          const ZVec3& turn = m_RootDeltaRotation.row0;
          const float yaw = ZActorGaitTable::SignedAngle(0.0f, 1.0f, turn.x, turn.z);
          const float s = std::sin(yaw), co = std::cos(yaw);
          const float x = forward[0] * co + forward[1] * s, z = -forward[0] * s + forward[1] * co;
          forward[0] = x;
          forward[1] = z;
          GaitContext limited = c;
          limited.gaitSpeed = 127.0f * 0.2f;  // at most 0.2 x turn factor x t beyond the root turn
          TurnTowards(limited, forward, m_vTransitionWorldDir);
        } else {
          // The root motion gives only the length of the step here; the walker keeps to its own
          // route.
          MoveWalker(std::hypot(delta.x, delta.z), walker.m_fSpeed, t);
          TurnTowards(c, forward, c.wanted);
        }
        position = walker.GetTracker();
        FollowGround(position, true, true, t);
      } else {
        // Speed control of the walker.
        const float v = walker.m_fSpeed, d = c.distance, s = c.gaitSpeed;
        // The constant deceleration that stops the walker just at the end: speed 100 with 50 to go
        // needs -100.
        const float b = (v > 0.0f && d > 0.0f) ? -v * v / (2.0f * d) : 0.0f;
        const float a = std::max(10.0f, c.set->m_fAccelerationFactor * (c.hurry ? 9999.0f : 400.0f));
        const float r = std::max(10.0f, c.set->m_fDecelerationFactor * (c.hurry ? 9999.0f : 200.0f));
        if (d == 0.0f || GetGaitMode() == kGaitStanding) {
          MoveWalker(0.0f, 0.0f, t);  // the walker's actual speed tells that it stood this frame
        } else if (c.endSpeed != 0.0f || -(r * s / 127.0f) <= b) {
          const float next = std::clamp(v + t * a * (s / 127.0f), 0.0f, s);
          MoveWalker(std::min(t * next, d), next, t);
        } else {
          // The step uses the mean of the old and the new speed, which fits a constant
          // deceleration, and is capped at the distance so the end isn't passed.
          const float next = std::max(0.0f, v + b * t);
          MoveWalker(std::min(t * (v + next) * 0.5f, d), next, t);
        }
        position = walker.GetTracker();
        TurnTowards(c, forward, c.wanted);
        FollowGround(position, true, true, t);
      }

      // Read again after the move, because AlignStop derives the cycle's pace from it.
      c.currentSpeed = walker.m_ActualSpeed;
      if (!TryStartTurn(c)) AlignStop(c);
      transition = GetTransitionChannel();
      const bool plays = transition && transition->GetState() != Animation::kStateFree;
      if (m_pGaitAnimation && !plays) {
        // In the frame a transition ended, the carried time has already moved the new cycle on.
        if (!c.ended) {
          m_Gait.m_fCycleDuration = float(m_pGaitAnimation->m_nFrames) * ZActorGaitTable::kSecondsPerFrame;
          if (m_Gait.m_fCycleDuration != 0.0f)
            m_Gait.m_fCyclePhase += t * c.speedScale / m_Gait.m_fCycleDuration;
        }
        m_Gait.m_fCyclePhase = GaitWrapPhase(m_Gait.m_fCyclePhase);
        const std::uint32_t flags =
            playflags::kKeepShortBlend | ((m_GaitFlags & kGaitMirrored) ? playflags::kMirrored : 0u);
        if (Animation::ActiveAnimation* pose =
                SetPoseFromAnimation(m_pGaitAnimation, m_Gait.m_fCyclePhase,
                                     m_fGaitBlend * ZActorGaitTable::kSecondsPerFrame, false, flags)) {
          pose->m_fDFrame = c.speedScale * ZLNKOBJ::kFramesPerSecond;
        }
      }
    }
  }

  walkerPosition = walker.GetTracker();
  // The tracker gives the place on the plane, the followed ground the height.
  walkerPosition.y = position.y;
  facing = ZVec3{forward[0], 0.0f, forward[1]};
  if (c.set || !m_pGaitAnimation) PlaceAtFacing(walkerPosition, facing);
  VQ_ASSERT_MSG(std::isfinite(c.gaitSpeed), "the gait speed is not a number");
  walker.m_fMaxSpeed = c.gaitSpeed;
  // Stored last: during the update the machine and AlignStop compare the new distance with the
  // previous frame's.
  m_fLastEndDistance = c.distance;
  m_LastPreferredState = m_PreferredState;
}

// Moves the actor without the machine, at a constant speed and without braking. The mode is set to
// none, so a later UpdatePathMovement starts the gait afresh.
void ZActor::UpdatePathMovementSimple(float frameTime) {
  float t = frameTime;
  // Written as a negation so that a frame time that is not a number is replaced as well as a
  // negative one.
  if (!(t >= 0.0f)) t = m_fFrameTime;
  m_GaitWord &= ~0xF;
  m_GaitFlags |= kGaitRan;
  ZHumanBoid& walker = *m_pBoid;
  const float speed = m_fGaitSpeed * m_fMoveSpeedMultiplier;
  // The body faces the way it moves: towards the walker's steering point.
  const ZVec2 dir = walker.GetOffsetFromTracker();
  MoveWalker(speed * t, speed, t);
  ZVec3 p = GetActorPosition();
  p.x = walker.GetTracker().x;
  p.z = walker.GetTracker().z;
  // Without real movement or a direction, just the position is set and the facing stays as it is.
  if (walker.m_ActualSpeed > 0.0f && (dir.x != 0.0f || dir.y != 0.0f)) {
    PlaceAtFacing(p, ZVec3{dir.x, 0.0f, dir.y});
  } else {
    SetWorldPosition(p);
  }
  walker.m_fMaxSpeed = speed;
  const ZMoveSet* set = GetAppliedMoveSet();
  if (set && walker.m_ActualSpeed > 0.1f) {
    if (m_ChosenCycle == 255) m_ChosenCycle = ChooseCycle(*set, walker.m_ActualSpeed, 0);
    if (!m_pGaitAnimation && m_ChosenCycle != 255) m_pGaitAnimation = GetCycleAnimation(*set, m_ChosenCycle);
  } else if (m_pGaitAnimation) {
    StopAnimationSound((m_pGaitAnimation->m_Flags & Animation::kFlagAim) != 0, 0, true);
    m_pGaitAnimation = nullptr;
  }
  // The frame count is tested because the phase step divides by it. The phase advances at the
  // animation's own pace here, not at the walker's.
  if (m_pGaitAnimation && m_pGaitAnimation->m_nFrames > 0) {
    m_Gait.m_fCyclePhase = std::fmod(
        m_Gait.m_fCyclePhase + t / (float(m_pGaitAnimation->m_nFrames) * ZActorGaitTable::kSecondsPerFrame),
        1.0f);
  }
}

}  // namespace vq
