// ZOctreeBuilder: compiles a list of boxes with 32-bit values into the loose-octree block that
// ZOctreeCompiled walks in place (format in ZOctreeCompiled.h).
//
// Each box is taken into the block's 16-bit grid (its minimum rounded down, its maximum rounded
// down plus one, both clamped to the grid) and placed top-down: a node keeps the boxes that
// are too large for its children's cells (a box of extent E fits a cell of size at least E,
// which then holds its centre) and, once it holds more than kLeafItems boxes, hands the others
// to the child cells that hold their centres. A box query over the block therefore finds every
// box its world box overlaps.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/zstdlib/math/ZVec.h"

namespace vq {

class ZOctreeBuilder {
 public:
  static constexpr std::uint32_t kLeafItems = 16;
  // Item indices in a node are 16-bit: a tree holds at most this many boxes.
  static constexpr std::uint32_t kMaxItems = 65535;

  // A world box with finite coordinates and min <= max on every axis.
  void Add(const ZVec3& min, const ZVec3& max, std::uint32_t value);
  // Fixes the grid (finite origin, finite scale above 0); boxes beyond it are clamped onto its
  // border. Without it the origin is the centre of the boxes' bounds and the scale 32000 / R,
  // R being their largest half extent plus 0.1 and at least 1.
  void SetGrid(const ZVec3& origin, float scale);

  std::size_t Count() const { return m_items.size(); }
  // The compiled block; false, with the reason in `error`, when the boxes do not fit the
  // format (more than kMaxItems, more than 4095 boxes too large to leave one node, more than
  // 65536 nodes).
  bool Build(std::vector<std::uint8_t>& out, std::string* error = nullptr) const;
  // The same; an empty block when it fails.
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
