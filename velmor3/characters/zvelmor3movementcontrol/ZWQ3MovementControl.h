// ZWQ3MovementControl: the player's movement control, the second mixin of the player
// character. Each frame it turns the player's analogue and digital input (the named actions
// "MoveHor", "MoveVer", "TurnHor", "TurnVer", "Stick1h/v", "Stick2h/v") into what his
// movement states consume: state-flag bits on the player (0x1 ahead, 0x4 back with 0x1, 0x8
// left, 0x10 right, 0x2 the run modifier, 0x20 and 0x40 turning), stance bits of side steps
// and large turns, the world movement direction m_vMoveDir, the speed fraction (0 walk .. 1
// run), the camera's turn rates and the player's body turn rate.
//
// One of four control schemes does the work: keyboard and mouse or game controller, each in a
// normal form (the player turns to walk where the input points, relative to the camera) and a
// strafe form (he keeps facing the camera and side-steps). SelectControlScheme picks the form;
// whether the controller or the mouse is used follows the input action "UseGameController" at
// that moment. Until a scheme is selected no input is read.
//
// A frame: UpdateInput (the turn ease, then the scheme reads), ApplyMovement (unless
// disabled), UpdateSpeed. The schemes only set bits; the player clears his flag word first.
//
// Saved (save-game channel only), in order: "m_bDisableMovement", "m_fMovementSpeedPrc",
// "m_bStrafeModeActive", "m_bNoTurnStrafeMode", "m_bForceFaceCamera", "m_fTurnToWalkAngle";
// the schemes and the turn ease save nothing. A loaded speed fraction is clamped to [0, 1]; a
// turn-to-walk angle that is not a number loads as 0.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/zstdlib/math/ZMat.h"
#include "velmor3/characters/zvelmor3movementcontrol/CEaseInOut.h"

namespace vq {

class ISerializerStream;
class ZVelmor3;
class ZVelmor3ControlBase;
class ZVelmor3ControlConsole;
class ZVelmor3ControlConsoleStrafe;
class ZVelmor3ControlMouse;
class ZVelmor3ControlMouseStrafe;

class ZWQ3MovementControl {
 public:
  enum SchemeMode { kStrafeScheme = 0, kNormalScheme = 1 };

  // `player` is the player that owns this mixin (not used while he is being built).
  explicit ZWQ3MovementControl(ZVelmor3* player);
  virtual ~ZWQ3MovementControl();
  ZWQ3MovementControl(const ZWQ3MovementControl&) = delete;
  ZWQ3MovementControl& operator=(const ZWQ3MovementControl&) = delete;

  virtual void Load(ISerializerStream* stream);
  virtual void Save(ISerializerStream* stream);

  // Mode 0 the strafe form, 1 the normal form (any other is a programming error); the
  // controller variant while "UseGameController" is active. The scheme is then activated.
  void SelectControlScheme(int mode);
  void SelectNormalControlScheme() { SelectControlScheme(kNormalScheme); }
  // The turn ease's frame, then the current scheme's input.
  void UpdateInput();
  // Unless movement is disabled, the current scheme's bits and direction.
  void ApplyMovement();
  // The current scheme's speed easing.
  void UpdateSpeed();
  // Whether the player must face the camera (aiming, throwing, forced, holding a hostage).
  bool ShouldFaceCamera();
  // Whether the normal schemes step relative to his facing without turning him: when asked to
  // (m_bNoTurnStrafeMode), and while he climbs a fence, a ladder or a drain pipe or walks a
  // ledge, whose states take up, down and the sides from his facing (turning him to walk where
  // the input points would give them only "ahead", and nothing at all for "back").
  bool StepsRelativeToFacing() const;
  // 1 while sneaking with a character found in front of him; 0 while dragging a body or in
  // the first crouch mode; else the speed fraction.
  float GetMovementSpeedPrc() const;
  // Stores the fraction clamped to [0, 1] (not a number: 0).
  void SetMovementSpeedPrc(float fraction);

  ZVelmor3* GetPlayer() const { return m_pPlayer; }
  ZVelmor3ControlBase* GetCurrentScheme() const { return m_pCurrentScheme; }
  ZVelmor3ControlMouseStrafe* GetMouseStrafeScheme() const { return m_pMouseStrafe.get(); }
  ZVelmor3ControlMouse* GetMouseScheme() const { return m_pMouse.get(); }
  ZVelmor3ControlConsoleStrafe* GetConsoleStrafeScheme() const { return m_pConsoleStrafe.get(); }
  ZVelmor3ControlConsole* GetConsoleScheme() const { return m_pConsole.get(); }
  CEaseInOut& GetTurnEase() { return *m_pTurnEase; }

  // --- Data, in order
  bool m_bDisableMovement = false;  // the movement step is skipped (turning still runs); saved
  float m_fTurnSpeedH = 0.0f;       // horizontal turn rate of this frame (the camera's)
  float m_fTurnSpeedV = 0.0f;       // vertical turn rate of this frame
  float m_fTurnScaleH = 1.0f;       // multiplier of the horizontal turn rate (a scope lowers it)
  float m_fTurnScaleV = 1.0f;
  ZVec3 m_vMoveDir{0.0f, 0.0f, 0.0f};  // world, flat, unit or zero: where the player walks
  float m_fMovementSpeedPrc = 0.0f;    // 0 walk .. 1 run; saved

 private:
  ZVelmor3ControlBase* m_pCurrentScheme = nullptr;  // one of the four below; none until selected
  std::unique_ptr<ZVelmor3ControlMouseStrafe> m_pMouseStrafe;
  std::unique_ptr<ZVelmor3ControlMouse> m_pMouse;
  std::unique_ptr<ZVelmor3ControlConsoleStrafe> m_pConsoleStrafe;
  std::unique_ptr<ZVelmor3ControlConsole> m_pConsole;

 public:
  bool m_bStrafeModeActive = false;  // the normal schemes move strafing; saved
  bool m_bNoTurnStrafeMode = false;  // the normal schemes step relative to the facing, unturned; saved
  bool m_bForceFaceCamera = false;   // saved
  // Cosine: while the walk direction lies further round from the player's forward axis, the
  // ahead bit is withheld so that he turns on the spot first. Saved.
  float m_fTurnToWalkAngle = 0.0f;

 private:
  std::unique_ptr<CEaseInOut> m_pTurnEase;  // ramps controller turning in and out
  ZVelmor3* m_pPlayer;
};

}  // namespace vq
