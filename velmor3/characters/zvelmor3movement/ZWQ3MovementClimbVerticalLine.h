// ZWQ3MovementClimbVerticalLine: the shared base of climbing a ladder and climbing a drain
// pipe, a climb along the vertical line of a movement guide (kind 6 ladder, 7 drain pipe). It
// is never registered itself; ZWQ3MovementClimbLadder (id 17) and ZWQ3MovementClimbDrainPipe
// (id 18) are.
//
// The climb, by status:
//   0 not climbing         5 hanging still on the line
//   1 mounting from below  6 climbing up
//   2 mounting from above  7 climbing down
//   3 leaving at the bottom through the mount animation (chosen by no transition; the
//     animation choice and the exit points know it)
//   4 leaving at the top   8 leaning out (crouch held)
//                          9 letting go (falling off)
// Not climbing -> (near a guide, pushing toward it) 1 or 2 -> 5 <-> 6 / 7 -> 4 (reversible
// until the dismount animation's threshold) or, at the bottom, straight to 0 when the guide
// may be left there. From 5 the crouch input leans out (8); released before half the lean
// the player is back on the line, otherwise he lets go (9) and the fall state takes over.
//
// The guide being climbed is the guide tools' shared active guide: the climb makes it active
// and ends by releasing it. While it is of the state's kind the state keeps wanting to be
// current. A climb whose guide has gone (its scene unloaded it) ends, with a log line.
//
// Positions: the state's position is the player's view position (his feet raised by his
// height offset); heights on the guide are his feet's, in the guide's frame (x along it, y up
// the line, z out of its face). The guide's forward direction is into its face: the way the
// player faces while he climbs.
//
// Saved (full save stream only): "m_eType", "m_eStatus", then the base's fields, then the
// running members ("m_vLinePoint", "m_vExitVector", "m_fMountPhase", "m_fClimbPhase",
// "m_fDismountThreshold"), then the guide tools' fields. A status or type out of range, or a
// value that is not a number, refuses the load with a message.
#pragma once

#include <cstdint>

#include "velmor3/characters/zvelmor3movement/ZWQ3MovementBaseMove.h"
#include "velmor3/characters/zvelmor3movement/ZWQ3MovementGuideTools.h"

namespace vq {

class ZWQ3VelmorMovementGuide;
struct ZMovementAnim;

class ZWQ3MovementClimbVerticalLine : public ZWQ3MovementBaseMove, public ZWQ3MovementGuideTools {
 public:
  enum Status : std::int32_t {
    kNotClimbing = 0,
    kMountFromBelow = 1,
    kMountFromAbove = 2,
    kLeaveAtBottom = 3,
    kLeaveAtTop = 4,
    kHanging = 5,
    kClimbingUp = 6,
    kClimbingDown = 7,
    kLeaningOut = 8,
    kLettingGo = 9,
  };
  // Guide flags the climb reads.
  static constexpr std::uint32_t kFlagRoofExit = 0x4;
  static constexpr std::uint32_t kFlagLeaveAtBottom = 0x8;
  static constexpr std::uint32_t kFlagMountFromAbove = 0x10;
  // The player's state-flag bits: moving (along the facing), backward, lean right and left.
  static constexpr std::uint32_t kStateMove = 0x1;
  static constexpr std::uint32_t kStateBackward = 0x4;
  static constexpr std::uint32_t kStateLeanRight = 0x8;
  static constexpr std::uint32_t kStateLeanLeft = 0x10;
  // A guided or climbing state carries him.
  static constexpr std::uint32_t kStateClimbing = 0x400000;
  // The crouch stance bit: held on the line it leans out.
  static constexpr std::int32_t kStanceCrouch = 0x800;
  // The approach cosine near the bottom (and the ladder's near the top): 45 degrees.
  static constexpr float kApproachCos = 0.70710677f;
  // Usable below the guide's top plus this (without the mount-from-above flag).
  static constexpr float kUsableAboveTop = 30.0f;
  // The turn toward the guide: at most 20 degrees per 1/25 second.
  static constexpr float kTurnPerFrame = 0.34906587f;
  // The pull onto the line: this fraction per second of the remaining difference (at most all).
  static constexpr float kPullRate = 10.0f;
  // Leaving at the bottom puts the player this far out of the face.
  static constexpr float kBottomExitOut = 45.0f;
  // The lean out lets go at half its animation; a lean past this goes on without the input.
  static constexpr float kLetGoPhase = 0.5f;
  static constexpr float kLeanCommitPhase = 0.8f;
  // The camera mode pushed while climbing (the follow view).
  static constexpr std::int32_t kClimbCameraMode = 1;
  static constexpr float kClimbBoidWeight = 2.0f;

  ZWQ3MovementClimbVerticalLine(ZVelmor3* player, int movementId, std::int32_t guideKind);

  // --- The state family
  bool IsActive(const ZMat3& rotation, const ZVec3& position, const ZVec3& desired) override;
  bool Reset(bool force) override;
  void Enter() override;
  void Leave() override;
  void GetMovementInput(const ZMat3& rotation, const ZVec3& position, ZVec3& step, ZVec3& turn) override;
  std::uint32_t Move(const ZMat3& rotation, const ZVec3& position, ZMat3& newRotation, ZVec3& newPosition,
                     ZVec3& velocity) override;
  void Load(ISerializerStream* stream) override { Serialize(stream); }
  void Save(ISerializerStream* stream) override { Serialize(stream); }
  void Serialize(ISerializerStream* stream) override;

  // --- The climb's own operations
  virtual void UpdateLetGo(const ZMat3& rotation, const ZVec3& position, ZMat3& newRotation, ZVec3& newPosition,
                           ZVec3& velocity);
  virtual void UpdateTopMount(const ZMat3& rotation, const ZVec3& position, ZMat3& newRotation, ZVec3& newPosition,
                              ZVec3& velocity);
  virtual void UpdateDismount(const ZMat3& rotation, const ZVec3& position, ZMat3& newRotation, ZVec3& newPosition,
                              ZVec3& velocity);
  // Mounting from above (status 2) and from below (status 1): the line point is the guide's
  // end; false (with a log line) when the mount cannot start, which refuses the activation.
  virtual bool BeginTopMount(ZWQ3VelmorMovementGuide& guide, const ZMat3& rotation, const ZVec3& position);
  virtual bool BeginBottomMount(ZWQ3VelmorMovementGuide& guide, const ZMat3& rotation, const ZVec3& position);
  virtual float GetGuideReach() const { return 60.0f; }
  virtual float GetGuideSecondLimit() const { return 45.0f; }
  virtual float GetTopExitDistance() const { return 150.0f; }
  virtual float GetMountHeightOffset() const { return 0.0f; }
  // With the mount-from-above flag a guide is usable at any height; otherwise only while the
  // player's feet are below its top + 30.
  virtual bool IsGuideUsable(const ZWQ3VelmorMovementGuide& guide, const ZVec3& feet) const;
  virtual const Animation::Header* GetDismountAnimation() const = 0;
  virtual const Animation::Header* GetMountAnimation() const = 0;
  virtual const Animation::Header* GetLeanAnimation() const = 0;
  virtual const Animation::Header* GetFallAnimation() const = 0;
  // The top exit (the line point on the floor beyond the guide's top) or the bottom exit.
  virtual void ComputeExitPoints(const ZWQ3VelmorMovementGuide& guide, bool top);
  virtual bool CanLeaveAtBottom(const ZWQ3VelmorMovementGuide&) { return true; }
  virtual bool CanLeaveAtTop(const ZWQ3VelmorMovementGuide&, const ZVec3& /*position*/) { return true; }

  // The animation's root motion followed to frame (frame count - 1) x the base phase.
  void FollowAnimationAtPhase(const Animation::Header* animation, const ZMat3& rotation, const ZVec3& position,
                              ZMat3& newRotation, ZVec3& newPosition);

  // The guide being climbed when it is of this state's kind; else null.
  ZWQ3VelmorMovementGuide* GetClimbGuide() const;
  std::int32_t GetGuideKind() const { return m_eType; }
  Status GetStatus() const { return Status(m_eStatus); }
  void SetStatus(Status status) { m_eStatus = status; }
  const ZVec3& GetLinePoint() const { return m_vLinePoint; }
  const ZVec3& GetExitVector() const { return m_vExitVector; }
  float GetMountPhase() const { return m_fMountPhase; }
  float GetClimbPhase() const { return m_fClimbPhase; }
  float GetDismountThreshold() const { return m_fDismountThreshold; }

 protected:
  // Ends the climb: status 0, the guide released.
  void EndClimb();
  // A climb whose guide has gone ends, with a log line; whether it did. A climb whose guide
  // another climb replaced ends without touching that guide.
  bool IsGuideGone();
  // The player's feet for his view position, and back.
  ZVec3 FeetOf(const ZVec3& position) const;
  ZVec3 ViewOf(const ZVec3& feet) const;
  // Starts leaving at the top (status 4) with the dismount animation; false, with a log line,
  // when it is missing or its reversible span does not fit its frames.
  bool BeginDismount(const ZWQ3VelmorMovementGuide& guide);
  // The guide's forward direction (into its face) and its climb direction, in the world.
  static ZVec3 Forward(const ZWQ3VelmorMovementGuide& guide);
  static ZVec3 ClimbDirection(const ZWQ3VelmorMovementGuide& guide);
  // A rotation facing `direction` (kept horizontal).
  static void Facing(ZMat3& rotation, const ZVec3& direction);
  // Turns toward the guide and pulls the position onto its line (statuses 5 to 7).
  void AlignToLine(const ZWQ3VelmorMovementGuide& guide, ZMat3& rotation, ZVec3& position) const;
  // The player pushes up: moving without the backward bit.
  bool IsPushingUp() const;
  // Steps the base phase of a one-shot animation by frame time x 25 / (frames - 1).
  float PhaseStep(const Animation::Header* animation) const;
  // Logs `what` once for this state until the next climb starts.
  void LogOnce(const char* what);

  std::int32_t m_eType;
  std::int32_t m_eStatus = kNotClimbing;
  ZVec3 m_vLinePoint{0.0f, 0.0f, 0.0f};
  ZVec3 m_vExitVector{0.0f, 0.0f, 0.0f};
  float m_fMountPhase = 0.0f;
  float m_fClimbPhase = 0.0f;
  float m_fDismountThreshold = 1.0f;
  // The climb entry the step speed and the climb animation come from (null: none this frame).
  ZMovementAnim* m_pClimbEntry = nullptr;
  bool m_bLogged = false;
  // What entering pushed on the camera, popped again when the climb is left.
  bool m_bHeld = false;  // the climbing bit and the movement block are set
  bool m_bCameraPushed = false;
  bool m_bOffsetScalePushed = false;
};

}  // namespace vq
