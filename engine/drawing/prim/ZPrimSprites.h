// The render-memory records a sprite prim draws: a block (record count, a reserved word, the
// first record) and the records of the sprite prim's kind. A scene object keeps one array of
// records and rewrites it in place each frame; arrays are taken with the Alloc operations and
// given back with the matching Free and the same count (a count of 0 takes nothing: null).
#pragma once

#include <cstdint>

#include "engine/zstdlib/math/ZVec.h"

namespace vq {
namespace primsprite {

// Kind 1: a square of the given size turned by the angle.
struct ZSpriteQuadRecord {
  ZVec3 position;
  float size;
  float angle;  // radians
  std::uint32_t colour;  // ARGB
};

// Kind 5: a screen-aligned rectangle.
struct ZSprite2DRecord {
  ZVec3 position;
  float uLeft, uRight;
  float vTop, vBottom;
  float width, height;
  std::uint32_t colour;
};

// Kind 6: four corners at position + (offset x * scale x, offset y * scale y, offset z).
struct ZSprite3DRecord {
  ZVec3 position;
  float uv[4][2];
  ZVec3 offsets[4];
  float scaleX, scaleY;
  std::uint32_t colours[4];
};

struct ZSpriteBlock {
  std::uint32_t count;
  std::uint32_t reserved;
  void* records;
};

ZSpriteQuadRecord* AllocRects(int n);
ZSprite2DRecord* AllocSprites2D(int n);
ZSprite3DRecord* AllocSprites3D(int n);
std::uint32_t* AllocHandles(int n);
ZSpriteBlock* AllocPrimBlocks(int n);  // zero-filled
void FreeRects(ZSpriteQuadRecord* records, int n);
void FreeSprites2D(ZSprite2DRecord* records, int n);
void FreeSprites3D(ZSprite3DRecord* records, int n);
void FreeHandles(std::uint32_t* handles, int n);
void FreePrimBlocks(ZSpriteBlock* blocks, int n);

// Texture coordinates u 0 to 1, v 1 to 0.
void InitSprite2DTexCoords(ZSprite2DRecord& r);
// Corner offsets centred on the position, or from it as the lower left corner.
void InitSprite3DCentred(ZSprite3DRecord& r);
void InitSprite3DCornered(ZSprite3DRecord& r);
// Corner texture coordinates (0,1), (1,1), (1,0), (0,0).
void InitSprite3DTexCoords(ZSprite3DRecord& r);

}  // namespace primsprite
}  // namespace vq
