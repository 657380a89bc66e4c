// ZOctreeCompiled: a loose octree over a 16-bit integer grid, compiled ahead of time (by
// ZOctreeBuilder: `vqtool scene build`, `vqtool oct build`) and walked in place over its block.
// It is never changed at run time but for its item values, which a scene's loader maps in place
// once the tree is attached (every query reads them from the block). Every item sits in one node; a node's cell may hold items
// that reach up to half a cell beyond it, so queries widen each cell by that margin.
//
// Grid: a coordinate v maps to (v - origin) × scale + 32768. The root cell spans 0 to 65536 on
// every axis with centre 32768; a node at depth d has cell size 65536 >> d; a child's centre is
// its parent's ± a quarter of the parent's size per octant bit. A node of cell size s is searched
// as the box centre ± s. Depth runs from 0 (the root) to kMaxDepth.
//
// Block, little-endian, offsets from the block start, no alignment:
//   0   i32   byte offset of the item array
//   4   f32×3 origin
//   16  f32   scale: grid cells per unit, above 0
//   20        node array, 6 bytes a node, node 0 the root:
//               u16 0: bits 0-2 octant in the parent (bit 0 +x, bit 1 +y, bit 2 +z),
//                      bits 3-14 item count (0 to 4095), bit 15 last child of its parent
//               u16 2: first child (0 = none; children consecutive up to the one with bit 15)
//               u16 4: first item (a node's items are consecutive)
//   items     16 bytes an item: i32 value, u16 min x, y, z, u16 max x, y, z (grid units)
// What follows the items belongs to the payload (room volume records in room trees).
//
// Attach checks the block before it is used, so a damaged block is refused (with a log line
// naming the scene) instead of read out of bounds: the item offset must lie past the header on
// a node boundary, every child range and item range inside the arrays, every node reached once
// from the root (children after their parent), depth at most kMaxDepth, scale finite and above
// 0, origin finite. The tree borrows the block, which must outlive it.
//
// Queries report conservatively over the grid: a box query reports every item whose grid box
// overlaps the query's grid box (and, where the query covers a node's loose box, that node's
// whole subtree), so callers that need exact answers test what they get.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/geomsbase/spatial/ZSpatialQuery.h"
#include "engine/zstdlib/math/ZVec.h"

namespace vq {

// (p - origin) × scale + 32768 per axis, in float: the one mapping the builder and the queries
// share.
inline ZVec3 OctreeToGrid(const ZVec3& p, const ZVec3& origin, float scale) {
  return {(p.x - origin.x) * scale + 32768.0f, (p.y - origin.y) * scale + 32768.0f,
          (p.z - origin.z) * scale + 32768.0f};
}

// The walk record of a query. The callback gets each item's value; for segment queries
// m_fEntry holds the item's entry fraction when it is called, and a callback that lowers
// m_fFraction keeps the walk from cells (and items) at or beyond it. The caller's own state
// rides in m_pContext.
struct ZOctreeQuery {
  using Callback = std::uint8_t (*)(std::int32_t value, ZOctreeQuery* query);

  float m_fFraction = 1.0f;   // segment queries: items entered at or beyond it are skipped
  Callback m_pfnCallback = nullptr;
  void* m_pContext = nullptr;
  float m_fEntry = 0.0f;      // segment queries: entry fraction of the item being reported
};

class ZOctreeCompiled {
 public:
  static constexpr std::uint32_t kHeaderSize = 20;
  static constexpr std::uint32_t kNodeSize = 6;
  static constexpr std::uint32_t kItemSize = 16;
  static constexpr int kMaxDepth = 15;
  static constexpr std::uint32_t kMaxNodeItems = 4095;
  static constexpr std::uint32_t kMaxNodes = 65536;  // node indices are 16-bit

  ZOctreeCompiled() = default;
  ZOctreeCompiled(const ZOctreeCompiled&) = delete;
  ZOctreeCompiled& operator=(const ZOctreeCompiled&) = delete;

  // Checks the block (size bytes at data) and, when it is sound, uses it and takes its origin
  // and scale. A damaged block is refused with a log line naming `name` and what is wrong, and
  // leaves the tree detached.
  bool Attach(const std::uint8_t* data, std::uint32_t size, const char* name);
  bool IsAttached() const { return m_data != nullptr; }

  // scale: finite and above 0. origin: finite. A layer chunk's own grid replaces the block's.
  void SetScale(float scale);
  void SetOrigin(const ZVec3& origin);
  float GetScale() const { return m_scale; }
  const ZVec3& GetOrigin() const { return m_origin; }
  ZVec3 ToGrid(const ZVec3& world) const { return OctreeToGrid(world, m_origin, m_scale); }

  // The block as attached: its bytes (the whole `size` given to Attach) and counts.
  const std::uint8_t* Data() const { return m_data; }
  std::uint32_t DataSize() const { return m_size; }
  std::uint32_t NodeCount() const { return m_nodeCount; }
  // Items the nodes use (the item array may be followed by payload data).
  std::uint32_t ItemCount() const { return m_itemCount; }
  // Byte offset of the item array, and the end of the items in use.
  std::uint32_t ItemOffset() const { return m_itemOffset; }
  std::uint32_t ItemsEnd() const { return m_itemOffset + m_itemCount * kItemSize; }

  // Item i (below ItemCount()) in block order: its value and grid box.
  std::uint32_t ItemValue(std::uint32_t i) const;
  void ItemGridBox(std::uint32_t i, ZVec3& min, ZVec3& max) const;

  // --- Walks with a query record; the callback must be set.
  // Items whose boxes the segment from..to (world) crosses, nearest first (at each node its
  // items and subtrees in the order the segment enters them); the OR of the callback results.
  std::uint8_t QuerySegment(ZOctreeQuery& query, const ZVec3& from, const ZVec3& to) const;
  // Items whose grid boxes overlap the box min..max (world, min <= max).
  void QueryBox(ZOctreeQuery& query, const ZVec3& min, const ZVec3& max) const;
  // Items whose grid boxes hold the point (both faces inclusive).
  void QueryPoint(ZOctreeQuery& query, const ZVec3& point) const;
  // Every item, depth first, without tests.
  void ReportAllItems(ZOctreeQuery& query) const;

  // --- The same with a visitor (value, entry fraction for segments, 0 otherwise).
  void ForEachItem(ZSpatialVisitor visit) const;
  void QueryBox(const ZVec3& min, const ZVec3& max, ZSpatialVisitor visit) const;
  // The segment start..start + delta (world); every item it crosses, without fraction pruning.
  void QuerySegment(const ZVec3& start, const ZVec3& delta, ZSpatialVisitor visit) const;
  void QueryPoint(const ZVec3& point, ZSpatialVisitor visit) const;

  // Segments that share their start (start to start + deltas[i], world; `count` of them, at
  // most kMaxFanSegments), walked together in one pass: appends to `out`, for every item that
  // at least one of them crosses, the item's value × 256 | bit i for each segment i that crosses
  // it, each item once, in no set order. A segment's items are those QuerySegment reports for
  // it alone (a segment with a coordinate that is not finite crosses none).
  static constexpr int kMaxFanSegments = 8;
  void QuerySegmentFan(const ZVec3& start, const ZVec3* deltas, int count, std::vector<std::uint64_t>& out) const;
  // The same segments walked nearest first, each item reported as it is reached:
  // report(value, segments, context) with the bits of the segments that cross its box, for
  // casts that test items as they go and stop looking past their nearest hit. Subtrees are
  // entered nearest first (by where the segments reach their items' bounds); before a subtree
  // is entered, segment i is left out of it when it does not reach the subtree's bounds,
  // widened by a margin for the tolerance and rounding of triangle tests on the items, before
  // reach[i] (a fraction, read afresh there: the report may lower it). A segment whose reach
  // stays 1 or more is never left out, so it reports exactly the items QuerySegmentFan gives
  // it; a segment left out of a subtree misses only items it reaches at reach[i] or beyond.
  // Items in no set order; an item reached by several segments is reported once.
  using FanReport = void (*)(std::uint32_t value, unsigned segments, void* context);
  void QuerySegmentFanNearest(const ZVec3& start, const ZVec3* deltas, int count, const float* reach,
                              FanReport report, void* context) const;

 private:
  struct Walk;
  static const char* Check(const std::uint8_t* data, std::uint32_t size, std::uint32_t& itemCount);
  // Makes the fan walks' copy (below) of the attached block, then the single walk's.
  void BuildWalkCopy();
  // Makes the single segment walk's copy (m_entries) from the fan walks' one; walkStart[i] is
  // where node i's record starts there.
  void BuildEntryCopy(const std::vector<std::uint32_t>& walkStart);
  void UpdateFanMargin();

  // The fan walks' copy of the tree, made at Attach from the block: one record a node, of
  // whole 64-byte lines, so that a node's visit reads consecutive lines: a line with its cell,
  // then a line per four children (their subtree bounds, the union of the grid boxes of the
  // items in and below them, and where their records start), then a line per four items (grid
  // boxes and indices). Four children or items are slab-tested at once. Item values are read
  // from the block when an item is reported: a scene's loader maps them after attaching. A segment that misses a
  // subtree's bounds misses every item in it, so the walk leaves the subtree out; it orders and
  // prunes children by their bounds, and tests a child's loose cell (made from the parent's
  // cell) only where the bounds stray out of it.
  struct WalkNode {
    float centre[3];            // its cell's centre, grid units
    float half;                 // half its cell's size: a child's cell is its centre ± half
    std::uint32_t octants;      // bits 3k to 3k + 2: child k's octant
    std::uint16_t itemCount;
    std::uint8_t childCount;
    std::uint8_t holding;       // bit k: child k's subtree holds items
    std::uint8_t inside;        // bit k: child k's subtree bounds lie inside its loose cell
  };
  struct WalkBoxes {
    std::uint16_t min[3][4], max[3][4];  // [axis][lane], grid units
    std::uint32_t word[4];               // an item's index, or the line where a child's record starts
  };
  union alignas(64) WalkLine {
    WalkNode node;
    WalkBoxes boxes;
  };
  static_assert(sizeof(WalkLine) == 64);
  std::vector<WalkLine> m_walk;  // node 0's record first

  // The single segment walk's copy, made at Attach beside the fan walks' one: a node's record
  // is its entries alone, four to a line (WalkBoxes): its items, then its children whose
  // subtrees hold items, so that items and children share lines and one slab test takes four
  // entries of either kind. An entry's word says what it is (kEntry* below): an item and its
  // index, or a child, the line its record starts at and how many lines it has, and whether its
  // subtree bounds stray out of its loose cell (only hand-made blocks), whose cell is then kept
  // in m_astrayCells. Lanes past a record's last entry hold an empty box, which no segment
  // touches. A node's visit thus reads only its entries' lines, and the walk needs no cell
  // but for a stray child.
  static constexpr std::uint32_t kEntryItem = 0x80000000u;    // an item: its index in the bits below
  static constexpr std::uint32_t kEntryAstray = 0x40000000u;  // a child whose bounds leave its cell
  static constexpr int kEntryLineBits = 18;                   // a child: its record's first line,
  static constexpr std::uint32_t kEntryLineMask = (1u << kEntryLineBits) - 1u;
  static constexpr int kEntryLinesShift = kEntryLineBits;     // then its record's line count
  static constexpr std::uint32_t kEntryLinesMask = (1u << 11) - 1u;
  struct AstrayCell {
    std::uint32_t line;    // the child record's first line
    float min[3], max[3];  // its loose cell, grid units
  };
  std::vector<WalkLine> m_entries;
  std::vector<AstrayCell> m_astrayCells;  // by line
  std::uint32_t m_rootEntry = 0;          // the root as a child entry: where its record lies
  // Grid units the nearest-first fan walk widens every subtree's bounds by, besides a part of
  // their size: the rounding of the tree's coordinates where they lie (set at Attach and with
  // the grid).
  float m_fanMargin = 1.0f;
  float m_rootBounds[2][3][4] = {};  // min, max of the whole tree's items, every lane the same
  bool m_rootHolds = false;          // whether the tree holds any item
  const std::uint8_t* m_data = nullptr;
  std::uint32_t m_size = 0;
  std::uint32_t m_nodeCount = 0;
  std::uint32_t m_itemCount = 0;
  std::uint32_t m_itemOffset = 0;
  float m_scale = 1.0f;
  ZVec3 m_origin{0.0f, 0.0f, 0.0f};
};

}  // namespace vq
