// ZWQ3MovementControl: the player's movement control, the second mixin of the player
// character. It turns the frame's input into the state-flag bits and the world direction that
// the player's movement modes consume.
//
// This is a stand-in until the control schemes exist: its one scheme is the engine's movement
// input (ZPlayerInput: forward, backward, sideways, run, sneak and turn from the named
// actions), applied to the player's state flags, with the direction those bits move a player
// of the current view rotation in. The saved fields are those the schemes will keep too.
//
// Saved (save-game channel only), in order: "m_bDisableMovement", "m_fMovementSpeedPrc",
// "m_bStrafeModeActive", "m_bNoTurnStrafeMode", "m_bForceFaceCamera", "m_fTurnToWalkAngle".
#pragma once

#include <cstdint>

#include "engine/zstdlib/math/ZMat.h"

namespace vq {

class ISerializerStream;
class ZPlayer;

class ZWQ3MovementControl {
 public:
  // `player` is the player whose state flags and direction the control sets; it is not used
  // while the player is being built.
  explicit ZWQ3MovementControl(ZPlayer* player) : m_pPlayer(player) {}
  virtual ~ZWQ3MovementControl() = default;
  ZWQ3MovementControl(const ZWQ3MovementControl&) = delete;
  ZWQ3MovementControl& operator=(const ZWQ3MovementControl&) = delete;

  virtual void Load(ISerializerStream* stream);
  virtual void Save(ISerializerStream* stream);

  // The frame's movement input (the movement bits of the named actions); none while
  // `enabled` is false.
  void UpdateInput(bool enabled);
  // Unless movement is disabled, the input's bits replace the player's movement bits and
  // m_vMoveDir becomes the player's desired direction.
  void ApplyMovement();
  // The speed fraction, clamped to 0..1.
  void SetMovementSpeedPrc(float fraction);
  float GetMovementSpeedPrc() const { return m_fMovementSpeedPrc; }
  std::uint32_t GetInputFlags() const { return m_nInputFlags; }

  // The world direction the movement bits move a player of this rotation in (unit, or zero):
  // forward along -row 0, left along +row 2, flat.
  static ZVec3 DirectionOf(std::uint32_t movementFlags, const ZMat3& rotation);

  bool m_bDisableMovement = false;
  ZVec3 m_vMoveDir{0.0f, 0.0f, 0.0f};  // world, horizontal, unit or zero
  float m_fMovementSpeedPrc = 0.0f;    // 0 walk .. 1 run
  bool m_bStrafeModeActive = false;
  bool m_bNoTurnStrafeMode = false;
  bool m_bForceFaceCamera = false;
  float m_fTurnToWalkAngle = 0.0f;     // cosine threshold

 private:
  ZPlayer* m_pPlayer;
  std::uint32_t m_nInputFlags = 0;  // this frame's movement bits
};

}  // namespace vq
