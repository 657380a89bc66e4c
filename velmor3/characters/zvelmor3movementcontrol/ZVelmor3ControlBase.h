// ZVelmor3ControlBase: a control scheme, one way of turning the player's input into what his
// movement states consume. Each frame the movement control (ZWQ3MovementControl, the owner)
// has its current scheme read the input (ReadInput: the stick, keys and mouse into the input
// pair and the turn rates), then set the player's state-flag bits and the world movement
// direction (ApplyMovement), and ease the speed fraction (UpdateSpeed).
//
// Conventions: the input pair is (x sideways, positive right; y forward, positive ahead).
// Directions are world vectors; "view direction" is the camera's forward row (row 0) laid
// flat, and the player's forward axis f is his row 0, so a player whose f equals a direction
// d faces along -d: the movement direction m_vMoveDir is the way he walks, -d for the d he
// turns his row 0 to. A value counts as non-zero above kEpsilon (1/8192). While the player's
// input is not enabled every axis reads 0.
//
// Shared by all schemes (outside the objects): the zoom turn factor that the scope cameras
// set (1.0 unless zoomed) and the last raw turn axes of a strafe frame, which the scope reads
// for its sway.
#pragma once

#include <cstdint>

#include "engine/zstdlib/math/ZMat.h"

namespace vq {

class ISerializerStream;
class ZVelmor3;
class ZWQ3MovementControl;

class ZVelmor3ControlBase {
 public:
  static constexpr float kEpsilon = 1.0f / 8192.0f;
  // The cosine within which TurnTowards leaves the player as he is.
  static constexpr float kFacingLimit = 0.99996f;

  // Named analogue inputs the schemes read.
  enum class Axis { kStick1h, kStick1v, kStick2h, kStick2v, kMoveVer, kMoveHor, kTurnHor, kTurnVer };

  explicit ZVelmor3ControlBase(ZWQ3MovementControl* owner);
  // Virtual: the owner deletes its schemes through this base.
  virtual ~ZVelmor3ControlBase() = default;
  ZVelmor3ControlBase(const ZVelmor3ControlBase&) = delete;
  ZVelmor3ControlBase& operator=(const ZVelmor3ControlBase&) = delete;

  // The frame's input: the input pair, the turn rates, and the bits that turning sets.
  virtual void ReadInput() = 0;
  // The scheme has just become current.
  virtual void Activate() {}
  // The state-flag bits of the input pair as side steps relative to the player's facing
  // (0x1 ahead, 0x5 back, 0x8 left, 0x10 right), with the run modifier 0x2 (and, for a pure
  // sideways input, the side-step-in-place stance bit 0x4 or 0x8) while run is requested.
  virtual void ApplyMovement();
  // The turn input into the owner's turn rates (by its turn scales) and the body turn rate.
  // With the game controller the turn ramps in through the owner's ease and the factors are
  // halved; the held weapon's recoil kick is added.
  virtual void ApplyTurn(ZVec2& turn);
  // The player's body turn rate.
  virtual void SetTurnRate(float rate);
  virtual ZVec2* GetInput() { return &m_vInput; }
  // Aiming, throwing, forced by the owner, or holding a human shield.
  virtual bool ShouldFaceCamera();
  // The game camera's current view direction, flat; zero without a camera mode.
  virtual void GetViewDirection(ZVec3& out);
  // frame = the rotation of the view direction; dir = -(input rotated by frame), unit (or
  // zero), also stored as the owner's m_vMoveDir.
  virtual void ComputeMoveDirection(ZMat3& frame, ZVec3& dir, const ZVec2& input);
  virtual void UpdateSpeed() {}
  virtual float GetTurnFactorH() { return 1.0f; }
  virtual float GetTurnFactorV() { return 1.0f; }
  // Schemes save nothing.
  virtual void Load(ISerializerStream*) {}
  virtual void Save(ISerializerStream*) {}

  // The zoom turn factor (1.0 unless a scope zooms) and the raw turn axes of the last strafe
  // frame. Every scheme constructor resets both.
  static float s_fZoomTurnFactor;
  static ZVec2 s_vLastTurnReading;

 protected:
  ZVelmor3& Player() const;
  // The axis of this frame, 0 while the player's input is not enabled.
  float Read(Axis axis) const;
  // The axis whatever the input state.
  static float ReadRaw(Axis axis);
  // Whether the input action "UseGameController" is active.
  static bool IsGameControllerActive();
  // The mouse's turn gain and direction: +MouseSpeed, negated when the user setting inverts
  // the axis.
  static float MouseSignH();
  static float MouseSignV();
  // The player's input is enabled: his input control reads input and his controls are not
  // locked.
  bool IsInputEnabled() const;
  // Input enabled, run requested, no body dragged.
  bool IsRunAllowed() const;
  // Magnitude and angle (atan2(x, y): 0 ahead, positive to the right) of an input pair; the
  // angle is 0 for a pair of no length.
  static void MagnitudeAndAngle(const ZVec2& input, float& magnitude, float& angle);
  // The strafe schemes' reset of a zoom turn factor out of [0.1, 1].
  static void CheckZoomTurnFactor();
  void SetStateBits(std::uint32_t bits) const;
  void SetStanceBits(std::int32_t bits) const;

  ZVec2 m_vInput{0.0f, 0.0f};  // x sideways, y forward
  ZWQ3MovementControl* m_pOwner;
};

}  // namespace vq
