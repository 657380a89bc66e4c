// The player's movement states, what his body shows of them each frame, and the weapons' part
// of the frame.
//
// Movement states: the engine's four (animation 1, stand 2, the walking state 3, guide 5), then
// the game's in the order of kGameModeOrder. A state whose class is not built yet is not
// registered: the table entry stays empty, so no test of the player mistakes it for a state
// that runs, and the log says so once for each id.
//
// Locomotion (UpdateMovement), every frame while no root-motion animation carries him (or the
// one that plays lets locomotion go on):
//  1. The current state names its animation, phase (0..1), blend partner and pose flags.
//  2. The sound follows the phase. With the same animation and partner as last frame: a jump
//     of more than half a cycle is a wrap (the direction stays, the sound counts as stopped);
//     a phase that went down runs backwards, one that went up forwards; a phase that stood
//     still stops the sound. A new animation or partner counts as stopped.
//  3. The sound starts from the phase's frame when the direction turned, when the phase moved
//     while no sound ran, for a new animation or partner, and after a wrap.
//  4. The phase is kept for the next frame.
//  5. Without an animation of its own the state shows the last one; a new one is remembered
//     with the time it began (-1000 s for the first).
//  6. The pose: blended with the partner (weighted by the stick), else the animation at its
//     phase, its blend time half again as long in first person.
//  7. The upper body follows the phase unless the state keeps it.
//  8. Always: the action update, noting whether it locked the controls.
#include <cmath>
#include <cstdint>

#include "common/basic/ZLog.h"
#include "engine/geomsbase/services/ZSceneServices.h"
#include "engine/geomsextend/animation/database/ZAnimHeader.h"
#include "engine/geomsextend/player/ZMovementBase.h"
#include "velmor3/characters/zvelmor3/ZVelmor3.h"
#include "velmor3/characters/zvelmor3movement/ZWQ3MovementClimbDrainPipe.h"
#include "velmor3/characters/zvelmor3movement/ZWQ3MovementClimbLadder.h"
#include "velmor3/characters/zvelmor3movement/ZWQ3MovementClimbBox.h"
#include "velmor3/characters/zvelmor3movement/ZWQ3MovementClimbThroughWindow.h"
#include "velmor3/characters/zvelmor3movement/ZWQ3MovementClimbWall.h"
#include "velmor3/characters/zvelmor3movement/ZWQ3MovementFall.h"
#include "velmor3/characters/zvelmor3movement/ZWQ3MovementGuideToMatPos.h"
#include "velmor3/characters/zvelmor3movement/ZWQ3MovementHugWall.h"
#include "velmor3/characters/zvelmor3movement/ZWQ3MovementHumanShield.h"
#include "velmor3/characters/zvelmor3movement/ZWQ3MovementIds.h"
#include "velmor3/characters/zvelmor3movement/ZWQ3MovementJumpBalcony.h"
#include "velmor3/characters/zvelmor3movement/ZWQ3MovementPassive.h"
#include "velmor3/characters/zvelmor3movement/ZWQ3MovementKillTargetAnimLineup.h"
#include "velmor3/characters/zvelmor3movement/ZWQ3MovementPassObstacle.h"
#include "velmor3/characters/zvelmor3movement/ZWQ3MovementScaleWall.h"

namespace vq {

namespace velmor3loco {

// A state's maker; null while its class is not built.
using MakeState = ZMovementBase* (*)(ZVelmor3&);

struct GameState {
  std::int32_t id;
  MakeState make;
};

ZMovementBase* MakeFall(ZVelmor3& player) { return new ZWQ3MovementFall(&player); }
ZMovementBase* MakeGuideToMatPos(ZVelmor3& player) { return new ZWQ3MovementGuideToMatPos(&player); }
ZMovementBase* MakeKillLineup(ZVelmor3& player) { return new ZWQ3MovementKillTargetAnimLineup(&player); }
ZMovementBase* MakeHumanShield(ZVelmor3& player) { return new ZWQ3MovementHumanShield(&player); }
ZMovementBase* MakeClimbLadder(ZVelmor3& player) { return new ZWQ3MovementClimbLadder(&player); }
ZMovementBase* MakeClimbDrainPipe(ZVelmor3& player) { return new ZWQ3MovementClimbDrainPipe(&player); }
ZMovementBase* MakeClimbBox(ZVelmor3& player) { return new ZWQ3MovementClimbBox(&player); }
ZMovementBase* MakePassObstacle(ZVelmor3& player) { return new ZWQ3MovementPassObstacle(&player); }
ZMovementBase* MakeScaleWall(ZVelmor3& player) { return new ZWQ3MovementScaleWall(&player); }
ZMovementBase* MakeClimbThroughWindow(ZVelmor3& player) { return new ZWQ3MovementClimbThroughWindow(&player); }
ZMovementBase* MakeJumpBalcony(ZVelmor3& player) { return new ZWQ3MovementJumpBalcony(&player); }
ZMovementBase* MakeDead(ZVelmor3& player) { return new ZWQ3MovementDead(&player); }
ZMovementBase* MakeCutsequence(ZVelmor3& player) { return new ZWQ3MovementCutsequence(&player); }
ZMovementBase* MakeDialog(ZVelmor3& player) { return new ZWQ3MovementDialog(&player); }
ZMovementBase* MakeOnTable(ZVelmor3& player) { return new ZWQ3MovementOnTable(&player); }
ZMovementBase* MakeClimbWall(ZVelmor3& player) { return new ZWQ3MovementClimbWall(&player); }
ZMovementBase* MakeHugWall(ZVelmor3& player) { return new ZWQ3MovementHugWall(&player); }

// The game's states in creation order. Walls, ledges, fences, ladders, pipes and the passive
// states come with their own classes; until then their entries make none.
constexpr GameState kGameStates[] = {
    {wq3movement::kFall, &MakeFall},
    {wq3movement::kGuideToMatPos, &MakeGuideToMatPos},
    {wq3movement::kHumanShield, &MakeHumanShield},
    {wq3movement::kClimbWall, &MakeClimbWall},
    {wq3movement::kHugWall, &MakeHugWall},
    {wq3movement::kClimbBox, &MakeClimbBox},
    {wq3movement::kPassObstacle, &MakePassObstacle},
    {wq3movement::kClimbThroughWindow, &MakeClimbThroughWindow},
    {wq3movement::kScaleWall, &MakeScaleWall},
    {wq3movement::kClimbLadder, &MakeClimbLadder},
    {wq3movement::kClimbDrainPipe, &MakeClimbDrainPipe},
    {wq3movement::kJumpBalcony, &MakeJumpBalcony},
    {wq3movement::kDead, &MakeDead},
    {wq3movement::kKillTargetAnimLineup, &MakeKillLineup},
    {wq3movement::kCutsequence, &MakeCutsequence},
    {wq3movement::kDialog, &MakeDialog},
    {wq3movement::kOnTable, &MakeOnTable},
};
static_assert(sizeof(kGameStates) / sizeof(kGameStates[0]) == ZVelmor3::kGameModeCount);

// Whether the missing state of each table id has been reported (the program's life).
bool s_aReported[wq3movement::kTableSize] = {};

// A jump of the phase by more than this is a new cycle, not a step back.
constexpr float kWrapJump = 0.5f;
// The first-person view shows the locomotion with a longer blend.
constexpr float kFirstPersonBlend = 1.5f;
// Blend frames to seconds.
constexpr float kSecondsPerFrame = 0.04f;
// The time a first locomotion animation counts as begun at (seconds).
constexpr float kNoPreviousAnimationTime = -1000.0f;

float GameSeconds() { return float(SceneGameTime()) / 1024.0f; }

}  // namespace velmor3loco

using namespace velmor3loco;

const std::int32_t ZVelmor3::kGameModeOrder[kGameModeCount] = {7, 8, 9, 10, 11, 12, 13, 14, 15,
                                                               17, 18, 23, 19, 20, 21, 22, 24};

// --- Movement states

void ZVelmor3::CreateMovementModes() {
  ZPlayer::CreateMovementModes();
  for (const GameState& state : kGameStates) {
    if (state.make) {
      RegisterMovementMode(state.make(*this));
      continue;
    }
    if (!s_aReported[state.id]) {
      s_aReported[state.id] = true;
      Log("Player: movement state %s (id %d) is not built yet; the player has none there\n",
          wq3movement::MovementClassName(state.id), int(state.id));
    }
  }
}

// Says which state he leaves and which he enters, so a log shows the way through a course of
// climbs; a state set again is no change and says nothing.
void ZVelmor3::SetMovementMode(std::int32_t id) {
  const std::int32_t was = GetMovementModeId();
  ZPlayer::SetMovementMode(id);
  const std::int32_t now = GetMovementModeId();
  if (now == was) return;
  const char* from = was ? wq3movement::MovementClassName(was) : nullptr;
  const char* to = wq3movement::MovementClassName(now);
  Log("Player: leaves %s, enters %s\n", from ? from : "no movement state", to ? to : "no movement state");
}

// --- Locomotion

void ZVelmor3::PlayLocomotionSound(const Animation::Header* animation, float startFrame, bool reversed) {
  // The engine's sound start has no direction: a sound runs forwards either way, and the
  // direction only decides when it starts again.
  (void)reversed;
  Animation::ActiveAnimation* channel = FindActiveAnimationByHeader(animation);
  PlayAnimationSound(std::int32_t(animation->m_CharacterWord12), (animation->m_Flags & Animation::kFlagAim) != 0,
                     channel, startFrame, false, channel ? channel->m_iPlayId : 0);
}

void ZVelmor3::StopLocomotionSound(const Animation::Header* animation) {
  StopAnimationSound((animation->m_Flags & Animation::kFlagAim) != 0, 0, true);
}

bool ZVelmor3::UpdateMovement(const ZMat3& viewRotation, const ZVec3& viewPosition, const ZMat3& newRotation,
                              const ZVec3& newPosition) {
  ZMovementBase* mode = GetMovementMode();
  if (!IsRootMotionDriving() && mode) {
    // 1.
    const Animation::Header* animation = nullptr;
    std::uint32_t poseFlags = 0;
    const float phase = mode->SelectAnimation(animation, viewRotation, viewPosition, newRotation, newPosition, poseFlags);
    const Animation::Header* partner = mode->GetBlendPartner();
    const float previous = GetMovementPhase();

    // 2. Direction and whether the sound still runs.
    const bool same = animation == m_pLocoAnimation && partner == m_pLocoPartner;
    bool running = m_bLocoSoundRunning != 0;
    bool reversed = m_bLocoReversed != 0;
    bool wrapped = false;
    if (same) {
      if (std::fabs(phase - previous) > kWrapJump) {
        wrapped = true;
        running = false;
      } else if (phase < previous) {
        reversed = true;
      } else if (phase > previous) {
        reversed = false;
      } else {
        if (running && animation) StopLocomotionSound(animation);
        running = false;
      }
    } else {
      running = false;
    }
    // 3. Starts.
    auto start = [&](bool backwards) {
      if (!animation) return;
      PlayLocomotionSound(animation, (float(animation->m_nFrames) - 1.0f) * phase, backwards);
      running = true;
    };
    if (reversed != (m_bLocoReversed != 0) || (phase != previous && !running)) start(reversed);
    m_bLocoReversed = reversed ? 1 : 0;
    if (!running && !same) start(reversed);
    m_pLocoAnimation = animation;
    m_pLocoPartner = partner;
    if (!running && wrapped) start(reversed);
    m_bLocoSoundRunning = running ? 1 : 0;

    // 4.
    SetMovementPhase(phase);

    // 5.
    if (!animation) animation = m_pLastAnimation;
    if (animation && !(GetStateFlags() & kStateDown)) {
      if (animation != m_pLastAnimation) {
        m_fLastAnimationTime = m_pLastAnimation ? velmor3loco::GameSeconds() : kNoPreviousAnimationTime;
        m_pLastAnimation = animation;
      }
      // 6.
      if (partner) {
        PlayBlendedPose(animation, phase, partner, phase, m_fMovementSpeedPrc, kSecondsPerFrame * animation->m_fBlendIn);
      } else {
        float blend = mode->GetBlendSeconds(animation);
        if (IsInFirstPersonCamera()) blend *= kFirstPersonBlend;
        SetPoseFromAnimation(animation, phase, blend, false, poseFlags);
      }
      // 7.
      if (!mode->SuppressesUpperBody()) UpdateMovementFlags(phase);
    }
  }

  // 8.
  const bool enabledBefore = AreControlsEnabled();
  UpdateAction();
  m_bControlsJustLocked = enabledBefore && !AreControlsEnabled() ? 1 : 0;
  return true;
}

// --- The weapons' part of the frame

bool ZVelmor3::UpdateFireReadiness() {
  if (IsInteractionBlocked()) return true;
  if (m_nStanceFlags & kStanceFalling) return true;
  ZWQ3WeaponsControl::ReadButtons();
  ZWQ3WeaponsControl::Update();
  ZWQ3WeaponsControl::DecayRecoil();
  if (!m_bFireLock || (GetButtons() & kFireHeld)) return true;
  if (GetRightHandItem() && GetCurrentActionId() != 0) {
    // The action that set the lock still aims with the held item: the lock waits for it.
    if (IsAiming()) return true;
  }
  m_bFireLock = false;
  return false;
}

}  // namespace vq
