#include <gtest/gtest.h>

#include <cmath>
#include <algorithm>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "engine/varev/constraintsystem/ZConstraintSystem.h"
#include "engine/zstdlib/math/ZFastBoxColi.h"
#include "tests/support/VqFloorTriangles.h"

namespace vq {
namespace {

using Varev::ZConstraintBody;
using Varev::ZConstraintGroup;
using Varev::ZConstraintSystem;

// A chain of `n` particles `spacing` apart along +X, one group of `kind` over its links.
ZConstraintDesc Chain(int n, float spacing, std::uint16_t kind = 0, float stretch = 0.0f) {
  ZConstraintDesc d;
  d.gravity = {0.0f, -1500.0f, 0.0f};
  d.particleCount = std::uint16_t(n);
  for (int i = 0; i < n; ++i)
    d.particles.push_back({{spacing * float(i), 0.0f, 0.0f}, 1.0f, -1.0f, i == 0 ? 1 : 0});
  d.groupCount = 1;
  d.groups.push_back({kind, 1, 1.0f, 0.0f, stretch});
  for (int i = 0; i + 1 < n; ++i) d.constraints.push_back({0, std::uint16_t(i), std::uint16_t(i + 1)});
  d.constraintCount = std::uint16_t(d.constraints.size());
  d.bodyCount = 1;
  d.bodies.push_back({});
  return d;
}

// Free particles without constraints, one body each at the given start positions.
ZConstraintDesc Points(std::vector<ZVec3> bodyPositions, float radius, ZVec3 gravity) {
  ZConstraintDesc d;
  d.gravity = gravity;
  d.particleCount = 1;
  d.particles.push_back({{0.0f, 0.0f, 0.0f}, 1.0f, radius, 0});
  for (const ZVec3& p : bodyPositions) {
    ZConstraintDesc::Body b;
    b.position = p;
    d.bodies.push_back(b);
  }
  d.bodyCount = std::uint16_t(d.bodies.size());
  return d;
}

ZVec3 Pos(const ZConstraintBody& body, std::uint16_t i) {
  ZVec3 p;
  body.GetPosition(i, p);
  return p;
}

float Speed(const ZConstraintBody& body, std::uint16_t i) {
  const ZConstraintParticle& p = body.GetParticle(i);
  return ZVec3::Distance(p.position, p.previousPosition);
}

TEST(ZConstraintSystemTest, InitRefusesBadDescriptionsAndLeavesTheSystemEmpty) {
  struct Case {
    const char* what;
    std::function<void(ZConstraintDesc&)> spoil;
    bool refusesLaterInits;  // the factor stays stored
  };
  const Case cases[] = {
      {"slot factor 0", [](ZConstraintDesc& d) { d.slotFactor = 0; }, false},
      {"slot factor 4", [](ZConstraintDesc& d) { d.slotFactor = 4; }, true},
      {"no particles",
       [](ZConstraintDesc& d) {
         d.particleCount = 0, d.particles.clear(), d.constraints.clear(), d.constraintCount = 0;
       },
       false},
      {"no bodies", [](ZConstraintDesc& d) { d.bodyCount = 0, d.bodies.clear(); }, false},
      {"particle outside the template", [](ZConstraintDesc& d) { d.constraints[1].b = 4; }, false},
      {"group that does not exist", [](ZConstraintDesc& d) { d.constraints[2].group = 1; }, false},
      {"negative group", [](ZConstraintDesc& d) { d.constraints[0].group = -1; }, false},
      {"groups interleaved",
       [](ZConstraintDesc& d) {
         d.groups.push_back({0, 1, 1.0f, 0.0f, 0.0f});
         d.groupCount = 2;
         d.constraints[1].group = 1;
       },
       false},
      {"list shorter than its count", [](ZConstraintDesc& d) { d.particles.pop_back(); }, false},
      {"particle total beyond 16 bits", [](ZConstraintDesc& d) { d.extraParticlesPerBody = 70000; }, false},
      {"position not finite", [](ZConstraintDesc& d) { d.particles[2].position.y = std::nanf(""); }, false},
      // Values a step does not survive: bodies of them turn to NaN, never rest or stretch away.
      {"velocity retention -3", [](ZConstraintDesc& d) { d.velocityRetention = -3.0f; }, false},
      {"velocity retention 1.5", [](ZConstraintDesc& d) { d.velocityRetention = 1.5f; }, false},
      {"mass -0.5", [](ZConstraintDesc& d) { d.particles[1].mass = -0.5f; }, false},
      {"a mass that reads as a pin", [](ZConstraintDesc& d) { d.particles[1].mass = 1000000.0f; }, false},
      {"stiffness 5", [](ZConstraintDesc& d) { d.groups[0].stiffness = 5.0f; }, false},
      {"slack 2", [](ZConstraintDesc& d) { d.groups[0].compressionSlack = 2.0f; }, false},
      {"negative stretch", [](ZConstraintDesc& d) { d.groups[0].stretchTolerance = -0.5f; }, false},
      {"gravity -1e30", [](ZConstraintDesc& d) { d.gravity.y = -1e30f; }, false},
      {"a particle out of range", [](ZConstraintDesc& d) { d.particles[3].position.x = 2e6f; }, false},
      {"a body placing particles out of range", [](ZConstraintDesc& d) { d.bodies[0].position.x = 999990.0f; }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ZConstraintDesc d = Chain(4, 10.0f);
    c.spoil(d);
    ZConstraintSystem s;
    EXPECT_FALSE(s.Init(d));
    EXPECT_TRUE(s.IsEmpty());
    EXPECT_EQ(s.GetBodyCount(), 0);
    EXPECT_EQ(s.GetParticleTotal(), 0);
    EXPECT_EQ(s.GetConstraintSlots(), 0);
    EXPECT_EQ(s.Init(Chain(4, 10.0f)), !c.refusesLaterInits);
  }
  ZConstraintSystem once;
  ASSERT_TRUE(once.Init(Chain(4, 10.0f)));
  EXPECT_FALSE(once.Init(Chain(4, 10.0f)));  // a system is initialised once
  EXPECT_TRUE(once.IsEmpty());
  once.Clear();
  EXPECT_EQ(once.GetSlotFactor(), 1u);
  EXPECT_FALSE(once.Init(Chain(4, 10.0f)));
}

// At the edges of what Init takes, a hanging chain keeps finite and near its pin for as long as
// it is stepped.
TEST(ZConstraintSystemTest, ChainsAtTheEdgesOfTheRangesStayFiniteAndNearTheirPin) {
  struct Case {
    const char* what;
    std::function<void(ZConstraintDesc&)> set;
  };
  const Case cases[] = {
      {"full retention, full stiffness", [](ZConstraintDesc&) {}},
      {"no retention", [](ZConstraintDesc& d) { d.velocityRetention = 0.0f; }},
      {"the strongest gravity", [](ZConstraintDesc& d) { d.gravity = {1e5f, -1e5f, 1e5f}; }},
      {"little stiffness", [](ZConstraintDesc& d) { d.groups[0].stiffness = 0.01f; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ZConstraintDesc d = Chain(5, 20.0f);
    c.set(d);
    ZConstraintSystem s;
    ASSERT_TRUE(s.Init(d));
    ZConstraintBody& body = s.GetBody(0);
    float farthest = 0.0f;
    for (int step = 0; step < 5000; ++step) {
      const ZConstraintStepResult r = body.Step(ZVec3{0, 0, 0}, nullptr);
      ASSERT_FALSE(r.restored) << step;
      ASSERT_TRUE(std::isfinite(r.kineticEnergy)) << step;
      for (std::uint16_t i = 0; i < 5; ++i) farthest = std::max(farthest, ZVec3::Length(Pos(body, i)));
    }
    EXPECT_TRUE(body.IsWithinRange());
    // The strongest gravity stretches the chain several times over; nothing flies off.
    EXPECT_LT(farthest, 10000.0f);
  }
}

// A step that would leave a value that is not a number, or a coordinate out of range, leaves
// the body where it was, at rest, and says so; moves and references of that kind are refused.
TEST(ZConstraintSystemTest, AStepThatWouldLeaveTheRangePutsTheBodyBackAtRest) {
  const float nan = std::nanf("");
  for (const ZVec3 reference : {ZVec3{nan, 0, 0}, ZVec3{0, -3e6f, 0}, ZVec3{0, std::numeric_limits<float>::infinity(), 0}}) {
    SCOPED_TRACE(reference.y);
    ZConstraintSystem s;
    ASSERT_TRUE(s.Init(Chain(4, 10.0f)));
    ZConstraintBody& body = s.GetBody(0);
    for (int i = 0; i < 5; ++i) body.Step(ZVec3{0, 0, 0}, nullptr);
    ASSERT_GT(Speed(body, 3), 0.0f);
    std::vector<ZVec3> before;
    for (std::uint16_t i = 0; i < 4; ++i) before.push_back(Pos(body, i));
    const ZConstraintStepResult r = body.Step(reference, nullptr);
    EXPECT_TRUE(r.restored);
    EXPECT_TRUE(body.IsWithinRange());
    for (std::uint16_t i = 0; i < 4; ++i) {
      EXPECT_EQ(Pos(body, i).y, before[i].y) << i;
      EXPECT_EQ(Speed(body, i), 0.0f) << i;
    }
    EXPECT_EQ(body.GetReference().y, 0.0f);
  }
  ZConstraintSystem s;
  ASSERT_TRUE(s.Init(Chain(4, 10.0f)));
  ZConstraintBody& body = s.GetBody(0);
  EXPECT_FALSE(body.MoveParticle(2, ZVec3{nan, 0, 0}, true, false));
  EXPECT_FALSE(body.MoveParticle(2, ZVec3{0, 2e6f, 0}, true, false));
  body.SetReference(ZVec3{0, nan, 0});
  EXPECT_TRUE(body.IsWithinRange());
  EXPECT_EQ(Pos(body, 2).x, 20.0f);
}

TEST(ZConstraintSystemTest, InitLaysOutSlotsBlocksRestDataAndPlacesBodies) {
  ZConstraintDesc d;
  d.gravity = {0.0f, -10.0f, 0.0f};
  d.slotFactor = 2;
  d.iterations = 3;
  d.velocityRetention = 0.5f;
  d.particleCount = 4;
  d.particles = {{{0, 0, 0}, 1.0f, 1.0f, 1},
                 {{10, 0, 0}, 3.0f, 1.0f, 0},
                 {{20, 0, 0}, 1.0f, 1.0f, 0},
                 {{20, 5, 0}, 0.0f, 1.0f, 0}};
  d.groupCount = 3;
  d.groups = {{1, 1, 1.0f, 0.0f, 0.5f}, {0, 0, 0.5f, 0.0f, 0.0f}, {3, 1, 1.0f, 0.1f, 0.0f}};
  d.constraintCount = 3;
  d.constraints = {{0, 0, 1}, {0, 1, 2}, {1, 2, 3}};
  d.bodyCount = 2;
  ZConstraintDesc::Body turned;
  turned.position = {100, 0, 0};
  turned.right = {0, 0, -1};
  turned.forward = {1, 0, 0};
  d.bodies = {{}, turned};
  d.extraParticlesPerBody = 2;

  ZConstraintSystem s;
  ASSERT_TRUE(s.Init(d));
  EXPECT_EQ(s.GetParticlesPerBody(), 4);
  EXPECT_EQ(s.GetParticleTotal(), 12);
  EXPECT_EQ(s.GetConstraintSlots(), 6);
  EXPECT_EQ(s.GetIterations(), 3);
  EXPECT_EQ(s.GetVelocityRetention(), 0.5f);
  // Group 0 owns slots 0..3 (two constraints and their two spare slots), group 1 starts at 4.
  EXPECT_EQ(s.GetGroup(0).GetFirstSlot(), 0);
  EXPECT_EQ(s.GetGroup(0).GetCount(), 2);
  EXPECT_EQ(s.GetGroup(1).GetFirstSlot(), 4);
  EXPECT_EQ(s.GetGroup(1).GetCount(), 1);
  EXPECT_EQ(s.GetGroup(2).GetCount(), 0);
  EXPECT_EQ(s.GetSharedPairs()[1].b, 2);
  EXPECT_EQ(s.GetSharedPairs()[4].a, 2);
  EXPECT_EQ(s.GetSharedPairs()[4].b, 3);
  EXPECT_FALSE(s.GetGroup(1).IsEnabled());
  // The fast projection only for S = 1 and D = 0.
  EXPECT_EQ(s.GetGroup(0).GetSolveFunction(), &ZConstraintGroup::ProjectDistanceFast);
  EXPECT_EQ(s.GetGroup(1).GetSolveFunction(), &ZConstraintGroup::ProjectDistance);
  EXPECT_EQ(s.GetGroup(2).GetSolveFunction(), &ZConstraintGroup::ProjectDistance);
  // Rest data: length squared and the first particle's share (pinned masses count as stored).
  EXPECT_FLOAT_EQ(s.GetRest(0).restLengthSq, 100.0f);
  EXPECT_FLOAT_EQ(s.GetRest(0).weight, 3.0f / (1000001.0f + 3.0f));
  EXPECT_FLOAT_EQ(s.GetRest(1).weight, 0.25f);
  EXPECT_FLOAT_EQ(s.GetRest(4).restLengthSq, 25.0f);
  EXPECT_FLOAT_EQ(s.GetRest(4).weight, 0.0f);

  const ZConstraintBody& b0 = s.GetBody(0);
  const ZConstraintBody& b1 = s.GetBody(1);
  EXPECT_EQ(b1.GetFirstParticle(), 6);
  EXPECT_TRUE(b0.IsPinned(0));
  EXPECT_FALSE(b0.IsPinned(1));
  EXPECT_EQ(b0.GetParticle(0).mass, 1000001.0f);
  // Kinds 1 and 3 count toward the breakable counts; kind 0 does not.
  const int breakable[4] = {1, 2, 1, 0};
  for (std::uint16_t i = 0; i < 4; ++i) {
    EXPECT_EQ(b0.GetParticle(i).breakableCount, breakable[i]) << i;
    EXPECT_EQ(b1.GetParticle(i).breakableCount, breakable[i]) << i;
  }
  // Body 1 turned a quarter about Y (its X axis along world −Z) and moved.
  const ZVec3 p = Pos(b1, 3);
  EXPECT_FLOAT_EQ(p.x, 100.0f);
  EXPECT_FLOAT_EQ(p.y, 5.0f);
  EXPECT_FLOAT_EQ(p.z, -20.0f);
  EXPECT_EQ(b1.GetParticle(3).previousPosition.z, -20.0f);
  EXPECT_TRUE(b0.HasOwnPairs());
  EXPECT_TRUE(b1.HasOwnPairs());
  ZConstraintSystem shared;
  d.extraParticlesPerBody = 0;
  ASSERT_TRUE(shared.Init(d));
  EXPECT_FALSE(shared.GetBody(1).HasOwnPairs());
}

// One constraint between particles 0 and 1 of rest length 10, the particles placed afterwards.
struct PairCase {
  const char* what;
  float stiffness, slack;
  bool pinA, pinB;
  float distance;          // where particle 1 is put along X
  float expectA, expectB;  // X after one projection round
};

TEST(ZConstraintSystemTest, ProjectionHonoursSlackStiffnessAndPins) {
  const PairCase cases[] = {
      // The Newton step of the square-root-free error: c = 1 − 2·100 / (100 + d²).
      // d = 20: c = 0.6, each end moves 0.3 × 20 with equal masses.
      {"stretched twice, equal masses", 1.0f, 0.0f, false, false, 20.0f, 6.0f, 14.0f},
      {"slack leaves a stretched constraint alone", 1.0f, 0.1f, false, false, 20.0f, 0.0f, 20.0f},
      // Target 0.81 × 100, d = 5: c = 1 − 162 / 106.
      {"slack pushes a compressed one apart", 1.0f, 0.1f, false, false, 5.0f, -1.320755f, 6.320755f},
      {"half stiffness moves half as far", 0.5f, 0.0f, false, false, 20.0f, 3.0f, 17.0f},
      {"both pinned never move", 1.0f, 0.0f, true, true, 20.0f, 0.0f, 20.0f},
      {"a pinned: b takes the whole correction", 1.0f, 0.0f, true, false, 20.0f, 0.0f, 8.0f},
      {"b pinned: a takes the whole correction", 1.0f, 0.0f, false, true, 20.0f, 12.0f, 20.0f},
  };
  for (const PairCase& c : cases) {
    SCOPED_TRACE(c.what);
    ZConstraintDesc d = Chain(2, 10.0f);
    d.particles[0].pinned = 0;
    d.gravity = {0, 0, 0};
    d.groups[0] = {0, 1, c.stiffness, c.slack, 0.0f};
    ZConstraintSystem s;
    ASSERT_TRUE(s.Init(d));
    ZConstraintBody& body = s.GetBody(0);
    body.MoveParticle(1, {c.distance - 10.0f, 0, 0}, true, true);
    if (c.pinA) body.Pin(0);
    if (c.pinB) body.Pin(1);
    body.Relax(false, 1);
    EXPECT_NEAR(Pos(body, 0).x, c.expectA, 1e-4f);
    EXPECT_NEAR(Pos(body, 1).x, c.expectB, 1e-4f);
  }
}

TEST(ZConstraintSystemTest, DisabledOrLimpGroupsTakeNoPartInSolvingTearingOrStrain) {
  for (const auto& spoil :
       {std::function<void(ZConstraintDesc&)>([](ZConstraintDesc& d) { d.groups[0].enabled = 0; }),
        std::function<void(ZConstraintDesc&)>([](ZConstraintDesc& d) { d.groups[0].stiffness = 0.0f; })}) {
    ZConstraintDesc d = Chain(3, 10.0f, 1, 0.5f);
    d.gravity = {0, 0, 0};
    d.extraParticlesPerBody = 2;
    spoil(d);
    ZConstraintSystem s;
    ASSERT_TRUE(s.Init(d));
    ZConstraintBody& body = s.GetBody(0);
    body.MoveParticle(2, {40, 0, 0}, true, true);
    body.Pin(2);
    body.Relax(false, 4);
    const ZConstraintStepResult r = body.Step({0, 0, 0}, nullptr);
    EXPECT_FALSE(r.torn);
    EXPECT_EQ(body.GetExtraInUse(), 0);
    EXPECT_EQ(Pos(body, 1).x, 10.0f);
    std::uint16_t particle = 7;
    EXPECT_EQ(body.GetAverageStrain(particle), 0.0f);
    EXPECT_EQ(particle, 0);
  }
}

TEST(ZConstraintSystemTest, PinnedChainSwingsAndSettlesBelowItsPinWithLengthsHeld) {
  ZConstraintDesc d = Chain(6, 20.0f);
  d.iterations = 10;
  d.velocityRetention = 0.99f;
  ZConstraintSystem s;
  ASSERT_TRUE(s.Init(d));
  ZConstraintBody& body = s.GetBody(0);
  body.SetReference({0, 0, 0});
  const ZVec3 anchor{0, 0, 0};
  float leftmost = 1e9f, worstStretch = 0.0f;
  for (int step = 0; step < 1500; ++step) {
    const ZConstraintStepResult r = body.Step(anchor, nullptr);
    EXPECT_FALSE(r.torn);
    leftmost = std::min(leftmost, Pos(body, 5).x);
    if (step > 100) {
      for (std::uint16_t i = 0; i + 1 < 6; ++i)
        worstStretch = std::max(
            worstStretch, std::fabs(ZVec3::Distance(Pos(body, i), Pos(body, std::uint16_t(i + 1))) - 20.0f));
    }
  }
  // Released level, the chain swung through under its pin to the other side.
  EXPECT_LT(leftmost, -20.0f);
  EXPECT_EQ(Pos(body, 0).x, 0.0f);
  EXPECT_EQ(Pos(body, 0).y, 0.0f);
  for (std::uint16_t i = 1; i < 6; ++i) {
    EXPECT_NEAR(Pos(body, i).x, 0.0f, 1.0f) << i;
    EXPECT_LT(Pos(body, i).y, Pos(body, std::uint16_t(i - 1)).y) << i;
  }
  EXPECT_LT(worstStretch, 0.05f * 20.0f);
  EXPECT_LT(body.GetKineticEnergy(), 1.0f);

  // The pin follows the reference point; the rest of the chain is dragged after it.
  body.Step({50, 0, 0}, nullptr);
  EXPECT_EQ(Pos(body, 0).x, 50.0f);
  EXPECT_GT(body.GetKineticEnergy(), 1.0f);
}

TEST(ZConstraintSystemTest, OverstretchTearsOffAReserveParticleAndPinsBothEnds) {
  ZConstraintDesc d = Chain(4, 10.0f, 1, 0.5f);
  d.gravity = {0, 0, 0};
  d.bodyCount = 2;
  d.bodies.push_back({});
  d.extraParticlesPerBody = 1;
  ZConstraintSystem s;
  ASSERT_TRUE(s.Init(d));
  ZConstraintBody& body = s.GetBody(0);
  const ZConstraintParticle untouched = s.GetBody(1).GetParticle(0);
  // Only the middle link is overstretched; both its ends are held by two breakable links and
  // move equally (not at all), so the second end splits.
  body.Pin(1);
  body.MoveParticle(2, {30, 0, 0}, true, true);
  body.MoveParticle(3, {30, 0, 0}, true, true);
  body.Pin(2);
  body.Pin(3);
  const ZConstraintStepResult r = body.Step({0, 0, 0}, nullptr);
  EXPECT_TRUE(r.torn);
  EXPECT_EQ(body.GetExtraInUse(), 1);
  EXPECT_EQ(body.GetParticleCount(), 5);
  EXPECT_EQ(body.GetLastTornParticle(), 2);
  EXPECT_EQ(body.GetPairs()[1].a, 1);
  EXPECT_EQ(body.GetPairs()[1].b, 4);     // the torn end now names the new particle
  EXPECT_EQ(s.GetSharedPairs()[1].b, 2);  // other bodies keep theirs
  EXPECT_TRUE(body.IsPinned(4));
  EXPECT_TRUE(body.IsPinned(1));
  EXPECT_EQ(Speed(body, 4), 0.0f);
  EXPECT_EQ(body.GetParticle(2).breakableCount, 1);
  EXPECT_EQ(Pos(body, 4).x, Pos(body, 2).x);

  // The reserve is used up: a further overstretch keeps its constraint whole.
  body.MoveParticle(3, {60, 0, 0}, true, true);
  body.GetParticle(2);
  ZConstraintBodyState before;
  body.SaveState(before);
  const ZConstraintStepResult again = body.Step({0, 0, 0}, nullptr);
  EXPECT_FALSE(again.torn);
  EXPECT_EQ(body.GetExtraInUse(), 1);
  const ZConstraintParticle& next = s.GetBody(1).GetParticle(0);
  EXPECT_EQ(next.position.x, untouched.position.x);
  EXPECT_EQ(next.mass, untouched.mass);
  EXPECT_EQ(next.breakableCount, untouched.breakableCount);
}

TEST(ZConstraintSystemTest, WithoutAReserveNothingTearsAndTheNextBodyIsUntouched) {
  ZConstraintDesc d = Chain(3, 10.0f, 1, 0.2f);
  d.gravity = {0, 0, 0};
  d.bodyCount = 2;
  d.bodies.push_back({});
  ZConstraintSystem s;
  ASSERT_TRUE(s.Init(d));
  ZConstraintBody& body = s.GetBody(0);
  body.MoveParticle(2, {100, 0, 0}, true, true);
  body.Pin(2);
  const ZConstraintStepResult r = body.Step({0, 0, 0}, nullptr);
  EXPECT_FALSE(r.torn);
  EXPECT_EQ(body.GetExtraInUse(), 0);
  EXPECT_EQ(s.GetBody(1).GetParticle(0).breakableCount, 1);
  EXPECT_TRUE(s.GetBody(1).IsPinned(0));
  EXPECT_FALSE(s.GetBody(1).IsPinned(1));
}

TEST(ZConstraintSystemTest, ParticlesFallOntoTheFloorAndRestOnIt) {
  test::ScopedFloorTriangles floor(0.0f);
  ZFastBoxColi cache(10.0f, 32u);
  cache.SetEdgeData(true);
  cache.SetSkipMarkedOwners(true);
  ZMat3 identity;
  ZMat3::SetIdentity(identity);
  cache.Update({0, 0, 0}, identity, {200, 200, 200}, true);
  ASSERT_EQ(cache.GetTriangleCount(), 2u);

  // Some retention loss, so that the bounces die down.
  ZConstraintDesc d = Points({{0, 50, 0}, {30, 50, 0}}, 5.0f, {0, -1500, 0});
  d.velocityRetention = 0.9f;
  ZConstraintSystem s;
  ASSERT_TRUE(s.Init(d));
  ZConstraintBody& falling = s.GetBody(0);
  ZConstraintBody& ghost = s.GetBody(1);
  bool collided = false;
  for (int step = 0; step < 300; ++step) {
    collided |= falling.Step({0, 0, 0}, &cache).collided;
    ghost.Step({0, 0, 0}, nullptr);
    // Within a step a crossing particle may end behind the one-sided floor; the next step's
    // sweep from its previous position brings it back. It never falls through.
    EXPECT_GT(Pos(falling, 0).y, -10.0f) << step;
  }
  EXPECT_TRUE(collided);
  EXPECT_NEAR(Pos(falling, 0).y, 5.0f, 0.01f);  // resting on its radius
  EXPECT_LT(falling.GetKineticEnergy(), 1e-3f);
  EXPECT_LT(Pos(ghost, 0).y, -1000.0f);  // without triangles it falls through

  // A particle at rest is neither swept nor pushed, even inside a triangle's sphere.
  ZConstraintSystem still;
  ASSERT_TRUE(still.Init(Points({{0, 2, 0}}, 5.0f, {0, 0, 0})));
  const ZConstraintStepResult r = still.GetBody(0).Step({0, 0, 0}, &cache);
  EXPECT_FALSE(r.collided);
  EXPECT_EQ(Pos(still.GetBody(0), 0).y, 2.0f);
  // A negative radius keeps a moving particle out of collision.
  ZConstraintSystem excluded;
  ASSERT_TRUE(excluded.Init(Points({{0, 3, 0}}, -1.0f, {0, -1500, 0})));
  for (int step = 0; step < 20; ++step) excluded.GetBody(0).Step({0, 0, 0}, &cache);
  EXPECT_LT(Pos(excluded.GetBody(0), 0).y, 0.0f);
}

TEST(ZConstraintSystemTest, LinkedParticlesMeetUntilTheLinkIsReleased) {
  ZConstraintSystem s;
  ASSERT_TRUE(s.Init(Points({{0, 0, 0}, {100, 0, 0}}, 1.0f, {0, 0, 0})));
  ZConstraintBody& a = s.GetBody(0);
  ZConstraintBody& b = s.GetBody(1);
  a.Link(&b, 0, 0);
  ASSERT_NE(a.GetLink(), nullptr);
  EXPECT_EQ(a.GetLink()->weight, 0.5f);
  a.Relax(false, 0);
  a.Step({0, 0, 0}, nullptr);
  EXPECT_FLOAT_EQ(Pos(a, 0).x, 50.0f);
  EXPECT_FLOAT_EQ(Pos(b, 0).x, 50.0f);

  // A pinned partner holds: the own particle goes to it.
  b.MoveParticle(0, {50, 0, 0}, true, true);
  b.Pin(0);
  a.Link(&b, 0, 0);
  a.Step({0, 0, 0}, nullptr);
  EXPECT_FLOAT_EQ(Pos(b, 0).x, 100.0f);
  EXPECT_NEAR(Pos(a, 0).x, 100.0f, 1e-3f);

  a.Link(nullptr, 0, 0);
  EXPECT_EQ(a.GetLink()->state, -1.0f);
  a.MoveParticle(0, {-100, 0, 0}, true, true);
  a.Step({0, 0, 0}, nullptr);
  EXPECT_NEAR(Pos(a, 0).x, 0.0f, 1e-3f);

  // Two massless particles share the pull evenly.
  ZConstraintDesc light = Points({{0, 0, 0}, {10, 0, 0}}, 1.0f, {0, 0, 0});
  light.particles[0].mass = 0.0f;
  ZConstraintSystem ls;
  ASSERT_TRUE(ls.Init(light));
  ls.GetBody(0).Link(&ls.GetBody(1), 0, 0);
  ls.GetBody(0).Step({0, 0, 0}, nullptr);
  EXPECT_FLOAT_EQ(Pos(ls.GetBody(0), 0).x, 5.0f);
  EXPECT_FLOAT_EQ(Pos(ls.GetBody(1), 0).x, 5.0f);
}

TEST(ZConstraintSystemTest, PinMoveEnergyAndStrain) {
  ZConstraintDesc d = Chain(3, 10.0f, 1, 0.0f);
  d.gravity = {0, 0, 0};
  d.particles[1].mass = 2.0f;
  ZConstraintSystem s;
  ASSERT_TRUE(s.Init(d));
  ZConstraintBody& body = s.GetBody(0);
  EXPECT_FALSE(body.MoveParticle(0, {1, 0, 0}, false, false));  // pinned, not forced
  EXPECT_EQ(Pos(body, 0).x, 0.0f);
  EXPECT_FALSE(body.Unpin(1));
  EXPECT_TRUE(body.MoveParticle(1, {1, 0, 0}, false, false));
  // 0.5 × 2 × (1 × 25)²: the move counts as one 0.04 s step's velocity.
  EXPECT_FLOAT_EQ(body.GetKineticEnergy(), 625.0f);
  EXPECT_TRUE(body.Pin(1));
  EXPECT_EQ(Speed(body, 1), 0.0f);
  body.Pin(2);
  EXPECT_EQ(body.GetKineticEnergy(), 0.0f);  // everything pinned
  body.UnpinAll();
  EXPECT_FALSE(body.IsPinned(0));
  float mass = 0.0f;
  body.GetMass(1, mass);
  EXPECT_EQ(mass, 2.0f);

  // Strain of kind 1: the second link stretched to twice its length: (4 − 1) × 0.5 over 2 links.
  body.MoveParticle(1, {-1, 0, 0}, true, true);
  body.MoveParticle(2, {10, 0, 0}, true, true);
  std::uint16_t particle = 0;
  EXPECT_FLOAT_EQ(body.GetAverageStrain(particle), 0.75f);
  EXPECT_EQ(particle, 1);
}

TEST(ZConstraintSystemTest, SaveAndRestoreRoundTripAndRefuseForeignSnapshots) {
  ZConstraintDesc d = Chain(4, 10.0f, 1, 0.5f);
  d.extraParticlesPerBody = 2;
  ZConstraintSystem s;
  ASSERT_TRUE(s.Init(d));
  ZConstraintBody& body = s.GetBody(0);
  body.Pin(1);
  body.MoveParticle(2, {30, 0, 0}, true, true);
  body.MoveParticle(3, {30, 0, 0}, true, true);
  body.Pin(2);
  body.Pin(3);
  ASSERT_TRUE(body.Step({5, 0, 0}, nullptr).torn);
  ZConstraintBodyState saved;
  body.SaveState(saved);
  ASSERT_EQ(saved.particles.size(), 5u);
  ASSERT_EQ(saved.pairs.size(), 3u);

  body.UnpinAll();
  for (int i = 0; i < 10; ++i) body.Step({9, 9, 9}, nullptr);
  ZConstraintSystem other;
  ASSERT_TRUE(other.Init(d));
  ASSERT_TRUE(other.GetBody(0).RestoreState(saved));
  for (ZConstraintBody* b : {&body, &other.GetBody(0)}) {
    ASSERT_TRUE(b->RestoreState(saved));
    EXPECT_EQ(b->GetExtraInUse(), 1);
    EXPECT_EQ(b->GetReference().x, 5.0f);
    EXPECT_EQ(b->GetPairs()[1].b, 4);
    for (std::uint16_t i = 0; i < 5; ++i) {
      EXPECT_EQ(Pos(*b, i).x, saved.particles[i].position.x);
      EXPECT_EQ(Speed(*b, i), 0.0f);
      EXPECT_EQ(b->GetParticle(i).mass, saved.particles[i].mass);
    }
  }

  ZConstraintBodyState bad = saved;
  bad.particles.resize(7);  // beyond template plus reserve
  EXPECT_FALSE(body.RestoreState(bad));
  bad = saved;
  bad.particles.resize(3);
  EXPECT_FALSE(body.RestoreState(bad));
  bad = saved;
  bad.pairs.pop_back();
  EXPECT_FALSE(body.RestoreState(bad));
  bad = saved;
  bad.pairs[0].b = 5;  // a particle the snapshot does not have
  EXPECT_FALSE(body.RestoreState(bad));
  EXPECT_EQ(body.GetExtraInUse(), 1);
}

}  // namespace
}  // namespace vq
