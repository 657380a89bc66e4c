// ZCollisionWintel: room finding over the room trees. A room collected by a running query is
// marked in its flag word (kRoomCollisionMark) so that a room with several volumes is added
// once; every mark is cleared before the query returns.
#include <vector>

#include "engine/collision/ZCollisionWintel.h"
#include "engine/geomsbase/buffers/ZGeomBuffer.h"
#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/geomsbase/groups/ZROOM.h"
#include "engine/zstdlib/math/ZGeomQuery.h"

namespace vq {

namespace {

ZROOM* RoomOf(std::uint32_t ref) {
  ZBaseGeom* record = GetBaseGeomFromRef(ref);
  ZGEOM* geom = record ? record->GetGeom() : nullptr;
  return geom && geom->IsKindOf<ZROOM>() ? static_cast<ZROOM*>(geom) : nullptr;
}

bool Marked(const ZROOM* room) { return (room->GetRoomFlags() & kRoomCollisionMark) != 0; }

// The collected rooms at out[0..count) lose their marks.
void ClearMarks(ZROOM** out, int count) {
  for (int i = 0; i < count; ++i) out[i]->ChangeRoomFlags(0, kRoomCollisionMark);
}

// Shared by the box and point walks: the record's room, marked and appended when it passes.
struct RoomWalk {
  const ZCollisionWintel* world;
  const std::uint8_t* block;
  std::uint32_t size;
  ZROOM** out;
  ZROOM** outEnd;
  int count = 0;

  template <class Test>
  void Offer(std::uint32_t offset, Test&& passes) {
    ZRoomVolume v;
    if (!ZCollisionWintel::ReadRoomVolume(block, size, offset, v)) return;
    ZROOM* room = RoomOf(world->ResolveGeom(v.room));
    if (!room || Marked(room) || !passes(v)) return;
    if (out + count >= outEnd) return;  // full: the walk goes on, the room is dropped
    room->ChangeRoomFlags(kRoomCollisionMark, 0);
    out[count++] = room;
  }
};

}  // namespace

ZBaseGeom* ZCollisionWintel::ShapeOf(const ZRoomVolume& v) const {
  return v.shape ? GetBaseGeomFromRef(ResolveGeom(v.shape)) : nullptr;
}

bool ZCollisionWintel::RoomPassesBox(const ZRoomVolume& v, const ZMat3& rotation, const ZVec3& centre,
                                     const ZVec3& halfExtents, const ZVec3& worldHalf) {
  if (v.axisAligned) {
    // Touching counts: a centre distance equal to the sum of the half extents passes.
    if (!(std::fabs(v.centre.x - centre.x) <= v.halfExtents.x + worldHalf.x &&
          std::fabs(v.centre.y - centre.y) <= v.halfExtents.y + worldHalf.y &&
          std::fabs(v.centre.z - centre.z) <= v.halfExtents.z + worldHalf.z))
      return false;
  } else if (!OrientedBoxesOverlap(v.rotation, v.centre, v.halfExtents, rotation, centre, halfExtents)) {
    return false;
  }
  const ZBaseGeom* shape = ShapeOf(v);
  if (!shape) return true;
  // The box in the record's frame, measured from the volume centre.
  ZMat3 relative = rotation;
  ZMat3::InvRotateRowsByMat3(relative, v.rotation);
  ZVec3 d;
  ZVec3::Sub(d, centre, v.centre);
  ZMat3::InvRotateVec(d, d, v.rotation);
  return m_Meshes.BoxTouchesPrimVolume(shape->m_RenderPrim, d, relative, halfExtents);
}

bool ZCollisionWintel::RoomHoldsPoint(const ZRoomVolume& v, const ZVec3& point) {
  ZVec3 d;
  ZVec3::Sub(d, point, v.centre);
  if (!v.axisAligned) ZMat3::InvRotateVec(d, d, v.rotation);
  if (!(std::fabs(d.x) <= v.halfExtents.x && std::fabs(d.y) <= v.halfExtents.y && std::fabs(d.z) <= v.halfExtents.z))
    return false;
  const ZBaseGeom* shape = ShapeOf(v);
  if (!shape) return true;
  // Measured from the shape's reference point, in the record's frame.
  ZVec3::Sub(d, point, v.shapeReference);
  ZMat3::InvRotateVec(d, d, v.rotation);
  return m_Meshes.PrimsHoldPoint(shape->m_RenderPrim, d);
}

int ZCollisionWintel::CollectRoomsInBox(ZROOM** out, ZROOM** outEnd, const ZOctreeCompiled* tree,
                                        const ZMat3& rotation, const ZVec3& centre, const ZVec3& halfExtents) {
  if (!tree || out >= outEnd) return 0;
  ZVec3 worldHalf, lo, hi;
  ZMat3::RotateExtents(worldHalf, rotation, halfExtents);
  ZVec3::Sub(lo, centre, worldHalf);
  ZVec3::Add(hi, centre, worldHalf);
  RoomWalk walk{this, tree->Data(), tree->DataSize(), out, outEnd};
  tree->QueryBox(lo, hi, [&](std::uint32_t offset) {
    walk.Offer(offset, [&](const ZRoomVolume& v) { return RoomPassesBox(v, rotation, centre, halfExtents, worldHalf); });
  });
  ClearMarks(out, walk.count);
  return walk.count;
}

int ZCollisionWintel::CollectRoomsAtPoint(ZROOM** out, ZROOM** outEnd, const ZOctreeCompiled* tree,
                                          const ZVec3& point) {
  if (!tree || out >= outEnd) return 0;
  RoomWalk walk{this, tree->Data(), tree->DataSize(), out, outEnd};
  tree->QueryPoint(point, [&](std::uint32_t offset) {
    walk.Offer(offset, [&](const ZRoomVolume& v) { return RoomHoldsPoint(v, point); });
  });
  ClearMarks(out, walk.count);
  return walk.count;
}

int ZCollisionWintel::CollectMembershipRoomsInBox(ZROOM** out, ZROOM** outEnd, const ZMat3& rotation,
                                                  const ZVec3& centre, const ZVec3& halfExtents) {
  return CollectRoomsInBox(out, outEnd, m_pRoomMembershipTree.get(), rotation, centre, halfExtents);
}

int ZCollisionWintel::CollectCollisionRoomsInBox(ZROOM** out, ZROOM** outEnd, const ZMat3& rotation,
                                                 const ZVec3& centre, const ZVec3& halfExtents) {
  return CollectRoomsInBox(out, outEnd, m_pRoomCollisionTree.get(), rotation, centre, halfExtents);
}

int ZCollisionWintel::FindRooms(ZROOM** out, ZROOM** outEnd, const ZMat3& rotation, const ZVec3& centre,
                                const ZVec3& halfExtents, bool keepBackdrops) {
  const ZOctreeCompiled* tree = m_pRoomMembershipTree.get();
  if (!tree || out >= outEnd) return 0;
  int count = CollectRoomsAtPoint(out, outEnd, tree, centre);
  if (count == 0) count = CollectRoomsInBox(out, outEnd, tree, rotation, centre, halfExtents);
  if (count > 1) {
    // Of two nested rooms the enclosing one goes: walk the deeper one up to the other's depth.
    std::vector<int> depth(count);
    for (int i = 0; i < count; ++i) depth[i] = out[i]->GetDepth();
    for (int i = 0; i < count; ++i) {
      for (int j = 0; j < count; ++j) {
        if (i == j || !out[i] || !out[j] || depth[i] <= depth[j]) continue;
        const ZBaseGeom* up = out[i]->GetBaseGeom();
        for (int d = depth[i]; d > depth[j] && up; --d) up = up->GetParent();
        if (up == out[j]->GetBaseGeom()) out[j] = nullptr;
      }
    }
  }
  int kept = 0;
  for (int i = 0; i < count; ++i) {
    if (!out[i]) continue;
    if (!keepBackdrops && out[i]->IsKindOf<ZBackdrop>()) continue;
    out[kept++] = out[i];
  }
  return kept;
}

int ZCollisionWintel::FindRoomsAtPoint(const ZVec3& point, ZROOM** out, int capacity) {
  if (capacity <= 0) return 0;
  ZMat3 identity;
  ZMat3::SetIdentity(identity);
  const int found = FindRooms(out, out + capacity, identity, point, {0.0f, 0.0f, 0.0f}, false);
  if (found > 0) return found;
  // Outside every room volume a point stands in the scene root's own space: when the root is a
  // room, it is the room there (a camera's portal walk starts in it, a dynamic geom's room list
  // holds it), so a level whose volumes cover only some of it is still seen everywhere else.
  ZTreeGroup* root = SceneRootTreeGroup();
  if (!root || !root->IsKindOf<ZROOM>()) return 0;
  out[0] = static_cast<ZROOM*>(static_cast<ZGEOM*>(root));
  return 1;
}

}  // namespace vq
