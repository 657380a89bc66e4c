/*
 * Mirrors the scene's shaped, non-static records as items in one quadtree, with m_Items mapping
 * each record pointer to its item. Build starts from an empty state, gathers the static
 * references, fixes the grid's origin and scale, then inserts; Admit, Follow and Forget edit that
 * same tree afterwards. Until Build has run there is no tree, and those calls change nothing. The
 * map holds bare pointers, so a record must go through Forget before its memory is reused, or a
 * new record at that address would count as held.
 */
#include "engine/collision/ZCollisionDynamicGeoms.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <vector>

#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/geomsbase/groups/ZGROUP.h"
#include "engine/geomsbase/groups/ZTreeGroup.h"
#include "engine/geomsbase/spatial/ZOctreeCompiled.h"
#include "engine/geomsbase/spatial/ZQuadTree.h"
#include "engine/zstdlib/math/ZMat.h"

namespace vq {

namespace {

// f(record) for the record and every record below it.
template <class F>
void ForSubtree(ZBaseGeom* root, F&& f) {
  f(root);
  if (!ZGROUP::IsGroupRecord(root)) return;
  const auto* group = static_cast<const ZGROUP*>(root->GetGeom());
  ZBaseGeom* record = root;
  for (group->NextDescendant(record); record; group->NextDescendant(record)) f(record);
}

// A world box the grid can take: a coordinate that is not a number puts the box at the far
// corner, and infinities become the largest floats (the tree clamps them to its edge).
void Bound(ZVec3& min, ZVec3& max) {
  // This has to come before the clamp, which would let a NaN through because its comparisons are
  // all false.
  for (float f : {min.x, min.y, min.z, max.x, max.y, max.z}) {
    if (std::isnan(f)) {
      min = max = ZVec3{FLT_MAX, FLT_MAX, FLT_MAX};
      return;
    }
  }
  for (float* f : {&min.x, &min.y, &min.z, &max.x, &max.y, &max.z}) *f = std::clamp(*f, -FLT_MAX, FLT_MAX);
}

}  // namespace

// Defined here because the header only forward-declares ZQuadTree, and unique_ptr needs the full
// type to destroy it.
ZCollisionDynamicGeoms::ZCollisionDynamicGeoms() = default;

ZCollisionDynamicGeoms::~ZCollisionDynamicGeoms() { Clear(); }

bool ZCollisionDynamicGeoms::HasShape(const ZBaseGeom* record) {
  if (!record || ZGROUP::IsGroupRecord(record)) return false;
  const std::uint32_t flags = record->GetFlags();
  if (!(flags & kGeomCategoryBits) || (flags & kGeomDeleting)) return false;
  const ZVec3& size = record->GetSize();
  // A NaN size fails these comparisons too, so it counts as no shape.
  return size.x > 0.0f && size.y > 0.0f && size.z > 0.0f;
}

void ZCollisionDynamicGeoms::WorldBox(const ZBaseGeom* record, ZVec3& min, ZVec3& max) {
  ZMat3 rotation;
  ZVec3 position;
  record->GetWorldTransform(rotation, position);
  ZVec3 centre = record->GetCenter();
  record->LocalToWorldPoint(centre);
  const ZVec3& size = record->GetSize();
  ZVec3 extents;
  // Follow moves held records without asking HasShape again, so a size may have turned negative by
  // now; hence the absolute values.
  ZMat3::RotateExtents(extents, rotation, {std::fabs(size.x), std::fabs(size.y), std::fabs(size.z)});
  ZVec3::Sub(min, centre, extents);
  ZVec3::Add(max, centre, extents);
  Bound(min, max);
}

int ZCollisionDynamicGeoms::Build(ZBaseGeom* root) {
  Clear();
  // A null root still drops the old contents and leaves the object unbuilt.
  if (!root) return 0;
  m_pRoot = root;
  // What the static trees hold is found through them.
  ForSubtree(root, [&](ZBaseGeom* record) {
    ZGEOM* geom = record->GetGeom();
    if (!geom || !geom->IsKindOf<ZTreeGroup>()) return;
    const auto* group = static_cast<const ZTreeGroup*>(geom);
    for (int i = 0; i < ZTreeGroup::kStaticTrees; ++i) {
      const ZOctreeCompiled* tree = group->GetStaticTree(i);
      if (tree && tree->IsAttached()) tree->ForEachItem([&](std::uint32_t ref) { m_Static.insert(ref); });
    }
  });
  // A second walk is needed because a tree group may come after a record it names, so m_Static
  // must be complete before any record is judged.
  std::vector<ZBaseGeom*> taken;
  ForSubtree(root, [&](ZBaseGeom* record) {
    if (HasShape(record) && !m_Static.count(record->GetRef())) taken.push_back(record);
  });

  // The grid: the root's own bounds and its records' world boxes, widened by 0.1.
  ZVec3 lo, hi;
  ZVec3 centre = root->GetCenter();
  root->LocalToWorldPoint(centre);
  ZVec3::Sub(lo, centre, root->GetSize());
  ZVec3::Add(hi, centre, root->GetSize());
  Bound(lo, hi);
  for (ZBaseGeom* record : taken) {
    ZVec3 min, max;
    WorldBox(record, min, max);
    lo = {std::min(lo.x, min.x), std::min(lo.y, min.y), std::min(lo.z, min.z)};
    hi = {std::max(hi.x, max.x), std::max(hi.y, max.y), std::max(hi.z, max.z)};
  }
  // Each bound is halved before adding, since two bounds near FLT_MAX would overflow if summed
  // first. With x widest, from -6000 to 10000, mid.x is 2000, the half extent 8000.1 and the scale
  // just under 4.
  const ZVec3 mid{lo.x * 0.5f + hi.x * 0.5f, lo.y * 0.5f + hi.y * 0.5f, lo.z * 0.5f + hi.z * 0.5f};
  float extent = std::max({hi.x * 0.5f - lo.x * 0.5f, hi.y * 0.5f - lo.y * 0.5f, hi.z * 0.5f - lo.z * 0.5f}) + 0.1f;
  // Far-flung records cannot widen the grid past its coarsest scale; they lie at its edge.
  constexpr float kMaxHalfExtent = 32000.0f / (ZQuadTree::kMinScale * 2.0f);
  extent = std::clamp(extent, kMinHalfExtent, kMaxHalfExtent);
  m_pTree = std::make_unique<ZQuadTree>(kNodes);
  const bool finite = std::isfinite(mid.x) && std::isfinite(mid.y) && std::isfinite(mid.z);
  m_pTree->SetOrigin(finite ? mid : ZVec3{0.0f, 0.0f, 0.0f});
  m_pTree->SetScale(32000.0f / extent);
  for (ZBaseGeom* record : taken) Take(record);
  return int(taken.size());
}

// The record must not be held already: overwriting its map entry would lose the old item, which
// would then stay in the tree.
void ZCollisionDynamicGeoms::Take(ZBaseGeom* record) {
  ZVec3 min, max;
  WorldBox(record, min, max);
  m_Items[record] = m_pTree->InsertBox(min, max, record->GetRef());
}

bool ZCollisionDynamicGeoms::Admit(ZBaseGeom* record) {
  // m_Static is filled only by Build, so later changes to the static trees go unseen until the
  // next Build.
  if (!m_pTree || !HasShape(record) || Holds(record) || m_Static.count(record->GetRef())) return false;
  if (!record->IsInSubtreeOf(m_pRoot) && record != m_pRoot) return false;  // not part of the scene yet
  Take(record);
  return true;
}

void ZCollisionDynamicGeoms::Move(const ZBaseGeom* record, ZQuadTreeItem* item) {
  ZVec3 min, max;
  WorldBox(record, min, max);
  m_pTree->MoveBox(item, min, max);
}

void ZCollisionDynamicGeoms::Follow(ZBaseGeom* record) {
  if (!m_pTree || !record) return;
  auto found = m_Items.find(record);
  if (found != m_Items.end()) {
    Move(record, found->second);
  } else {
    Admit(record);
  }
  // Members are only moved here, not admitted; one that isn't held needs its own Admit or Follow.
  if (!ZGROUP::IsGroupRecord(record) || m_Items.empty()) return;
  // A moved group carries its members.
  const auto* group = static_cast<const ZGROUP*>(record->GetGeom());
  ZBaseGeom* member = record;
  for (group->NextDescendant(member); member; group->NextDescendant(member)) {
    auto it = m_Items.find(member);
    if (it != m_Items.end()) Move(member, it->second);
  }
}

void ZCollisionDynamicGeoms::Forget(const ZBaseGeom* record) {
  auto found = m_Items.find(record);
  // Before Build the map is empty, so this return also keeps the null tree from being used.
  if (found == m_Items.end()) return;
  m_pTree->Remove(found->second);
  m_Items.erase(found);
}

void ZCollisionDynamicGeoms::Clear() {
  // Items are removed while the tree still exists; resetting it afterwards also turns IsBuilt
  // false.
  if (m_pTree)
    for (auto& [record, item] : m_Items) m_pTree->Remove(item);
  m_Items.clear();
  m_Static.clear();
  m_pTree.reset();
  m_pRoot = nullptr;
}

}  // namespace vq
