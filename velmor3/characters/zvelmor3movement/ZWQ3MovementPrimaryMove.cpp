/*
 * Moves and animates the player on foot: walking, running, sneaking, crouching and dragging.
 * IsActive first starts or ends stance transitions, GetMovementInput turns the state flags into a
 * speed record and a step, Move carries out the step past crowds and walls, and SelectAnimation
 * shows what came of it. They share the cached input, the chosen record, the transition and the
 * blocked flag, so the animation must be chosen after the step. Being blocked overrides a
 * transition, which in turn overrides the walking and idle animations.
 */
#include "velmor3/characters/zvelmor3movement/ZWQ3MovementPrimaryMove.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "common/basic/ZLog.h"
#include "engine/boids/ZBoid.h"
#include "engine/boids/ZBoidList.h"
#include "engine/boids/ZHumanBoid.h"
#include "engine/geomsbase/services/ZCollisionQuery.h"
#include "engine/geomsextend/animation/controller/ZLnkAnimController.h"
#include "engine/geomsextend/hands/ZLNKWHANDS.h"
#include "engine/serializerlib/ISerializerStream.h"
#include "engine/serializerlib/ZSerializeHelpers.h"
#include "velmor3/camera/ZWQ3Camera.h"
#include "velmor3/characters/zvelmor3/ZVelmor3.h"
#include "velmor3/characters/zvelmor3movement/ZWQ3MovementIds.h"

namespace vq {

namespace primarymove {

using PM = ZWQ3MovementPrimaryMove;

// Lengths up to about 0.00012 count as zero, which keeps the divisions by a length below from
// blowing up.
constexpr float kEpsilon = 1.0f / 8192.0f;
constexpr float kPi = 3.14159265f;
// A record entry that has no animation to give it a speed moves this much a tick.
constexpr float kSpeedWithoutAnimation = 1.0f;
// The phase a transition stays at when its animation has run out.
constexpr float kEndedPhase = 0.9998779f;
// Running: a stick magnitude of at least this shows the run entry.
constexpr float kRunMagnitude = 0.5f;
// Stairs: the magnitude snaps to run above this, else to walk.
constexpr float kStairsSnap = 0.8f;
// Collision half sizes of the size classes.
constexpr float kStandingHalfWidth = 40.0f;
// Indexed by size class. These are half heights, so the standing box is 200 units tall and the
// crouched one 120.
constexpr float kHalfHeights[3] = {100.0f, 60.0f, 82.0f};
// Obstacle probes before a run stops with its animation.
constexpr float kProbeAhead = 100.0f;
// About 100 times the square root of 2, so the diagonal probes reach the corners of the square
// whose sides the straight probes touch.
constexpr float kProbeDiagonal = 141.0f;
// Crowd avoidance.
constexpr float kAvoidReach = 50.0f;
// This is one divided by kAvoidReach, so distance times gain runs from 0 at contact to 1 at the
// edge of the reach. Change the two together.
constexpr float kAvoidGain = 0.02f;
constexpr float kMaxPush = 50.0f;
// However close a character stands, the slowing leaves at least this share of the step.
constexpr float kMinScale = 0.4f;

// Each pair holds the slow entry first and the fast one second; dragging has a single pace.
struct RecordRow {
  PM::Direction direction;
  PM::Anim normal[2];
  PM::Anim crouched[2];
  PM::Anim drag;
};

// The speed records by direction: normal (walk, run), crouched (crouch, sneak), dragging.
// The crouch turn entries are the crouch forward entry, the sneak and drag turn entries their
// forward-left diagonal.
constexpr RecordRow kRecords[] = {
    {PM::kIdle, {PM::kStdPose, PM::kStdPose}, {PM::kCrouchAmbient, PM::kSneakAmbient}, PM::kDragAmbient},
    {PM::kForward, {PM::kWalkForward, PM::kRunForward}, {PM::kCrouchForward, PM::kSneakForward}, PM::kDragForward},
    {PM::kBackward, {PM::kWalkBackwards, PM::kRunBackwards}, {PM::kCrouchBackward, PM::kSneakBackward},
     PM::kDragBackward},
    {PM::kRight, {PM::kWalkRight, PM::kRunRight}, {PM::kCrouchRight, PM::kSneakRight}, PM::kDragRight},
    {PM::kLeft, {PM::kWalkLeft, PM::kRunLeft}, {PM::kCrouchLeft, PM::kSneakLeft}, PM::kDragLeft},
    {PM::kTurnRight, {PM::kTurnRight90, PM::kTurnRight90}, {PM::kCrouchForward, PM::kSneakForward45Left},
     PM::kDragForward45Left},
    {PM::kTurnLeft, {PM::kTurnLeft90, PM::kTurnLeft90}, {PM::kCrouchForward, PM::kSneakForward45Left},
     PM::kDragForward45Left},
    {PM::kForwardRight, {PM::kWalkForwardRight, PM::kRunForward45Right},
     {PM::kCrouchForward45Right, PM::kSneakForward45Right}, PM::kDragForward45Right},
    {PM::kForwardLeft, {PM::kWalkForwardLeft, PM::kRunForward45Left},
     {PM::kCrouchForward45Left, PM::kSneakForward45Left}, PM::kDragForward45Left},
    {PM::kBackwardRight, {PM::kWalkBackwardsRight, PM::kRunBackward45Right},
     {PM::kCrouchBackward45Right, PM::kSneakBackward45Right}, PM::kDragBackward45Right},
    {PM::kBackwardLeft, {PM::kWalkBackwardsLeft, PM::kRunBackward45Left},
     {PM::kCrouchBackward45Left, PM::kSneakBackward45Left}, PM::kDragBackward45Left},
    {PM::kStairsUp, {PM::kWalkStairsUp, PM::kRunStairsUp}, {PM::kCrouchForward, PM::kSneakForward},
     PM::kDragForward},
    {PM::kStairsDown, {PM::kWalkStairsDown, PM::kRunStairsDown}, {PM::kCrouchForward, PM::kSneakForward},
     PM::kDragForward},
};
// This catches a missing or surplus row, but not a direction listed twice. The order of the rows
// is free, since the constructor stores each by its direction.
static_assert(sizeof(kRecords) / sizeof(kRecords[0]) == PM::kDirectionCount);

// The diagonal entries of the direction tables (index 5 forward-left .. 8 backward-right).
struct Diagonals {
  PM::Anim forwardLeft, forwardRight, backwardLeft, backwardRight;
};
constexpr Diagonals kWalkDiagonals{PM::kWalkForwardLeft, PM::kWalkForwardRight, PM::kWalkBackwardsLeft,
                                   PM::kWalkBackwardsRight};
constexpr Diagonals kSneakDiagonals{PM::kSneakForward45Left, PM::kSneakForward45Right, PM::kSneakBackward45Left,
                                    PM::kSneakBackward45Right};
constexpr Diagonals kCrouchDiagonals{PM::kCrouchForward45Left, PM::kCrouchForward45Right,
                                     PM::kCrouchBackward45Left, PM::kCrouchBackward45Right};
constexpr Diagonals kDragDiagonals{PM::kDragForward45Left, PM::kDragForward45Right, PM::kDragBackward45Left,
                                   PM::kDragBackward45Right};

// Head look: the lean target per unit of speed and turn, how fast the turn value follows it
// (a second), the lean's scale and its reach across the step, the smallest turn that turns
// the head and how far ahead the head looks.
constexpr float kLeanGain = 0.002f;
constexpr float kHeadLookRate = 0.8f;
constexpr float kLeanScale = 7.0f;
constexpr float kLeanAcross = 25.0f;
constexpr float kHeadLookMinTurn = 0.01f;
constexpr float kHeadLookAhead = 500.0f;
// A saved head-look turn beyond this is damaged (the turn value is speed x 0.002 x a turn
// of a few degrees a tick).
constexpr float kMaxHeadLookTurn = 100.0f;

// Moves by at most one step and stops at the target: from 0.5 toward 1 with step 0.2 gives 0.7,
// from 0.9 it gives exactly 1.
float Approach(float value, float target, float step) {
  if (value < target) return std::min(target, value + step);
  return std::max(target, value - step);
}

// An angle wrapped into [-pi, pi).
float WrapAngle(float angle) {
  // A damaged angle becomes 0 so it does not spread into the controller's look record.
  if (!std::isfinite(angle)) return 0.0f;
  const float turn = 2.0f * kPi;
  // An angle of 4.0 lies one turn too high and becomes about -2.28.
  return angle - turn * std::floor((angle + kPi) / turn);
}

// A missing entry counts as standing still, which GetMovementInput relies on to detect a record
// without speeds.
float SpeedOf(const ZMovementAnim* entry) { return entry ? entry->m_fSpeed : 0.0f; }

// The phase `seconds` on at 25 frames a second, wrapped into [0, 1).
float AdvanceAtFrameRate(const Animation::Header* animation, float phase, float seconds) {
  // A single frame has no span to advance over, and the division below would be by zero.
  if (!animation || animation->m_nFrames <= 1) return 0.0f;
  // With 26 frames, 0.1 seconds adds 0.1: phase 0.95 goes to 1.05 and wraps to 0.05.
  const float next = phase + seconds * 25.0f / float(animation->m_nFrames - 1);
  const float wrapped = next - std::floor(next);
  return std::isfinite(wrapped) ? wrapped : 0.0f;
}

}  // namespace primarymove

using primarymove::PM;

// The order must follow enum Anim: ResolveAnimationIds looks up name i and stores the result in
// slot i, and the speed records point at those slots. A name in the wrong place would show the
// wrong animation without any error.
const char* const ZWQ3MovementPrimaryMove::kAnimNames[kAnimCount] = {
    "/Movement/Walk/Forward", "/Movement/Walk/Backwards", "/Movement/Walk/Left", "/Movement/Walk/Right",
    "/Movement/Walk/ForwardLeft", "/Movement/Walk/ForwardRight", "/Movement/Walk/BackwardsLeft",
    "/Movement/Walk/BackwardsRight", "/Movement/Walk/Stairs_Up", "/Movement/Walk/Stairs_Down",
    "/Movement/Run/Forward", "/Movement/Run/Backwards", "/Movement/Run/Left", "/Movement/Run/Right",
    "/Movement/Run/Forward45Left", "/Movement/Run/Forward45Right", "/Movement/Run/Backward45Left",
    "/Movement/Run/Backward45Right", "/Movement/Run/Stairs_Up", "/Movement/Run/Stairs_Down",
    "/Movement/Run/Stop", "/Turn/Left_90", "/Turn/Right_90",
    "/Sneak/Forward", "/Sneak/Backward", "/Sneak/Left", "/Sneak/Right", "/Sneak/Forward45Left",
    "/Sneak/Forward45Right", "/Sneak/Backward45Right", "/Sneak/Backward45Left",
    "/Crouch/Forward", "/Crouch/Left", "/Crouch/Right", "/Crouch/Backward", "/Crouch/Forward45Left",
    "/Crouch/Forward45Right", "/Crouch/Backward45Right", "/Crouch/Backward45Left",
    "/Drag/Forward", "/Drag/Backward", "/Drag/Left", "/Drag/Right", "/Drag/Forward45Left",
    "/Drag/Forward45Right", "/Drag/Backward45Right", "/Drag/Backward45Left", "/Drag/DragStartForward",
    "Std_Pose", "/Movement/Ambient/Do_Nothing", "/Drag/Ambient", "/Crouch/Ambient", "/Sneak/Ambient",
    "/Transitions/Crouch_to_stand", "/Transitions/Stand_To_Crouch",
    "/Movement/Run/Start_Forward", "/Movement/Run/Start_Backward", "/Movement/Run/Start_Left",
    "/Movement/Run/Start_Right", "/Sneak/Start_Forward", "/Sneak/Start_Backward",
    "/Movement/Walk/Shuffle_Forward", "/Turn/Turn_Left_180", "/Weapon/ShootPoseGun",
};

ZWQ3MovementPrimaryMove::ZWQ3MovementPrimaryMove(ZVelmor3* player)
    : ZWQ3MovementBaseMove(player, wq3movement::kPrimaryMove) {
  ClearSpeedTable(m_CrouchTable);
  for (const primarymove::RecordRow& row : primarymove::kRecords) {
    // The records keep pointers into m_Anims, so they can be built before any animation is
    // resolved; ResolveAnimationIds later fills the same slots in place. A copied object would
    // still point at the slots of its source.
    m_Records[kNormal][row.direction] = SpeedRecord{{&m_Anims[row.normal[0]], &m_Anims[row.normal[1]]}};
    m_Records[kCrouched][row.direction] = SpeedRecord{{&m_Anims[row.crouched[0]], &m_Anims[row.crouched[1]]}};
    // The same entry stands for both paces, so the stick's magnitude does not change the drag
    // speed.
    m_Records[kDragging][row.direction] = SpeedRecord{{&m_Anims[row.drag], &m_Anims[row.drag]}};
  }
  // Both clocks start at the present time, so a run stop or drag start needs its full delay after
  // creation too.
  m_tLastCalm = m_pPlayer->GetGameTicks();
  m_tLastDragMove = m_tLastCalm;
}

// --- Stance

bool ZWQ3MovementPrimaryMove::IsFirstPerson() const {
  const ZVelmor3& player = GetVelmor();
  return player.m_pCamera && player.m_pCamera->GetCurrentMode() == WQ3CAM_FIRSTPERSON;
}

bool ZWQ3MovementPrimaryMove::IsCrouched(std::int32_t stance) const {
  // A crouch forced by a low ceiling counts like a chosen one, so letting go of the crouch does
  // not raise him into the ceiling.
  return (stance & (kStanceCrouched | kStanceForcedCrouch)) != 0;
}

bool ZWQ3MovementPrimaryMove::IsSneaking(std::uint32_t flags, std::int32_t stance) const {
  return (flags & kFlagSneak) || (stance & kStanceForcedSneak);
}

// Dragging goes before crouching. Sneaking has no group of its own: its animations are the second
// entries of the crouched group.
ZWQ3MovementPrimaryMove::Group ZWQ3MovementPrimaryMove::GetGroup() const {
  const ZVelmor3& player = GetVelmor();
  if (player.GetStateFlags() & kFlagDrag) return kDragging;
  if (IsCrouched(player.m_nStanceFlags)) return kCrouched;
  return kNormal;
}

// The table follows drag, sneak, crouch, walk in that order. Unlike GetGroup it sets sneaking
// apart, and while he talks a sneak flag is passed over.
ZMovementBaseMove::SpeedTable& ZWQ3MovementPrimaryMove::GetDirectionAnimSet() {
  const ZVelmor3& player = GetVelmor();
  const std::uint32_t flags = player.GetStateFlags();
  if (flags & kFlagDrag) return m_DragTable;
  if ((flags & kFlagSneak) && !player.IsTalking()) return m_SneakTable;
  if (IsCrouched(player.m_nStanceFlags)) return m_CrouchTable;
  return m_WalkTable;
}

// --- Animations

void ZWQ3MovementPrimaryMove::ResolveAnimationIds() {
  ZMovementBaseMove::ResolveAnimationIds();
  int missing = 0;
  const char* first = nullptr;
  for (int i = 0; i < kAnimCount; ++i) {
    const ZAnimSlotId id = LookupAnimationId(kAnimNames[i]);
    // The counter goes up for each missing name, but only the first one, met while the count is
    // still 0, is kept for the log.
    if (id < 0 && missing++ == 0) first = kAnimNames[i];
    // The slot is set even for a missing animation, so it does not keep the result of an earlier
    // lookup.
    m_Anims[i].Set(*m_pPlayer, id);
  }
  // A missing animation shows nothing in its place and its entry moves at a set pace.
  if (missing > 0)
    Log("Player animations: %d of the walking state's %d animations are missing, the first \"%s\"", missing,
        int(kAnimCount), first);
  // Captures nothing and writes the diagonals at the same four indices for each table, so the
  // tables stay interchangeable for whoever reads them by direction index.
  const auto enter = [](SpeedTable& table, ZMovementAnim* anims, const primarymove::Diagonals& d) {
    SetSpeedTableEntry(table, &anims[d.forwardLeft], 5);
    SetSpeedTableEntry(table, &anims[d.forwardRight], 6);
    SetSpeedTableEntry(table, &anims[d.backwardLeft], 7);
    SetSpeedTableEntry(table, &anims[d.backwardRight], 8);
  };
  enter(m_WalkTable, m_Anims, primarymove::kWalkDiagonals);
  enter(m_SneakTable, m_Anims, primarymove::kSneakDiagonals);
  enter(m_DragTable, m_Anims, primarymove::kDragDiagonals);
  enter(m_CrouchTable, m_Anims, primarymove::kCrouchDiagonals);
  // Of the four tables, the crouch table alone gets its straight directions here: 1 forward, 2
  // backward, 3 left, 4 right.
  SetSpeedTableEntry(m_CrouchTable, &m_Anims[kCrouchForward], 1);
  SetSpeedTableEntry(m_CrouchTable, &m_Anims[kCrouchBackward], 2);
  SetSpeedTableEntry(m_CrouchTable, &m_Anims[kCrouchLeft], 3);
  SetSpeedTableEntry(m_CrouchTable, &m_Anims[kCrouchRight], 4);
}

const Animation::Header* ZWQ3MovementPrimaryMove::GetTransitionAnimation() const {
  switch (m_eTransition) {
    case kCrouching: return m_Anims[kCrouchToStand].m_pAnimation;
    case kStandingUp: return m_Anims[kStandToCrouch].m_pAnimation;
    case kStoppingRun: return m_Anims[kRunStop].m_pAnimation;
    case kDragStart: return m_Anims[kDragStartForward].m_pAnimation;
    case kTransitionNone: break;
  }
  // Callers must expect null, both with no transition running and when the animation is missing.
  return nullptr;
}

const Animation::Header* ZWQ3MovementPrimaryMove::GetIdleAnimation(float& phase) {
  const ZVelmor3& player = GetVelmor();
  const std::uint32_t flags = player.GetStateFlags();
  const std::int32_t stance = player.m_nStanceFlags;
  Anim idle = kDoNothing;
  if (IsSneaking(flags, stance))
    idle = kSneakAmbient;
  else if (flags & kFlagDrag)
    idle = kDragAmbient;
  else if (IsCrouched(stance))
    idle = kCrouchAmbient;
  const Animation::Header* animation = m_Anims[idle].m_pAnimation;
  // The phase comes from the game clock, 1024 ticks a second, not from the previous phase. At tick
  // 2048 an animation of 101 frames stands at 0.5, and the idle keeps running smoothly across
  // repeated blocked steps.
  phase = primarymove::AdvanceAtFrameRate(animation, 0.0f, float(m_pPlayer->GetGameTicks()) / 1024.0f);
  return animation;
}

// --- Choosing and leaving

bool ZWQ3MovementPrimaryMove::Reset(bool) {
  EndTransition();
  return true;
}

void ZWQ3MovementPrimaryMove::Enter() {
  // A block left from the last time this mode was current would otherwise show the idle animation
  // until the next step clears it.
  m_bBlocked = false;
  EndTransition();
}

void ZWQ3MovementPrimaryMove::StartTransition(Transition transition, float phase) {
  m_eTransition = transition;
  m_fPhase = phase;
  const Animation::Header* animation = GetTransitionAnimation();
  // The root motion is measured from this frame, so it must match the starting phase. With 21
  // frames and phase 0.4 it is frame 8; starting from 0 would add the motion of the skipped part
  // in one jump.
  SetReferenceAnimation(animation, animation ? float(animation->m_nFrames - 1) * phase : 0.0f);
}

// Tests five ways from the view position: ahead, both sides and the two forward diagonals. Nothing
// is tested behind him, since the stop animation is used after running forward.
bool ZWQ3MovementPrimaryMove::IsClearAround() const {
  ZMat3 rotation;
  ZVec3 position;
  GetVelmor().GetViewTransform(rotation, position);
  ZVec3 ahead, side;
  // He faces against his forward row, so ahead is its negative.
  ZVec3::NegateTo(ahead, rotation.row0);
  side = rotation.row2;
  // The probes are made level before they are normalized, so looking up or down neither shortens
  // them nor sends them into the floor.
  ahead.y = side.y = 0.0f;
  ZVec3::Normalize(ahead);
  ZVec3::Normalize(side);
  // The factor keeps the diagonal ways at unit length, so the probe lengths below are true
  // distances.
  const float h = std::sqrt(0.5f);
  const ZVec3 ways[] = {
      ahead,
      side,
      ZVec3{-side.x, 0.0f, -side.z},
      ZVec3{h * (ahead.x + side.x), 0.0f, h * (ahead.z + side.z)},
      ZVec3{h * (ahead.x - side.x), 0.0f, h * (ahead.z - side.z)},
  };
  for (int i = 0; i < 5; ++i) {
    ZVec3 to;
    ZVec3::AddScaled(to, position, ways[i], i < 3 ? primarymove::kProbeAhead : primarymove::kProbeDiagonal);
    if (SegmentHitsLevel(position, to)) return false;
  }
  return true;
}

// Starts transitions from changes in the flags since the previous step, then ends those whose
// conditions no longer hold. Because the ending comes last, a transition started above can already
// be cancelled in the same call.
void ZWQ3MovementPrimaryMove::ApplyTransitionRules() {
  ZVelmor3& player = GetVelmor();
  const std::int32_t now = m_pPlayer->GetGameTicks();
  const std::uint32_t flags = player.GetStateFlags();
  const std::int32_t stance = player.m_nStanceFlags;
  const bool movementInput = (flags & kMovementInput) != 0;
  const bool dragging = (flags & kFlagDrag) != 0;
  const bool firstPerson = IsFirstPerson();
  const bool aiming = player.IsAiming();

  // The clock stands still while he moves and while he comes to rest after a run, so the time
  // since then tells how long he has been going.
  if ((flags & kFlagStill) && !(flags & kFlagStillAfterRun)) m_tLastCalm = now;

  if (!firstPerson && !dragging) {
    const bool crouchedNow = (stance & kStanceCrouched) != 0;
    const bool crouchedBefore = (player.m_nPrevStanceFlags & kStanceCrouched) != 0;
    if ((m_eTransition == kTransitionNone || m_eTransition == kStandingUp) && crouchedNow && !crouchedBefore &&
        !movementInput && !m_bDoesNotFit) {
      // A crouch that interrupts a rise takes over at the mirrored point: a rise at phase 0.3 is
      // reversed from 0.7, so the body does not snap to the start.
      StartTransition(kCrouching, m_eTransition == kStandingUp ? 1.0f - m_fPhase : 0.0f);
    } else if ((m_eTransition == kTransitionNone || m_eTransition == kCrouching) && !crouchedNow &&
               crouchedBefore && !movementInput && !m_bDoesNotFit) {
      StartTransition(kStandingUp, m_eTransition == kCrouching ? 1.0f - m_fPhase : 0.0f);
    } else if (m_eTransition == kTransitionNone && (flags & kFlagStillAfterRun) && !IsCrouched(stance) &&
               !aiming && !m_bDoesNotFit && now - m_tLastCalm > kRunStopTicks) {
      // The sounds stop whether or not the stop animation is played, so no footsteps of the run
      // linger when there is no room for it.
      player.StopAllAnimationSounds();
      if ((player.m_nPrevStateFlags & kFlagForward) && IsClearAround()) {
        StartTransition(kStoppingRun, 0.0f);
        // Without this the speed of the run would still be set after he has stopped.
        player.SetMovementSpeedPrc(0.0f);
      }
    }
  }
  if (dragging && !firstPerson && movementInput && !IsCrouched(stance) && !aiming) {
    // The drag starts with its animation when the player sets off after standing: taken at
    // every step of the drag it would play on and on in place of the drag's own directions.
    const bool settingOff = now - m_tLastDragMove > kDragStartTicks;
    // Refreshed on each ask with drag input, but after settingOff was worked out; the other way
    // round the elapsed time would be 0 and the start would not play.
    m_tLastDragMove = now;
    if (m_eTransition == kTransitionNone && settingOff) StartTransition(kDragStart, 0.0f);
  }

  switch (m_eTransition) {
    case kCrouching:
      // Input breaks off a crouch at once, so the player does not have to wait for the animation
      // before moving off.
      if (movementInput) EndTransition();
      break;
    case kStandingUp:
    case kStoppingRun:
      // Both end in an upright pose, so they are also dropped when the standing box does not fit.
      if (m_bDoesNotFit || movementInput) EndTransition();
      break;
    case kDragStart:
      // The reverse of the other cases: the drag start belongs to moving and ends as soon as the
      // input does.
      if (!movementInput) EndTransition();
      break;
    case kTransitionNone: break;
  }
}

bool ZWQ3MovementPrimaryMove::IsActive(const ZMat3&, const ZVec3&, const ZVec3&) {
  // Asking has side effects: transitions start and end here, so the question must come before the
  // step that uses them.
  ApplyTransitionRules();
  return true;
}

// --- Input

ZWQ3MovementPrimaryMove::Direction ZWQ3MovementPrimaryMove::DirectionOf(std::uint32_t flags, bool firstPerson) {
  // Later tests override earlier ones: turning yields to sideways, and sideways to the forward
  // axis. A final test brings everything back to idle when there is no movement input.
  Direction direction = kIdle;
  if (flags & kFlagTurnLeft) direction = kTurnLeft;
  else if (flags & kFlagTurnRight) direction = kTurnRight;
  // In first person a turn on the spot uses the forward entry instead of a turn entry.
  if (firstPerson) direction = kForward;
  if (flags & kFlagLeft) direction = kLeft;
  else if (flags & kFlagRight) direction = kRight;
  if (flags & kFlagForward) {
    // The forward flag stands for movement along the forward axis and the backward flag reverses
    // it. Forward, backward and right together give backward-right; stairs win over both the
    // sideways and the backward flag.
    const bool back = (flags & kFlagBackward) != 0;
    if (flags & kFlagStairsUp) direction = kStairsUp;
    else if (flags & kFlagStairsDown) direction = kStairsDown;
    else if (flags & kFlagRight) direction = back ? kBackwardRight : kForwardRight;
    else if (flags & kFlagLeft) direction = back ? kBackwardLeft : kForwardLeft;
    else direction = back ? kBackward : kForward;
  }
  if (!(flags & kMovementInput)) direction = kIdle;
  return direction;
}

void ZWQ3MovementPrimaryMove::GetMovementInput(const ZMat3& rotation, const ZVec3&, ZVec3& step, ZVec3& turn) {
  ZVelmor3& player = GetVelmor();
  // While a run comes to a stop the input that led to it stays cached, so the direction and
  // magnitude of the run remain available after the keys are released.
  if (m_eTransition != kStoppingRun) {
    m_nCachedFlags = player.GetStateFlags();
    m_nCachedStance = player.m_nStanceFlags;
    player.GetDesiredDirection(m_vCachedDirection);
    m_fCachedMagnitude = player.GetMovementSpeedPrc();
  }
  const std::uint32_t flags = m_nCachedFlags;
  const bool firstPerson = IsFirstPerson();
  step = ZVec3{0.0f, 0.0f, 0.0f};
  turn = ZVec3{0.0f, 0.0f, 0.0f};

  // The rate is turned from degrees into radians, so 90 becomes about 1.57. Its sign is dropped
  // because the turn flags decide the direction.
  const float turnRate = std::fabs(player.m_fBodyTurnRate * primarymove::kPi / 180.0f);
  if (flags & kFlagTurnLeft) turn.y = -turnRate;
  else if (flags & kFlagTurnRight) turn.y = turnRate;

  ZVec3 local{0.0f, 0.0f, 0.0f};
  if (flags & kFlagLeft) ZVec3::AddTo(local, rotation.row2);
  else if (flags & kFlagRight) ZVec3::SubFrom(local, rotation.row2);
  float magnitude = m_fCachedMagnitude;
  if (flags & kFlagForward) {
    // On stairs there is no speed between walk and run: 0.9 becomes 1, while 0.8 and below become
    // 0.
    if (flags & (kFlagStairsUp | kFlagStairsDown)) magnitude = magnitude > primarymove::kStairsSnap ? 1.0f : 0.0f;
    if (flags & kFlagBackward) ZVec3::AddTo(local, rotation.row0);
    else ZVec3::SubFrom(local, rotation.row0);
  }
  const Direction direction = DirectionOf(flags, firstPerson);
  // The pointer is kept as a member because SelectAnimation takes its animation from the same
  // record, which keeps the step and the shown direction together.
  m_pRecord = &m_Records[GetGroup()][direction];

  // First person moves by the body's own axes, otherwise the desired direction decides, whatever
  // way the body faces.
  ZVec3 way = firstPerson ? local : m_vCachedDirection;
  const float length = ZVec3::Length(way);
  if (length > primarymove::kEpsilon) {
    const float speed0 = primarymove::SpeedOf(m_pRecord->entry[0]);
    const float speed1 = primarymove::SpeedOf(m_pRecord->entry[1]);
    // The magnitude blends the two paces: with speeds 2 and 6, a magnitude of 0.25 gives 3.
    float speed = speed0 + (speed1 - speed0) * magnitude;
    // Missing animations leave the record without a speed: the player still moves.
    if (speed0 == 0.0f && speed1 == 0.0f && (flags & kMoveInput)) speed = primarymove::kSpeedWithoutAnimation;
    // Dividing by the length takes the size of the direction vector out of the result, so the
    // speed comes from the record and magnitude alone. Two keys held together are not faster than
    // one.
    ZVec3::ScaleTo(step, way, speed / length);
  }
  if (!firstPerson) UpdateHeadLook(rotation, step, turn.y);
}

// Turns a bend taken at a run into a lean of the body and a look toward the inside of the turn. It
// writes straight into the controller's look record, which may be absent; the smoothed turn value
// is kept up even then.
void ZWQ3MovementPrimaryMove::UpdateHeadLook(const ZMat3& rotation, const ZVec3& step, float turn) {
  ZVelmor3& player = GetVelmor();
  ZLnkAnimController* controller = player.GetController();
  const std::uint32_t flags = m_nCachedFlags;
  const float dt = GetFrameTime();
  float* look = controller ? controller->m_Records[ZLnkAnimController::kLookAtRecord] : nullptr;
  // Unrenewed, the look lets go once its hold has run out.
  m_fHeadLookHeld = std::max(0.0f, m_fHeadLookHeld - dt);
  if (look && m_fHeadLookHeld == 0.0f) {
    float& weight = look[ZLnkAnimController::kLookAtWeight];
    weight = std::max(0.0f, weight - dt * kHeadLookBlendRate);
  }
  // Leaving here does not cut the look off: its hold is no longer renewed, so the code above lets
  // it run out and then fades the weight.
  if (IsCrouched(m_nCachedStance) || player.IsAiming() || (flags & kFlagDrag)) return;

  const bool turning = (flags & (kFlagTurnLeft | kFlagTurnRight)) != 0;
  const bool running = m_fCachedMagnitude >= primarymove::kRunMagnitude;
  const float target = turning && running ? player.GetSpeed() * primarymove::kLeanGain * turn : 0.0f;
  // The value follows its target gradually, so the head and body neither jerk into a bend nor snap
  // back when the turn ends.
  m_fHeadLookTurn = primarymove::Approach(m_fHeadLookTurn, target, dt * primarymove::kHeadLookRate);

  const float stepLength = std::hypot(step.x, step.z);
  if (controller && stepLength > primarymove::kEpsilon) {
    // Across the step, as long as the turn asks: the body leans into the bend.
    const float across = -primarymove::kLeanAcross * m_fHeadLookTurn / stepLength;
    controller->m_fLean[0] = primarymove::kLeanScale * -step.z * across;
    controller->m_fLean[1] = primarymove::kLeanScale * step.x * across;
  }
  // Written as a negated comparison so that a turn that is not a number also leaves here.
  if (!look || !(std::fabs(m_fHeadLookTurn) > primarymove::kHeadLookMinTurn)) return;

  ZMat3 view;
  ZVec3 eye;
  player.GetViewTransform(view, eye);
  ZVec3 ahead{m_vCachedDirection.x, 0.0f, m_vCachedDirection.z};
  if (!(ZVec3::Normalize(ahead) > primarymove::kEpsilon)) return;
  const ZVec3 side{-ahead.z, 0.0f, ahead.x};
  ZVec3 point = eye;
  ZVec3::AddScaledTo(point, ahead, primarymove::kHeadLookAhead);
  // The look point moves sideways in proportion to the turn: 0.05 puts it 25 units aside at 500
  // units ahead.
  ZVec3::AddScaledTo(point, side, m_fHeadLookTurn * primarymove::kHeadLookAhead);
  point.y -= player.GetHeightOffset();
  // In the player's frame he faces -z: straight ahead is half a turn from +z.
  ZVec3 local;
  ZVec3::Sub(local, point, eye);
  ZMat3::InvRotateVec(local, local, rotation);
  // A point straight ahead has local x 0 and negative z, so the arc tangent gives half a turn and
  // the subtraction brings it to 0.
  look[0] = primarymove::WrapAngle(std::atan2(local.x, local.z) - primarymove::kPi);
  look[1] = primarymove::WrapAngle(std::atan2(local.y, local.z) - primarymove::kPi);
  look[2] = kHeadLookShare;
  float& weight = look[ZLnkAnimController::kLookAtWeight];
  weight = primarymove::Approach(weight, 1.0f, dt * kHeadLookBlendRate);
  const std::uint32_t mode = kHeadLookMode;
  // The record is an array of floats but this slot holds the bits of an integer. A plain
  // assignment would convert the number and change those bits.
  std::memcpy(&look[ZLnkAnimController::kLookAtFlags], &mode, sizeof mode);
  // Each step that still turns enough renews the hold, so short pauses in the turn do not drop the
  // look.
  m_fHeadLookHeld = kHeadLookHold;
}

// --- The step

void ZWQ3MovementPrimaryMove::FollowTransitionAnimation(const ZMat3& rotation, const ZVec3& position,
                                                        ZMat3& newRotation, ZVec3& newPosition, ZVec3& velocity) {
  const Animation::Header* animation = GetTransitionAnimation();
  newRotation = rotation;
  newPosition = position;
  if (animation) {
    ZVec3 displacement;
    // The phase is still the one the last SelectAnimation left, since the step runs before the
    // animation is advanced.
    FollowReferenceAnimation(animation, float(animation->m_nFrames - 1) * m_fPhase, rotation, position, newRotation,
                             newPosition, displacement, 0);
  }
  const float ticks = GetFrameTime() * 60.0f;
  // The velocity counts per sixtieth of a second: a frame of 1/30 second gives 2 ticks, and the
  // velocity is added twice on top of the animation's own motion.
  GetScaledVelocity(velocity, ticks);
  ZVec3::AddScaledTo(newPosition, velocity, ticks);
}

// Collects the others around the player in two passes, first by distance and then by shared
// elevator, and returns how many were written. The caller's array must hold kMaxBoids entries;
// further boids are left out in list order, not by distance.
int ZWQ3MovementPrimaryMove::GatherBoids(const ZVec3& position, const ZBoid** out) const {
  const ZBoidList* list = ZBoidList::Scene();
  if (!list) return 0;
  const ZVelmor3& player = GetVelmor();
  const ZBoid* own = player.GetWalker();
  int found = 0;
  for (int i = 0; i < list->GetCount() && found < kMaxBoids; ++i) {
    const ZBoid* boid = list->GetBoid(i);
    if (!boid || boid == own) continue;
    // Height is ignored, so a character on another floor above or below counts as near.
    if (ZVec3::DistanceXZ(boid->GetPosition(), position) > kBoidRadius) continue;
    out[found++] = boid;
  }
  // The characters riding the player's elevator: their boids may stand where they boarded.
  const ZGEOMREF elevator = player.GetElevator();
  if (!elevator) return found;
  int riders = 0;
  for (int i = 0; i < list->GetCount() && riders < kMaxRiders && found < kMaxBoids; ++i) {
    const ZBoid* boid = list->GetBoid(i);
    if (!boid || boid == own) continue;
    ZGEOM* owner = boid->GetOwner();
    if (!owner || !owner->IsKindOf<ZLNKOBJ>() || static_cast<ZLNKOBJ*>(owner)->GetElevator() != elevator) continue;
    // Counted before the test below, so kMaxRiders limits the riders looked at, including those
    // that are then skipped.
    ++riders;
    // Only idle riders are added, and the search keeps out those the first pass already found; a
    // second entry would double their push.
    if (boid->m_eState != ZBoid::kIdle || std::find(out, out + found, boid) != out + found) continue;
    out[found++] = boid;
  }
  return found;
}

// Shortens and bends the proposed step around nearby characters. Only x and z change, and each
// boid is read but not moved.
void ZWQ3MovementPrimaryMove::AvoidCrowd(const ZVec3& position, ZVec3& newPosition) const {
  const float dt = GetFrameTime();
  ZVec3 step{newPosition.x - position.x, 0.0f, newPosition.z - position.z};
  const float stepLength = ZVec3::Length(step);
  // A player who is not stepping is not pushed about, and the step's direction could not be worked
  // out without a length.
  if (!(dt > 0.0f) || !(stepLength > primarymove::kEpsilon)) return;
  ZVec3::Scale(step, 1.0f / stepLength);

  const ZBoid* boids[kMaxBoids];
  const int count = GatherBoids(position, boids);
  ZVec3 push{0.0f, 0.0f, 0.0f};
  float scale = 1.0f;
  for (int i = 0; i < count; ++i) {
    const ZBoid* boid = boids[i];
    const std::int32_t kind = boid->m_eState;
    if (kind == ZBoid::kNotPushed || kind == ZBoid::kInactive || kind == ZBoid::kNoClamp) continue;
    ZVec3 away;
    ZVec3::Sub(away, position, boid->GetPosition());
    away.y = 0.0f;
    const float d = ZVec3::Length(away);
    // The vector points from the other to the player, so a positive product means the step already
    // leads away from him.
    if (ZVec3::Dot(away, step) >= 0.0f) continue;  // behind the step
    // Away from the step line, across it.
    ZVec3 across;
    // Taking out the part along the step leaves the sideways part. For someone straight in the way
    // it is about zero, so he slows the player without pushing him to either side.
    ZVec3::AddScaled(across, away, step, -ZVec3::Dot(away, step));
    const float acrossLength = ZVec3::Length(across);
    if (acrossLength > primarymove::kEpsilon) ZVec3::Scale(across, 1.0f / acrossLength);
    // At distance 30 the strength is (50 - 30) x 0.02 x 50 = 20; from 50 on it is 0.
    const float strength =
        std::max(0.0f, (primarymove::kAvoidReach - d) * primarymove::kAvoidGain) * primarymove::kMaxPush;
    ZVec3::AddScaledTo(push, across, strength);
    // The nearest one sets the slowing: distance 30 gives 0.6 and distance 10 gives 0.2, which is
    // raised to 0.4 below.
    scale = std::min(scale, std::min(d * primarymove::kAvoidGain, 1.0f));
  }
  if (scale < 1.0f) {
    scale = std::max(scale, primarymove::kMinScale);
    newPosition.x = position.x + (newPosition.x - position.x) * scale;
    newPosition.z = position.z + (newPosition.z - position.z) * scale;
  }
  // The pushes of several characters add up, so the sum is limited on each axis before it is
  // applied.
  push.x = std::clamp(push.x, -primarymove::kMaxPush, primarymove::kMaxPush);
  push.z = std::clamp(push.z, -primarymove::kMaxPush, primarymove::kMaxPush);
  // With speed 200 and a frame of 0.05 seconds the gain is 0.2, so a push of 20 shifts the player
  // by 4 units.
  const float gain = GetVelmor().GetSpeed() * primarymove::kAvoidGain * dt;
  newPosition.x += push.x * gain;
  newPosition.z += push.z * gain;
}

std::uint32_t ZWQ3MovementPrimaryMove::Move(const ZMat3& rotation, const ZVec3& positionIn, ZMat3& newRotation,
                                            ZVec3& newPosition, ZVec3& velocity) {
  const ZVec3 position = positionIn;  // the new position may be the old one's storage
  m_pCurrent = nullptr;
  // The drag start is only shown as an animation; the player already moves by the normal drag
  // step. The other transitions carry him along by their own root motion.
  if (m_eTransition == kTransitionNone || m_eTransition == kDragStart)
    ComputeMovement(rotation, position, newRotation, newPosition, velocity);
  else
    FollowTransitionAnimation(rotation, position, newRotation, newPosition, velocity);
  // The crowd's push comes before the collision test, so it cannot press the player through a
  // wall.
  AvoidCrowd(position, newPosition);
  // The wished position is kept because the collision step overwrites it, and the comparison below
  // needs both.
  const ZVec3 asked = newPosition;
  const std::uint32_t hits = ResolveCollisions(rotation, position, newRotation, newPosition, velocity);

  m_bBlocked = false;
  if (GetVelmor().GetStateFlags() & kMovementInput) {
    const float askedDistance = std::hypot(asked.x - position.x, asked.z - position.z);
    const float madeDistance = std::hypot(newPosition.x - position.x, newPosition.z - position.z);
    // When neither a step was asked for nor one made, comparing the two would be meaningless, so
    // that is not taken as blocked.
    const bool both = askedDistance < primarymove::kEpsilon && madeDistance < primarymove::kEpsilon;
    if (!both && madeDistance < kBlockedShare * askedDistance && !m_bDoesNotFit) {
      m_bBlocked = true;
      // The small remaining slide is taken back so he does not creep along while the idle
      // animation is shown. The height stays, so vertical changes of the step still count.
      newPosition.x = position.x;
      newPosition.z = position.z;
      EndTransition();
    }
  }
  return hits;
}

bool ZWQ3MovementPrimaryMove::BoxFits(const ZVec3& centre, const ZVec3& halfSize) const {
  // Without a collision query there is nothing to hit, and the box counts as fitting.
  if (!m_pCollisionQuery) return true;
  ZMat3 identity;
  ZMat3::SetIdentity(identity);
  return !m_pCollisionQuery->TestBox(identity, centre, halfSize);
}

// Chooses the collision box for the stance and returns true only when the box changes; otherwise
// the two outputs are left unwritten. The box is placed by its centre, so a change of height also
// shifts the position.
bool ZWQ3MovementPrimaryMove::AdjustCollisionSize(ZVec3& newPosition, ZVec3& newHalfSize, const ZVec3& position,
                                                  const ZVec3& halfSize) {
  ZVelmor3& player = GetVelmor();
  const std::int32_t stance = player.m_nStanceFlags;
  const std::uint32_t flags = player.GetStateFlags();
  SizeClass asked = kSizeStanding;
  if (IsCrouched(stance)) asked = kSizeCrouched;
  else if (IsSneaking(flags, stance)) asked = kSizeSneaking;

  const float standingHalf = primarymove::kHalfHeights[kSizeStanding];
  if (asked == m_eSizeClass) {
    // Held down by a low ceiling: the player fits again once the standing box does.
    if (m_bDoesNotFit) {
      const ZVec3 standing{halfSize.x, standingHalf, halfSize.z};
      // The centre goes up by the difference in half height so the feet stay: from half height 60
      // to 100 it is raised by 40.
      const ZVec3 raised{position.x, position.y + standingHalf - halfSize.y, position.z};
      if (BoxFits(raised, standing)) m_bDoesNotFit = false;
    }
    return false;
  }

  const float current = halfSize.y;
  const float wanted = primarymove::kHalfHeights[asked];
  // The taller of the two boxes is tested in both directions: on the way up it shows whether there
  // is room, on the way down whether a ceiling is already too low for the old height.
  const float taller = std::max(current, wanted);
  const ZVec3 tallBox{primarymove::kStandingHalfWidth, taller, primarymove::kStandingHalfWidth};
  const ZVec3 tallCentre{position.x, position.y + taller - current, position.z};
  if (!BoxFits(tallCentre, tallBox)) {
    if (wanted < current) {
      // Going down under a low ceiling: the player stays down until there is room.
      m_bDoesNotFit = true;
      // The forced flag keeps him down even if the player lets go of the crouch. IsCrouched reads
      // it, so the size asked for stays the same on the next step.
      if (asked == kSizeCrouched) player.m_nStanceFlags |= kStanceForcedCrouch;
      if (asked == kSizeSneaking) {
        player.m_nStanceFlags |= kStanceForcedSneak;
        player.ChangeStateFlags(kFlagSneak, 0);
      }
    } else {
      // The size class is left unchanged as well, so the next step asks again and he rises as soon
      // as there is room.
      return false;  // no room to rise: the box stays as it is
    }
  } else {
    m_bDoesNotFit = false;
  }
  m_eSizeClass = asked;
  newHalfSize = ZVec3{primarymove::kStandingHalfWidth, wanted, primarymove::kStandingHalfWidth};
  // The feet stay where they are.
  newPosition = ZVec3{position.x, position.y + wanted - current, position.z};
  return true;
}

// --- The animation

float ZWQ3MovementPrimaryMove::SelectAnimation(const Animation::Header*& animation, const ZMat3& rotation,
                                               const ZVec3& position, const ZMat3&, const ZVec3& newPosition,
                                               std::uint32_t& flags) {
  ZVelmor3& player = GetVelmor();
  const float dt = GetFrameTime();
  animation = nullptr;
  flags = 0;
  // Called before any early return, so the pose's timer also runs while another animation is
  // shown.
  const bool shootPose = UpdateShootPose();
  const bool shootPoseWasShown = m_bShootPoseShown;
  // Cleared here and set again only where the pose is shown, so after any interruption the pose
  // starts from its first frame.
  m_bShootPoseShown = false;

  if (m_bBlocked) {
    animation = GetIdleAnimation(m_fPhase);
    return m_fPhase;
  }

  if (m_eTransition != kTransitionNone) {
    animation = GetTransitionAnimation();
    // A transition that has nothing to play ends in this step instead of holding the player in it.
    if (!animation || animation->m_nFrames <= 1) {
      EndTransition();
      m_bTransitionEnded = true;
      m_fPhase = primarymove::kEndedPhase;
      return m_fPhase;
    }
    m_fPhase += dt * 25.0f / float(animation->m_nFrames - 1);
    if (m_fPhase >= 1.0f) {
      EndTransition();
      // The phase is kept just below 1, so the last frame is held for this step instead of passing
      // the end.
      m_fPhase = primarymove::kEndedPhase;
      m_bTransitionEnded = true;
    }
    return m_fPhase;
  }

  const std::uint32_t cached = m_nCachedFlags;
  const bool standingStill = (cached & kFlagStill) || !(cached & kMovementInput);
  const bool turning = (cached & (kFlagTurnLeft | kFlagTurnRight)) != 0;
  const bool sneaking = IsSneaking(cached, m_nCachedStance);
  // Turning on the spot does not enter here: without move input the feet have no distance to
  // follow, and an idle animation is shown below.
  if (!standingStill && ((cached & kMoveInput) || !turning) && m_pRecord) {
    const bool running = m_fCachedMagnitude >= primarymove::kRunMagnitude;
    const int index = sneaking || running ? 1 : 0;
    ZMovementAnim* entry = m_pRecord->entry[index];
    animation = entry ? entry->m_pAnimation : nullptr;
    // After a transition the walk begins with its first frame, not with the phase the transition
    // ended on.
    if (m_bTransitionEnded) {
      m_bTransitionEnded = false;
      m_fPhase = 0.0f;
      return m_fPhase;
    }
    ZVec3 moved;
    ZVec3::Sub(moved, newPosition, position);
    // With the slow entry the distance is enlarged so the steps quicken as the stick is pushed: at
    // magnitude 0.3 a move of 2 counts as 2.6. The player himself is not moved further.
    if (index == 0) ZVec3::Scale(moved, 1.0f + m_fCachedMagnitude);
    ZVec3 reached;
    ZVec3::Add(reached, position, moved);
    const ZVec3 displacement = entry ? entry->m_vDisplacement : ZVec3{0.0f, 0.0f, 0.0f};
    // The phase is worked out from the distance actually covered, after crowds and collisions, so
    // a shortened step also slows the legs.
    return AdvancePhase(animation, displacement, position, rotation, reached);
  }

  // From here on the present flags are used, not the cached ones, so a change of stance while
  // standing shows at once.
  const std::uint32_t now = player.GetStateFlags();
  const std::int32_t stance = player.m_nStanceFlags;
  const bool dragging = (now & kFlagDrag) != 0;
  const bool talking = player.IsTalking();
  const bool sneakingNow = IsSneaking(now, stance);
  if (shootPose && !IsFirstPerson() && !IsCrouched(stance)) {
    animation = m_Anims[kShootPoseGun].m_pAnimation;
    // The first step of the pose starts at 0; later ones run on from the phase of the step before.
    m_fPhase = shootPoseWasShown ? primarymove::AdvanceAtFrameRate(animation, m_fPhase, dt) : 0.0f;
    if (player.GetHeldItemHoldStyle() == 2) flags |= kShootPoseMirrorFlag;
    m_bShootPoseShown = true;
    return m_fPhase;
  }
  Anim idle = kDoNothing;
  // Talking and dragging both keep a crouched player out of the crouched idles; a dragging one
  // then gets the drag idle further down, unless first person comes first.
  if (IsCrouched(stance) && !talking && !dragging)
    idle = sneakingNow ? kSneakAmbient : kCrouchAmbient;
  else if (IsFirstPerson() && !(dragging && sneakingNow))
    idle = kDoNothing;
  else if (dragging)
    idle = kDragAmbient;
  else if (sneakingNow && !talking)
    idle = kSneakAmbient;
  animation = m_Anims[idle].m_pAnimation;
  m_fPhase = primarymove::AdvanceAtFrameRate(animation, m_fPhase, dt);
  return m_fPhase;
}

bool ZWQ3MovementPrimaryMove::UpdateShootPose() {
  ZVelmor3& player = GetVelmor();
  const std::int32_t now = m_pPlayer->GetGameTicks();
  // The pose needs a weapon in the right hand and is not used while looking through a scope.
  const bool aiming = player.IsAiming() && !player.m_bScopeActive && player.GetRightHandWeapon() != nullptr;
  if (aiming) {
    m_bShootPose = true;
    // Pushed ahead on each aiming step, so the pose lasts kShootPoseTicks beyond the moment he
    // stops aiming.
    m_tShootPoseUntil = now + kShootPoseTicks;
  } else if (m_bShootPose) {
    // A reload extends a pose that is already held but does not start one, so the arms do not drop
    // between aiming, reloading and aiming again.
    const bool reloading =
        player.IsActionActive(ZLNKWHANDS::kActReloadLeft) || player.IsActionActive(ZLNKWHANDS::kActReloadRight);
    if (reloading)
      m_tShootPoseUntil = now + kShootPoseTicks;
    else if (now - m_tShootPoseUntil > 0)
      m_bShootPose = false;
  }
  return m_bShootPose;
}

// --- Saved state

void ZWQ3MovementPrimaryMove::Serialize(ISerializerStream* stream) {
  ZMovementBaseMove::Serialize(stream);
  ISerializerStream& s = *stream;
  // Reading goes into copies, and the members change only after all values have passed the check.
  // A refused load therefore leaves this class's own fields as they were.
  std::uint32_t cachedFlags = m_nCachedFlags;
  std::int32_t cachedStance = m_nCachedStance;
  ZVec3 direction = m_vCachedDirection;
  float magnitude = m_fCachedMagnitude;
  bool blocked = m_bBlocked;
  bool ended = m_bTransitionEnded;
  std::int32_t lastCalm = m_tLastCalm;
  std::int32_t lastDrag = m_tLastDragMove;
  std::int32_t sizeClass = m_eSizeClass;
  bool doesNotFit = m_bDoesNotFit;
  float headLookTurn = m_fHeadLookTurn;
  float headLookHeld = m_fHeadLookHeld;
  bool shootPose = m_bShootPose;
  std::int32_t shootPoseUntil = m_tShootPoseUntil;
  bool shootPoseShown = m_bShootPoseShown;
  std::int32_t record = -1;
  // A pointer would mean nothing in a saved game, so the record is stored as its index counted
  // through all groups, with -1 for none. Changing the order of groups or directions changes what
  // an old save refers to.
  if (m_pRecord) record = std::int32_t(m_pRecord - &m_Records[0][0]);
  bool ok = SerializeKeyedUInt(s, "m_nCachedFlags", cachedFlags);
  // The call stands before ok, so each field is still read after an earlier failure; the other
  // order would skip the rest.
  ok = SerializeKeyedInt(s, "m_nCachedStance", cachedStance) && ok;
  ok = SerializeKeyedFloats(s, "m_vCachedDirection", &direction.x, 3) && ok;
  ok = SerializeKeyedFloat(s, "m_fCachedMagnitude", magnitude) && ok;
  ok = SerializeKeyedBool(s, "m_bBlocked", blocked) && ok;
  ok = SerializeKeyedBool(s, "m_bTransitionEnded", ended) && ok;
  ok = SerializeKeyedInt(s, "m_tLastCalm", lastCalm) && ok;
  ok = SerializeKeyedInt(s, "m_tLastDragMove", lastDrag) && ok;
  ok = SerializeKeyedInt(s, "m_eSizeClass", sizeClass) && ok;
  ok = SerializeKeyedBool(s, "m_bDoesNotFit", doesNotFit) && ok;
  ok = SerializeKeyedInt(s, "m_nSpeedRecord", record) && ok;
  ok = SerializeKeyedFloat(s, "m_fHeadLookTurn", headLookTurn) && ok;
  ok = SerializeKeyedFloat(s, "m_fHeadLookHeld", headLookHeld) && ok;
  ok = SerializeKeyedBool(s, "m_bShootPose", shootPose) && ok;
  ok = SerializeKeyedInt(s, "m_tShootPoseUntil", shootPoseUntil) && ok;
  ok = SerializeKeyedBool(s, "m_bShootPoseShown", shootPoseShown) && ok;
  // Saving ends here, and a load the base has already refused is not judged a second time.
  if (s.IsWriting() || m_bLoadRefused) return;
  // The range tests also reject values that are not numbers, since such comparisons are false. The
  // record index is checked before it is turned back into a pointer.
  const bool valid = ok && !s.HasError() && ZVec3::IsFinite(direction) && magnitude >= 0.0f && magnitude <= 1.0f &&
                     sizeClass >= kSizeStanding && sizeClass <= kSizeSneaking &&
                     record >= -1 && record < kRecordCount && std::isfinite(headLookTurn) &&
                     std::fabs(headLookTurn) <= primarymove::kMaxHeadLookTurn && headLookHeld >= 0.0f &&
                     headLookHeld <= kHeadLookHold;
  if (!valid) {
    Log("Save game: the player's walking state is damaged; the load fails");
    m_pPlayer->RefuseMovementLoad();
    // Remembered so that a later pass through this function does not apply values to a load that
    // has already failed.
    m_bLoadRefused = true;
    return;
  }
  m_nCachedFlags = cachedFlags;
  m_nCachedStance = cachedStance;
  m_vCachedDirection = direction;
  m_fCachedMagnitude = magnitude;
  m_bBlocked = blocked;
  m_bTransitionEnded = ended;
  m_tLastCalm = lastCalm;
  m_tLastDragMove = lastDrag;
  m_eSizeClass = SizeClass(sizeClass);
  m_bDoesNotFit = doesNotFit;
  m_pRecord = record >= 0 ? &m_Records[0][0] + record : nullptr;
  m_fHeadLookTurn = headLookTurn;
  m_fHeadLookHeld = headLookHeld;
  m_bShootPose = shootPose;
  m_tShootPoseUntil = shootPoseUntil;
  m_bShootPoseShown = shootPoseShown;
  // A running transition is not taken up again: the loaded game goes on with plain movement or
  // standing.
  m_eTransition = kTransitionNone;
}

}  // namespace vq
