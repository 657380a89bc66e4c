// ZQuadTree: the dynamic spatial index of moving items (a tree group keeps one over its
// dynamic records). A loose quadtree over the ground plane (x and z) on a 16-bit grid; y only
// filters. Each item holds a closed world box and a 32-bit value (a tree group stores the
// record's geom reference) and sits in exactly one node from Insert to Remove.
//
// Grid: a world coordinate p maps to (p - origin) × scale + 32768 on x and z. The root cell
// spans 0 to 65536; a cell of level L (0 to 15) is 65536 >> L wide. An item whose grid box
// spans E cells on its wider ground axis (the maximum rounded up by one) lives at level
// 15 - floor(log2 E), in the cell that holds its centre; every entry of a cell's subtree then
// lies within the cell widened by half its size on each side. Items reaching outside the grid
// on x or z stay in the root, which queries always test. Nodes come from a fixed pool; when it
// is exhausted an item stays in the deepest node that exists on its way down.
//
// Moving an item keeps it in its node while its centre stays in the node's cell and its size
// fits the node's level or the level below; otherwise it climbs to the nearest ancestor whose
// cell holds the new centre and goes down from there. Empty nodes other than the root are freed.
//
// Queries test each entry's stored float box with the closed tests of ZSpatialQuery.h and report
// exactly the items a brute-force pass over the same boxes reports. The origin and scale can only
// change while the tree is empty. Not thread-safe; a query's visitor must not change the tree.
#pragma once

#include <cstdint>

#include "common/containers/CMemPool.h"
#include "engine/geomsbase/spatial/ZSpatialQuery.h"
#include "engine/zstdlib/math/ZVec.h"

namespace vq {

class ZQuadTree {
 public:
  // An item: a slot number with a generation, checked on every use. 0 is none.
  using ItemId = std::uint32_t;

  static constexpr std::uint32_t kMaxNodes = CMemPool::kMaxCount;
  static constexpr float kInitialScale = 0.125f;
  static constexpr float kMinScale = 0.0001f;  // a scale must lie above it
  static constexpr int kMaxLevel = 15;
  static constexpr std::uint32_t kMaxItems = 0xFFFFFF;  // live at once

  // nodeCapacity: 1 to kMaxNodes nodes, the root included. Origin (0,0,0), scale kInitialScale.
  explicit ZQuadTree(std::uint32_t nodeCapacity);
  ~ZQuadTree();
  ZQuadTree(const ZQuadTree&) = delete;
  ZQuadTree& operator=(const ZQuadTree&) = delete;

  // Only while the tree holds no item; the scale must be finite and above kMinScale.
  void SetOrigin(const ZVec3& origin);
  void SetScale(float scale);
  const ZVec3& GetOrigin() const { return m_origin; }
  float GetScale() const { return m_scale; }

  // Boxes are world boxes with finite coordinates and min <= max on every axis.
  ItemId Insert(const ZVec3& min, const ZVec3& max, std::uint32_t value);
  void Move(ItemId item, const ZVec3& min, const ZVec3& max);
  void Remove(ItemId item);
  std::uint32_t GetValue(ItemId item) const;

  // Every item once, depth first: a node's items, then its children.
  void ForEachItem(ZSpatialVisitor visit) const;
  // Every item whose box overlaps the closed box min..max (min <= max).
  void QueryBox(const ZVec3& min, const ZVec3& max, ZSpatialVisitor visit) const;
  // Every item whose box the segment start..start + delta touches, with its entry fraction.
  void QuerySegment(const ZVec3& start, const ZVec3& delta, ZSpatialVisitor visit) const;

  std::uint32_t Count() const { return m_count; }
  // Nodes taken from the pool, the root included.
  std::uint32_t NodesUsed() const { return m_nodes.Used(); }
  std::uint32_t NodeCapacity() const { return m_nodes.Count(); }

 private:
  struct Entry;
  struct Node;
  struct Slot;
  struct Placement;

  Node* NodeAt(std::uint32_t index) const;
  Slot& SlotOf(ItemId item) const;
  Placement Place(const ZVec3& min, const ZVec3& max) const;
  std::uint16_t NewChild(std::uint16_t parent, int quadrant);
  std::uint16_t Descend(std::uint16_t from, const Placement& p);
  void AddEntry(std::uint16_t node, const ZVec3& min, const ZVec3& max, std::uint32_t value, std::uint32_t slot);
  void RemoveEntry(std::uint16_t node, std::uint32_t index);
  void FreeEmptyUpTo(std::uint16_t node, std::uint16_t stop);
  void FreeSubtree(std::uint16_t node);

  CMemPool m_nodes;
  Slot* m_slots = nullptr;
  std::uint32_t m_slotCount = 0;     // slots ever handed out
  std::uint32_t m_slotCapacity = 0;
  std::uint32_t m_freeSlot = 0;      // 1 + first free slot, 0 = none
  std::uint32_t m_count = 0;
  float m_scale = kInitialScale;
  ZVec3 m_origin{0.0f, 0.0f, 0.0f};
};

}  // namespace vq
