/*
 * Checks the segment tests of a world of solid boxes four ways: hand-worked hits and misses, a
 * scan of every box against the world's own search, records whose flags and places change, and the
 * world standing as the scene's. The tests build their own worlds and share only the helpers
 * below. Most tell boxes apart by the number given to AddBox or AddRecord, which comes back as the
 * hit's surface, so those numbers must stay distinct within a world.
 */
#include "engine/collision/ZBoxCollisionWorld.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/zstdlib/math/ZLineTest.h"

namespace vq {
namespace {

ZMat3 Identity() {
  ZMat3 m;
  ZMat3::SetIdentity(m);
  return m;
}

// Worked out afresh from the hit's three corners, so the order of the corners is under test too: a
// triangle wound the other way gives the opposite normal.
ZVec3 TriangleNormal(const ZCollisionHit& hit) {
  ZLineTest test;
  for (int i = 0; i < 3; ++i) test.corners[i] = hit.corners[i];
  ZVec3 n;
  test.GetTriangleNormal(n);
  return n;
}

// The nearest hit over every box, one by one: the oracle of the tree's answer.
float BruteForce(const ZBoxCollisionWorld& world, const ZVec3& start, const ZVec3& delta, std::uint32_t flag,
                 int& boxHit) {
  // Starts at the segment's end, fraction 1, which is also what a miss returns; boxHit at -1 is
  // what marks a miss.
  float best = 1.0f;
  boxHit = -1;
  for (int i = 0; i < world.GetBoxCount(); ++i) {
    const ZBoxCollisionWorld::Box& box = world.GetBox(i);
    if (!ZBoxCollisionWorld::IsTestable(box, flag)) continue;
    float t = 1.0f;
    int axis = 0, sign = 0;
    // The loop compares nothing itself: best goes in as the limit, and any true answer replaces
    // it. The scan is therefore only right while SegmentHitsBox answers true for nearer entries
    // alone.
    if (ZBoxCollisionWorld::SegmentHitsBox(box, start, delta, best, t, axis, sign)) {
      best = t;
      boxHit = i;
    }
  }
  return best;
}

TEST(ZBoxCollisionWorldTest, SegmentsHitTheEnteredFaceOfTurnedBoxes) {
  ZBoxCollisionWorld world;
  ZMat3 turned;
  ZMat3::SetAxisAngle(turned, 0.7853982f, ZVec3{0.0f, 1.0f, 0.0f});
  world.AddBox(Identity(), ZVec3{0.0f, 0.0f, 0.0f}, ZVec3{1.0f, 2.0f, 3.0f}, nullptr, 5);
  world.AddBox(turned, ZVec3{0.0f, 0.0f, 100.0f}, ZVec3{10.0f, 10.0f, 10.0f}, nullptr, 6);
  struct Case {
    ZVec3 start, delta;
    bool hit;
    float fraction;
    // Left zero where no single face is expected; the comparison by component is then skipped,
    // while the facing and plane checks still run.
    ZVec3 normal;
    std::uint32_t material;
  };
  // A half extent of 10 turned by 45 degrees reaches 10 * sqrt(2) = 14.142 along z, so the near
  // edge is at 85.858 and the segment from z = 50 over 100 enters at fraction 0.3586.
  const float corner = 100.0f - 10.0f * std::sqrt(2.0f);
  const Case cases[] = {
      {{-5, 0, 0}, {10, 0, 0}, true, 0.4f, {-1, 0, 0}, 5},
      {{5, 0, 0}, {-10, 0, 0}, true, 0.4f, {1, 0, 0}, 5},
      {{0, 10, 0}, {0, -20, 0}, true, 0.4f, {0, 1, 0}, 5},
      {{0, 0, -13}, {0, 0, 20}, true, 0.5f, {0, 0, -1}, 5},
      {{-5, 2.5f, 0}, {10, 0, 0}, false, 1.0f, {}, 0},  // passes above
      {{-5, 0, 0}, {3, 0, 0}, false, 1.0f, {}, 0},      // stops short
      {{0, 0, 0}, {10, 0, 0}, false, 1.0f, {}, 0},      // starts inside: no face shown
      // The turned box shows an edge to a segment along z: it enters at the corner.
      {{0, 0, 50}, {0, 0, 100}, true, (corner - 50.0f) / 100.0f, {}, 6},
  };
  for (const Case& c : cases) {
    ZCollisionHit hit;
    const bool got = world.LineTest(0, c.start, c.delta, 0, 6, 0, 0, hit);
    ASSERT_EQ(got, c.hit) << c.start.x << "," << c.start.y << "," << c.start.z;
    if (!got) continue;
    EXPECT_NEAR(hit.fraction, c.fraction, 1e-4f);
    EXPECT_EQ(hit.surface, std::int32_t(c.material));
    const ZVec3 n = TriangleNormal(hit);
    EXPECT_LT(ZVec3::Dot(n, c.delta), 0.0f) << "the face's front looks at the segment";
    if (!ZVec3::IsZero(c.normal)) {
      EXPECT_NEAR(n.x, c.normal.x, 1e-5f);
      EXPECT_NEAR(n.y, c.normal.y, 1e-5f);
      EXPECT_NEAR(n.z, c.normal.z, 1e-5f);
    }
    // The hit point lies in the plane of the hit triangle.
    ZVec3 rel;
    ZVec3::Sub(rel, hit.point, hit.corners[0]);
    EXPECT_NEAR(ZVec3::Dot(rel, n), 0.0f, 1e-3f);
  }
}

TEST(ZBoxCollisionWorldTest, TheTreeFindsTheSameNearestBoxAsAScanOfEveryBox) {
  // The fixed seed repeats the same boxes and segments on each run with the same standard library,
  // so a reported segment number can be traced again. Adding or reordering a draw changes
  // everything after it.
  std::mt19937 random(1234);
  std::uniform_real_distribution<float> coord(-1000.0f, 1000.0f);
  std::uniform_real_distribution<float> size(1.0f, 60.0f);
  std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
  ZBoxCollisionWorld world;
  for (int i = 0; i < 1000; ++i) {
    ZVec3 axis{unit(random), unit(random), unit(random)};
    // An axis too short to give a direction is replaced by y, so the rotation stays well formed.
    if (ZVec3::Normalize(axis) < 1e-3f) axis = ZVec3{0, 1, 0};
    ZMat3 rotation;
    ZMat3::SetAxisAngle(rotation, unit(random) * 3.1415927f, axis);
    world.AddBox(rotation, ZVec3{coord(random), coord(random), coord(random)},
                 ZVec3{size(random), size(random), size(random)}, nullptr, std::uint32_t(i + 1));
  }
  int hits = 0;
  for (int i = 0; i < 3000; ++i) {
    const ZVec3 start{coord(random), coord(random), coord(random)};
    // Every third segment may span up to 2000 on each axis and cross many boxes; the others stay
    // within 300, where misses and short reaches are likelier.
    const float reach = i % 3 == 0 ? 2000.0f : 300.0f;
    const ZVec3 delta{unit(random) * reach, unit(random) * reach, unit(random) * reach};
    int expectedBox = -1;
    const float expected = BruteForce(world, start, delta, 0, expectedBox);
    ZCollisionHit hit;
    const bool got = world.LineTest(0, start, delta, 0, 6, 0, 0, hit);
    ASSERT_EQ(got, expectedBox >= 0) << "segment " << i;
    if (!got) continue;
    ++hits;
    // Compared exactly, without tolerance: the world's search has to arrive at the very float that
    // SegmentHitsBox gives the scan, so a change of arithmetic on one side alone can fail here.
    EXPECT_EQ(hit.fraction, expected) << "segment " << i;
    // Box i was added with number i + 1, hence the offset.
    EXPECT_EQ(hit.surface, expectedBox + 1) << "segment " << i;
  }
  EXPECT_GT(hits, 300);  // the sample meets boxes often enough to mean something
}

TEST(ZBoxCollisionWorldTest, RecordsAreSeenByTheirFlagsAndFollowTheirRecords) {
  ZBoxCollisionWorld world;
  ZBaseGeom near, far, level;
  // The three solids stand in a row along the segment, at x = 10, 20 and 30, so whichever is
  // skipped shows the next one behind it.
  near.m_Flags = 0x02;
  near.m_vSize = ZVec3{1.0f, 1.0f, 1.0f};
  near.m_vPosition = ZVec3{10.0f, 0.0f, 0.0f};
  far.m_Flags = 0x02;
  far.m_vSize = ZVec3{1.0f, 1.0f, 1.0f};
  far.m_vPosition = ZVec3{20.0f, 0.0f, 0.0f};
  world.AddRecord(&near, 3);
  world.AddRecord(&far, 4);
  world.AddBox(Identity(), ZVec3{30.0f, 0.0f, 0.0f}, ZVec3{1.0f, 1.0f, 1.0f}, nullptr, 9);
  const ZVec3 start{0.0f, 0.0f, 0.0f};
  const ZVec3 delta{100.0f, 0.0f, 0.0f};
  struct Case {
    std::uint32_t nearFlags;
    std::uint32_t filter;
    std::uint32_t material;  // of the box hit
  };
  const Case cases[] = {
      {0x02, 0, 3},
      {0x00, 0, 4},                   // no category bit: not in the scene's tests
      {0x02 | kGeomDisabled, 0, 4},   // disabled
      {0x02 | kGeomExcluded, 0, 3},   // excluded, but the test does not filter it
      {0x02 | kGeomExcluded, kGeomExcluded, 4},
      {0x02, 0x02, 3},                // category bits in the filter filter nothing
  };
  for (const Case& c : cases) {
    // Changed with no SyncRecords before the test, so the world has to heed a record's present
    // flags, not those it had when added.
    near.m_Flags = c.nearFlags;
    ZCollisionHit hit;
    ASSERT_TRUE(world.LineTest(0, start, delta, 0, 6, c.filter, 0, hit));
    EXPECT_EQ(hit.surface, std::int32_t(c.material)) << std::hex << c.nearFlags << " filter " << c.filter;
    EXPECT_EQ(hit.record, c.material == 3 ? &near : &far);
  }
  near.m_Flags = 0x02;

  // A record's own test sees only its boxes, whatever stands in front.
  ZCollisionHit own;
  ASSERT_TRUE(world.LineTestRecord(&far, start, delta, 0, 0xFFFFFFFFu, own));
  EXPECT_EQ(own.record, &far);
  // The far box spans x = 19 to 21, so a segment of 100 enters it at 0.19; the near box, entered
  // at 0.09, must not answer.
  EXPECT_NEAR(own.fraction, 0.19f, 1e-5f);

  // Moved records are found where they went once synced; removed ones not at all.
  near.m_vPosition = ZVec3{50.0f, 0.0f, 0.0f};
  world.SyncRecords();
  ZCollisionHit moved;
  ASSERT_TRUE(world.LineTest(0, start, delta, 0, 6, 0, 0, moved));
  // The near record now stands at x = 50, behind both others, so this shows only that it left its
  // old place; the segment from above shows that it reached the new one.
  EXPECT_EQ(moved.record, &far);
  ZCollisionHit fromAbove;
  ASSERT_TRUE(world.LineTest(0, ZVec3{50.0f, 10.0f, 0.0f}, ZVec3{0.0f, -20.0f, 0.0f}, 0, 6, 0, 0, fromAbove));
  EXPECT_EQ(fromAbove.record, &near);
  world.RemoveRecord(&far);
  ZCollisionHit removed;
  ASSERT_TRUE(world.LineTest(0, start, delta, 0, 6, 0, 0, removed));
  // With the far record gone, the plain box at x = 30 comes before the near record at 50.
  EXPECT_EQ(removed.surface, 9);
  EXPECT_FALSE(world.LineTestRecord(&far, start, delta, 0, 0xFFFFFFFFu, removed));
}

TEST(ZBoxCollisionWorldTest, InstallingMakesItTheScenesWorldUntilItGoes) {
  ZCollisionBase* before = &GetCollisionWorld();
  {
    // Lives in an inner block so that it is destroyed before the last check, which expects the
    // former world to be back. Otherwise the scene's world would be left pointing at a dead
    // object.
    ZBoxCollisionWorld world;
    world.AddBox(Identity(), ZVec3{0, 0, 0}, ZVec3{1, 1, 1}, nullptr, 1);
    ZCollisionHit hit;
    // The same segment is cast before and after Install, so only the installing can account for
    // the different answer.
    EXPECT_FALSE(GetCollisionWorld().LineTest(0, ZVec3{-5, 0, 0}, ZVec3{10, 0, 0}, 0, 6, 0, 0, hit));
    world.Install();
    EXPECT_TRUE(GetCollisionWorld().LineTest(0, ZVec3{-5, 0, 0}, ZVec3{10, 0, 0}, 0, 6, 0, 0, hit));
  }
  EXPECT_EQ(&GetCollisionWorld(), before);
}

}  // namespace
}  // namespace vq
