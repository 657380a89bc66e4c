// ZWQ3MovementPrimaryMove (movement id 3): the player's ordinary ground movement: standing,
// walking, running, crouching, sneaking and dragging a body, in the follow view and in first
// person. It is the fallback state: its activation test always answers true.
//
// Each step it copies the player's input (state flags, stance word, desired direction, stick
// magnitude 0 walk .. 1 run) into a cache, picks a speed record by direction and stance, and
// steps along the desired direction (first person: along the input's local direction) at
// entry 0's speed plus the magnitude's share of the way to entry 1's. The animation shown is
// the record's entry 1 when sneaking or running, else entry 0; standing still shows the
// stance's idle pose. Short transition animations (crouch, stand up, stop after a run, start
// of a drag) carry the player by their root motion while they play. Boids ahead push the
// player aside and slow the step to no less than 0.4 of it; walking into something stops the
// player where it was and shows the idle pose. The collision box follows the stance: half
// size (40, 100, 40) standing, half height 60 crouched and 82 sneaking; a stance whose box
// does not fit under the ceiling sets the forced crouch (or sneak) bits of the stance word,
// and the tracker reports that the player does not fit until the standing box fits again.
//
// Riding an elevator, the characters riding the same one are avoided too, wherever their
// boids stand. In the follow view, standing upright, not aiming and not dragging, a run that
// turns leans the body into the turn and turns the head toward where the run is bending.
// Standing with a weapon raised shows the shoot pose, held for a moment after the aim ends
// (and for as long as a reload runs in that moment).
//
// Saved: the base's fields, then the cached input, the speed record, the blocked and
// transition-ended bytes, the calm and drag times, the size class, the head-look turn and the
// shoot pose's latch. The
// running transition is not saved: a loaded game resumes without one.
#pragma once

#include <cstdint>

#include "engine/geomsextend/player/ZMovementAnim.h"
#include "velmor3/characters/zvelmor3movement/ZWQ3MovementBaseMove.h"

namespace vq {

class ZBoid;
class ZVelmor3;

class ZWQ3MovementPrimaryMove : public ZWQ3MovementBaseMove {
 public:
  enum Transition : std::int32_t { kTransitionNone, kCrouching, kStandingUp, kStoppingRun, kDragStart };
  // Directions of the speed records.
  enum Direction : int {
    kIdle,
    kForward,
    kBackward,
    kRight,
    kLeft,
    kTurnRight,
    kTurnLeft,
    kForwardRight,
    kForwardLeft,
    kBackwardRight,
    kBackwardLeft,
    kStairsUp,
    kStairsDown,
    kDirectionCount
  };
  // Stance groups of the speed records.
  enum Group : int { kNormal, kCrouched, kDragging, kGroupCount };
  // Collision size classes.
  enum SizeClass : std::int32_t { kSizeStanding, kSizeCrouched, kSizeSneaking };

  // Entry 0 gives the speed at magnitude 0 (and the walk animation), entry 1 at magnitude 1.
  struct SpeedRecord {
    ZMovementAnim* entry[2] = {nullptr, nullptr};
  };

  // The animations the state plays, one entry per name.
  enum Anim : int {
    kWalkForward, kWalkBackwards, kWalkLeft, kWalkRight, kWalkForwardLeft, kWalkForwardRight,
    kWalkBackwardsLeft, kWalkBackwardsRight, kWalkStairsUp, kWalkStairsDown,
    kRunForward, kRunBackwards, kRunLeft, kRunRight, kRunForward45Left, kRunForward45Right,
    kRunBackward45Left, kRunBackward45Right, kRunStairsUp, kRunStairsDown, kRunStop,
    kTurnLeft90, kTurnRight90,
    kSneakForward, kSneakBackward, kSneakLeft, kSneakRight, kSneakForward45Left, kSneakForward45Right,
    kSneakBackward45Right, kSneakBackward45Left,
    kCrouchForward, kCrouchLeft, kCrouchRight, kCrouchBackward, kCrouchForward45Left, kCrouchForward45Right,
    kCrouchBackward45Right, kCrouchBackward45Left,
    kDragForward, kDragBackward, kDragLeft, kDragRight, kDragForward45Left, kDragForward45Right,
    kDragBackward45Right, kDragBackward45Left, kDragStartForward,
    kStdPose, kDoNothing, kDragAmbient, kCrouchAmbient, kSneakAmbient,
    kCrouchToStand, kStandToCrouch,
    kRunStartForward, kRunStartBackward, kRunStartLeft, kRunStartRight, kSneakStartForward,
    kSneakStartBackward, kShuffleForward, kTurnLeft180, kShootPoseGun,
    kAnimCount
  };
  static const char* const kAnimNames[kAnimCount];

  // State-flag and stance-word bits the state reads.
  static constexpr std::uint32_t kFlagForward = 0x1;
  static constexpr std::uint32_t kFlagBackward = 0x4;
  static constexpr std::uint32_t kFlagLeft = 0x8;
  static constexpr std::uint32_t kFlagRight = 0x10;
  static constexpr std::uint32_t kFlagTurnLeft = 0x20;
  static constexpr std::uint32_t kFlagTurnRight = 0x40;
  static constexpr std::uint32_t kFlagStillAfterRun = 0x80;
  static constexpr std::uint32_t kFlagStill = 0x100;
  static constexpr std::uint32_t kFlagSneak = 0x400;
  static constexpr std::uint32_t kFlagDrag = 0x800;
  static constexpr std::uint32_t kFlagStairsUp = 0x10000000;
  static constexpr std::uint32_t kFlagStairsDown = 0x20000000;
  static constexpr std::uint32_t kMovementInput = 0x1e07f;
  static constexpr std::uint32_t kMoveInput = 0x1e01f;
  static constexpr std::int32_t kStanceForcedCrouch = 0x20 | 0x80000;
  static constexpr std::int32_t kStanceForcedSneak = 0x100000;
  static constexpr std::int32_t kStanceCrouched = 0x800;

  // Crowds: at most this many boids within this radius are avoided.
  static constexpr int kRecordCount = int(kGroupCount) * int(kDirectionCount);
  static constexpr int kMaxBoids = 15;
  static constexpr float kBoidRadius = 100.0f;
  // A run stops with its animation only after this much running (engine ticks, 1 s).
  static constexpr std::int32_t kRunStopTicks = 1024;
  // A drag starts with its animation when the player sets off after standing longer than this
  // (engine ticks).
  static constexpr std::int32_t kDragStartTicks = 102;
  // Walking into something: less than this share of the asked distance made.
  static constexpr float kBlockedShare = 0.2f;
  // Elevators: at most this many riding characters are looked at.
  static constexpr int kMaxRiders = 20;
  // The shoot pose stays this long after the aim ends (engine ticks).
  static constexpr std::int32_t kShootPoseTicks = 204;
  static constexpr std::uint32_t kShootPoseMirrorFlag = 0x8000;  // the held item's hold style 2
  // Head look: the look record's mode (direct angles, narrow limits), its share, how long it
  // holds without being renewed (seconds) and how fast its weight follows (a second).
  static constexpr std::uint32_t kHeadLookMode = 130;
  static constexpr float kHeadLookShare = 0.7f;
  static constexpr float kHeadLookHold = 4.0f;
  static constexpr float kHeadLookBlendRate = 10.0f;

  explicit ZWQ3MovementPrimaryMove(ZVelmor3* player);

  // --- The state protocol
  // Clears the transition and lets go.
  bool Reset(bool force) override;
  // Always true; runs the transition rules.
  bool IsActive(const ZMat3& rotation, const ZVec3& position, const ZVec3& desired) override;
  // Clears blocked and the transition.
  void Enter() override;
  // Looks up every animation by name; a missing one is logged and shows nothing.
  void ResolveAnimationIds() override;
  void GetMovementInput(const ZMat3& rotation, const ZVec3& position, ZVec3& step, ZVec3& turn) override;
  std::uint32_t Move(const ZMat3& rotation, const ZVec3& position, ZMat3& newRotation, ZVec3& newPosition,
                     ZVec3& velocity) override;
  float SelectAnimation(const Animation::Header*& animation, const ZMat3& rotation, const ZVec3& position,
                        const ZMat3& newRotation, const ZVec3& newPosition, std::uint32_t& flags) override;
  bool AdjustCollisionSize(ZVec3& newPosition, ZVec3& newHalfSize, const ZVec3& position,
                           const ZVec3& halfSize) override;
  void Serialize(ISerializerStream* stream) override;

  // --- Its own operations
  // The direction table by stance: the drag table when a body is dragged; else the sneak
  // table when sneaking and not talking; else the crouch table when crouched; else walk.
  SpeedTable& GetDirectionAnimSet();
  // The idle pose of the stance and its phase (game time x 25 / (frame count - 1), mod 1).
  const Animation::Header* GetIdleAnimation(float& phase);
  // The animation of the running transition; null without one.
  const Animation::Header* GetTransitionAnimation() const;

  // --- What the player and the tests read
  Transition GetTransition() const { return m_eTransition; }
  bool IsBlocked() const { return m_bBlocked; }
  bool DoesNotFit() const { return m_bDoesNotFit; }
  SizeClass GetSizeClass() const { return m_eSizeClass; }
  // The crouch the ceiling forces: 1 crouched, 2 sneaking, 0 none.
  std::int32_t GetCrouchMode() const { return m_bDoesNotFit ? std::int32_t(m_eSizeClass) : 0; }
  const SpeedRecord* GetSpeedRecord() const { return m_pRecord; }
  const SpeedRecord& GetRecord(Group group, Direction direction) const { return m_Records[group][direction]; }
  const ZMovementAnim& GetAnim(Anim anim) const { return m_Anims[anim]; }
  // The speed record group of the stance: dragging, else crouched (forced too), else normal.
  Group GetGroup() const;
  // The direction the cached flags pick (first person takes forward first).
  static Direction DirectionOf(std::uint32_t flags, bool firstPerson);
  // The boids the crowd avoidance looks at (at most kMaxBoids into `out`): those within reach
  // on the ground, then the boids of idle characters riding the player's elevator, each once.
  int GatherBoids(const ZVec3& position, const ZBoid** out) const;
  float GetHeadLookTurn() const { return m_fHeadLookTurn; }
  bool IsShootPoseLatched() const { return m_bShootPose; }

 private:
  bool IsFirstPerson() const;
  bool IsCrouched(std::int32_t stance) const;
  bool IsSneaking(std::uint32_t flags, std::int32_t stance) const;
  void StartTransition(Transition transition, float phase);
  void EndTransition() { m_eTransition = kTransitionNone; }
  void ApplyTransitionRules();
  // No wall ahead, beside or diagonally ahead of the player.
  bool IsClearAround() const;
  void AvoidCrowd(const ZVec3& position, ZVec3& newPosition) const;
  // Leans the body into a running turn and turns the head toward where the run bends.
  void UpdateHeadLook(const ZMat3& rotation, const ZVec3& step, float turn);
  // The shoot pose's latch for this frame; whether the pose shows when standing.
  bool UpdateShootPose();
  // The root motion of the transition at the current phase.
  void FollowTransitionAnimation(const ZMat3& rotation, const ZVec3& position, ZMat3& newRotation,
                                 ZVec3& newPosition, ZVec3& velocity);
  // Whether a box of `halfSize` with its feet where the current box's feet are fits.
  bool BoxFits(const ZVec3& centre, const ZVec3& halfSize) const;

  ZMovementAnim m_Anims[kAnimCount];
  SpeedRecord m_Records[kGroupCount][kDirectionCount];
  SpeedTable m_CrouchTable{};
  Transition m_eTransition = kTransitionNone;
  const SpeedRecord* m_pRecord = nullptr;  // the record of the last input read; null before
  // Input cached at each read (kept while the run stops).
  std::uint32_t m_nCachedFlags = 0;
  std::int32_t m_nCachedStance = 0;
  ZVec3 m_vCachedDirection{0.0f, 0.0f, 0.0f};
  float m_fCachedMagnitude = 0.0f;  // 0 walk .. 1 run
  bool m_bBlocked = false;
  bool m_bTransitionEnded = true;
  std::int32_t m_tLastCalm = 0;      // engine ticks: standing still, not after a run
  std::int32_t m_tLastDragMove = 0;  // engine ticks: moved while dragging
  SizeClass m_eSizeClass = kSizeStanding;
  bool m_bDoesNotFit = false;
  float m_fHeadLookTurn = 0.0f;    // follows the lean target while running through a turn
  float m_fHeadLookHeld = 0.0f;    // seconds the head look holds on without being renewed
  bool m_bShootPose = false;       // latched while aiming and until m_tShootPoseUntil
  std::int32_t m_tShootPoseUntil = 0;  // engine ticks
  bool m_bShootPoseShown = false;  // the pose showed last frame (its phase runs on)
};

}  // namespace vq
