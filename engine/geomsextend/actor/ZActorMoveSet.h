// Move sets: how a class of actor walks. A move set lists looping gait cycles (standing,
// walking, running, straight or turning), the transitions between them (start, stop, turn on
// the spot, change of gait) and four special animations. The game builds its move sets once at
// start-up with the builders of ZActorMoveSets and keeps them in the global table for the whole
// run; an actor picks one by number.
//
// Applying a move set measures every animation it names into the actor's gait table
// (ZActorGaitTable): the root speed of each cycle, the phase of its first foot event, and the
// length, turn and foot-aligned phases of each transition. The gait then chooses cycles and
// transitions from these measurements.
//
// Units: speeds in units per second, lengths in units, angles in radians (signed about the
// vertical axis, positive from forward (z) towards right (x)), phases 0..1 of an animation.
// Animation time runs at 25 frames a second: a phase p of an f-frame animation lasts
// (f - 1) x p x 0.04 seconds. Directions (x, z) are in the actor's frame, forward = (0, 1).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/geomsextend/animation/database/ZAnimHeader.h"

namespace vq {

class ZLNKOBJ;
struct ZVec3;

// The animation of a transition: one piece of it, played from its start to its end phase.
struct ZMoveSetSubAnimation {
  ZAnimSlotId m_AnimId = -1;
  float m_fStartPhase = 0.0f;
  float m_fEndPhase = 1.0f;
  std::uint8_t m_Mirrored = 0;  // set: the animation plays mirrored left to right
  float m_fValue = -1.0f;       // >= 0: the gait animation's blend time (frames) when it starts
};

// One looping gait cycle.
struct ZMoveSetCycle {
  float m_fValue0 = 0.0f;
  float m_fValue1 = 10000.0f;
  float m_fFactor = 1.0f;  // third to sixth floats: the four values the cycle builder takes
  float m_fValue3 = 0.0f;
  float m_fValue4 = 0.0f;
  float m_fLimit = 100000.0f;
  float m_fStopRate = 0.05f;  // rate of the stop alignment's phase nudge
  ZAnimSlotId m_AnimId = -1;
  std::uint8_t m_TurnKey = 0;      // 0 straight, 1 and 2 the two turning directions
  std::uint8_t m_BaseCycle = 255;  // a turning cycle names its straight cycle; 255 = none
  std::uint8_t m_Flags = 0;        // kCycleFlagStopAtPhase0
};

struct ZMoveSetTransition {
  std::uint8_t m_From = 0;
  std::uint8_t m_To = 0;
  float m_Direction[2] = {0.0f, 0.0f};  // x, z; unit length or zero
  float m_fStartPhase = 0.0f;           // phase of the cycle being left
  float m_fTargetPhase = 0.0f;          // second phase: where the target cycle continues
  float m_fMarkerPhase = 0.0f;          // third value
  std::uint8_t m_nSubAnimations = 0;    // 0 or 1
  std::unique_ptr<ZMoveSetSubAnimation> m_pSubAnimation;
  std::uint8_t m_Flags = 0;  // non-zero: chosen only when flagged transitions are allowed;
                             // its bit 0 also makes the body turn with the root rotation
};

struct ZMoveSet {
  static constexpr int kMaxCycles = 10;
  static constexpr int kMaxTransitions = 20;
  static constexpr int kSpecialAnimations = 4;
  static constexpr std::uint8_t kCycleFlagStopAtPhase0 = 0x01;

  std::int32_t m_nCycles = 1;
  std::int32_t m_nTransitions = 0;
  float m_fTurnFactor = 12.0f;
  std::int32_t m_DefaultCycle = -1;  // used when the preferred cycle is unusable
  float m_fAccelerationFactor = 1.0f;
  float m_fDecelerationFactor = 1.0f;
  ZMoveSetCycle m_Cycles[kMaxCycles];
  ZMoveSetTransition m_Transitions[kMaxTransitions];
  ZAnimSlotId m_SpecialAnimations[kSpecialAnimations] = {-1, -1, -1, -1};
};

// The per-actor measurements of the applied move set.
struct ZActorGaitTable {
  static constexpr std::uint8_t kNone = 255;
  // Animation event keys of the feet and of the transition marker.
  static constexpr int kEventFootA = 2000;
  static constexpr int kEventFootB = 2001;
  static constexpr int kEventMarker = 2002;
  static constexpr float kSecondsPerFrame = 0.04f;
  static constexpr float kMinLongestStanding = 30.0f;

  float m_CycleSpeed[ZMoveSet::kMaxCycles];      // units per second; -1 = unusable
  float m_CycleFootPhase[ZMoveSet::kMaxCycles];  // phase of the first kEventFootB, 0 when none
  float m_fLongestStandingTransition = kMinLongestStanding;
  float m_TransitionLength[ZMoveSet::kMaxTransitions];        // 0 while not measured
  float m_TransitionAngle[ZMoveSet::kMaxTransitions];         // signed total turn
  float m_TransitionDirection[ZMoveSet::kMaxTransitions][2];  // sine and cosine of the turn
  // Start phase (in the cycle being left), target-cycle phase, marker phase.
  float m_TransitionPhases[ZMoveSet::kMaxTransitions][3];
  float m_TransitionEndPhase[ZMoveSet::kMaxTransitions];  // where the target cycle takes over
  float m_fCyclePhase = 0.0f;                             // of the running cycle, 0..1
  float m_fCycleDuration = 0.0f;                          // seconds of the running cycle

  ZActorGaitTable() { Reset(); }
  // Every entry unmeasured: speeds -1, the rest 0, the longest standing transition 30.
  void Reset();

  // What measuring gives beside the table.
  struct MeasureResult {
    float maxCycleSpeed = 0.0f;
    float shortestFromPreferred = 0.0f;  // shortest transition leaving the preferred cycle
  };
  // Measures every cycle and transition of `set` with the animations `object` picks for the
  // variation flags and value, and aligns the transitions to their foot events.
  MeasureResult Measure(const ZMoveSet& set, const ZLNKOBJ& object, std::uint32_t variationMask,
                        float variationSeed, int preferredCycle);

  // The best cycle of the turn key for a target speed, or kNone.
  std::uint8_t ChooseCycle(const ZMoveSet& set, float speed, int turnKey) const;
  // The best transition from `from` to `to`, or kNone. `direction` (x, z; null = forward) is
  // the wanted direction in the actor's frame; a negative `distance` is ignored.
  std::uint8_t ChooseTransition(const ZMoveSet& set, int from, int to, bool multiPart, bool flagged,
                                float phase, const float* direction, float distance) const;

  // Seconds of phase `phase` (0..1; 1 stays 1, else taken modulo 1) of an f-frame animation,
  // and the phase (modulo 1, 1 kept) reached after `seconds`.
  static float PhaseToSeconds(float phase, int frames);
  static float SecondsToPhase(float seconds, int frames);
  // Signed angle from a to b about the vertical axis, both (x, z).
  static float SignedAngle(float ax, float az, float bx, float bz);

 private:
  void MeasureTransition(const ZMoveSet& set, int index, const ZLNKOBJ& object, std::uint32_t variationMask,
                         float variationSeed);
  void AlignTransitionFeet(const ZMoveSet& set, int index, const ZLNKOBJ& object, std::uint32_t variationMask,
                           float variationSeed);
};

// The global move-set table and the builders the game calls at start-up. Each builder returns
// the record it changed so calls chain; animations are given by name and stored as the slot
// ids the level's animation-name table gives them (-1 when it does not know the name or no
// animations are loaded).
class ZActorMoveSets {
 public:
  // A new move set with the defaults, appended to the table (its number is the count before).
  static ZMoveSet* CreateMoveSet();
  static int GetMoveSetCount();
  // The move set of a number; a number outside 0 .. count - 1 is an assertion.
  static ZMoveSet* GetMoveSet(int number);
  // Empties the table (start-up and shut-down of the game, tests).
  static void ClearMoveSets();

  // Cycle: the animation and its third to sixth floats; the first two floats 0 and 10000, the
  // seventh 0.05, flag 0, turn key 0, base cycle none.
  static ZMoveSetCycle* SetMoveSetCycle(ZMoveSetCycle* cycle, const char* animation, float factor,
                                        float value3, float value4, float limit);
  static ZMoveSetCycle* SetCycleTurnKey(ZMoveSetCycle* cycle, std::uint8_t key);
  static ZMoveSetCycle* SetCycleBaseCycle(ZMoveSetCycle* cycle, std::uint8_t base);
  static ZMoveSetCycle* SetCycleFlag(ZMoveSetCycle* cycle, std::uint8_t flag);
  static ZMoveSetCycle* SetCycleSeventhFloat(ZMoveSetCycle* cycle, float value);

  // Transition from `from` to `to` with its one sub-animation (a second one is an assertion);
  // the direction is normalised unless zero, the three phases become 0.
  static ZMoveSetTransition* AddMoveSetTransition(ZMoveSetTransition* transition, std::uint8_t from,
                                                  std::uint8_t to, const char* animation, float x, float z);
  static ZMoveSetTransition* AddMoveSetTransition(ZMoveSetTransition* transition, std::uint8_t from,
                                                  std::uint8_t to, const char* animation,
                                                  const ZVec3& direction);
  static ZMoveSetTransition* SetTransitionStartPhase(ZMoveSetTransition* transition, float phase);
  static ZMoveSetTransition* SetTransitionThirdValue(ZMoveSetTransition* transition, float value);
  // Its second phase and its sub-animation's end phase.
  static ZMoveSetTransition* SetTransitionEndPhases(ZMoveSetTransition* transition, float second, float end);
  static ZMoveSetTransition* SetTransitionMirror(ZMoveSetTransition* transition, bool mirrored);

  static ZMoveSet* SetMoveSetSpecialAnimation1(ZMoveSet* set, const char* animation);
  static ZMoveSet* SetMoveSetSpecialAnimation2(ZMoveSet* set, const char* animation);
  static ZMoveSet* SetMoveSetSpecialAnimation3(ZMoveSet* set, const char* animation);
  static ZMoveSet* SetMoveSetSpecialAnimation4(ZMoveSet* set, const char* animation);

  static int GetMoveSetTransitionCount(int number);
  // A count outside 0 .. 20 is an assertion.
  static void SetMoveSetTransitionCount(int number, int count);

  // The slot id of an animation name in the current level's name table; -1 when unknown.
  static ZAnimSlotId ResolveAnimationName(const char* name);

 private:
  static std::vector<std::unique_ptr<ZMoveSet>> s_MoveSets;
};

}  // namespace vq
