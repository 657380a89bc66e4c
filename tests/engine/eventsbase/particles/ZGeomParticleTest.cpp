/*
 * Flies a geom with ZGeomParticle and checks its path, launch, bounces, rest and end of life.
 * FloorWorld replaces the scene's collision with one infinite plane, so hits can be worked out by
 * hand. The fixture places a rock 100 units above that floor, and Particle() creates an event with
 * the given motion that Start() then attaches. From there the tests only advance time and read the
 * rock's position or the particle's own state.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "engine/eventsbase/particles/ZGeomParticle.h"
#include "engine/eventsbase/particles/ZRequireMatPosSpeed.h"
#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/geomsbase/services/ZCollisionBase.h"
#include "tests/engine/eventsbase/EventTestSupport.h"

namespace vq {
namespace {

// The plane y = 0 as the whole scene's collision, hit from above.
class FloorWorld final : public ZCollisionBase {
 public:
  // Becomes the collision world on construction and restores the previous one on destruction, so
  // the swap lasts as long as the fixture that holds it.
  FloorWorld() { m_pPrevious = SetCollisionWorld(this); }
  ~FloorWorld() override { SetCollisionWorld(m_pPrevious); }
  bool LineTest(std::uint32_t, const ZVec3& start, const ZVec3& delta, std::uint8_t, int, std::uint32_t,
                std::uint32_t, ZCollisionHit& hit) override {
    // A hit needs a start on or above the plane and an end on or below it. The last check catches
    // a start at exactly y = 0 moving level, which would otherwise divide by zero below.
    if (start.y < 0.0f || start.y + delta.y > 0.0f || delta.y == 0.0f) return false;
    // The fraction of the move travelled before contact: from y = 100 with a delta of -200 it is
    // 0.5.
    const float t = start.y / -delta.y;
    hit.fraction = t;
    hit.point = ZVec3{start.x + delta.x * t, 0.0f, start.z + delta.z * t};
    hit.record = floor;
    // Three points in the plane y = 0 describe the surface that was hit.
    hit.corners[0] = ZVec3{0.0f, 0.0f, 0.0f};
    hit.corners[1] = ZVec3{1.0f, 0.0f, 0.0f};
    hit.corners[2] = ZVec3{0.0f, 0.0f, 1.0f};
    return true;
  }
  ZBaseGeom* floor = nullptr;

 private:
  ZCollisionBase* m_pPrevious;
};

class ZGeomParticleTest : public test::EventSceneTest {
 protected:
  void SetUp() override {
    LinkGeomParticle();
    LinkRequireMatPosSpeed();
    world.floor = MakeChild("floor", root)->GetBaseGeom();
    rock = MakeChild("rock", root);
    rock->SetPosition({0.0f, 100.0f, 0.0f});
  }
  // Zero lifetime and no collision by default, so a test opts in to just the behaviour it needs.
  ZGeomParticle* Particle(ZVec3 velocity, ZVec3 gravity, float lifetime = 0.0f, bool collide = false) {
    auto* particle = Create<ZGeomParticle>("GeomParticle");
    particle->m_vVelocity = velocity;
    particle->m_vGravity = gravity;
    particle->m_fLifetime = lifetime;
    particle->m_bCollide = collide;
    return particle;
  }
  ZVec3 Position() const {
    ZVec3 p;
    rock->GetBaseGeom()->GetPosition(p);
    return p;
  }
  FloorWorld world;
  test::TestGeom* rock = nullptr;
};

TEST_F(ZGeomParticleTest, FliesItsBallisticPathFromWhereItStands) {
  ASSERT_NE(Start(rock, Particle({100.0f, 0.0f, 0.0f}, {0.0f, -100.0f, 0.0f})), nullptr);
  RunFor(1.0f);
  const ZVec3 p = Position();
  EXPECT_NEAR(p.x, 100.0f, 0.01f);
  // The drop after one second is half of 100 times 1 squared, 50 units.
  EXPECT_NEAR(p.y, 100.0f - 50.0f, 0.01f);
}

TEST_F(ZGeomParticleTest, TheLaunchRequestGivesPlacementVelocityAndSpin) {
  auto* require = Create<ZRequireMatPosSpeed>("RequireMatPosSpeed");
  require->m_vVelocity = {0.0f, 0.0f, 50.0f};
  require->m_vSpin = {0.0f, 90.0f, 0.0f};
  require->m_vSpinDamping = {1.0f, 1.0f, 1.0f};
  ASSERT_NE(Start(rock, require), nullptr);
  // The launch request has to be on the rock already, because the particle picks up its answer
  // while starting.
  ZGeomParticle* particle = Start(rock, Particle({100.0f, 0.0f, 0.0f}, {}));
  ASSERT_NE(particle, nullptr);
  // Spin is given in degrees and kept in radians: 90 becomes pi / 2.
  EXPECT_NEAR(particle->m_vSpin.y, 1.5707964f, 1e-6f);
  RunFor(1.0f);
  const ZVec3 p = Position();
  EXPECT_NEAR(p.x, 0.0f, 0.01f) << "the answer's velocity, not its own";
  EXPECT_NEAR(p.z, 50.0f, 0.01f);
}

TEST_F(ZGeomParticleTest, BouncesSlidesAndComesToRestOnAFloor) {
  ZGeomParticle* particle = Particle({10.0f, 0.0f, 0.0f}, {0.0f, -1000.0f, 0.0f}, 0.0f, true);
  particle->m_fBounceFactor = 0.5f;
  particle->m_fTangentialFactor = 2.5f;
  ASSERT_NE(Start(rock, particle), nullptr);
  EXPECT_EQ(particle->m_fTangentialFactor, 1.0f) << "never above 1";
  // Starting has clamped 2.5 to 1; a smaller factor is now set directly so that the loss of speed
  // along the floor can be measured.
  particle->m_fTangentialFactor = 0.5f;
  // Down from 100 under 1000 units/s²: the floor at 0.447 s at 447 units/s.
  while (particle->m_vVelocity.y <= 0.0f && scene->now < 1000 + 1024) Frame(16);
  ASSERT_GT(particle->m_vVelocity.y, 0.0f) << "no bounce";
  // The impact speed is the square root of 2 * 1000 * 100, about 447.2, so the rebound is near
  // 223.6. The tolerance of about 9 allows for the 16-tick steps.
  EXPECT_NEAR(particle->m_vVelocity.y, 0.5f * 447.2f, 0.02f * 447.2f) << "across: reflected, times the bounce factor";
  EXPECT_NEAR(particle->m_vVelocity.x, 5.0f, 0.01f) << "along: times the tangential factor";
  EXPECT_GE(Position().y, 0.0f);
  RunFor(20.0f, 16);
  EXPECT_TRUE(particle->m_bAtRest);
  const ZVec3 rest = Position();
  EXPECT_NEAR(rest.y, 0.0f, 0.05f);
  RunFor(1.0f, 16);
  EXPECT_TRUE(ZVec3::Equals(Position(), rest)) << "rest is final";
  rock->HandleMessage(Id("Activate"), 0, nullptr);
  RunFor(0.25f, 16);
  EXPECT_FALSE(particle->m_bAtRest);
  // A quarter of a second of free fall from 100 covers about 31 units, so the rock should be near
  // 69, far above its resting place.
  EXPECT_GT(Position().y, 10.0f) << "relaunched from its placement at load";
}

// A bounce limit from the scene of 0 or below still handles one hit per update: the particle
// bounces off the floor and the update returns.
TEST_F(ZGeomParticleTest, ABounceLimitOfZeroOrBelowHandlesOneHitAnUpdate) {
  for (const int limit : {0, -5}) {
    // Both passes share the rock, and the previous one left it near the floor.
    rock->SetPosition({0.0f, 100.0f, 0.0f});
    ZGeomParticle* particle = Particle({0.0f, 0.0f, 0.0f}, {0.0f, -1000.0f, 0.0f}, 0.0f, true);
    particle->m_fBounceFactor = 0.5f;
    particle->m_iBounceLimit = limit;
    ASSERT_NE(Start(rock, particle), nullptr);
    // One second bounds the wait, over twice the 0.447 s fall, so a missing bounce fails the test
    // instead of hanging it.
    const auto until = scene->now + 1024;
    while (particle->m_vVelocity.y <= 0.0f && scene->now < until) Frame(16);
    EXPECT_GT(particle->m_vVelocity.y, 0.0f) << "limit " << limit << ": no bounce";
    EXPECT_GE(Position().y, 0.0f) << "limit " << limit;
    // Ends this particle before the next pass starts another on the same rock.
    particle->Stop();
  }
}

TEST_F(ZGeomParticleTest, TheLifetimeEndsTheGeom) {
  struct Case {
    // In seconds; zero means no limit, as the first case still exists after almost eleven seconds.
    float lifetime;
    bool disableInstead;
    bool exists, disabled;
  } cases[] = {{0.0f, false, true, false}, {1.0f, false, false, false}, {1.0f, true, true, true}};
  for (const Case& c : cases) {
    test::TestGeom* shard = MakeChild("shard", root);
    const ZGEOMREF ref = Ref(shard);
    ZGeomParticle* particle = Particle({}, {}, c.lifetime);
    particle->m_bDisableInstead = c.disableInstead;
    ASSERT_NE(Start(shard, particle), nullptr);
    // Just short of the one-second lifetime, when no case may have ended yet.
    RunFor(0.875f);
    EXPECT_FALSE(shard->GetBaseGeom()->GetFlags() & kGeomDisabled);
    RunFor(10.0f);
    // Looked up by reference because the shard pointer is dangling if the lifetime deleted the
    // geom.
    ZGEOM* geom = GetGeomFromRef(ref);
    EXPECT_EQ(geom != nullptr, c.exists) << c.lifetime;
    if (geom) {
      EXPECT_EQ((geom->GetBaseGeom()->GetFlags() & kGeomDisabled) != 0, c.disabled) << c.lifetime;
    }
    ZGEOM::DeleteGeom(geom);
  }
}

}  // namespace
}  // namespace vq
