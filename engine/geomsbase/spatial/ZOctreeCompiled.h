// ZOctreeCompiled: a static spatial index used in place over a compiled block (written by
// ZOctreeBuilder, `vqtool oct build`). Items are closed boxes with a 32-bit value each (a tree
// group stores geom references). The block is checked once when it is attached; queries then
// walk it without allocating and report exactly the items a brute-force pass over the stored
// boxes reports. The tree borrows the block, which must outlive it and stay unchanged.
//
// Boxes live in the tree's grid space: a world point p maps to (p - origin) × scale + 32768 per
// axis (in float, ToGrid). The block carries an origin and scale; SetOrigin/SetScale replace
// them, which moves and scales the whole tree, items and nodes alike.
//
// Block format, version 1: little-endian, fixed widths, no alignment required.
//
//   header, 40 bytes
//     0   4  magic "VQOC"
//     4   4  u32 version (1)
//     8   4  u32 block size B in bytes: 40 + 44 × node count + 28 × item count
//     12  4  u32 node count (at least 1; node 0 is the root)
//     16  4  u32 item count
//     20  4  f32 scale, finite and above 0
//     24  12 f32 × 3 origin, finite
//     36  4  u32 reserved, 0
//   nodes, 44 bytes each, from offset 40
//     0   24 f32 × 6 bounds: min x, y, z, max x, y, z (grid units); holds every item box of
//               the node's subtree (finite, min <= max)
//     24  4  u32 first child node (0 when there is none)
//     28  4  u32 child count, 0 to 8
//     32  4  u32 first item of the node
//     36  4  u32 item count of the node
//     40  4  u32 end of the subtree's items (exclusive)
//   items, 28 bytes each, after the nodes
//     0   4  u32 value
//     4   24 f32 × 6 box: min x, y, z, max x, y, z (grid units; finite, min <= max)
//
// Layout rules, all checked on attach: nodes are in breadth-first order, so that the children of
// node i follow those of node i - 1, directly after them (the first child range starts at 1 and
// the last one ends at the node count) and always behind i; at most kMaxDepth levels. Items are in
// depth-first order: a node's own items come first, then each child's subtree in child order, so
// the root's subtree is every item and a subtree is one contiguous run. A block may be followed
// by other data; only B bytes are read.
#pragma once

#include <cstdint>

#include "engine/geomsbase/spatial/ZSpatialQuery.h"
#include "engine/zstdlib/math/ZVec.h"

namespace vq {

// (p - origin) × scale + 32768 per axis, in float: the one rounding that the builder and the
// queries share.
inline ZVec3 OctreeToGrid(const ZVec3& p, const ZVec3& origin, float scale) {
  return {(p.x - origin.x) * scale + 32768.0f, (p.y - origin.y) * scale + 32768.0f,
          (p.z - origin.z) * scale + 32768.0f};
}

class ZOctreeCompiled {
 public:
  static constexpr std::uint32_t kVersion = 1;
  static constexpr std::uint32_t kHeaderSize = 40;
  static constexpr std::uint32_t kNodeSize = 44;
  static constexpr std::uint32_t kItemSize = 28;
  static constexpr std::uint32_t kMaxChildren = 8;
  static constexpr int kMaxDepth = 16;  // levels, the root's included
  static constexpr char kMagic[4] = {'V', 'Q', 'O', 'C'};

  ZOctreeCompiled() = default;
  ZOctreeCompiled(const ZOctreeCompiled&) = delete;
  ZOctreeCompiled& operator=(const ZOctreeCompiled&) = delete;

  // Checks the block (size bytes available at data) and, when it is sound, uses it and takes its
  // origin and scale. A broken block is refused with a log line naming `name` and what is wrong,
  // and leaves the tree detached.
  bool Attach(const std::uint8_t* data, std::uint32_t size, const char* name);
  bool IsAttached() const { return m_data != nullptr; }

  // scale: finite and above 0. origin: finite.
  void SetScale(float scale);
  void SetOrigin(const ZVec3& origin);
  float GetScale() const { return m_scale; }
  const ZVec3& GetOrigin() const { return m_origin; }
  // A world point in the tree's grid space, with the rounding every query uses.
  ZVec3 ToGrid(const ZVec3& world) const { return OctreeToGrid(world, m_origin, m_scale); }

  // The compiled block as attached, B bytes: what a writer stores to save the tree again.
  const std::uint8_t* Data() const { return m_data; }
  std::uint32_t DataSize() const { return m_size; }
  std::uint32_t NodeCount() const { return m_nodeCount; }
  std::uint32_t ItemCount() const { return m_itemCount; }

  // Item i (0 to ItemCount() - 1) in block order: its value and grid box.
  std::uint32_t ItemValue(std::uint32_t i) const;
  void ItemGridBox(std::uint32_t i, ZVec3& min, ZVec3& max) const;

  // Every item once, in block order. Queries take world coordinates and need an attached tree.
  void ForEachItem(ZSpatialVisitor visit) const;
  // Every item whose box overlaps the closed box min..max (min <= max); a box with a
  // coordinate that is not finite meets nothing.
  void QueryBox(const ZVec3& min, const ZVec3& max, ZSpatialVisitor visit) const;
  // Every item whose box the segment start..start + delta touches, with its entry fraction;
  // a segment that is not finite touches nothing.
  void QuerySegment(const ZVec3& start, const ZVec3& delta, ZSpatialVisitor visit) const;

 private:
  const std::uint8_t* Node(std::uint32_t i) const { return m_nodes + std::uint64_t(i) * kNodeSize; }
  const std::uint8_t* Item(std::uint32_t i) const { return m_items + std::uint64_t(i) * kItemSize; }
  static const char* Check(const std::uint8_t* data, std::uint32_t size);

  const std::uint8_t* m_data = nullptr;
  const std::uint8_t* m_nodes = nullptr;
  const std::uint8_t* m_items = nullptr;
  std::uint32_t m_size = 0;
  std::uint32_t m_nodeCount = 0;
  std::uint32_t m_itemCount = 0;
  float m_scale = 1.0f;
  ZVec3 m_origin{0.0f, 0.0f, 0.0f};
};

}  // namespace vq
