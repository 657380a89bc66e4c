// The particle controller and templates: the closed-form motion against a numeric integration,
// the block chains of the pool, deaths and children, bounces off a listed floor, the draw
// batches, the "Activate" message, the colour keys and the numeric tools.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "engine/enginedata/controllers/ZActivateOnSpaceDebug.h"
#include "engine/enginedata/particles/ZParticleMath.h"
#include "engine/geomsbase/buffers/ZMessagePayload.h"
#include "engine/geomsbase/classes/ZRoutClassRegistry.h"
#include "engine/system/_wintel/ZSysFileWintel.h"
#include "engine/zstdlib/math/ZCameraView.h"
#include "tests/engine/enginedata/ParticleFakes.h"
#include "tests/engine/enginedata/ParticleFixture.h"
#include "tests/support/VqTestSupport.h"

namespace vq::test {
namespace {

// Small arguments are held to a relative error. Up to 40 only an absolute bound is used, since
// e^-40 is about 4e-18 and a relative error there would say nothing useful.
TEST(ParticleMath, FastExpNegStaysCloseToExp) {
  struct Range {
    float to;
    double relative;
  };
  for (const Range r : {Range{2.0f, 2e-6}, Range{5.0f, 2e-5}}) {
    double worst = 0.0;
    for (int i = 0; i <= 20000; ++i) {
      const float x = r.to * float(i) / 20000.0f;
      worst = std::max(worst, std::fabs(double(FastExpNeg(x)) - std::exp(-double(x))) / std::exp(-double(x)));
    }
    EXPECT_LT(worst, r.relative) << "up to " << r.to;
  }
  for (int i = 0; i <= 40000; ++i) {
    const float x = 40.0f * float(i) / 40000.0f;
    ASSERT_LT(std::fabs(double(FastExpNeg(x)) - std::exp(-double(x))), 1e-6) << x;
    // A result even slightly below zero would fail here, however close it is to the true value.
    ASSERT_GE(FastExpNeg(x), 0.0f) << x;
  }
}

// The generator is s * 69069 + 1 in 32-bit arithmetic, where the wrap at 2^32 is part of the
// sequence. The drift test further down relies on a fresh generator repeating the same values.
TEST(ParticleMath, OwnGeneratorFollowsItsSeedAndGivesUnitDirections) {
  ZParticleRandom random;
  std::uint32_t s = 0x1234256bu;
  for (int i = 0; i < 5; ++i) {
    s = s * 69069u + 1u;
    EXPECT_EQ(random.Next(), s);
  }
  // The first values from the seed, worked out by hand once.
  ZParticleRandom fresh;
  EXPECT_EQ(fresh.Next(), 0x5F1365B0u);
  for (int i = 0; i < 100; ++i) EXPECT_NEAR(ZVec3::Length(random.Direction()), 1.0f, 1e-5f);
}

// The time is turned into ticks before the comparison: 1.0009 * 1024 is 1024.92, cut to 1024,
// which is before 1025. Rounding to the nearest tick would give 1025 and the answer false.
TEST(ParticleMath, TimeBeforeTickTruncatesTowardZero) {
  EXPECT_TRUE(ParticleTimeBeforeTick(1.0f, 1025));
  EXPECT_FALSE(ParticleTimeBeforeTick(1.0f, 1024));
  EXPECT_TRUE(ParticleTimeBeforeTick(1.0009f, 1025));
  EXPECT_FALSE(ParticleTimeBeforeTick(-0.0001f, 0));  // truncated toward zero, not down
}

// Times come from scene data: beyond what ticks can hold they stop at 2^30 ticks either way.
TEST(ParticleMath, SecondsBeyondTheTickRangeSaturate) {
  // 1.5 s * 1024 gives 1536 ticks. Infinities saturate like other large values, and NaN, which has
  // no sign to follow, becomes 0.
  const struct {
    float seconds;
    EngineTicks ticks;
  } cases[] = {{1.5f, 1536}, {-1.5f, -1536}, {1e30f, 1 << 30}, {-1e30f, -(1 << 30)},
               {INFINITY, 1 << 30}, {-INFINITY, -(1 << 30)}, {NAN, 0}};
  for (const auto& c : cases) EXPECT_EQ(SecondsToTicks(c.seconds), c.ticks) << c.seconds;
}

TEST_F(ParticleTest, AHugeLifetimeFromSceneDataLivesRatherThanWrapsIntoThePast) {
  ZParticleTemplate* t = NewTemplate("Forever");
  // Far more seconds than a 32-bit tick count can hold. Without saturation the death could land
  // before the birth and the first update would remove the particle.
  t->m_fLifetime = 1e30f;
  Init(t);
  SetTime(1024);
  controller->EmitParticle(t->m_ControllerIndex, ZVec3{0, 0, 0}, ZVec3{0, 0, 0}, 1024);
  EXPECT_GT(First(t->m_ControllerIndex).death, First(t->m_ControllerIndex).birth);
  SetTime(2048);
  controller->UpdateParticles();
  EXPECT_EQ(controller->LiveParticles(), 1u);
}

// Numeric integration of dv/dt = a - k v with small steps.
ZVec3 Integrate(ZVec3 x, ZVec3 v, const ZVec3& accel, float k, float t) {
  // Works in double so that rounding over 20000 steps stays far below the tolerance of the
  // comparison. An age of 0 makes the step 0 and returns the start point unchanged.
  const int steps = 20000;
  const double h = double(t) / steps;
  double px = x.x, py = x.y, pz = x.z, vx = v.x, vy = v.y, vz = v.z;
  for (int i = 0; i < steps; ++i) {
    // Midpoint: good enough at this step size.
    const double mx = vx + 0.5 * h * (accel.x - k * vx), my = vy + 0.5 * h * (accel.y - k * vy),
                 mz = vz + 0.5 * h * (accel.z - k * vz);
    // Both the position and the drag term use the velocity at the middle of the step; with the
    // velocity at its start the error would shrink only in proportion to the step size.
    px += h * mx, py += h * my, pz += h * mz;
    vx += h * (accel.x - k * mx), vy += h * (accel.y - k * my), vz += h * (accel.z - k * mz);
  }
  return ZVec3{float(px), float(py), float(pz)};
}

TEST_F(ParticleTest, ClosedFormMotionMatchesIntegrationAndDragZeroActsAsASmallDrag) {
  struct Case {
    float drag;
    ZVec3 accel, velocity;
  };
  const Case cases[] = {
      {0.5f, {0.0f, -9.81f, 0.0f}, {3.0f, 10.0f, -2.0f}},
      {2.0f, {1.0f, 0.0f, 0.5f}, {-4.0f, 0.0f, 0.0f}},
      {0.0f, {0.0f, -9.81f, 0.0f}, {0.0f, 5.0f, 1.0f}},  // taken as 0.01
  };
  // Gives each template its own name. It is already raised when the checks below print it, so the
  // first case reports itself as 1.
  int n = 0;
  for (const Case& c : cases) {
    ZParticleTemplate* t = NewTemplate(("T" + std::to_string(n++)).c_str());
    t->m_fDrag = c.drag;
    t->m_vAcceleration = c.accel;
    t->m_fLifetime = 10.0f;
    Init(t);
    // Init writes the raised drag back into the template. The solution of this motion divides by
    // k, so a drag of 0 could not be used as it stands.
    const float k = c.drag < 0.01f ? 0.01f : c.drag;
    EXPECT_EQ(t->m_fDrag, k);
    SetTime(2048);
    const ZVec3 start{1.0f, 2.0f, 3.0f};
    controller->EmitParticle(t->m_ControllerIndex, start, c.velocity, 2048);
    const ZParticle& p = First(t->m_ControllerIndex);
    // 2048 ticks are 2 s, and the lifetime of 10 s puts the death at 12 s.
    EXPECT_FLOAT_EQ(p.birth, 2.0f);
    EXPECT_FLOAT_EQ(p.death, 12.0f);
    for (float age : {0.0f, 0.5f, 3.0f}) {
      const ZVec3 expected = Integrate(start, c.velocity, c.accel, k, age);
      const ZVec3 got = PositionAt(p, *t, age);
      // The tolerance grows with the expected value, as the precision of a float does, and stays
      // at 2e-3 near zero.
      EXPECT_NEAR(got.x, expected.x, 2e-3f * (1.0f + std::fabs(expected.x))) << n << " " << age;
      EXPECT_NEAR(got.y, expected.y, 2e-3f * (1.0f + std::fabs(expected.y))) << n << " " << age;
      EXPECT_NEAR(got.z, expected.z, 2e-3f * (1.0f + std::fabs(expected.z))) << n << " " << age;
    }
    const ZVec3 v0 = VelocityAt(p, *t, 0.0f);
    EXPECT_NEAR(v0.x, c.velocity.x, 1e-3f);
    EXPECT_NEAR(v0.y, c.velocity.y, 1e-3f);
  }
}

TEST_F(ParticleTest, BlocksChainNewestFirstAreDroppedWhenThePoolIsFullAndReturnWhenEmpty) {
  ZParticleTemplate* t = NewTemplate("Smoke");
  Init(t);
  const std::uint32_t index = t->m_ControllerIndex;
  // Indexes start at 1, because 0 stands for no template.
  ASSERT_EQ(index, 1u);
  SetTime(1024);
  const ZVec3 zero{0.0f, 0.0f, 0.0f};
  for (int i = 0; i < kParticlesPerBlock; ++i) controller->EmitParticle(index, zero, zero, 1024);
  // Block numbers are 1-based too, hence the - 1 on each access to the pool; a FirstBlock of 0
  // means the template has no particles.
  const std::uint32_t first = controller->FirstBlock(index);
  EXPECT_EQ(controller->Pool()->blocks[first - 1].count, 64u);
  controller->EmitParticle(index, zero, zero, 1024);
  const std::uint32_t second = controller->FirstBlock(index);
  EXPECT_NE(second, first);
  // The new block goes to the head of the chain and links to the full one, so the block with room
  // left is found first.
  EXPECT_EQ(controller->Pool()->blocks[second - 1].next, first);
  EXPECT_EQ(controller->Pool()->blocks[second - 1].count, 1u);

  // 65 particles are live already, so this loop asks for 65 more than the pool can hold. The
  // surplus must vanish without disturbing the counts.
  for (int i = 0; i < kParticlesPerBlock * kParticleBlocks; ++i)
    controller->EmitParticle(index, zero, zero, 1024);
  EXPECT_EQ(controller->LiveParticles(), std::uint32_t(kParticlesPerBlock * kParticleBlocks));
  EXPECT_EQ(controller->Pool()->freeCount, 0u);

  SetTime(1024 + 1024);  // every particle's death: all go, every block returns
  controller->UpdateParticles();
  EXPECT_EQ(controller->LiveParticles(), 0u);
  // Emptied blocks must leave the chain as well as return to the free list; a chain that still
  // named one would share it with its next owner.
  EXPECT_EQ(controller->FirstBlock(index), 0u);
  EXPECT_EQ(controller->Pool()->freeCount, std::uint32_t(kParticleBlocks));
}

TEST_F(ParticleTest, AParticleWhoseDeathIsNowGoesThatFrameAndChildrenStartWhereTheyDied) {
  ZParticleTemplate* child = NewTemplate("Spark");
  child->m_fLifetime = 0.5f;
  ZParticleTemplate* parent = NewTemplate("Burst");
  parent->m_fDrag = 1.0f;
  parent->m_vAcceleration = ZVec3{0.0f, -10.0f, 0.0f};
  // The child is set by name; Init turns the name into the reference checked below.
  parent->m_ChildName.Assign("Spark");
  parent->m_fChildChance = 1.0f;
  Init(child);
  Init(parent);
  ASSERT_EQ(parent->m_ChildTemplate, GetRefFromGeom(child));

  SetTime(4096);
  controller->EmitParticle(parent->m_ControllerIndex, ZVec3{0.0f, 100.0f, 0.0f}, ZVec3{5.0f, 0.0f, 0.0f},
                           4096);
  // A copy, not a reference: the update that kills the parent gives its slot back, and the motion
  // is still needed afterwards to work out where it died.
  const ZParticle born = First(parent->m_ControllerIndex);
  // One tick before the death at 4096 + 1024: the parent must still be there and no child may have
  // appeared.
  SetTime(4096 + 1023);
  controller->UpdateParticles();
  EXPECT_EQ(controller->FirstBlock(child->m_ControllerIndex), 0u);
  ASSERT_NE(controller->FirstBlock(parent->m_ControllerIndex), 0u);

  SetTime(4096 + 1024);
  controller->UpdateParticles();
  EXPECT_EQ(controller->FirstBlock(parent->m_ControllerIndex), 0u) << "death == now is removed";
  ASSERT_NE(controller->FirstBlock(child->m_ControllerIndex), 0u);
  const ZParticle& spark = First(child->m_ControllerIndex);
  const ZVec3 diedAt = PositionAt(born, *parent, 1.0f);
  // Age 0 of the child is compared with age 1 of the parent, so the child has to begin exactly
  // where the parent's motion ended.
  const ZVec3 at = PositionAt(spark, *child, 0.0f);
  EXPECT_NEAR(at.x, diedAt.x, 1e-3f);
  EXPECT_NEAR(at.y, diedAt.y, 1e-3f);
  // Born at the parent's death: 5120 ticks / 1024 = 5 s.
  EXPECT_FLOAT_EQ(spark.birth, 5.0f);
  // The child also takes over the parent's velocity at that moment, although the two templates
  // have different drag and acceleration.
  const ZVec3 vParent = VelocityAt(born, *parent, 1.0f), vChild = VelocityAt(spark, *child, 0.0f);
  EXPECT_NEAR(vChild.x, vParent.x, 1e-3f);
  EXPECT_NEAR(vChild.y, vParent.y, 1e-3f);
}

TEST_F(ParticleTest, TheParticlesOfADeletedTemplateGoAndTheirBlocksReturnToThePool) {
  ZParticleTemplate* t = NewTemplate("Short");
  ZParticleTemplate* other = NewTemplate("Other");
  Init(t);
  Init(other);
  SetTime(1024);
  // 70 particles fill one block of 64 and start a second; the single particle of the other
  // template takes a third, hence the 3 blocks missing from the free list.
  for (int i = 0; i < 70; ++i)
    controller->EmitParticle(t->m_ControllerIndex, ZVec3{0, 0, 0}, ZVec3{0, 0, 0}, 1024);
  controller->EmitParticle(other->m_ControllerIndex, ZVec3{0, 0, 0}, ZVec3{0, 0, 0}, 1024);
  EXPECT_EQ(controller->Pool()->freeCount, std::uint32_t(kParticleBlocks - 3));
  // Read before the delete, since the template cannot be asked for its index afterwards.
  const std::uint32_t index = t->m_ControllerIndex;
  ZGEOM::DeleteGeom(t);
  // The blocks come back in the update, which finds that the template is gone. The other
  // template's block must survive it.
  controller->UpdateParticles();
  EXPECT_EQ(controller->FirstBlock(index), 0u);
  EXPECT_EQ(controller->LiveParticles(), 1u);
  EXPECT_EQ(controller->Pool()->freeCount, std::uint32_t(kParticleBlocks - 1));
  RecordingDraw draw;
  controller->CustomDraw(&draw, nullptr);
  EXPECT_EQ(draw.batches.size(), 1u);
}

// With no lifetime each child is born at its own death time. An update that also visited the
// particles it had just made would go on replacing them without end.
TEST_F(ParticleTest, ATemplateThatIsItsOwnChildWithNoLifetimeDoesNotLoopWithinAFrame) {
  ZParticleTemplate* t = NewTemplate("Loop");
  t->m_fLifetime = 0.0f;
  t->m_ChildName.Assign("Loop");
  t->m_fChildChance = 1.0f;
  Init(t);
  SetTime(1024);
  controller->EmitParticle(t->m_ControllerIndex, ZVec3{0, 0, 0}, ZVec3{0, 0, 0}, 1024);
  controller->UpdateParticles();  // the child is born dead, and waits for the next frame
  EXPECT_EQ(controller->LiveParticles(), 1u);
}

TEST_F(ParticleTest, CollidingParticlesBounceOffTheListedFloorWithRestitution) {
  TestGeom* floor = MakeChild("Floor", root);
  floor->m_pBaseGeom->SetPosition(ZVec3{0.0f, 10.0f, 0.0f});
  FloorCollision world(floor->m_pBaseGeom);
  ZParticleTemplate* t = NewTemplate("Drop");
  t->m_fDrag = 0.5f;
  t->m_vAcceleration = ZVec3{0.0f, -20.0f, 0.0f};
  t->m_fLifetime = 5.0f;
  // With size 0 the bounce can be checked at the height of the floor itself, y = 10.
  t->m_fSize = 0.0f;
  t->m_fCollisionChance = 1.0f;
  t->m_fBounce = 0.5f;
  Init(t);

  SetTime(1024);
  // Taken before the emit so that the number of random draws it makes can be checked.
  const std::int32_t seedBefore = sys->m_lRandSeed;
  controller->EmitParticle(t->m_ControllerIndex, ZVec3{0.0f, 12.0f, 0.0f}, ZVec3{1.0f, -5.0f, 0.0f}, 1024);
  // Lifetime, size, block size and the byte 0..179: chance 1 takes no draw of its own.
  ZSysInterface count(nullptr);
  // A second generator starts from the same seed and draws four times. Equal seeds at the end show
  // that the emit drew exactly four numbers; one draw more or less would shift the random values
  // of whatever draws next.
  count.SetRandomSeed(seedBefore, __FILE__, __LINE__);
  for (int i = 0; i < 4; ++i) count.Random15(__FILE__, __LINE__);
  EXPECT_EQ(sys->m_lRandSeed, count.m_lRandSeed);

  // Stays a reference so that it shows the motion the bounce rewrites. It remains valid because
  // the loop ends after 2 s at the latest and the particle lives for 5.
  const ZParticle& p =
      controller->Pool()->blocks[controller->FirstBlock(t->m_ControllerIndex) - 1].particles[0];
  EXPECT_TRUE(p.flags & kParticleCollides);
  // The birth itself searches the scene once for geoms the particle may hit; later frames test
  // against the list.
  EXPECT_EQ(world.sceneTests, 1);
  EXPECT_EQ(world.lastMode, 3);
  EXPECT_EQ(world.lastFlag, 1u);
  ASSERT_EQ(controller->CollisionGeomCount(), 1);
  EXPECT_EQ(controller->CollisionGeom(0), GetRefFromGeom(floor));
  // The geom stays listed for as long as the particle that found it can need it.
  EXPECT_FLOAT_EQ(controller->CollisionGeomUntil(0), p.death);

  // Step until it crosses the floor; then it sits on or above the plane and moves up, slower.
  bool bounced = false;
  for (int frame = 1; frame <= 60 && !bounced; ++frame) {
    const float age = float(frame) / 30.0f;
    SetTime(1024 + EngineTicks(age * 1024.0f));
    // Recomputed from whole ticks, because the controller sees only those: frame 1 is 34.13 ticks,
    // cut to 34, or 0.0332 s.
    const float now = float(1024 + EngineTicks(age * 1024.0f)) / 1024.0f;
    const float a = now - p.birth;
    // Must be read before the update, which replaces the particle's motion when it bounces.
    const ZVec3 unbounced = PositionAt(p, *t, a);
    const ZVec3 vUnbounced = VelocityAt(p, *t, a);
    controller->UpdateParticles();
    // Still above the floor without a bounce, so there is nothing to compare in this frame.
    if (unbounced.y >= 10.0f) continue;
    bounced = true;
    const ZVec3 after = PositionAt(p, *t, a);
    const ZVec3 vAfter = VelocityAt(p, *t, a);
    EXPECT_NEAR(after.x, unbounced.x, 1e-3f);
    // A particle that would be at 9.8 has gone 0.2 below the floor and is put 0.1 above it with a
    // bounce of 0.5.
    EXPECT_NEAR(after.y - 10.0f, (10.0f - unbounced.y) * 0.5f, 1e-3f) << "mirrored by e above the floor";
    EXPECT_NEAR(vAfter.x, vUnbounced.x, 1e-3f);
    // The upward speed is half the speed of the fall, while the speed along the floor, checked
    // above, is kept.
    EXPECT_NEAR(vAfter.y, -0.5f * vUnbounced.y, 1e-3f);
    // The next segment test starts from here, so it has to be the mirrored point and not the one
    // below the floor.
    EXPECT_NEAR(p.lastTested.y, after.y, 1e-4f);
  }
  EXPECT_TRUE(bounced);
  EXPECT_EQ(world.lastMask, 0xFFFFFFFFu);
}

// With strong drag e^(-k t) reaches 0 in float long before the particle dies; a bounce then
// leaves the particle at its terminal velocity instead of dividing by that zero.
TEST_F(ParticleTest, ABounceAfterTheDragTermHasVanishedKeepsTheParticleFinite) {
  TestGeom* floor = MakeChild("Floor", root);
  floor->m_pBaseGeom->SetPosition(ZVec3{0.0f, 10.0f, 0.0f});
  FloorCollision world(floor->m_pBaseGeom);
  ZParticleTemplate* t = NewTemplate("Heavy");
  // Terminal speed is acceleration over drag, 2000 / 100 = 20. The 90 units down to the floor then
  // take about 4.5 s, so the first bounce comes when k t is already near 450.
  t->m_fDrag = 100.0f;
  t->m_vAcceleration = ZVec3{0.0f, -2000.0f, 0.0f};  // terminal speed 20
  t->m_fLifetime = 10.0f;
  t->m_fSize = 0.0f;
  t->m_fCollisionChance = 1.0f;
  t->m_fBounce = 0.5f;
  Init(t);
  SetTime(1024);
  controller->EmitParticle(t->m_ControllerIndex, ZVec3{0.0f, 100.0f, 0.0f}, ZVec3{0.0f, 0.0f, 0.0f}, 1024);
  const ZParticle& p =
      controller->Pool()->blocks[controller->FirstBlock(t->m_ControllerIndex) - 1].particles[0];
  ASSERT_TRUE(p.flags & kParticleCollides);

  bool belowDragLimit = false;
  // 290 frames at 30 a second are 9.67 s, just inside the lifetime of 10 s, so the reference above
  // stays valid to the end.
  for (int frame = 1; frame <= 290; ++frame) {
    const EngineTicks now = 1024 + EngineTicks(float(frame) / 30.0f * 1024.0f);
    SetTime(now);
    controller->UpdateParticles();
    const float a = float(now) / 1024.0f - p.birth;
    const ZVec3 pos = PositionAt(p, *t, a);
    ASSERT_TRUE(std::isfinite(pos.x) && std::isfinite(pos.y) && std::isfinite(pos.z)) << "frame " << frame;
    // e^-450 is far below the smallest float, so the drag term is exactly 0 from here on. At speed
    // 20 a frame covers about 0.67 units, which is why a particle that keeps bouncing is never
    // found below 9.
    if (t->m_fDrag * a > 450.0f) {
      belowDragLimit = true;
      EXPECT_GT(pos.y, 9.0f) << "frame " << frame << ": it keeps bouncing off the floor";
    }
  }
  EXPECT_TRUE(belowDragLimit) << "the run must reach ages where e^(-k t) is 0 in float";
}

// Each frame every particle's motion drifts by the template's offset plus a random direction of
// the jitter length, drawn from the particle system's own generator, both times the frame time.
TEST_F(ParticleTest, EveryFrameDriftsEachParticleByTheOffsetAndARandomDirection) {
  ZParticleTemplate* t = NewTemplate("Dust");
  t->m_vJitterOffset = ZVec3{1.0f, 0.0f, -0.5f};
  t->m_fJitterAmount = 2.0f;
  t->m_fLifetime = 10.0f;
  Init(t);
  // The second value is the frame's step: 34 ticks, or 0.0332 s.
  SetTime(1024, 34);
  // Two particles, so that the order of the random draws is checked along with their values.
  for (int i = 0; i < 2; ++i) controller->EmitParticle(t->m_ControllerIndex, ZVec3{0, 0, 0}, ZVec3{0, 0, 0}, 1024);
  const ZParticle* particles = controller->Pool()->blocks[controller->FirstBlock(t->m_ControllerIndex) - 1].particles;
  const ZVec3 before[2] = {particles[0].a, particles[1].a};
  controller->UpdateParticles();
  ZParticleRandom expected;  // nothing drew from the controller's generator before
  const float dt = 34.0f / 1024.0f;
  for (int j = 0; j < 2; ++j) {
    // The directions come in the order of the particles in the block; visiting them in another
    // order would swap the two results.
    ZVec3 w = expected.Direction();
    ZVec3::Scale(w, 2.0f);
    ZVec3::AddTo(w, t->m_vJitterOffset);
    ZVec3 want;
    // The drift moves the constant term of the motion, so it adds to the path without changing the
    // velocity.
    ZVec3::AddScaled(want, before[j], w, dt);
    EXPECT_LT(ZVec3::Distance(particles[j].a, want), 1e-6f) << j;
  }
}

// The drift is a rate: late in a game (a frame stamp of hours) a particle drifts by the offset
// times the seconds its frames stepped, and not at all in a paused frame.
TEST_F(ParticleTest, LateInAGameTheDriftFollowsTheFrameStepsNotTheFrameStamp) {
  ZParticleTemplate* t = NewTemplate("Smoke");
  t->m_vJitterOffset = ZVec3{3.0f, 0.0f, -1.5f};
  // No random part, so the drift can be worked out exactly from the offset.
  t->m_fJitterAmount = 0.0f;
  t->m_fLifetime = 100.0f;
  Init(t);
  EngineTicks now = 2 * 3600 * 1024;
  SetTime(now, 34);
  controller->EmitParticle(t->m_ControllerIndex, ZVec3{0, 0, 0}, ZVec3{0, 0, 0}, now);
  const ZParticle& p = First(t->m_ControllerIndex);
  const ZVec3 start = p.a;
  EngineTicks stepped = 0;
  // The total runs 34, 51, 51, 102 ticks. The step of 0 is a paused frame and must leave the
  // particle in place; at the end x has moved by 3 * 102 / 1024 = 0.299.
  for (const EngineTicks step : {34, 17, 0, 51}) {
    now += step;
    stepped += step;
    SetTime(now, step);
    controller->UpdateParticles();
    const float seconds = float(stepped) / 1024.0f;
    EXPECT_NEAR(p.a.x, start.x + 3.0f * seconds, 1e-4f) << stepped;
    EXPECT_NEAR(p.a.z, start.z - 1.5f * seconds, 1e-4f) << stepped;
    EXPECT_EQ(p.a.y, start.y);
  }
}

// A collision world whose scene segment tests hit the listed records in turn, then nothing.
class ListedHits final : public ZCollisionBase {
 public:
  // Installs itself as the collision world for its own lifetime and keeps the one it replaced.
  // Nested instances must end in reverse order, which locals in one scope do.
  ListedHits() { m_previous = SetCollisionWorld(this); }
  ~ListedHits() override { SetCollisionWorld(m_previous); }
  bool LineTest(std::uint32_t, const ZVec3&, const ZVec3&, std::uint8_t, int, std::uint32_t, std::uint32_t,
                ZCollisionHit& hit) override {
    ++tests;
    // The test is counted above even when nothing is left to hit, so the count is of searches and
    // not of hits.
    if (next >= records.size()) return false;
    hit.fraction = 0.5f;
    hit.record = records[next++];
    return true;
  }
  // Borrowed pointers; the geoms have to outlive this object.
  std::vector<ZBaseGeom*> records;
  std::size_t next = 0;
  int tests = 0;

 private:
  ZCollisionBase* m_previous;
};

// Births search for collision geoms at most five times a frame, never enter an emitter and
// stop searching once sixteen geoms are listed.
TEST_F(ParticleTest, CollisionSearchesAreFiveAFrameAndTheListHoldsSixteenGeoms) {
  ZParticleTemplate* t = NewTemplate("Hail");
  t->m_fCollisionChance = 1.0f;
  t->m_fLifetime = 100.0f;
  Init(t);
  ListedHits world;
  ZGEOM* spout = Add(kParticleEmitterClass, "Spout");
  // The emitter comes first, so the very first search hits something that must not be listed.
  world.records.push_back(spout->m_pBaseGeom);
  for (int i = 0; i < 17; ++i) world.records.push_back(MakeChild("Wall", root)->m_pBaseGeom);
  // Six births a frame make five searches. The first frame spends one on the emitter and lists 4
  // walls, the next two list 5 each, and the fourth needs only 2 to reach 16. That makes 17
  // searches in all and leaves the last wall unfound.
  const int listedAfter[] = {4, 9, 14, 16, 16};
  const int testsAfter[] = {5, 10, 15, 17, 17};
  for (int frame = 0; frame < 5; ++frame) {
    const EngineTicks now = 1024 + 34 * frame;
    // A new frame time is what renews the five searches.
    SetTime(now);
    for (int i = 0; i < 6; ++i) controller->EmitParticle(t->m_ControllerIndex, ZVec3{0, 5, 0}, ZVec3{0, 0, 0}, now);
    EXPECT_EQ(world.tests, testsAfter[frame]) << frame;
    EXPECT_EQ(controller->CollisionGeomCount(), listedAfter[frame]) << frame;
  }
  for (int i = 0; i < controller->CollisionGeomCount(); ++i)
    EXPECT_NE(controller->CollisionGeom(i), GetRefFromGeom(spout)) << "an emitter is never a collision geom";

  ListedHits again;
  again.records = {world.records[1]};
  // One frame later again, so the five searches are available and only the full list can be what
  // holds this one back.
  controller->EmitParticle(t->m_ControllerIndex, ZVec3{0, 5, 0}, ZVec3{0, 0, 0}, 1024 + 34 * 5);
  EXPECT_EQ(again.tests, 0) << "sixteen listed: no more searches";
}

TEST_F(ParticleTest, AGeomFoundAgainKeepsOneEntryAndTheLaterDeath) {
  ZParticleTemplate* t = NewTemplate("Rain");
  t->m_fCollisionChance = 1.0f;
  t->m_fLifetime = 5.0f;
  Init(t);
  ListedHits world;
  ZBaseGeom* wall = MakeChild("Wall", root)->m_pBaseGeom;
  // The same wall twice, once for each birth below.
  world.records = {wall, wall};
  SetTime(1024);
  controller->EmitParticle(t->m_ControllerIndex, ZVec3{0, 5, 0}, ZVec3{0, 0, 0}, 1024);
  ASSERT_EQ(controller->CollisionGeomCount(), 1);
  // Born at 1 s with a lifetime of 5 s; the second birth at 2 s moves the end to 7 s in the same
  // entry. Keeping the earlier time would drop the wall while the second particle could still hit
  // it.
  EXPECT_FLOAT_EQ(controller->CollisionGeomUntil(0), 6.0f);
  SetTime(2048);
  controller->EmitParticle(t->m_ControllerIndex, ZVec3{0, 5, 0}, ZVec3{0, 0, 0}, 2048);
  EXPECT_EQ(controller->CollisionGeomCount(), 1);
  EXPECT_FLOAT_EQ(controller->CollisionGeomUntil(0), 7.0f);
}

TEST_F(ParticleTest, EveryBlockWithParticlesGoesToTheDrawListUnlessTheViewIsMirrored) {
  ZParticleTemplate* a = NewTemplate("A");
  ZParticleTemplate* b = NewTemplate("B");
  b->m_Material = 9;
  ZParticleTemplate* inert = NewTemplate("Inert");
  // Without a material the template gets a message at init, and emitting for it leaves no
  // particles.
  inert->m_Material = 0;
  Init(a);
  Init(b);
  {
    ScopedLogCapture log;
    Init(inert);
    EXPECT_TRUE(log.Contains("has no material"));
  }
  controller->m_pBaseGeom->SetPosition(ZVec3{3.0f, 4.0f, 5.0f});
  SetTime(1024);
  const ZVec3 zero{0, 0, 0};
  // 70 particles take two blocks, which with the one of the other template makes three batches and
  // 71 particles.
  for (int i = 0; i < 70; ++i) controller->EmitParticle(a->m_ControllerIndex, zero, zero, 1024);
  controller->EmitParticle(b->m_ControllerIndex, zero, zero, 1024);
  controller->EmitParticle(inert->m_ControllerIndex, zero, zero, 1024);
  EXPECT_EQ(controller->FirstBlock(inert->m_ControllerIndex), 0u);

  RecordingDraw draw;
  ZCameraView view{};
  ZMat3::SetIdentity(view.rotation);
  EXPECT_TRUE(controller->CustomDraw(&draw, &view));
  ASSERT_EQ(draw.batches.size(), 3u);
  std::uint32_t counts = 0;
  for (const auto& batch : draw.batches) {
    EXPECT_EQ(batch.kind, 7);
    EXPECT_EQ(batch.flag0, 0);
    EXPECT_EQ(batch.flag1, 0);
    EXPECT_EQ(batch.position.x, 3.0f);
    // The record handed to the draw list begins with this header, so the particle count and the
    // colour table can be read from it.
    const auto* header = static_cast<const ZParticleBatch*>(batch.record);
    counts += header->count;
    EXPECT_EQ(header->colourTable, (batch.material == 7 ? a : b)->m_pColourTable);
  }
  EXPECT_EQ(counts, 71u);
  EXPECT_EQ(draw.batches[2].material, 9u);

  RecordingDraw mirrored;
  // This row is the only change from the view that drew three batches, so it alone makes the
  // controller hand over nothing.
  view.rotation.row2 = ZVec3{-1.0f, 0.0f, 0.0f};
  EXPECT_FALSE(controller->CustomDraw(&mirrored, &view));
  EXPECT_TRUE(mirrored.batches.empty());
}

TEST_F(ParticleTest, RegisteringIsOncePerTemplateAndAFullTableGivesZeroWhichEmitsNothing) {
  ZParticleTemplate* t = NewTemplate("T");
  Init(t);
  // A template that is already registered gets its old index back instead of a second place in the
  // table.
  EXPECT_EQ(controller->RegisterTemplate(GetRefFromGeom(t)), t->m_ControllerIndex);
  // The made-up references fill the table: the real template holds index 1, and these take the
  // rest in order.
  for (std::uint32_t i = 2; i <= std::uint32_t(kParticleTemplates); ++i)
    EXPECT_EQ(controller->RegisterTemplate(0x40000000u + i), i);
  EXPECT_EQ(controller->RegisterTemplate(0x50000000u), 0u);
  // Index 0 is what a full table returns, so emitting with it has to be harmless, as it must be
  // for an index one past the end.
  controller->EmitParticle(0, ZVec3{0, 0, 0}, ZVec3{0, 0, 0}, 0);
  controller->EmitParticle(kParticleTemplates + 1, ZVec3{0, 0, 0}, ZVec3{0, 0, 0}, 0);
  EXPECT_EQ(controller->LiveParticles(), 0u);
}

TEST_F(ParticleTest, ActivateTakesItsPayloadAndIgnoresAWrongCheckWordTypeOrAStaleHandle) {
  ZParticleTemplate* t = NewTemplate("T");
  Init(t);
  const std::uint16_t activate = messages.Register("activate", 0);
  SetTime(3072);

  ZParticleActivateData data{kParticleActivateCheck, t->m_ControllerIndex, ZVec3{4.0f, 5.0f, 6.0f}};
  // The temporary payload lives until the end of the whole statement, so its handle is valid
  // during the call and stale right after it.
  EXPECT_TRUE(
      controller->HandleMessage(activate, ZMessagePayload<ZParticleActivateData>(data).Handle(), nullptr));
  ASSERT_EQ(controller->LiveParticles(), 1u);
  const ZParticle& p = First(t->m_ControllerIndex);
  // The message carries no time; the birth is the frame time, 3072 / 1024 = 3 s.
  EXPECT_FLOAT_EQ(p.birth, 3.0f);
  const ZVec3 at = PositionAt(p, *t, 0.0f);
  EXPECT_NEAR(at.y, 5.0f, 1e-4f);

  ScopedLogCapture log;
  data.check = 0x12345679u;
  controller->HandleMessage(activate, ZMessagePayload<ZParticleActivateData>(data).Handle(), nullptr);
  EXPECT_TRUE(log.Contains("wrong check word"));
  data.check = kParticleActivateCheck;
  std::uint32_t stale = 0;
  {
    // The inner scope ends the payload while its handle is kept.
    const ZMessagePayload<ZParticleActivateData> gone(data);
    stale = gone.Handle();
  }
  // With the slot in use again, the old handle must not reach the new payload, which would pass
  // the check word and emit a particle.
  const ZMessagePayload<ZParticleActivateData> reuse(data);  // takes the same slot again
  controller->HandleMessage(activate, stale, nullptr);
  // A live handle with a payload of another type, and then a number that no payload gave out.
  controller->HandleMessage(activate, ZMessagePayload<ZVec3>(data.position).Handle(), nullptr);
  controller->HandleMessage(activate, 0x1234u, nullptr);
  EXPECT_EQ(controller->LiveParticles(), 1u);
  EXPECT_TRUE(log.Contains("without its data"));
}

TEST_F(ParticleTest, ASecondControllerInOneSceneIsReportedAndLeftOutOfUse) {
  ZGEOM* second = Add(kParticleControllerClass, "Second");
  ScopedLogCapture log;
  // Init still succeeds: the second controller is only reported, and the scene keeps the first,
  // with which the template below registers.
  EXPECT_TRUE(second->RunInitStages());
  EXPECT_TRUE(log.Contains("is a second particle controller"));
  EXPECT_EQ(scene->GetParticleController(), GetRefFromGeom(controller));
  ZParticleTemplate* t = NewTemplate("T");
  Init(t);
  EXPECT_EQ(controller->TemplateAt(t->m_ControllerIndex), GetRefFromGeom(t));
}

TEST(ParticleColourKeys, LinesBeyondEightAndMalformedLinesAreReportedNeverReadPast) {
  struct Case {
    const char* name;
    std::string text;
    std::size_t size;  // bytes handed over (npos: all)
    int set;
    float key0red, key7red;  // after the parse, starting from keys all 1
    const char* message;     // a fragment, or "" for none
  };
  // Nine lines with reds of 0, 10 and so on up to 80. The eighth gives key 7 its 70, and the ninth
  // is the one that must be refused.
  std::string nine;
  for (int i = 0; i < 9; ++i) nine += std::to_string(i * 10) + ",1,2,3\n";
  // A bad line leaves its key as it was but still uses up its place, so the 5,6,7,8 after it goes
  // to key 1. The cut case hands over 5 of 7 bytes, which leaves 9,8,7 and one number too few.
  const Case cases[] = {
      {"eight and more", nine, std::string::npos, 8, 0.0f, 70.0f, "more than 8 lines"},
      {"fewer keep the rest", "10,20,30,40\r\n50, 60 ,70,80", std::string::npos, 2, 10.0f, 1.0f, ""},
      {"bad line keeps its key", "x,1,2,3\n5,6,7,8\n", std::string::npos, 1, 1.0f, 1.0f, "line 1"},
      {"three numbers", "1,2,3\n", std::string::npos, 0, 1.0f, 1.0f, "line 1"},
      {"cut before the last number", "9,8,7,6", 5, 0, 1.0f, 1.0f, "line 1"},
      {"overlong line", std::string(300, '1') + ",1,1,1\n", std::string::npos, 0, 1.0f, 1.0f, "line 1"},
      {"empty", "", std::string::npos, 0, 1.0f, 1.0f, ""},
  };
  for (const Case& c : cases) {
    float keys[kParticleColourKeys][4];
    for (auto& k : keys)
      for (float& v : k) v = 1.0f;
    // The text sits in a buffer exactly as long as what is handed over.
    const std::size_t size = c.size == std::string::npos ? c.text.size() : c.size;
    // No terminator follows the text, so a parser that relied on one would run past the end of the
    // buffer.
    std::vector<char> exact(c.text.begin(), c.text.begin() + std::ptrdiff_t(size));
    std::string message;
    EXPECT_EQ(ZParticleTemplate::ParseColourKeys(exact.data(), exact.size(), keys, message), c.set) << c.name;
    EXPECT_EQ(keys[0][0], c.key0red) << c.name;
    EXPECT_EQ(keys[7][0], c.key7red) << c.name;
    // An empty fragment means that no message may be given at all, so it needs a check of its own;
    // find would match it in any text.
    if (*c.message)
      EXPECT_NE(message.find(c.message), std::string::npos) << c.name << ": " << message;
    else
      EXPECT_TRUE(message.empty()) << c.name << ": " << message;
  }
}

TEST_F(ParticleTest, TheColourTableSpreadsTheKeysAndAnOutsideFileNameIsRefused) {
  ZParticleTemplate* t = NewTemplate("Glow");
  for (int i = 0; i < kParticleColourKeys; ++i) {
    // Red climbs from 0 to 255 over the eight keys while green falls, so the position in the table
    // can be read off the colour.
    const float v = float(i) * 255.0f / 7.0f;
    t->m_ColourKeys[i][0] = v;
    t->m_ColourKeys[i][1] = 255.0f - v;
    t->m_ColourKeys[i][2] = 0.0f;
    t->m_ColourKeys[i][3] = 255.0f;
  }
  // The name leads out of the project folder; it is refused and the keys set above stay in force.
  t->m_ColourFile.Assign("..\\secret.txt");
  ScopedLogCapture log;
  Init(t);
  EXPECT_TRUE(log.Contains("not a name below the project folder"));
  ASSERT_NE(t->m_pColourTable, nullptr);
  // Red is the lowest byte and alpha the highest: the first entry is full green and the last, 127,
  // full red.
  EXPECT_EQ(t->m_pColourTable[0], 0xFF00FF00u);
  EXPECT_EQ(t->m_pColourTable[127], 0xFF0000FFu);
  const std::uint32_t mid = t->m_pColourTable[64];
  // Red at entry 64 is 64 * 255 / 127 = 128.5; the tolerance of 1 leaves the rounding open.
  EXPECT_NEAR(double(mid & 0xFF), 64.0 * 255.0 / 127.0, 1.0);
}

TEST_F(ParticleTest, AColourFileIsReadFromTheProjectFolderUpToEightLines) {
  TempDir dir;
  std::string text;
  // Ten lines with reds 0, 20 and so on; the eighth gives 140, which also ends the colour table.
  for (int i = 0; i < 10; ++i) text += std::to_string(i * 20) + ",0,0,255\n";
  dir.Write("fx/ember.txt", text);
  ZSysFileWintel files;
  sys->SetProjectFolder(dir.Path().c_str());
  ZParticleTemplate* t = NewTemplate("Ember");
  t->m_ColourFile.Assign("fx\\ember.txt");
  ZParticleTemplate* missing = NewTemplate("Missing");
  // Shows that a file that cannot be read leaves the template's own keys alone.
  missing->m_ColourKeys[0][0] = 42.0f;
  missing->m_ColourFile.Assign("fx\\none.txt");
  ScopedLogCapture log;
  Init(t);
  Init(missing);
  EXPECT_TRUE(log.Contains("more than 8 lines"));
  EXPECT_TRUE(log.Contains("cannot be read"));
  for (int i = 0; i < kParticleColourKeys; ++i) EXPECT_EQ(t->m_ColourKeys[i][0], float(i * 20)) << i;
  EXPECT_EQ(t->m_pColourTable[127] & 0xFFu, 140u);
  EXPECT_EQ(missing->m_ColourKeys[0][0], 42.0f);
}

TEST_F(ParticleTest, ShapeAnglesBecomeRadiansAndChancesAreClamped) {
  ZParticleTemplate* t = NewTemplate("T");
  // The first shape value is not an angle and keeps its 2; the second turns from 180 degrees into
  // pi.
  t->m_fShapeValues[0] = 2.0f;
  t->m_fShapeValues[1] = 180.0f;
  // One value above the range and one below it, to see both ends of the clamp from 0 to 1.
  t->m_fCollisionChance = 3.0f;
  t->m_fBounce = -1.0f;
  t->m_vAcceleration = ZVec3{0.0f, -1.0f, 0.0f};
  t->m_fDrag = 0.25f;
  Init(t);
  EXPECT_FLOAT_EQ(t->m_fShapeValues[0], 2.0f);
  EXPECT_NEAR(t->m_fShapeValues[1], 3.14159265f, 1e-6f);
  EXPECT_EQ(t->m_fCollisionChance, 1.0f);
  EXPECT_EQ(t->m_fBounce, 0.0f);
  // Init derives this as acceleration over drag: -1 / 0.25 = -4.
  EXPECT_FLOAT_EQ(t->m_vTerminalVelocity.y, -4.0f);
}

TEST_F(ParticleTest, ActivateOnSpaceDebugAttachesByEitherNameAndDoesNothing) {
  LinkActivateOnSpaceDebug();
  // The registry knows the class by the name with its prefix, while AddEvent below takes the short
  // one.
  const ZRoutClassEntry* entry = FindRoutClass(GetRoutClassRegistry(), "ZGEOM_ActivateOnSpaceDebug");
  ASSERT_NE(entry, nullptr);
  ZGEOM* geom = MakeChild("Lever", root);
  ZEventBase* event = geom->AddEvent("ActivateOnSpaceDebug");
  ASSERT_NE(event, nullptr);
  EXPECT_NE(dynamic_cast<ZActivateOnSpaceDebug*>(event), nullptr);
  EXPECT_TRUE(geom->HandleMessage(messages.Register("Activate", 0), 0, nullptr));
  // Handling the message must leave the event attached to the geom.
  EXPECT_EQ(geom->GetEventByName("ActivateOnSpaceDebug"), event);
}

}  // namespace
}  // namespace vq::test
