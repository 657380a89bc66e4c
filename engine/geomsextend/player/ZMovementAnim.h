// ZMovementAnim: one animation a movement mode drives the body with, and what the mode reads
// of it every frame: the speed it moves at (units per tick of 1/60 s), its last frame and the
// root displacement of one cycle. Names are resolved to ids once (Set); the motion values are
// taken from the animation when it is picked, so a frame reads only cached numbers.
//
// An id with bit 15 set keeps the animation stored in the entry and is never re-picked.
#pragma once

#include <cstdint>

#include "engine/geomsextend/animation/database/ZAnimHeader.h"
#include "engine/zstdlib/math/ZVec.h"

namespace vq {

class ZMovementPlayer;

struct ZMovementAnim {
  static constexpr ZAnimSlotId kKeepStored = ZAnimSlotId(0x8000);

  float m_fSpeed = 0.0f;                    // units per tick; 0 without an animation
  std::int32_t m_nLastFrame = 0;            // frame count - 1
  ZVec3 m_vDisplacement{0.0f, 0.0f, 0.0f};  // root displacement of one cycle
  ZAnimSlotId m_Id = -1;
  const Animation::Header* m_pAnimation = nullptr;
  std::uint32_t m_Reserved = 0;

  // Stores the id and picks its animation (none for a kept id), then the motion values.
  void Set(ZMovementPlayer& player, ZAnimSlotId id);
  // The motion values of the stored animation: speed = |displacement| / ((frames - 1) x 2.4).
  // An animation of one frame has no cycle: it moves at 0.
  void UpdateMotion();
  // The phase `frameTime` seconds on: 0 without an animation (or a cycle of one frame).
  float AdvancePhase(float phase, float frameTime) const;
  // The animation to show at `phase`: the stored one until the phase wraps, then the id is
  // resolved again (which may pick another variant) and the motion values follow.
  const Animation::Header* GetAnimation(ZMovementPlayer& player, float phase, float frameTime);
};

}  // namespace vq
