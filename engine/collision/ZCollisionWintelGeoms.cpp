// ZCollisionWintel: the geoms of a node type in an oriented box, from the rooms' static layer
// trees and the scene root's dynamic quadtree. A dynamic record reaches the query through
// every quadtree item and every group it hangs below; the query remembers whom it offered, so
// each record is considered, and reported, once.
#include <algorithm>

#include "engine/collision/ZCollisionWintel.h"
#include "engine/geomsbase/buffers/ZGeomBuffer.h"
#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/geomsbase/geoms/ZGEOM.h"
#include "engine/geomsbase/groups/ZGROUP.h"
#include "engine/geomsbase/groups/ZROOM.h"
#include "engine/geomsbase/groups/ZTreeGroup.h"
#include "engine/geomsbase/services/ZSceneServices.h"
#include "engine/geomsbase/spatial/ZQuadTree.h"
#include "engine/zstdlib/math/ZGeomQuery.h"

namespace vq {

namespace {

// Answers which records of one node type lie in an oriented box, joining a static and a dynamic
// search into one caller-owned array. CollectGeoms fills the array from the rooms first, each
// searched in its own frame, then hands the slots left over to the dynamic search, which works in
// world space. The dynamic path runs from QueryDynamic, which walks the quadtree, to OfferDynamic,
// which filters a record and descends into groups. Both share m_Seen, which the public dynamic
// collectors clear around each query, so one query must end before another begins.
constexpr std::uint32_t kNeverCollides = kGeomHidden | kGeomDisabled;

// The box (world rotation, centre) in the group's own frame.
void ToGroupFrame(const ZBaseGeom* group, const ZMat3& rotation, const ZVec3& centre, ZMat3& localRotation,
                  ZVec3& localCentre) {
  // The two conversions below work in place, so the caller's world box is copied first. Half
  // extents are measured along the box's own axes, so callers pass them on unchanged.
  localRotation = rotation;
  localCentre = centre;
  group->RotateToLocal(localRotation);
  group->WorldToLocalPoint(localCentre);
}

}  // namespace

ZTreeGroup* ZCollisionWintel::SceneRootTreeGroup() {
  ZSceneServices* services = FindSceneServices();
  ZGEOM* root = services ? services->GetRootGeom() : nullptr;
  return root && root->IsKindOf<ZTreeGroup>() ? static_cast<ZTreeGroup*>(root) : nullptr;
}

const ZQuadTree* ZCollisionWintel::GetDynamicTree() const {
  // The two trees are never merged: once the world's own is built, the root's index is no longer
  // asked. A null result makes QueryDynamic add nothing.
  if (m_Dynamic.IsBuilt()) return m_Dynamic.Tree();
  ZTreeGroup* root = SceneRootTreeGroup();
  return root ? root->GetDynamicIndex() : nullptr;
}

int ZCollisionWintel::NodeTypeOf(const ZBaseGeom* record) {
  const ZGEOM* geom = record->GetGeom();
  return geom ? geom->GetRenderNodeType() : 0;  // a record without geom is a standard object
}

int ZCollisionWintel::KeepOverlapping(ZBaseGeom** out, int count, const ZMat3& rotation, const ZVec3& centre,
                                      const ZVec3& halfExtents) {
  // The index advances only past a kept record, because a rejected slot is refilled from the end
  // and must be tested again. With {A, B, C} and A outside, C moves to slot 0 and is tested next,
  // then B, leaving {C, B}.
  for (int i = 0; i < count;) {
    ZMat3 r;
    ZVec3 position;
    out[i]->GetWorldTransform(r, position);
    // The bounds centre is stored in the record's frame and may lie off its origin, so it is
    // converted instead of using the position.
    ZVec3 c = out[i]->GetCenter();
    out[i]->LocalToWorldPoint(c);
    if (OrientedBoxesOverlap(rotation, centre, halfExtents, r, c, out[i]->GetSize())) {
      ++i;
    } else {
      out[i] = out[--count];  // order is not kept
    }
  }
  return count;
}

void ZCollisionWintel::OfferDynamic(ZBaseGeom* record, ZBaseGeom** out, ZBaseGeom** outEnd, int& count,
                                    int nodeType, std::uint32_t filter) {
  // Marking comes before the filter, so a rejected record is not examined again when another item
  // or parent group leads to it.
  if (!m_Seen.insert(record).second) return;
  const std::uint32_t flags = record->GetFlags();
  // A filter of 0 matches nothing. Rejecting a group also ends the descent, so its children are
  // reached only through quadtree items of their own.
  if (!(flags & filter) || (flags & kNeverCollides)) return;
  // A wrong node type or a full array does not return here, since a group of another type may
  // still hold matching children.
  if (NodeTypeOf(record) == nodeType && out + count < outEnd) out[count++] = record;
  if (!ZGROUP::IsGroupRecord(record)) return;
  const auto* group = static_cast<const ZGROUP*>(record->GetGeom());
  // Children are not tested against the box: a group whose item is hit offers its whole subtree,
  // and only the exact pass removes those outside.
  for (ZBaseGeom* child = group->GetFirstChild(); child; child = child->GetNextSibling())
    OfferDynamic(child, out, outEnd, count, nodeType, filter);
}

int ZCollisionWintel::QueryDynamic(ZBaseGeom** out, ZBaseGeom** outEnd, int count, int nodeType, const ZROOM* room,
                                   const ZMat3& rotation, const ZVec3& centre, const ZVec3& halfExtents,
                                   std::uint32_t filter) {
  const ZQuadTree* tree = GetDynamicTree();
  if (!tree) return count;
  ZVec3 worldHalf, lo, hi;
  // The quadtree takes an axis-aligned box, so the oriented one is enclosed. Half extents of 1 and
  // 1 turned 45 degrees in their plane grow to about 1.41 each, so records near the corners can be
  // found without touching the real box.
  ZMat3::RotateExtents(worldHalf, rotation, halfExtents);
  ZVec3::Sub(lo, centre, worldHalf);
  ZVec3::Add(hi, centre, worldHalf);
  tree->QueryBox(lo, hi, [&](std::uint32_t ref) {
    ZBaseGeom* record = GetBaseGeomFromRef(ref);
    if (!record || m_Seen.count(record)) return;
    if (room) {
      ZROOM* rooms[ZBaseGeomRoomList::kMaxRooms];
      const int n = ZROOM::GetRoomsOf(record, rooms, ZBaseGeomRoomList::kMaxRooms);
      // Leaving before OfferDynamic keeps the record unmarked, so a later room in the same query
      // can still accept it. Only the item's own record is tested for the room, not the children
      // it brings.
      if (std::find(rooms, rooms + n, room) == rooms + n) return;
    }
    OfferDynamic(record, out, outEnd, count, nodeType, filter);
  });
  return count;
}

int ZCollisionWintel::CollectDynamicGeoms(ZBaseGeom** out, ZBaseGeom** outEnd, int nodeType, const ZMat3& rotation,
                                          const ZVec3& centre, const ZVec3& halfExtents, std::uint32_t filter,
                                          bool exact) {
  m_Seen.clear();
  int count = QueryDynamic(out, outEnd, 0, nodeType, nullptr, rotation, centre, halfExtents, filter);
  m_Seen.clear();
  return exact ? KeepOverlapping(out, count, rotation, centre, halfExtents) : count;
}

int ZCollisionWintel::CollectDynamicGeomsInRooms(ZBaseGeom** out, ZBaseGeom** outEnd, int nodeType,
                                                 ZROOM* const* rooms, int roomCount, const ZMat3& rotation,
                                                 const ZVec3& centre, const ZVec3& halfExtents, std::uint32_t filter,
                                                 bool exact) {
  // The set is cleared once for all rooms, not per room, so a record standing in two of them is
  // reported once.
  m_Seen.clear();
  int count = 0;
  for (int i = 0; i < roomCount; ++i)
    if (rooms[i]) count = QueryDynamic(out, outEnd, count, nodeType, rooms[i], rotation, centre, halfExtents, filter);
  m_Seen.clear();
  return exact ? KeepOverlapping(out, count, rotation, centre, halfExtents) : count;
}

int ZCollisionWintel::CollectGeoms(ZBaseGeom** out, ZBaseGeom** outEnd, int nodeType, const ZMat3& rotation,
                                   const ZVec3& centre, const ZVec3& halfExtents, std::uint32_t filter,
                                   bool searchRooms, bool searchDynamic, bool exact) {
  int count = 0;
  if (searchRooms) {
    ZROOM* rooms[kMaxCollectRooms];
    const int n = CollectCollisionRoomsInBox(rooms, rooms + kMaxCollectRooms, rotation, centre, halfExtents);
    for (int i = 0; i < n && out + count < outEnd; ++i) {
      ZMat3 r;
      ZVec3 c;
      ToGroupFrame(rooms[i]->GetBaseGeom(), rotation, centre, r, c);
      // The room gets only the remaining slots: with 10 in all and 4 filled, it may write 6.
      count += rooms[i]->CollectStaticInBox(out + count, int(outEnd - out) - count, nodeType, r, c, halfExtents,
                                            filter, exact);
    }
  }
  if (searchDynamic && out + count < outEnd)
    count += CollectDynamicGeoms(out + count, outEnd, nodeType, rotation, centre, halfExtents, filter, exact);
  return count;
}

int ZCollisionWintel::CollectGeomsInGroup(ZBaseGeom** out, ZBaseGeom** outEnd, ZTreeGroup* group, int nodeType,
                                          const ZMat3& rotation, const ZVec3& centre, const ZVec3& halfExtents,
                                          std::uint32_t filter, bool searchGroup, bool searchDynamic, bool exact) {
  int count = 0;
  if (searchGroup && group && out < outEnd)
    count = group->CollectStaticInBox(out, int(outEnd - out), nodeType, rotation, centre, halfExtents, filter, exact);
  if (searchDynamic && group && out + count < outEnd) {
    // The box arrives in the group's frame but the dynamic tree is searched in world space. That
    // search covers the whole tree, not just this group's records.
    ZMat3 r = rotation;
    ZVec3 c = centre;
    group->GetBaseGeom()->RotateToWorld(r);
    group->GetBaseGeom()->LocalToWorldPoint(c);
    count += CollectDynamicGeoms(out + count, outEnd, nodeType, r, c, halfExtents, filter, exact);
  }
  return count;
}

int ZCollisionWintel::CollectGeomsInBox(ZGEOMREF* out, int capacity, std::uint32_t first, const ZMat3& rotation,
                                        const ZVec3& centre, const ZVec3& halfSize, std::uint32_t mask,
                                        std::uint32_t last) {
  return FindObjectsInBox(out, capacity, int(first), rotation, centre, halfSize, mask, true, last != 0, true);
}

int ZCollisionWintel::FindObjectsInBox(ZGEOMREF* out, int capacity, int selector, const ZMat3& rotation,
                                       const ZVec3& centre, const ZVec3& halfSize, std::uint32_t filter,
                                       bool searchRooms, bool searchDynamic, bool exact) {
  if (!out || capacity <= 0) return 0;
  // Only the first count slots are read back, so whatever an earlier call left beyond them does no
  // harm.
  m_Gathered.resize(std::size_t(capacity));
  const int count = CollectGeoms(m_Gathered.data(), m_Gathered.data() + capacity, selector, rotation, centre,
                                 halfSize, filter, searchRooms, searchDynamic, exact);
  for (int i = 0; i < count; ++i) out[i] = m_Gathered[std::size_t(i)]->GetRef();
  return count;
}

bool ZCollisionWintel::TestObjectBox(ZBaseGeom* record, std::uint32_t filter, const ZVec3& position,
                                     const ZMat3& rotation, const ZVec3& halfExtents) {
  if (!record) return false;
  ZMat3 r = rotation;
  ZVec3 c = position;
  record->RotateToLocal(r);
  record->WorldToLocalPoint(c);
  // The cast keeps bits 0 to 7 of the filter: 0x101 becomes 0x01, and 0x100 becomes 0.
  return m_Meshes.BoxTouchesPrims(record->m_RenderPrim, std::uint8_t(filter), c, r, halfExtents);
}

}  // namespace vq
