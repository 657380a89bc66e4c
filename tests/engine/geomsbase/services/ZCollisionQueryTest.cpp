// The collision query over a gathered buffer that a stand-in world writes: nearest-hit ray
// casts over strips and lists (winding, one- and two-sided, fraction bounds, ties), the hit's
// fields, the box frame, box tests (flat and turned boxes) and the lending protocol.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "engine/geomsbase/services/ZCollisionBase.h"

namespace vq {
namespace {

ZMat3 Identity() {
  ZMat3 m;
  ZMat3::SetIdentity(m);
  return m;
}

// Box axes: local x along world -z, local y up, local z along world +x.
ZMat3 QuarterTurn() {
  ZMat3 m;
  m.row2 = {0.0f, 0.0f, -1.0f};
  m.row1 = {0.0f, 1.0f, 0.0f};
  m.row0 = {1.0f, 0.0f, 0.0f};
  return m;
}

// A world whose gathering copies prepared blocks into the caller's buffer.
class GatherWorld : public ZCollisionBase {
 public:
  void AddBlock(bool list, const std::vector<ZVec3>& vertices, std::uint32_t word0, std::uint32_t prim,
                ZBaseGeom* record) {
    const std::size_t at = m_Blocks.size();
    m_Blocks.resize(at + gathered::kHeaderSize + vertices.size() * gathered::kVertexSize);
    const std::uint32_t count = list ? (std::uint32_t(vertices.size() / 3) | gathered::kListBit)
                                     : std::uint32_t(vertices.size());
    gathered::WriteHeader(&m_Blocks[at], count, word0, prim, record);
    for (std::size_t i = 0; i < vertices.size(); ++i)
      gathered::WriteVertex(&m_Blocks[at + gathered::kHeaderSize + i * gathered::kVertexSize], vertices[i]);
    ++m_Count;
  }

  bool GatherTriangles(std::int32_t& blocks, std::uint8_t* buffer, std::int32_t size, const ZMat3& rotation,
                       const ZVec3& centre, const ZVec3& half, std::uint32_t flags, bool rooms, bool dynamic,
                       int nodeType) override {
    gathers.push_back({rotation, centre, half, flags, rooms, dynamic, nodeType});
    EXPECT_LE(m_Blocks.size(), std::size_t(size));
    if (!m_Blocks.empty()) std::memcpy(buffer, m_Blocks.data(), m_Blocks.size());
    blocks = m_Count;
    return true;
  }
  std::int32_t GetSurfaceId(std::uint32_t prim) override { return prim == 7 ? 42 : 1; }

  struct Gather {
    ZMat3 rotation;
    ZVec3 centre, half;
    std::uint32_t flags;
    bool rooms, dynamic;
    int nodeType;
  };
  std::vector<Gather> gathers;
  ZCollisionQuery query{*this};

 private:
  std::vector<std::uint8_t> m_Blocks;
  std::int32_t m_Count = 0;
};

// A query lent out over a 64 KB buffer, its box set and the world's blocks collected.
struct Lent {
  explicit Lent(GatherWorld& world, const ZMat3& rotation = Identity(), const ZVec3& centre = {0, 0, 0})
      : buffer(65536), query(world.query) {
    query.Begin(buffer.data(), std::int32_t(buffer.size()));
    query.SetBox(rotation, centre, ZVec3{500.0f, 500.0f, 500.0f});
    EXPECT_TRUE(query.Collect(ZCollisionQuery::kCollectCharacter));
  }
  ~Lent() { query.End(); }
  std::vector<std::uint8_t> buffer;
  ZCollisionQuery& query;
};

// Two floors under the origin seen from above: a strip of two triangles at y = -10 (its second
// triangle, odd, wound the other way by the strip rule) and a list triangle at y = -20. All face
// up: (c - a) x (b - a) points to +y.
void AddFloors(GatherWorld& world, ZBaseGeom* stripRecord, ZBaseGeom* listRecord) {
  world.AddBlock(false, {{-50, -10, -50}, {50, -10, -50}, {-50, -10, 50}, {50, -10, 50}}, 0x00050004u, 7,
                 stripRecord);
  world.AddBlock(true, {{-80, -20, -80}, {80, -20, -80}, {0, -20, 80}}, 0x00090003u, 3, listRecord);
}

TEST(ZCollisionQueryTest, RayCastFindsTheNearestGatheredTriangle) {
  GatherWorld world;
  ZBaseGeom* strip = reinterpret_cast<ZBaseGeom*>(std::uintptr_t(0x1000));
  ZBaseGeom* list = reinterpret_cast<ZBaseGeom*>(std::uintptr_t(0x2000));
  AddFloors(world, strip, list);
  Lent lent(world);

  struct Case {
    const char* what;
    ZVec3 start, delta;
    bool twoSided;
    bool hits;
    float fraction;
    ZBaseGeom* record;
  };
  const Case cases[] = {
      {"down onto the strip's first triangle", {-20, 0, -20}, {0, -40, 0}, false, true, 0.25f, strip},
      {"down onto the strip's odd triangle", {40, 0, 40}, {0, -40, 0}, false, true, 0.25f, strip},
      {"beside the strip onto the list", {60, 0, -70}, {0, -40, 0}, false, true, 0.5f, list},
      {"up through the floors: back faces", {0, -30, 0}, {0, 40, 0}, false, false, 1.0f, nullptr},
      {"up, two-sided: the list first", {0, -30, 0}, {0, 40, 0}, true, true, 0.25f, list},
      {"starting on the strip: t = 0", {10, -10, 10}, {0, -40, 0}, false, true, 0.0f, strip},
      {"ending on the strip: t = 1 is no hit", {10, 30, 10}, {0, -40, 0}, false, false, 1.0f, nullptr},
      {"parallel to the floors", {-100, -10, 0}, {200, 0, 0}, true, false, 1.0f, nullptr},
      {"zero length", {0, -10, 0}, {0, 0, 0}, true, false, 1.0f, nullptr},
  };
  for (const Case& c : cases) {
    ZCollisionHit hit;
    hit.fraction = 0.01f;  // a ray cast searches the whole segment whatever the record holds
    ASSERT_EQ(lent.query.RayCast(hit, c.start, c.delta, c.twoSided), c.hits) << c.what;
    if (!c.hits) {
      EXPECT_EQ(hit.fraction, 0.01f) << c.what << ": a miss leaves the hit alone";
      continue;
    }
    EXPECT_FLOAT_EQ(hit.fraction, c.fraction) << c.what;
    EXPECT_EQ(hit.record, c.record) << c.what;
    EXPECT_EQ(hit.triangleIndex, -1) << c.what;
    EXPECT_FLOAT_EQ(hit.point.y, c.start.y + c.delta.y * c.fraction) << c.what;
    if (c.record == strip) {
      EXPECT_EQ(hit.entryWord0, 0x00050004u);
      EXPECT_EQ(hit.prim, 7u);
      EXPECT_EQ(hit.surface, 42);
    } else {
      EXPECT_EQ(hit.entryWord0, 0x00090003u);
      EXPECT_EQ(hit.prim, 3u);
      EXPECT_EQ(hit.surface, 1);
    }
  }

  // The odd strip triangle is reported in tested order: v[3], v[2], v[1].
  ZCollisionHit odd;
  ASSERT_TRUE(lent.query.RayCast(odd, ZVec3{40, 0, 40}, ZVec3{0, -40, 0}, false));
  EXPECT_EQ(odd.corners[0].x, 50.0f);
  EXPECT_EQ(odd.corners[0].z, 50.0f);
  EXPECT_EQ(odd.corners[1].x, -50.0f);
  EXPECT_EQ(odd.corners[1].z, 50.0f);
  EXPECT_EQ(odd.corners[2].x, 50.0f);
  EXPECT_EQ(odd.corners[2].z, -50.0f);
}

TEST(ZCollisionQueryTest, RayCastKeepsTheFirstOfTwoTrianglesAtTheSameFraction) {
  GatherWorld world;
  ZBaseGeom* first = reinterpret_cast<ZBaseGeom*>(std::uintptr_t(0x1000));
  ZBaseGeom* second = reinterpret_cast<ZBaseGeom*>(std::uintptr_t(0x2000));
  const std::vector<ZVec3> floor = {{-50, -10, -50}, {50, -10, -50}, {0, -10, 50}};
  world.AddBlock(true, floor, 1, 1, first);
  world.AddBlock(true, floor, 2, 2, second);
  Lent lent(world);
  ZCollisionHit hit;
  ASSERT_TRUE(lent.query.RayCast(hit, ZVec3{0, 0, 0}, ZVec3{0, -20, 0}, false));
  EXPECT_EQ(hit.record, first);
  EXPECT_EQ(hit.prim, 1u);
}

TEST(ZCollisionQueryTest, RayCastWorksInTheBoxFrame) {
  // A wall at local z = 10 facing local +z; the box turned a quarter and centred at (100, 0, 0),
  // so the wall stands at world x = 110 and faces +x.
  GatherWorld world;
  world.AddBlock(true, {{-100, -100, 10}, {0, 100, 10}, {100, -100, 10}}, 0, 7, nullptr);
  Lent lent(world, QuarterTurn(), ZVec3{100, 0, 0});

  ZCollisionHit front;
  ASSERT_TRUE(lent.query.RayCast(front, ZVec3{120, 0, 0}, ZVec3{-40, 0, 0}, false));
  EXPECT_FLOAT_EQ(front.fraction, 0.25f);
  EXPECT_FLOAT_EQ(front.point.x, 110.0f);
  EXPECT_FLOAT_EQ(front.corners[0].z, 10.0f) << "corners stay in the box frame";

  ZCollisionHit back;
  EXPECT_FALSE(lent.query.RayCast(back, ZVec3{100, 0, 0}, ZVec3{40, 0, 0}, false));
  EXPECT_TRUE(lent.query.RayCast(back, ZVec3{100, 0, 0}, ZVec3{40, 0, 0}, true));
  EXPECT_FLOAT_EQ(back.point.x, 110.0f);

  // The same ray given in the box frame: start (0, 0, 20), delta (0, 0, -40).
  ZCollisionHit local;
  ASSERT_TRUE(lent.query.RayCastLocal(local, ZVec3{0, 0, 20}, ZVec3{0, 0, -40}, false));
  EXPECT_FLOAT_EQ(local.fraction, 0.25f);
  EXPECT_FLOAT_EQ(local.point.z, 10.0f) << "the point stays in the box frame";
  EXPECT_FLOAT_EQ(local.point.x, 0.0f);
}

// A fan of segments from one start gets, segment by segment, what RayCast gives each alone
// (the same fraction to the bit, the same triangle, record and surface), one- and two-sided,
// in a turned box, over a soup of strips and lists facing every way.
TEST(ZCollisionQueryTest, RayCastFanAnswersAsSeparateRayCasts) {
  GatherWorld world;
  std::mt19937 rng(5);
  std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
  for (int b = 0; b < 40; ++b) {
    const bool list = (b & 1) != 0;
    const ZVec3 c{unit(rng) * 60.0f, unit(rng) * 60.0f, unit(rng) * 60.0f};
    std::vector<ZVec3> vertices;
    for (int v = 0; v < (list ? 9 : 6); ++v)
      vertices.push_back({c.x + unit(rng) * 25.0f, c.y + unit(rng) * 25.0f, c.z + unit(rng) * 25.0f});
    world.AddBlock(list, vertices, 0x10000u * std::uint32_t(b), b % 2 ? 7u : 9u,
                   reinterpret_cast<ZBaseGeom*>(std::uintptr_t(0x1000 + 16 * b)));
  }
  ZMat3 turned;
  ZMat3::SetAxisAngle(turned, 0.7f, ZVec3{0.0f, 1.0f, 0.0f});
  Lent lent(world, turned, ZVec3{5.0f, -3.0f, 2.0f});
  int hitsSeen = 0, missesSeen = 0;
  for (int fan = 0; fan < 40; ++fan) {
    const ZVec3 start{unit(rng) * 40.0f, unit(rng) * 40.0f, unit(rng) * 40.0f};
    ZVec3 deltas[5];
    for (ZVec3& d : deltas) d = ZVec3{unit(rng) * 120.0f, unit(rng) * 120.0f, unit(rng) * 120.0f};
    for (bool twoSided : {false, true}) {
      ZCollisionHit fanHits[5];
      const std::uint32_t bits = lent.query.RayCastFan(fanHits, start, deltas, 5, twoSided);
      for (int i = 0; i < 5; ++i) {
        ZCollisionHit alone;
        const bool hit = lent.query.RayCast(alone, start, deltas[i], twoSided);
        ASSERT_EQ((bits >> i) & 1u, hit ? 1u : 0u) << fan << " " << i << " " << twoSided;
        (hit ? hitsSeen : missesSeen)++;
        if (!hit) {
          EXPECT_EQ(fanHits[i].fraction, 1.0f);
          EXPECT_EQ(fanHits[i].record, nullptr);
          continue;
        }
        EXPECT_EQ(fanHits[i].fraction, alone.fraction) << fan << " " << i;
        EXPECT_EQ(fanHits[i].record, alone.record) << fan << " " << i;
        EXPECT_EQ(fanHits[i].prim, alone.prim);
        EXPECT_EQ(fanHits[i].entryWord0, alone.entryWord0);
        EXPECT_EQ(fanHits[i].surface, alone.surface);
        EXPECT_EQ(fanHits[i].triangleIndex, -1);
        for (int k = 0; k < 3; ++k) EXPECT_TRUE(ZVec3::Equals(fanHits[i].corners[k], alone.corners[k]));
        EXPECT_TRUE(ZVec3::Equals(fanHits[i].point, alone.point));
      }
    }
  }
  // The soup is dense enough for both answers to be common.
  EXPECT_GT(hitsSeen, 50);
  EXPECT_GT(missesSeen, 50);
  EXPECT_EQ(lent.query.RayCastFan(nullptr, ZVec3{0, 0, 0}, nullptr, 0, true), 0u);
}

// The fan takes its triangles in batches of lanes: of two equal floors the first gathered is
// the hit whatever lanes, groups or batches they fall in, and a hit in a short last group counts.
TEST(ZCollisionQueryTest, RayCastFanKeepsTheFirstOfTrianglesAtTheSameFraction) {
  const struct {
    int first, second, total;  // the floors' places among far-away triangles
  } cases[] = {{0, 1, 2}, {3, 4, 8}, {63, 64, 70}, {65, 66, 67}, {2, 70, 71}};
  const std::vector<ZVec3> floor = {{-50, -10, -50}, {50, -10, -50}, {0, -10, 50}};
  const std::vector<ZVec3> away = {{500, 400, 500}, {510, 400, 500}, {500, 400, 510}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.first << ", " << c.second << " of " << c.total);
    GatherWorld world;
    for (int k = 0; k < c.total; ++k) {
      const bool isFloor = k == c.first || k == c.second;
      world.AddBlock(true, isFloor ? floor : away, std::uint32_t(k), std::uint32_t(k),
                     reinterpret_cast<ZBaseGeom*>(std::uintptr_t(0x1000 + 16 * k)));
    }
    Lent lent(world);
    const ZVec3 deltas[3] = {{0, -20, 0}, {5, -40, 5}, {-5, -20, 0}};
    ZCollisionHit hits[3];
    ASSERT_EQ(lent.query.RayCastFan(hits, ZVec3{0, 0, 0}, deltas, 3, false), 7u);
    for (const ZCollisionHit& hit : hits) EXPECT_EQ(hit.prim, std::uint32_t(c.first));
    EXPECT_FLOAT_EQ(hits[1].fraction, 0.25f);
  }
}

TEST(ZCollisionQueryTest, TestBoxOverlapsGatheredTriangles) {
  GatherWorld world;
  AddFloors(world, nullptr, nullptr);
  Lent lent(world, QuarterTurn(), ZVec3{0, 0, 0});  // a turn about y keeps the floors flat
  ZMat3 tilted;
  ZMat3::SetAxisAngle(tilted, 0.7853982f, ZVec3{1, 0, 0});
  struct Case {
    const char* what;
    ZMat3 rotation;
    ZVec3 centre, half;
    bool overlaps;
  };
  const Case cases[] = {
      {"a box through the strip", Identity(), {0, -10, 0}, {5, 5, 5}, true},
      {"a box above both floors", Identity(), {0, 0, 0}, {5, 5, 5}, false},
      {"a box touching the strip from above", Identity(), {0, -5, 0}, {5, 5, 5}, true},
      {"a flat box lying on the strip", Identity(), {0, -10, 0}, {5, 0, 5}, true},
      {"a flat box just above the strip", Identity(), {0, -9.5f, 0}, {5, 0, 5}, false},
      {"a flat box far above both floors", Identity(), {0, 400, 0}, {5, 0, 5}, false},
      {"a box flat on x standing in the strip", Identity(), {0, -10, 0}, {0, 5, 5}, true},
      {"a box between the floors", Identity(), {60, -15, -70}, {2, 2, 2}, false},
      {"a turned box reaching the strip with its corner", tilted, {0, -3.5f, 0}, {5, 5, 5}, true},
      {"the same box a little higher", tilted, {0, -2.5f, 0}, {5, 5, 5}, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(lent.query.TestBox(c.rotation, c.centre, c.half), c.overlaps) << c.what;
}

TEST(ZCollisionQueryTest, LendingClearsTheObstacleAndHandsTheBoxToTheWorld) {
  GatherWorld world;
  std::uint8_t buffer[2048];
  ZCollisionQuery& query = world.query;
  EXPECT_FALSE(query.IsBusy());
  query.Begin(buffer, sizeof buffer);
  query.m_bObstacleSet = 1;
  query.SetTimeStep(17, 0.5f);
  query.End();

  query.Begin(nullptr, 0);
  EXPECT_TRUE(query.IsBusy());
  EXPECT_EQ(query.m_bObstacleSet, 0);
  EXPECT_EQ(query.m_nBlocks, 0);
  EXPECT_EQ(query.m_nTimeTicks, 17) << "the movement code resets the time step itself";
  query.End();

  query.Begin(buffer, sizeof buffer);
  const ZVec3 centre{1, 2, 3}, half{4, 5, 6};
  query.SetBox(QuarterTurn(), centre, half);
  query.Collect(0x20);
  query.End();
  ASSERT_EQ(world.gathers.size(), 1u);
  const GatherWorld::Gather& g = world.gathers[0];
  EXPECT_EQ(g.centre.z, 3.0f);
  EXPECT_EQ(g.half.y, 5.0f);
  EXPECT_EQ(g.rotation.row2.z, -1.0f);
  EXPECT_EQ(g.flags, 0x20u);
  EXPECT_TRUE(g.rooms);
  EXPECT_TRUE(g.dynamic);
  EXPECT_EQ(g.nodeType, 0);
}

TEST(ZCollisionQueryTest, WorldWithoutGatheringCollectsNothing) {
  ZCollisionBase none;
  ZCollisionQuery query(none);
  std::vector<std::uint8_t> small(1000), big(4000);
  query.Begin(small.data(), std::int32_t(small.size()));
  EXPECT_FALSE(query.Collect(0x20)) << "less than one block's room left";
  query.End();
  query.Begin(big.data(), std::int32_t(big.size()));
  EXPECT_TRUE(query.Collect(0x20));
  EXPECT_EQ(query.m_nBlocks, 0);
  ZCollisionHit hit;
  EXPECT_FALSE(query.RayCast(hit, ZVec3{0, 0, 0}, ZVec3{0, -10, 0}, true));
  EXPECT_FALSE(query.TestBox(Identity(), ZVec3{0, 0, 0}, ZVec3{10, 10, 10}));
  query.End();
}

}  // namespace
}  // namespace vq
