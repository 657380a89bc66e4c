#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

#include "engine/collision/ZBoxCollisionQuery.h"
#include "engine/collision/ZBoxCollisionWorld.h"
#include "engine/geomsbase/geoms/ZBaseGeom.h"

namespace vq {
namespace {

const ZVec3 kPlayerHalf{35.0f, 100.0f, 35.0f};

ZMat3 QueryIdentity() {
  ZMat3 m;
  ZMat3::SetIdentity(m);
  return m;
}

ZMat3 QueryTurn(float angle, const ZVec3& axis) {
  ZMat3 m;
  ZMat3::SetAxisAngle(m, angle, axis);
  return m;
}

// A world with a query taken around everything in it, as a mover's frame takes one.
struct QueryScene {
  ZBoxCollisionWorld world;
  ZCollisionQuery* query = nullptr;
  void Begin() {
    query = world.BeginQuery(65600);
    query->SetBox(QueryIdentity(), ZVec3{0, 0, 0}, ZVec3{5000, 5000, 5000});
    query->Collect(0x20);
  }
  ~QueryScene() {
    if (query) world.EndQuery(query);
  }
  // A frame of a mover: gravity -3 per tick on the carried vertical speed, plus a step.
  std::uint32_t Frame(ZVec3& position, ZVec3& velocity, const ZVec3& step, ZCollisionObject& object) {
    velocity.x = step.x;
    velocity.z = step.z;
    velocity.y += -3.0f;
    ZVec3 target;
    ZVec3::Add(target, position, velocity);
    const std::uint32_t hits = query->MoveBox(object, position, target, kPlayerHalf, velocity);
    position = target;
    return hits;
  }
};

// The deepest overlap of the mover with any box of the world (0 or less: outside them all).
float DeepestOverlap(const ZBoxCollisionWorld& world, const ZVec3& centre, const ZVec3& half) {
  float deepest = -1e30f;
  for (int i = 0; i < world.GetBoxCount(); ++i) {
    ZVec3 n;
    deepest =
        std::fmax(deepest, BoxPenetration(ZBoxCollisionWorld::SolidOf(world.GetBox(i)), centre, half, n));
  }
  return deepest;
}

TEST(ZBoxCollisionQueryTest, AMoverStandsOnAFloorAndStopsAtAWall) {
  QueryScene scene;
  scene.world.AddBox(QueryIdentity(), ZVec3{0, -10, 0}, ZVec3{1000, 10, 1000}, nullptr,
                     7);  // floor, top y = 0
  scene.world.AddBox(QueryIdentity(), ZVec3{300, 100, 0}, ZVec3{10, 100, 1000}, nullptr,
                     8);  // wall, face x = 290
  scene.Begin();

  ZVec3 position{0.0f, 150.0f, 0.0f};
  ZVec3 velocity{0.0f, 0.0f, 0.0f};
  ZCollisionObject object;
  for (int frame = 0; frame < 60; ++frame) scene.Frame(position, velocity, ZVec3{0, 0, 0}, object);
  EXPECT_NEAR(position.y, 100.0f, 0.02f) << "feet on the floor";
  EXPECT_GT(position.y, 100.0f) << "never in it";
  EXPECT_TRUE(object.groundContact);
  EXPECT_EQ(object.groundMaterial, 7u);
  EXPECT_EQ(velocity.y, 0.0f) << "standing does not gather falling speed";

  // Walking at the wall at 45 degrees: stopped along x, sliding on along z.
  std::uint32_t hits = 0;
  for (int frame = 0; frame < 100; ++frame) hits |= scene.Frame(position, velocity, ZVec3{5, 0, 5}, object);
  EXPECT_NEAR(position.x, 290.0f - 35.0f, 0.02f);
  EXPECT_LE(position.x, 255.0f);
  EXPECT_NEAR(position.z, 500.0f, 0.5f);
  EXPECT_NEAR(position.y, 100.0f, 0.02f);
  EXPECT_TRUE(hits & kMoveHitWall);
  EXPECT_TRUE(hits & kMoveHitGround);
  EXPECT_EQ(velocity.x, 0.0f) << "the wall takes the speed that goes into it";
  EXPECT_EQ(velocity.z, 5.0f);
}

TEST(ZBoxCollisionQueryTest, AMoverWalksUpARampAndStandsOnIt) {
  QueryScene scene;
  scene.world.AddBox(QueryIdentity(), ZVec3{0, -10, 0}, ZVec3{2000, 10, 2000}, nullptr, 1);
  // A ramp rising along +x at 20 degrees: a slab turned about z, its top face through the
  // origin... placed so that its foot is at x = 200 on the floor.
  const float slope = 0.34906585f;
  const ZMat3 turn = QueryTurn(slope, ZVec3{0, 0, 1});
  const ZVec3 up{-std::sin(slope), std::cos(slope), 0.0f};  // the top face's normal
  const ZVec3 along{std::cos(slope), std::sin(slope), 0.0f};
  const float halfLength = 600.0f, halfThick = 20.0f;
  // Top face centre at foot + along * halfLength; the box centre below it by its half thickness.
  const ZVec3 foot{200.0f, 0.0f, 0.0f};
  ZVec3 centre = foot;
  ZVec3::AddScaledTo(centre, along, halfLength);
  ZVec3::AddScaledTo(centre, up, -halfThick);
  ZMat3 rampRotation = turn;
  ZVec3 rotatedUp;
  ZMat3::RotateVec(rotatedUp, ZVec3{0, 1, 0}, rampRotation);
  ASSERT_NEAR(rotatedUp.x, up.x, 1e-5f) << "the test's turn goes the way it thinks";
  scene.world.AddBox(rampRotation, centre, ZVec3{halfLength, halfThick, 300.0f}, nullptr, 2);
  scene.Begin();

  ZVec3 position{0.0f, 100.01f, 0.0f};
  ZVec3 velocity{0.0f, 0.0f, 0.0f};
  ZCollisionObject object;
  for (int frame = 0; frame < 120; ++frame) scene.Frame(position, velocity, ZVec3{4, 0, 0}, object);
  // The mover's lower edge nearest the slope rests on it: the corner at x - 35.
  const float cornerX = position.x + 35.0f;  // the leading lower corner touches the rising face
  const float surface = (cornerX - foot.x) * std::tan(slope);
  EXPECT_GT(position.x, 400.0f) << "the ramp did not stop it";
  EXPECT_NEAR(position.y - 100.0f, surface, 0.05f);
  EXPECT_TRUE(object.groundContact);
  EXPECT_EQ(object.groundMaterial, 2u);

  // Standing on the ramp: no creeping down.
  const ZVec3 stood = position;
  for (int frame = 0; frame < 60; ++frame) scene.Frame(position, velocity, ZVec3{0, 0, 0}, object);
  EXPECT_NEAR(position.x, stood.x, 1e-3f);
  EXPECT_NEAR(position.y, stood.y, 1e-3f);
  EXPECT_TRUE(object.groundContact);
}

// Random worlds of turned boxes and random moves from outside them: the mover ends outside
// every box, pushed by solids of the query or not.
TEST(ZBoxCollisionQueryTest, AMoverNeverEndsInsideABox) {
  std::mt19937 random(77);
  std::uniform_real_distribution<float> coord(-600.0f, 600.0f);
  std::uniform_real_distribution<float> size(5.0f, 120.0f);
  std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
  struct Case {
    float reach;  // of a move
    bool pusher;  // a solid of the query overlaps the start
  };
  const Case cases[] = {{5.0f, false}, {60.0f, false}, {400.0f, false}, {30.0f, true}};
  for (const Case& c : cases) {
    QueryScene scene;
    for (int i = 0; i < 120; ++i) {
      ZVec3 axis{unit(random), unit(random), unit(random)};
      if (ZVec3::Normalize(axis) < 1e-3f) axis = ZVec3{0, 1, 0};
      scene.world.AddBox(QueryTurn(unit(random) * 3.1415927f, axis),
                         ZVec3{coord(random), coord(random), coord(random)},
                         ZVec3{size(random), size(random), size(random)}, nullptr, 1);
    }
    scene.Begin();
    int moved = 0;
    for (int trial = 0; trial < 400; ++trial) {
      const ZVec3 half{size(random) * 0.5f, size(random), size(random) * 0.5f};
      const ZVec3 start{coord(random), coord(random), coord(random)};
      if (DeepestOverlap(scene.world, start, half) > 0.0f) continue;
      scene.world.EndQuery(scene.query);
      scene.Begin();
      if (c.pusher) {
        ZVec3 at = start;
        at.x += unit(random) * half.x;
        at.z += unit(random) * half.z;
        scene.query->AddSolidBox(QueryTurn(unit(random), ZVec3{0, 1, 0}), at, ZVec3{40, 40, 40}, nullptr);
      }
      ZVec3 target{start.x + unit(random) * c.reach, start.y + unit(random) * c.reach,
                   start.z + unit(random) * c.reach};
      ZVec3 velocity{1, 2, 3};
      ZCollisionObject object;
      scene.query->MoveBox(object, start, target, half, velocity);
      ASSERT_LE(DeepestOverlap(scene.world, target, half), 1e-3f)
          << "trial " << trial << " from " << start.x << "," << start.y << "," << start.z;
      if (ZVec3::DistanceSq(start, target) > 1.0f) ++moved;
    }
    EXPECT_GT(moved, 100) << "the sample moves often enough to mean something";
  }
}

TEST(ZBoxCollisionQueryTest, APusherDrivesTheMoverUpToAWallButNotIntoIt) {
  QueryScene scene;
  scene.world.AddBox(QueryIdentity(), ZVec3{110, 100, 0}, ZVec3{10, 200, 500}, nullptr,
                     3);  // wall face x = 100
  scene.Begin();
  // The mover at x = 40 spans 5..75; a block moved in from the left overlaps it by 50, and
  // its shortest way out (+x, 50) would put it 25 units into the wall.
  scene.query->AddSolidBox(QueryIdentity(), ZVec3{-25, 0, 0}, ZVec3{80, 300, 300}, nullptr);
  ZVec3 position{40.0f, 0.0f, 0.0f};
  ZVec3 target = position;
  ZVec3 velocity{};
  ZCollisionObject object;
  const std::uint32_t hits = scene.query->MoveBox(object, position, target, kPlayerHalf, velocity);
  EXPECT_TRUE(hits & kMoveHitStuck);
  EXPECT_LE(target.x + 35.0f, 100.0f) << "outside the wall";
  EXPECT_NEAR(target.x, 65.0f, 0.02f) << "up against it";

  // With room behind, the push clears the block without anything stuck.
  QueryScene open;
  open.world.AddBox(QueryIdentity(), ZVec3{410, 100, 0}, ZVec3{10, 200, 500}, nullptr, 3);
  open.Begin();
  open.query->AddSolidBox(QueryIdentity(), ZVec3{-25, 0, 0}, ZVec3{80, 300, 300}, nullptr);
  ZVec3 freed = position;
  EXPECT_EQ(open.query->MoveBox(object, position, freed, kPlayerHalf, velocity) & kMoveHitStuck, 0u);
  EXPECT_NEAR(freed.x, 55.0f + 35.0f + 0.01f, 0.02f);
}

TEST(ZBoxCollisionQueryTest, AMoverIsNotStoppedByItsOwnBoxes) {
  QueryScene scene;
  ZBaseGeom self, other;
  scene.Begin();
  // The mover stands inside its own record's box.
  scene.query->AddSolidBox(QueryIdentity(), ZVec3{0, 0, 0}, ZVec3{30, 90, 30}, &self);
  scene.query->AddSolidBox(QueryIdentity(), ZVec3{200, 0, 0}, ZVec3{10, 100, 100}, &other);
  struct Case {
    const ZBaseGeom* owner;
    float moveX;
    float endX;  // -1: pushed out of the box it starts in, somewhere
  };
  const Case cases[] = {
      {&self, 0.0f, 0.0f},              // stays
      {&self, 300.0f, 190.0f - 35.0f},  // through its own box, stopped by the other
      {nullptr, 0.0f, -1.0f},           // a box of no owner: pushed out of it
  };
  for (const Case& c : cases) {
    ZVec3 target{c.moveX, 0.0f, 0.0f};
    ZVec3 velocity{};
    ZCollisionObject object;
    object.owner = c.owner;
    const std::uint32_t hits = scene.query->MoveBox(object, ZVec3{0, 0, 0}, target, kPlayerHalf, velocity);
    EXPECT_EQ(object.owner, c.owner) << "the owner stays";
    if (c.endX >= 0.0f) {
      EXPECT_NEAR(target.x, c.endX, 0.02f) << c.moveX;
      EXPECT_NEAR(target.z, 0.0f, 1e-4f);
    } else {
      EXPECT_GT(ZVec3::Length(target), 60.0f);
      EXPECT_EQ(hits & kMoveHitStuck, 0u);
    }
  }
}

TEST(ZBoxCollisionQueryTest, MovesEndWhateverTheyAreGiven) {
  QueryScene scene;
  // A narrow V: two walls leaning into each other, and a floor.
  scene.world.AddBox(QueryIdentity(), ZVec3{0, -10, 0}, ZVec3{1000, 10, 1000}, nullptr, 1);
  scene.world.AddBox(QueryTurn(0.3f, ZVec3{0, 1, 0}), ZVec3{100, 100, -60}, ZVec3{10, 100, 80}, nullptr, 1);
  scene.world.AddBox(QueryTurn(-0.3f, ZVec3{0, 1, 0}), ZVec3{100, 100, 60}, ZVec3{10, 100, 80}, nullptr, 1);
  scene.Begin();
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    ZVec3 target;
    bool stays;  // refused: the mover keeps its place
  };
  const ZVec3 start{0.0f, 50.01f, 0.0f};
  const Case cases[] = {
      {{nan, 50, 0}, true},
      {{inf, 50, 0}, true},
      {{1e30f, -1e30f, 1e30f}, false},  // clamped into the query box, then swept
      {{400, 40, 0}, false},            // into the V
  };
  for (const Case& c : cases) {
    ZVec3 target = c.target;
    ZVec3 velocity{nan, 0, 0};
    ZCollisionObject object;
    scene.query->MoveBox(object, start, target, ZVec3{20, 50, 20}, velocity);
    EXPECT_TRUE(std::isfinite(target.x) && std::isfinite(target.y) && std::isfinite(target.z));
    EXPECT_TRUE(std::isfinite(velocity.x));
    if (c.stays) {
      EXPECT_TRUE(ZVec3::Equals(target, start));
    }
    EXPECT_LE(DeepestOverlap(scene.world, target, ZVec3{20, 50, 20}), 1e-3f);
  }
}

TEST(ZBoxCollisionQueryTest, QueriesGatherOnlyWithABufferAndOnlyInTheirBox) {
  ZBoxCollisionWorld world;
  ZBaseGeom crate;
  crate.m_Flags = 0x02;
  crate.m_vSize = ZVec3{10.0f, 10.0f, 10.0f};
  crate.m_vPosition = ZVec3{0.0f, 0.0f, 0.0f};
  world.AddRecord(&crate, 4);
  world.AddBox(QueryIdentity(), ZVec3{500, 0, 0}, ZVec3{10, 10, 10}, nullptr, 5);

  ZCollisionQuery* query = world.BeginQuery(65536);
  EXPECT_TRUE(world.IsQueryActive());
  query->SetBox(QueryIdentity(), ZVec3{0, 0, 0}, ZVec3{100, 100, 100});
  query->Collect(0x20);
  EXPECT_EQ(static_cast<ZBoxCollisionQuery*>(query)->GetSolidCount(), 1);
  EXPECT_TRUE(query->TestBox(QueryTurn(0.7f, ZVec3{0, 1, 0}), ZVec3{0, 22, 0}, ZVec3{5, 15, 5}));
  EXPECT_FALSE(query->TestBox(QueryIdentity(), ZVec3{0, 26, 0}, ZVec3{5, 15, 5}));
  ZCollisionHit hit;
  ASSERT_TRUE(query->RayCast(hit, ZVec3{-50, 0, 0}, ZVec3{100, 0, 0}, false));
  EXPECT_NEAR(hit.fraction, 0.4f, 1e-5f);
  EXPECT_EQ(hit.surface, 4);
  EXPECT_FALSE(query->RayCast(hit, ZVec3{450, 0, 0}, ZVec3{100, 0, 0}, false)) << "outside the query box";
  world.EndQuery(query);
  EXPECT_FALSE(world.IsQueryActive());

  ZCollisionQuery* bare = world.BeginQuery(0);
  bare->SetBox(QueryIdentity(), ZVec3{0, 0, 0}, ZVec3{100, 100, 100});
  bare->Collect(0x20);
  EXPECT_EQ(static_cast<ZBoxCollisionQuery*>(bare)->GetSolidCount(), 0);
  world.EndQuery(bare);

  // The record's own boxes, and the geoms in a box.
  EXPECT_TRUE(world.TestObjectBox(&crate, 0x20, ZVec3{0, 14, 0}, QueryIdentity(), ZVec3{5, 5, 5}));
  EXPECT_FALSE(world.TestObjectBox(&crate, 0x20, ZVec3{0, 16, 0}, QueryIdentity(), ZVec3{5, 5, 5}));
}

}  // namespace
}  // namespace vq
