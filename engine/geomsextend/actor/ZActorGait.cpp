// Applying a move set to an actor and the gait's resets. Applying measures the move set's
// animations for the actor's variation into its gait table and restarts the standing gait; the
// move set already applied only renews the preferred cycle, the gait speed and the shortest
// transition from it.
#include <algorithm>
#include <cmath>

#include "engine/geomsextend/actor/ZActor.h"
#include "engine/boids/ZHumanBoid.h"
#include "engine/system/interface/ZSysInterface.h"

namespace vq {

namespace {

// Root speed of a cycle animation: horizontal root displacement over its running time.
float GaitRootSpeed(const Animation::Header& h) {
  // A header without frames counts as speed 0, which also keeps the division below from dividing
  // by zero.
  if (h.m_nFrames <= 0) return 0.0f;
  return std::hypot(h.m_vRootDisplacement[0], h.m_vRootDisplacement[2]) /
         (float(h.m_nFrames) * ZActorGaitTable::kSecondsPerFrame);
}

}  // namespace

// 255 marks an actor with no move set applied, so callers must be ready for null.
const ZMoveSet* ZActor::GetAppliedMoveSet() const {
  return m_MoveSetNr == 255 ? nullptr : GetMoveSet(m_MoveSetNr);
}

// The index is held against both the set's own count and the table's capacity, so 255 for "no
// cycle" gives null here.
const Animation::Header* ZActor::GetCycleAnimation(const ZMoveSet& set, int cycle) const {
  if (cycle < 0 || cycle >= set.m_nCycles || cycle >= ZMoveSet::kMaxCycles) return nullptr;
  return GetAnimationVariant(set.m_Cycles[cycle].m_AnimId, std::uint32_t(m_VariationMask), m_VariationSeed);
}

void ZActor::ApplyMoveSet(int number, int preferredCycle, bool keepVariation) {
  const ZMoveSet* set = GetMoveSet(number);
  const bool changed = number != m_MoveSetNr;
  int preferred = preferredCycle;
  const bool valid = preferred >= 0 && preferred < set->m_nCycles && preferred < ZMoveSet::kMaxCycles;
  // A cycle measured at speed 0 is refused only while the set stays the same. For a new set the
  // table still holds the old set's speeds, so they say nothing yet.
  if (!valid || (!changed && m_Gait.m_CycleSpeed[preferred] <= 0.0f)) preferred = set->m_DefaultCycle;
  m_PreferredState = std::uint8_t(preferred < 0 ? 255 : preferred);

  // Drawn before the first GetCycleAnimation below, so that the gait speed and the measured table
  // come from the same variation.
  if (changed && !keepVariation) {
    m_VariationSeed = g_pSys ? g_pSys->RandomUnit(__FILE__, __LINE__) : 0.0f;
    m_VariationMask = m_iAnimVariationFlags;
  }

  m_fGaitSpeed = kDefaultGaitSpeed;
  if (const Animation::Header* h = GetCycleAnimation(*set, preferred))
    m_fGaitSpeed = std::max(GaitRootSpeed(*h), 5.0f);
  m_fDefaultGaitSpeed = m_fGaitSpeed;

  if (!changed) {
    const std::uint8_t t = ChooseTransition(*set, m_PreferredState, 0, true, false, 0.0f, nullptr, 0.0f);
    m_fShortestTransition = t == ZActorGaitTable::kNone ? 0.0f : m_Gait.m_TransitionLength[t];
    return;
  }

  m_fMaxCycleSpeed = 0.0f;
  if (m_pBoid) m_pBoid->m_fMaxSpeed = m_fMoveSpeedMultiplier * m_fGaitSpeed;
  m_MoveSetNr = std::uint8_t(number);
  // Indices into the old set mean nothing in the new one.
  m_ChosenCycle = 255;
  m_ChosenTransition = 255;
  m_fShortestTransition = 0.0f;
  const ZActorGaitTable::MeasureResult r =
      m_Gait.Measure(*set, *this, std::uint32_t(m_VariationMask), m_VariationSeed, m_PreferredState);
  m_fMaxCycleSpeed = r.maxCycleSpeed;
  m_fShortestTransition = r.shortestFromPreferred;
  StartStandingGait();
}

// With a turn key, the first cycle that has an animation, carries that key and is the preferred
// cycle or based on it decides the result. If its measured speed is not positive, the default
// speed is returned and no later cycle is tried.
float ZActor::GetGaitSpeed(const ZMoveSet* set, int turnKey) {
  if (turnKey == 0 || !set) return m_fGaitSpeed;
  for (int i = 0; i < set->m_nCycles && i < ZMoveSet::kMaxCycles; ++i) {
    const ZMoveSetCycle& c = set->m_Cycles[i];
    if (c.m_AnimId < 0 || c.m_TurnKey != turnKey) continue;
    if (i != m_PreferredState && c.m_BaseCycle != m_PreferredState) continue;
    if (m_Gait.m_CycleSpeed[i] > 0.0f) return m_Gait.m_CycleSpeed[i];
    GetCycleAnimation(*set, i);
    return m_fDefaultGaitSpeed;
  }
  return m_fDefaultGaitSpeed;
}

// Leaves the mode in m_GaitWord alone, so callers switch it themselves. The cycle phase and both
// choices are lost here: a caller that needs them saves them first or sets them afterwards.
void ZActor::ClearGaitAnimation() {
  if (m_pController) {
    Animation::ActiveAnimation* c = GetChannel(1);
    if (c->GetState() != Animation::kStateFree) StopActiveAnimation(c);
  }
  m_GaitFlags =
      std::uint8_t((m_GaitFlags & ~(kGaitMirrored | kGaitAbandonable | kGaitStartAtMarker)) | kGaitRootTurn);
  // -1 means "nothing recorded": the moving gait then plays the cycle's sound at once, and
  // AlignStop picks a new stopping target.
  m_fRecordedCyclePhase = -1.0f;
  m_fStopTarget = -1.0f;
  m_GaitFlags2 |= kStopFoot0 | kStopFoot1;
  m_fStopRate = 0.0f;
  m_ChosenCycle = 255;
  m_ChosenTransition = 255;
  m_pGaitAnimation = nullptr;
  m_GaitPlayId = 0;
  m_TransitionPlayId = 0;
  m_pRunningTransition = nullptr;
  m_nSubAnimIndex = 0;
  m_Gait.m_fCyclePhase = 0.0f;
}

// Sets the mode to none without stopping the channel; the next UpdatePathMovement sees that and
// calls StartStandingGait.
void ZActor::ResetGait() {
  m_GaitWord &= ~0xF;
  m_pGaitAnimation = nullptr;
  m_GaitPlayId = 0;
  m_TransitionPlayId = 0;
  m_pRunningTransition = nullptr;
  m_ChosenCycle = 0;
  m_ChosenTransition = 255;
  m_GaitFlags &= std::uint8_t(~kGaitTurning);
  m_Gait.m_fCyclePhase = 0.0f;
}

void ZActor::StartStandingGait() {
  if (m_pController) {
    Animation::ActiveAnimation* c = GetChannel(1);
    if (c->GetState() != Animation::kStateFree) StopActiveAnimation(c);
  }
  m_pGaitAnimation = nullptr;
  // A walker still at speed 120 with 30 to go resumes in the moving mode; with 0.4 to go it
  // stands.
  const bool standing = !m_pBoid || m_pBoid->m_ActualSpeed <= 0.0f || m_pBoid->GetRemainingDistance() <= 0.5f;
  m_GaitWord = (m_GaitWord & ~0xF) | (standing ? kGaitStanding : kGaitMoving);
  ClearGaitAnimation();
  // Larger than a real distance, so the next "further away than last frame" test fails.
  m_fLastEndDistance = 999999.0f;
  m_LastPreferredState = 0;
  if (m_pBoid) m_pBoid->SetSpeed(m_pBoid->m_ActualSpeed);
}

}  // namespace vq
