/*
 * Builds move sets from animation names and measures their animations, so that a cycle can be
 * picked by speed and a transition by phase, turn and length. The builders fill sets owned by a
 * global table, storing animation ids in them. Measure then looks up each animation through an
 * object and writes the results into arrays indexed like the set's cycles and transitions.
 * ChooseCycle and ChooseTransition score those arrays together with the set, so Measure must run
 * first, and again when the set changes. Phases count an animation from 0 at its first frame to 1
 * at its last.
 */
#include "engine/geomsextend/actor/ZActorMoveSet.h"

#include <algorithm>
#include <cmath>

#include "common/basic/ZAssert.h"
#include "engine/geomsextend/animation/database/ZAnimDataBase.h"
#include "engine/geomsextend/animation/database/ZAnimNameTable.h"
#include "engine/geomsextend/animation/linked/ZLNKOBJ.h"
#include "engine/zstdlib/math/ZMat.h"

namespace vq {

namespace {

// The first event of the table with one of the keys, searched from the start; frame -1 when
// none. `atZero`: only events at frame 0; `afterZero`: only events past frame 0.
struct MoveSetEvent {
  int key = 0;
  int frame = -1;
};

enum class FrameFilter { kAny, kAtZero, kAfterZero };

// Takes the first match in table order, which need not be the lowest frame. Passing the same key
// twice searches for that key alone. A missing database or header reads as no event.
MoveSetEvent MoveSetFindEvent(const Animation::Header* header, int keyA, int keyB, FrameFilter filter) {
  const ZAnimDataBase* db = ZAnimDataBase::Current();
  MoveSetEvent found;
  if (!db || !header) return found;
  const int count = db->GetEventCount(header->m_EventOffset);
  const Animation::Event* events = db->GetEvents(header->m_EventOffset);
  for (int i = 0; i < count; ++i) {
    const Animation::Event& e = events[i];
    if (e.m_nKey != keyA && e.m_nKey != keyB) continue;
    if (filter == FrameFilter::kAtZero && e.m_nFrame != 0) continue;
    if (filter == FrameFilter::kAfterZero && e.m_nFrame <= 0) continue;
    found.key = e.m_nKey;
    found.frame = e.m_nFrame;
    return found;
  }
  return found;
}

// Frame f / (frames - 1), 0 for a one-frame animation (whose only frame is phase 0).
float MoveSetFramePhase(float frame, int frames) { return frames > 1 ? frame / float(frames - 1) : 0.0f; }

// The angle has no sign and lies between 0 and pi. Rounding can push the cosine just past 1, where
// acos would return NaN, hence the clamp. A vector without length gives 0.
float MoveSetAngleBetween(const ZVec3& a, const ZVec3& b) {
  const float la = ZVec3::Length(a), lb = ZVec3::Length(b);
  if (la <= 0.0f || lb <= 0.0f) return 0.0f;
  const float c = std::clamp(ZVec3::Dot(a, b) / (la * lb), -1.0f, 1.0f);
  return std::acos(c);
}

}  // namespace

// ---- the gait table ----

void ZActorGaitTable::Reset() {
  for (int i = 0; i < ZMoveSet::kMaxCycles; ++i) {
    // A negative speed marks a cycle as not measured, and ChooseCycle skips it. Zero cannot serve
    // as the mark because it is a valid speed for a cycle that stays in place.
    m_CycleSpeed[i] = -1.0f;
    m_CycleFootPhase[i] = 0.0f;
  }
  for (int i = 0; i < ZMoveSet::kMaxTransitions; ++i) {
    m_TransitionLength[i] = 0.0f;
    m_TransitionAngle[i] = 0.0f;
    m_TransitionDirection[i][0] = 0.0f;
    // The direction is the sine and cosine of the turn, so a turn of 0 is (0, 1).
    m_TransitionDirection[i][1] = 1.0f;
    m_TransitionPhases[i][0] = m_TransitionPhases[i][1] = m_TransitionPhases[i][2] = 0.0f;
    m_TransitionEndPhase[i] = 0.0f;
  }
  m_fLongestStandingTransition = kMinLongestStanding;
  m_fCyclePhase = 0.0f;
  m_fCycleDuration = 0.0f;
}

// Measures the variants that the mask and seed select for this object. The result carries the
// fastest cycle speed and the length of the shortest transition leaving preferredCycle.
ZActorGaitTable::MeasureResult ZActorGaitTable::Measure(const ZMoveSet& set, const ZLNKOBJ& object,
                                                        std::uint32_t variationMask, float variationSeed,
                                                        int preferredCycle) {
  MeasureResult result;
  VQ_ASSERT(set.m_nCycles >= 0 && set.m_nCycles <= ZMoveSet::kMaxCycles);
  VQ_ASSERT(set.m_nTransitions >= 0 && set.m_nTransitions <= ZMoveSet::kMaxTransitions);
  for (int i = 0; i < ZMoveSet::kMaxCycles; ++i) {
    m_CycleSpeed[i] = -1.0f;
    m_CycleFootPhase[i] = 0.0f;
  }
  m_fLongestStandingTransition = 0.0f;

  for (int i = 0; i < set.m_nCycles; ++i) {
    const Animation::Header* h =
        object.GetAnimationVariant(set.m_Cycles[i].m_AnimId, variationMask, variationSeed);
    if (!h) continue;
    // Only movement in the ground plane counts, so a rise or fall of the root does not raise the
    // speed.
    const float horizontal = std::hypot(h->m_vRootDisplacement[0], h->m_vRootDisplacement[2]);
    // The duration here spans all m_nFrames frames, whereas phases divide by one frame less.
    const float speed = h->m_nFrames > 0 ? horizontal / (float(h->m_nFrames) * kSecondsPerFrame) : 0.0f;
    VQ_ASSERT_MSG(std::isfinite(speed), "a gait cycle measured a speed that is not a number");
    m_CycleSpeed[i] = speed;
    result.maxCycleSpeed = std::max(result.maxCycleSpeed, speed);
    const MoveSetEvent foot = MoveSetFindEvent(h, kEventFootB, kEventFootB, FrameFilter::kAny);
    if (foot.frame >= 0) m_CycleFootPhase[i] = MoveSetFramePhase(float(foot.frame), h->m_nFrames);
  }

  // The first transition from the preferred cycle sets the shortest length whatever the result
  // held before; later ones must beat it.
  bool haveShortest = false;
  for (int i = 0; i < set.m_nTransitions; ++i) {
    m_TransitionLength[i] = 0.0f;
    const ZMoveSetTransition& t = set.m_Transitions[i];
    VQ_ASSERT_MSG(t.m_nSubAnimations >= 1 && t.m_pSubAnimation,
                  "a move-set transition in use has no animation");
    if (!object.GetAnimationVariant(t.m_pSubAnimation->m_AnimId, variationMask, variationSeed)) continue;
    MeasureTransition(set, i, object, variationMask, variationSeed);
    // Cycle 0 is the standing cycle, so only transitions that end in it can raise this maximum.
    if (t.m_To == 0)
      m_fLongestStandingTransition = std::max(m_fLongestStandingTransition, m_TransitionLength[i]);
    if (t.m_From == preferredCycle &&
        (!haveShortest || m_TransitionLength[i] < result.shortestFromPreferred)) {
      result.shortestFromPreferred = m_TransitionLength[i];
      haveShortest = true;
    }
    AlignTransitionFeet(set, i, object, variationMask, variationSeed);
  }
  // The lower bound is applied after the loop, so it also holds when no transition ends in cycle
  // 0.
  m_fLongestStandingTransition = std::max(m_fLongestStandingTransition, kMinLongestStanding);
  return result;
}

// Samples the root at the start, up to two frames later and at the end of the used range. The
// middle sample gives the direction of the turn.
void ZActorGaitTable::MeasureTransition(const ZMoveSet& set, int index, const ZLNKOBJ& object,
                                        std::uint32_t variationMask, float variationSeed) {
  const ZMoveSetTransition& t = set.m_Transitions[index];
  const ZMoveSetSubAnimation& sub = *t.m_pSubAnimation;
  const Animation::Header* h = object.GetAnimationVariant(sub.m_AnimId, variationMask, variationSeed);
  const bool mirror = sub.m_Mirrored != 0;
  const float last = float(std::max(h->m_nFrames - 1, 0));
  const float a = last * sub.m_fStartPhase;
  const float e = last * sub.m_fEndPhase;
  // With 31 frames and phases 0 to 1, the samples fall on frames 0, 2 and 30. A range shorter than
  // two frames uses its end as the middle sample.
  const float b = std::min(e, a + 2.0f);
  ZMat3 ra, rb, re;
  ZVec3 pa, pb, pe;
  ZLNKOBJ::GetAnimationRootTransform(ra, pa, h, a, mirror);
  ZLNKOBJ::GetAnimationRootTransform(rb, pb, h, b, mirror);
  ZLNKOBJ::GetAnimationRootTransform(re, pe, h, e, mirror);

  ZVec3 moved;
  ZVec3::Sub(moved, pe, pa);
  // This is the straight distance from start to end, height included, not the length of the path
  // between them.
  m_TransitionLength[index] = ZVec3::Length(moved);

  // Adding two angles lets a turn exceed half a circle: 20 degrees and then 170 give 190, where a
  // single comparison of start and end would give 170.
  float turn = MoveSetAngleBetween(ra.row0, rb.row0) + MoveSetAngleBetween(rb.row0, re.row0);
  // Uses the same expression as SignedAngle, so both agree that turning from +z toward +x is
  // positive. The sign comes from the first frames alone and applies to the whole turn.
  const float vertical = ra.row0.z * rb.row0.x - ra.row0.x * rb.row0.z;
  if (vertical < 0.0f) turn = -turn;
  m_TransitionAngle[index] = turn;
  m_TransitionDirection[index][0] = std::sin(turn);
  m_TransitionDirection[index][1] = std::cos(turn);

  // These are the values set by the builders. AlignTransitionFeet runs afterwards and replaces
  // those it can derive from foot events.
  m_TransitionPhases[index][0] = t.m_fStartPhase;
  m_TransitionPhases[index][1] = t.m_fTargetPhase;
  m_TransitionPhases[index][2] = t.m_fMarkerPhase;
  m_TransitionEndPhase[index] = sub.m_fEndPhase;
}

// Derives the phases from foot events so that the feet stay in step across the change. Foot B
// stands for phase 0 of a cycle and foot A for phase 0.5, half a cycle apart. Where an event or
// the target cycle is missing, the phases copied by MeasureTransition can remain.
void ZActorGaitTable::AlignTransitionFeet(const ZMoveSet& set, int index, const ZLNKOBJ& object,
                                          std::uint32_t variationMask, float variationSeed) {
  const ZMoveSetTransition& t = set.m_Transitions[index];
  // A transition has one sub-animation: it is both the first and the last.
  const ZMoveSetSubAnimation& sub = *t.m_pSubAnimation;
  const Animation::Header* h = object.GetAnimationVariant(sub.m_AnimId, variationMask, variationSeed);
  const int frames = h->m_nFrames;

  const MoveSetEvent start = MoveSetFindEvent(h, kEventFootA, kEventFootB, FrameFilter::kAtZero);
  const bool A = start.frame >= 0 && sub.m_Mirrored != 0;
  MoveSetEvent landing = MoveSetFindEvent(h, kEventFootA, kEventFootB, FrameFilter::kAfterZero);
  bool B = landing.frame >= 0 && sub.m_Mirrored != 0;
  const MoveSetEvent marker = MoveSetFindEvent(h, kEventMarker, kEventMarker, FrameFilter::kAny);

  // Stays null when m_To is not a cycle of the set or its animation is not found; both uses of
  // land check for that.
  const Animation::Header* target =
      t.m_To < set.m_nCycles
          ? object.GetAnimationVariant(set.m_Cycles[t.m_To].m_AnimId, variationMask, variationSeed)
          : nullptr;
  // Where the target cycle continues and where the transition hands over to it, from the
  // landing foot (type y at frame k) and the target cycle's blend-in.
  auto land = [&](int y, int k, float c) {
    // The blend starts R frames before the landing, but not before frame 0. Example, unmirrored:
    // foot B lands at frame 20 of 31, c is 0.5, the blend-in 10 and the target has 25 frames. R is
    // 5 and U 0.2, so the target enters at phase 0.8 and the transition hands over at 15 / 30 =
    // 0.5.
    const float R = std::min(c * target->m_fBlendIn, float(k));
    const float U = target->m_nFrames > 0 ? R / float(target->m_nFrames) : 0.0f;
    float phase;
    if ((!A && y == kEventFootB) || (B && y == kEventFootA)) {
      phase = -U;
    } else if ((!A && y == kEventFootA) || (B && y == kEventFootB)) {
      phase = 0.5f - U;
    } else {
      return;
    }
    // Brings a negative phase back into the cycle: -0.2 becomes 0.8.
    if (phase < 0.0f) phase += 1.0f;
    m_TransitionPhases[index][1] = phase;
    m_TransitionEndPhase[index] = MoveSetFramePhase(float(k) - R, frames);
  };

  // Between two moving cycles the transition starts at phase 0 and uses half of the target's
  // blend-in; from standing it uses the whole.
  if (t.m_From != 0 && t.m_To != 0) {
    m_TransitionPhases[index][0] = 0.0f;
    if (landing.frame >= 0 && target) land(landing.key, landing.frame, 0.5f);
  } else if (t.m_From != 0) {
    if (start.frame >= 0) {
      float phase = start.key == kEventFootB ? 0.0f : 0.5f;
      // Mirroring swaps the feet, so 0 becomes 0.5 and 0.5 becomes 0.
      if (A) phase = 0.5f - phase;
      m_TransitionPhases[index][0] = phase;
    }
  } else {
    // Without a landing event, foot B is taken to land on the last frame, so the handover can
    // still be computed.
    if (landing.frame < 0) {
      landing.key = kEventFootB;
      landing.frame = frames - 1;
      B = false;
    }
    if (target) land(landing.key, landing.frame, 1.0f);
    if (marker.frame >= 0) m_TransitionPhases[index][2] = MoveSetFramePhase(float(marker.frame), frames);
  }
}

// Picks the cycle with this turn key whose measured speed is closest. Equal scores keep the lower
// index, and kNone means that no cycle qualified.
std::uint8_t ZActorGaitTable::ChooseCycle(const ZMoveSet& set, float speed, int turnKey) const {
  std::uint8_t best = kNone;
  float bestScore = 0.0f;
  for (int i = 0; i < set.m_nCycles && i < ZMoveSet::kMaxCycles; ++i) {
    const ZMoveSetCycle& c = set.m_Cycles[i];
    const float s = m_CycleSpeed[i];
    if (s < 0.0f || c.m_AnimId < 0 || c.m_TurnKey != turnKey) continue;
    float score = -std::fabs(s - speed);
    // Speeds up to 1 count as standing. For a wanted speed of 0.5, a cycle at 0 scores -10000.5
    // and one at 2 scores -1.5, so the moving one wins. The penalty does not exclude a cycle, so a
    // mismatch is still returned when nothing else fits.
    if ((s <= 1.0f && speed != 0.0f) || (s > 1.0f && speed == 0.0f)) score -= 10000.0f;
    if (best == kNone || score > bestScore) {
      best = std::uint8_t(i);
      bestScore = score;
    }
  }
  return best;
}

// Considers only transitions between exactly these two cycles. Without a direction, or with one of
// zero length, the wanted turn is 0. A negative distance leaves length out of the score.
std::uint8_t ZActorGaitTable::ChooseTransition(const ZMoveSet& set, int from, int to, bool multiPart,
                                               bool flagged, float phase, const float* direction,
                                               float distance) const {
  if (from == kNone || to == kNone) return kNone;
  float dx = 0.0f, dz = 1.0f;
  if (direction) {
    const float len = std::hypot(direction[0], direction[1]);
    if (len > 0.0f) {
      dx = direction[0] / len;
      dz = direction[1] / len;
    }
  }
  const float wanted = SignedAngle(0.0f, 1.0f, dx, dz);
  std::uint8_t best = kNone;
  float bestScore = 0.0f;
  for (int i = 0; i < set.m_nTransitions && i < ZMoveSet::kMaxTransitions; ++i) {
    const ZMoveSetTransition& t = set.m_Transitions[i];
    if (t.m_From != from || t.m_To != to || t.m_nSubAnimations < 1) continue;
    if (!multiPart && t.m_nSubAnimations != 1) continue;
    // Passing flagged as true admits transitions with flags in addition to those without.
    if (!flagged && t.m_Flags != 0) continue;
    float d = phase - m_TransitionPhases[i][0];
    // Wraps the difference to the nearer way around the cycle: phase 0.95 against a start of 0.05
    // gives 0.9, which becomes -0.1.
    d -= std::floor(d + 0.5f);
    // Phase weighs far more than turn: an error of 0.01 costs 10, while a turn error of 3 radians
    // costs 9. Length is weaker still, 100 units costing 0.1, so it mainly separates near equals.
    float score = -3.0f * std::fabs(wanted - m_TransitionAngle[i]) - 1000.0f * std::fabs(d);
    if (distance >= 0.0f) score -= 0.001f * std::fabs(m_TransitionLength[i] - distance);
    if (best == kNone || score > bestScore) {
      best = std::uint8_t(i);
      bestScore = score;
    }
  }
  return best;
}

float ZActorGaitTable::PhaseToSeconds(float phase, int frames) {
  // Exactly 1 is the last frame and must not wrap to 0, while 1.25 becomes 0.25.
  if (phase != 1.0f) phase = std::fmod(phase, 1.0f);
  return float(frames - 1) * phase * kSecondsPerFrame;
}

// With 26 frames, 0.5 seconds gives 12.5 / 25 = 0.5 and 1.5 seconds wraps to 0.5 again. Exactly 1
// is kept as the end. The early return avoids dividing by zero for a one-frame animation.
float ZActorGaitTable::SecondsToPhase(float seconds, int frames) {
  if (frames <= 1) return 0.0f;
  const float phase = seconds * 25.0f / float(frames - 1);
  return phase == 1.0f ? 1.0f : std::fmod(phase, 1.0f);
}

// The vectors need not be normalized, since atan2 uses only the ratio. From (0, 1) to (1, 0) the
// result is +pi/2.
float ZActorGaitTable::SignedAngle(float ax, float az, float bx, float bz) {
  return std::atan2(az * bx - ax * bz, ax * bx + az * bz);
}

// ---- the global table and the builders ----

std::vector<std::unique_ptr<ZMoveSet>> ZActorMoveSets::s_MoveSets;

// The table owns the set, and its number is its position, counting from 0. The pointer stays valid
// as the table grows because each set is allocated separately.
ZMoveSet* ZActorMoveSets::CreateMoveSet() {
  s_MoveSets.push_back(std::make_unique<ZMoveSet>());
  return s_MoveSets.back().get();
}

int ZActorMoveSets::GetMoveSetCount() { return int(s_MoveSets.size()); }

ZMoveSet* ZActorMoveSets::GetMoveSet(int number) {
  VQ_ASSERT_MSG(number >= 0 && number < GetMoveSetCount(), "move-set number outside the table");
  return s_MoveSets[std::size_t(number)].get();
}

// Destroys the sets, so pointers from CreateMoveSet and GetMoveSet must not be used afterwards.
// Numbering starts again at 0.
void ZActorMoveSets::ClearMoveSets() { s_MoveSets.clear(); }

// Returns -1 for a null name, a table that cannot be located or an unknown name. ChooseCycle
// passes over cycles with a negative id.
ZAnimSlotId ZActorMoveSets::ResolveAnimationName(const char* name) {
  ZAnimNameTable table;
  short id = -1;
  if (!name || !table.Locate() || !table.Find(&id, name)) return -1;
  return id;
}

// Call this before the other cycle setters: it puts the stop rate, turn key and base cycle back to
// defaults. Of the flags it clears only kCycleFlagStopAtPhase0.
ZMoveSetCycle* ZActorMoveSets::SetMoveSetCycle(ZMoveSetCycle* cycle, const char* animation, float factor,
                                               float value3, float value4, float limit) {
  VQ_ASSERT(cycle);
  cycle->m_fValue0 = 0.0f;
  cycle->m_fValue1 = 10000.0f;
  cycle->m_fFactor = factor;
  cycle->m_fValue3 = value3;
  cycle->m_fValue4 = value4;
  cycle->m_fLimit = limit;
  cycle->m_fStopRate = 0.05f;
  cycle->m_AnimId = ResolveAnimationName(animation);
  cycle->m_TurnKey = 0;
  cycle->m_BaseCycle = 255;
  cycle->m_Flags &= std::uint8_t(~ZMoveSet::kCycleFlagStopAtPhase0);
  return cycle;
}

ZMoveSetCycle* ZActorMoveSets::SetCycleTurnKey(ZMoveSetCycle* cycle, std::uint8_t key) {
  cycle->m_TurnKey = key;
  return cycle;
}

ZMoveSetCycle* ZActorMoveSets::SetCycleBaseCycle(ZMoveSetCycle* cycle, std::uint8_t base) {
  cycle->m_BaseCycle = base;
  return cycle;
}

// Replaces the whole flag byte, so several flags have to be passed combined in one call.
ZMoveSetCycle* ZActorMoveSets::SetCycleFlag(ZMoveSetCycle* cycle, std::uint8_t flag) {
  cycle->m_Flags = flag;
  return cycle;
}

// Overrides the stop rate of 0.05 that SetMoveSetCycle puts in.
ZMoveSetCycle* ZActorMoveSets::SetCycleSeventhFloat(ZMoveSetCycle* cycle, float value) {
  cycle->m_fStopRate = value;
  return cycle;
}

// Fills a slot that has no animation yet, and must precede the other transition setters because it
// zeroes the phases and creates the sub-animation. The direction is normalized, (3, 4) becoming
// (0.6, 0.8), and a zero one stays zero. The set's transition count is not raised here;
// SetMoveSetTransitionCount does that.
ZMoveSetTransition* ZActorMoveSets::AddMoveSetTransition(ZMoveSetTransition* transition, std::uint8_t from,
                                                         std::uint8_t to, const char* animation, float x,
                                                         float z) {
  VQ_ASSERT(transition);
  VQ_ASSERT_MSG(transition->m_nSubAnimations == 0, "a move-set transition takes one animation");
  transition->m_From = from;
  transition->m_To = to;
  const float len = std::hypot(x, z);
  transition->m_Direction[0] = len > 0.0f ? x / len : 0.0f;
  transition->m_Direction[1] = len > 0.0f ? z / len : 0.0f;
  transition->m_fStartPhase = transition->m_fTargetPhase = transition->m_fMarkerPhase = 0.0f;
  transition->m_pSubAnimation = std::make_unique<ZMoveSetSubAnimation>();
  transition->m_pSubAnimation->m_AnimId = ResolveAnimationName(animation);
  transition->m_nSubAnimations = 1;
  return transition;
}

// Uses x and z only; the height of the direction is dropped.
ZMoveSetTransition* ZActorMoveSets::AddMoveSetTransition(ZMoveSetTransition* transition, std::uint8_t from,
                                                         std::uint8_t to, const char* animation,
                                                         const ZVec3& direction) {
  return AddMoveSetTransition(transition, from, to, animation, direction.x, direction.z);
}

ZMoveSetTransition* ZActorMoveSets::SetTransitionStartPhase(ZMoveSetTransition* transition, float phase) {
  transition->m_fStartPhase = phase;
  return transition;
}

ZMoveSetTransition* ZActorMoveSets::SetTransitionThirdValue(ZMoveSetTransition* transition, float value) {
  transition->m_fMarkerPhase = value;
  return transition;
}

// Writes to two places: the target phase belongs to the transition, the end phase to its
// sub-animation. AlignTransitionFeet can replace both measured values when it finds a landing.
ZMoveSetTransition* ZActorMoveSets::SetTransitionEndPhases(ZMoveSetTransition* transition, float second,
                                                           float end) {
  VQ_ASSERT(transition->m_pSubAnimation);
  transition->m_fTargetPhase = second;
  transition->m_pSubAnimation->m_fEndPhase = end;
  return transition;
}

// Mirroring affects both the root motion that MeasureTransition samples and the foot that
// AlignTransitionFeet assumes.
ZMoveSetTransition* ZActorMoveSets::SetTransitionMirror(ZMoveSetTransition* transition, bool mirrored) {
  VQ_ASSERT(transition->m_pSubAnimation);
  transition->m_pSubAnimation->m_Mirrored = mirrored ? 1 : 0;
  return transition;
}

// The slot index is one below the number in the method name, here and in the next three. An
// unresolved name stores -1.
ZMoveSet* ZActorMoveSets::SetMoveSetSpecialAnimation1(ZMoveSet* set, const char* animation) {
  set->m_SpecialAnimations[0] = ResolveAnimationName(animation);
  return set;
}

ZMoveSet* ZActorMoveSets::SetMoveSetSpecialAnimation2(ZMoveSet* set, const char* animation) {
  set->m_SpecialAnimations[1] = ResolveAnimationName(animation);
  return set;
}

ZMoveSet* ZActorMoveSets::SetMoveSetSpecialAnimation3(ZMoveSet* set, const char* animation) {
  set->m_SpecialAnimations[2] = ResolveAnimationName(animation);
  return set;
}

ZMoveSet* ZActorMoveSets::SetMoveSetSpecialAnimation4(ZMoveSet* set, const char* animation) {
  set->m_SpecialAnimations[3] = ResolveAnimationName(animation);
  return set;
}

int ZActorMoveSets::GetMoveSetTransitionCount(int number) { return GetMoveSet(number)->m_nTransitions; }

// The count limits how many transitions Measure and ChooseTransition visit. Each one below it
// needs its animation added before Measure runs, which asserts this.
void ZActorMoveSets::SetMoveSetTransitionCount(int number, int count) {
  VQ_ASSERT_MSG(count >= 0 && count <= ZMoveSet::kMaxTransitions, "move-set transition count outside 0..20");
  GetMoveSet(number)->m_nTransitions = count;
}

}  // namespace vq
