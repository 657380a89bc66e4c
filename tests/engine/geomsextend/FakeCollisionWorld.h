// A collision world for tests of the character code: axis-aligned solid boxes (the ground is
// one too) behind the gathering query and the scene's segment test. Rays hit the nearest box
// face, box tests compare the tested box's axis-aligned extent with the solids, and the world
// records how its query and its segment tests were used. Like the one-sided triangles of a real world, a solid shows no face to a ray that
// starts inside it.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

#include "engine/geomsbase/services/ZCollisionBase.h"

namespace vq::test {

struct FakeSolid {
  ZVec3 min;
  ZVec3 max;
};

class FakeCollisionWorld final : public ZCollisionBase, public ZCollisionQuery {
 public:
  FakeCollisionWorld() : ZCollisionQuery(static_cast<ZCollisionBase&>(*this)) { m_pPrevious = SetCollisionWorld(this); }
  ~FakeCollisionWorld() override { SetCollisionWorld(m_pPrevious); }

  // A floor whose top is at `height`, over |x|, |z| <= halfSize.
  void AddFloor(float height, float halfSize) {
    solids.push_back({{-halfSize, height - 10.0f, -halfSize}, {halfSize, height, halfSize}});
  }
  void AddBox(const ZVec3& min, const ZVec3& max) { solids.push_back({min, max}); }

  ZCollisionQuery* BeginQuery(std::size_t bufferBytes) override {
    if (active) ++nestedBegins;
    active = true;
    lastBufferBytes = bufferBytes;
    return this;
  }
  bool IsQueryActive() const override { return active; }
  void EndQuery(ZCollisionQuery*) override { active = false; }

  void SetBox(const ZMat3& rotation, const ZVec3& centre, const ZVec3& halfExtents) override {
    boxRotation = rotation;
    boxCentre = centre;
    boxHalf = halfExtents;
  }
  bool Collect(std::uint32_t flags) override {
    collectFlags = flags;
    return true;
  }
  bool RayCast(ZCollisionHit& hit, const ZVec3& start, const ZVec3& delta, bool) override {
    ++rays;
    float best = 2.0f;
    for (const FakeSolid& s : solids) {
      if (start.x > s.min.x && start.x < s.max.x && start.y > s.min.y && start.y < s.max.y &&
          start.z > s.min.z && start.z < s.max.z)
        continue;
      float t0 = 0.0f;
      float t1 = 1.0f;
      if (!Slab(start.x, delta.x, s.min.x, s.max.x, t0, t1) ||
          !Slab(start.y, delta.y, s.min.y, s.max.y, t0, t1) ||
          !Slab(start.z, delta.z, s.min.z, s.max.z, t0, t1))
        continue;
      best = std::min(best, t0);
    }
    if (best > 1.0f) return false;
    hit.fraction = best;
    ZVec3::AddScaled(hit.point, start, delta, best);
    return true;
  }
  // The scene's segment test: the same rays, counted apart, with the segment's end kept.
  bool LineTest(std::uint32_t, const ZVec3& start, const ZVec3& delta, std::uint8_t, int mode, std::uint32_t,
                std::uint32_t, ZCollisionHit& hit) override {
    ++lineTests;
    lastLineMode = mode;
    lineEnds.push_back(ZVec3{start.x + delta.x, start.y + delta.y, start.z + delta.z});
    --rays;
    return RayCast(hit, start, delta, false);
  }
  bool TestBox(const ZMat3& rotation, const ZVec3& centre, const ZVec3& halfExtents) override {
    lastTestCentre = centre;
    lastTestHalf = halfExtents;
    ZVec3 extent;
    ZMat3::RotateExtents(extent, rotation, halfExtents);
    for (const FakeSolid& s : solids) {
      if (centre.x + extent.x > s.min.x && centre.x - extent.x < s.max.x && centre.y + extent.y > s.min.y &&
          centre.y - extent.y < s.max.y && centre.z + extent.z > s.min.z && centre.z - extent.z < s.max.z)
        return true;
    }
    return false;
  }

  std::vector<FakeSolid> solids;
  bool active = false;
  int nestedBegins = 0;
  int rays = 0;
  int lineTests = 0;
  int lastLineMode = -1;
  std::vector<ZVec3> lineEnds;
  std::size_t lastBufferBytes = 0;
  std::uint32_t collectFlags = 0;
  ZMat3 boxRotation{};
  ZVec3 boxCentre{};
  ZVec3 boxHalf{};
  ZVec3 lastTestCentre{};
  ZVec3 lastTestHalf{};

 private:
  // Clips [t0, t1] to where start + t d lies between lo and hi; false when nothing is left.
  static bool Slab(float start, float d, float lo, float hi, float& t0, float& t1) {
    if (std::fabs(d) < 1e-9f) return start >= lo && start <= hi;
    float a = (lo - start) / d;
    float b = (hi - start) / d;
    if (a > b) std::swap(a, b);
    t0 = std::max(t0, a);
    t1 = std::min(t1, b);
    return t0 <= t1;
  }

  ZCollisionBase* m_pPrevious = nullptr;
};

}  // namespace vq::test
