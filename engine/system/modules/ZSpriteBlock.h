// Sprite records as the renderer reads them from a batch (ZDrawBufferSimple::AddBatch):
// a screen sprite is six 32-bit words (the fourth, index 3, holds its extent as a float's
// bits, the sixth, index 5, its colour as 0xAARRGGBB; the others are the renderer's); a 3D sprite is a
// centre, four corner texture coordinates, a width and height and four corner colours. A
// block holds `count` records of one kind (render kind 9: screen sprites).
#pragma once

#include <cstdint>
#include <cstring>

#include "engine/zstdlib/math/ZVec.h"

namespace vq {

struct ZSpriteRecord {
  std::uint32_t words[6] = {};

  void SetExtent(float extent) { std::memcpy(&words[3], &extent, sizeof extent); }
  float GetExtent() const {
    float extent;
    std::memcpy(&extent, &words[3], sizeof extent);
    return extent;
  }
  void SetColour(std::uint32_t colour) { words[5] = colour; }
  std::uint32_t GetColour() const { return words[5]; }
};

struct ZSprite3DRecord {
  ZVec3 centre{0.0f, 0.0f, 0.0f};
  float corners[4][2] = {{0.0f, 0.0f}, {1.0f, 0.0f}, {1.0f, 1.0f}, {0.0f, 1.0f}};
  float width = 0.0f;
  float height = 0.0f;
  std::uint32_t colours[4] = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
};

// One record of either kind.
struct ZSpriteBlock {
  int count = 0;
  bool is3D = false;
  ZSpriteRecord sprite;
  ZSprite3DRecord sprite3D;
};

}  // namespace vq
