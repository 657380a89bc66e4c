// ZBoxCollisionWorld: a collision world made of oriented solid boxes, each standing for a scene
// record (or for level geometry without one), until the physics subsystem brings meshes. It
// answers the scene's segment tests (the whole world, or one record's boxes), box tests against
// a record's boxes, the geoms whose boxes touch a box, and lends its one gathering query
// (ZBoxCollisionQuery: rays, box tests, push-outs and swept moves of a mover's box); the record
// queries of the light lists are ZCollisionBase's, read from the scene graph.
//
// Rooms at a point: a room's cell is its record's box (in the room's frame) less the cells of
// the rooms below it, so a point is in the innermost rooms whose boxes hold it. An empty box
// (radius 0) holds nothing.
//
// A box is solid: a segment hits the first face it enters. Like the one-sided triangles of a
// mesh, a box shows no face to a segment that starts inside it. The hit reports the face as a
// triangle whose front (ZLineTest::GetTriangleNormal) points out of the box (its corners in the
// record's space, as a mesh keeps them; in world space for a box without record), the material
// of the box as the world's own word (ZCollisionHit::detail; 0 = none) and the box's record.
//
// Which boxes a scene test sees: a box without record always; a record's box while the record
// has a category bit (kGeomCategoryBits), is neither disabled nor being deleted, and carries
// none of the test's filter bits above the category byte (0x200000 leaves excluded records
// out). The test's first and last words and its mode are not told apart: there is one layer.
//
// Broad phase: a bounding-volume tree over the boxes' world-axis extents, rebuilt on the next
// test after boxes were added or removed, and refitted after SyncRecords moved them. Boxes of
// records keep the transform they had when added or last synced.
//
// Installing: the constructor leaves the installed world alone; Install makes this one the
// scene's and the destructor puts the previous one back.
#pragma once

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "engine/collision/ZBoxCollisionQuery.h"
#include "engine/collision/ZSolidBox.h"
#include "engine/geomsbase/services/ZCollisionBase.h"

namespace vq {

class ZBoxCollisionWorld final : public ZCollisionBase {
 public:
  struct Box {
    ZMat3 rotation;  // world rotation (rows forward, up, right)
    ZVec3 centre;    // world
    ZVec3 half;      // half extents along the box's own x, y, z
    ZBaseGeom* record = nullptr;
    std::uint32_t material = 0;
  };

  ZBoxCollisionWorld() : m_Query(*this) {}
  ~ZBoxCollisionWorld() override;
  ZBoxCollisionWorld(const ZBoxCollisionWorld&) = delete;
  ZBoxCollisionWorld& operator=(const ZBoxCollisionWorld&) = delete;

  // Makes this the scene's collision world until destroyed (or Uninstall).
  void Install();
  void Uninstall();

  // A box; its index. Half extents are taken as their magnitudes.
  int AddBox(const ZMat3& rotation, const ZVec3& centre, const ZVec3& half, ZBaseGeom* record,
             std::uint32_t material);
  // The record's own bounds (centre and half size in its space) placed at its world
  // transform; its index.
  int AddRecord(ZBaseGeom* record, std::uint32_t material);
  // Every record of the subtree that has a category bit and a box of some size (groups
  // excepted: their children stand for them); the count added.
  int AddSubtree(ZBaseGeom* root, std::uint32_t material);
  // Whether the record would stand in the world: not a group, a category bit, a box of some
  // size, not being deleted.
  static bool TakesRecord(const ZBaseGeom* record);
  // The record, when the world takes it and does not hold it yet; true when it was added.
  bool AdmitRecord(ZBaseGeom* record, std::uint32_t material);
  bool HoldsRecord(const ZBaseGeom* record) const { return m_ByRecord.count(record) != 0; }
  // The record's boxes leave the world (indices of later boxes move down).
  void RemoveRecord(const ZBaseGeom* record);
  void Clear();
  // Every record's box follows its record's current world transform and bounds.
  void SyncRecords();
  // The same for one record's boxes (nothing when it has none); the tree is refitted on the
  // next test.
  void SyncRecord(const ZBaseGeom* record);

  int GetBoxCount() const { return int(m_Boxes.size()); }
  const Box& GetBox(int index) const { return m_Boxes[std::size_t(index)]; }

  // The segment start..start + delta against one box: true for a hit below `limit` (a
  // fraction), with the entry fraction and the entered face (axis 0 x, 1 y, 2 z; sign +1/-1).
  static bool SegmentHitsBox(const Box& box, const ZVec3& start, const ZVec3& delta, float limit, float& fraction,
                             int& axis, int& sign);
  // Whether a scene test with filter `flag` sees the box.
  static bool IsTestable(const Box& box, std::uint32_t flag);
  // Fills `hit` for the segment entering the box's face (axis, sign) at `fraction`.
  static void FillHit(ZCollisionHit& hit, const Box& box, const ZVec3& start, const ZVec3& delta, float fraction,
                      int axis, int sign);
  static ZSolidBox SolidOf(const Box& box) {
    return ZSolidBox::Make(box.rotation, box.centre, box.half, box.record, box.material);
  }

  // Appends the testable boxes whose world extent meets [lo, hi].
  void GatherSolids(const ZVec3& lo, const ZVec3& hi, std::vector<ZSolidBox>& out);

  // --- ZCollisionBase
  bool LineTestRecord(ZBaseGeom* record, const ZVec3& start, const ZVec3& delta, std::uint8_t flags,
                      std::uint32_t mask, ZCollisionHit& hit) override;
  bool LineTest(std::uint32_t first, const ZVec3& start, const ZVec3& delta, std::uint8_t flags, int mode,
                std::uint32_t flag, std::uint32_t last, ZCollisionHit& hit) override;
  bool TestObjectBox(ZBaseGeom* record, std::uint32_t filter, const ZVec3& position, const ZMat3& rotation,
                     const ZVec3& halfExtents) override;
  int CollectGeomsInBox(ZGEOMREF* out, int capacity, std::uint32_t first, const ZMat3& rotation, const ZVec3& centre,
                        const ZVec3& halfSize, std::uint32_t mask, std::uint32_t last) override;
  int FindRoomsAtPoint(const ZVec3& point, ZROOM** out, int capacity) override;
  // The query holds no triangles, so its buffer size only tells whether it gathers (0: none
  // gathered, only solids added to it). Taking it while it is out is a programming error.
  ZCollisionQuery* BeginQuery(std::size_t bufferBytes) override;
  bool IsQueryActive() const override { return m_bQueryActive; }
  void EndQuery(ZCollisionQuery* query) override;

 private:
  struct Node {
    ZVec3 lo, hi;
    std::int32_t left = -1;   // child nodes, -1 for a leaf
    std::int32_t right = -1;
    std::int32_t first = 0;   // leaf: first entry of m_Order
    std::int32_t count = 0;   // leaf: entries
  };
  void Rebuild();
  void Refit();
  int BuildNode(int first, int count);
  // The segment against one box: true, with `hit` filled, when it enters the box nearer than
  // hit.fraction.
  bool HitBox(ZCollisionHit& hit, const Box& box, const ZVec3& start, const ZVec3& delta) const;
  static void WorldExtent(const Box& box, ZVec3& lo, ZVec3& hi);

  std::vector<Box> m_Boxes;
  std::vector<ZVec3> m_Lo, m_Hi;      // world extents of the boxes
  std::vector<std::int32_t> m_Order;  // box indices in leaf order
  std::vector<Node> m_Nodes;
  std::unordered_map<const ZBaseGeom*, std::vector<std::int32_t>> m_ByRecord;
  ZBoxCollisionQuery m_Query;
  bool m_bQueryActive = false;
  bool m_bDirty = true;
  bool m_bRefit = false;  // boxes moved since the tree was last fitted
  bool m_bInstalled = false;
  ZCollisionBase* m_pPrevious = nullptr;
};

}  // namespace vq
