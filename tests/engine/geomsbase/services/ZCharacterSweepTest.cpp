#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "engine/geomsbase/services/ZCharacterSweep.h"
#include "engine/geomsbase/services/ZCollisionBase.h"
#include "engine/geomsbase/services/ZCollisionQuery.h"
#include "engine/geomsbase/services/ZGatheredTriangles.h"
#include "engine/system/interface/ZSysInterface.h"
#include "engine/zstdlib/math/ZMath.h"

namespace vq {
namespace {

const ZVec3 kSweepRadii{30.0f, 90.0f, 30.0f};
constexpr float kSweepFrame = 1.0f / 60.0f;  // one frame at the reference rate: velocity = displacement

ZMat3 SweepIdentity() {
  ZMat3 m;
  ZMat3::SetIdentity(m);
  return m;
}

ZMat3 SweepTurnY(float angle) {
  ZMat3 m;
  ZMat3::SetAxisAngle(m, angle, ZVec3{0.0f, 1.0f, 0.0f});
  return m;
}

// A level of world-space triangles, gathered into the frame of a query box as blocks.
class SweepLevel {
 public:
  // One list block per call.
  void AddList(std::vector<ZVec3> corners, std::uint32_t prim = 7) {
    m_Blocks.push_back({std::move(corners), true, prim});
  }
  void AddStrip(std::vector<ZVec3> vertices, std::uint32_t prim = 7) {
    m_Blocks.push_back({std::move(vertices), false, prim});
  }
  // A horizontal rectangle at height y facing up, as one list block of two triangles.
  void AddFloor(float x0, float x1, float z0, float z1, float y, std::uint32_t prim = 7) {
    const ZVec3 a{x0, y, z0}, b{x1, y, z0}, c{x1, y, z1}, d{x0, y, z1};
    AddList({a, b, d, b, c, d}, prim);
  }
  // A vertical rectangle in the plane x = x, from y0 to y1 and z0 to z1.
  void AddWallX(float x, float y0, float y1, float z0, float z1) {
    const ZVec3 a{x, y0, z0}, b{x, y1, z0}, c{x, y1, z1}, d{x, y0, z1};
    AddList({a, b, d, b, c, d});
  }
  // A vertical rectangle in the plane z = z.
  void AddWallZ(float z, float x0, float x1, float y0, float y1) {
    const ZVec3 a{x0, y0, z}, b{x1, y0, z}, c{x1, y1, z}, d{x0, y1, z};
    AddList({a, b, d, b, c, d});
  }

  // The blocks gathered into a buffer in the query box's frame, as Collect leaves them; the
  // buffer stays valid until the next call. Block i carries entry word 0 = i.
  ZSweepInput Gather(const ZMat3& rotation, const ZVec3& centre, const ZVec3& half) {
    m_Buffer.clear();
    for (std::size_t i = 0; i < m_Blocks.size(); ++i) {
      const Block& block = m_Blocks[i];
      const std::size_t at = m_Buffer.size();
      m_Buffer.resize(at + gathered::kHeaderSize + block.vertices.size() * gathered::kVertexSize);
      const std::uint32_t count =
          block.list ? std::uint32_t(block.vertices.size() / 3) | gathered::kListBit : std::uint32_t(block.vertices.size());
      gathered::WriteHeader(m_Buffer.data() + at, count, std::uint32_t(i), block.prim, nullptr);
      std::uint8_t* out = m_Buffer.data() + at + gathered::kHeaderSize;
      for (const ZVec3& world : block.vertices) {
        ZVec3 relative, local;
        ZVec3::Sub(relative, world, centre);
        ZMat3::InvRotateVec(local, relative, rotation);
        gathered::WriteVertex(out, local);
        out += gathered::kVertexSize;
      }
    }
    ZSweepInput input;
    input.boxRotation = rotation;
    input.boxCentre = centre;
    input.boxHalfExtents = half;
    input.buffer = m_Buffer.data();
    input.blockCount = int(m_Blocks.size());
    input.timeStep = kSweepFrame;
    input.surfaceOf = [](void*, std::uint32_t prim) { return std::int32_t(prim * 10); };
    return input;
  }
  int BlockCount() const { return int(m_Blocks.size()); }
  std::vector<std::uint8_t>& Buffer() { return m_Buffer; }

 private:
  struct Block {
    std::vector<ZVec3> vertices;
    bool list;
    std::uint32_t prim;
  };
  std::vector<Block> m_Blocks;
  std::vector<std::uint8_t> m_Buffer;
};

// A character walking: each frame gravity adds -1 to its vertical speed, the walk adds a
// horizontal step, one sweep resolves the frame.
struct SweepWalker {
  ZVec3 position;
  ZVec3 velocity{0.0f, 0.0f, 0.0f};
  ZCharacterContacts contacts;

  void Frames(const ZSweepInput& input, const ZVec3& step, int frames) {
    for (int i = 0; i < frames; ++i) {
      velocity = ZVec3{step.x, velocity.y - 1.0f, step.z};
      ZVec3 target;
      ZVec3::Add(target, position, velocity);
      ZCharacterSweep::Sweep(input, contacts, position, target, kSweepRadii, velocity);
      position = target;
    }
  }
};

struct SweepScenario {
  const char* name;
  std::function<void(SweepLevel&)> build;
  ZVec3 start;
  ZVec3 step;  // walked each frame
  int frames;
  ZVec3 expected;  // where the character comes to rest
  float tolerance;
  bool grounded;
};

// The same level seen from two query boxes: the world's axes, and a box turned a quarter
// about y and placed away from the origin. The answers must not depend on the box.
struct SweepQueryBox {
  ZMat3 rotation;
  ZVec3 centre;
};

TEST(ZCharacterSweepTest, ScenariosComeToRestWhereTheLevelHoldsThem) {
  const float ramp = 0.5235988f;  // 30 degrees
  const SweepScenario scenarios[] = {
      // Standing on a floor one radius above it: no movement, grounded.
      {"floor", [](SweepLevel& l) { l.AddFloor(-500, 500, -500, 500, 0); }, {40, 90, -70}, {0, 0, 0}, 20,
       {40, 90, -70}, 0.02f, true},
      // Walking into a wall at an angle: stopped one radius short of it, the part along the
      // wall kept.
      {"wall slide",
       [](SweepLevel& l) {
         l.AddFloor(-500, 500, -500, 500, 0);
         l.AddWallX(100, 0, 300, -500, 500);
       },
       {40, 90, 0}, {6, 0, 8}, 20, {70, 90, 160}, 0.05f, true},
      // A 25-unit step is climbed in short sweeps.
      {"step climb",
       [](SweepLevel& l) {
         l.AddFloor(-500, 100, -500, 500, 0);
         l.AddWallX(100, 0, 25, -500, 500);
         l.AddFloor(100, 500, -500, 500, 25);
       },
       {0, 90, 0}, {8, 0, 0}, 30, {240, 115, 0}, 0.05f, true},
      // A 40-unit step is a wall: walking at 3 units a frame, the character stops against its
      // edge, which meets the ellipsoid 50 below the centre, where it is
      // 30 * sqrt(1 - (50/90)^2) = 24.94 wide. (Pressed much deeper in one sweep, the edge's
      // normal tips under the floor threshold and the character climbs it: callers keep
      // sweeps short.)
      {"step too high",
       [](SweepLevel& l) {
         l.AddFloor(-500, 100, -500, 500, 0);
         l.AddWallX(100, 0, 40, -500, 500);
         l.AddFloor(100, 500, -500, 500, 40);
       },
       {0, 90, 0}, {3, 0, 0}, 60, {100.0f - 24.94f, 90, 0}, 0.5f, true},
      // Up a 30-degree ramp: the ellipsoid rests on the slope, sqrt(30^2 sin^2 + 90^2 cos^2)
      // from its plane, i.e. 91.65 above the ramp's surface at its x.
      {"ramp",
       [ramp](SweepLevel& l) {
         l.AddFloor(-500, 0, -500, 500, 0);
         const float rise = 400.0f * std::tan(ramp);
         l.AddList({{0, 0, -500}, {400, rise, -500}, {0, 0, 500}, {400, rise, -500}, {400, rise, 500}, {0, 0, 500}});
       },
       {-100, 90, 0}, {5, 0, 0}, 60, {200, 200.0f * std::tan(ramp) + 91.65f, 0}, 1.0f, true},
  };
  const SweepQueryBox boxes[] = {
      {SweepIdentity(), {0, 0, 0}},
      {SweepTurnY(1.5707964f), {300, 50, -200}},
  };
  for (const SweepQueryBox& box : boxes) {
    for (const SweepScenario& s : scenarios) {
      SCOPED_TRACE(std::string(s.name) + (box.centre.x != 0.0f ? " (turned box)" : ""));
      SweepLevel level;
      s.build(level);
      const ZSweepInput input = level.Gather(box.rotation, box.centre, ZVec3{2000, 2000, 2000});
      SweepWalker walker;
      walker.position = s.start;
      walker.contacts.m_bGrounded = true;
      walker.Frames(input, s.step, s.frames);
      EXPECT_NEAR(walker.position.x, s.expected.x, s.tolerance);
      EXPECT_NEAR(walker.position.y, s.expected.y, s.tolerance);
      EXPECT_NEAR(walker.position.z, s.expected.z, s.tolerance);
      EXPECT_EQ(walker.contacts.m_bGrounded, s.grounded);
      EXPECT_EQ(walker.contacts.m_nFloorSurface, 70);
    }
  }
}

TEST(ZCharacterSweepTest, WallSlideKeepsTheVelocityAlongTheWall) {
  SweepLevel level;
  level.AddList({{100, -300, -500}, {100, 300, -500}, {100, -300, 500}, {100, 300, -500}, {100, 300, 500},
                 {100, -300, 500}},
                9);
  const ZSweepInput input = level.Gather(SweepIdentity(), ZVec3{0, 0, 0}, ZVec3{2000, 2000, 2000});
  ZCharacterContacts contacts;
  contacts.m_bGrounded = true;
  // Touching the wall, pressed into it at an angle.
  ZVec3 to{95, 90, 40};
  ZVec3 velocity{30, 0, 40};
  ZCharacterSweep::Sweep(input, contacts, ZVec3{70, 90, 0}, to, kSweepRadii, velocity);
  EXPECT_NEAR(to.x, 70.0f, 0.01f);
  EXPECT_NEAR(to.z, 40.0f, 1e-4f);
  EXPECT_NEAR(velocity.x, 0.0f, 0.01f);
  EXPECT_NEAR(velocity.z, 40.0f, 1e-4f);
  EXPECT_EQ(velocity.y, 0.0f);
  ASSERT_GE(contacts.m_nContacts, 1);
  EXPECT_EQ(contacts.m_Contacts[0].m_nKind, kContactFace);
  // A wall is no floor: touching it gives no floor surface.
  EXPECT_EQ(contacts.m_nFloorSurface, 0);

  // Standing still inside the wall's reach: pushed out, but a push never becomes speed.
  to = ZVec3{80, 90, 0};
  velocity = ZVec3{0, 0, 0};
  ZCharacterSweep::Sweep(input, contacts, ZVec3{80, 90, 0}, to, kSweepRadii, velocity);
  EXPECT_NEAR(to.x, 70.0f, 0.01f);
  EXPECT_EQ(velocity.x, 0.0f);
  EXPECT_EQ(velocity.z, 0.0f);
}

TEST(ZCharacterSweepTest, LandingKeepsTheVerticalVelocityBetweenRequestedAndZero) {
  SweepLevel level;
  level.AddFloor(-500, 500, -500, 500, 0);
  const ZSweepInput input = level.Gather(SweepIdentity(), ZVec3{0, 0, 0}, ZVec3{2000, 2000, 2000});
  struct Case {
    const char* name;
    bool grounded;
    ZVec3 from, to;
    float expectedY, expectedVelocityY;
  };
  const Case cases[] = {
      // Falling through the floor: stopped on it, still moving down by what was made.
      {"falling", false, {0, 150, 30}, {0, 80, 30}, 90.0f, -60.0f},
      // Standing and pulled down by gravity: pushed back up, but the velocity never points up.
      {"standing", true, {0, 90, 30}, {0, 80, 30}, 90.0f, 0.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ZCharacterContacts contacts;
    contacts.m_bGrounded = c.grounded;
    ZVec3 to = c.to;
    ZVec3 velocity;
    ZVec3::Sub(velocity, c.to, c.from);
    EXPECT_TRUE(ZCharacterSweep::Sweep(input, contacts, c.from, to, kSweepRadii, velocity));
    EXPECT_NEAR(to.y, c.expectedY, 0.02f);
    EXPECT_NEAR(velocity.y, c.expectedVelocityY, 0.02f);
    EXPECT_LE(velocity.y, 0.0f);
  }
}

TEST(ZCharacterSweepTest, NoTimeStepGivesNoVelocity) {
  // Without a time step (none set and no frame time) the resolved velocity is 0, not the
  // displacement over no time.
  SweepLevel level;
  level.AddFloor(-500, 500, -500, 500, 0);
  ZSweepInput input = level.Gather(SweepIdentity(), ZVec3{0, 0, 0}, ZVec3{2000, 2000, 2000});
  input.timeStep = 0.0f;
  ZCharacterContacts contacts;
  contacts.m_bGrounded = true;
  ZVec3 to{10, 85, 0};
  ZVec3 velocity{10, -5, 0};
  EXPECT_TRUE(ZCharacterSweep::Sweep(input, contacts, ZVec3{0, 90, 0}, to, kSweepRadii, velocity));
  EXPECT_NEAR(to.y, 90.0f, 0.02f);
  EXPECT_EQ(velocity.x, 0.0f);
  EXPECT_EQ(velocity.y, 0.0f);
  EXPECT_EQ(velocity.z, 0.0f);
}

TEST(ZCharacterSweepTest, AirborneCharacterIsPushedOnlySideways) {
  // A jumper at the height of a ledge's edge: the wall below pushes it back, the edge (a floor
  // contact) does not lift it above the height it is moving at.
  SweepLevel level;
  level.AddWallX(100, 0, 100, -500, 500);
  level.AddFloor(100, 500, -500, 500, 100);
  level.AddWallX(-100, 0, 300, -500, 500);
  const ZSweepInput input = level.Gather(SweepIdentity(), ZVec3{0, 0, 0}, ZVec3{2000, 2000, 2000});
  struct Case {
    const char* name;
    ZVec3 from, to;
    float expectedX;
  };
  const Case cases[] = {
      {"into the wall", {-60, 170, 0}, {-80, 170, 0}, -70.0f},
      {"onto the edge", {80, 170, 0}, {90, 170, 0}, 90.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ZCharacterContacts contacts;
    ZVec3 to = c.to;
    ZVec3 velocity{c.to.x - c.from.x, 0, 0};
    ZCharacterSweep::Sweep(input, contacts, c.from, to, kSweepRadii, velocity);
    EXPECT_EQ(to.y, 170.0f);
    EXPECT_NEAR(to.x, c.expectedX, 0.01f);
  }
}

TEST(ZCharacterSweepTest, TargetIsKeptInsideTheQueryBox) {
  SweepLevel level;  // nothing gathered
  const ZSweepInput input = level.Gather(SweepIdentity(), ZVec3{1000, 0, 0}, ZVec3{200, 150, 200});
  ZCharacterContacts contacts;
  contacts.m_bGrounded = true;
  contacts.m_nContacts = 2;
  ZVec3 to{1500, -400, 1000};
  ZVec3 velocity{7, 0, 5};
  EXPECT_TRUE(ZCharacterSweep::Sweep(input, contacts, ZVec3{1000, 0, 0}, to, kSweepRadii, velocity));
  EXPECT_FLOAT_EQ(to.x, 1170.0f);
  EXPECT_FLOAT_EQ(to.y, -60.0f);
  EXPECT_FLOAT_EQ(to.z, 170.0f);
  // Nothing touched: the velocity stays as given, the old contacts are gone.
  EXPECT_EQ(velocity.x, 7.0f);
  EXPECT_EQ(velocity.z, 5.0f);
  EXPECT_EQ(contacts.m_nContacts, 0);
}

TEST(ZCharacterSweepTest, ObstacleBoxPushesSidewaysOnly) {
  ZSweepObstacle obstacle;
  // A quarter turn about y, exact in floats: the obstacle's x runs along the query box's -z.
  obstacle.rotation.row0 = ZVec3{1, 0, 0};
  obstacle.rotation.row1 = ZVec3{0, 1, 0};
  obstacle.rotation.row2 = ZVec3{0, 0, -1};
  obstacle.centre = ZVec3{20, 0, -10};
  obstacle.halfExtents = ZVec3{50, 100, 80};
  obstacle.set = true;
  struct Case {
    const char* name;
    ZVec3 local;  // in the obstacle's own axes
    bool pushed;
    ZVec3 expected;
  };
  const Case cases[] = {
      {"nearer along x", {-60, 0, 10}, true, {-80.01f, 0, 10}},
      {"nearer along z", {10, 150, 100}, true, {10, 150, 110.01f}},
      {"tie goes along z", {70, 0, 100}, true, {70, 0, 110.01f}},
      {"from above: still sideways", {0, 185, 90}, true, {0, 185, 110.01f}},
      {"outside", {0, 200, 0}, false, {0, 200, 0}},
      {"on the expanded top", {0, 190, 0}, false, {0, 190, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ZVec3 point;
    ZMat3::RotateVec(point, c.local, obstacle.rotation);
    ZVec3::AddTo(point, obstacle.centre);
    EXPECT_EQ(ZCharacterSweep::PushOutOfObstacle(obstacle, point, ZVec3{30, 90, 30}), c.pushed);
    ZVec3 local;
    ZVec3::SubFrom(point, obstacle.centre);
    ZMat3::InvRotateVec(local, point, obstacle.rotation);
    EXPECT_NEAR(local.x, c.expected.x, 1e-3f);
    EXPECT_NEAR(local.y, c.expected.y, 1e-3f);
    EXPECT_NEAR(local.z, c.expected.z, 1e-3f);
  }
  ZSweepObstacle none = obstacle;
  none.set = false;
  ZVec3 inside{0, 0, 0};
  EXPECT_FALSE(ZCharacterSweep::PushOutOfObstacle(none, inside, ZVec3{30, 90, 30}));
}

// A world that names each prim's surface.
class SweepSurfaceWorld : public ZCollisionBase {
 public:
  std::int32_t GetSurfaceId(std::uint32_t prim) override { return std::int32_t(prim) + 100; }
};

TEST(ZCharacterSweepTest, QuerySweepsItsGatheredSetAndItsObstacleBox) {
  // A floor and a door leaf given in world space to a query box turned a quarter and placed
  // away from the origin: the walker stops at the leaf in world space.
  SweepLevel level;
  level.AddFloor(-500, 500, -500, 500, 0);
  const ZMat3 turned = SweepTurnY(1.5707964f);
  const ZVec3 centre{50, 20, -30};
  level.Gather(turned, centre, ZVec3{2000, 2000, 2000});
  SweepSurfaceWorld world;
  ZCollisionQuery query(world);
  query.Begin(level.Buffer().data(), std::int32_t(level.Buffer().size()));
  query.SetBox(turned, centre, ZVec3{2000, 2000, 2000});
  query.m_nBlocks = level.BlockCount();
  query.SetTimeStep(0, 2.0f / 60.0f);  // two reference frames a step: velocity is half the move
  const ZMat3 leafTurn = SweepTurnY(0.4f);
  query.SetObstacleBox(SweepIdentity(), ZVec3{100, 100, 0}, ZVec3{5, 100, 60});

  ZCharacterContacts contacts;
  contacts.m_bGrounded = true;
  ZVec3 position{0, 90, 0};
  ZVec3 velocity{0, 0, 0};
  for (int i = 0; i < 30; ++i) {
    ZVec3 to{position.x + 6, position.y - 1, position.z};
    velocity = ZVec3{6, -1, 0};
    EXPECT_TRUE(query.Sweep(contacts, position, to, kSweepRadii, velocity));
    position = to;
  }
  EXPECT_NEAR(position.x, 100.0f - 5.0f - 30.0f - 0.01f, 0.02f);
  EXPECT_NEAR(position.y, 90.0f, 0.02f);
  EXPECT_NEAR(position.z, 0.0f, 1e-3f);
  EXPECT_EQ(contacts.m_nFloorSurface, 107);
  ZVec3 to{position.x - 4, position.y - 1, position.z};
  velocity = ZVec3{-4, -1, 0};
  query.Sweep(contacts, position, to, kSweepRadii, velocity);
  EXPECT_NEAR(velocity.x, -2.0f, 1e-3f);

  // The obstacle alone: a world point inside the leaf's reach goes out sideways.
  query.SetObstacleBox(leafTurn, ZVec3{100, 100, 0}, ZVec3{5, 100, 60});
  ZVec3 point{98, 150, 10};
  EXPECT_TRUE(query.PushPointOutOfObstacle(point, kSweepRadii));
  ZVec3 local;
  ZVec3::Sub(local, point, ZVec3{100, 100, 0});
  ZMat3::InvRotateVec(local, local, leafTurn);
  EXPECT_NEAR(std::fabs(local.x), 35.01f, 1e-3f);
  EXPECT_NEAR(point.y, 150.0f, 1e-3f);
  EXPECT_FALSE(query.PushPointOutOfObstacle(point, kSweepRadii));
  query.End();
  query.Begin(nullptr, 0);
  point = ZVec3{100, 100, 0};
  EXPECT_FALSE(query.PushPointOutOfObstacle(point, kSweepRadii)) << "Begin clears the obstacle box";
  query.End();
}

// A query without a time step of its own takes the frame's step, however late in the game the
// frame's stamp lies.
TEST(ZCharacterSweepTest, AQueryWithoutATimeStepTakesTheFramesStep) {
  ZSysInterface sys(nullptr);
  sys.Timer().m_lPrevFrameTime = 5000 * 1024;
  sys.Timer().m_lFrameTime = 5000 * 1024 + 64;  // 1/16 s: 3.75 reference frames
  SweepLevel level;
  level.AddFloor(-500, 500, -500, 500, 0);
  const ZVec3 centre{0, 0, 0}, half{2000, 2000, 2000};
  level.Gather(SweepIdentity(), centre, half);
  SweepSurfaceWorld world;
  ZCollisionQuery query(world);
  query.Begin(level.Buffer().data(), std::int32_t(level.Buffer().size()));
  query.SetBox(SweepIdentity(), centre, half);
  query.m_nBlocks = level.BlockCount();

  ZCharacterContacts contacts;
  contacts.m_bGrounded = true;
  ZVec3 to{6, 89, 0};
  ZVec3 velocity{6, -1, 0};
  EXPECT_TRUE(query.Sweep(contacts, ZVec3{0, 90, 0}, to, kSweepRadii, velocity));
  EXPECT_NEAR(to.x, 6.0f, 1e-3f);
  EXPECT_NEAR(to.y, 90.0f, 0.02f);
  EXPECT_NEAR(velocity.x, 6.0f / 3.75f, 1e-4f);
  EXPECT_EQ(velocity.y, 0.0f);
  query.End();
}

TEST(ZCharacterSweepTest, UnitSphereAgainstOneTriangle) {
  // Triangle in the plane y = 0 facing up: (p2 - p0) x (p1 - p0) = (0, 1, 0).
  const ZVec3 p0{0, 0, 0}, p1{4, 0, 0}, p2{0, 0, 4};
  struct Case {
    const char* name;
    ZVec3 centre;
    bool touches;
    std::int32_t kind;
    float depth;
    ZVec3 normal;
  };
  const Case cases[] = {
      {"face from the front", {1, 0.25f, 1}, true, kContactFace, 0.75f, {0, -1, 0}},
      {"face from behind", {1, -0.5f, 1}, true, kContactFace, 0.5f, {0, 1, 0}},
      {"edge 0-1", {2, 0.6f, -0.8f}, true, kContactEdge01, 0.0f, {0, -0.6f, 0.8f}},
      {"edge 1-2", {2.5f, 0, 2.5f}, true, kContactEdge12, 1.0f - 0.7071068f, {-0.7071068f, 0, -0.7071068f}},
      {"edge 2-0", {-0.5f, 0, 2}, true, kContactEdge20, 0.5f, {1, 0, 0}},
      {"vertex 0", {-0.6f, 0, -0.6f}, true, kContactVertex0, 1.0f - 0.8485281f, {0.7071068f, 0, 0.7071068f}},
      {"vertex 1", {4.5f, 0, 0}, true, kContactVertex1, 0.5f, {-1, 0, 0}},
      {"vertex 2", {0, 0.5f, 4.5f}, true, kContactVertex2, 1.0f - 0.7071068f, {0, -0.7071068f, -0.7071068f}},
      {"above, out of reach", {1, 1.5f, 1}, false, 0, 0, {0, 0, 0}},
      {"beside, out of reach", {6, 0, 6}, false, 0, 0, {0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ZSphereContact hit;
    ASSERT_EQ(ZCharacterSweep::SphereTouchesTriangle(c.centre, p0, p1, p2, hit), c.touches);
    if (!c.touches) continue;
    EXPECT_EQ(hit.kind, c.kind);
    EXPECT_NEAR(hit.depth, c.depth, 1e-5f);
    EXPECT_NEAR(hit.normal.x, c.normal.x, 1e-5f);
    EXPECT_NEAR(hit.normal.y, c.normal.y, 1e-5f);
    EXPECT_NEAR(hit.normal.z, c.normal.z, 1e-5f);
  }
  ZSphereContact hit;
  EXPECT_FALSE(ZCharacterSweep::SphereTouchesTriangle(ZVec3{0, 0, 0}, p0, p1, ZVec3{8, 0, 0}, hit))
      << "a triangle without area touches nothing";
}

float g_SweepDraws[6];
int g_SweepDraw = 0;
float SweepDrawFixed(void*) { return g_SweepDraws[g_SweepDraw++ % 6]; }
float SweepDrawSigned(void*) { return 0.0f; }

TEST(ZCharacterSweepTest, CentreOnAnEdgeTakesARandomNormal) {
  // The centre on a corner: edges 1-2 and 0-1 both meet it at distance 0, each draws a normal
  // (the first draw of each too short, drawn again), and the last, edge 0-1, gives the kind.
  const float draws[6] = {0.5f, 0.5f, 0.5f, 0.5f + 0.3f, 0.5f, 0.5f - 0.4f};
  std::copy(draws, draws + 6, g_SweepDraws);
  g_SweepDraw = 0;
  const ZMathRandomSource source{&SweepDrawFixed, &SweepDrawSigned, nullptr};
  const ZMathRandomSource* previous = SetMathRandomSource(&source);
  ZSphereContact hit;
  const bool touches = ZCharacterSweep::SphereTouchesTriangle(ZVec3{4, 0, 0}, ZVec3{0, 0, 0}, ZVec3{4, 0, 0},
                                                              ZVec3{0, 0, 4}, hit);
  SetMathRandomSource(previous);
  ASSERT_TRUE(touches);
  EXPECT_EQ(hit.kind, kContactEdge01);
  EXPECT_FLOAT_EQ(hit.depth, 1.0f);
  EXPECT_NEAR(hit.normal.x, 0.6f, 1e-5f);
  EXPECT_NEAR(hit.normal.y, 0.0f, 1e-5f);
  EXPECT_NEAR(hit.normal.z, -0.8f, 1e-5f);
  EXPECT_EQ(g_SweepDraw, 12);
}

TEST(ZCharacterSweepTest, ContactListKeepsThreeWithTheTouchedFeatureFirst) {
  // Four overlapping floors under the character, each its own triangle of one list block:
  // the fourth contact replaces the first.
  SweepLevel level;
  std::vector<ZVec3> floors;
  for (int i = 0; i < 4; ++i) {
    const float y = -float(i);
    floors.insert(floors.end(), {{-200, y, -200}, {200, y, -200}, {-200, y, 200}});
  }
  level.AddList(floors, 3);
  ZSweepInput input = level.Gather(SweepIdentity(), ZVec3{0, 0, 0}, ZVec3{2000, 2000, 2000});
  ZCharacterContacts contacts;
  contacts.m_bGrounded = true;
  ZVec3 to{-100, 80, -100};
  ZVec3 velocity{0, -10, 0};
  EXPECT_TRUE(ZCharacterSweep::Sweep(input, contacts, ZVec3{-100, 90, -100}, to, kSweepRadii, velocity));
  EXPECT_NEAR(to.y, 90.0f, 0.02f);
  ASSERT_EQ(contacts.m_nContacts, 3);
  EXPECT_EQ(contacts.m_Contacts[0].m_nTriangleIndex, 3);
  EXPECT_EQ(contacts.m_Contacts[1].m_nTriangleIndex, 1);
  EXPECT_EQ(contacts.m_Contacts[2].m_nTriangleIndex, 2);
  EXPECT_EQ(contacts.m_nFloorSurface, 30);

  // An edge contact stores the edge first, a vertex contact the vertex, keeping the winding;
  // a strip block adds only its last touching triangle.
  SweepLevel edges;
  edges.AddList({{0, 0, 0}, {100, 0, 0}, {0, 0, 100}});                 // far edge 1-2 under the feet
  edges.AddStrip({{200, 0, 0}, {300, 0, 0}, {200, 0, -100}, {300, 0, -100}}, 5);  // vertex 1 of triangle 0
  input = edges.Gather(SweepIdentity(), ZVec3{0, 0, 0}, ZVec3{2000, 2000, 2000});
  contacts = ZCharacterContacts{};
  contacts.m_bGrounded = true;
  to = ZVec3{60, 75, 60};
  velocity = ZVec3{0, 0, 0};
  ZCharacterSweep::Sweep(input, contacts, ZVec3{60, 75, 60}, to, kSweepRadii, velocity);
  ASSERT_EQ(contacts.m_nContacts, 1);
  const ZCollisionContact& edge = contacts.m_Contacts[0];
  EXPECT_EQ(edge.m_nKind, kContactEdge12);
  EXPECT_EQ(edge.m_Corners[0].x, 100.0f);
  EXPECT_EQ(edge.m_Corners[1].z, 100.0f);
  EXPECT_EQ(edge.m_Corners[2].x, 0.0f);
  EXPECT_EQ(edge.m_Corners[2].z, 0.0f);
  EXPECT_EQ(edge.m_nEntryPrim, 7u);

  contacts = ZCharacterContacts{};
  contacts.m_bGrounded = true;
  to = ZVec3{300, 75, 10};
  ZCharacterSweep::Sweep(input, contacts, ZVec3{300, 75, 10}, to, kSweepRadii, velocity);
  ASSERT_EQ(contacts.m_nContacts, 1);
  const ZCollisionContact& vertex = contacts.m_Contacts[0];
  EXPECT_EQ(vertex.m_nKind, kContactVertex0);
  EXPECT_EQ(vertex.m_nEntryPrim, 5u);
  EXPECT_EQ(vertex.m_nTriangleIndex, 1) << "the last touching triangle of the strip";
  EXPECT_EQ(vertex.m_Corners[0].x, 300.0f);
  EXPECT_EQ(vertex.m_Corners[0].z, 0.0f);
}

// Where two floors touch him (the foot of a ramp rising out of a floor), the floor surface is
// the one of the floor he sinks into deepest, in whichever order the blocks were gathered and
// whatever kind of block each is.
TEST(ZCharacterSweepTest, TheFloorSurfaceIsTheDeepestFloorsWhateverTheGatheringOrder) {
  // A floor at y 0 (prim 1) and a ramp rising 15 degrees from it along +x (prim 2), both under
  // him where he sinks 3 into the higher of the two near the ramp's foot.
  const float rise = std::tan(15.0f * 3.14159265f / 180.0f);
  const std::vector<ZVec3> floorList = {{-200, 0, -200}, {200, 0, -200}, {-200, 0, 200},
                                        {200, 0, -200}, {200, 0, 200}, {-200, 0, 200}};
  const std::vector<ZVec3> rampList = {{0, 0, -200}, {300, 300 * rise, -200}, {0, 0, 200},
                                       {300, 300 * rise, -200}, {300, 300 * rise, 200}, {0, 0, 200}};
  const std::vector<ZVec3> floorStrip = {{-200, 0, 200}, {200, 0, 200}, {-200, 0, -200}, {200, 0, -200}};
  const std::vector<ZVec3> rampStrip = {{0, 0, 200}, {300, 300 * rise, 200}, {0, 0, -200}, {300, 300 * rise, -200}};
  const struct {
    const char* what;
    bool rampFirst, lists;
    float x;          // where he stands, sinking 3 below the higher floor there
    int wanted;       // surface: prim × 10
  } kCases[] = {
      {"ramp gathered last, lists", false, true, 6, 20},
      {"ramp gathered first, lists", true, true, 6, 20},
      {"ramp gathered last, strips", false, false, 6, 20},
      {"ramp gathered first, strips", true, false, 6, 20},
      {"on the floor at the ramp's foot, ramp last", false, true, -6, 10},
      {"on the floor at the ramp's foot, ramp first", true, true, -6, 10},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    SweepLevel level;
    const auto add = [&](bool ramp) {
      if (c.lists)
        level.AddList(ramp ? rampList : floorList, ramp ? 2 : 1);
      else
        level.AddStrip(ramp ? rampStrip : floorStrip, ramp ? 2 : 1);
    };
    add(c.rampFirst);
    add(!c.rampFirst);
    const ZSweepInput input = level.Gather(SweepIdentity(), ZVec3{0, 0, 0}, ZVec3{2000, 2000, 2000});
    ZCharacterContacts contacts;
    contacts.m_bGrounded = true;
    const float top = std::fmax(0.0f, c.x * rise);
    ZVec3 to{c.x, top + kSweepRadii.y - 3.0f, 0};
    ZVec3 velocity{0, -3, 0};
    EXPECT_TRUE(ZCharacterSweep::Sweep(input, contacts, ZVec3{c.x, top + kSweepRadii.y, 0}, to, kSweepRadii, velocity));
    EXPECT_EQ(contacts.m_nFloorSurface, c.wanted);
  }
}

TEST(ZCharacterSweepTest, KeptContactsFarFromTheStartAreThinnedOut) {
  SweepLevel level;
  level.AddFloor(-500, 500, -500, 500, 0);
  const ZSweepInput input = level.Gather(SweepIdentity(), ZVec3{0, 0, 0}, ZVec3{2000, 2000, 2000});
  ZCharacterContacts contacts;
  contacts.m_bGrounded = true;
  contacts.m_bKeepContacts = true;
  ZCollisionContact far;
  far.m_nKind = kContactVertex0;
  far.m_Corners[0] = ZVec3{400, 0, 400};
  ZCollisionContact near = far;
  near.m_Corners[0] = ZVec3{12, 5, 28};
  // An edge whose line passes near the start but whose ends both lie to one side of it.
  ZCollisionContact beyond;
  beyond.m_nKind = kContactEdge01;
  beyond.m_Corners[0] = ZVec3{40, 10, 30};
  beyond.m_Corners[1] = ZVec3{80, 10, 30};
  contacts.Add(far);
  contacts.Add(beyond);
  contacts.Add(near);
  ZVec3 to{10, 85, 30};
  ZVec3 velocity{0, 0, 0};
  ZCharacterSweep::Sweep(input, contacts, ZVec3{10, 85, 30}, to, kSweepRadii, velocity);
  // The floor's face contact took the first entry (three were held); the edge is dropped and
  // the vertex near the start moves up behind the face.
  ASSERT_EQ(contacts.m_nContacts, 2);
  EXPECT_EQ(contacts.m_Contacts[0].m_nKind, kContactFace);
  EXPECT_EQ(contacts.m_Contacts[1].m_nKind, kContactVertex0);
  EXPECT_EQ(contacts.m_Contacts[1].m_Corners[0].x, 12.0f);
}

TEST(ZCharacterSweepTest, PickContactGeomPrefersTheCurrentGeom) {
  ZCharacterContacts contacts;
  auto* current = reinterpret_cast<ZBaseGeom*>(0x1000);
  auto* other = reinterpret_cast<ZBaseGeom*>(0x2000);
  auto* last = reinterpret_cast<ZBaseGeom*>(0x3000);
  EXPECT_EQ(PickContactGeom(contacts, current), current);
  ZCollisionContact contact;
  contact.m_pRecord = other;
  contacts.Add(contact);
  contact.m_pRecord = last;
  contacts.Add(contact);
  EXPECT_EQ(PickContactGeom(contacts, current), last);
  contact.m_pRecord = current;
  contacts.Add(contact);
  EXPECT_EQ(PickContactGeom(contacts, current), current);
}

}  // namespace
}  // namespace vq
