// ZRenderMaterialRecord: one material of the level's material data as the material classes
// read it. The record (32 bytes in the block) is checked and copied out by the material
// table reader; its root parameter list stays in the block.
#pragma once

#include <cstdint>

#include "engine/drawing/material/ZRenderMaterialParam.h"

namespace vq {

struct ZRenderMaterialRecord {
  static constexpr std::uint16_t kObjectMesh = 8;
  static constexpr std::uint16_t kObjectSprites = 2;

  std::uint16_t id = 0;           // its entry number in the material table, 1 .. 2047
  std::uint32_t offset = 0;       // of the record in the block
  std::uint32_t classIndex = 0;   // entry number of its class in the class table
  std::uint32_t value = 0;        // handed to the class when it makes a sub-class
  std::uint32_t sortKey = 0;      // the draw order key (unsigned)
  std::uint32_t objectType = 0;   // kObjectMesh or kObjectSprites
  std::uint32_t subType = 0;      // mesh or sprite sub type
  std::uint32_t surface = 0;      // the collision surface value of its prims
  ZRenderMaterialParam root;      // its root parameter list ("NAME", "BIND", ...)
};

}  // namespace vq
