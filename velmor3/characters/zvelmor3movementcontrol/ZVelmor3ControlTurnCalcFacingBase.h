// ZVelmor3ControlTurnCalcFacingBase: the facing arithmetic of the schemes that turn the player
// (mouse and controller in their normal form), kept beside their scheme base.
//
// TurnTowards turns the player's forward axis f (his row 0) towards a direction: it sets the
// turn bit (0x20 left, 0x40 right) and the body turn rate (the angle left, times 2pi; negative
// turning right), and marks large turns in the stance word: more than 112.5 degrees a
// turn-around (0x4000 for a positive rate, 0x8000 otherwise; not while aiming), more than 67.5
// degrees a sharp turn (0x10000 positive, 0x20000 otherwise). MapToCameraStrafe keeps the
// player facing the camera: it takes the side-step bits of the input's sector and turns the
// direction so that the player faces ahead while stepping.
#pragma once

#include <cstdint>

#include "engine/zstdlib/math/ZMat.h"

namespace vq {

class ZVelmor3;

class ZVelmor3ControlTurnCalcFacingBase {
 public:
  explicit ZVelmor3ControlTurnCalcFacingBase(ZVelmor3* player) : m_pPlayer(player) {}

  // Turns towards `direction` unless f·direction is at least `cosLimit`, where the body turn
  // rate becomes 0. A direction of no length leaves the player as he is (rate 0).
  void TurnTowards(const ZVec3& direction, float cosLimit);
  // The sector of the input pair (ahead, back, left, right, by quarter turns) into the
  // state-flag bits, with `direction` turned by the sector.
  void MapToCameraStrafe(const ZVec2& input, ZVec3& direction);
  // The state-flag bits of `direction` relative to the player's facing, without turning him:
  // ahead 0x1 or back 0x5 beyond 67.5 degrees of the side, and left 0x8 or right 0x10 within
  // 67.5 degrees of it.
  void SetNoTurnStrafeBits(const ZVec3& direction);
  // The player's forward axis (row 0 of his view rotation).
  ZVec3 GetForwardAxis() const;

 protected:
  ZVelmor3* m_pPlayer;
};

}  // namespace vq
