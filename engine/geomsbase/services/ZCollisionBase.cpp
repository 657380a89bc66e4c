/*
 * Holds the pointer to the installed collision world and answers the record queries straight from
 * the scene graph, so they work with no world installed. A box query walks each room in turn,
 * passes every record it meets to one shared collector, and that collector filters by flags,
 * bounding sphere and duplicates before writing to the caller's array. A last helper copies a
 * collision hit into the scene's line test form.
 */
#include "engine/geomsbase/services/ZCollisionBase.h"

#include <algorithm>
#include <cmath>

#include "engine/geomsbase/classes/ZSceneGeomClasses.h"
#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/geomsbase/groups/ZROOM.h"
#include "engine/zstdlib/math/ZLineTest.h"

namespace vq {

static ZCollisionBase s_NoCollision;
static ZCollisionBase* s_pCollision = nullptr;

// The pointer is only stored, never deleted, so the caller keeps ownership and must install
// another world or null before destroying this one.
ZCollisionBase* SetCollisionWorld(ZCollisionBase* world) {
  ZCollisionBase* previous = s_pCollision;
  s_pCollision = world;
  return previous;
}

ZCollisionBase& GetCollisionWorld() { return s_pCollision ? *s_pCollision : s_NoCollision; }

namespace collision_base {

// Whether the record's bounding sphere touches the oriented box.
bool SphereTouchesBox(const ZBaseGeom* record, const ZMat3& rotation, const ZVec3& centre, const ZVec3& halfSize) {
  ZVec3 sphere = record->m_vCenter;
  record->LocalToWorldPoint(sphere);
  ZVec3 offset, local;
  ZVec3::Sub(offset, sphere, centre);
  ZMat3::InvRotateVec(local, offset, rotation);
  // Distance from the sphere's centre to the box along each axis, 0 when within its extent. With
  // half size 2 and local x -5, dx is 3, so a radius of 3 still touches if dy and dz are 0.
  const float dx = std::max(std::fabs(local.x) - halfSize.x, 0.0f);
  const float dy = std::max(std::fabs(local.y) - halfSize.y, 0.0f);
  const float dz = std::max(std::fabs(local.z) - halfSize.z, 0.0f);
  return dx * dx + dy * dy + dz * dz <= record->m_fRadius * record->m_fRadius;
}

struct Found {
  ZBaseGeom** out;
  int capacity;
  int count = 0;
  void Take(ZBaseGeom* record, const ZMat3& rotation, const ZVec3& centre, const ZVec3& halfSize) {
    if (count >= capacity || !record || (record->m_Flags & kGeomLeftOut)) return;
    if (!SphereTouchesBox(record, rotation, centre, halfSize)) return;
    // A record reached twice, say through a room listed twice, is written once.
    if (std::find(out, out + count, record) == out + count) out[count++] = record;
  }
};

void TakeRoomRecords(Found& found, ZGROUP* room, const ZMat3& rotation, const ZVec3& centre, const ZVec3& halfSize) {
  if (!room) return;
  ZBaseGeom* r = room->GetBaseGeom();
  // Steps off the room itself first, so the room is not offered as one of its own records.
  room->NextDescendant(r);
  while (r) {
    found.Take(r, rotation, centre, halfSize);
    // A room inside keeps its own records.
    if (r->IsKindOf(&geomclass::ZROOM)) room->NextSkippingChildren(r);
    else room->NextDescendant(r);
  }
  // Also guards the cast below: a plain group, such as a scene root, has no dynamic list to
  // collect.
  if (!room->IsKindOf(&geomclass::ZROOM)) return;
  constexpr int kMaxDynamic = 4096;
  ZBaseGeom* dynamic[kMaxDynamic];
  ZBaseGeom** end = static_cast<ZROOM*>(room)->CollectDynamicRecords(dynamic, dynamic + kMaxDynamic);
  for (ZBaseGeom** p = dynamic; p != end; ++p) found.Take(*p, rotation, centre, halfSize);
}

}  // namespace collision_base

int ZCollisionBase::QueryBoxRecords(ZBaseGeom** out, int capacity, ZGROUP* const* rooms, int roomCount,
                                    const ZMat3& rotation, const ZVec3& centre, const ZVec3& halfSize) {
  collision_base::Found found{out, capacity};
  for (int i = 0; i < roomCount; ++i) collision_base::TakeRoomRecords(found, rooms[i], rotation, centre, halfSize);
  return found.count;
}

int ZCollisionBase::QueryRoomRecords(ZBaseGeom** out, int capacity, ZGROUP* room, const ZMat3& rotation,
                                     const ZVec3& centre, const ZVec3& halfSize) {
  return QueryBoxRecords(out, capacity, &room, 1, rotation, centre, halfSize);
}

void SetLineTestFromHit(ZLineTest& test, const ZCollisionHit& hit) {
  // Level geometry may belong to a record without geom, which has no geom reference.
  test.hitGeom = hit.record && hit.record->GetGeom() ? hit.record->GetRef() : 0;
  test.fraction = hit.fraction;
  test.hitPoint = hit.point;
  for (int i = 0; i < 3; ++i) test.corners[i] = hit.corners[i];
  test.result[0] = std::uint32_t(hit.surface);
  test.result[1] = hit.prim;
  test.result[2] = hit.bone;
  test.result[3] = hit.entryWord0;
  // An index of -1 is stored as 0xFFFFFFFF.
  test.result[4] = std::uint32_t(hit.triangleIndex);
}

}  // namespace vq
