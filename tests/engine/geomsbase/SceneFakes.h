// Stand-ins for the subsystems above the scene layer: a geom control that queues moved records
// and hands them on once a frame, and a collision world whose record test is the record's box.
#pragma once

#include <vector>

#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/geomsbase/services/ZCollisionBase.h"
#include "engine/geomsbase/buffers/ZGeomBuffer.h"
#include "engine/geomsbase/services/ZSceneHooks.h"
#include "engine/zstdlib/math/ZGeomQuery.h"

namespace vq::test {

// Queues each moved record once (as the geom control does) until EndFrame.
class FrameHooks final : public ZSceneHooks {
 public:
  FrameHooks() { m_previous = SetSceneHooks(this); }
  ~FrameHooks() override { SetSceneHooks(m_previous); }

  bool OnRecordMoved(ZBaseGeom* record) override {
    const ZGEOMREF ref = record->GetRef();
    for (ZGEOMREF q : queued) {
      if (q == ref) return true;
    }
    queued.push_back(ref);
    return true;
  }
  bool GetPrimBoxInFrame(ZBaseGeom* record, const ZMat3& rotation, const ZVec3& position, ZVec3& center,
                         ZVec3& halfSize) override {
    if (!record->m_RenderPrim) return false;
    ZMat3::RotateVec(center, record->m_vCenter, rotation);
    ZVec3::AddTo(center, position);
    ZMat3::RotateExtents(halfSize, rotation, record->m_vSize);
    return true;
  }
  // Every queued record that still exists hears that it moved, once.
  void EndFrame() {
    std::vector<ZGEOMREF> refs;
    refs.swap(queued);
    for (ZGEOMREF ref : refs) {
      if (ZBaseGeom* r = GetBaseGeomFromRef(ref)) r->OnMoved();
    }
  }

  std::vector<ZGEOMREF> queued;

 private:
  ZSceneHooks* m_previous;
};

// The entry fraction of the segment into the record's box (in the record's frame), or -1.
inline float BoxEntry(const ZBaseGeom* record, const ZVec3& start, const ZVec3& delta) {
  ZVec3 s = start, d = delta;
  record->WorldToLocal(s, d);
  ZVec3 lo, hi;
  ZVec3::Sub(lo, record->m_vCenter, record->m_vSize);
  ZVec3::Add(hi, record->m_vCenter, record->m_vSize);
  float t = 1.0f;
  return IntersectSegmentBox(lo, hi, s, d, &t) ? t : -1.0f;
}

// Record tests hit the record's box; rooms at a point are asked of `roomsAt`.
class BoxCollision final : public ZCollisionBase {
 public:
  BoxCollision() { m_previous = SetCollisionWorld(this); }
  ~BoxCollision() override { SetCollisionWorld(m_previous); }

  bool LineTestRecord(ZBaseGeom* record, const ZVec3& start, const ZVec3& delta, std::uint8_t, std::uint32_t,
                      ZCollisionHit& hit) override {
    ++recordTests;
    const float t = BoxEntry(record, start, delta);
    if (t < 0.0f || !(t < hit.fraction)) return false;
    hit.fraction = t;
    ZVec3::ScaleTo(hit.point, delta, t);
    ZVec3::AddTo(hit.point, start);
    return true;
  }
  int FindRoomsAtPoint(const ZVec3& point, ZROOM** out, int capacity) override {
    int n = 0;
    for (auto& [room, lo, hi] : roomCells) {
      if (n < capacity && point.x >= lo.x && point.x <= hi.x && point.z >= lo.z && point.z <= hi.z) out[n++] = room;
    }
    return n;
  }

  struct Cell {
    ZROOM* room;
    ZVec3 lo, hi;
  };
  std::vector<Cell> roomCells;
  int recordTests = 0;

 private:
  ZCollisionBase* m_previous;
};

}  // namespace vq::test
