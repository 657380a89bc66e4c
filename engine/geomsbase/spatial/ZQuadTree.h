// ZQuadTree: the loose quadtree of moving items over the ground plane (x and z), on a 16-bit
// integer grid. A tree group keeps one over its dynamic records (the item payload is the
// record's geom reference) and the collision world asks it by box and by segment.
//
// Grid: a coordinate v maps to (v - origin) × scale + 32768, truncated toward zero. The root
// cell spans 0 to 65536 on x and z with centre 32768; a cell of level L (0 to kMaxLevel) is
// 65536 >> L wide. Items hold grid boxes [min, max) on all three axes. An item's level is
// kMaxLevel - floor(log2 E), E being its largest extent (max - min + 1) over x, y and z (E < 2
// gives kMaxLevel), so its cell is at least as large as the item; it sits in the cell of that
// level that holds its centre (min + extent / 2). Searches widen each cell to twice its size
// around its centre. y never splits cells; it only filters items.
//
// Nodes come from a fixed pool (16-bit indices, 0 = none; the root is allocated at
// construction). A full pool is not an error: an item stops at the deepest node that exists on
// its way down, and a move to a sibling cell that cannot be made keeps the item in the parent.
// A node with no items and no children is freed, except the root and the root's children.
// Coordinates outside 0 to 65535 are clamped one by one, on insert as on move, so an item that
// leaves the grid on one axis keeps its place on the others.
//
// Queries are conservative on the grid: a box query reports every item whose grid box overlaps
// the query's (strictly), and where the query holds a child's widened cell on x and z it reports
// that child's whole subtree untested; a segment query reports every item whose grid box the
// segment touches, without regard to the query's fraction. Callers that need exact answers
// test what they get. Main thread; a callback must not change the tree it is visiting.
#pragma once

#include <cstdint>

#include "common/containers/CMemPool.h"
#include "engine/geomsbase/spatial/ZOctreeCompiled.h"
#include "engine/geomsbase/spatial/ZSpatialQuery.h"
#include "engine/zstdlib/math/ZVec.h"

namespace vq {

struct ZQuadTreeItem;

struct ZQuadTreeNode {
  std::uint16_t children[4];  // 0 = none; child i covers +x when bit 0 is set, +z when bit 1
  std::uint16_t parent;       // the root is its own parent
  std::uint16_t level;        // 0 for the root, at most ZQuadTree::kMaxLevel
  ZQuadTreeItem* head;        // the node's items, doubly linked
};

struct ZQuadTreeItem {
  ZQuadTreeItem* next;
  ZQuadTreeItem* prev;
  std::uint32_t payload;      // a tree group's: the record's ZGEOMREF
  std::uint16_t min[3];       // grid box, x y z, max exclusive
  std::uint16_t max[3];
  ZQuadTreeNode* node;
};

class ZQuadTree {
 public:
  static constexpr std::uint32_t kMaxNodes = CMemPool::kMaxCount;
  static constexpr float kInitialScale = 0.125f;
  static constexpr float kMinScale = 0.0001f;  // a scale must lie above it
  static constexpr int kMaxLevel = 15;
  static constexpr std::int32_t kGridMax = 65535;  // largest grid coordinate an item keeps

  // nodeCapacity: 1 to kMaxNodes, the root included. Origin (0,0,0), scale kInitialScale.
  explicit ZQuadTree(std::uint32_t nodeCapacity);
  // Items must have been removed by the owner.
  ~ZQuadTree();
  ZQuadTree(const ZQuadTree&) = delete;
  ZQuadTree& operator=(const ZQuadTree&) = delete;

  // scale: finite and above kMinScale. Items keep their grid boxes.
  void SetScale(float scale);
  void SetOrigin(const ZVec3& origin);
  float GetScale() const { return m_fScale; }
  const ZVec3& GetOrigin() const { return m_vOrigin; }

  // Grid coordinates of a point, truncated toward zero (far points saturate well outside the
  // grid; a coordinate that is not a number maps below it).
  void Quantize(std::int32_t out[3], const ZVec3& point) const;

  // World box min..max: quantized, the grid box [min, max + 1) inserted.
  ZQuadTreeItem* InsertBox(const ZVec3& min, const ZVec3& max, std::uint32_t payload);
  // Grid box [min, max), max not below min on any axis.
  ZQuadTreeItem* Insert(std::int32_t minX, std::int32_t minY, std::int32_t minZ, std::int32_t maxX,
                        std::int32_t maxY, std::int32_t maxZ, std::uint32_t payload);
  // The item's new world box (quantized, max + 1) / grid box.
  void MoveBox(ZQuadTreeItem* item, const ZVec3& min, const ZVec3& max);
  void Move(ZQuadTreeItem* item, std::int32_t minX, std::int32_t minY, std::int32_t minZ, std::int32_t maxX,
            std::int32_t maxY, std::int32_t maxZ);
  // Unlinks and frees the item; a node it leaves empty is freed.
  void Remove(ZQuadTreeItem* item);

  // --- Walks with a query record (callback set; its value is the item's payload).
  // Every item, depth first: a node's items from the list head, then children 0 to 3.
  void ForEachItem(ZOctreeQuery& query) const;
  // World box: quantized and widened to the grid box [min - 1, max + 2).
  void QueryBox(ZOctreeQuery& query, const ZVec3& min, const ZVec3& max) const;
  // Items whose grid boxes overlap [min, max) strictly; whole subtrees of covered cells.
  void QueryGridBox(ZOctreeQuery& query, std::int32_t minX, std::int32_t minY, std::int32_t minZ,
                    std::int32_t maxX, std::int32_t maxY, std::int32_t maxZ) const;
  // The segment from..to (world); m_fEntry holds each item's entry fraction when the callback
  // runs. The OR of the callback results.
  std::uint8_t QuerySegment(ZOctreeQuery& query, const ZVec3& from, const ZVec3& to) const;

  // Callback that appends the payload to the std::vector<std::uint32_t> in the query's context.
  static std::uint8_t ReportToTable(std::int32_t payload, ZOctreeQuery* query);

  // --- The same with a visitor (payload, entry fraction for segments, 0 otherwise).
  void ForEachItem(ZSpatialVisitor visit) const;
  void QueryBox(const ZVec3& min, const ZVec3& max, ZSpatialVisitor visit) const;
  // The segment start..start + delta (world).
  void QuerySegment(const ZVec3& start, const ZVec3& delta, ZSpatialVisitor visit) const;

  std::uint32_t Count() const { return m_nItems; }
  const ZQuadTreeNode* Root() const { return m_pRoot; }
  // The node's child i (0 to 3), null for none.
  const ZQuadTreeNode* Child(const ZQuadTreeNode* node, int i) const;
  // Nodes taken from the pool, the root included, and the pool's size.
  std::uint32_t NodesUsed() const { return m_Nodes.Used(); }
  std::uint32_t NodeCapacity() const { return m_Nodes.Count(); }

 private:
  struct Centre {
    std::int32_t x, z;
  };
  ZQuadTreeNode* NodeAt(std::uint16_t index) const {
    return reinterpret_cast<ZQuadTreeNode*>(m_Nodes.Storage() + std::size_t(index) * m_Nodes.Stride());
  }
  std::uint16_t IndexOf(const ZQuadTreeNode* node) const;
  ZQuadTreeNode* NewNode(ZQuadTreeNode* parent);  // null when the pool is full
  void Store(ZQuadTreeItem* item, const std::int32_t lo[3], const std::int32_t hi[3]);
  // Links the item below the root at the level its box gives (nodes made on the way down).
  void Place(ZQuadTreeItem* item);
  static void Link(ZQuadTreeNode* node, ZQuadTreeItem* item);
  static void Unlink(ZQuadTreeItem* item);
  // Frees the node when empty and not the root or a root child; with `upwards` its parent next.
  void FreeIfEmpty(ZQuadTreeNode* node, bool upwards);
  struct GridWalk;
  struct SegmentWalk;
  // The box walk below `root` (centre rootX, rootZ; cell size rootSize).
  void WalkGrid(const GridWalk& w, const ZQuadTreeNode* root, std::int32_t rootX, std::int32_t rootZ,
                std::int32_t rootSize) const;
  std::uint8_t WalkSegment(const SegmentWalk& w, const ZQuadTreeNode* node, float mx, float mz,
                           float size) const;
  std::uint8_t ReportSubtree(ZOctreeQuery& query, const ZQuadTreeNode* node) const;

  ZQuadTreeNode* m_pRoot = nullptr;
  CMemPool m_Nodes;
  std::uint32_t m_nItems = 0;
  float m_fScale = kInitialScale;
  ZVec3 m_vOrigin{0.0f, 0.0f, 0.0f};
};

}  // namespace vq
