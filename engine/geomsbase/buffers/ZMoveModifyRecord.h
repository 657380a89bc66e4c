// The record of "MSG_MOVEMODIFY": a moving level object asks the player whether, and how far,
// it may move into it. The mover keeps the record and sends a ZMessagePayload<ZMoveModifyRecord*>
// so the player can answer in it: with a share up to 1.0 the player writes the share of the
// move that keeps clear of it (result share), the pose reached (end rotation and position)
// and sets `handled`; with a share above 1.0 (a free push) the player makes room itself and
// leaves the record unhandled.
#pragma once

#include <cstdint>

#include "engine/zstdlib/math/ZMat.h"
#include "engine/zstdlib/math/ZVec.h"

namespace vq {

class ZBaseGeom;

struct ZMoveModifyRecord {
  std::uint8_t handled = 0;
  ZBaseGeom* record = nullptr;  // the moving geom's record
  float share = 0.0f;           // of the move asked for; above 1.0 a free push
  ZVec3 halfSize{0.0f, 0.0f, 0.0f};
  ZMat3 startRotation;  // in the record's parent space
  ZVec3 startPosition{0.0f, 0.0f, 0.0f};
  ZMat3 endRotation;
  ZVec3 endPosition{0.0f, 0.0f, 0.0f};
  float resultShare = 0.0f;
};

}  // namespace vq
