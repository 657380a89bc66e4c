/*
 * Exercises the general kind of particle system: construction, the Verlet step, impulses,
 * constraint projection and serialization. Most tests place particles by hand, so that expected
 * positions and velocities can be worked out on paper. Projection and serialization share one
 * tetrahedron, whose constraints hold pointers to particle slots while a saved record names
 * particles by index. The order of setup matters: particles are placed before constraints are made
 * between them, and an old position is set after its particle.
 */
#include "engine/varev/particle/ConstrainedParticleSystem.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/serializerlib/ZPackedInput.h"
#include "engine/serializerlib/ZPackedOutput.h"
#include "engine/serializerlib/ZSerializeHelpers.h"
#include "tests/engine/zstdlib/streams/StreamTestUtil.h"
#include "tests/support/VqScopedRandom.h"

namespace vq {
namespace {

// Puts a particle at rest with mass 1, so pairs placed this way share corrections and impulses
// without any weighting by mass.
void Place(ConstrainedParticleSystem& s, int i, ZVec3 p) { s.SetParticle(i, p, ZVec3{0, 0, 0}, 1.0f); }

// A rigid-body set: particles 1 to 4 a tetrahedron with its six distance constraints.
void BuildTetrahedron(ConstrainedParticleSystem& s) {
  Place(s, 0, {0, 0, 0});
  Place(s, 1, {50, -20, -29});
  Place(s, 2, {-50, -20, -29});
  Place(s, 3, {0, -20, 58});
  Place(s, 4, {0, 61, 0});
  // Particle 0 is in none of the pairs. Pair 0 is {4, 1} and pair 3 is {1, 2}; later tests rely on
  // those positions and on which end comes first.
  const int pairs[6][2] = {{4, 1}, {4, 2}, {4, 3}, {1, 2}, {1, 3}, {2, 3}};
  // No length is passed, so the particles have to stand in their places before this loop.
  for (int i = 0; i < 6; ++i) s.SetDistanceConstraint(i, pairs[i][0], pairs[i][1]);
  // A new system counts its full capacity as in use, 20 constraints for five particles; this
  // leaves just the six set here.
  s.SetConstraintCount(6);
}

TEST(ConstrainedParticleSystemTest, ConstructionGivesDistinctDefaultParticlesAndFullCapacities) {
  test::ScopedFixedRandom random;
  ConstrainedParticleSystem s(ConstrainedParticleSystem::kGeneralKind, 5);
  EXPECT_EQ(s.GetParticleCount(), 5);
  EXPECT_EQ(s.GetConstraintCount(), 20);
  EXPECT_EQ(s.GetSpecialConstraintCount(), 150);
  EXPECT_EQ(s.GetPreviousStepTime(), -1.0f);
  EXPECT_FLOAT_EQ(s.GetDamping(), 0.01f);
  EXPECT_NE(s.GetOkX(0).x, s.GetOkX(1).x);
  EXPECT_EQ(s.GetX(2).y, s.GetOkX(2).y);
  EXPECT_EQ(s.GetParticle(3).mass, 1.0f);
  // Out-of-range setters are ignored.
  s.SetParticle(5, ZVec3{1, 1, 1}, ZVec3{0, 0, 0}, 2.0f);
  // Twenty constraints make 19 the last index, so 20 is the first one refused.
  s.SetDistanceConstraint(20, 0, 1);
  // Damping is clamped rather than ignored: 3 becomes 1.
  s.SetDamping(3.0f);
  EXPECT_EQ(s.GetDamping(), 1.0f);
}

TEST(ConstrainedParticleSystemTest, StepScalesTheVerletVelocityByTheRatioOfStepTimes) {
  test::ScopedFixedRandom random;
  // The ratio is dt / previous held within 0.2 to 5, and 1 when there was no earlier step or it
  // took no time. So 0.06 / 0.01 = 6 becomes 5, and 0.005 / 0.05 = 0.1 becomes 0.2.
  struct Case {
    float previous;  // < 0: no step before
    float dt;
    float ratio;
  } cases[] = {{-1.0f, 0.02f, 1.0f}, {0.0f, 0.02f, 1.0f}, {0.01f, 0.02f, 2.0f},
               {0.01f, 0.06f, 5.0f}, {0.05f, 0.005f, 0.2f}, {0.02f, 0.02f, 1.0f}};
  for (const Case& k : cases) {
    ConstrainedParticleSystem s(ConstrainedParticleSystem::kGeneralKind, 1);
    // A first step serves only to record its time. It also moves the particle, which is why the
    // particle is set again afterwards.
    if (k.previous >= 0.0f) s.Step(k.previous);
    s.SetParticle(0, ZVec3{0, 0, 0}, ZVec3{0, 0, 0}, 1.0f);
    // Being 10 behind ok_x, the old position gives a Verlet velocity of 10 per step along x.
    s.SetOldX(0, ZVec3{-10, 0, 0});
    s.Step(k.dt);
    // For previous 0.01 and dt 0.02 this is 10 x 0.96^0.4 x 2, about 19.68.
    const float expected = 10.0f * std::pow(0.96f, 20.0f * k.dt) * k.ratio;
    EXPECT_NEAR(s.GetOkX(0).x, expected, 1e-4f) << k.previous << " " << k.dt;
    // Gravity depends on this step's dt alone and is not scaled by the ratio: at dt 0.02 the drop
    // is 0.8.
    EXPECT_NEAR(s.GetOkX(0).y, -k.dt * k.dt * 1500.0f * 1.333333f, 1e-5f);
    EXPECT_EQ(s.GetOldX(0).x, 0.0f);
  }
  // A pinned particle keeps its place while its previous position catches up.
  ConstrainedParticleSystem s(ConstrainedParticleSystem::kGeneralKind, 1);
  // The mass of 10000 is what pins it; the offset of 5 set next would otherwise carry it along x.
  s.SetParticle(0, ZVec3{5, 5, 5}, ZVec3{0, 0, 0}, 10000.0f);
  s.SetOldX(0, ZVec3{0, 5, 5});
  s.Step(0.02f);
  EXPECT_EQ(s.GetOkX(0).x, 5.0f);
  EXPECT_EQ(s.GetOkX(0).y, 5.0f);
  EXPECT_EQ(s.GetOldX(0).x, 5.0f);
}

TEST(ConstrainedParticleSystemTest, ImpulsesChangeVelocitiesAsWeighted) {
  test::ScopedFixedRandom random;
  ConstrainedParticleSystem s(ConstrainedParticleSystem::kGeneralKind, 2);
  Place(s, 0, {0, 0, 0});
  Place(s, 1, {20, 0, 0});
  s.ApplyRadialImpulse(ZVec3{0, 0, 0}, 1.0f);
  // At the centre: squared distance raised to 100, offset 0. At 20: 20 × 500 / 400 = 25.
  EXPECT_EQ(s.GetV(0).x, 0.0f);
  EXPECT_NEAR(s.GetV(1).x, 25.0f, 1e-4f);
  // The impulse also moves the old position back by the velocity gained, 20 - 25 = -5, so that the
  // next Verlet step carries it.
  EXPECT_NEAR(s.GetOldX(1).x, -5.0f, 1e-4f);
  s.ApplyRadialImpulse(ZVec3{0, 0, 0}, 0.0005f);  // too weak
  EXPECT_NEAR(s.GetV(1).x, 25.0f, 1e-4f);

  ConstrainedParticleSystem d(ConstrainedParticleSystem::kGeneralKind, 2);
  Place(d, 0, {0, 0, 0});
  Place(d, 1, {1, 0, 0});
  d.ApplyDirectionalImpulse(ZVec3{0, 0, 0}, 1.0f, ZVec3{0, 3, 0});
  // The two particles share 500 between them, and the one at the impulse point gets twice as much
  // as the one a unit away.
  EXPECT_NEAR(d.GetV(0).y, 500.0f * 2.0f / 3.0f, 1e-3f);
  EXPECT_NEAR(d.GetV(1).y, 500.0f / 3.0f, 1e-3f);
  // The push is along y, so the old position keeps its x.
  EXPECT_EQ(d.GetOldX(1).x, 1.0f);
  // Not finite: refused.
  d.ApplyDirectionalImpulse(ZVec3{0, 0, 0}, 1.0f, ZVec3{NAN, 0, 0});
  d.ApplyRadialImpulse(ZVec3{0, 0, 0}, INFINITY);
  EXPECT_NEAR(d.GetV(0).y, 500.0f * 2.0f / 3.0f, 1e-3f);
  EXPECT_TRUE(std::isfinite(d.GetOldX(0).x));
}

TEST(ConstrainedParticleSystemTest, ProjectionRestoresEdgesAndTurnsAnInvertedTetrahedronBack) {
  test::ScopedFixedRandom random;
  ConstrainedParticleSystem s(ConstrainedParticleSystem::kGeneralKind, 5);
  BuildTetrahedron(s);
  std::vector<float> rest;
  for (int i = 0; i < 6; ++i) rest.push_back(s.GetDistanceConstraint(i).value);
  // Stretch one edge: four passes put every edge back.
  s.SetOkX(3, ZVec3{0, -20, 90});
  s.ProjectConstraints(4);
  for (int i = 0; i < 6; ++i) {
    const auto& c = s.GetDistanceConstraint(i);
    EXPECT_NEAR(ZVec3::Distance(c.a->ok_x, c.b->ok_x), rest[i], 0.5f) << i;
  }

  // Push the apex through the base: the fastest particle (4) trades records with 1, and the
  // constraints stay on their slots.
  BuildTetrahedron(s);
  // Kept to show later that the trade swaps the contents of the slots and not their addresses.
  const ZParticle* slot1 = &s.GetParticle(1);
  s.SetOkX(4, ZVec3{0, -80, 0});
  // With zero passes no edge is corrected, so only the turning back acts and the traded
  // coordinates can be compared exactly.
  s.ProjectConstraints(0);
  EXPECT_EQ(s.GetOkX(1).y, -80.0f);
  EXPECT_EQ(s.GetOkX(4).x, 50.0f);
  // Constraint 0 joins 4 and 1. Its b still points at slot 1, which now holds the particle pushed
  // through the base.
  EXPECT_EQ(s.GetDistanceConstraint(0).b, slot1);
}

std::vector<std::uint8_t> Save(ConstrainedParticleSystem& s) {
  test::VectorSink sink;
  ZPackedOutput out(&sink, nullptr, 1 | 2 | 8, 1, 0);
  EXPECT_TRUE(s.Serialize(out));
  EXPECT_TRUE(out.Finish());
  return sink.bytes;
}

// Finish comes first in the return so that it runs even when Serialize has refused the record.
bool Load(ConstrainedParticleSystem& s, const std::vector<std::uint8_t>& bytes) {
  test::VectorSource source(bytes);
  ZPackedInput in(&source, nullptr);
  const bool ok = s.Serialize(in);
  return in.Finish() && ok;
}

TEST(ConstrainedParticleSystemTest, SaveAndLoadRoundTripAndRefuseRecordsThatDoNotFit) {
  test::ScopedFixedRandom random;
  ConstrainedParticleSystem s(ConstrainedParticleSystem::kGeneralKind, 5);
  BuildTetrahedron(s);
  s.SetSpecialConstraint(0, 2, 3, -40.0f);
  s.SetSpecialConstraintCount(1);
  s.SetV(2, ZVec3{1, 2, 3});
  s.SetDamping(0.25f);
  s.CommitPositions();
  const auto bytes = Save(s);

  ConstrainedParticleSystem t(ConstrainedParticleSystem::kGeneralKind, 5);
  // A mass unlike the saved 1 shows whether loading touches it.
  t.SetParticle(1, ZVec3{0, 0, 0}, ZVec3{0, 0, 0}, 7.0f);
  ASSERT_TRUE(Load(t, bytes));
  EXPECT_EQ(t.GetConstraintCount(), 6);
  EXPECT_EQ(t.GetSpecialConstraintCount(), 1);
  // Loaded constraints have to point into t's own particles; IndexOf turns such a pointer back
  // into the saved index.
  EXPECT_EQ(t.IndexOf(t.GetSpecialConstraint(0).b), 3);
  EXPECT_EQ(t.GetSpecialConstraint(0).value, -40.0f);
  EXPECT_EQ(t.IndexOf(t.GetDistanceConstraint(3).a), 1);
  EXPECT_FLOAT_EQ(t.GetDistanceConstraint(3).value, s.GetDistanceConstraint(3).value);
  EXPECT_EQ(t.GetOkX(3).z, 58.0f);
  EXPECT_EQ(t.GetX(4).y, 61.0f);
  EXPECT_EQ(t.GetV(2).z, 3.0f);
  EXPECT_EQ(t.GetParticle(1).mass, 7.0f);  // masses are not saved
  EXPECT_EQ(t.GetDamping(), 0.25f);

  // A body of five particles does not fit one of three: the load fails and changes nothing.
  ConstrainedParticleSystem small(ConstrainedParticleSystem::kGeneralKind, 3);
  // A position found nowhere in the saved body, so a partial load would show.
  Place(small, 0, {9, 9, 9});
  EXPECT_FALSE(Load(small, bytes));
  EXPECT_EQ(small.GetOkX(0).x, 9.0f);
  EXPECT_EQ(small.GetParticleCount(), 3);

  // A constraint naming a particle the body does not have.
  test::VectorSink sink;
  {
    ZPackedOutput out(&sink, nullptr, 1 | 2 | 8, 1, 0);
    // The particle count of 1 fits the body of five, so the refusal has to come from index b = 9,
    // beyond the last index 4.
    std::int32_t n = 1, c = 1, a = 0, b = 9, none = 0;
    float f = 1.0f;
    SerializeKeyedInt(out, "m_iNumParticles", n);
    // Each vector is written as three floats under one repeated key.
    for (const char* key : {"x", "ok_x", "oldx", "v"})
      for (int k = 0; k < 3; ++k) SerializeKeyedFloat(out, key, f);
    SerializeKeyedInt(out, "m_iNumConstraints", c);
    SerializeKeyedInt(out, "ix1", a);
    SerializeKeyedInt(out, "ix2", b);
    SerializeKeyedFloat(out, "m_fDist", f);
    SerializeKeyedInt(out, "m_iNumSpecialConstraints", none);
    SerializeKeyedFloat(out, "m_fDamping", f);
    ASSERT_TRUE(out.Finish());
  }
  ConstrainedParticleSystem u(ConstrainedParticleSystem::kGeneralKind, 5);
  BuildTetrahedron(u);
  EXPECT_FALSE(Load(u, sink.bytes));
  // The record's own count is 1, so 6 shows that the refused load did not replace the constraints.
  EXPECT_EQ(u.GetConstraintCount(), 6);
  EXPECT_EQ(u.GetOkX(1).x, 50.0f);
}

}  // namespace
}  // namespace vq
