// ZCollisionWintel: the collision world of a loaded scene. It holds no triangles of its own:
// the triangles stay in the renderer's mesh prims, and the world holds the scene's spatial
// indexes over them and over the scene's rooms:
//   - the room collision tree ("rmc" payload) and the room membership tree ("rmi"), each one
//     compiled octree block whose items are byte offsets of room volume records inside the
//     same block (record layout below);
//   - the mesh octrees of the "oct" payload's mesh octree records, whose items are byte
//     offsets into the strip table;
//   - the strip table, the 8-byte strip entries that the mesh octrees index.
// It answers which rooms contain a point or touch an oriented box, which geoms of a node type
// lie in an oriented box (the static geoms of the rooms' layer octrees and the dynamic geoms
// of the scene root's quadtree), and, through the operations of the ZCollisionBase interface,
// line tests and the gathering query.
//
// Every payload is checked when it is attached: a damaged one is refused with a log line
// naming the scene, and the world then answers as if the scene had none. The payload buffers
// belong to the scene database; the world keeps pointers into them and is destroyed before
// they go (CreateCollisionWorld at the start of each scene load replaces and deletes the
// previous world; DestroyCollisionWorld at unload).
//
// Room volume record, 84 bytes, little-endian:
//   0  i32   0 = oriented volume, non-zero = axis-aligned volume
//   4  f32×9 rotation (ZMat3 rows: forward, up, right)
//   40 f32×3 volume centre (world)
//   52 f32×3 reference point of the shape test (world)
//   64 f32×3 half extents
//   76 i32   the room (a ZROOM): its geom id in a scene package (SetGeomIds)
//   80 i32   a shape geom whose render prim also bounds the volume, 0 = none (the same)
//
// Strip entry, 8 bytes, little-endian:
//   word 0 bits 0-15  vertex count of the strip run (at most kMaxRunVertices)
//   word 0 bits 16-30 first index of the run in the prim's strip index list (16-bit units)
//   word 0 bit 31     winding flip: the run's first triangle uses the opposite vertex order
//   word 1            PrimRef of the mesh prim (ZPrimData.h)
//
// "oct" payload: a 16-byte head (i32 at 0: non-zero turns the root's static trees on), the
// layer chunks of the tree groups (ZTreeGroup.h), mesh octree records up to an i32 of -1, then
// the strip table to the end. Mesh octree record: i32 record size (the stride to the next
// record, at least 32 + the block's header), 24 bytes reserved, 4 bytes not read, then the
// compiled octree block (ZOctreeCompiled.h) to the record's end. A mesh names its octree by
// the odd value 1 + the payload offset of its record's reserved space (record start + 4).
//
// While it is the current world (CreateCollisionWorld to DestroyCollisionWorld) it is also the
// triangle caches' provider (ZFastBoxColi.h): a cache's box gathers the node-type-0 triangles of
// the rooms' static geoms and of the dynamic geoms, as the gathering query does, and each group
// names its owner by geom reference.
//
// Main thread only; room and geom collection are not reentrant (they mark rooms while they
// run).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "engine/collision/ZCollisionDynamicGeoms.h"
#include "engine/collision/ZCollisionMeshes.h"
#include "engine/geomsbase/services/ZCollisionBase.h"
#include "engine/geomsbase/spatial/ZOctreeCompiled.h"
#include "engine/zstdlib/math/ZFastBoxColi.h"
#include "engine/zstdlib/math/ZMat.h"
#include "engine/zstdlib/math/ZVec.h"

namespace vq {

class ZBaseGeom;
class ZGROUP;
class ZQuadTree;
class ZROOM;
class ZTreeGroup;

// One strip entry as stored.
struct ZStripEntry {
  std::uint32_t word0 = 0;
  std::uint32_t word1 = 0;

  std::uint32_t VertexCount() const { return word0 & 0xFFFFu; }
  std::uint32_t FirstIndex() const { return (word0 >> 16) & 0x7FFFu; }
  bool Flipped() const { return (word0 & 0x80000000u) != 0; }
  std::uint32_t Prim() const { return word1; }
};

// A room volume record as read from a room tree block.
struct ZRoomVolume {
  bool axisAligned = false;
  ZMat3 rotation;
  ZVec3 centre{0.0f, 0.0f, 0.0f};
  ZVec3 shapeReference{0.0f, 0.0f, 0.0f};
  ZVec3 halfExtents{0.0f, 0.0f, 0.0f};
  std::uint32_t room = 0;   // ZGEOMREF
  std::uint32_t shape = 0;  // ZGEOMREF, 0 = none
};

class ZCollisionWintel : public ZCollisionBase, public ZBoxTriangleProvider {
 public:
  static constexpr std::uint32_t kRoomRecordSize = 84;
  static constexpr std::uint32_t kStripEntrySize = 8;
  static constexpr std::uint32_t kMaxStripEntries = 125000;
  static constexpr std::uint32_t kMaxRunVertices = 17;
  static constexpr std::uint32_t kMeshRecordHeader = 32;  // size word, reserved space, unread word
  static constexpr int kMaxCollectRooms = 256;            // rooms CollectGeoms searches
  static constexpr int kCandidateCount = 2048;            // dynamic line-test candidates

  ZCollisionWintel();
  ~ZCollisionWintel() override;
  // Reads the loaded scene's prims from now on (CreateCollisionWorld does this).
  void UseScenePrims();
  ZCollisionWintel(const ZCollisionWintel&) = delete;
  ZCollisionWintel& operator=(const ZCollisionWintel&) = delete;

  // The scene the payloads come from, named in every refusal.
  void SetSceneName(const char* name);
  // The scene's geom references by geom id (ids[id - 1]). Once given, the room and shape
  // fields of the room volume records are geom ids, as a scene package stores them; without
  // it (a world fed by hand) they are geom references.
  void SetGeomIds(const std::uint32_t* ids, std::size_t count);
  // A room or shape field of a room volume record as a geom reference (0 for none).
  std::uint32_t ResolveGeom(std::uint32_t value) const;

  // --- Payloads, in the scene database's order
  // The "rmc" / "rmi" payload (size -1 or a null pointer: none). A damaged block is refused
  // (false, logged) and leaves the tree null. The block must outlive the world.
  bool LoadRoomCollisionVolumes(const std::uint8_t* data, std::int64_t size);
  bool LoadRoomMembershipVolumes(const std::uint8_t* data, std::int64_t size);
  // Deletes both room trees.
  void ReleaseRoomVolumes();
  // The mesh octree record at `offset` of the "oct" payload (payload, payloadSize): attached
  // and remembered under its offset. The record's stride, or 0 when it is refused (logged).
  std::uint32_t AttachMeshOctree(const std::uint8_t* payload, std::uint32_t payloadSize, std::uint32_t offset);
  // The strip table (size bytes, a multiple of 8, at most kMaxStripEntries entries); false,
  // logged, when it breaks those limits: the world then has none.
  bool SetStripTable(const std::uint8_t* data, std::uint32_t size);
  // Whether the mesh octrees' items all lie inside the strip table (checked once both are
  // attached, by SetStripTable); a tree that does not is dropped.
  bool HasStripTable() const { return m_bStripTablePresent; }

  const ZOctreeCompiled* GetRoomCollisionTree() const { return m_pRoomCollisionTree.get(); }
  const ZOctreeCompiled* GetRoomMembershipTree() const { return m_pRoomMembershipTree.get(); }
  // The mesh octree a mesh prim names by its odd field value (1 + payload offset of the
  // record's reserved space); null for any other value.
  const ZOctreeCompiled* GetMeshOctree(std::uint32_t fieldValue) const;
  int GetMeshOctreeCount() const { return int(m_MeshTrees.size()); }

  // --- Strip entries
  std::uint32_t GetStripCount() const { return m_nStripCount; }
  // The table's bytes as given to SetStripTable (null without one).
  const std::uint8_t* GetStripTable() const { return m_pStripTable; }
  // Entry i (below GetStripCount()).
  ZStripEntry GetStripEntry(std::uint32_t index) const;
  // The entry a mesh octree item names by its byte offset into the strip table; false for an
  // offset that is not on an entry of the table.
  bool GetStripEntryAt(std::uint32_t byteOffset, ZStripEntry& out) const;
  // out word 0 = entry word 0 | bits, out word 1 = entry word 1.
  static ZStripEntry MakeStripEntry(const ZStripEntry& entry, std::uint32_t bits);
  static std::uint32_t GetEntryPrim(const ZStripEntry& entry) { return entry.word1; }
  // The collision flag word of the entry's prim; 0 when the prim is unknown.
  std::uint32_t GetEntryCollisionFlags(const ZStripEntry& entry);

  // --- Rooms. Out arrays run from `out` to `outEnd` (one past the last slot); a full array
  // drops further rooms. Boxes: world rotation, centre and half extents (each at least 0).
  int CollectRoomsInBox(ZROOM** out, ZROOM** outEnd, const ZOctreeCompiled* tree, const ZMat3& rotation,
                        const ZVec3& centre, const ZVec3& halfExtents);
  int CollectRoomsAtPoint(ZROOM** out, ZROOM** outEnd, const ZOctreeCompiled* tree, const ZVec3& point);
  // The same on the membership / collision tree; 0 when the tree is absent.
  int CollectMembershipRoomsInBox(ZROOM** out, ZROOM** outEnd, const ZMat3& rotation, const ZVec3& centre,
                                  const ZVec3& halfExtents);
  int CollectCollisionRoomsInBox(ZROOM** out, ZROOM** outEnd, const ZMat3& rotation, const ZVec3& centre,
                                 const ZVec3& halfExtents);
  // The rooms containing the box centre (else those touching the box), the enclosing one of
  // nested rooms dropped, backdrops dropped unless `keepBackdrops`. 0 without a membership
  // tree.
  int FindRooms(ZROOM** out, ZROOM** outEnd, const ZMat3& rotation, const ZVec3& centre, const ZVec3& halfExtents,
                bool keepBackdrops);

  // --- Dynamic geoms: the scene's records with a collision shape that no static tree holds,
  // in the world's quadtree (ZCollisionDynamicGeoms.h: built when the scene has started,
  // following the records as the scene hooks tell of them). Until they are built, the
  // dynamic queries ask the scene root's own quadtree of dynamic records.
  ZCollisionDynamicGeoms& GetDynamicGeoms() { return m_Dynamic; }
  const ZQuadTree* GetDynamicTree() const;

  // --- Geoms of a node type (0 to 4) in an oriented box, each at most once. Static geoms of
  // the rooms the box touches (through the room collision tree; none without it) when
  // `searchRooms`, then the dynamic geoms (GetDynamicTree) when `searchDynamic`. A record
  // passes the filter when its flags share a bit with `filter` and it is neither hidden nor
  // disabled; with `exact` only geoms whose oriented bounds overlap the box stay (in no
  // particular order).
  int CollectGeoms(ZBaseGeom** out, ZBaseGeom** outEnd, int nodeType, const ZMat3& rotation, const ZVec3& centre,
                   const ZVec3& halfExtents, std::uint32_t filter, bool searchRooms, bool searchDynamic, bool exact);
  // The same for one tree group; the box in the group's frame.
  int CollectGeomsInGroup(ZBaseGeom** out, ZBaseGeom** outEnd, ZTreeGroup* group, int nodeType,
                          const ZMat3& rotation, const ZVec3& centre, const ZVec3& halfExtents, std::uint32_t filter,
                          bool searchGroup, bool searchDynamic, bool exact);
  int CollectDynamicGeoms(ZBaseGeom** out, ZBaseGeom** outEnd, int nodeType, const ZMat3& rotation,
                          const ZVec3& centre, const ZVec3& halfExtents, std::uint32_t filter, bool exact);
  // Only dynamic geoms standing in one of the rooms.
  int CollectDynamicGeomsInRooms(ZBaseGeom** out, ZBaseGeom** outEnd, int nodeType, ZROOM* const* rooms,
                                 int roomCount, const ZMat3& rotation, const ZVec3& centre, const ZVec3& halfExtents,
                                 std::uint32_t filter, bool exact);

  // --- ZCollisionBase: the rooms at a point for the scene layer: FindRooms at the point, else
  // (no volume holds it) the scene root when it is a room.
  int FindRoomsAtPoint(const ZVec3& point, ZROOM** out, int capacity) override;
  // The scene layer's geoms in a box: CollectGeoms with the first word as the node type, the
  // mask as the filter, the rooms searched, the last word saying whether the dynamic geoms are
  // too, and only geoms whose bounds overlap the box; the references of the records found.
  int CollectGeomsInBox(ZGEOMREF* out, int capacity, std::uint32_t first, const ZMat3& rotation,
                        const ZVec3& centre, const ZVec3& halfSize, std::uint32_t mask, std::uint32_t last) override;
  // CollectGeoms with the selector as the node type; the references of the records found.
  int FindObjectsInBox(ZGEOMREF* out, int capacity, int selector, const ZMat3& rotation, const ZVec3& centre,
                       const ZVec3& halfSize, std::uint32_t filter, bool searchRooms, bool searchDynamic,
                       bool exact) override;
  // The box, taken into the record's frame, against the record's prim chain (BoxTouchesPrims
  // with the filter's low byte).
  bool TestObjectBox(ZBaseGeom* record, std::uint32_t filter, const ZVec3& position, const ZMat3& rotation,
                     const ZVec3& halfExtents) override;

  // Reads room volume record at `offset` of a room tree block; false when it does not lie
  // inside the block (attach checks every item, so a query never sees one).
  static bool ReadRoomVolume(const std::uint8_t* block, std::uint32_t size, std::uint32_t offset,
                             ZRoomVolume& out);

  // --- Mesh prims (borrowed; null: no mesh is read, so line tests and gathering find nothing).
  // A world made by CreateCollisionWorld reads the loaded scene's prims (ZScenePrimCollision)
  // until it is given others.
  void SetPrims(ZCollisionPrims* prims) { m_Meshes.SetPrims(prims); }
  ZCollisionMeshes& GetMeshes() { return m_Meshes; }

  // --- Line tests (ZCollisionWintelLineTests.cpp). Segments are start + t × delta, the hit
  // taken only nearer than hit.fraction; records hidden or disabled never collide, others
  // must share a bit with `filter`. The whole scene: the rooms' static geoms of the node type
  // along the segment (through the room collision tree) and the dynamic geoms of the root's
  // quadtree; the hit point in world space, its surface id set.
  bool LineTest(ZCollisionHit& hit, int nodeType, const ZVec3& start, const ZVec3& delta, bool twoSided,
                std::uint32_t filter, bool searchRooms, bool searchDynamic);
  // The same operation under its second name: every argument passed on to LineTest unchanged.
  bool LineTestAlias(ZCollisionHit& hit, int nodeType, const ZVec3& start, const ZVec3& delta, bool twoSided,
                     std::uint32_t filter, bool searchRooms, bool searchDynamic) {
    return LineTest(hit, nodeType, start, delta, twoSided, filter, searchRooms, searchDynamic);
  }
  // The static geoms of one group, the segment in the group's frame.
  bool LineTestInGroup(ZCollisionHit& hit, ZTreeGroup* group, int nodeType, const ZVec3& start, const ZVec3& delta,
                       bool twoSided, std::uint32_t filter);
  // One record (a group: its subtree), the segment in world space.
  bool LineTestGeom(ZCollisionHit& hit, ZBaseGeom* record, int nodeType, const ZVec3& start, const ZVec3& delta,
                    std::uint32_t filter, bool twoSided);
  // The dynamic geoms (GetDynamicTree; at most kCandidateCount along the segment); nothing
  // when the root is disabled.
  bool LineTestDynamic(ZCollisionHit& hit, ZTreeGroup* root, int nodeType, const ZVec3& start, const ZVec3& delta,
                       bool twoSided, std::uint32_t filter);
  // ZCollisionBase: the scene layer's segment test, LineTest with the first word as the node
  // type, the flag byte as two-sided, the mode as the filter, the flag saying whether the rooms
  // are searched and the last word whether the dynamic geoms are.
  bool LineTest(std::uint32_t first, const ZVec3& start, const ZVec3& delta, std::uint8_t flags, int mode,
                std::uint32_t flag, std::uint32_t last, ZCollisionHit& hit) override;
  // ZCollisionBase: one record's collision mesh (or parts), and the whole scene.
  bool LineTestRecord(ZBaseGeom* record, const ZVec3& start, const ZVec3& delta, std::uint8_t twoSided,
                      std::uint32_t filter, ZCollisionHit& hit) override;

  // --- The gathering query (ZCollisionWintelQuery.cpp).
  ZCollisionQuery* BeginQuery(std::uint8_t* buffer, std::int32_t size) override;
  // The same over a buffer of the world's own of that many bytes.
  ZCollisionQuery* BeginQuery(std::size_t bufferBytes) override;
  bool IsQueryActive() const override { return m_Query.IsBusy(); }
  void EndQuery(ZCollisionQuery* query) override;
  bool GatherTriangles(std::int32_t& blocks, std::uint8_t* buffer, std::int32_t size, const ZMat3& rotation,
                       const ZVec3& centre, const ZVec3& halfExtents, std::uint32_t flags, bool searchRooms,
                       bool searchDynamic, int nodeType) override;
  bool GatherTrianglesAlong(std::int32_t& blocks, std::uint8_t* buffer, std::int32_t size, const ZMat3& rotation,
                            const ZVec3& centre, const ZVec3& halfExtents, std::uint32_t flags, const ZVec3& start,
                            const ZVec3* deltas, int count, int nodeType) override;
  bool CastFanAlong(std::uint32_t& hitBits, ZCollisionHit* hits, std::int32_t size, const ZMat3& rotation,
                    const ZVec3& centre, const ZVec3& halfExtents, std::uint32_t flags, const ZVec3& start,
                    const ZVec3* deltas, int count, bool twoSided, int nodeType) override;
  std::int32_t GetSurfaceId(std::uint32_t prim) override { return m_Meshes.GetSurfaceId(prim); }

  // --- ZBoxTriangleProvider (ZCollisionWintelQuery.cpp). The gathered blocks of the box
  // (GatherTriangles: rooms and dynamic geoms, node type 0, prims sharing a bit with
  // `queryFlags`) rewritten as groups of six header words: the count word, 0, the strip entry's
  // two words, the owner's geom reference, 0; then the vertices in the box's frame. The number
  // of groups; a buffer too small for a block holds none.
  std::uint32_t CollectTrianglesInBox(std::uint32_t* buffer, std::uint32_t bufferSize, const ZMat3& rotation,
                                      const ZVec3& centre, const ZVec3& halfExtents,
                                      std::uint32_t queryFlags) override;
  // The owner's record by reference: whether it is a standard object (ZSTDOBJ) and whether its
  // event-list header flag bit 1 is set; a reference that names no record is neither.
  Owner DescribeOwner(std::uint32_t ownerWord) override;

 private:
  // The scene root when it is a tree group, else null; a record's node type (0 without geom).
  static ZTreeGroup* SceneRootTreeGroup();
  static int NodeTypeOf(const ZBaseGeom* record);
  struct MeshTree {
    std::uint32_t offset;  // payload offset of the record's reserved space
    std::unique_ptr<ZOctreeCompiled> tree;
  };
  bool LoadRoomTree(std::unique_ptr<ZOctreeCompiled>& tree, const std::uint8_t* data, std::int64_t size,
                    const char* kind);
  // The volume tests; a record naming a shape geom that resolves also needs the box to touch,
  // or the point to lie inside, the volume of the shape's render prim.
  bool RoomPassesBox(const ZRoomVolume& v, const ZMat3& rotation, const ZVec3& centre, const ZVec3& halfExtents,
                     const ZVec3& worldHalf);
  bool RoomHoldsPoint(const ZRoomVolume& v, const ZVec3& point);
  // The shape geom's record, when the volume names one that resolves.
  ZBaseGeom* ShapeOf(const ZRoomVolume& v) const;
  void OfferDynamic(ZBaseGeom* record, ZBaseGeom** out, ZBaseGeom** outEnd, int& count, int nodeType,
                    std::uint32_t filter);
  int QueryDynamic(ZBaseGeom** out, ZBaseGeom** outEnd, int count, int nodeType, const ZROOM* room,
                   const ZMat3& rotation, const ZVec3& centre, const ZVec3& halfExtents, std::uint32_t filter);
  static int KeepOverlapping(ZBaseGeom** out, int count, const ZMat3& rotation, const ZVec3& centre,
                             const ZVec3& halfExtents);

  std::string m_SceneName;
  std::vector<std::uint32_t> m_GeomIds;  // by geom id - 1; empty: fields are references
  bool m_bGeomIds = false;
  const std::uint8_t* m_pStripTable = nullptr;
  std::uint32_t m_nStripCount = 0;
  bool m_bStripTablePresent = false;
  std::unique_ptr<ZOctreeCompiled> m_pRoomCollisionTree;   // "rmc"
  std::unique_ptr<ZOctreeCompiled> m_pRoomMembershipTree;  // "rmi"
  std::vector<MeshTree> m_MeshTrees;                       // by ascending offset
  std::unordered_set<ZBaseGeom*> m_Seen;                   // dynamic records offered by the running query
  ZCollisionDynamicGeoms m_Dynamic;
  ZCollisionMeshes m_Meshes{*this};
  ZCollisionQuery m_Query{*this};
  std::vector<std::uint8_t> m_QueryBuffer;                  // BeginQuery(size) lends this one
  std::vector<ZBaseGeom*> m_Candidates;                     // of the dynamic line test
  std::vector<ZBaseGeom*> m_Gathered;                       // geoms of the running gather
  std::unique_ptr<ZCollisionPrims> m_pScenePrims;           // CreateCollisionWorld's, else null
};

// Makes a fresh, empty world current and installs it as the scene's collision world
// (SetCollisionWorld) and as the triangle caches' provider (SetBoxTriangleProvider), deleting
// the one it replaces; `shared` must be false.
ZCollisionWintel* CreateCollisionWorld(bool shared);
// Deletes the current world (at scene unload, before its payloads go); where it is still the
// installed collision world or triangle provider, what was installed before it is put back.
void DestroyCollisionWorld();
// The current world, or null.
ZCollisionWintel* GetCurrentCollisionWorld();

}  // namespace vq
