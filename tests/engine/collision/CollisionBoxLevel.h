// Level geometry for the tests and benchmarks of the collision world's users: solid boxes standing as the
// geoms of one room that holds the whole level. The level is what a loaded scene gives the world:
// a room collision tree naming the room, the room's layer octree naming the boxes, one mesh per
// box (a list prim whose triangle-access sub-prim holds the box's 12 triangles, facing out, with
// a material that gives the box's surface id) and each mesh's octree over the strip table.
//
// A dynamic record (kGeomDynamic) made solid stands among the world's dynamic geoms instead, as
// in a loaded scene: no layer octree names it, and its box follows it at each Build (from then
// on the dynamic geoms hold every record below the parent with a shape, characters among them).
//
// Usage: make the level under a group at the world origin, AddBox the solids, Build; the world
// answers as the scene's collision world until the level goes. Boxes added later join it at the
// next Build.
#pragma once

#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "engine/collision/ZCollisionPayloadWriter.h"
#include "engine/collision/ZCollisionWintel.h"
#include "engine/geomsbase/classes/ZSceneGeomClasses.h"
#include "engine/geomsbase/groups/ZROOM.h"
#include "engine/geomsbase/spatial/ZOctreeBuilder.h"
#include "tests/engine/collision/CollisionMeshFakes.h"

namespace vq::test {

class CollisionBoxLevel {
 public:
  // Category bits of the boxes' records: every query of the game's users sees them.
  static constexpr std::uint32_t kBoxFlags = 0xFFu;

  // `make` makes a geom of a class by its constant and name (the scene fixture's MakeGeomOf);
  // the level's room goes under `parent`, which stands at the world origin.
  CollisionBoxLevel(ZGROUP* parent, std::function<ZGEOM*(std::int32_t, const char*)> make)
      : m_pParent(parent), m_Make(std::move(make)) {
    room = static_cast<ZROOM*>(m_Make(geomclass::ZROOM.classConstant, "Level"));
    parent->AddChild(room->GetBaseGeom(), 0);
  }
  ~CollisionBoxLevel() {
    if (m_bInstalled) SetCollisionWorld(m_pPrevious);
  }
  CollisionBoxLevel(const CollisionBoxLevel&) = delete;
  CollisionBoxLevel& operator=(const CollisionBoxLevel&) = delete;

  // A solid box (world rotation, centre, half extents) whose triangles give `surface`; its
  // record, a standard object in the level's room. It is in the world from the next Build.
  ZBaseGeom* AddBox(const ZMat3& rotation, const ZVec3& centre, const ZVec3& half, std::int32_t surface = 1) {
    ZBaseGeom* r = m_Make(geomclass::ZSTDOBJ.classConstant, "Solid")->GetBaseGeom();
    r->SetCenter(ZVec3{0, 0, 0});
    r->SetSize(half);
    r->ChangeFlags(kBoxFlags, 0);
    room->AddChild(r, 0);
    r->SetWorldTransform(rotation, centre);
    return AddRecordBox(r, half, surface);
  }
  // A record of the scene made solid where it stands: a box of half extents `half` about its
  // origin becomes its mesh, seen by the queries its flags pass. Its world transform is taken
  // as the next Build finds it. A dynamic record is given the box as its bounds.
  ZBaseGeom* AddRecordBox(ZBaseGeom* r, const ZVec3& half, std::int32_t surface = 1) {
    if (r->GetFlags() & kGeomDynamic) {
      r->SetCenter(ZVec3{0, 0, 0});
      r->SetSize(half);
      m_bDynamic = true;
    }
    const std::uint32_t index = m_nMade++;
    const std::uint32_t list = 1000 + 2 * index, mesh = list + 1;
    const std::uint16_t material = std::uint16_t(index + 1);
    r->m_RenderPrim = list;
    prims.AddAccessMesh(mesh, BoxTriangles(half), 0xFFFFFFFFu, material);
    prims.surfaces[material] = surface;
    prims.AddList(list, {mesh}).desc.octree = 2 * index + 1;
    AddEntry(m_Table, 0, 0, false, mesh);  // a triangle-access entry: its first triangle
    m_Boxes.push_back({r, half, index});
    return r;
  }
  // Every box leaves the world at the next Build.
  void Clear() { m_Boxes.clear(); }
  // The record's box leaves the world at the next Build.
  void RemoveRecordBox(const ZBaseGeom* r) {
    for (std::size_t i = 0; i < m_Boxes.size(); ++i)
      if (m_Boxes[i].record == r) m_Boxes.erase(m_Boxes.begin() + std::ptrdiff_t(i--));
  }

  // The payloads of the boxes added, attached to the world, which becomes the scene's; false
  // when one of them is refused.
  bool Build() {
    bool attached = true;
    world.ReleaseRoomVolumes();
    for (const Box& b : m_Boxes) prims.BuildOctree(2 * b.index + 1, m_Table, 1001 + 2 * b.index);
    attached &= world.SetStripTable(m_Table.data(), std::uint32_t(m_Table.size()));
    world.SetPrims(&prims);

    // The room's layer octree of node type 0 over the boxes' world bounds (the room is at the
    // origin).
    ZOctreeBuilder layer;
    ZVec3 lo{-1.0f, -1.0f, -1.0f}, hi{1.0f, 1.0f, 1.0f};
    for (const Box& b : m_Boxes) {
      if (b.record->GetFlags() & kGeomDynamic) continue;
      ZMat3 rotation;
      ZVec3 centre;
      b.record->GetWorldTransform(rotation, centre);
      ZVec3 a{1e30f, 1e30f, 1e30f}, z{-1e30f, -1e30f, -1e30f};
      for (int k = 0; k < 8; ++k) {
        const ZVec3 corner{k & 1 ? b.half.x : -b.half.x, k & 2 ? b.half.y : -b.half.y, k & 4 ? b.half.z : -b.half.z};
        ZVec3 w;
        ZMat3::RotateVec(w, corner, rotation);
        ZVec3::Add(w, w, centre);
        ZVec3::Min(a, w);
        ZVec3::Max(z, w);
      }
      layer.Add(a, z, b.record->GetRef());
      ZVec3::Min(lo, a);
      ZVec3::Max(hi, z);
    }
    const std::vector<std::uint8_t> block = layer.Build();
    m_Layers = LayerEntries(block);
    const std::uint8_t* cursor = m_Layers.data();
    room->SetHasStaticTrees(true);
    attached &= room->ReadStaticTrees(cursor, m_Layers.data() + m_Layers.size(), "Level");

    // One axis-aligned room volume around everything.
    ZRoomVolume v;
    v.axisAligned = true;
    ZMat3::SetIdentity(v.rotation);
    ZVec3::Add(v.centre, lo, hi);
    ZVec3::Scale(v.centre, 0.5f);
    v.shapeReference = v.centre;
    ZVec3::Sub(v.halfExtents, hi, lo);
    ZVec3::Scale(v.halfExtents, 0.5f);
    ZVec3::Add(v.halfExtents, v.halfExtents, ZVec3{10.0f, 10.0f, 10.0f});
    v.room = room->GetBaseGeom()->GetRef();
    attached &= ZCollisionPayloadWriter::BuildRoomTree({v}, m_Rooms, nullptr);
    attached &= world.LoadRoomCollisionVolumes(m_Rooms.data(), std::int64_t(m_Rooms.size()));
    attached &= world.LoadRoomMembershipVolumes(m_Rooms.data(), std::int64_t(m_Rooms.size()));
    // The dynamic geoms (every record below the parent with a shape and no layer octree's),
    // once a dynamic record was made solid.
    if (m_bDynamic) world.GetDynamicGeoms().Build(m_pParent->GetBaseGeom());
    if (!m_bInstalled) m_pPrevious = SetCollisionWorld(&world);
    m_bInstalled = true;
    return attached;
  }

  // The 12 triangles of a box of half extents `h` about the origin, each facing out of it.
  static std::vector<ZVec3> BoxTriangles(const ZVec3& h) {
    std::vector<ZVec3> out;
    const ZVec3 axes[3] = {{h.x, 0, 0}, {0, h.y, 0}, {0, 0, h.z}};
    for (int a = 0; a < 3; ++a) {
      const ZVec3& u = axes[(a + 1) % 3];
      const ZVec3& v = axes[(a + 2) % 3];
      for (float sign : {1.0f, -1.0f}) {
        ZVec3 f = axes[a];
        ZVec3::Scale(f, sign);
        // u x v points along +axis; the front of a triangle (c - a) x (b - a) must point out.
        ZVec3 c[4];
        for (int k = 0; k < 4; ++k) {
          const float su = (k == 1 || k == 2) ? 1.0f : -1.0f, sv = (k >= 2) ? 1.0f : -1.0f;
          c[k] = ZVec3{f.x + su * u.x + sv * v.x, f.y + su * u.y + sv * v.y, f.z + su * u.z + sv * v.z};
        }
        // c0 (-u -v), c1 (+u -v), c2 (+u +v), c3 (-u +v): counter-clockwise about +axis.
        if (sign > 0) {
          out.insert(out.end(), {c[0], c[2], c[1], c[0], c[3], c[2]});
        } else {
          out.insert(out.end(), {c[0], c[1], c[2], c[0], c[2], c[3]});
        }
      }
    }
    return out;
  }

  ZROOM* room = nullptr;
  FakePrims prims;
  ZCollisionWintel world;

 private:
  struct Box {
    ZBaseGeom* record;
    ZVec3 half;
    std::uint32_t index;  // its prims and octree field
  };
  ZGROUP* m_pParent;
  std::function<ZGEOM*(std::int32_t, const char*)> m_Make;
  std::vector<Box> m_Boxes;
  std::uint32_t m_nMade = 0;
  std::vector<std::uint8_t> m_Table, m_Layers, m_Rooms;
  ZCollisionBase* m_pPrevious = nullptr;
  bool m_bInstalled = false;
  bool m_bDynamic = false;
};

}  // namespace vq::test
