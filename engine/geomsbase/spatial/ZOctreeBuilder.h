// ZOctreeBuilder: compiles a list of boxes with 32-bit values into the block that
// ZOctreeCompiled uses in place (format in ZOctreeCompiled.h).
//
// The boxes are taken into the block's grid and divided top-down: a node of more than
// kLeafItems boxes splits them at the middle of their centres into up to eight octants, along
// each axis on which the centres spread at least a quarter as far as on the widest (so a flat
// level divides like a quadtree); a box at least half as wide as the node on a split axis stays
// in the node. Every node records the exact bounds of its subtree's boxes, which is all that
// queries rely on.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/zstdlib/math/ZVec.h"

namespace vq {

class ZOctreeBuilder {
 public:
  static constexpr std::uint32_t kLeafItems = 16;
  static constexpr std::uint32_t kMaxItems = 0x1000000;

  // A world box with finite coordinates and min <= max on every axis.
  void Add(const ZVec3& min, const ZVec3& max, std::uint32_t value);
  // Fixes the grid (finite origin, finite scale above 0). Without it the origin is the centre of
  // the boxes' bounds and the scale 32000 / R, R being their largest half extent plus 0.1 and
  // at least 1.
  void SetGrid(const ZVec3& origin, float scale);

  std::size_t Count() const { return m_items.size(); }
  // The compiled block.
  std::vector<std::uint8_t> Build() const;

 private:
  struct Input {
    ZVec3 min, max;
    std::uint32_t value;
  };
  std::vector<Input> m_items;
  bool m_hasGrid = false;
  ZVec3 m_origin{0.0f, 0.0f, 0.0f};
  float m_scale = 1.0f;
};

}  // namespace vq
