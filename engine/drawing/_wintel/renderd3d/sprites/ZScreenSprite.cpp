/*
 * Turns a geom's one-record screen batch into a quad block held inside the object, and computes
 * the world transform that puts a camera-space batch in front of the camera.
 */
#include "engine/drawing/_wintel/renderd3d/sprites/ZScreenSprite.h"

#include <cstring>

namespace vq {

static_assert(sizeof(ZSpriteRecord) == sizeof(primsprite::ZSpriteQuadRecord),
              "a screen sprite record is a quad record's six words");

const primsprite::ZSpriteBlock* ZScreenSprite::Build(const vq::ZSpriteBlock& batch) {
  if (batch.count <= 0 || batch.is3D) return nullptr;
  // The block points at this copy, so it lasts no longer than this object and the next successful
  // Build overwrites it.
  std::memcpy(&m_Record, batch.sprite.words, sizeof m_Record);
  m_Block.count = 1;
  m_Block.reserved = 0;
  m_Block.records = &m_Record;
  return &m_Block;
}

ZMatPos ZScreenSprite::WorldPlacement(const ZMat3& rotation, const ZVec3& position, const ZMatPos& camera) {
  ZMatPos out;
  ZMat3::MulRotateVec(out.rot, rotation, camera.rot);
  ZVec3 offset;
  ZMat3::RotateVec(offset, position, camera.rot);
  ZVec3::Add(out.pos, camera.pos, offset);
  return out;
}

}  // namespace vq
