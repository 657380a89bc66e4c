/*
 * Runs the cached box triangle collector against a fake collision world that is installed as the
 * global triangle provider. Each Update either reuses what is cached or asks the fake to fill a
 * word buffer, which is then turned into triangle records that the tests read back. The fake
 * counts its calls, so a test can tell reuse from a fresh collection. The fixture installs the
 * provider before the collector is used and restores the previous one afterwards, because that
 * pointer is shared by whatever runs next.
 */
#include "engine/zstdlib/math/ZFastBoxColi.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "tests/engine/zstdlib/math/ZMathTestUtil.h"
#include "tests/support/VqTestSupport.h"

namespace vq {
namespace {

// A collision world holding fixed world-space triangle groups. It writes them into the
// buffer in the asked box's frame, as the real one does.
class FakeCollisionWorld : public ZBoxTriangleProvider {
 public:
  // A list uses three vertices per triangle. A strip of n vertices gives n - 2 triangles, so the
  // six floor vertices below make four.
  struct Group {
    bool isList;
    std::uint32_t owner;
    std::vector<ZVec3> vertices;  // world space
  };
  std::vector<Group> groups;
  int calls = 0;
  std::uint32_t lastFlags = 0;
  // When set, the raw words are returned as they stand (damaged group headers).
  std::vector<std::uint32_t> rawWords;
  std::uint32_t rawGroupCount = 0;

  std::uint32_t CollectTrianglesInBox(std::uint32_t* buffer, std::uint32_t bufferSize, const ZMat3& rotation,
                                      const ZVec3& centre, const ZVec3&, std::uint32_t queryFlags) override {
    ++calls;
    lastFlags = queryFlags;
    EXPECT_EQ(bufferSize, ZFastBoxColi::kCollectBufferBytes);
    // Raw words take the place of the groups. The copy is clamped to the buffer, but the returned
    // group count is whatever the test set, so it may promise more than was written.
    if (!rawWords.empty()) {
      std::memcpy(buffer, rawWords.data(), std::min<size_t>(rawWords.size() * 4, bufferSize));
      return rawGroupCount;
    }
    std::uint32_t pos = 0;
    // No group is tested against the box here, so triangles outside it reach the collector, which
    // has to drop them itself.
    for (const Group& g : groups) {
      // The header count means triangles for a list but vertices for a strip: 12 list vertices are
      // stored as 4, 6 strip vertices as 6.
      const std::uint32_t count = static_cast<std::uint32_t>(g.isList ? g.vertices.size() / 3 : g.vertices.size());
      // The top bit of the first word marks a list, and the owner goes into word 4.
      const std::uint32_t header[6] = {count | (g.isList ? 0x80000000u : 0u), 0, 0, 0, g.owner, 0};
      std::memcpy(buffer + pos, header, sizeof header);
      pos += 6;
      for (const ZVec3& w : g.vertices) {
        ZVec3 local;
        // The centre must come off before the inverse rotation, since the rotation turns about the
        // box centre and not the world origin.
        ZVec3::Sub(local, w, centre);
        ZMat3::InvRotateVec(local, local, rotation);
        std::memcpy(buffer + pos, &local, sizeof local);
        pos += 3;
      }
    }
    return static_cast<std::uint32_t>(groups.size());
  }

  // Owner 7 is reported as marked and 666 as not a standard object. The added 1000 makes the
  // result differ from the raw header word, so finding 1001 in a record proves that this lookup
  // was used.
  Owner DescribeOwner(std::uint32_t ownerWord) override {
    Owner o;
    o.geomRef = ownerWord + 1000;
    o.isStandardObject = ownerWord != 666;
    o.isMarked = ownerWord == 7;
    return o;
  }
};

class ZFastBoxColiTest : public ::testing::Test {
 protected:
  void SetUp() override { m_previous = SetBoxTriangleProvider(&world); }
  void TearDown() override { SetBoxTriangleProvider(m_previous); }
  FakeCollisionWorld world;
  ZMat3 identity = {{0, 0, 1}, {0, 1, 0}, {1, 0, 0}};

 private:
  ZBoxTriangleProvider* m_previous = nullptr;
};

// A floor strip of four triangles at y = 0 around the origin, and a wall list far away.
void AddFloor(FakeCollisionWorld& w) {
  w.groups.push_back({false, 1, {{-2, 0, -2}, {-2, 0, 2}, {0, 0, -2}, {0, 0, 2}, {2, 0, -2}, {2, 0, 2}}});
}

TEST_F(ZFastBoxColiTest, FirstUpdateCollectsThenReusesInsideTheGrownBox) {
  AddFloor(world);
  // The margin of 1 is added to each half extent, so asking for (1, 1, 1) collects (2, 2, 2). The
  // 32 reaches the provider unchanged as the query flags.
  ZFastBoxColi coli(1.0f, 32);
  EXPECT_FALSE(coli.HasBox());
  coli.Update(ZVec3{0, 0.5f, 0}, identity, ZVec3{1, 1, 1}, false);
  EXPECT_TRUE(coli.HasBox());
  EXPECT_EQ(world.calls, 1);
  EXPECT_EQ(world.lastFlags, 32u);
  EXPECT_EQ(coli.GetTriangleCount(), 4u);
  EXPECT_TRUE(ZVec3::Equals(coli.GetBoxHalfExtents(), ZVec3{2, 2, 2}));

  coli.Update(ZVec3{0, 0.5f, 0}, identity, ZVec3{1, 1, 1}, false);  // same box
  // In x this box spans -0.1 to 1.9, still inside the cached -2 to 2.
  coli.Update(ZVec3{0.9f, 0.5f, 0}, identity, ZVec3{1, 1, 1}, false);  // moved within the margin
  ZMat3 turned;
  ZMat3::SetAxisAngle(turned, 0.3f, ZVec3{0, 1, 0});
  // Turned by 0.3 radians, a half extent of 0.5 reaches about 0.5 * (0.955 + 0.296) = 0.63 along x
  // and z, so the cached box still covers it.
  coli.Update(ZVec3{0, 0.5f, 0}, turned, ZVec3{0.5f, 0.5f, 0.5f}, false);  // smaller and turned
  EXPECT_EQ(world.calls, 1);

  // The far side now lies at 1.5 + 1 = 2.5, past the cached limit of 2.
  coli.Update(ZVec3{1.5f, 0.5f, 0}, identity, ZVec3{1, 1, 1}, false);  // left the grown box
  EXPECT_EQ(world.calls, 2);
  coli.Update(ZVec3{1.5f, 0.5f, 0}, identity, ZVec3{1, 1, 1}, true);  // forced
  EXPECT_EQ(world.calls, 3);
  EXPECT_TRUE(ZVec3::Equals(coli.GetBoxCentre(), ZVec3{1.5f, 0.5f, 0}));
}

TEST_F(ZFastBoxColiTest, StripsAlternateWindingAndRecordsInvertTheEdgeBasis) {
  AddFloor(world);
  ZFastBoxColi coli(0.0f, 0);
  coli.Update(ZVec3{0, 0, 0}, identity, ZVec3{3, 1, 3}, false);
  ASSERT_EQ(coli.GetTriangleCount(), 4u);
  for (std::uint32_t i = 0; i < 4; ++i) {
    const ZFastBoxTriangle& t = coli.GetTriangle(i);
    EXPECT_EQ(t.owner, 1001u);
    // Every strip triangle faces the same way.
    EXPECT_NEAR(std::abs(t.normal.y), 1.0f, 1e-6f);
    // The check above accepts either sign, so this comparison is what proves that the reversed
    // strip triangles face the same side.
    EXPECT_EQ(t.normal.y, coli.GetTriangle(0).normal.y);
    // offset = a*e1 + b*e2 + h*n  ->  offset * inverse = (a, b, h).
    ZVec3 e1, e2;
    ZVec3::Sub(e1, t.p1, t.p0);
    ZVec3::Sub(e2, t.p2, t.p0);
    ZVec3 offset;
    ZVec3::ScaleTo(offset, e1, 0.25f);
    ZVec3::AddScaledTo(offset, e2, 0.5f);
    ZVec3::AddScaledTo(offset, t.normal, 3.0f);
    // The offset is multiplied as a row vector, so each result takes every third float: m[0], m[3]
    // and m[6] give a.
    const float* m = t.inverseEdges.Floats();
    const float a = offset.x * m[0] + offset.y * m[3] + offset.z * m[6];
    const float b = offset.x * m[1] + offset.y * m[4] + offset.z * m[7];
    const float h = offset.x * m[2] + offset.y * m[5] + offset.z * m[8];
    EXPECT_NEAR(a, 0.25f, 1e-5f);
    EXPECT_NEAR(b, 0.5f, 1e-5f);
    EXPECT_NEAR(h, 3.0f, 1e-5f);
  }
  // The first triangle keeps its order, the second is reversed.
  EXPECT_TRUE(ZVec3::Equals(coli.GetTriangle(0).p0, ZVec3{-2, 0, -2}));
  // The second triangle uses strip vertices 1, 2 and 3. Reversed, it starts at vertex 3, which is
  // (0, 0, 2).
  EXPECT_TRUE(ZVec3::Equals(coli.GetTriangle(1).p0, ZVec3{0, 0, 2}));
}

TEST_F(ZFastBoxColiTest, SkipsUnusableTrianglesAndMarkedOwners) {
  world.groups.push_back({true, 2,
                          {{0, 0, 0}, {0, 0, 1}, {1, 0, 0},          // kept
                           {0, 0, 0}, {0, 0, 0}, {1, 0, 0},          // two equal corners
                           {50, 0, 50}, {50, 0, 51}, {51, 0, 50},    // outside the box
                           {0, 0, 0}, {0.5f, 0, 0.5f}, {1, 0, 1}}});  // collinear: no inverse
  world.groups.push_back({true, 7, {{0, 0.1f, 0}, {0, 0.1f, 1}, {1, 0.1f, 0}}});  // marked owner
  ZFastBoxColi coli(0.5f, 0);
  coli.Update(ZVec3{0, 0, 0}, identity, ZVec3{2, 2, 2}, false);
  // Marked owners are kept by default, so the marked triangle counts beside the one usable list
  // triangle.
  EXPECT_EQ(coli.GetTriangleCount(), 2u);
  coli.SetSkipMarkedOwners(true);
  // The box has not changed, so without the forced flag the old table would be reused and the new
  // setting would not show.
  coli.Update(ZVec3{0, 0, 0}, identity, ZVec3{2, 2, 2}, true);
  ASSERT_EQ(coli.GetTriangleCount(), 1u);
  EXPECT_EQ(coli.GetTriangle(0).owner, 1002u);

  test::ScopedAssertThrow asserts;
  EXPECT_THROW(coli.GetTriangle(1), test::AssertionFailure);
  world.groups.push_back({true, 666, {{0, 0, 0}, {0, 0, 1}, {1, 0, 0}}});  // not a standard object
  EXPECT_THROW(coli.Update(ZVec3{0, 0, 0}, identity, ZVec3{2, 2, 2}, true), test::AssertionFailure);
}

TEST_F(ZFastBoxColiTest, EdgeDataGivesUnitInPlaneNormals) {
  world.groups.push_back({true, 3, {{0, 0, 0}, {0, 0, 1}, {1, 0, 0}}});
  ZFastBoxColi coli(0.0f, 0);
  coli.SetEdgeData(true);
  coli.Update(ZVec3{0, 0, 0}, identity, ZVec3{2, 2, 2}, false);
  ASSERT_EQ(coli.GetTriangleCount(), 1u);
  const ZFastBoxTriangle& t = coli.GetTriangle(0);
  EXPECT_TRUE(ZVec3::Equals(t.p1, ZVec3{0, 0, 1}));
  EXPECT_TRUE(ZVec3::Equals(t.p2, ZVec3{1, 0, 0}));
  for (const ZVec3& n : {t.edgeNormal1, t.edgeNormal2, t.bisector}) {
    EXPECT_NEAR(ZVec3::Length(n), 1.0f, 1e-6f);
    EXPECT_NEAR(ZVec3::Dot(n, t.normal), 0.0f, 1e-6f);
  }
  // Edge normals point away from the opposite corner; the bisector at p0 is their
  // negated, normalised sum.
  EXPECT_LT(ZVec3::Dot(t.edgeNormal1, t.p2), 0.0f);
  EXPECT_LT(ZVec3::Dot(t.edgeNormal2, t.p1), 0.0f);
  // For this triangle the edge normals are (-1, 0, 0) and (0, 0, -1), which gives a bisector of
  // about (0.707, 0, 0.707), pointing from p0 into the triangle.
  ZVec3 sum;
  ZVec3::Add(sum, t.edgeNormal1, t.edgeNormal2);
  ZVec3::Normalize(sum);
  ZVec3::Negate(sum);
  EXPECT_LT(ZVec3::Distance(sum, t.bisector), 1e-6f);
}

TEST_F(ZFastBoxColiTest, DamagedGroupCountsStopAtTheBufferEnd) {
  test::ScopedLogCapture log;
  // One valid list group, then a strip whose count runs far past the buffer.
  const float tri[9] = {0, 0, 0, 0, 0, 1, 1, 0, 0};
  world.rawWords = {0x80000001u, 0, 0, 0, 4, 0};
  for (float f : tri) {
    std::uint32_t w;
    std::memcpy(&w, &f, 4);
    world.rawWords.push_back(w);
  }
  for (std::uint32_t w : {0x7FFFFFFFu, 0u, 0u, 0u, 4u, 0u}) world.rawWords.push_back(w);
  // A group count this large means that only the buffer limit can end the walk. The valid group
  // read before the damaged one must survive.
  world.rawGroupCount = 1000000;
  ZFastBoxColi coli(0.0f, 0);
  coli.Update(ZVec3{0, 0, 0}, identity, ZVec3{2, 2, 2}, false);
  EXPECT_EQ(coli.GetTriangleCount(), 1u);
  EXPECT_TRUE(log.Contains("runs past the collection buffer"));

  // A list count whose triangle total overflows 32 bits is refused as well.
  world.rawWords = {0xAAAAAAABu, 0, 0, 0, 4, 0};
  // Without its top bit the count is 715827883 triangles. At 36 bytes each that is 25769803788,
  // which wraps to 12 in 32 bits and would seem to fit.
  world.rawGroupCount = 1;
  coli.Update(ZVec3{0, 0, 0}, identity, ZVec3{2, 2, 2}, true);
  EXPECT_EQ(coli.GetTriangleCount(), 0u);
}

TEST_F(ZFastBoxColiTest, NoGroupsLeaveTheTableEmpty) {
  ZFastBoxColi coli(0.0f, 0);
  coli.Update(ZVec3{0, 0, 0}, identity, ZVec3{2, 2, 2}, false);
  EXPECT_EQ(coli.GetTriangleCount(), 0u);
  EXPECT_EQ(world.calls, 1);
}

TEST_F(ZFastBoxColiTest, ManyTrianglesGrowTheTable) {
  FakeCollisionWorld::Group g{true, 9, {}};
  for (int i = 0; i < 300; ++i) {
    // x runs from -1.5 to 1.49 and the third corner reaches 1.99, so all 300 triangles stay within
    // the half extent of 2 and none is dropped.
    const float x = -1.5f + 0.01f * i;
    g.vertices.insert(g.vertices.end(), {{x, 0, 0}, {x, 0, 0.5f}, {x + 0.5f, 0, 0}});
  }
  world.groups.push_back(g);
  ZFastBoxColi coli(0.0f, 0);
  coli.Update(ZVec3{0, 0, 0}, identity, ZVec3{2, 2, 2}, false);
  ASSERT_EQ(coli.GetTriangleCount(), 300u);
  EXPECT_FLOAT_EQ(coli.GetTriangle(299).p0.x, -1.5f + 2.99f);
}

}  // namespace
}  // namespace vq
