// ZCollisionWintel: line tests. A scene line test walks the rooms along the segment (the room
// collision tree), the static geoms of each room (its layer octree for the node type), the mesh
// of each geom (its mesh octree) down to single triangles, then the dynamic geoms of the root's
// quadtree. One hit is kept throughout; each walk is cut short by its fraction. A room whose
// volumes lie in several cells is searched once: the last 16 rooms searched stay marked, and
// every mark is cleared before the test returns.
#include <cmath>

#include "engine/collision/ZCollisionWintel.h"
#include "engine/geomsbase/buffers/ZGeomBuffer.h"
#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/geomsbase/geoms/ZGEOM.h"
#include "engine/geomsbase/groups/ZGROUP.h"
#include "engine/geomsbase/groups/ZROOM.h"
#include "engine/geomsbase/groups/ZTreeGroup.h"
#include "engine/geomsbase/services/ZAnimationHooks.h"
#include "engine/geomsbase/spatial/ZQuadTree.h"
#include "engine/zstdlib/math/ZGeomQuery.h"

namespace vq {

namespace {

constexpr std::uint32_t kLineNeverCollides = kGeomHidden | kGeomDisabled;
constexpr int kRoomRing = 16;

// The rooms a scene line test has searched, most recent last; a full ring reuses its oldest slot,
// unmarking that room first.
struct RoomRing {
  ZROOM* rooms[kRoomRing] = {};
  int count = 0;
  bool full = false;

  void Add(ZROOM* room) {
    if (full && rooms[count]) rooms[count]->ChangeRoomFlags(0, kRoomCollisionMark);
    rooms[count] = room;
    room->ChangeRoomFlags(kRoomCollisionMark, 0);
    if (++count == kRoomRing) {
      full = true;
      count = 0;
    }
  }
  void Clear() {
    for (int i = 0, n = full ? kRoomRing : count; i < n; ++i) rooms[i]->ChangeRoomFlags(0, kRoomCollisionMark);
  }
};

// What the octree walks of one scene line test carry beside their query record.
struct LineWalk {
  ZCollisionWintel* world;
  ZCollisionHit* hit;
  const ZVec3* start;  // world space
  const ZVec3* delta;
  bool twoSided;
  std::uint32_t filter;
  int nodeType;
  RoomRing ring;
  const ZOctreeCompiled* roomTree;
  bool any = false;
};

// The static geoms of one tree group's layer octree along the segment (world space); the
// group's frame is the tree's.
bool WalkGroup(LineWalk& w, ZTreeGroup* group) {
  const ZOctreeCompiled* layer = group->GetStaticTree(w.nodeType);
  if (!layer || !layer->IsAttached()) return false;
  ZVec3 s = *w.start, d = *w.delta;
  group->GetBaseGeom()->WorldToLocal(s, d);
  ZOctreeQuery query;
  query.m_fFraction = w.hit->fraction;
  query.m_pContext = &w;
  query.m_pfnCallback = [](std::int32_t ref, ZOctreeQuery* q) -> std::uint8_t {
    LineWalk& walk = *static_cast<LineWalk*>(q->m_pContext);
    ZBaseGeom* record = GetBaseGeomFromRef(std::uint32_t(ref));
    if (!record) return 0;
    const std::uint32_t flags = record->GetFlags();
    if ((flags & kLineNeverCollides) || !(flags & walk.filter)) return 0;
    ZVec3 s = *walk.start, d = *walk.delta;
    record->WorldToLocal(s, d);
    if (!walk.world->GetMeshes().LineTestMesh(*walk.hit, record, record->m_RenderPrim, s, d, walk.twoSided,
                                              walk.filter))
      return 0;
    q->m_fFraction = walk.hit->fraction;
    walk.any = true;
    return 1;
  };
  ZVec3 e;
  ZVec3::Add(e, s, d);
  return layer->QuerySegment(query, s, e) != 0;
}

void FinishHit(ZCollisionWintel& world, ZCollisionHit& hit, const ZVec3& start, const ZVec3& delta) {
  // Fractions are the same in every frame the segment is carried into.
  ZVec3::AddScaled(hit.point, start, delta, hit.fraction);
  hit.surface = world.GetSurfaceId(hit.prim);
}

}  // namespace

bool ZCollisionWintel::LineTest(ZCollisionHit& hit, int nodeType, const ZVec3& start, const ZVec3& delta,
                                bool twoSided, std::uint32_t filter, bool searchRooms, bool searchDynamic) {
  hit.entryWord0 = 0;
  hit.prim = 0;
  LineWalk w{this, &hit, &start, &delta, twoSided, filter, nodeType, {}, m_pRoomCollisionTree.get()};
  if (searchRooms && w.roomTree) {
    ZOctreeQuery query;
    query.m_fFraction = hit.fraction;
    query.m_pContext = &w;
    query.m_pfnCallback = [](std::int32_t offset, ZOctreeQuery* q) -> std::uint8_t {
      LineWalk& walk = *static_cast<LineWalk*>(q->m_pContext);
      ZRoomVolume v;
      if (!ReadRoomVolume(walk.roomTree->Data(), walk.roomTree->DataSize(), std::uint32_t(offset), v)) return 0;
      // A package names the room by its geom id.
      ZBaseGeom* record = GetBaseGeomFromRef(walk.world->ResolveGeom(v.room));
      ZGEOM* geom = record ? record->GetGeom() : nullptr;
      if (!geom || !geom->IsKindOf<ZROOM>() || (record->GetFlags() & kLineNeverCollides)) return 0;
      auto* room = static_cast<ZROOM*>(geom);
      if (room->GetRoomFlags() & kRoomCollisionMark) return 0;
      walk.ring.Add(room);
      if (!WalkGroup(walk, room)) return 0;
      q->m_fFraction = walk.hit->fraction;
      return 1;
    };
    ZVec3 end;
    ZVec3::Add(end, start, delta);
    w.roomTree->QuerySegment(query, start, end);
    w.ring.Clear();
  }
  bool any = w.any;
  if (searchDynamic) {
    ZTreeGroup* root = SceneRootTreeGroup();
    if (root && GetDynamicTree() && LineTestDynamic(hit, root, nodeType, start, delta, twoSided, filter))
      any = true;
  }
  if (any) FinishHit(*this, hit, start, delta);
  return any;
}

bool ZCollisionWintel::LineTest(std::uint32_t first, const ZVec3& start, const ZVec3& delta, std::uint8_t flags,
                                int mode, std::uint32_t flag, std::uint32_t last, ZCollisionHit& hit) {
  return LineTest(hit, int(first), start, delta, flags != 0, std::uint32_t(mode), flag != 0, last != 0);
}

bool ZCollisionWintel::LineTestInGroup(ZCollisionHit& hit, ZTreeGroup* group, int nodeType, const ZVec3& start,
                                       const ZVec3& delta, bool twoSided, std::uint32_t filter) {
  if (!group) return false;
  hit.entryWord0 = 0;
  hit.prim = 0;
  // The segment comes in the group's frame; the walk carries it in world space.
  ZVec3 s = start, d = delta;
  ZMat3 rotation;
  ZVec3 position;
  group->GetBaseGeom()->GetWorldTransform(rotation, position);
  ZMat3::RotateVec(s, start, rotation);
  ZVec3::Add(s, s, position);
  ZMat3::RotateVec(d, delta, rotation);
  LineWalk w{this, &hit, &s, &d, twoSided, filter, nodeType, {}, nullptr};
  if (!WalkGroup(w, group)) return false;
  ZVec3::AddScaled(hit.point, start, delta, hit.fraction);
  hit.surface = GetSurfaceId(hit.prim);
  return true;
}

bool ZCollisionWintel::LineTestDynamic(ZCollisionHit& hit, ZTreeGroup* root, int nodeType, const ZVec3& start,
                                       const ZVec3& delta, bool twoSided, std::uint32_t filter) {
  if (!root || (root->GetBaseGeom()->GetFlags() & kGeomDisabled)) return false;
  const ZQuadTree* tree = GetDynamicTree();
  if (!tree) return false;
  m_Candidates.clear();
  tree->QuerySegment(start, delta, [&](std::uint32_t ref) {
    ZBaseGeom* record = GetBaseGeomFromRef(ref);
    if (!record || m_Candidates.size() >= std::size_t(kCandidateCount)) return;
    const std::uint32_t flags = record->GetFlags();
    if ((flags & filter) && !(flags & kLineNeverCollides)) m_Candidates.push_back(record);
  });
  bool any = false;
  for (ZBaseGeom* record : m_Candidates)
    if (LineTestGeom(hit, record, nodeType, start, delta, filter, twoSided)) any = true;
  if (!any || hit.bone == 0 || !hit.record || !hit.record->GetGeom()) return any;
  // A character's bone was hit: a small triangle facing along the line from the hit point to
  // the bone stands for it.
  ZVec3 point, bone;
  ZVec3::AddScaled(point, start, delta, hit.fraction);
  if (!GetAnimationHooks().GetBoneWorldPosition(hit.record->GetGeom(), int(hit.bone), bone)) {
    hit.corners[0] = {0.0f, 0.0f, 0.0f};
    hit.corners[1] = {1.0f, 0.0f, 0.0f};
    hit.corners[2] = {1.0f, 1.0f, 0.0f};
    return any;
  }
  ZVec3 direction;
  ZVec3::Sub(direction, bone, point);
  ZMat3 frame;
  ZMat3::SetFromDirection(frame, &direction, nullptr);
  hit.corners[0] = point;
  ZVec3::Add(hit.corners[1], point, frame.row2);
  ZVec3::Add(hit.corners[2], hit.corners[1], frame.row1);
  return any;
}

bool ZCollisionWintel::LineTestGeom(ZCollisionHit& hit, ZBaseGeom* record, int nodeType, const ZVec3& start,
                                    const ZVec3& delta, std::uint32_t filter, bool twoSided) {
  ZVec3 s = start, d = delta;
  record->WorldToLocal(s, d);
  ZVec3 lo, hi;
  ZVec3::Sub(lo, record->GetCenter(), record->GetSize());
  ZVec3::Add(hi, record->GetCenter(), record->GetSize());
  float t = 1.0f;
  if (!IntersectSegmentBox(lo, hi, s, d, &t) || !(t < hit.fraction)) return false;
  if (ZGROUP::IsGroupRecord(record)) {
    bool any = false;
    const auto* group = static_cast<const ZGROUP*>(record->GetGeom());
    for (ZBaseGeom* child = group->GetFirstChild(); child; child = child->GetNextSibling()) {
      const std::uint32_t flags = child->GetFlags();
      if ((flags & kLineNeverCollides) || !(flags & 0xFFu)) continue;
      if (LineTestGeom(hit, child, nodeType, start, delta, filter, twoSided)) any = true;
    }
    return any;
  }
  if (!(record->GetFlags() & filter) || NodeTypeOf(record) != nodeType) return false;
  hit.entryWord0 = 0;
  // A character answers with its own parts: the bone hit.
  float fraction = hit.fraction;
  std::uint32_t bone = 0;
  ZGEOM* geom = record->GetGeom();
  if (geom && geom->TestSegmentParts(fraction, s, d, bone)) {
    if (bone == 0) return false;
    hit.fraction = fraction;
    hit.bone = bone;
    ZVec3::AddScaled(hit.point, start, delta, fraction);
    hit.prim = record->m_RenderPrim;
    hit.record = record;
    return true;
  }
  if (!m_Meshes.LineTestMesh(hit, record, record->m_RenderPrim, s, d, twoSided, filter)) return false;
  ZVec3::AddScaled(hit.point, start, delta, hit.fraction);
  return true;
}

bool ZCollisionWintel::LineTestRecord(ZBaseGeom* record, const ZVec3& start, const ZVec3& delta,
                                      std::uint8_t twoSided, std::uint32_t filter, ZCollisionHit& hit) {
  if (!record) return false;
  ZVec3 s = start, d = delta;
  record->WorldToLocal(s, d);
  if (!m_Meshes.LineTestMesh(hit, record, record->m_RenderPrim, s, d, twoSided != 0, filter)) return false;
  FinishHit(*this, hit, start, delta);
  return true;
}

}  // namespace vq
