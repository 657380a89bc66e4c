// ZQuadTree: the dynamic spatial index of moving items (a tree group keeps one over its
// dynamic records). A loose quadtree over the ground plane (x and z) on a 16-bit grid; y does
// not split cells. Each item holds a closed world box and a 32-bit value (a tree group stores
// the record's geom reference) and sits in exactly one node from Insert to Remove.
//
// Grid: a world coordinate p maps to (p - origin) × scale + 32768 on x and z. The root cell
// spans 0 to 65536; a cell of level L (0 to 15) is 65536 >> L wide. An item whose grid box
// spans E cells on its wider ground axis (the maximum rounded up by one) may sit in a node of
// level 15 - floor(log2 E) or above, in the cell that holds its centre. Items reaching outside
// the grid on x or z stay in the root.
//
// Nodes are made where items crowd: an item goes down through the nodes that exist, and a node
// in which more than kSplitCount items could go deeper splits them into its child cells. A
// subtree that thins out to kMergeCount items folds back into its top node, and empty nodes are
// freed. Nodes come from a fixed pool; when it is exhausted, items stay where they are.
//
// Moving an item keeps it in its node while its centre stays in the node's cell and its size
// allows the node's level (always in the root); otherwise it climbs to the nearest ancestor that
// may hold it and goes down from there.
//
// Each node keeps a box around its own entries and one around each child's subtree; they grow as
// entries come and move, and are made exact again after a few changes per entry. Queries prune
// by those boxes and test each entry's stored float box with the closed tests of
// ZSpatialQuery.h, so they report exactly the items a brute-force pass over the same boxes
// reports. The origin and scale can only change while the tree is empty. Not thread-safe; a
// query's visitor must not change the tree.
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
  // A node splits once more than kSplitCount of its items could go deeper; a subtree thinned
  // out to kMergeCount items folds into its top node. Far apart, so that a mover on a border
  // does not make the tree split and fold by turns.
  static constexpr std::uint32_t kSplitCount = 32;
  static constexpr std::uint32_t kMergeCount = 8;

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
  // Every item whose box overlaps the closed box min..max (min <= max); a box with a
  // coordinate that is not finite meets nothing.
  void QueryBox(const ZVec3& min, const ZVec3& max, ZSpatialVisitor visit) const;
  // Every item whose box the segment start..start + delta touches, with its entry fraction;
  // a segment that is not finite touches nothing.
  void QuerySegment(const ZVec3& start, const ZVec3& delta, ZSpatialVisitor visit) const;

  std::uint32_t Count() const { return m_count; }
  // Nodes taken from the pool, the root included.
  std::uint32_t NodesUsed() const { return m_nodes.Used(); }
  std::uint32_t NodeCapacity() const { return m_nodes.Count(); }

 private:
  struct Box;
  struct Entry;
  struct Node;
  struct Placement;
  struct Slot;

  static bool Fits(const Node* n, const Placement& p, bool isRoot);
  static bool Deeper(const Node* n, const Placement& p);
  static int Quadrant(int level, const Placement& p);
  Node* NodeAt(std::uint32_t index) const;
  Slot& SlotOf(ItemId item) const;
  Placement Place(const ZVec3& min, const ZVec3& max) const;
  std::uint16_t NewChild(std::uint16_t parent, int quadrant);
  // From a node that may hold the item down through existing children that may hold it too.
  std::uint16_t Descend(std::uint16_t from, const Placement& p);
  void Append(std::uint16_t node, const Entry& e, bool deeper);
  void WidenUp(std::uint16_t node, const float* lo, const float* hi);  // the boxes that must hold an entry
  void Tighten(std::uint16_t node);  // the node's boxes made exact again
  void Detach(std::uint16_t node, std::uint32_t index);
  void AddTotal(std::uint16_t node, int delta);  // the node and its ancestors
  void Split(std::uint16_t node);
  void Collapse(std::uint16_t node, std::uint16_t into);
  void Tidy(std::uint16_t node);  // after an entry left the node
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
