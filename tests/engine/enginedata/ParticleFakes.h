// Stand-ins for the particle tests: a collision world that is one floor (the plane y = 0 in the
// floor record's own frame, its segment tests answering with a triangle of that plane) and a
// draw list that records every batch it is handed.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/geomsbase/services/ZCollisionBase.h"
#include "engine/system/modules/ZDrawBufferSimple.h"
#include "engine/zstdlib/math/ZMat.h"

namespace vq::test {

class FloorCollision final : public ZCollisionBase {
 public:
  explicit FloorCollision(ZBaseGeom* floorRecord) : floor(floorRecord) {
    m_previous = SetCollisionWorld(this);
  }
  ~FloorCollision() override { SetCollisionWorld(m_previous); }

  // The segment (in the record's frame) against y = 0, from above.
  static bool HitPlane(const ZVec3& start, const ZVec3& delta, ZCollisionHit& hit) {
    if (!(start.y >= 0.0f) || !(delta.y < 0.0f)) return false;
    const float t = -start.y / delta.y;
    if (!(t <= 1.0f) || !(t < hit.fraction)) return false;
    hit.fraction = t;
    ZVec3::AddScaled(hit.point, start, delta, t);
    // Faces up: (p2 - p0) x (p1 - p0) = +y.
    hit.corners[0] = ZVec3{0.0f, 0.0f, 0.0f};
    hit.corners[1] = ZVec3{1.0f, 0.0f, 0.0f};
    hit.corners[2] = ZVec3{0.0f, 0.0f, 1.0f};
    return true;
  }
  bool LineTestRecord(ZBaseGeom* record, const ZVec3& start, const ZVec3& delta, std::uint8_t,
                      std::uint32_t mask, ZCollisionHit& hit) override {
    ++recordTests;
    lastMask = mask;
    if (record != floor || !HitPlane(start, delta, hit)) return false;
    hit.record = record;
    return true;
  }
  bool LineTest(std::uint32_t, const ZVec3& start, const ZVec3& delta, std::uint8_t, int mode,
                std::uint32_t flag, std::uint32_t, ZCollisionHit& hit) override {
    ++sceneTests;
    lastMode = mode;
    lastFlag = flag;
    ZVec3 s = start, d = delta;
    floor->WorldToLocal(s, d);
    if (!HitPlane(s, d, hit)) return false;
    floor->LocalToWorldPoint(hit.point);
    hit.record = floor;
    return true;
  }

  ZBaseGeom* floor;
  int recordTests = 0, sceneTests = 0;
  int lastMode = -1;
  std::uint32_t lastFlag = 0, lastMask = 0;

 private:
  ZCollisionBase* m_previous;
};

class RecordingDraw final : public ZDrawBufferSimple {
 public:
  struct Batch {
    std::uint32_t material;
    const void* record;
    ZMat3 rotation;
    ZVec3 position;
    int kind, flag0, flag1;
  };
  void AddBatch(std::uint32_t material, const void* batch, const ZMat3& rotation, const ZVec3& position,
                int renderKind, int flag0, int flag1) override {
    batches.push_back(Batch{material, batch, rotation, position, renderKind, flag0, flag1});
  }
  std::vector<Batch> batches;
};

}  // namespace vq::test
