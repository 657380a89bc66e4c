// A screen sprite batch (render kind 9, flags 0 and 0: a light overlay's flare element) as the
// block the Sprites material's quads (record kind 1) draw. The batch is a geom's ZSpriteBlock
// holding one record of six words in the quad record's order (position, size, angle, colour);
// the geom writes the size (the sprite's extent) and the colour and leaves the rest zero, so the
// quad sits on the batch's point, unturned. The batch is placed in camera space (x right, y up,
// z forward): the pass puts its entry where that point lies in the world, turned with the
// camera, so that the material's view space gives back the camera-space point and the quad
// faces the view. A 3D sprite record (ZSprite3DRecord) is another layout and draws nothing.
#pragma once

#include "engine/drawing/prim/ZPrimSprites.h"
#include "engine/system/modules/ZSpriteBlock.h"
#include "engine/zstdlib/math/ZMat.h"

namespace vq {

class ZScreenSprite {
 public:
  // Rebuilds the block from `batch`. Null (nothing to draw) when the batch holds no record or a
  // 3D sprite record. A batch holds at most one record: a larger count draws that one.
  const primsprite::ZSpriteBlock* Build(const vq::ZSpriteBlock& batch);

  const primsprite::ZSpriteBlock& GetBlock() const { return m_Block; }

  // The world placement of a batch at camera-space `rotation` and `position` seen by a camera
  // at `camera` (its world rotation and position).
  static ZMatPos WorldPlacement(const ZMat3& rotation, const ZVec3& position, const ZMatPos& camera);

 private:
  primsprite::ZSpriteBlock m_Block{};
  primsprite::ZSpriteQuadRecord m_Record{};
};

}  // namespace vq
