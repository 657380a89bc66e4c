// ZCollisionDynamicGeoms: the collision world's dynamic geoms, the scene records that have a
// collision shape and are not held by a static tree, kept in a loose quadtree (ZQuadTree) by
// their world bounding boxes. The world's dynamic geom collection and dynamic line test ask it.
//
// A record has a collision shape when it is not a group, has a category bit
// (kGeomCategoryBits), a size above 0 on every axis and is not being deleted. A record that a
// tree group's static tree names (the scene's "oct" data) is found through that tree instead,
// so it is left out. Hidden or disabled records stay in: the queries skip them.
//
// How records get in: Build takes the records of the scene's tree when the scene has started
// (sizing the grid from the root's bounds and theirs, as a tree group sizes its own: origin at
// the centre, 32000 grid units over the largest half extent, at least kMinHalfExtent); a record
// that enters the scene later is admitted (Admit), a moved record's item follows it (Follow; a
// moved group's members follow with it) and a deleted record's item goes (Forget). The scene
// collision consumer (ZSceneCollision) calls these from the scene hooks. Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <unordered_set>

#include "engine/zstdlib/math/ZVec.h"

namespace vq {

class ZBaseGeom;
class ZQuadTree;
struct ZQuadTreeItem;

class ZCollisionDynamicGeoms {
 public:
  static constexpr std::uint32_t kNodes = 10240;   // the tree's node pool
  static constexpr float kMinHalfExtent = 5000.0f;  // the scene root's smallest grid

  ZCollisionDynamicGeoms();
  ~ZCollisionDynamicGeoms();
  ZCollisionDynamicGeoms(const ZCollisionDynamicGeoms&) = delete;
  ZCollisionDynamicGeoms& operator=(const ZCollisionDynamicGeoms&) = delete;

  // Whether the record has a collision shape (above).
  static bool HasShape(const ZBaseGeom* record);
  // The world box of the record's bounds (its centre and half size turned into world space).
  static void WorldBox(const ZBaseGeom* record, ZVec3& min, ZVec3& max);

  // Drops what it held and takes the records below `root` (root included) that have a shape and
  // no static tree names; the count taken.
  int Build(ZBaseGeom* root);
  // The record, when it has a shape, lies below the built root, is not held and no static tree
  // names it; true when it was taken.
  bool Admit(ZBaseGeom* record);
  // The record's item moves to its current world box; a group's held members follow. A
  // record not held is admitted when it may be.
  void Follow(ZBaseGeom* record);
  // The record's item goes.
  void Forget(const ZBaseGeom* record);
  void Clear();

  bool IsBuilt() const { return m_pTree != nullptr; }
  bool Holds(const ZBaseGeom* record) const { return m_Items.count(record) != 0; }
  int Count() const { return int(m_Items.size()); }
  // Null until built. Item payloads are the records' geom references.
  const ZQuadTree* Tree() const { return m_pTree.get(); }

 private:
  void Take(ZBaseGeom* record);
  void Move(const ZBaseGeom* record, ZQuadTreeItem* item);

  std::unique_ptr<ZQuadTree> m_pTree;
  ZBaseGeom* m_pRoot = nullptr;
  std::unordered_map<const ZBaseGeom*, ZQuadTreeItem*> m_Items;
  std::unordered_set<std::uint32_t> m_Static;  // geom references the static trees name
};

}  // namespace vq
