#include "velmor3/camera/ZWQ3CameraColi.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/geomsbase/services/ZCollisionBase.h"
#include "engine/geomsbase/services/ZGatheredTriangles.h"
#include "tests/engine/geomsbase/SceneTestFixtures.h"
#include "tests/velmor3/characters/SavedBytes.h"

namespace vq::test {
namespace {

struct Triangle {
  ZVec3 a, b, c;
};

// A collision world of loose triangles: its gathering query hands over all of them (in the
// query box's frame) and remembers what it was asked.
class TriangleWorld final : public ZCollisionBase {
 public:
  TriangleWorld() { m_pPrevious = SetCollisionWorld(this); }
  ~TriangleWorld() override { SetCollisionWorld(m_pPrevious); }

  ZCollisionQuery* BeginQuery(std::size_t bytes) override {
    ++begun;
    bufferBytes = bytes;
    m_Buffer.assign(bytes, 0);
    m_Query.Begin(m_Buffer.data(), std::int32_t(bytes));
    return &m_Query;
  }
  bool IsQueryActive() const override { return m_Query.IsBusy(); }
  void EndQuery(ZCollisionQuery* query) override {
    ASSERT_EQ(query, &m_Query);
    ++ended;
    m_Query.End();
  }
  bool GatherTriangles(std::int32_t& blocks, std::uint8_t* buffer, std::int32_t size, const ZMat3& rotation,
                       const ZVec3& centre, const ZVec3& halfExtents, std::uint32_t flags, bool, bool,
                       int) override {
    gatherFlags = flags;
    boxCentre = centre;
    boxHalf = halfExtents;
    boxRotation = rotation;
    blocks = 0;
    std::uint8_t* write = buffer;
    for (std::size_t i = 0; i < triangles.size(); i += gathered::kMaxListTriangles) {
      const std::size_t n = std::min<std::size_t>(gathered::kMaxListTriangles, triangles.size() - i);
      EXPECT_GE(buffer + size - write, std::ptrdiff_t(gathered::kMaxBlockSize));
      gathered::WriteHeader(write, gathered::kListBit | std::uint32_t(n), 0, 0, nullptr);
      write += gathered::kHeaderSize;
      for (std::size_t t = i; t < i + n; ++t)
        for (const ZVec3* p : {&triangles[t].a, &triangles[t].b, &triangles[t].c}) {
          ZVec3 local;
          ZVec3::Sub(local, *p, centre);
          ZMat3::InvRotateVec(local, local, rotation);
          gathered::WriteVertex(write, local);
          write += gathered::kVertexSize;
        }
      ++blocks;
    }
    return true;
  }

  // A rectangle across z = `z` (x0..x1, y0..y1), facing +z, or -z when `away`.
  void AddWall(float z, float x0, float x1, float y0, float y1, bool away = false) {
    const ZVec3 p00{x0, y0, z}, p01{x0, y1, z}, p10{x1, y0, z}, p11{x1, y1, z};
    if (away) {
      triangles.push_back({p00, p10, p01});
      triangles.push_back({p10, p11, p01});
    } else {
      triangles.push_back({p00, p01, p10});
      triangles.push_back({p10, p01, p11});
    }
  }

  std::vector<Triangle> triangles;
  int begun = 0, ended = 0;
  std::size_t bufferBytes = 0;
  std::uint32_t gatherFlags = 0;
  ZVec3 boxCentre{}, boxHalf{};
  ZMat3 boxRotation{};

 private:
  ZCollisionQuery m_Query{*this};
  std::vector<std::uint8_t> m_Buffer;
  ZCollisionBase* m_pPrevious = nullptr;
};

using CameraColiTest = SceneTest;

// The camera 100 behind its pivot: a wall 40 behind the pivot pulls it in to 25 (40 less the
// radius); without the wall nothing is hit and the camera may stay at 100. One query serves
// all five rays, its box just around them.
TEST_F(CameraColiTest, WallBetweenPivotAndCamera) {
  TriangleWorld world;
  world.AddWall(-40.0f, -500.0f, 500.0f, -500.0f, 500.0f);
  ZWQ3CameraColi coli;
  const ZVec3 pivot{0.0f, 150.0f, 0.0f}, camera{0.0f, 150.0f, -100.0f};
  EXPECT_TRUE(coli.Collide(pivot, camera));
  EXPECT_TRUE(coli.m_bAnyHit);
  EXPECT_EQ(coli.m_nNearestRay, 0);
  EXPECT_NEAR(coli.m_fNearestDistance, 40.0f, 1e-3f);
  EXPECT_NEAR(coli.GetPulledInDistance(), 25.0f, 1e-3f);
  EXPECT_NEAR(coli.m_aRays[0].hitFraction, 40.0f / 115.0f, 1e-5f);
  EXPECT_NEAR(coli.m_aRays[0].hitPoint.z, -40.0f, 1e-3f);
  // The corner rays meet the wall farther out, each at the same distance.
  const float corner = 40.0f * std::sqrt(100.0f * 100.0f + 2.0f * 15.0f * 15.0f) / 100.0f;
  for (int i = 1; i < 5; ++i) {
    EXPECT_TRUE(coli.m_aRays[i].hit) << i;
    EXPECT_NEAR(coli.m_aRays[i].hitDistance, corner, 1e-3f) << i;
  }

  EXPECT_EQ(world.begun, 1);
  EXPECT_EQ(world.ended, 1);
  EXPECT_FALSE(world.IsQueryActive());
  EXPECT_EQ(world.bufferBytes, std::size_t(ZWQ3CameraColi::kQueryBufferBytes));
  EXPECT_EQ(world.gatherFlags, ZWQ3CameraColi::kCollectFlags);
  EXPECT_EQ(world.boxRotation.row0.z, 1.0f);
  // The box: the pivot and the four corners 100 behind it (15 aside), ray 0's end at 115.
  EXPECT_NEAR(world.boxCentre.x, 0.0f, 1e-4f);
  EXPECT_NEAR(world.boxCentre.y, 150.0f, 1e-4f);
  EXPECT_NEAR(world.boxCentre.z, -57.5f, 1e-4f);
  EXPECT_NEAR(world.boxHalf.x, 15.0f, 1e-4f);
  EXPECT_NEAR(world.boxHalf.y, 15.0f, 1e-4f);
  EXPECT_NEAR(world.boxHalf.z, 57.5f, 1e-4f);

  world.triangles.clear();
  EXPECT_FALSE(coli.Collide(pivot, camera));
  EXPECT_FALSE(coli.m_bAnyHit);
  EXPECT_EQ(coli.m_nNearestRay, -1);
  EXPECT_EQ(coli.m_fNearestDistance, ZWQ3CameraColi::kNoHit);
  EXPECT_GE(coli.GetPulledInDistance(), 100.0f);
  for (const auto& ray : coli.m_aRays) {
    EXPECT_FALSE(ray.hit);
    EXPECT_EQ(ray.hitDistance, ZWQ3CameraColi::kNoHit);
  }
  EXPECT_EQ(world.begun, 2);
  EXPECT_EQ(world.ended, 2);
}

// Which ray is nearest. Strips across the view line 40 behind the pivot: one above it meets
// rays 1 and 2 (the upper corners), one below it rays 3 and 4, each pair at one distance. Of
// hits closer than 1/8192 to each other the lower index wins; a wall turned away from the
// pivot hides nothing.
TEST_F(CameraColiTest, NearestRay) {
  const ZVec3 pivot{0.0f, 0.0f, 0.0f}, camera{0.0f, 0.0f, -100.0f};
  const struct {
    const char* what;
    float upper, lower;  // distance of each strip behind the pivot, 0 for none
    int nearest;
  } kCases[] = {
      {"upper corners tie", 40.0f, 0.0f, 1},
      {"lower corners tie", 0.0f, 40.0f, 3},
      {"all four corners tie", 40.0f, 40.0f, 1},
      {"lower strip nearer", 40.0f, 39.0f, 3},
      {"lower strip nearer by less than 1/8192", 40.0f, 39.99995f, 1},
      {"upper strip nearer", 39.0f, 40.0f, 1},
  };
  for (const auto& c : kCases) {
    TriangleWorld world;
    if (c.upper > 0.0f) world.AddWall(-c.upper, -30.0f, 30.0f, 3.0f, 12.0f);
    if (c.lower > 0.0f) world.AddWall(-c.lower, -30.0f, 30.0f, -12.0f, -3.0f);
    ZWQ3CameraColi coli;
    EXPECT_TRUE(coli.Collide(pivot, camera)) << c.what;
    EXPECT_EQ(coli.m_nNearestRay, c.nearest) << c.what;
    EXPECT_FALSE(coli.m_aRays[0].hit) << c.what;
    EXPECT_EQ(coli.m_fNearestDistance, coli.m_aRays[c.nearest].hitDistance) << c.what;
  }
  TriangleWorld world;
  world.AddWall(-40.0f, -500.0f, 500.0f, -500.0f, 500.0f, true);
  ZWQ3CameraColi coli;
  EXPECT_FALSE(coli.Collide(pivot, camera));
  EXPECT_EQ(coli.m_nNearestRay, -1);
}

// A camera standing on its pivot still casts five finite rays (ray 0 a radius long).
TEST_F(CameraColiTest, CameraOnItsPivot) {
  TriangleWorld world;
  world.AddWall(10.0f, -500.0f, 500.0f, -500.0f, 500.0f, true);
  ZWQ3CameraColi coli;
  const ZVec3 pivot{5.0f, 6.0f, 7.0f};
  EXPECT_TRUE(coli.Collide(pivot, pivot));
  for (const auto& ray : coli.m_aRays) EXPECT_TRUE(ZVec3::IsFinite(ray.direction));
  EXPECT_NEAR(ZVec3::Length(coli.m_aRays[0].direction), 15.0f, 1e-4f);
  EXPECT_EQ(coli.m_nNearestRay, 0);
  EXPECT_NEAR(coli.m_fNearestDistance, 3.0f, 1e-4f);
  EXPECT_EQ(coli.GetPulledInDistance(), 0.0f);
  EXPECT_TRUE(ZVec3::IsFinite(world.boxCentre));
}

// Without a collision world nothing is hit.
TEST_F(CameraColiTest, NoWorld) {
  ZWQ3CameraColi coli;
  EXPECT_FALSE(coli.Collide(ZVec3{0, 0, 0}, ZVec3{0, 0, -100}));
  EXPECT_EQ(coli.m_nNearestRay, -1);
  EXPECT_EQ(coli.m_fHeldDistance, ZWQ3CameraColi::kNoHit);
}

// The held distance drops with the nearest at once and rises to it only once it has held for
// 5 seconds (5120 ticks) without a change; it travels in saved games with its time.
TEST_F(CameraColiTest, HeldDistance) {
  TriangleWorld world;
  const ZVec3 pivot{0.0f, 0.0f, 0.0f}, camera{0.0f, 0.0f, -100.0f};
  ZWQ3CameraColi coli;
  const EngineTicks start = scene->now;
  const struct {
    EngineTicks at;  // after start
    float wall;      // distance of the wall, 0 for none
    float held;
  } kSteps[] = {
      {0, 60.0f, 60.0f},    // drops at once from "nothing"
      {100, 40.0f, 40.0f},  // and again
      {150, 39.5f, 39.5f},  // by however little
      {200, 70.0f, 39.5f},  // a farther wall waits
      {5269, 70.0f, 39.5f},
      {5270, 70.0f, 70.0f},  // 5120 ticks after the last change
      {5300, 0.0f, 70.0f},   // nothing hit: waits as well
      {10389, 0.0f, 70.0f},
      {10390, 0.0f, ZWQ3CameraColi::kNoHit},
  };
  for (const auto& s : kSteps) {
    scene->now = start + s.at;
    world.triangles.clear();
    if (s.wall > 0.0f) world.AddWall(-s.wall, -500.0f, 500.0f, -500.0f, 500.0f);
    coli.Collide(pivot, camera);
    EXPECT_NEAR(coli.m_fHeldDistance, s.held, 1e-3f) << s.at;
  }
  // The modes use the unfiltered distance.
  world.triangles.clear();
  world.AddWall(-80.0f, -500.0f, 500.0f, -500.0f, 500.0f);
  scene->now = start + 10421;
  coli.Collide(pivot, camera);
  EXPECT_NEAR(coli.GetPulledInDistance(), 65.0f, 1e-3f);

  ZWQ3CameraColi loaded;
  ASSERT_TRUE(LoadInto(loaded, SaveOf(coli, 1)));
  EXPECT_EQ(loaded.m_fHeldDistance, coli.m_fHeldDistance);
  EXPECT_EQ(loaded.m_tHeldChanged, coli.m_tHeldChanged);
  EXPECT_EQ(loaded.m_tHeldChanged, start + 10421);
}

}  // namespace
}  // namespace vq::test
