// ZTreeGroup: a group that keeps spatial indexes over its subtree so that segment tests and
// box queries need not walk the scene graph. It holds up to five compiled static octrees read
// from the scene's octree data; the scene root also holds the dynamic quadtree in which every
// dynamic record with a category bit (and neither hidden, disabled nor excluded) sits at its
// current box, its item kept in the record (m_pSpatialItem).
//
// Sub-group lists: a tree group G with static trees is listed in the static list of every tree
// group above it, from the nearest tree group at or above G's parent up to and including the
// first one that has static trees itself or is excluded from the index; the dynamic list works
// the same with "has a dynamic index". An excluded tree group is not listed above at all. The
// lists live in one fixed-size block per group (at most 384 static and 32 dynamic entries,
// unordered), taken from a table shared by all tree groups when the first entry comes and
// returned when both lists are empty.
//
// Static-tree entries (ReadStaticTrees / WriteStaticTrees), five per tree group in tree-index
// order, little-endian:
//   0   4  data size N of the compiled tree, 0 when the tree is absent
//   4   4  f32 scale of the tree's grid (finite, above 0)
//   8  12  f32 × 3 origin
//   20 12  zero
//   32  N  the compiled tree block (ZOctreeCompiled), used in place
//   pad    zero bytes up to the next multiple of 16
// An absent tree is 16 bytes: the 0 size word and 12 zero bytes.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/geomsbase/groups/ZGROUP.h"

namespace vq {

class ZOctreeCompiled;
class ZQuadTree;
struct ZQuadTreeItem;
struct ZCollisionHit;
struct ZLineTest;

// Asked which geom classes a segment test may hit.
class ZGeomClassFilter {
 public:
  virtual ~ZGeomClassFilter() = default;
  virtual bool Accepts(const ZGeomClassEntry* cls) const = 0;
};

// Told about each geom a box query finds, between Begin and the last Visit.
class ZGeomVisitor {
 public:
  virtual ~ZGeomVisitor() = default;
  virtual void Begin() {}
  // The result of the last call is the query's result.
  virtual int Visit(ZBaseGeom* record) = 0;
};

class ZTreeGroup : public ZGROUP {
  VQ_GEOM_CLASS(ZTreeGroup)

 public:
  static constexpr int kStaticTrees = 5;
  static constexpr int kMaxStaticGroups = 384;
  static constexpr int kMaxDynamicGroups = 32;
  static constexpr int kMaxCandidates = 2048;
  static constexpr std::uint32_t kIndexNodes = 10240;
  static constexpr float kRootMinExtent = 5000.0f;
  static constexpr float kGroupMinExtent = 1000.0f;

  ZTreeGroup();
  // Deletes the children first (they leave the indexes while this group still is a tree
  // group), leaves the lists above, then frees the trees and the index.
  ~ZTreeGroup() override;

  int GetRenderNodeType() const override { return 4; }
  // Every record of the dynamic index removed and inserted again.
  void OnInitStage0() override;

  // --- Flags (setting a flag to its value does nothing)
  virtual void SetExcludedFromIndex(bool on);
  // Setting lists this group above in place of the groups of its own static list; clearing
  // frees the static trees and restores those groups above.
  virtual void SetHasStaticTrees(bool on);
  // Only the scene root keeps a dynamic index; on any other group this does nothing.
  virtual void SetHasDynamicIndex(bool on);
  virtual bool HasStaticTrees() const { return m_bHasStaticTrees; }
  virtual bool HasDynamicIndex() const { return m_bHasDynamicIndex; }
  virtual bool IsExcludedFromIndex() const { return m_bExcludedFromIndex; }
  // Property setters: a room always has static trees; a backdrop never a dynamic index.
  virtual void SetHasDynamicIndexFromValue(const bool* value) { SetHasDynamicIndex(*value); }
  virtual void SetHasStaticTreesFromValue(const bool* value) { SetHasStaticTrees(*value); }

  // --- Sub-group lists
  virtual void RegisterSubTreeGroup(ZTreeGroup* group);
  virtual void UnregisterSubTreeGroup(ZTreeGroup* group);
  // The first entry and the count; null and 0 without a list block.
  virtual int GetStaticTreeGroups(ZTreeGroup* const*& out) const;
  virtual int GetDynamicIndexGroups(ZTreeGroup* const*& out) const;
  // The tree groups in the record's subtree that this group must list (not descending into
  // a tree group), registered or unregistered.
  virtual void RegisterTreeGroupsIn(ZBaseGeom* record);
  virtual void UnregisterTreeGroupsIn(ZBaseGeom* record);

  // --- Dynamic index
  virtual ZQuadTree* GetDynamicIndex() const { return m_pDynamicIndex; }
  // Every dynamic record of the subtree (not hidden, disabled or excluded) into the index,
  // skipping excluded tree groups and tree groups with an index of their own.
  virtual void InsertSubtreeIntoIndex(ZBaseGeom* record);
  virtual void RemoveSubtreeFromIndex(ZBaseGeom* record);
  // The record's box (in this group's space) into the index; the new item.
  virtual ZQuadTreeItem* InsertDynamic(ZBaseGeom* record);
  // The record's item moved to its current box; nothing when it has no item.
  virtual void UpdateDynamic(ZBaseGeom* record);
  virtual void RemoveDynamic(ZBaseGeom* record);
  // Creates the index over the group's box (widened by lights and records whose events widen
  // their box), then indexes the subtree and lets each listed group build its own.
  virtual void BuildDynamicIndex();
  virtual void FreeDynamicIndex();

  // --- Queries
  // The nearest hit of the segment (start, delta in world space) among the indexed records
  // sharing a bit with `mask`; listed groups are asked too. False when the group is disabled.
  virtual bool LineTestDynamic(ZCollisionHit& hit, const ZVec3& start, const ZVec3& delta, std::uint8_t flags,
                               std::uint32_t mask, const ZGeomClassFilter* filter);
  // The same with the segment taken as it stands (in the index's own space, which for the
  // root is the world), without the listed groups.
  virtual bool LineTestDynamicDirect(ZCollisionHit& hit, const ZVec3& start, const ZVec3& delta,
                                     std::uint8_t flags, std::uint32_t mask, const ZGeomClassFilter* filter);
  // Scene root only: the collision world's scene segment test, answered into the test.
  virtual bool LineTestWorld(ZLineTest& test, std::uint32_t first, int mode, std::uint32_t flag,
                             std::uint32_t last);
  // Scene root only: the geoms whose collision touches the box (in the root's space), each
  // handed to the visitor; the last visit's result.
  virtual int ForEachGeomInBox(std::uint32_t first, ZGeomVisitor& visitor, const ZMat3& rotation,
                               const ZVec3& centre, const ZVec3& halfSize, std::uint32_t mask, std::uint32_t last);
  virtual bool EmptyQuery() { return false; }

  // --- Static trees
  // Reads five entries from `cursor` (which must stay below `end`) and moves it behind them.
  // A damaged entry fails with a log line naming the scene; the group then has no trees.
  virtual bool ReadStaticTrees(const std::uint8_t*& cursor, const std::uint8_t* end, const char* sceneName);
  // Appends the five entries; the bytes written.
  virtual std::uint32_t WriteStaticTrees(std::vector<std::uint8_t>& out) const;
  virtual void FreeStaticTrees();
  // Tree 0 to 4, or null.
  virtual ZOctreeCompiled* GetStaticTree(int index) const;
  // Up to `capacity` static records of the tree (sharing a bit with `mask`, not dynamic,
  // dynamic-owned, hidden or disabled) whose stored box touches the box; with `exact` only
  // those whose world box overlaps the oriented query box. The count.
  virtual int CollectStaticInBox(ZBaseGeom** out, int capacity, int tree, const ZMat3& rotation,
                                 const ZVec3& centre, const ZVec3& halfSize, std::uint32_t mask, bool exact);

  // Hands the octree data's static-tree entries to every tree group that has static trees,
  // depth first from `root` (which gets static trees when the data's first word is not 0;
  // every room below it has them), and leaves `cursor` behind the last one. False, logged
  // with the scene's name, when an entry is damaged or the data ends before every group is
  // served.
  static bool ApplyStaticTrees(ZTreeGroup* root, const std::uint8_t* data, std::uint32_t size,
                               const char* sceneName, const std::uint8_t** cursor = nullptr);
  // A scene package's static trees name geoms by their ids (1 .. count): every item of every
  // static tree below `root` becomes the reference ids[id - 1], or 0 for an id outside the
  // table. `data` is the octree data the trees were applied from (the items are rewritten in
  // it), `size` its size.
  static void MapStaticTreeItems(ZTreeGroup* root, std::uint8_t* data, std::uint32_t size, const std::uint32_t* ids,
                                 std::size_t count);

  // The record's tree group: its own geom when that is one, else the nearest ancestor's.
  static ZTreeGroup* TreeGroupOf(const ZBaseGeom* record);
  // The nearest tree group at or above the record with a dynamic index; none past an
  // excluded one.
  static ZTreeGroup* IndexingTreeGroupOf(const ZBaseGeom* record);
  // Live list blocks of all tree groups (0 once every list is empty).
  static int ListBlocksInUse();

 private:
  struct Lists;
  bool IsSceneRoot() const;
  void AddStaticEntry(ZTreeGroup* group);
  void RemoveStaticEntry(ZTreeGroup* group);
  void AddDynamicEntry(ZTreeGroup* group);
  void RemoveDynamicEntry(ZTreeGroup* group);
  void ReleaseListsIfEmpty();
  void ComputeIndexBounds(ZVec3& centre, float& extent) const;
  bool IndexBox(const ZBaseGeom* record, ZVec3& min, ZVec3& max) const;
  bool TestSegmentAgainstRecord(ZCollisionHit& hit, ZBaseGeom* record, const ZVec3& start, const ZVec3& delta,
                                std::uint32_t mask, const ZGeomClassFilter* filter, std::uint8_t flags);
  bool QueryAndTest(ZCollisionHit& hit, const ZVec3& s, const ZVec3& d, const ZVec3& start, const ZVec3& delta,
                    std::uint8_t flags, std::uint32_t mask, const ZGeomClassFilter* filter);

  bool m_bExcludedFromIndex = false;
  ZOctreeCompiled* m_pStaticTrees[kStaticTrees] = {};
  ZQuadTree* m_pDynamicIndex = nullptr;
  bool m_bHasStaticTrees = false;
  bool m_bHasDynamicIndex = false;
  Lists* m_pLists = nullptr;  // null while both lists are empty
};

}  // namespace vq
