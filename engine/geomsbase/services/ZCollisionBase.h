// What the scene graph asks of the collision world: segment tests against one record's
// collision mesh or the whole scene, the geoms in a box, the rooms at a point, and the one
// gathering query (the triangles of a box, then rays and box tests against them). The
// collision subsystem implements it and installs itself with SetCollisionWorld while a scene
// exists; without one every test misses, every query of collision data finds nothing and no
// gathering query can be had (the record queries of the light lists read the scene graph).
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/geomsbase/buffers/ZSceneRefs.h"
#include "engine/geomsbase/services/ZCharacterContacts.h"
#include "engine/geomsbase/services/ZCollisionHit.h"
#include "engine/geomsbase/services/ZCollisionQuery.h"
#include "engine/zstdlib/math/ZMat.h"
#include "engine/zstdlib/math/ZVec.h"

namespace vq {

class ZBaseGeom;
class ZGROUP;
class ZROOM;
struct ZLineTest;

// What a mover (ZCollisionQuery::MoveBox) learnt of the ground it ended on and the triangles it
// touched. The mover keeps one and reads it after each move; each move rewrites it (all but
// owner).
struct ZCollisionObject {
  const ZBaseGeom* owner = nullptr;  // the mover's own record
  bool groundContact = false;        // the move ended standing on a floor
  std::uint32_t groundMaterial = 0;  // the floor's surface id, 0 = none
  ZBaseGeom* groundRecord = nullptr;  // the floor's record, null for none
  ZCharacterContacts contacts;        // the sweep's contact list (ZCharacterSweep.h)
  ZVec3 groundNormal{0.0f, 1.0f, 0.0f};
};

// Hit bits of ZCollisionQuery::MoveBox.
enum : std::uint32_t {
  kMoveHitWall = 0x1,     // the move was cut short sideways (a wall or the obstacle box)
  kMoveHitGround = 0x2,   // it stood on a floor
  kMoveHitCeiling = 0x4,  // the move was cut short going up
  kMoveHitStuck = 0x8,    // it started inside a solid it could not be pushed out of
};

class ZCollisionBase {
 public:
  virtual ~ZCollisionBase() = default;

  // The segment start..start + delta against the record's collision mesh; true, with `hit`
  // updated, for a hit nearer than hit.fraction.
  virtual bool LineTestRecord(ZBaseGeom* /*record*/, const ZVec3& /*start*/, const ZVec3& /*delta*/,
                              std::uint8_t /*flags*/, std::uint32_t /*mask*/, ZCollisionHit& /*hit*/) {
    return false;
  }
  // The segment against the whole scene.
  virtual bool LineTest(std::uint32_t /*first*/, const ZVec3& /*start*/, const ZVec3& /*delta*/,
                        std::uint8_t /*flags*/, int /*mode*/, std::uint32_t /*flag*/, std::uint32_t /*last*/,
                        ZCollisionHit& /*hit*/) {
    return false;
  }
  // Up to `capacity` references of the geoms whose collision touches the oriented box
  // (world rotation and centre, half size); the count written.
  virtual int CollectGeomsInBox(ZGEOMREF* /*out*/, int /*capacity*/, std::uint32_t /*first*/,
                                const ZMat3& /*rotation*/, const ZVec3& /*centre*/, const ZVec3& /*halfSize*/,
                                std::uint32_t /*mask*/, std::uint32_t /*last*/) {
    return 0;
  }
  // Up to `capacity` references of the collision objects of node type `selector` in the
  // oriented box (world rotation and centre, half size): static geoms of the rooms the box
  // touches when `searchRooms`, dynamic geoms when `searchDynamic`, records sharing a bit with
  // `filter`, with `exact` only those whose bounds overlap the box; the count written. By
  // default the scene layer's CollectGeomsInBox answers.
  virtual int FindObjectsInBox(ZGEOMREF* out, int capacity, int selector, const ZMat3& rotation,
                               const ZVec3& centre, const ZVec3& halfSize, std::uint32_t filter,
                               bool /*searchRooms*/, bool searchDynamic, bool /*exact*/) {
    return CollectGeomsInBox(out, capacity, std::uint32_t(selector), rotation, centre, halfSize, filter,
                             searchDynamic ? 1u : 0u);
  }
  // True when the oriented box (world position and rotation, half extents) overlaps the
  // record's collision whose flags match `filter`.
  virtual bool TestObjectBox(ZBaseGeom* /*record*/, std::uint32_t /*filter*/, const ZVec3& /*position*/,
                             const ZMat3& /*rotation*/, const ZVec3& /*halfExtents*/) {
    return false;
  }
  // Up to `capacity` rooms whose cells hold the world point; the count written.
  virtual int FindRoomsAtPoint(const ZVec3& /*point*/, ZROOM** /*out*/, int /*capacity*/) { return 0; }
  // Up to `capacity` records standing in any of the rooms (a room may be the scene root)
  // whose bounds touch the oriented box (world rotation and centre, half size in the box's
  // own axes); the count written. Light lists use it to find what a light touches. A room's
  // records are those below it but not below a room inside it, and its dynamic records; a
  // record touches the box when its bounding sphere does. The scene graph answers it, so every
  // world (the absent one too) answers the same.
  virtual int QueryBoxRecords(ZBaseGeom** out, int capacity, ZGROUP* const* rooms, int roomCount,
                              const ZMat3& rotation, const ZVec3& centre, const ZVec3& halfSize);
  // The same for the records of one room.
  virtual int QueryRoomRecords(ZBaseGeom** out, int capacity, ZGROUP* room, const ZMat3& rotation,
                               const ZVec3& centre, const ZVec3& halfSize);

  // The world's one gathering query, its triangles held in a buffer of `bufferBytes`; taking
  // it while it is out is a programming error. Null when the world has none to give.
  virtual ZCollisionQuery* BeginQuery(std::size_t /*bufferBytes*/) { return nullptr; }
  // Whether the gathering query is out.
  virtual bool IsQueryActive() const { return false; }
  // Gives the query back.
  virtual void EndQuery(ZCollisionQuery* /*query*/) {}
  // The world's one gathering query lent out over the caller's buffer (null and 0 for a query
  // used only for its obstacle box); the query must be idle. Null when the world has none.
  virtual ZCollisionQuery* BeginQuery(std::uint8_t* /*buffer*/, std::int32_t /*size*/) { return nullptr; }

  // Copies the triangles of the node type's geoms inside the oriented box (world rotation,
  // centre, half extents) into `buffer` as gathered blocks (ZGatheredTriangles.h), from the
  // rooms and the dynamic geoms as asked, of prims whose collision flags share a bit with
  // `flags`; `blocks` gets the count. True when at least gathered::kMaxBlockSize bytes were
  // still free at the end.
  virtual bool GatherTriangles(std::int32_t& blocks, std::uint8_t* /*buffer*/, std::int32_t size,
                               const ZMat3& /*rotation*/, const ZVec3& /*centre*/, const ZVec3& /*halfExtents*/,
                               std::uint32_t /*flags*/, bool /*searchRooms*/, bool /*searchDynamic*/,
                               int /*nodeType*/) {
    blocks = 0;
    return size >= std::int32_t(gathered::kMaxBlockSize);
  }
  // GatherTriangles (rooms and dynamic geoms) for a caller that only casts segments from
  // `start` along each of `deltas` (world, `count` of them): a mesh gives only the parts its
  // octree finds along a segment, so every triangle a segment can hit inside the box is
  // gathered, and fewer others. A world that cannot tell the parts apart gathers the box.
  virtual bool GatherTrianglesAlong(std::int32_t& blocks, std::uint8_t* buffer, std::int32_t size,
                                    const ZMat3& rotation, const ZVec3& centre, const ZVec3& halfExtents,
                                    std::uint32_t flags, const ZVec3& /*start*/, const ZVec3* /*deltas*/,
                                    int /*count*/, int nodeType) {
    return GatherTriangles(blocks, buffer, size, rotation, centre, halfExtents, flags, true, true, nodeType);
  }
  // GatherTrianglesAlong and ZCollisionQuery::RayCastFan along the same segments in one, for a
  // caller that wants only the segments' answers: each segment's hit as the gathered blocks
  // would give it, bit for bit (the same triangles, the same buffer room of `size` bytes, the
  // same order), without writing the blocks. Start and deltas world space; the box as for
  // GatherTriangles. Fills hits[i] for each segment i hit and sets bit i of `hitBits`. False,
  // touching nothing, when the world does not offer it: the caller then gathers and casts.
  virtual bool CastFanAlong(std::uint32_t& /*hitBits*/, ZCollisionHit* /*hits*/, std::int32_t /*size*/,
                            const ZMat3& /*rotation*/, const ZVec3& /*centre*/, const ZVec3& /*halfExtents*/,
                            std::uint32_t /*flags*/, const ZVec3& /*start*/, const ZVec3* /*deltas*/,
                            int /*count*/, bool /*twoSided*/, int /*nodeType*/) {
    return false;
  }
  // The surface id of a prim's collision material: 1 for none (and by default).
  virtual std::int32_t GetSurfaceId(std::uint32_t /*prim*/) { return 1; }
};

// Installs (null removes) the collision world; returns the previous one.
ZCollisionBase* SetCollisionWorld(ZCollisionBase* world);
// The installed world, or a shared one that misses every test.
ZCollisionBase& GetCollisionWorld();

// A scene segment test's answer from the collision world's hit: the geom hit (0 for level
// geometry whose record has no geom), the fraction, point and triangle, and the world's words.
void SetLineTestFromHit(ZLineTest& test, const ZCollisionHit& hit);

}  // namespace vq
