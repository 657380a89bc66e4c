/*
 * Hands out value-initialised arrays of sprite records, takes them back through one pair of
 * templates, and presets corner offsets and texture coordinates. The Init functions write only
 * those fields, so position, size or scale and colour stay with the caller.
 */
#include "engine/drawing/prim/ZPrimSprites.h"

#include "common/basic/ZAssert.h"

namespace vq {
namespace primsprite {

namespace {

template <typename T>
T* Alloc(int n) {
  VQ_ASSERT_MSG(n >= 0, "a negative sprite record count");
  // The trailing () value-initialises the records, so their plain number fields start at zero
  // instead of indeterminate.
  return n > 0 ? new T[std::size_t(n)]() : nullptr;
}

template <typename T>
void Free(T* p, int n) {
  // Null must come with count 0 and an array with a non-zero count, mirroring Alloc; delete[]
  // itself needs no count.
  VQ_ASSERT_MSG((p == nullptr) == (n == 0), "sprite records given back with another count");
  delete[] p;
}

}  // namespace

ZSpriteQuadRecord* AllocRects(int n) { return Alloc<ZSpriteQuadRecord>(n); }
ZSprite2DRecord* AllocSprites2D(int n) { return Alloc<ZSprite2DRecord>(n); }
ZSprite3DRecord* AllocSprites3D(int n) { return Alloc<ZSprite3DRecord>(n); }
std::uint32_t* AllocHandles(int n) { return Alloc<std::uint32_t>(n); }
ZSpriteBlock* AllocPrimBlocks(int n) { return Alloc<ZSpriteBlock>(n); }
void FreeRects(ZSpriteQuadRecord* records, int n) { Free(records, n); }
void FreeSprites2D(ZSprite2DRecord* records, int n) { Free(records, n); }
void FreeSprites3D(ZSprite3DRecord* records, int n) { Free(records, n); }
void FreeHandles(std::uint32_t* handles, int n) { Free(handles, n); }
void FreePrimBlocks(ZSpriteBlock* blocks, int n) { Free(blocks, n); }

void InitSprite2DTexCoords(ZSprite2DRecord& r) {
  r.uLeft = 0.0f;
  r.uRight = 1.0f;
  r.vTop = 1.0f;
  r.vBottom = 0.0f;
}

void InitSprite3DCentred(ZSprite3DRecord& r) {
  // Corners run lower left, lower right, upper right, upper left. A scaleX of 20 puts them 10 to
  // either side of the position.
  const float o[4][2] = {{-0.5f, -0.5f}, {0.5f, -0.5f}, {0.5f, 0.5f}, {-0.5f, 0.5f}};
  for (int i = 0; i < 4; ++i) r.offsets[i] = ZVec3{o[i][0], o[i][1], 0.0f};
}

void InitSprite3DCornered(ZSprite3DRecord& r) {
  // Same corner order as the centred form, but a scaleX of 20 spans 0 to 20 from the position.
  const float o[4][2] = {{0.0f, 0.0f}, {1.0f, 0.0f}, {1.0f, 1.0f}, {0.0f, 1.0f}};
  for (int i = 0; i < 4; ++i) r.offsets[i] = ZVec3{o[i][0], o[i][1], 0.0f};
}

void InitSprite3DTexCoords(ZSprite3DRecord& r) {
  // Entry i belongs to corner i of the offsets, so both tables must keep the same order.
  const float uv[4][2] = {{0.0f, 1.0f}, {1.0f, 1.0f}, {1.0f, 0.0f}, {0.0f, 0.0f}};
  for (int i = 0; i < 4; ++i) r.uv[i][0] = uv[i][0], r.uv[i][1] = uv[i][1];
}

}  // namespace primsprite
}  // namespace vq
