/*
 * Runs a blood spray geom through its bone hook and checks what comes out in the particle state,
 * the draw records and the batches. QueueBurst stores a direction on an emitter; the hook for the
 * bound geom and bone turns pending bursts into particles, steps the living ones and drops the
 * dead; AddDynamicPrims then passes on the draw records the hook left behind. The fixture ties
 * emitter 0 to bone 7 of a character and fixes the random seed. Time comes from the timer's two
 * stamps, so each test that runs the hook sets the frame step first.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/geomsbase/kinds/ZBoneParticle.h"
#include "engine/geomsbase/classes/ZSceneGeomClasses.h"
#include "engine/system/modules/ZDrawBufferSimple.h"
#include "engine/system/interface/ZSysInterface.h"
#include "engine/zstdlib/containers/CCom.h"
#include "tests/engine/geomsbase/SceneTestFixtures.h"

namespace vq {
namespace {

// Keeps each batch handed over, with a copy of its records.
class SprayRecordingDraw final : public ZDrawBufferSimple {
 public:
  // Owns its records, so a call can still be checked after the batch passed in has gone or
  // changed.
  struct Call {
    std::uint32_t material;
    int renderKind, count;
    ZMat3 rotation;
    ZVec3 position;
    std::vector<ZBoneParticleDraw> records;
  };
  void AddBatch(std::uint32_t material, const void* batch, const ZMat3& rotation, const ZVec3& position,
                int renderKind, int, int) override {
    // The batch arrives untyped. The cast holds because these tests hand the recorder to the spray
    // alone.
    const auto* b = static_cast<const ZBoneParticleBatch*>(batch);
    calls.push_back(
        Call{material, renderKind, b->count, rotation, position, {b->records, b->records + b->count}});
  }
  std::vector<Call> calls;
};

// The order in the constructor matters: the level values are given to the scene before
// OnInitStage0, which publishes the spray into them.
class ZBloodSprayTest : public test::SceneTest {
 protected:
  ZBloodSprayTest() {
    // A fixed seed makes the random offsets, sizes and growths the same on every run; the tests
    // still check ranges, not exact draws.
    sys.SetRandomSeed(1234, __FILE__, __LINE__);
    scene->SetLevelValues(&levelValues);
    character = MakeGeom("character");
    spray = static_cast<ZBloodSpray*>(MakeGeomOf(geomclass::ZBloodSpray.classConstant, "spray"));
    spray->OnInitStage0();
    spray->BindEmitter(0, Ref(character), 7);
  }
  // The frame's step in ticks, an hour into the game: the frame's stamp lies far past it.
  void SetFrameStep(std::int32_t ticks) {
    // 3,686,400 ticks. A spray that stepped by the stamp instead of the difference would take
    // 108,000 steps in one frame and lose every particle.
    constexpr std::int32_t kLate = 3600 * 1024;
    sys.Timer().m_lPrevFrameTime = kLate;
    sys.Timer().m_lFrameTime = kLate + ticks;
  }
  // Answers the number of particles left on the emitter after the call, or -1 when no emitter
  // matches the geom and bone.
  int Hook(const ZVec3& at) {
    ZMat3 identity;
    ZMat3::SetIdentity(identity);
    return spray->RunBoneHook(identity, at, character->GetBaseGeom(), 7);
  }
  ZBoneParticleEmitter& Emitter() { return spray->m_Emitters[0]; }

  ZSysInterface sys{nullptr};
  CCom levelValues;
  test::TestGeom* character;
  ZBloodSpray* spray;
};

TEST_F(ZBloodSprayTest, InitPublishesTheSprayAndItDrawsItself) {
  ASSERT_EQ(levelValues.Count(), 1u);
  EXPECT_STREQ(levelValues.EntryAt(0).Name(), "rBloodSpray");
  EXPECT_EQ(ZGEOMREF(levelValues.MakeValueRef("rBloodSpray").Get()), Ref(spray));
  EXPECT_TRUE(spray->HasCustomDraw());
  EXPECT_EQ(spray->m_nEmitters, 4);
}

// The emission point is the local offset (15, 0, 4) turned by the bone and added to its position:
// (4, 0, -15) + (10, 0, 0) = (14, 0, -15).
TEST_F(ZBloodSprayTest, ABurstAddsSixParticlesAtTheEmissionPoint) {
  // A step of zero keeps position and velocity as they were at birth, so they can be compared
  // directly.
  SetFrameStep(0);
  spray->m_fEmitterScale[0] = 2.0f;
  ASSERT_TRUE(spray->QueueBurst(0, ZVec3{0, 1, 0}));
  ZMat3 turned;  // a quarter turn about y: local x (right) goes to world -z, local z to world +x
  ZMat3::SetAxisAngle(turned, kHalfPi, ZVec3{0, 1, 0});
  EXPECT_EQ(spray->RunBoneHook(turned, ZVec3{10, 0, 0}, character->GetBaseGeom(), 7), 6);
  EXPECT_EQ(Emitter().m_nPendingBursts, 0);
  ZVec3 expected;
  ZMat3::RotateVec(expected, ZVec3{15, 0, 4}, turned);
  ZVec3::AddTo(expected, ZVec3{10, 0, 0});
  for (int i = 0; i < 6; ++i) {
    const ZBoneParticleState& p = Emitter().m_pParticles[i];
    const ZBoneParticleDraw& d = Emitter().m_pDraw[i];
    EXPECT_NEAR(p.position.x, expected.x, 1e-4f);
    EXPECT_NEAR(p.position.z, expected.z, 1e-4f);
    EXPECT_EQ(p.start.x, p.position.x);
    // The base life of 15 times the emitter's scale of 2.
    EXPECT_FLOAT_EQ(p.life, 30.0f);
    EXPECT_GE(p.growth, 6.0f);
    EXPECT_LE(p.growth, 7.0f);
    // Burst direction (0, 1, 0) x 32, a random offset within 2; the first two thrown back at half.
    if (i < 2) {
      // The offset is halved and reversed together with the push: (32 ± 2) x -0.5 lies between -17
      // and -15.
      EXPECT_GE(p.velocity.y, -17.0f);
      EXPECT_LE(p.velocity.y, -15.0f);
    } else {
      EXPECT_GE(p.velocity.y, 30.0f);
      EXPECT_LE(p.velocity.y, 34.0f);
    }
    // The burst has no x part, so only the random offset shows here.
    EXPECT_LE(std::fabs(p.velocity.x), 2.0f);
    EXPECT_GE(d.size, 12.0f);
    EXPECT_LE(d.size, 16.0f);
    // Stepped in the same call (no whole step yet): white, life 30 kept to its low four bits.
    EXPECT_EQ(d.colour, 0xE0FFFFFFu);
  }
  EXPECT_EQ(Hook(ZVec3{0, 0, 0}), 6) << "no burst pending: nothing new";
}

TEST_F(ZBloodSprayTest, LifeFollowsScaleAndFlagWithAFloorOfFour) {
  SetFrameStep(0);
  // Life is 15 x scale, halved by the flag, then raised to at least 4. A scale of 0.4 with the
  // flag gives 6, then 3, then 4; a scale of 3 with the flag gives 45, then 22.5.
  const struct {
    float scale;
    bool flag;
    float life;
  } cases[] = {
      {1.0f, false, 15.0f}, {1.0f, true, 7.5f}, {0.2f, false, 4.0f}, {0.4f, true, 4.0f}, {3.0f, true, 22.5f}};
  for (const auto& c : cases) {
    // Binding again empties the emitter. Without it the second case would find six particles
    // already there and the hook would answer 12.
    spray->BindEmitter(0, Ref(character), 7);
    spray->m_fEmitterScale[0] = c.scale;
    spray->m_bEmitterFlag[0] = c.flag;
    spray->QueueBurst(0, ZVec3{1, 0, 0});
    ASSERT_EQ(Hook(ZVec3{0, 0, 0}), 6);
    EXPECT_FLOAT_EQ(Emitter().m_pParticles[5].life, c.life) << c.scale << " " << c.flag;
  }
}

// An emitter holds twelve particles and a burst needs room for all six: 7 + 6 = 13 does not fit,
// so the burst stays pending instead of being cut short.
TEST_F(ZBloodSprayTest, AnEmitterHoldingSevenTakesNoBurstUntilParticlesDie) {
  SetFrameStep(0);
  ZBoneParticleEmitter& e = Emitter();
  e.m_nParticles = 7;
  // Any life above zero keeps them through the hook, since no step is taken.
  for (int i = 0; i < 7; ++i) e.m_pParticles[i].life = 5.0f;
  ASSERT_TRUE(spray->QueueBurst(0, ZVec3{0, 0, 1}));
  EXPECT_EQ(Hook(ZVec3{0, 0, 0}), 7);
  EXPECT_EQ(e.m_nPendingBursts, 1);
  for (int i = 0; i < 7; ++i) e.m_pParticles[i].life = 0.0f;
  // Room is judged before the dead are removed, so this call still sees seven particles. Removal
  // happens even when the frame holds no whole step.
  EXPECT_EQ(Hook(ZVec3{0, 0, 0}), 0) << "dead particles go; the burst still waits for the next call";
  EXPECT_EQ(Hook(ZVec3{0, 0, 0}), 6);
  EXPECT_EQ(e.m_nPendingBursts, 0);
}

TEST_F(ZBloodSprayTest, TwoPendingBurstsFillTheEmitterAndAThirdIsRefused) {
  SetFrameStep(0);
  ASSERT_TRUE(spray->QueueBurst(0, ZVec3{0, 2, 0}));
  ASSERT_TRUE(spray->QueueBurst(0, ZVec3{0, 2, 0}));
  EXPECT_FALSE(spray->QueueBurst(0, ZVec3{0, 2, 0}));
  // Particles 8 to 11 are the second burst's forward-thrown ones; 2 x 32 plus the offset of 2
  // gives the bound of 66.
  EXPECT_EQ(Hook(ZVec3{0, 0, 0}), 12);
  // Both bursts push with 2 x 32: the stored direction is not scaled in place.
  for (int i = 2; i < 6; ++i) EXPECT_LE(Emitter().m_pParticles[i + 6].velocity.y, 66.0f);
  EXPECT_EQ(Emitter().m_vBurstDirection[0].y, 2.0f);
  EXPECT_EQ(Emitter().m_vBurstDirection[1].y, 2.0f);
}

// Pending bursts are set by the effect's users; more of them than stored directions reuse the
// last direction, which is read as stored each time (never scaled where it lies).
TEST_F(ZBloodSprayTest, BurstsBeyondTheStoredDirectionsReuseTheLastOneUnscaled) {
  SetFrameStep(0);
  ZBoneParticleEmitter& e = Emitter();
  e.m_vBurstDirection[0] = ZVec3{0, 0, 1};
  e.m_vBurstDirection[1] = ZVec3{0, 1, 0};
  // Written directly, because QueueBurst refuses a third burst.
  e.m_nPendingBursts = 3;
  EXPECT_EQ(Hook(ZVec3{0, 0, 0}), 12);
  EXPECT_EQ(e.m_nPendingBursts, 1) << "the third waits for room";
  // All twelve show the y push, so both bursts read entry 1. Entry 0 has no y part and would leave
  // y within 2 of zero.
  for (int i = 0; i < 12; ++i) {
    const float y = e.m_pParticles[i].velocity.y;
    if (i % 6 < 2) {
      EXPECT_TRUE(y >= -17.0f && y <= -15.0f) << i << " " << y;
    } else {
      EXPECT_TRUE(y >= 30.0f && y <= 34.0f) << i << " " << y;
    }
  }
  EXPECT_EQ(e.m_vBurstDirection[1].y, 1.0f);
}

// The frame's step, not its stamp, is cut into steps of 1/30 s; the rest carries to the next frame.
TEST_F(ZBloodSprayTest, ParticlesStepEveryThirtiethOfASecondAndCarryTheRest) {
  SetFrameStep(0);
  spray->QueueBurst(0, ZVec3{0, 1, 0});
  ASSERT_EQ(Hook(ZVec3{0, 0, 0}), 6);
  // A copy, since the hook updates the particle in place.
  const ZBoneParticleState before = Emitter().m_pParticles[3];
  const float sizeBefore = Emitter().m_pDraw[3].size;

  SetFrameStep(69);  // two steps (69 x 30 / 1024), one tick left over
  ASSERT_EQ(Hook(ZVec3{0, 0, 0}), 6);
  // References, so the checks further down see what the later hooks write.
  const ZBoneParticleState& p = Emitter().m_pParticles[3];
  const ZBoneParticleDraw& d = Emitter().m_pDraw[3];
  // Each step moves first and damps afterwards: the first covers the full velocity, the second
  // 0.85 of it, together 1.85.
  EXPECT_FLOAT_EQ(p.position.y, before.position.y + before.velocity.y * 1.85f);
  EXPECT_FLOAT_EQ(p.velocity.y, before.velocity.y * 0.85f * 0.85f);
  EXPECT_FLOAT_EQ(p.life, 13.0f);
  EXPECT_FLOAT_EQ(d.size, sizeBefore + 2.0f * before.growth);
  // The colour is taken from the life at the start of the call, so it shows 15 while two steps
  // have already brought the life to 13.
  EXPECT_EQ(d.colour, 0xF0FFFFFFu) << "life 15 in the top four bits";
  EXPECT_EQ(d.position.y, p.position.y);
  EXPECT_EQ(spray->m_lTickRemainder, 1);

  // The tick left over plus 20 gives 21, and 21 x 30 / 1024 is below one. The next 20 make 41,
  // enough for one step.
  SetFrameStep(20);  // 21 ticks: no step yet
  Hook(ZVec3{0, 0, 0});
  EXPECT_FLOAT_EQ(p.life, 13.0f);
  Hook(ZVec3{0, 0, 0});  // 41 ticks: one step
  EXPECT_FLOAT_EQ(p.life, 12.0f);
  EXPECT_EQ(d.colour, 0xD0FFFFFFu);
}

TEST_F(ZBloodSprayTest, DrawListGetsTheEmittersParticlesAsABatchOfKindEight) {
  SprayRecordingDraw draw;
  EXPECT_FALSE(spray->AddDynamicPrims(&draw, character, 7));
  EXPECT_TRUE(draw.calls.empty()) << "no particles yet";
  SetFrameStep(0);
  spray->QueueBurst(0, ZVec3{0, 1, 0});
  Hook(ZVec3{0, 0, 0});
  // The answer is false even when a batch was added, so it cannot be used to tell whether anything
  // was drawn.
  EXPECT_FALSE(spray->AddDynamicPrims(&draw, character, 7));
  // Bone 8 has no emitter and adds nothing, which leaves a single call.
  EXPECT_FALSE(spray->AddDynamicPrims(&draw, character, 8));
  ASSERT_EQ(draw.calls.size(), 1u);
  const SprayRecordingDraw::Call& c = draw.calls[0];
  EXPECT_EQ(c.renderKind, 8);
  EXPECT_EQ(c.material, 0u);
  EXPECT_EQ(c.count, 6);
  // The particles already lie in world space, so the batch carries an unturned frame at the
  // origin; the bone's transform here would apply it twice.
  EXPECT_EQ(c.rotation.row0.z, 1.0f);
  EXPECT_EQ(c.rotation.row2.x, 1.0f);
  EXPECT_TRUE(ZVec3::IsZero(c.position));
  EXPECT_EQ(c.records[5].size, Emitter().m_pDraw[5].size);
}

// -1 means no emitter for this geom and bone, as opposed to 0, an emitter without particles. Both
// geom and bone must match, and a null geom is answered the same way.
TEST_F(ZBloodSprayTest, BonesWithoutAnEmitterAnswerMinusOne) {
  ZMat3 identity;
  ZMat3::SetIdentity(identity);
  EXPECT_EQ(spray->RunBoneHook(identity, ZVec3{0, 0, 0}, character->GetBaseGeom(), 8), -1);
  test::TestGeom* stranger = MakeGeom("stranger");
  EXPECT_EQ(spray->RunBoneHook(identity, ZVec3{0, 0, 0}, stranger->GetBaseGeom(), 7), -1);
  EXPECT_EQ(spray->RunBoneHook(identity, ZVec3{0, 0, 0}, nullptr, 7), -1);
}

}  // namespace
}  // namespace vq
