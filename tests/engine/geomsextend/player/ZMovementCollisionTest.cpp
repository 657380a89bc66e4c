// The movement modes against the collision world: standing, walking into walls, the swept
// steps of a frame's move.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/geomsextend/player/ZMovementBaseMove.h"
#include "engine/geomsextend/player/ZMovementFlags.h"
#include "engine/geomsextend/player/ZMovementStand.h"
#include "tests/engine/collision/CollisionBoxLevel.h"
#include "tests/engine/geomsbase/SceneTestFixtures.h"
#include "tests/engine/geomsextend/player/FakeMovementPlayer.h"

namespace vq {
namespace {

using test::FakeMovementPlayer;

ZMat3 SweepIdentity() {
  ZMat3 m;
  ZMat3::SetIdentity(m);
  return m;
}

// Passes every call on to the world's query and writes the swept moves down.
class CountingQuery final : public ZCollisionQuery {
 public:
  explicit CountingQuery(ZCollisionQuery& inner) : ZCollisionQuery(inner.GetWorld()), m_Inner(inner) {}
  void SetBox(const ZMat3& r, const ZVec3& c, const ZVec3& h) override { m_Inner.SetBox(r, c, h); }
  bool Collect(std::uint32_t flags) override { return m_Inner.Collect(flags); }
  bool RayCast(ZCollisionHit& hit, const ZVec3& s, const ZVec3& d, bool f) override {
    return m_Inner.RayCast(hit, s, d, f);
  }
  bool TestBox(const ZMat3& r, const ZVec3& c, const ZVec3& h) override { return m_Inner.TestBox(r, c, h); }
  std::uint32_t MoveBox(ZCollisionObject& object, const ZVec3& start, ZVec3& target, const ZVec3& half,
                        ZVec3& velocity) override {
    // Written down before the call, because the inner query takes the target by reference and may
    // shorten it. The record therefore holds the step that was asked for, not the one that was
    // reached.
    moves.push_back({start, target});
    return m_Inner.MoveBox(object, start, target, half, velocity);
  }
  struct Move {
    ZVec3 start, target;
  };
  std::vector<Move> moves;

 private:
  ZCollisionQuery& m_Inner;
};

test::SceneSizes MoveSceneSizes() {
  test::SceneSizes s;
  s.geomBytes = 1u << 18;
  return s;
}

// A floor (top y = 0, surface 9) and a wall whose face is at x = wallX, with the query taken
// around them all.
class MoveScene : public test::SceneTest {
 public:
  explicit MoveScene(float wallX) : SceneTest(MoveSceneSizes()) {
    root = MakeRoot();
    level = std::make_unique<test::CollisionBoxLevel>(
        root, [this](std::int32_t c, const char* name) { return MakeGeomOf(c, name); });
    level->AddBox(SweepIdentity(), ZVec3{0, -10, 0}, ZVec3{2000, 10, 2000}, 9);
    // The box is 10 thick to each side of its centre, so the centre lies 10 behind the face. It
    // spans y from -100 to 300, past both ends of a body standing on the floor.
    level->AddBox(SweepIdentity(), ZVec3{wallX + 10.0f, 100, 0}, ZVec3{10, 200, 2000}, 4);
    EXPECT_TRUE(level->Build());
    query = level->world.BeginQuery(65600);
    // The half size of 3000 also bounds where a body may end: a half width of 35 leaves a centre
    // at most 2965 from the origin.
    query->SetBox(SweepIdentity(), ZVec3{0, 0, 0}, ZVec3{3000, 3000, 3000});
    query->Collect(0x20);
  }
  ~MoveScene() override {
    // The query belongs to the level's world, so it is ended while the level still exists; the
    // root the level was built under is deleted last.
    level->world.EndQuery(query);
    level.reset();
    ZGEOM::DeleteGeom(root);
  }
  // The test framework's base class leaves this pure virtual. An empty body lets a test create the
  // scene as a plain local object.
  void TestBody() override {}
  ZGROUP* root = nullptr;
  std::unique_ptr<test::CollisionBoxLevel> level;
  ZCollisionQuery* query = nullptr;
};

TEST(ZMovementCollisionTest, ThePlayerStandsOnTheFloorAndTakesItsMaterial) {
  MoveScene scene(1000.0f);
  FakeMovementPlayer player;
  ZMovementStand stand(&player, movement::kStandMode);
  stand.SetCollisionQuery(scene.query);
  ZMat3 rotation = SweepIdentity();
  // The body's half height is 100, so its centre comes to rest at y = 100 and starts 80 above
  // that.
  ZVec3 position{0.0f, 180.0f, 0.0f};
  ZVec3 velocity{0, 0, 0};
  for (int frame = 0; frame < 60; ++frame) {
    ZMat3 newRotation;
    ZVec3 newPosition;
    stand.Move(rotation, position, newRotation, newPosition, velocity);
    rotation = newRotation;
    position = newPosition;
  }
  EXPECT_NEAR(position.y, 100.0f, 0.02f);
  // Together with the tolerance above this allows a gap of up to 0.02 over the floor but no
  // sinking into it.
  EXPECT_GE(position.y, 100.0f);
  EXPECT_EQ(position.x, 0.0f) << "not pushed sideways";
  EXPECT_EQ(position.z, 0.0f);
  EXPECT_TRUE(player.onGround);
  EXPECT_EQ(player.material, 9u);
  EXPECT_EQ(velocity.y, 0.0f);
}

TEST(ZMovementCollisionTest, WalkingIntoAWallStopsTheBodyAndItsCycle) {
  MoveScene scene(300.0f);
  FakeMovementPlayer player;
  player.AddAnimation("/Movement/Walk/Forward", 25, ZVec3{0, 0, -96});
  ZMovementBaseMove move(&player, movement::kMoveMode);
  move.ResolveAnimationIds();
  move.SetCollisionQuery(scene.query);
  // Facing -x: forward row (1, 0, 0) turned a quarter, so walking (-forward) goes +x.
  ZMat3 rotation;
  ZMat3::SetAxisAngle(rotation, -1.5707964f, ZVec3{0, 1, 0});
  ASSERT_NEAR(rotation.row0.x, -1.0f, 1e-6f);
  ZVec3 position{0.0f, 100.01f, 0.0f};
  ZVec3 velocity{0, 0, 0};
  player.flags = movement::kWalk;
  std::vector<float> phases;
  // The walk covers 96 / (24 x 2.4) = 1.67 units a tick and a frame here is one tick, so the 265
  // units to the wall take about 159 frames. Frames 200 and 239 both lie after the contact, frames
  // 5 and 10 well before it.
  for (int frame = 0; frame < 240; ++frame) {
    ZMat3 newRotation;
    ZVec3 newPosition;
    move.Move(rotation, position, newRotation, newPosition, velocity);
    const Animation::Header* animation = nullptr;
    std::uint32_t flags = 0;
    phases.push_back(move.SelectAnimation(animation, rotation, position, newRotation, newPosition, flags));
    EXPECT_EQ(animation, &player.headers[0]);
    rotation = newRotation;
    position = newPosition;
  }
  EXPECT_NEAR(position.x, 300.0f - 35.0f, 0.02f) << "against the wall";
  // The tolerance above would accept a body slightly inside the wall; this bound does not.
  EXPECT_LE(position.x, 265.0f);
  EXPECT_NEAR(position.y, 100.0f, 0.02f);
  EXPECT_EQ(phases[239], phases[200]) << "the cycle stands still with the body";
  EXPECT_NE(phases[10], phases[5]) << "and ran while it walked";
  EXPECT_FALSE(player.footsteps.empty());
}

TEST(ZMovementCollisionTest, AFramesMoveIsSweptInStepsOfAtMostTenUnits) {
  FakeMovementPlayer player;
  player.gravity = ZVec3{0, 0, 0};
  ZMovementBase mode(&player, movement::kStandMode);
  struct Case {
    float wallX;  // face of the wall
    ZVec3 move;
    bool free;  // movement free
    int sweeps;
    float endX;
  };
  // With a half width of 35, a wall at 50 stops the centre at 15: the first step reaches 8.75, the
  // second heads for 17.5 and is cut there, so steps three and four are not swept.
  const Case cases[] = {
      {1000.0f, {35, 0, 0}, true, 4, 35.0f},   // 4 steps of 8.75
      {1000.0f, {35, -3, 0}, true, 4, 35.0f},  // the floor takes the fall out of each: not a stop
      {1000.0f, {8, 0, 0}, true, 1, 8.0f},
      {1000.0f, {0, 0, 0}, true, 1, 0.0f},
      {50.0f, {35, 0, 0}, true, 2, 15.0f},                // the second step is cut short: the sweep ends
      {50.0f, {35, 0, 0}, false, 0, 35.0f},               // blocked: no collision at all
      {1000.0f, {2e5f, 0, 0}, true, 1, 3000.0f - 35.0f},  // corrupt: one step, kept inside the query box
  };
  for (const Case& c : cases) {
    // The wall differs from case to case, so each gets its own scene. The scene is declared before
    // the counting query, which refers to the scene's query and so has to go first.
    MoveScene scene(c.wallX);
    CountingQuery counting(*scene.query);
    mode.SetCollisionQuery(&counting);
    player.movementFree = c.free;
    const ZMat3 r = SweepIdentity();
    ZMat3 r2 = r;
    const ZVec3 start{0.0f, 100.01f, 0.0f};
    ZVec3 target;
    ZVec3::Add(target, start, c.move);
    ZVec3 velocity{0, 0, 0};
    // The target goes in as the wanted position and comes back as the one reached.
    mode.CollideWithWorld(player.object, r, start, r2, target, velocity);
    EXPECT_EQ(int(counting.moves.size()), c.sweeps) << c.move.x << " wall " << c.wallX;
    EXPECT_NEAR(target.x, c.endX, 0.02f) << c.move.x << " wall " << c.wallX;
    if (c.sweeps == 4) {
      for (const CountingQuery::Move& m : counting.moves) EXPECT_NEAR(m.target.x - m.start.x, 8.75f, 1e-4f);
      // One frame of 1/60 s is one tick, so the velocity equals the whole displacement of 35, not
      // the 8.75 of a single step.
      EXPECT_NEAR(velocity.x, 35.0f, 1e-3f) << "the move per tick of a 1/60 s frame";
    }
  }
}

TEST(ZMovementCollisionTest, APositionThatIsNotANumberLeavesThePlayerWhereItWas) {
  MoveScene scene(1000.0f);
  FakeMovementPlayer player;
  ZMovementBase mode(&player, movement::kStandMode);
  mode.SetCollisionQuery(scene.query);
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const ZMat3 r = SweepIdentity();
  ZMat3 r2 = r;
  // The start is away from the origin, and the target's y and z are ordinary numbers that differ
  // from it. The check then fails both for a zeroed result and for one where the bad component
  // alone was replaced.
  const ZVec3 start{5.0f, 100.01f, 5.0f};
  ZVec3 target{nan, 100.0f, 0.0f};
  ZVec3 velocity{nan, 0, 0};
  mode.CollideWithWorld(player.object, r, start, r2, target, velocity);
  EXPECT_TRUE(ZVec3::Equals(target, start));
  EXPECT_TRUE(ZVec3::IsZero(velocity));
}

}  // namespace
}  // namespace vq
